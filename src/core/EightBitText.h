#pragma once
// Text as the program's 8-bit files hold it (data-file records, the run and success logs,
// the missed-record report): a character below 256 is its own byte, so a data file's
// fields come back as the data file held them; any other character is "*", as the data
// file's records are read.
#include <QByteArray>
#include <QStringView>

QByteArray EightBitText(QStringView text);
// The same into out, reusing its buffer (for loops over many fields).
void EightBitText(QStringView text, QByteArray& out);

#pragma once
// Text as the program's 8-bit files hold it (the run and success logs, the missed-record
// report): a character below 256 is its own byte, so a data file's fields, which the
// engine holds as their 8-bit record text made wide (datafile/RecordText.h), come back
// as the data file held them; any other character is "*".
#include <QByteArray>
#include <QStringView>

QByteArray EightBitText(QStringView text);
// The same into out, reusing its buffer (for loops over many fields).
void EightBitText(QStringView text, QByteArray& out);

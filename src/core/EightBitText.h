#pragma once
// Text as the program's 8-bit files and links hold it.
//
// EightBitText: a record's or a read's 8-bit text made wide (each character below 256 one
// byte, datafile/RecordText.h) back as its bytes; any other character is "*".
//
// LogText: the lines of the run and success logs and of the record server's link, which
// join the program's own texts (operator, machine id, job and tool names, column names,
// dates: characters, held in code page 1252 as the program's own files hold them,
// AnsiText.h) with records' and reads' 8-bit text made wide. A character code page 1252
// holds is its byte; any other character below 256 is the byte it was made wide from;
// any other one is "*". The two never disagree: every character below 256 that 1252
// holds is the byte of its own value, so a record's 8-bit text comes back as the bytes
// it was made wide from, and an operator's "œ" or a machine id's "–" is the 1252 byte
// (0x9C, 0x96) the program's own files hold it as.
#include <QByteArray>
#include <QStringView>

QByteArray EightBitText(QStringView text);
// The same into out, reusing its buffer (for loops over many fields).
void EightBitText(QStringView text, QByteArray& out);

// The byte LogText writes for one character.
char LogTextByte(char16_t c);
QByteArray LogText(QStringView text);
void LogText(QStringView text, QByteArray& out);

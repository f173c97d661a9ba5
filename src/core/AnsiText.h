#pragma once
// The platform's 8-bit code page, 1252 (Western), in which the program's own files (the
// job, the settings and user-interface state files, Settings.ini and IoSetup.ini) and its
// own texts in the logs (operator, machine id) are held.
//
// Every byte reads as a character and that character writes back as the same byte, so a
// file goes through a read and a save unchanged: the bytes 0x00-0x7F and 0xA0-0xFF are the
// characters of the same value, 0x80-0x9F the page's punctuation and letters (0x80 the euro
// sign, 0x96 the en dash), and the five bytes the page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) the control characters of the same value, as the platform reads them.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The character of one byte.
char16_t AnsiByteChar(unsigned char byte);
// The byte that holds a character, -1 when the page holds none.
int AnsiCharByte(char16_t c);

// Bytes as characters (never fails).
QString AnsiToChars(QByteArrayView bytes);
// Characters as bytes; a character the page cannot hold becomes substitute.
QByteArray AnsiFromChars(QStringView text, char substitute = '?');
// The index of the first character the page cannot hold, -1 when it holds them all.
qsizetype AnsiFirstUnheld(QStringView text);
inline bool AnsiHolds(QStringView text) { return AnsiFirstUnheld(text) < 0; }

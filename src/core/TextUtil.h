#pragma once
// Text, number and file-name helpers shared by the whole program: printf-style
// formatting, strict number parsers, character-code lists and path splitting.
//
// Files and configuration texts are 8-bit text. The program reads and writes them in code
// page 1252, which maps every byte to one character and back, so a file read and written
// again keeps every byte.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVector>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "AnsiText.h"

namespace ZvFormatDetail {
// Texts travel through printf-style formats as UTF-8 (QString::asprintf reads %s so).
inline QByteArray Hold(const QString& s) { return s.toUtf8(); }
inline QByteArray Hold(const QByteArray& s) { return s; }
inline QByteArray Hold(QLatin1String s) { return QString(s).toUtf8(); }
template <class T>
T Hold(T v) {
  static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>,
                "FormatString takes numbers, pointers and texts");
  return v;
}
inline const char* Pass(const QByteArray& b) { return b.constData(); }
template <class T>
T Pass(T v) { return v; }
}  // namespace ZvFormatDetail

// printf-style formatting into a new text (the program's general formatter). QString
// and QByteArray arguments may be given for %s.
template <class... Args>
void FormatString(QString& out, const char* format, const Args&... args) {
  out = QString::asprintf(format, ZvFormatDetail::Pass(ZvFormatDetail::Hold(args))...);
}
template <class... Args>
void FormatString(QString& out, const QString& format, const Args&... args) {
  const QByteArray f = format.toUtf8();
  out = QString::asprintf(f.constData(), ZvFormatDetail::Pass(ZvFormatDetail::Hold(args))...);
}

// First position at which needle occurs in haystack, letters compared without case;
// -1 when none.
qsizetype FindStringNoCase(const QString& needle, const QString& haystack);

// Copy n bytes (units) of text into buffer and terminate the buffer after them; the
// buffer must hold n + 1 units. A text shorter than n is copied with its end.
void StrCopyN(char* buffer, const char* text, std::size_t n);
void WideCopyN(char16_t* buffer, const char16_t* text, std::size_t n);
// Heap copy of a text (free with delete[]); null for null.
char* DupString(const char* text);

// Each code as "x%04X", concatenated (13, 10 gives "x000Dx000A").
void FormatCharCodeList(const QVector<char16_t>& codes, QString& out);
// Empties codes, then reads every piece after an "x" as a hexadecimal code (the piece
// before the first "x" is skipped). A piece that is not a hexadecimal number of at
// most 16 bits is skipped.
void ParseCharCodeList(const QString& text, QVector<char16_t>& codes);

// Strict number parsers: the whole text must be the number (leading white space and a
// sign accepted, nothing after the digits); an empty text counts as 0.
bool ParseInt(const QString& text, int& out);                 // base 10; false out of int range
bool ParseIntBase(const QString& text, int base, int& out);   // false also for INT_MAX / INT_MIN (overflow)
bool ParseDouble(const QString& text, double& out);
int StrToIntDefault(const QString& text, int defaultValue);

// "%d"; with grouped set, digits grouped as the user's locale groups them.
void FormatInt(QString& out, int value, bool grouped);
// Grouping per the locale-style rules: sizes taken in turn from grouping ("3;0"), 0
// or the end repeats the previous size; separator between groups.
QString FormatIntGrouped(int value, const QString& grouping, const QString& separator,
                         const QString& negativeSign);
// "%.*lf".
void FormatDouble(QString& out, double value, int precision);

// True when a regular file is at the path and can be opened for reading.
bool IsFileReadable(const QString& path);

// At the last path separator ('/' or '\'): folder = text before it, the rest split at
// its last ".": name before, extension after (no dot). Returns 1 with nothing set when
// the path has no separator, else 0. Null outputs are skipped.
int SplitFilePath(const QString& path, QString* folder, QString* name, QString* extension);

// Swaps the two bytes of each of count 16-bit units in place.
void SwapUtf16Bytes(std::size_t count, char16_t* units);

// A growable heap text buffer: 64 bytes at first; Reserve(length) grows it to
// length + 64 bytes when the capacity is not above the length, keeping its contents.
class CTextBuffer {
 public:
  CTextBuffer();
  ~CTextBuffer();
  CTextBuffer(const CTextBuffer&) = delete;
  CTextBuffer& operator=(const CTextBuffer&) = delete;
  char* Reserve(std::size_t length);
  char* Data() { return m_data; }
  std::size_t Capacity() const { return m_capacity; }

 private:
  std::size_t m_capacity;
  char* m_data;
};

// Conversions between the program's own 8-bit files and program text: code page 1252
// (AnsiText.h), every byte read back as the character written.
inline QString FromFileText(const QByteArray& bytes) { return AnsiToChars(bytes); }
inline QByteArray ToFileText(const QString& text) { return AnsiFromChars(text); }
// True when ToFileText keeps every character of text (none that code page 1252 cannot
// hold, which it would write as "?").
bool IsFileText(const QString& text);
// Why text cannot be stored as 8-bit text ("holds \"...\", which ..."), empty when it can;
// it names the first character code page 1252 cannot hold.
QString FileTextRefusal(const QString& text);
// Text made wide from bytes (each character below 256 one byte: a data file's record text
// as the engine holds it, a line read from a device) as the characters whose file text is
// those bytes, so that a file keeps the same bytes. A character above 255 has no byte of
// its own (it was typed, not made wide) and stays as it is.
QString FileTextOfBytes(QStringView wide);
// The form in which a text of the program's own files (a tool's mask, rule mask and rule
// value, the key field mask, an external reader's fail code) meets reads and records, whose
// characters below 256 are the bytes a reader sent or a data file holds: every character
// as the byte the file holds it as, made wide. So a job's euro sign meets a code reader's
// byte 0x80, whether the job was saved with the sign typed or holds that byte from before
// (the file holds the same byte). FileTextOfBytes reversed.
// A character below 256 stays: it is its own byte either way (code page 1252 writes every
// one it holds as the byte of the same value; the others are bytes made wide). A character
// the page cannot hold has no byte and stays as it is, so it equals no byte of a read (never
// the "?" a file would hold, which is also what an OCR read gives for an unread character).
// Applied to a read it does the same to a character beyond 255 (an OCR font's euro sign), so
// a read meets the program's own text in the same form whichever reader made it.
// A text without a character beyond 255 comes back as it is, without a copy.
QString BytesOfFileText(const QString& text);

// Shared by the INI readers: strtol-like parse of a whole text (optional leading white
// space and sign, digits, nothing after). overflow reports a value beyond long long.
bool ParseWholeInteger(const QString& text, int base, long long& value, bool& overflow);
// strtod-like parse of a whole text (optional leading white space, sign, digits with an
// optional point, optional exponent). False, value untouched, also for a number beyond a
// double's range (9e333): no infinity is ever read. A number below a double's precision
// reads as the nearest double (a subnormal, or zero).
bool ParseWholeDouble(const QString& text, double& value);
// atof-like: the longest leading decimal number (after white space), 0 when none or when
// it lies beyond a double's range.
double ParseLeadingDouble(const QString& text);

#include "EightBitText.h"

#include "AnsiText.h"

void EightBitText(QStringView text, QByteArray& out) {
  out.resize(text.size());
  char* p = out.data();
  for (const QChar c : text) *p++ = c.unicode() < 256 ? char(c.unicode()) : '*';
}

QByteArray EightBitText(QStringView text) {
  QByteArray bytes;
  EightBitText(text, bytes);
  return bytes;
}

char LogTextByte(char16_t c) {
  // The common case first: ASCII and the Latin-1 letters are their own bytes in 1252.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  const int b = AnsiCharByte(c);
  if (b >= 0) return char(b);
  return c < 256 ? char(c) : '*';
}

void LogText(QStringView text, QByteArray& out) {
  out.resize(text.size());
  char* p = out.data();
  for (const QChar c : text) *p++ = LogTextByte(c.unicode());
}

QByteArray LogText(QStringView text) {
  QByteArray bytes;
  LogText(text, bytes);
  return bytes;
}

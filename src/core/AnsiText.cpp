#include "AnsiText.h"

namespace {
// 0x80-0x9F; the undefined bytes read as the control characters of their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};
}  // namespace

char16_t AnsiByteChar(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte);
}

int AnsiCharByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

QString AnsiToChars(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (const char b : bytes) *out++ = AnsiByteChar(static_cast<unsigned char>(b));
  return text;
}

QByteArray AnsiFromChars(QStringView text, char substitute) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (const QChar c : text) {
    const int b = AnsiCharByte(c.unicode());
    *out++ = b < 0 ? substitute : char(b);
  }
  return bytes;
}

qsizetype AnsiFirstUnheld(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (AnsiCharByte(text[i].unicode()) < 0) return i;
  return -1;
}

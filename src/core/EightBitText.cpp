#include "EightBitText.h"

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

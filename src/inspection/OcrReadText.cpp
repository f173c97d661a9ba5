#include "OcrReadText.h"

QString OcrReadText(QStringView chars, const CRecordText& page) {
  QString out = chars.toString();
  if (!page.HasEightBitPage()) return out;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t c = out[i].unicode();
    if (c >= 128 && c <= 255) out[i] = page.ToWide(chars.mid(i, 1)).at(0);
  }
  return out;
}

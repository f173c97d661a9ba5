#include "FontRecordMapping.h"

#include <algorithm>
#include <cmath>

QFont FontFromRecord(const CFontRecord& r) {
  QFont f(r.faceName);
  if (r.height < 0)
    f.setPixelSize(-r.height);
  else if (r.height > 0)
    f.setPixelSize(r.height);
  if (r.weight > 0) f.setWeight(QFont::Weight(std::clamp(int(r.weight), 1, 1000)));
  f.setItalic(r.italic != 0);
  f.setUnderline(r.underline != 0);
  f.setStrikeOut(r.strikeOut != 0);
  return f;
}

CFontRecord RecordFromFont(const QFont& font, const CFontRecord& base) {
  CFontRecord r = base;
  r.faceName = font.family();
  if (font.pixelSize() > 0)
    r.height = -font.pixelSize();
  else if (font.pointSizeF() > 0)
    r.height = -int(std::lround(font.pointSizeF() * 96.0 / 72.0));
  else
    r.height = 0;
  r.weight = unsigned(font.weight());
  r.italic = font.italic() ? 1 : 0;
  r.underline = font.underline() ? 1 : 0;
  r.strikeOut = font.strikeOut() ? 1 : 0;
  return r;
}

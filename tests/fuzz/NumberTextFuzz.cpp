// Numbers typed into a property: any text gives a finite number or none, and every
// finite number shown in any display mode reads back to a finite number.
#include <cmath>
#include <cstring>

#include "FuzzSupport.h"
#include "ui/controls/NumericProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(std::min<size_t>(size, 1 << 16)));
  double shown = 0;
  if (size >= 8) std::memcpy(&shown, data, 8);
  if (!std::isfinite(shown)) shown = 1;
  if (const auto y = ZvParseNumberText(text, shown); y && !std::isfinite(*y)) zvfuzz::Fail("NumberText", "a parsed number is not finite");
  for (int precision : {-1, 0, 3}) {
    for (bool group : {false, true}) {
      const QString shownText = ZvFormatNumber(shown, precision, 12, false, group);
      if (shownText.isEmpty()) zvfuzz::Fail("NumberText", "a number shows as nothing");
      if (!ZvParseNumberText(shownText, shown)) zvfuzz::Fail("NumberText", "a shown number does not read back");
    }
  }
  return 0;
}

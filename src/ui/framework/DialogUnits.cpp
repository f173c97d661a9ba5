#include "DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include "ui/controls/GdiEffects.h"

QSize DialogUnitsToPixels(const QFont& font, const QSize& units) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const int baseWidth = (letters / 26 + 1) / 2;  // the average of the 52 letters, rounded
  const int baseHeight = metrics.height();
  return QSize(MulDiv(units.width(), baseWidth, 4), MulDiv(units.height(), baseHeight, 8));
}

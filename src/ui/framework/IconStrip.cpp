#include "IconStrip.h"

#include <QPainter>

namespace {
QRgb ToRgb(ZvColorRef c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
}  // namespace

bool CIconStrip::Create(const QImage& bitmap, int cellSize, unsigned flags, ZvColorRef maskColor,
                        ZvColorRef backgroundColor) {
  if (bitmap.isNull() || cellSize <= 0) return false;
  const int count = bitmap.width() / cellSize;
  if (count <= 0) return false;
  m_cellSize = cellSize;
  QImage strip = bitmap.copy(0, 0, count * cellSize, cellSize).convertToFormat(QImage::Format_RGB32);
  if (flags & kMask) {
    const QRgb mask = ToRgb(maskColor);
    const QRgb background = ToRgb(backgroundColor);
    for (int y = 0; y < strip.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
      for (int x = 0; x < strip.width(); ++x)
        if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF)) line[x] = background;
    }
  }
  m_strip = QPixmap::fromImage(strip);
  return true;
}

void CIconStrip::Draw(QPainter& painter, int index, const QPoint& point, const QSize& size) const {
  painter.drawPixmap(QRect(point, size), m_strip, QRect(index * m_cellSize, 0, size.width(), size.height()));
}

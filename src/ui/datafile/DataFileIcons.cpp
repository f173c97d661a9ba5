#include "DataFileIcons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/framework/ToolbarResources.h"

namespace {
// A column of three small camera pictures; with an arrow that says whether the button
// hides them (pointing out) or shows them (pointing in).
QPixmap Thumbnails(int size, bool hide) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 16.0;
  for (int i = 0; i < 3; ++i) {
    const QRectF frame(8 * s, (1 + i * 5) * s, 7 * s, 4 * s);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(hide ? 120 : 190, hide ? 160 : 190, hide ? 210 : 190));
    p.drawRect(frame);
  }
  QPainterPath arrow;
  if (hide) {
    arrow.moveTo(1 * s, 8 * s);
    arrow.lineTo(6 * s, 4 * s);
    arrow.lineTo(6 * s, 12 * s);
  } else {
    arrow.moveTo(6 * s, 8 * s);
    arrow.lineTo(1 * s, 4 * s);
    arrow.lineTo(1 * s, 12 * s);
  }
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 110, 40));
  p.drawPath(arrow);
  return pixmap;
}

QPixmap DropDown(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 18.0;
  QPainterPath arrow;
  arrow.moveTo(4 * s, 7 * s);
  arrow.lineTo(14 * s, 7 * s);
  arrow.lineTo(9 * s, 13 * s);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(50, 50, 50));
  p.drawPath(arrow);
  return pixmap;
}

QPixmap StripIcon(int index, int size) {
  const QImage strip = ApplyMaskColour(LoadToolbarBitmap(214), kToolbarMaskColour);
  const QImage cell = StripCell(strip, strip.height(), index);
  if (cell.isNull()) return {};
  return QPixmap::fromImage(cell.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
}  // namespace

QPixmap DataPanePixmap(DataPaneIcon icon, int size) {
  switch (icon) {
    case DataPaneIcon::HideThumbnails: return Thumbnails(size, true);
    case DataPaneIcon::ShowThumbnails: return Thumbnails(size, false);
    case DataPaneIcon::EntryMode: return DropDown(size);
    case DataPaneIcon::LookupKey: return StripIcon(0, size);
    case DataPaneIcon::GoToRecord: return StripIcon(1, size);
  }
  return {};
}

#include "SlotDisplayPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace SlotDisplayPictures {

namespace {

const QColor kDarkGreen(0, 90, 0);
const QColor kBrightGreen(0, 255, 0);

QImage Blank(int cell, int count) {
  QImage image(cell * count, cell, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A round lamp in the top-left w x h pixels of the cell at x.
void Lamp(QPainter& p, int x, const QColor& colour, int w = 9, int h = 9) {
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(colour);
  p.drawEllipse(QRectF(x + 0.5, 0.5, w - 1, h - 1));
}

void Square(QPainter& p, int x, const QColor& colour) {
  p.fillRect(QRect(x, 0, 9, 9), QColor(20, 20, 20));
  p.fillRect(QRect(x + 1, 1, 7, 7), colour);
}

}  // namespace

QImage SmallBitmap() {
  constexpr int c = kSmallCell;
  QImage image = Blank(c, kSmallCount);
  QPainter p(&image);
  const QPen white(Qt::white, 2);
  // 0, 1: arrows.
  p.setPen(white);
  p.drawLine(2, 2, 12, 12);
  p.drawLine(12, 6, 12, 12);
  p.drawLine(6, 12, 12, 12);
  p.drawLine(c + 13, 13, c + 3, 3);
  p.drawLine(c + 3, 9, c + 3, 3);
  p.drawLine(c + 9, 3, c + 3, 3);
  // 2, 3: shrink and expand marks.
  p.drawLine(2 * c + 3, 8, 2 * c + 12, 8);
  p.drawLine(3 * c + 3, 8, 3 * c + 12, 8);
  p.drawLine(3 * c + 8, 3, 3 * c + 8, 12);
  // 4, 5, 6: the sensor squares.
  Square(p, 4 * c, kDarkGreen);
  Square(p, 5 * c, kBrightGreen);
  Square(p, 6 * c, QColor(255, 140, 0));
  // 7: grey stripes.
  for (int y = 0; y < c; y += 4) p.fillRect(QRect(7 * c, y, c, 2), QColor(128, 128, 128));
  // 8: the yellow lamp (9 x 6).
  p.setRenderHint(QPainter::Antialiasing);
  Lamp(p, 8 * c, QColor(255, 255, 0), 9, 6);
  p.setRenderHint(QPainter::Antialiasing, false);
  // 9: a platform.
  p.fillRect(QRect(9 * c + 1, 10, 14, 3), QColor(160, 160, 160));
  // 10: the closed gate, a flat bar 14 x 4.
  p.fillRect(QRect(10 * c, 0, 14, 4), QColor(255, 200, 0));
  // 11: the open gate, a slanted bar.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 200, 0), 3, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(11 * c + 2, 14), QPointF(11 * c + 14, 2));
  // 12, 13: round lamps.
  Lamp(p, 12 * c, kDarkGreen);
  Lamp(p, 13 * c, kBrightGreen);
  return image;
}

QImage LargeBitmap() {
  constexpr int c = kLargeCell;
  QImage image = Blank(c, kLargeCount);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body(200, 200, 210), edge(90, 90, 100);

  // 0: a camera (48 x 44): body, lens, and the place of its lamp at (11, 29).
  p.setPen(QPen(edge, 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2.5, 8.5, 42, 30), 4, 4);
  p.setBrush(QColor(60, 60, 70));
  p.drawRect(QRectF(14.5, 2.5, 18, 7));
  p.setBrush(QColor(40, 40, 60));
  p.drawEllipse(QRectF(17.5, 13.5, 18, 18));
  p.setBrush(QColor(110, 150, 220));
  p.drawEllipse(QRectF(22.5, 18.5, 8, 8));

  // 1: a printer (41 x 28): paper on top, the body, the slot the sheet leaves by.
  const int px = c;
  p.setPen(QPen(edge, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(px + 10.5, 0.5, 20, 8));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(px + 0.5, 6.5, 40, 21), 3, 3);
  p.fillRect(QRectF(px + 8, 12, 25, 3), QColor(50, 50, 50));
  p.setBrush(QColor(0, 120, 220));
  p.drawRect(QRectF(px + 30.5, 19.5, 6, 4));

  // 2: the diverter's waste bin (48 x 29).
  const int bx = 2 * c;
  p.setBrush(QColor(150, 160, 170));
  p.drawPolygon(QPolygonF({QPointF(bx + 6.5, 3.5), QPointF(bx + 41.5, 3.5), QPointF(bx + 37.5, 28.5),
                           QPointF(bx + 10.5, 28.5)}));
  p.fillRect(QRectF(bx + 3, 0, 42, 4), QColor(110, 120, 130));
  p.setPen(QPen(QColor(100, 110, 120), 1));
  for (int x = 16; x <= 32; x += 8) p.drawLine(QPointF(bx + x, 8), QPointF(bx + x, 25));

  // 3: a sheet leaving the printer (23 x 12).
  const int sx = 3 * c;
  p.setPen(QPen(edge, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(sx + 0.5, 0.5, 22, 11));
  p.setPen(QPen(QColor(0, 0, 0), 1));
  p.drawLine(QPointF(sx + 4, 4), QPointF(sx + 18, 4));
  p.drawLine(QPointF(sx + 4, 7), QPointF(sx + 14, 7));

  // 4: the controller box (46 x 36) with its lit lamp at (19, 26).
  const int cx = 4 * c;
  p.setPen(QPen(edge, 1));
  p.setBrush(QColor(230, 230, 200));
  p.drawRoundedRect(QRectF(cx + 0.5, 0.5, 45, 35), 3, 3);
  p.fillRect(QRectF(cx + 4, 14, 38, 8), QColor(70, 70, 80));
  for (int x = 6; x < 40; x += 5) p.fillRect(QRectF(cx + x, 16, 3, 4), QColor(200, 180, 60));
  p.setBrush(QColor(0, 255, 0));
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.drawEllipse(QRectF(cx + 19.5, 26.5, 8, 8));
  return image;
}

}  // namespace SlotDisplayPictures

#include "LumLEDWnd.h"

#include <QApplication>
#include <QPainter>
#include <QRadialGradient>

namespace {
struct LedDefaults {
  QImage strip;
  int offIndex = 0;
  int onIndex = 1;
  int time = 250;
};

LedDefaults& Defaults() {
  static LedDefaults defaults{LumLEDWnd::LoadLedStrip(), 0, 1, 250};
  return defaults;
}
}  // namespace

QImage LumLEDWnd::LoadLedStrip() {
  constexpr int kSide = 16;
  // Dark and bright pairs: green, red, then dark orange and yellow.
  const QColor lamps[6] = {QColor(0, 90, 0), QColor(0, 255, 0),   QColor(100, 0, 0),
                           QColor(255, 0, 0), QColor(150, 80, 0), QColor(255, 255, 0)};
  QImage strip(97, kSide, QImage::Format_ARGB32_Premultiplied);
  strip.fill(QApplication::palette().color(QPalette::Button));
  QPainter painter(&strip);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {
    const QRectF lamp(i * kSide + 2.5, 2.5, kSide - 5, kSide - 5);
    QRadialGradient glow(lamp.center() - QPointF(2, 2), lamp.width() * 0.75);
    glow.setColorAt(0, lamps[i].lighter(i % 2 ? 160 : 130));
    glow.setColorAt(1, lamps[i]);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(glow);
    painter.drawEllipse(lamp);
  }
  return strip;
}

QImage LumLEDWnd::CutImage(const QImage& strip, int size, int index) {
  if (strip.isNull() || size <= 0 || index < 0) return QImage();
  return strip.copy(index * size, 0, size, strip.height());
}

void LumLEDWnd::SetDefaults(const QImage& strip, int offIndex, int onIndex, int time) {
  Defaults() = LedDefaults{strip, offIndex, onIndex, time};
}

LumLEDWnd::LumLEDWnd(int offIndex, int onIndex, int time, QWidget* parent) : QWidget(parent) {
  const LedDefaults& defaults = Defaults();
  if (offIndex == -1) offIndex = defaults.offIndex;
  if (onIndex == -1) onIndex = defaults.onIndex;
  m_time = time == -1 ? defaults.time : time;
  m_imageSize = defaults.strip.height();
  m_offImage = CutImage(defaults.strip, m_imageSize, offIndex);
  m_onImage = CutImage(defaults.strip, m_imageSize, onIndex);
  setAccessibleDescription(QStringLiteral("Off"));
}

void LumLEDWnd::SetState(bool lit) {
  m_lit = lit;
  setAccessibleDescription(lit ? QStringLiteral("On") : QStringLiteral("Off"));
  update();
}

QSize LumLEDWnd::sizeHint() const { return QSize(m_imageSize, m_imageSize); }

void LumLEDWnd::paintEvent(QPaintEvent*) {
  // One piece: the button face, the lamp at the top-left corner at its own size.
  QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(palette().color(QPalette::Button));
  {
    QPainter painter(&canvas);
    painter.drawImage(0, 0, m_lit ? m_onImage : m_offImage);
  }
  QPainter(this).drawImage(0, 0, canvas);
}

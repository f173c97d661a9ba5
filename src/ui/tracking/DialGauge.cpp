#include "DialGauge.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/TextUtil.h"
#include "ui/framework/GdiSelectors.h"
#include "ui/framework/SftTreeTypes.h"
#include "ui/framework/WindowHelpers.h"

namespace {
constexpr double kPi = 3.141592653589793;

QColor ToColor(ZvColorRef c) { return SftColorToQColor(c); }

// Accessibility clients read the gauge as a dial with its value, minimum and 100.
class CDialGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit CDialGaugeAccessible(CDialGauge* gauge) : QAccessibleWidget(gauge, QAccessible::Dial) {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::number(Gauge()->GetValue());
    return QAccessibleWidget::text(kind);
  }
  QVariant currentValue() const override { return Gauge()->GetValue(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return Gauge()->GetMinimum(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  CDialGauge* Gauge() const { return static_cast<CDialGauge*>(widget()); }
};

QAccessibleInterface* DialGaugeAccessible(const QString& key, QObject* object) {
  if (key == QLatin1String("CDialGauge") && object && object->isWidgetType())
    return new CDialGaugeAccessible(static_cast<CDialGauge*>(object));
  return nullptr;
}
}  // namespace

CDialGauge::CDialGauge(QWidget* parent) : QWidget(parent) {
  static const bool registered = (QAccessible::installFactory(&DialGaugeAccessible), true);
  (void)registered;
  // Every paint covers the whole window: nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&m_flashTimer, &QTimer::timeout, this, [this] { OnTimer(kFlashTimer); });
}

CDialGauge::~CDialGauge() = default;

void CDialGauge::AddRange(int upper, ZvColorRef color) { m_ranges.push_back(std::make_unique<CGaugeRange>(upper, color)); }

void CDialGauge::SetMinimum(int minimum) {
  m_minimum = minimum;
  for (auto& range : m_ranges) range->m_background = QImage();
}

int CDialGauge::GetRangeIndex(int value) const {
  for (size_t i = 0; i < m_ranges.size(); ++i)
    if (m_ranges[i]->m_upper > value) return int(i);
  return int(m_ranges.size()) - 1;
}

void CDialGauge::SetValue(int value) {
  if (value == m_value) return;
  m_value = value;
  const int index = GetRangeIndex(value);
  if (index == int(m_ranges.size()) - 1) {
    if (m_blinking) {
      m_flashTimer.stop();
      m_blinking = false;
    }
  } else if (!m_blinking) {
    m_flashTimer.start(kFlashPeriodMs);
    m_blinking = true;
    m_flashPhase = true;
  }
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, value);
    QAccessible::updateAccessibility(&event);
  }
  update();
}

void CDialGauge::OnTimer(int id) {
  if (id != kFlashTimer) return;
  m_flashPhase = !m_flashPhase;
  update();
}

CDialGauge::Geometry CDialGauge::ComputeGeometry(const QSize& client) const {
  Geometry g;
  g.cx = client.width() / 2;
  g.cy = client.height() / 2 + m_margin;
  g.r = (client.height() - 1 - m_margin) / 2;
  if (g.r % 2 != 0) g.r -= 1;
  return g;
}

double CDialGauge::ValueToAngle(int value) const {
  const int v = std::max(value, m_minimum);
  // A minimum of 100 leaves no scale: every value sits at its start.
  if (m_minimum >= 100) return 135.0;
  return double(v - m_minimum) / double(100 - m_minimum) * 270.0 + 135.0;
}

QPoint CDialGauge::PointOnDialOffset(int value, double offsetDegrees, int radius, const QPoint& centre) const {
  const double t = (ValueToAngle(value) + offsetDegrees - 180.0) * kPi / 180.0;
  const int x = int(centre.x() - radius * std::cos(t) + 0.5);
  const int y = int(centre.y() - radius * std::sin(t) + 0.5);
  return QPoint(x, y);
}

QPoint CDialGauge::PointOnDial(int value, int radius, const QPoint& centre) const {
  return PointOnDialOffset(value, 0.0, radius, centre);
}

int CDialGauge::GetBackgroundSource() const {
  if (m_ranges.empty()) return -1;
  if (m_blinking && m_flashPhase) return GetRangeIndex(m_value);
  return int(m_ranges.size()) - 1;
}

ZvColorRef CDialGauge::GetValueColor() const {
  for (const auto& range : m_ranges)
    if (range->m_upper > m_value) return range->m_color;
  if (!m_ranges.empty()) return m_ranges.back()->m_color;
  return 0x00FF00;
}

void CDialGauge::DrawBackground(CGaugeRange& range, int source, const Geometry& g) {
  const QSize client = size();
  m_valueFont = parentWidget() ? parentWidget()->font() : font();
  m_valueFont.setPixelSize(std::max(1, client.height() / 4));
  const qreal ratio = devicePixelRatioF();
  range.m_background = QImage(client * ratio, QImage::Format_ARGB32_Premultiplied);
  range.m_background.setDevicePixelRatio(ratio);
  range.m_background.fill(QApplication::palette().color(QPalette::Button));
  QPainter painter(&range.m_background);
  painter.setRenderHint(QPainter::Antialiasing);
  const int m = m_margin;
  const int r = g.r;
  // Angles here are clockwise (the scale's); Qt's arcs run counter-clockwise in 16ths.
  auto qtAngle = [](double degrees) { return int(std::lround(-degrees * 16.0)); };
  const bool highlightSource = source != int(m_ranges.size()) - 1;
  int from = m_minimum;
  for (size_t i = 0; i < m_ranges.size(); ++i) {
    const CGaugeRange& each = *m_ranges[i];
    const double a0 = ValueToAngle(from);
    const double a1 = ValueToAngle(each.m_upper);
    from = each.m_upper;
    const QColor colour = ToColor(each.m_color);
    if (highlightSource && int(i) == source) {
      // The sector from the centre out to the band's outer edge.
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawPie(QRectF(g.cx - r - m, g.cy - r - m, 2 * r + 2 * m, 2 * r + 2 * m), qtAngle(a0), qtAngle(a1 - a0));
    } else {
      // The band between radius r and r + m: a pen m wide on radius r + m / 2.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colour, m, Qt::SolidLine, Qt::FlatCap));
      const double half = m / 2.0;
      painter.drawArc(QRectF(g.cx - r - half, g.cy - r - half, 2 * r + m, 2 * r + m), qtAngle(a0), qtAngle(a1 - a0));
    }
  }
  const QPoint centre(g.cx, g.cy);
  const QColor tick(32, 32, 32);
  for (int v = m_minimum; v <= 100; v += 10) {
    painter.setPen(QPen(tick, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(PointOnDial(v, r, centre), PointOnDial(v, r + m, centre));
  }
  for (int v = m_minimum + 5; v < 100; v += 10) {
    painter.setPen(QPen(tick, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(PointOnDial(v, r, centre), PointOnDial(v, r + m / 2, centre));
  }
  range.m_cachedWidth = client.width();
  range.m_cachedHeight = client.height();
}

void CDialGauge::paintEvent(QPaintEvent*) {
  const QSize client = size();
  const Geometry g = ComputeGeometry(client);
  m_surface.Resize(this, client);
  if (!m_surface.isActive()) return;
  const int source = GetBackgroundSource();
  if (source < 0) {
    m_surface.fillRect(rect(), QApplication::palette().color(QPalette::Button));
  } else {
    CGaugeRange& range = *m_ranges[size_t(source)];
    if (range.m_background.isNull() || range.m_cachedWidth != client.width() ||
        range.m_cachedHeight != client.height())
      DrawBackground(range, source, g);
    m_surface.DrawBitmapAt(QPoint(0, 0), client, range.m_background, COffscreenDC::kSrcCopy);
  }
  m_surface.setRenderHint(QPainter::Antialiasing);
  m_surface.setPen(Qt::NoPen);
  // Hub.
  const int d = 6 * (g.r / 10);
  const QPoint centre(g.cx, g.cy);
  m_surface.setBrush(QColor(0, 128, 255));
  m_surface.drawEllipse(QRectF(g.cx - d / 2.0, g.cy - d / 2.0, d, d));
  // Needle: three triangles meeting at the tip, shaded as if lit from one side.
  const QPoint tip = PointOnDial(m_value, g.r, centre);
  const QPoint left = PointOnDialOffset(m_value, -130.0, d / 2, centre);
  const QPoint right = PointOnDialOffset(m_value, 130.0, d / 2, centre);
  const QColor needle(0, 107, 215);
  auto scaled = [&](double f) { return QColor(int(needle.red() * f), int(needle.green() * f), int(needle.blue() * f)); };
  auto triangle = [&](const QPoint& a, const QPoint& b, const QColor& c) {
    m_surface.setBrush(c);
    const QPoint points[3] = {a, b, centre};
    m_surface.drawPolygon(points, 3);
  };
  triangle(tip, left, needle);
  triangle(tip, right, scaled(0.8));
  triangle(left, right, scaled(0.6));
  // The value under the dial.
  if (m_valueFont.pixelSize() <= 0) {
    m_valueFont = parentWidget() ? parentWidget()->font() : font();
    m_valueFont.setPixelSize(std::max(1, client.height() / 4));
  }
  QString text;
  FormatInt(text, m_value, false);
  const QSize extent = MeasureText(m_valueFont, text);
  {
    CFontSelectGuard guard(&m_surface, m_valueFont);
    m_surface.setPen(ToColor(GetValueColor()));
    m_surface.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(m_valueFont);
    m_surface.drawText(QPoint(g.cx - extent.width() / 2, client.height() - extent.height() + metrics.ascent()), text);
  }
  m_surface.setRenderHint(QPainter::Antialiasing, false);
  QPainter painter(this);
  m_surface.BlitTo(painter);
}

#include "LineGraphWnd.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "GraphThreshold.h"
#include "ImageToolDialog.h"
#include "ToolImageWnd.h"
#include "core/DebugOutput.h"
#include "vision/CameraImage.h"

namespace {

QFont GraphFont(int height) {
  QFont font(QStringLiteral("Microsoft Sans Serif"));
  font.setPixelSize(height);
  return font;
}

int FloorTo(int v, int step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step * step); }
int CeilTo(int v, int step) { return v >= 0 ? (v + step - 1) / step * step : -(-v / step * step); }

}  // namespace

CLineGraphWnd::CLineGraphWnd(CImageToolDialog* imageDialog, const CGraphThreshold* threshold, QWidget* parent)
    : QWidget(parent), m_imageDialog(imageDialog), m_threshold(threshold) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAccessibleName(tr("Line Intensity Graph"));
  m_dragTimer.setInterval(kDragTimerMs);
  connect(&m_dragTimer, &QTimer::timeout, this, [this] { OnTimer(kDragTimerId); });
}

CLineGraphWnd::~CLineGraphWnd() = default;

void CLineGraphWnd::CreateOverControl(QWidget* placeholder) {
  if (!placeholder) return;
  QWidget* parent = placeholder->parentWidget();
  if (parent && parent != parentWidget()) setParent(parent);
  QLayout* layout = parent ? parent->layout() : nullptr;
  QLayoutItem* replaced = layout ? layout->replaceWidget(placeholder, this, Qt::FindChildrenRecursively) : nullptr;
  if (!replaced) setGeometry(placeholder->geometry());
  delete replaced;
  placeholder->hide();
  show();
}

void CLineGraphWnd::Recalculate() {
  m_rebuildPending = true;
  update();
}

std::vector<QPoint> CLineGraphWnd::LinePoints(const QPoint& start, const QPoint& end) {
  int x = start.x(), y = start.y();
  const int x1 = end.x(), y1 = end.y();
  const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  const int sx = x1 >= x ? 1 : -1, sy = y1 >= y ? 1 : -1;
  const int dx2 = 2 * dx, dy2 = 2 * dy;
  std::vector<QPoint> points;
  points.reserve(size_t(std::max(dx, dy)) + 1);
  points.emplace_back(x, y);
  if (dy2 < dx2) {
    int error = dy2 - dx;
    while (x != x1) {
      if (error >= 0) {
        y += sy;
        error -= dx2;
      }
      x += sx;
      error += dy2;
      points.emplace_back(x, y);
    }
  } else {
    int error = dx2 - dy;
    while (y != y1) {
      if (error >= 0) {
        x += sx;
        error -= dy2;
      }
      y += sy;
      error += dx2;
      points.emplace_back(x, y);
    }
  }
  return points;
}

CLineGraphLayout CLineGraphWnd::ComputeLayout(const QSize& client, int points, int minimum, int maximum,
                                              const CGraphThreshold* threshold) {
  CLineGraphLayout l;
  l.clientSize = client;
  l.clientRect = QRect(QPoint(0, 0), client);
  l.plotLeft = CLineGraphLayout::kPlotLeft;
  l.plotTop = CLineGraphLayout::kTopMargin;
  l.plotRight = client.width() - CLineGraphLayout::kRightMargin;
  l.plotBottom = client.height() - CLineGraphLayout::kPlotBottomMargin;
  l.points = points;
  if (threshold && threshold->show) {
    minimum = std::min(minimum, threshold->value);
    maximum = std::max(maximum, threshold->value);
  }
  const int range = maximum - minimum;
  if (range <= 49) {
    l.yLabelStep = 10;
    l.yTickStep = 5;
  } else if (range > 149) {
    l.yLabelStep = 50;
    l.yTickStep = 10;
  } else {
    l.yLabelStep = 25;
    l.yTickStep = 5;
  }
  l.yBottom = FloorTo(minimum, l.yLabelStep);
  l.yTop = std::min(255, CeilTo(maximum, l.yLabelStep));
  if (points <= 25) {
    l.xLabelStep = 5;
    l.xTickStep = 1;
  } else if (points <= 50) {
    l.xLabelStep = 10;
    l.xTickStep = 5;
  } else if (points <= 100) {
    l.xLabelStep = 20;
    l.xTickStep = 10;
  } else if (points <= 150) {
    l.xLabelStep = 50;
    l.xTickStep = 10;
  } else if (points > 250) {
    l.xLabelStep = 100;
    l.xTickStep = 50;
  } else {
    l.xLabelStep = 50;
    l.xTickStep = 25;
  }
  l.yScale = double(l.PlotHeight()) / double(l.yTop - l.yBottom + 1);
  return l;
}

void CLineGraphWnd::BuildProfile() {
  if (!m_rebuildPending) return;
  const auto started = std::chrono::steady_clock::now();
  m_rebuildPending = false;
  m_profile.clear();
  m_minimum = m_maximum = 0;
  const CToolImageWnd* wnd = m_imageDialog ? &m_imageDialog->GetImageWnd() : nullptr;
  CCameraImage* image = wnd ? wnd->GetImage() : nullptr;
  if (!wnd || !wnd->m_hasLine || !image) return;
  CCameraImageLock lock(*image);
  if (!lock.Locked() || !image->HasPixels()) return;
  const std::uint8_t* pixels = image->GetPixels();
  const int w = image->GetWidth(), h = image->GetHeight(), stride = image->GetStride();
  for (const QPoint& p : LinePoints(wnd->m_lineStart, wnd->m_lineEnd)) {
    // A line kept from a larger image reads only the pixels the image has.
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) continue;
    const int value = pixels[size_t(p.y()) * size_t(stride) + size_t(p.x())];
    if (m_profile.empty()) {
      m_minimum = m_maximum = value;
    } else {
      m_minimum = std::min(m_minimum, value);
      m_maximum = std::max(m_maximum, value);
    }
    m_profile.push_back(value);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ZvDebug::Output(QString::asprintf("Time to build=%lf, %d points\n", seconds, int(m_profile.size())));
}

CLineGraphLayout CLineGraphWnd::CurrentLayout() {
  BuildProfile();
  return ComputeLayout(size(), int(m_profile.size()), m_minimum, m_maximum, m_threshold);
}

QPolygon CLineGraphWnd::MarkerTriangle(const CLineGraphLayout& l) const {
  const int y = m_threshold ? l.YOf(m_threshold->value) : 0;
  return QPolygon({QPoint(l.plotRight, y), QPoint(l.plotRight + 12, y - 6), QPoint(l.plotRight + 12, y + 6)});
}

// --- Painting ----------------------------------------------------------------------------------

void CLineGraphWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
  const QString description = Describe();
  if (description != accessibleDescription()) setAccessibleDescription(description);
}

QImage CLineGraphWnd::RenderClient() {
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  Paint(p);
  return image;
}

QString CLineGraphWnd::Describe() const {
  const CToolImageWnd* wnd = m_imageDialog ? &m_imageDialog->GetImageWnd() : nullptr;
  if (!wnd || !wnd->GetImage()) return tr("No image");
  if (!wnd->m_hasLine) return tr("Draw a line on the image");
  QString text = tr("%1 points, intensity %2 to %3").arg(m_profile.size()).arg(m_minimum).arg(m_maximum);
  if (m_threshold && m_threshold->show) text += tr(", threshold %1").arg(m_threshold->value);
  return text;
}

void CLineGraphWnd::Paint(QPainter& p) {
  const QRect client = rect();
  p.fillRect(client, Qt::white);
  p.setPen(Qt::black);
  const CToolImageWnd* wnd = m_imageDialog ? &m_imageDialog->GetImageWnd() : nullptr;
  if (!wnd || !wnd->GetImage()) {
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, tr("No image"));
    return;
  }
  if (!wnd->m_hasLine) {
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, tr("Draw a line on the image"));
    return;
  }
  const CLineGraphLayout l = CurrentLayout();
  const int n = int(m_profile.size());

  // Titles.
  p.setFont(GraphFont(CLineGraphLayout::kTitleFontHeight));
  const int titleTop = client.height() - CLineGraphLayout::kBottomTextMargin - CLineGraphLayout::kTitleFontHeight;
  p.drawText(QRect(l.plotLeft, titleTop, l.PlotWidth(), CLineGraphLayout::kTitleFontHeight + 4), Qt::AlignHCenter | Qt::AlignTop,
             tr("Pixel"));
  p.save();
  p.translate(CLineGraphLayout::kLeftTextMargin, l.plotBottom);
  p.rotate(-90);
  p.drawText(QRect(0, 0, l.PlotHeight(), CLineGraphLayout::kTitleFontHeight + 4), Qt::AlignHCenter | Qt::AlignTop,
             tr("Intensity"));
  p.restore();

  // Axis labels and ticks. The labels keep to their room between the title and the ticks:
  // where the desktop's font is wider than the room allows, it is drawn smaller.
  QFont axisFont = GraphFont(CLineGraphLayout::kAxisFontHeight);
  const int labelRoom = l.plotLeft - 8 - (CLineGraphLayout::kLeftTextMargin + CLineGraphLayout::kTitleFontHeight + 4);
  while (axisFont.pixelSize() > 8 && QFontMetrics(axisFont).horizontalAdvance(QString::number(l.yTop)) > labelRoom)
    axisFont.setPixelSize(axisFont.pixelSize() - 1);
  p.setFont(axisFont);
  p.setPen(QPen(Qt::black, 1));
  const int labelHeight = CLineGraphLayout::kAxisFontHeight + 4;
  for (int v = l.yBottom; v <= l.yTop; v += l.yTickStep) {
    const int y = l.YOf(v);
    p.drawLine(l.plotLeft - 3, y, l.plotLeft - 7, y);
  }
  for (int v = l.yBottom; v <= l.yTop; v += l.yLabelStep) {
    const int y = l.YOf(v);
    p.drawText(QRect(0, y - labelHeight / 2, l.plotLeft - 8, labelHeight), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v));
  }
  p.drawLine(l.plotLeft - 2, l.plotTop, l.plotLeft - 2, l.plotBottom + 2);
  p.drawLine(l.plotLeft - 2, l.plotBottom + 2, l.plotRight, l.plotBottom + 2);
  for (int i = 0; i <= n; i += l.xTickStep) {
    const int x = l.XOf(i);
    p.drawLine(x, l.plotBottom + 3, x, l.plotBottom + 7);
  }
  for (int i = 0; i <= n; i += l.xLabelStep) {
    const int x = l.XOf(i);
    p.drawText(QRect(x - 30, l.plotBottom + 7, 60, labelHeight), Qt::AlignHCenter | Qt::AlignTop, QString::number(i));
  }

  // The profile.
  if (n > 0) {
    QPolygon line;
    line << QPoint(l.plotLeft, l.YOf(m_profile[0]));
    for (int i = 1; i < n; ++i) line << QPoint(l.XOf(i), l.YOf(m_profile[size_t(i)]));
    p.setPen(QPen(kProfileColour, 1));
    p.drawPolyline(line);
  }

  // The threshold.
  if (m_threshold && m_threshold->show) {
    const int y = l.YOf(m_threshold->value);
    p.setPen(QPen(kThresholdColour, 1));
    p.drawLine(l.plotLeft, y, l.plotRight, y);
    if (m_threshold->draggable) {
      p.setBrush(kThresholdColour);
      p.drawPolygon(MarkerTriangle(l));
      p.setBrush(Qt::NoBrush);
    }
  }
}

// --- Dragging the threshold ------------------------------------------------------------------

void CLineGraphWnd::UpdateCursor(const QPoint& at) {
  if (m_dragging) {
    setCursor(Qt::SizeVerCursor);
  } else if (m_threshold && m_threshold->draggable && m_threshold->show &&
             MarkerTriangle(CurrentLayout()).containsPoint(at, Qt::OddEvenFill)) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void CLineGraphWnd::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && m_threshold && m_threshold->draggable && m_threshold->show &&
      MarkerTriangle(CurrentLayout()).containsPoint(at, Qt::OddEvenFill)) {
    m_dragging = 1;
    m_moved = false;
    m_lastMouse = at;
    setCursor(Qt::SizeVerCursor);
    m_dragTimer.start();
  }
  QWidget::mousePressEvent(event);
}

void CLineGraphWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (m_dragging) {
    m_moved = true;
    m_lastMouse = at;
  }
  UpdateCursor(at);
  QWidget::mouseMoveEvent(event);
}

void CLineGraphWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragging) {
    m_dragging = 0;
    m_dragTimer.stop();
    SendDraggedThreshold();
    UpdateCursor(event->position().toPoint());
  }
  QWidget::mouseReleaseEvent(event);
}

void CLineGraphWnd::OnTimer(int id) {
  if (id == kDragTimerId) SendDraggedThreshold();
}

void CLineGraphWnd::SendDraggedThreshold() {
  if (!m_moved) return;
  m_moved = false;
  const CLineGraphLayout l = CurrentLayout();
  const int value = std::clamp(int(long((l.plotBottom - m_lastMouse.y()) / l.yScale + l.yBottom)), l.yBottom, l.yTop);
  if (m_imageDialog) m_imageDialog->OnGraphThreshold(value);
}

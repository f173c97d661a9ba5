#include "ToolImageWnd.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ImageToolDialog.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "ui/framework/CameraDrawing.h"
#include "ui/framework/ImageScrollBar.h"
#include "vision/CameraImage.h"

namespace {

// The search rectangle's colour of the user-interface settings (the tool colour without
// an application).
QColor SearchRectColour() {
  if (KovAppCore* app = GetAppCore()) {
    const ZvColorRef c = app->GetSettings().UI.DrawColors[0];
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  }
  return CameraDrawing::kToolColour;
}

double Distance(const QPoint& a, const QPoint& b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

// The transformed rectangle of an image rectangle.
QRect WindowRect(const CToolImageGeometry& g, const CRect& r) {
  return QRect(g.ImageToWindow(r.left, r.top), g.ImageToWindowSize(r.Width(), r.Height()));
}

void SetReadoutText(QWidget* readout, const QString& text) {
  if (readout) readout->setProperty("text", text);
}

}  // namespace

CToolImageWnd::CToolImageWnd(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAccessibleName(tr("Image"));
  horizontalScrollBar()->setAccessibleName(tr("Image horizontal scroll bar"));
  verticalScrollBar()->setAccessibleName(tr("Image vertical scroll bar"));
  UpdateScrollBars();
  UpdateDescription();
}

CToolImageWnd::~CToolImageWnd() {
  // The owner may be partly destroyed already: only the image reference is given back.
  if (m_image) m_image->Release();
  m_image = nullptr;
}

void CToolImageWnd::CreateOverControl(CImageToolDialog* dialog, const QSize& imageSize, QWidget* placeholder,
                                      int windowId) {
  m_owner = dialog;
  m_imageSize = imageSize;
  setObjectName(QString::number(windowId));
  if (placeholder) {
    QWidget* parent = placeholder->parentWidget();
    if (parent && parent != parentWidget()) setParent(parent);
    QLayout* layout = parent ? parent->layout() : nullptr;
    QLayoutItem* replaced = nullptr;
    if (layout) replaced = layout->replaceWidget(placeholder, this, Qt::FindChildrenRecursively);
    if (!replaced) setGeometry(placeholder->geometry());
    delete replaced;
    placeholder->hide();
    placeholder->deleteLater();
  } else if (dialog && parentWidget() != dialog) {
    setParent(dialog);
  }
  show();
  UpdateScrollBars();
  UpdateDescription();
}

void CToolImageWnd::SetImage(CCameraImage* image) {
  if (image) image->AddRef();
  if (m_image) m_image->Release();
  m_image = image;
  UpdateScrollBars();
  UpdateDescription();
  viewport()->update();
}

// --- Geometry ----------------------------------------------------------------------------------

CToolImageGeometry CToolImageWnd::ComputeGeometry() const {
  CToolImageGeometry g;
  g.client = viewport()->size();
  g.zoom = m_zoom;
  g.imageSize = m_image && m_image->HasPixels() ? m_image->GetSize() : m_imageSize;
  g.zoomedSize = QSize(int(long(g.imageSize.width() * m_zoom)), int(long(g.imageSize.height() * m_zoom)));
  g.origin.setX(g.client.width() < g.zoomedSize.width() ? -horizontalScrollBar()->value()
                                                         : (g.client.width() - g.zoomedSize.width()) / 2);
  g.origin.setY(g.client.height() < g.zoomedSize.height() ? -verticalScrollBar()->value()
                                                           : (g.client.height() - g.zoomedSize.height()) / 2);
  return g;
}

QPoint CToolImageWnd::WindowToImage(const QPoint& windowPoint, bool clamp) const {
  QPoint p = ComputeGeometry().WindowToImage(windowPoint);
  if (clamp && m_image && m_image->HasPixels()) {
    p.setX(std::clamp(p.x(), 0, m_image->GetWidth() - 1));
    p.setY(std::clamp(p.y(), 0, m_image->GetHeight() - 1));
  }
  return p;
}

// --- Scroll bars and zoom -----------------------------------------------------------------------

void CToolImageWnd::SetScrollBar(Qt::Orientation axis, int position) {
  QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const CToolImageGeometry g = ComputeGeometry();
  const int client = axis == Qt::Horizontal ? g.client.width() : g.client.height();
  const int zoomed = axis == Qt::Horizontal ? g.zoomedSize.width() : g.zoomedSize.height();
  SetImageScrollBar(bar, m_image && m_image->HasPixels(), client, zoomed, position);
}

void CToolImageWnd::UpdateScrollBars() {
  SetScrollBar(Qt::Horizontal, horizontalScrollBar()->value());
  SetScrollBar(Qt::Vertical, verticalScrollBar()->value());
}

void CToolImageWnd::SetScrollForAnchor(Qt::Orientation axis, int windowCoordinate, int imageCoordinate) {
  SetScrollBar(axis, int(long(imageCoordinate * m_zoom)) - windowCoordinate);
}

void CToolImageWnd::SetZoom(double factor) {
  const QSize client = viewport()->size();
  const QPoint centre(client.width() / 2, client.height() / 2);
  const QPoint imagePoint = WindowToImage(centre, false);
  m_zoom = factor;
  SetScrollForAnchor(Qt::Horizontal, centre.x(), imagePoint.x());
  SetScrollForAnchor(Qt::Vertical, centre.y(), imagePoint.y());
  viewport()->update();
  UpdateDescription();
}

double CToolImageWnd::WheelZoom(double zoom, bool forward) {
  if (forward) {
    if (zoom == 0.25) return 0.5;
    if (zoom == 0.5) return 1.0;
    return 2.0;
  }
  if (zoom == 2.0) return 1.0;
  if (zoom == 1.0) return 0.5;
  return 0.25;
}

QSize CToolImageWnd::sizeHint() const {
  const CToolImageGeometry g = ComputeGeometry();
  const int bars = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int frame = 2 * frameWidth();
  const QSize wanted = g.zoomedSize + QSize(bars + frame, bars + frame);
  return wanted.expandedTo(QSize(320, 240)).boundedTo(QSize(800, 600));
}

void CToolImageWnd::UpdateView(bool recomputeScrollBars) {
  if (recomputeScrollBars) UpdateScrollBars();
  viewport()->update();
  UpdateDescription();
}

void CToolImageWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void CToolImageWnd::scrollContentsBy(int, int) { viewport()->update(); }

void CToolImageWnd::wheelEvent(QWheelEvent* event) {
  const bool forward = event->angleDelta().y() > 0;
  const double zoom = WheelZoom(m_zoom, forward);
  if (zoom != m_zoom) {
    const QPoint mouse = event->position().toPoint();
    const QPoint imagePoint = WindowToImage(mouse, false);
    m_zoom = zoom;
    SetScrollForAnchor(Qt::Horizontal, mouse.x(), imagePoint.x());
    SetScrollForAnchor(Qt::Vertical, mouse.y(), imagePoint.y());
    viewport()->update();
    UpdateDescription();
    if (m_owner) m_owner->UpdateZoomButton();
  }
  event->accept();
}

// --- Overlays and modes -------------------------------------------------------------------------

CImageOverlay* CToolImageWnd::AddOverlay() {
  m_overlays.push_back(std::make_unique<CImageOverlay>());
  viewport()->update();
  return m_overlays.back().get();
}

void CToolImageWnd::ClearOverlays() {
  m_overlays.clear();
  m_showSearchRect = false;
  viewport()->update();
  UpdateDescription();
}

void CToolImageWnd::BeginRectangle() {
  m_rectState = COptionalRect();
  m_rectState.on = true;
  m_rectPhase = 0;
  m_corner1 = m_corner2 = QPoint(0, 0);
  viewport()->update();
}

// --- Painting ----------------------------------------------------------------------------------

void CToolImageWnd::paintEvent(QPaintEvent*) {
  // Qt paints into the window's back buffer and shows it in one piece.
  QPainter p(viewport());
  PaintClient(p, viewport()->size());
  UpdateDescription();
}

QImage CToolImageWnd::RenderClient() const {
  QImage image(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  p.setFont(font());
  PaintClient(p, viewport()->size());
  return image;
}

void CToolImageWnd::PaintClient(QPainter& p, const QSize& client) const {
  const QRect clientRect(QPoint(0, 0), client);
  p.fillRect(clientRect, palette().color(QPalette::Button));
  const CToolImageGeometry g = ComputeGeometry();
  bool drawn = false;
  if (m_image && m_image->Lock()) {
    const QImage pixels = CameraDrawing::WrapCameraImage(*m_image);
    if (!pixels.isNull()) {
      p.drawImage(QRect(g.ImageToWindow(0, 0), g.ImageToWindowSize(pixels.width(), pixels.height())), pixels);
      drawn = true;
    }
    m_image->Unlock();
  }
  if (!drawn) {
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(clientRect, Qt::AlignCenter, tr("No Image"));
    return;
  }
  if (m_showSearchRect) CameraDrawing::DrawFrame(p, WindowRect(g, m_searchRect), 1, SearchRectColour());
  for (const auto& overlay : m_overlays) {
    if (overlay->bitmap.isNull()) continue;
    const QRect target = WindowRect(g, overlay->rectangle);
    if (overlay->partOfBitmap) {
      const QRect source(overlay->rectangle.left, overlay->rectangle.top, overlay->rectangle.Width(),
                         overlay->rectangle.Height());
      p.drawImage(target, overlay->bitmap, source);
    } else {
      p.drawImage(target, overlay->bitmap);
    }
  }
  for (const auto& overlay : m_overlays) {
    if (overlay->showLine) {
      p.setPen(QPen(overlay->lineColour, 1));
      p.drawLine(g.ImageToWindow(overlay->lineStart), g.ImageToWindow(overlay->lineEnd));
    }
    if (overlay->showRectangle)
      CameraDrawing::DrawFrame(p, WindowRect(g, overlay->rectangle), std::max(1, overlay->frameWidth),
                               overlay->frameColour);
  }
  if (m_lineMode && m_measuring) {
    p.setPen(QPen(m_lineColour, 1));
    p.drawLine(g.ImageToWindow(m_measureStart), g.ImageToWindow(m_measureEnd));
    if (m_owner && m_owner->IsMeasureMode()) DrawMeasureLabel(p, g);
  }
  if (m_hasLine) {
    p.setPen(QPen(m_lineColour, 1));
    if (m_draggingEnd)
      p.drawLine(g.ImageToWindow(m_draggingStartEnd ? m_lineEnd : m_lineStart), g.ImageToWindow(m_dragPoint));
    else
      p.drawLine(g.ImageToWindow(m_lineStart), g.ImageToWindow(m_lineEnd));
  }
  if (m_rectState.on) {
    p.setPen(QPen(kRectangleColour, 1));
    if (m_rectState.drawn) CameraDrawing::DrawFrame(p, WindowRect(g, m_rectState.rect), 1, kRectangleColour);
    if (m_rectPhase == 0) {
      p.drawLine(g.ImageToWindow(0, m_corner1.y()), g.ImageToWindow(g.imageSize.width(), m_corner1.y()));
      p.drawLine(g.ImageToWindow(m_corner1.x(), 0), g.ImageToWindow(m_corner1.x(), g.imageSize.height()));
    } else if (m_rectPhase == 1) {
      const QRect r = QRect(g.ImageToWindow(m_corner1), g.ImageToWindow(m_corner2)).normalized();
      CameraDrawing::DrawFrame(p, r, 1, kRectangleColour);
    }
  }
}

void CToolImageWnd::DrawMeasureLabel(QPainter& p, const CToolImageGeometry& g) const {
  QRect box(3, 3, kLabelWidth, kLabelHeight);
  if (box.contains(g.ImageToWindow(m_measureEnd))) box.moveLeft(g.client.width() - 3 - kLabelWidth);
  p.fillRect(box, Qt::white);
  // A sunken 3D border: dark shadow at the top and left, button shadow at the bottom and right.
  p.setPen(palette().color(QPalette::Shadow));
  p.drawLine(box.topLeft(), box.topRight());
  p.drawLine(box.topLeft(), box.bottomLeft());
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(box.bottomLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomRight());
  const double length = Distance(m_measureStart, m_measureEnd);
  const QString text = QString::asprintf("%d,%d - %d,%d\n%.1f", m_measureStart.x(), m_measureStart.y(),
                                         m_measureEnd.x(), m_measureEnd.y(), length);
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(13);
  p.setFont(font);
  p.setPen(Qt::black);
  p.setBackgroundMode(Qt::TransparentMode);
  p.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter, text);
}

QString CToolImageWnd::Describe() const {
  QStringList parts;
  parts << tr("Zoom %1%").arg(long(m_zoom * 100));
  if (m_image && m_image->HasPixels()) {
    parts << tr("Image %1 x %2").arg(m_image->GetWidth()).arg(m_image->GetHeight());
  } else {
    parts << tr("No Image");
  }
  const long lines = std::count_if(m_overlays.begin(), m_overlays.end(), [](const auto& o) { return o->showLine; });
  parts << tr("%1 lines").arg(lines);
  if (m_hasLine)
    parts << tr("Line %1,%2 - %3,%4").arg(m_lineStart.x()).arg(m_lineStart.y()).arg(m_lineEnd.x()).arg(m_lineEnd.y());
  if (m_rectState.on && m_rectState.drawn)
    parts << tr("Rectangle %1,%2 - %3,%4")
                 .arg(m_rectState.rect.left)
                 .arg(m_rectState.rect.top)
                 .arg(m_rectState.rect.right)
                 .arg(m_rectState.rect.bottom);
  if (m_owner) {
    const QString extra = m_owner->DescribeImage();
    if (!extra.isEmpty()) parts << extra;
  }
  return parts.join(QStringLiteral(", "));
}

void CToolImageWnd::UpdateDescription() {
  const QString description = Describe();
  if (description != accessibleDescription()) setAccessibleDescription(description);
}

// --- Mouse ------------------------------------------------------------------------------------

bool CToolImageWnd::NearLineEnd(const QPoint& windowPoint, bool* atStart) const {
  if (!m_hasLine) return false;
  const CToolImageGeometry g = ComputeGeometry();
  const bool nearStart = Distance(windowPoint, g.ImageToWindow(m_lineStart)) <= kEndGrab;
  const bool nearEnd = Distance(windowPoint, g.ImageToWindow(m_lineEnd)) <= kEndGrab;
  if (atStart) *atStart = nearStart;
  return nearStart || nearEnd;
}

void CToolImageWnd::SetLineFrom(QPoint a, QPoint b) {
  if (m_image && m_image->HasPixels()) {
    const int w = m_image->GetWidth() - 1, h = m_image->GetHeight() - 1;
    a = QPoint(std::clamp(a.x(), 0, w), std::clamp(a.y(), 0, h));
    b = QPoint(std::clamp(b.x(), 0, w), std::clamp(b.y(), 0, h));
  }
  m_hasLine = Distance(a, b) > kMinLineLength;
  if (m_hasLine) {
    m_lineStart = a;
    m_lineEnd = b;
  }
}

void CToolImageWnd::UpdateCursor(const QPoint& windowPoint) {
  const bool sizeAll = m_lineMode && m_hasLine && (m_draggingEnd || (!m_measuring && NearLineEnd(windowPoint, nullptr)));
  if (sizeAll)
    viewport()->setCursor(Qt::SizeAllCursor);
  else
    viewport()->unsetCursor();
}

void CToolImageWnd::UpdateReadouts(const QPoint& imagePoint) {
  if (!m_owner || !m_image) return;
  QWidget* position = m_owner->GetReadout(CImageToolDialog::kPositionTextId);
  QWidget* value = m_owner->GetReadout(CImageToolDialog::kPixelValueId);
  if (!position && !value) return;
  CCameraImageLock lock(*m_image);
  if (!lock.Locked() || !m_image->HasPixels()) return;
  SetReadoutText(position, QStringLiteral("%1, %2").arg(imagePoint.x() + 1).arg(imagePoint.y() + 1));
  const int pixel = m_image->GetPixels()[size_t(imagePoint.y()) * size_t(m_image->GetStride()) + size_t(imagePoint.x())];
  SetReadoutText(value, QString::number(pixel));
}

void CToolImageWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool hasImage = m_image && m_image->HasPixels();
  const QPoint p = WindowToImage(at, hasImage);
  if (hasImage) UpdateReadouts(p);
  if (m_lineMode) {
    if (m_measuring) {
      m_measureEnd = p;
      viewport()->update();
    } else if (m_draggingEnd) {
      m_dragPoint = p;
      viewport()->update();
    }
  }
  if (m_rectState.on) {
    if (m_rectPhase == 0) {
      m_corner1 = p;
      viewport()->update();
    } else if (m_rectPhase == 1) {
      m_corner2 = p;
      viewport()->update();
    }
  }
  UpdateCursor(at);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CToolImageWnd::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  bool atStart = false;
  if (m_lineMode && NearLineEnd(at, &atStart)) {
    m_draggingEnd = 1;
    m_draggingStartEnd = atStart;
    m_dragPoint = WindowToImage(at, true);
    UpdateCursor(at);
    return;
  }
  if (m_lineMode) {
    m_measuring = 1;
    // A press in the margin around the image starts at the nearest image pixel: the
    // line drawn and the points handed on are the same.
    m_measureStart = m_measureEnd = WindowToImage(at, true);
    viewport()->update();
  } else if (m_rectState.on && m_rectPhase == 0) {
    m_rectPhase = 1;
    m_corner1 = m_corner2 = WindowToImage(at, true);
    viewport()->update();
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void CToolImageWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  if (m_lineMode && m_measuring) {
    m_measuring = 0;
    const QPoint start = m_measureStart;
    const QPoint end = WindowToImage(at, true);
    SetLineFrom(start, end);
    viewport()->update();
    UpdateDescription();
    if (m_owner) m_owner->OnLineDrawn(start, end);
  } else if (m_lineMode && m_draggingEnd) {
    m_draggingEnd = 0;
    const QPoint moved = WindowToImage(at, true);
    const QPoint start = m_draggingStartEnd ? moved : m_lineStart;
    const QPoint end = m_draggingStartEnd ? m_lineEnd : moved;
    SetLineFrom(start, end);
    viewport()->update();
    UpdateDescription();
    if (m_owner) m_owner->OnLineDrawn(start, end);
  } else if (m_rectState.on && m_rectPhase == 1) {
    m_corner2 = WindowToImage(at, true);
    m_rectPhase = 2;
    m_rectState.drawn = true;
    m_rectState.rect = CRect(std::min(m_corner1.x(), m_corner2.x()), std::min(m_corner1.y(), m_corner2.y()),
                             std::max(m_corner1.x(), m_corner2.x()), std::max(m_corner1.y(), m_corner2.y()));
    viewport()->update();
    UpdateDescription();
    if (m_owner) m_owner->OnRectangleDrawn();
  }
  UpdateCursor(at);
  QAbstractScrollArea::mouseReleaseEvent(event);
}

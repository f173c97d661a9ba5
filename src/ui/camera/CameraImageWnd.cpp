#include "CameraImageWnd.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <utility>

#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/StringTable.h"
#include "core/SystemConfig.h"
#include "core/Utilities.h"
#include "inspection/GreyBitmap.h"
#include "inspection/ToolKinds.h"
#include "ui/framework/ImageScrollBar.h"
#include "ui/tools/RheDlgRelativeSearchRectangle.h"
#include "vision/CameraImage.h"

using namespace CameraDrawing;

namespace {

// The zoom index while the program has no application object (the window on its own).
int s_zoomIndex = 1;

constexpr int kDragColourRgb = 0xC00000;

bool ToolOfCamera(const CCamera& camera, const CTool* tool) {
  for (const auto& t : camera.tools)
    if (t.get() == tool) return true;
  return false;
}

QFont BigFont(const QFont& base) {
  QFont font(base);
  font.setFamily(QStringLiteral("Verdana"));
  font.setPixelSize(32);
  return font;
}

// The camera image at the transform's zoom, pixel for pixel. Enlarged, only the image
// pixels the window shows are drawn, each as a whole block of factor x factor window
// pixels (a block cut by the window's edge keeps its place).
void DrawImagePixels(QPainter& p, const CViewTransform& t, const QImage& pixels) {
  if (t.factor < 1.0) {
    p.drawImage(QRect(t.offset, t.scaled), pixels);
    return;
  }
  const QPoint first = t.ToImage(QPoint(0, 0));
  const QPoint last = t.ToImage(QPoint(t.client.width() - 1, t.client.height() - 1));
  const QRect source = QRect(first, last).intersected(pixels.rect());
  if (source.isEmpty()) return;
  const QPoint at = t.ToClient(source.topLeft());
  p.drawImage(QRect(at, QSize(t.Scale(source.width()), t.Scale(source.height()))), pixels, source);
}

QRect ScaledRect(const CViewTransform& t, const CRect& r) {
  return QRect(t.ToClient(r.TopLeft()), QSize(t.Scale(r.Width()), t.Scale(r.Height())));
}

}  // namespace

QPoint CViewTransform::ToImageLimited(const QPoint& clientPoint) const {
  const QPoint p = ToImage(clientPoint);
  return QPoint(std::clamp(p.x(), 0, std::max(0, image.width() - 1)), std::clamp(p.y(), 0, std::max(0, image.height() - 1)));
}

CCameraImageWnd::CCameraImageWnd(ICameraImageOwner* owner, QWidget* parent) : QAbstractScrollArea(parent), m_owner(owner) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAccessibleName(tr("Camera image"));
  horizontalScrollBar()->setAccessibleName(tr("Camera image horizontal scroll bar"));
  verticalScrollBar()->setAccessibleName(tr("Camera image vertical scroll bar"));
  m_dragTimer.setInterval(kDragTimerMs);
  connect(&m_dragTimer, &QTimer::timeout, this, &CCameraImageWnd::DragUpdate);
  ResetScroll();
}

double CCameraImageWnd::ZoomFactor(int index) {
  switch (index) {
    case 0: return 0.5;
    case 1: return 1.0;
    case 2: return 2.0;
    case 3: return 0.25;
    case 4: return 4.0;
    case 5: return 8.0;
    default: return 2.0;
  }
}

int CCameraImageWnd::WheelZoomIndex(int index, bool zoomIn) {
  // The indices in the order of their factors.
  static constexpr int kLadder[] = {3, 0, 1, 2, 4, 5};
  const int* at = std::find(std::begin(kLadder), std::end(kLadder), index);
  if (at == std::end(kLadder)) return 2;
  const int i = int(at - std::begin(kLadder));
  return kLadder[std::clamp(i + (zoomIn ? 1 : -1), 0, 5)];
}

int CCameraImageWnd::GetZoomIndex() {
  if (KovAppCore* app = GetAppCore()) return app->GetSystemConfig().CameraZoom;
  return s_zoomIndex;
}

CViewTransform CCameraImageWnd::GetTransform() const {
  CViewTransform t;
  t.client = viewport()->size();
  const CCamera* camera = m_owner ? m_owner->GetSelectedCamera() : nullptr;
  if (!camera) return t;
  t.hasCamera = true;
  t.factor = ZoomFactor(GetZoomIndex());
  t.image = camera->GetImageSize();
  t.scaled = QSize(int(t.image.width() * t.factor), int(t.image.height() * t.factor));
  t.offset.setX(t.client.width() < t.scaled.width() ? -horizontalScrollBar()->value()
                                                     : (t.client.width() - t.scaled.width()) / 2);
  t.offset.setY(t.client.height() < t.scaled.height() ? -verticalScrollBar()->value()
                                                       : (t.client.height() - t.scaled.height()) / 2);
  return t;
}

// --- Scroll bars and zoom -----------------------------------------------------------------------

void CCameraImageWnd::SetScrollAxis(Qt::Orientation axis, int position) {
  QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const CViewTransform t = GetTransform();
  const int client = axis == Qt::Horizontal ? t.client.width() : t.client.height();
  const int scaled = axis == Qt::Horizontal ? t.scaled.width() : t.scaled.height();
  SetImageScrollBar(bar, t.hasCamera, client, scaled, position);
}

void CCameraImageWnd::ResetScroll() {
  const CViewTransform t = GetTransform();
  SetScrollAxis(Qt::Horizontal, (t.scaled.width() - t.client.width()) / 2);
  SetScrollAxis(Qt::Vertical, (t.scaled.height() - t.client.height()) / 2);
  viewport()->update();
}

void CCameraImageWnd::ZoomAbout(int index, const QPoint& clientPoint) {
  const QPoint imagePoint = GetTransform().ToImage(clientPoint);
  if (KovAppCore* app = GetAppCore())
    app->GetSystemConfig().CameraZoom = index;
  else
    s_zoomIndex = index;
  const double factor = ZoomFactor(index);
  SetScrollAxis(Qt::Horizontal, int(imagePoint.x() * factor) - clientPoint.x());
  SetScrollAxis(Qt::Vertical, int(imagePoint.y() * factor) - clientPoint.y());
  viewport()->update();
}

void CCameraImageWnd::SetZoom(int index) {
  const QSize client = viewport()->size();
  ZoomAbout(index, QPoint(client.width() / 2, client.height() / 2));
}

void CCameraImageWnd::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  SetScrollAxis(Qt::Horizontal, horizontalScrollBar()->value());
  SetScrollAxis(Qt::Vertical, verticalScrollBar()->value());
}

void CCameraImageWnd::scrollContentsBy(int, int) { viewport()->update(); }

// --- Painting ----------------------------------------------------------------------------------

bool CCameraImageWnd::IsDrawing() const {
  return m_owner && m_owner->GetSelectedCamera() && std::as_const(*m_owner).GetDrawing().mode != 0;
}

void CCameraImageWnd::paintEvent(QPaintEvent*) {
  // Qt paints into the window's back buffer and shows it in one piece.
  QPainter p(viewport());
  QStringList texts;
  PaintClient(p, viewport()->size(), &texts);
  // Assistive technology reads the zoom and the texts shown.
  texts.prepend(tr("Zoom %1%").arg(ZoomFactor(GetZoomIndex()) * 100));
  const QString description = texts.join(QStringLiteral(", "));
  if (description != accessibleDescription()) setAccessibleDescription(description);
}

QStringList CCameraImageWnd::StateTexts() const {
  QImage scratch(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&scratch);
  QStringList texts;
  PaintClient(p, viewport()->size(), &texts);
  return texts;
}

QImage CCameraImageWnd::RenderClient() const {
  QImage image(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter p(&image);
  p.setFont(font());
  PaintClient(p, viewport()->size(), nullptr);
  return image;
}

void CCameraImageWnd::PaintClient(QPainter& p, const QSize& client, QStringList* texts) const {
  auto note = [texts](const QString& text) {
    if (texts) texts->append(text);
  };
  const QRect clientRect(QPoint(0, 0), client);
  p.fillRect(clientRect, palette().color(QPalette::Button));
  p.setPen(kTextColour);
  CCamera* camera = m_owner ? m_owner->GetSelectedCamera() : nullptr;
  if (!camera) {
    const QString text = LoadResStringPart(40003, 1);  // "No camera selected"
    p.setFont(BigFont(font()));
    p.drawText(clientRect, Qt::AlignCenter, text);
    p.setFont(font());
    note(text);
  } else {
    const CViewTransform t = GetTransform();
    bool drawn = false;
    if (CCameraImage* image = camera->GetCurrentImage(); image && image->Lock()) {
      const QImage pixels = WrapCameraImage(*image);
      if (!pixels.isNull()) {
        DrawImagePixels(p, t, pixels);
        drawn = true;
      }
      image->Unlock();
    }
    const CTool* selected = m_owner->GetSelectedTool();
    for (const auto& tool : camera->tools) PaintTool(p, *camera, *tool, t, camera->decode, selected, texts);
    if (selected) DrawToolOutline(p, *camera, *selected, t, true);

    // The rectangle being drawn: a crosshair while armed, the rectangle while dragging.
    const CSearchRectDrawing& drawing = std::as_const(*m_owner).GetDrawing();
    const QColor dragColour = QColor::fromRgb(QRgb(kDragColourRgb));
    if (drawing.mode == 1) {
      const QPoint at = t.ToClient(drawing.start);
      p.setPen(QPen(dragColour, 1));
      p.drawLine(QPoint(at.x(), t.offset.y()), QPoint(at.x(), t.offset.y() + t.scaled.height()));
      p.drawLine(QPoint(t.offset.x(), at.y()), QPoint(t.offset.x() + t.scaled.width(), at.y()));
    } else if (drawing.mode == 2) {
      const QPoint a = t.ToClient(drawing.start);
      const QSize size(t.Scale(drawing.end.x() - drawing.start.x()), t.Scale(drawing.end.y() - drawing.start.y()));
      DrawFrame(p, QRect(a, size).normalized(), 1, dragColour);
    }

    p.setPen(kTextColour);
    p.setBackgroundMode(Qt::TransparentMode);
    if (!drawn && camera->GetKind() != CCamera::KIND_EXTERNAL) {
      const QString text = LoadResStringPart(40002, 1);  // "Image unavailable"
      p.setFont(BigFont(font()));
      p.drawText(clientRect, Qt::AlignCenter, text);
      p.setFont(font());
      note(text);
    }
    if (const QString text = NoDeviceText(*camera); !text.isEmpty()) {
      DrawTextFromRight(p, client, text, 5, 5);
      note(text);
    }
  }
  if (m_owner && m_owner->IsErrorStop()) {
    const QString text = QStringLiteral("Error stop");
    p.setPen(kErrorStopColour);
    p.setBackgroundMode(Qt::TransparentMode);
    DrawTextFromRight(p, client, text, 5, 0, 5);
    note(text);
  }
}

void CCameraImageWnd::PaintTool(QPainter& p, const CCamera& camera, const CTool& tool, const CViewTransform& t,
                                bool decoding, const CTool* selected, QStringList* texts) const {
  const CToolDisplayResult& result = tool.lastResult;
  const bool isSelected = &tool == selected;
  if (!decoding || !result.hasResult) {
    if (!isSelected) DrawToolOutline(p, camera, tool, t, false);
    return;
  }
  const CImageMapping mapping = t.Mapping();
  const bool processed = ShowsThresholdImage(tool) && result.thresholdBitmap && !result.thresholdBitmap->IsEmpty();
  switch (tool.kind) {
    case TOOL_OCRADDRESS:
      // The address block's processed image starts at the search rectangle, or at the
      // image's corner without one.
      if (processed) {
        const QImage bitmap = GreyBitmapImage(*result.thresholdBitmap);
        CRect rect;
        const QPoint origin = tool.searchRectActive && camera.GetToolSearchRect(tool, rect) ? t.ToClient(rect.TopLeft())
                                                                                           : t.ToClient(QPoint(0, 0));
        p.drawImage(QRect(origin, QSize(t.Scale(bitmap.width()), t.Scale(bitmap.height()))), bitmap);
      }
      break;
    case TOOL_EXTERNAL: {
      const QString text = ExternalReadText(result);
      p.setFont(BigFont(font()));
      p.setPen(result.pass ? kPassColour : kFailColour);
      p.setBackgroundMode(Qt::TransparentMode);
      p.drawText(QPoint(20, 20 + QFontMetrics(p.font()).ascent()), text);
      p.setFont(font());
      if (texts) texts->append(text);
      break;
    }
    default:
      if (processed) p.drawImage(ScaledRect(t, result.searchRect), GreyBitmapImage(*result.thresholdBitmap));
      if (tool.kind == TOOL_OCR) {
        if (static_cast<const COcrTool&>(tool).showCharImages)
          for (const CCharImage& c : result.charImages)
            if (c.bitmap && !c.bitmap->IsEmpty()) p.drawImage(ScaledRect(t, c.rect), GreyBitmapImage(*c.bitmap));
        if (static_cast<const COcrTool&>(tool).showBlobOutlines) DrawResultOutlines(p, result, mapping);
      } else if ((tool.kind == TOOL_OMR || tool.kind == TOOL_BLOB) && tool.outlineRead) {
        DrawResultOutlines(p, result, mapping);
      }
      break;
  }
  if (!isSelected) DrawToolOutline(p, camera, tool, t, false);
  if (tool.outlineRead) {
    DrawResultPolygons(p, result, mapping, 1, true);
    if (result.positionValid) {
      const QPoint at = t.ToClient(result.position);
      p.setPen(QPen(kMarkerColour, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(at - QPoint(3, 3), at + QPoint(3, 3)));
    }
  }
  if (result.anchored) {
    p.setPen(QPen(kMarkerColour, 1));
    p.drawLine(t.ToClient(result.anchorPosition), t.ToClient(result.searchRect.TopLeft()));
  }
}

void CCameraImageWnd::DrawToolOutline(QPainter& p, const CCamera& camera, const CTool& tool, const CViewTransform& t,
                                      bool selected) const {
  if (!tool.searchRectActive) return;
  // The rectangle the last result was read in (a relative rectangle moves with its
  // anchor), else the tool's own.
  CRect rect;
  if (tool.lastResult.hasResult && !tool.lastResult.searchRect.IsRectEmpty())
    rect = tool.lastResult.searchRect;
  else if (!camera.GetToolSearchRect(tool, rect))
    return;
  DrawFrame(p, ScaledRect(t, rect), 1, selected ? kSelectedColour : kToolColour);
}

// --- Hit test ---------------------------------------------------------------------------------

CTool* CCameraImageWnd::HitTest(const QPoint& imagePoint) const {
  const CCamera* camera = m_owner ? m_owner->GetSelectedCamera() : nullptr;
  if (!camera || !camera->GetCurrentImage()) return nullptr;
  CTool* found = nullptr;
  long long foundArea = LLONG_MAX;
  for (const auto& tool : camera->tools) {
    CRect rect;
    if (camera->GetToolSearchRect(*tool, rect)) {
      const bool inside = imagePoint.x() >= rect.left && imagePoint.x() < rect.right && imagePoint.y() >= rect.top &&
                          imagePoint.y() < rect.bottom;
      const long long area = (long long)rect.Width() * rect.Height();
      if (inside && area < foundArea) {
        found = tool.get();
        foundArea = area;
      }
    } else if (!found) {
      // A tool without a rectangle reads the whole sensor.
      const QSize sensor = camera->GetSensorSize();
      found = tool.get();
      foundArea = (long long)sensor.width() * sensor.height();
    }
  }
  return found;
}

// --- Mouse ------------------------------------------------------------------------------------

void CCameraImageWnd::UpdateStatusText(const QPoint& clientPoint) {
  const CCamera* camera = m_owner ? m_owner->GetSelectedCamera() : nullptr;
  CCameraImage* image = camera && camera->GetDevice() ? camera->GetCurrentImage() : nullptr;
  QString text;
  if (image && image->Lock()) {
    if (image->HasPixels()) {
      const QPoint at = GetTransform().ToImageLimited(clientPoint);
      const int x = std::min(at.x(), image->GetWidth() - 1);
      const int y = std::min(at.y(), image->GetHeight() - 1);
      const int value = image->GetPixels()[size_t(y) * size_t(image->GetStride()) + size_t(x)];
      text = QString::asprintf("Point: %3d,%3d     Intenisty=%3d", x + 1, y + 1, value);
    }
    image->Unlock();
  }
  SetStatusText(text);
}

void CCameraImageWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (IsDrawing()) {
    m_lastMouse = at;
    DragUpdate();
    return;
  }
  UpdateStatusText(at);
}

bool CCameraImageWnd::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) SetStatusText(QString());
  return QAbstractScrollArea::viewportEvent(event);
}

void CCameraImageWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  const CViewTransform t = GetTransform();
  m_pressDrew = IsDrawing();
  if (IsDrawing()) {
    CSearchRectDrawing& drawing = m_owner->GetDrawing();
    m_lastMouse = at;
    drawing.mode = 2;
    drawing.start = drawing.end = t.ToImageLimited(at);
    viewport()->update();
    m_dragTimer.start();
    return;
  }
  if (CTool* tool = HitTest(t.ToImage(at))) m_owner->SelectTool(tool);
}

void CCameraImageWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // While a rectangle is being drawn (or its first click began one) a double click is only a
  // press.
  if (event->button() != Qt::LeftButton || IsDrawing() || m_pressDrew) {
    mousePressEvent(event);
    return;
  }
  if (CTool* tool = HitTest(GetTransform().ToImage(event->position().toPoint()))) {
    m_owner->SelectTool(tool);
    m_owner->EditTool(tool);
  }
}

void CCameraImageWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!IsDrawing() || m_owner->GetDrawing().mode != 2) return;
  FinishRectangle();
}

void CCameraImageWnd::FinishRectangle() {
  CSearchRectDrawing& drawing = m_owner->GetDrawing();
  const CRect rect(std::min(drawing.start.x(), drawing.end.x()), std::min(drawing.start.y(), drawing.end.y()),
                   std::max(drawing.start.x(), drawing.end.x()), std::max(drawing.start.y(), drawing.end.y()));
  m_dragTimer.stop();
  drawing.mode = 0;
  CCamera* camera = m_owner->GetSelectedCamera();
  CTool* tool = m_owner->GetSelectedTool();
  if (drawing.relative && camera && rect.Width() >= kMinRectSize && rect.Height() >= kMinRectSize) {
    FinishRelativeRectangle(*camera, tool, rect);
    return;
  }
  // A rectangle too small to read in is dropped; so is one without a tool to take it.
  if (rect.Width() < kMinRectSize || rect.Height() < kMinRectSize || !camera || !tool) {
    m_owner->OnRectangleDrawn(false);
    viewport()->update();
    return;
  }
  {
    // The image dispatcher and the inspection worker read the tools. When the lock
    // times out the rectangle is stored all the same.
    CAppLock lock(0, 12);
    tool->searchRectActive = true;
    tool->searchRect = rect;
    tool->isRelSearchRect = false;
    camera->StartDecoding();
  }
  m_owner->OnRectangleDrawn(true);
  viewport()->update();
}

void CCameraImageWnd::FinishRelativeRectangle(CCamera& camera, CTool* selected, const CRect& rect) {
  // The user names the anchor and the tool that gets the rectangle; the presets are the
  // tool selected when drawing was armed and the one selected now.
  const QPointer<CCameraImageWnd> self(this);
  RheDlgRelativeSearchRectangle dialog(&camera, this);
  dialog.m_anchorName = m_owner->GetDrawing().anchorName;
  dialog.m_relativeName = selected ? selected->GetName() : QString();
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (!self) return;
  CTool* anchor = dialog.m_anchorTool;
  CTool* relative = dialog.m_relativeTool;
  // The camera and its tools may have changed while the dialog was open; the anchor's
  // read position must still hold (a camera prepared again drops it).
  const bool current = ok && m_owner->GetSelectedCamera() == &camera && anchor && relative &&
                       ToolOfCamera(camera, anchor) && ToolOfCamera(camera, relative) &&
                       anchor->lastResult.positionValid;
  if (!current) {
    m_owner->OnRectangleDrawn(false);
    viewport()->update();
    return;
  }
  {
    // The image dispatcher and the inspection worker read the tools. When the lock times
    // out the rectangle is stored all the same. The debug id (26) is this store's own, so
    // that a lock report tells it from the plain rectangle store (12).
    CAppLock lock(0, 26);
    relative->searchRectActive = true;
    relative->searchRect = rect;
    relative->isRelSearchRect = true;
    relative->relAnchorTool = anchor->GetName();
    relative->relOffset = QPoint(rect.left, rect.top) - anchor->lastResult.position;
    camera.StartDecoding();
  }
  m_owner->OnRectangleDrawn(true);
  viewport()->update();
}

void CCameraImageWnd::DragUpdate() {
  if (!IsDrawing()) {
    m_dragTimer.stop();
    return;
  }
  CSearchRectDrawing& drawing = m_owner->GetDrawing();
  const QPoint at = GetTransform().ToImageLimited(m_lastMouse);
  if (drawing.mode == 1)
    drawing.start = at;
  else
    drawing.end = at;
  // A pointer outside the window scrolls the image towards it: the first tick by the
  // distance, then 2 pixels per tick.
  const QSize client = viewport()->size();
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  if (m_lastMouse.x() < 0) {
    h->setValue(h->value() + m_lastMouse.x());
    m_lastMouse.setX(-2);
  } else if (m_lastMouse.x() > client.width()) {
    h->setValue(h->value() + m_lastMouse.x() - client.width());
    m_lastMouse.setX(client.width() + 2);
  }
  if (m_lastMouse.y() < 0) {
    v->setValue(v->value() + m_lastMouse.y());
    m_lastMouse.setY(-2);
  } else if (m_lastMouse.y() > client.height()) {
    v->setValue(v->value() + m_lastMouse.y() - client.height());
    m_lastMouse.setY(client.height() + 2);
  }
  viewport()->update();
}

void CCameraImageWnd::wheelEvent(QWheelEvent* event) {
  const int index = GetZoomIndex();
  const int next = WheelZoomIndex(index, event->angleDelta().y() > 0);
  if (next != index) ZoomAbout(next, event->position().toPoint());
  event->accept();
}

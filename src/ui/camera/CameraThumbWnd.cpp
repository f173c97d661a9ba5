#include "CameraThumbWnd.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "cameras/Camera.h"
#include "core/StringTable.h"
#include "ui/framework/CameraDrawing.h"
#include "vision/CameraImage.h"

const QColor CCameraThumbWnd::kSelectedColour = CameraDrawing::kSelectedColour;
const QColor CCameraThumbWnd::kCannotRunColour = CameraDrawing::kCannotRunColour;
const QColor CCameraThumbWnd::kPassColour = CameraDrawing::kPassColour;
const QColor CCameraThumbWnd::kFailColour = CameraDrawing::kFailColour;
const QColor CCameraThumbWnd::kNoResultColour = CameraDrawing::kNoResultColour;
const QColor CCameraThumbWnd::kTextColour = CameraDrawing::kTextColour;
const QColor CCameraThumbWnd::kErrorStopColour = CameraDrawing::kErrorStopColour;

namespace {

using CameraDrawing::CImageMapping;
using CameraDrawing::DrawFrame;
using CameraDrawing::DrawTextFromRight;

// The thumbnail as assistive technology sees it: a picture named after its camera whose
// description lists what it shows; pressing it selects the camera.
class CThumbAccessible : public QAccessibleWidget {
 public:
  explicit CThumbAccessible(CCameraThumbWnd* thumb) : QAccessibleWidget(thumb, QAccessible::Graphic) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return Thumb()->StateTexts().join(QStringLiteral(", "));
    if (t == QAccessible::Name) return Thumb()->CameraTitle();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = Thumb()->IsSelected();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QCoreApplication::sendEvent(Thumb(), &release);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  CCameraThumbWnd* Thumb() const { return static_cast<CCameraThumbWnd*>(widget()); }
};

QAccessibleInterface* ThumbAccessibleFactory(const QString&, QObject* object) {
  if (auto* thumb = qobject_cast<CCameraThumbWnd*>(object)) return new CThumbAccessible(thumb);
  return nullptr;
}

}  // namespace

CCameraThumbWnd::CCameraThumbWnd(IThumbnailOwner* owner, int cameraIndex, bool portrait, QWidget* parent)
    : QFrame(parent), m_owner(owner), m_cameraIndex(-1), m_portrait(portrait) {
  static const bool factoryInstalled = (QAccessible::installFactory(&ThumbAccessibleFactory), true);
  (void)factoryInstalled;
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(kFrameWidth);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(portrait ? GetPortraitSize() : GetLandscapeSize());
  SetCameraIndex(cameraIndex);
}

void CCameraThumbWnd::SetCameraIndex(int index) {
  m_cameraIndex = index;
  update();
}

QString CCameraThumbWnd::CameraTitle() const {
  const CCamera* camera = m_owner ? m_owner->GetThumbnailCamera(m_cameraIndex) : nullptr;
  return camera ? tr("Camera %1").arg(camera->number) : QString();
}

void CCameraThumbWnd::MoveTo(const QPoint& position, bool portrait) {
  m_portrait = portrait;
  setFixedSize(portrait ? GetPortraitSize() : GetLandscapeSize());
  move(position);
}

QSize CCameraThumbWnd::GetClientSize(bool portrait) {
  const QSize landscape(kPictureWidth + 2 * kMargin, kPictureHeight + 2 * kMargin);
  return portrait ? landscape.transposed() : landscape;
}

QSize CCameraThumbWnd::GetLandscapeSize() { return GetClientSize(false) + QSize(2 * kFrameWidth, 2 * kFrameWidth); }

QSize CCameraThumbWnd::GetPortraitSize() { return GetClientSize(true) + QSize(2 * kFrameWidth, 2 * kFrameWidth); }

QSize CCameraThumbWnd::GetThumbnailSize(const CCamera& camera) {
  return camera.IsTurnedQuarter() ? QSize(kPictureHeight, kPictureWidth) : QSize(kPictureWidth, kPictureHeight);
}

QStringList CCameraThumbWnd::StateTexts() const {
  QImage scratch(GetClientSize(m_portrait), QImage::Format_RGB32);
  QPainter p(&scratch);
  QStringList texts;
  PaintClient(p, &texts);
  return texts;
}

QImage CCameraThumbWnd::RenderClient() const {
  QImage image(GetClientSize(m_portrait), QImage::Format_RGB32);
  QPainter p(&image);
  p.setFont(font());
  PaintClient(p, nullptr);
  return image;
}

void CCameraThumbWnd::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);  // the sunken frame
  QPainter p(this);
  p.translate(contentsRect().topLeft());
  p.setClipRect(QRect(QPoint(0, 0), contentsRect().size()));
  PaintClient(p, nullptr);
}

void CCameraThumbWnd::PaintClient(QPainter& p, QStringList* texts) const {
  const QSize client = GetClientSize(m_portrait);
  const CCamera* camera = m_owner ? m_owner->GetThumbnailCamera(m_cameraIndex) : nullptr;
  p.fillRect(QRect(QPoint(0, 0), client), palette().color(QPalette::Button));
  if (!camera) return;
  if (camera->GetKind() == CCamera::KIND_EXTERNAL) {
    PaintExternal(p, *camera, texts);
    return;
  }
  auto note = [texts](const QString& text) {
    if (texts) texts->append(text);
  };
  p.setPen(kTextColour);
  if (m_owner->IsThumbnailSelected(m_cameraIndex)) DrawFrame(p, QRect(QPoint(0, 0), client), 3, kSelectedColour);

  const QRect picture(QPoint(kMargin, kMargin), GetThumbnailSize(*camera));
  const bool cannotRun = !camera->CanRun();
  bool drawn = false;
  CImageMapping mapping;
  if (CCameraImage* image = camera->GetCurrentImage(); image && image->Lock()) {
    if (image->HasPixels()) {
      if (camera->GetKind() == CCamera::KIND_USB) {
        // The precomputed half-size copy, one to one, centred in the client.
        if (const std::uint8_t* half = image->GetHalfSizePixels()) {
          const int w = image->GetStride() / 2;
          const int h = image->GetHeight() / 2;
          const QImage pixels(half, w, h, w, QImage::Format_Grayscale8);
          const QPoint origin((client.width() - w) / 2, (client.height() - h) / 2);
          p.drawImage(origin, pixels);
          mapping.scale = 0.5;
          mapping.offset = origin;
          drawn = true;
        }
      } else {
        const int w = image->GetWidth();
        const int h = image->GetHeight();
        const QImage pixels = CameraDrawing::WrapCameraImage(*image);
        const double scale = std::min(double(picture.width()) / w, double(picture.height()) / h);
        const QSizeF size(w * scale, h * scale);
        const QPointF origin(picture.left() + (picture.width() - size.width()) / 2,
                             picture.top() + (picture.height() - size.height()) / 2);
        p.drawImage(QRectF(origin, size), pixels);
        mapping.scale = scale;
        mapping.offset = origin;
        drawn = true;
      }
    }
    image->Unlock();
  }
  if (drawn) {
    if (cannotRun) DrawFrame(p, picture, 2, kCannotRunColour);
    const QRect whole = cannotRun ? picture.adjusted(2, 2, -2, -2) : picture;
    for (const auto& tool : camera->tools) {
      const CToolDisplayResult& result = tool->lastResult;
      if (result.hasResult) CameraDrawing::DrawResultPolygons(p, result, mapping, 2, false);
      if (!result.hasResult) {
        CRect rect;
        const bool searchRect = tool->searchRectActive && camera->GetToolSearchRect(*tool, rect);
        DrawFrame(p, searchRect ? mapping.MapRect(rect) : whole, 2, kNoResultColour);
      } else if (!result.pass) {
        DrawFrame(p, tool->searchRectActive ? mapping.MapRect(result.searchRect) : whole, 2, kFailColour);
      }
    }
    p.setPen(kTextColour);
  } else {
    const QString text = LoadResStringPart(40002, 1);  // "Image unavailable"
    p.setPen(kTextColour);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(palette().color(QPalette::Button));
    p.drawText(QRect(QPoint(0, 0), client), Qt::AlignCenter, text);
    note(text);
    if (cannotRun) DrawFrame(p, picture, 2, kCannotRunColour);
  }
  p.setBackgroundMode(Qt::TransparentMode);
  if (!camera->GetDevice()) {
    const QString text = CameraDrawing::NoDeviceText(*camera);
    p.setPen(kTextColour);
    DrawTextFromRight(p, client, text, 8, 8);
    note(text);
    if (cannotRun) DrawFrame(p, picture, 2, kCannotRunColour);
  }
  PaintNumberAndStop(p, client, camera->number, cannotRun, texts);
}

void CCameraThumbWnd::PaintNumberAndStop(QPainter& p, const QSize& client, int number, bool cannotRun,
                                         QStringList* texts) const {
  // The camera number on white at the top left.
  const QString text = QString::number(number);
  const QFontMetrics fm(p.font());
  const QRect numberRect(kMargin, kMargin, fm.horizontalAdvance(text) + 2, fm.height());
  p.fillRect(numberRect, Qt::white);
  p.setPen(kTextColour);
  p.drawText(numberRect, Qt::AlignLeft | Qt::AlignTop, text);
  if (m_owner->IsErrorStop()) {
    const QString stop = QStringLiteral("Error stop");
    p.setPen(kErrorStopColour);
    DrawTextFromRight(p, client, stop, 5, 0, 5);
    if (texts) texts->append(stop);
  }
  if (cannotRun && texts) texts->append(tr("Cannot run"));
}

void CCameraThumbWnd::PaintExternal(QPainter& p, const CCamera& camera, QStringList* texts) const {
  auto note = [texts](const QString& text) {
    if (texts) texts->append(text);
  };
  const QSize client = GetClientSize(m_portrait);
  const QRect picture(QPoint(kMargin, kMargin), GetThumbnailSize(camera));
  const bool cannotRun = !camera.CanRun();
  if (m_owner->IsThumbnailSelected(m_cameraIndex)) DrawFrame(p, QRect(QPoint(0, 0), client), 3, kSelectedColour);
  if (cannotRun) DrawFrame(p, picture, 2, kCannotRunColour);
  p.setBackgroundMode(Qt::TransparentMode);
  if (camera.tools.size() == 1 && camera.tools.front()->lastResult.hasResult) {
    const CToolDisplayResult& result = camera.tools.front()->lastResult;
    const QString text = CameraDrawing::ExternalReadText(result);
    p.setPen(result.pass ? kPassColour : kFailColour);
    const QFontMetrics fm(p.font());
    p.drawText(QPoint(20, 20 + fm.ascent()), text);
    note(text);
  }
  if (!camera.IsConnected()) {
    const QString text = CameraDrawing::NoDeviceText(camera);
    p.setPen(kTextColour);
    DrawTextFromRight(p, client, text, 8, 8);
    note(text);
    if (cannotRun) DrawFrame(p, picture, 2, kCannotRunColour);
  }
  PaintNumberAndStop(p, client, camera.number, cannotRun, texts);
}

void CCameraThumbWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_owner) m_owner->OnThumbnailClicked(m_cameraIndex);
  QFrame::mouseReleaseEvent(event);
}

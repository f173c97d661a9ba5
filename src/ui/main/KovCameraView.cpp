#include "KovCameraView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "cameras/CameraEvents.h"
#include "cameras/usb/UsbProbeThread.h"
#include "core/PostedMsg.h"
#include "ui/controls/LogWnd.h"

KovCameraView::KovCameraView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* empty = new QLabel(tr("No job open."), this);
  empty->setAlignment(Qt::AlignCenter);
  m_machineId = new QLabel(this);
  m_log = new CLogWnd(this);
  if (KovAppCore* app = GetAppCore()) m_log->SetMaxLines(app->GetSettings().UI.LogMaxNumEntries);
  layout->addWidget(empty, 1);
  layout->addWidget(m_machineId);
  layout->addWidget(m_log, 1);
  if (KovAppCore* app = GetAppCore()) {
    app->PublishView(this);
    app->SetLogWindow(this);
  }
}

KovCameraView::~KovCameraView() {
  if (KovAppCore* app = GetAppCore()) {
    if (app->GetLogWindow() == this) app->SetLogWindow(nullptr);
    app->WithdrawView(this);
  }
}

void KovCameraView::AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) {
  m_log->AddLine(text, textColour, backColour);
}

void KovCameraView::FlagLogTab(int) {}

void KovCameraView::SetMachineIdLabel(const QString& text) { m_machineId->setText(text); }

int KovCameraView::LogLineCount() const { return m_log->GetStoredLines(); }

bool KovCameraView::event(QEvent* e) {
  const int type = int(e->type());
  if (type == WM_APP_LOG) {
    auto* msg = static_cast<CTextMsg*>(e);
    if (KovAppCore* app = GetAppCore()) app->LogStamped(msg->number, msg->stamp, msg->text);
    return true;
  }
  // USB camera probe results and camera events.
  if (type == WM_CAM_USB_CONNECTED) {
    CameraEvents::OnUsbCameraConnected(static_cast<CUsbProbeMsg*>(e)->TakeDevice());
    return true;
  }
  if (type == WM_CAM_INIT_ERROR) {
    CameraEvents::OnUsbProbeError(*static_cast<CUsbProbeErrorMsg*>(e));
    return true;
  }
  if (type == WM_CAM_ERROR) {
    auto* msg = static_cast<CTextMsg*>(e);
    CameraEvents::OnCameraError(msg->number, msg->text);
    return true;
  }
  if (type == WM_CAM_PING_RESPONSE) {
    auto* msg = static_cast<CPingReplyMsg*>(e);
    CameraEvents::OnPingResponse(msg->cameraNumber, msg->bytes);
    return true;
  }
  // Every other record is consumed here; Qt deletes it after delivery.
  if (type >= WM_CAM_NEW_IMAGE && type <= WM_WORKER_LOG) return true;
  return QWidget::event(e);
}

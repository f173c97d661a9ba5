#include "KovCameraView.h"

#include <QVBoxLayout>

#include "GeoCalibLoader.h"
#include "MainDlg.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraEvents.h"
#include "cameras/CameraMessages.h"
#include "cameras/usb/UsbProbeThread.h"
#include "core/AppLock.h"
#include "core/PostedMsg.h"
#include "ui/controls/LogWnd.h"
#include "ui/tracking/ZentrovaDialog.h"

std::atomic<int> KovCameraView::s_handled{0};

KovCameraView::KovCameraView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_mainDlg = new CMainDlg(this, this);
  layout->addWidget(m_mainDlg);
  // The run screen lives on the main dialog's Run tab.
  QWidget* runPage = m_mainDlg->GetRunPage();
  m_runScreen = new CZentrovaDialog(runPage);
  runPage->layout()->addWidget(m_runScreen);
  if (CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent()) {
    router->SetDisplay(this);
    // The first read line counts its seconds from the view's creation.
    router->RestartReadStopwatch();
  }
  if (KovAppCore* app = GetAppCore()) {
    app->PublishView(this);
    app->SetLogWindow(this);
  }
}

KovCameraView::~KovCameraView() {
  // No record is posted from now on; those still queued are deleted unread with the
  // view's object (Qt removes a receiver's pending events when it is destroyed).
  if (KovAppCore* app = GetAppCore()) {
    if (app->GetLogWindow() == this) app->SetLogWindow(nullptr);
    app->WithdrawView(this);
  }
  m_closing = true;
  StopCameraDevices();
  if (CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent())
    if (router->GetDisplay() == this) router->SetDisplay(nullptr);
}

void KovCameraView::StopCameraDevices() {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (!router) return;
  CAppLock lock(0, 0);
  for (CCamera* camera : router->JobCameras())
    if (CCameraDevice* device = camera->GetDevice()) device->Stop();
}

void KovCameraView::AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) {
  m_mainDlg->GetLogWnd()->AddLine(text, textColour, backColour);
}

void KovCameraView::FlagLogTab(int type) { m_mainDlg->FlagLogTab(type); }

void KovCameraView::SetMachineIdLabel(const QString& text) { m_mainDlg->SetMachineIdText(text); }

CLogWnd* KovCameraView::GetLogWnd() const { return m_mainDlg->GetLogWnd(); }

int KovCameraView::LogLineCount() const { return GetLogWnd()->GetStoredLines(); }

void KovCameraView::OnInitialUpdate() {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  const bool hasCameras = router && !router->JobCameras().empty();
  m_selectedCamera = hasCameras ? 0 : -1;
  m_mainDlg->RebuildThumbnails();
}

CCamera* KovCameraView::GetSelectedCamera() const {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (!router || m_selectedCamera < 0) return nullptr;
  const std::vector<CCamera*>& cameras = router->JobCameras();
  return size_t(m_selectedCamera) < cameras.size() ? cameras[size_t(m_selectedCamera)] : nullptr;
}

void KovCameraView::ShowCamera(int jobIndex) { RefreshCamera(jobIndex); }

void KovCameraView::RefreshCamera(int jobIndex) {
  // The thumbnail of any camera shows its new state (a camera unplugged sends no more
  // images that would redraw it); the selected camera's panel and image window too. The
  // windows only mark themselves for repainting, so images that come faster than the
  // screen shows them are skipped, the newest shown.
  m_mainDlg->RedrawThumbnail(jobIndex);
  if (jobIndex == m_selectedCamera) m_mainDlg->GetCameraPanel()->RefreshCamera(false);
}

void KovCameraView::RefreshSelectedCamera() {
  if (m_selectedCamera >= 0) RefreshCamera(m_selectedCamera);
}

bool KovCameraView::event(QEvent* e) {
  const int type = int(e->type());
  if (type < int(WM_CAM_NEW_IMAGE) || type > int(WM_WORKER_LOG)) return QWidget::event(e);
  ++s_handled;
  // While the view closes a record is only deleted (by the event loop, after this).
  if (!m_closing) HandleRecord(type, e);
  return true;
}

void KovCameraView::HandleRecord(int type, QEvent* e) {
  KovAppCore* app = GetAppCore();
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  switch (type) {
    case WM_CAM_NEW_IMAGE:
      if (router) router->OnNewImage(*static_cast<CNewImageMsg*>(e));
      break;
    case WM_CAM_DECODE_RESULT:
      if (router) router->OnDecodeResult(*static_cast<CDecodeResultMsg*>(e));
      break;
    case WM_CAM_DECODE_RESULT_NOIMAGE: {
      auto* msg = static_cast<CTextMsg*>(e);
      if (router) router->OnExternalLine(msg->number, msg->text);
      break;
    }
    case WM_APP_LOG: {
      // The text is shown as it is, never used as a format.
      auto* msg = static_cast<CTextMsg*>(e);
      if (app) app->LogStamped(msg->number, msg->stamp, msg->text);
      break;
    }
    case WM_APP_LOG_COLOR: {
      auto* msg = static_cast<CLogTextMsg*>(e);
      if (app) app->LogStamped(LOG_NOTICE, msg->stamp, msg->text);
      break;
    }
    case WM_WORKER_LOG: {
      auto* msg = static_cast<CSerialTextMsg*>(e);
      if (app) app->LogStamped(LOG_NOTICE, msg->stamp, msg->text);
      break;
    }
    case WM_CAM_USB_CONNECTED:
      CameraEvents::OnUsbCameraConnected(static_cast<CUsbProbeMsg*>(e)->TakeDevice());
      break;
    case WM_CAM_INIT_ERROR:
      CameraEvents::OnUsbProbeError(*static_cast<CUsbProbeErrorMsg*>(e));
      break;
    case WM_CAM_ERROR: {
      auto* msg = static_cast<CTextMsg*>(e);
      CameraEvents::OnCameraError(msg->number, msg->text);
      break;
    }
    case WM_CAM_PING_RESPONSE: {
      auto* msg = static_cast<CPingReplyMsg*>(e);
      CameraEvents::OnPingResponse(msg->cameraNumber, msg->bytes);
      break;
    }
    case WM_CAM_PING_LIST: {
      auto* msg = static_cast<CPingTimeMsg*>(e);
      if (router) router->OnPingTime(msg->serialNumber, msg->devicePath, msg->time);
      break;
    }
    case WM_CAM_GIGE_COMM_ERROR: {
      // The network camera links carry the camera's serial number in the entry's type.
      auto* msg = static_cast<CLogEntry*>(e);
      if (router) router->OnGigECommError(msg->type, msg->text);
      break;
    }
    case WM_GEO_CALIB_LOADED:
      if (router) router->GetGeoCalibLoader().OnLoaded(*static_cast<CGeoCalibLoadedMsg*>(e));
      break;
    default:
      break;
  }
}

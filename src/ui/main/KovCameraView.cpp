#include "KovCameraView.h"

#include <QVBoxLayout>

#include "ui/camera/CameraCommandHost.h"
#include "GeoCalibLoader.h"
#include "MainDlg.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraEvents.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "cameras/usb/UsbProbeThread.h"
#include "core/AppLock.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "inspection/Tool.h"
#include "inspection/ToolKinds.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/Zentrova.h"
#include "ui/camera/AddCameraDlg.h"
#include "ui/camera/CameraImageWnd.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/camera/RheDlgCameraProperties.h"
#include "ui/camera/RheDlgExternalCameraProperties.h"
#include "ui/camera/RheDlgGigECameraProperties.h"
#include "ui/camera/RheDlgGigELineScanCameraProperties.h"
#include "vision/CameraImage.h"
#include "vision/ProCalib.h"
#include "core/PostedMsg.h"
#include "ui/controls/LogWnd.h"
#include "ui/tracking/ZentrovaDialog.h"
#include "core/DebugOutput.h"
#include "core/PerfTime.h"
#include "core/Settings.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageBlob.h"
#include "ui/tools/RheToolPageDataMatrix.h"
#include "ui/tools/RheToolPageExternal.h"
#include "ui/tools/RheToolPageLinearBarCode.h"
#include "ui/tools/RheToolPageOmrBarCode.h"
#include "ui/tools/RheToolPageLogo.h"
#include "ui/tools/RheToolPageOcr.h"
#include "ui/tools/RheToolPageOcrAddress.h"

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
    case WM_CAM_NEW_IMAGE: {
      auto* msg = static_cast<CNewImageMsg*>(e);
      // A preview of a camera not in the job goes to the open Add Camera dialog.
      if (msg->preview) {
        if (m_addCameraDlg) {
          CCamera* previewed = m_addCameraDlg->GetPreviewedCamera();
          if (previewed && previewed->GetDevice() && previewed->GetDevice()->GetInstance() == msg->instance)
            m_addCameraDlg->SetPreviewImage(msg->TakeImage());
        }
        break;
      }
      if (router) router->OnNewImage(*msg);
      break;
    }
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

// --- Camera commands ---------------------------------------------------------------------

namespace {
constexpr int kOcrAddressToolKind = 3;  // the OCR address-block tool

}  // namespace

int KovCameraView::InsertPosition(const std::vector<int>& numbers, int number) {
  int position = 0;
  while (size_t(position) < numbers.size() && numbers[size_t(position)] <= number) ++position;
  return position;
}

void KovCameraView::OnAddCamera() {
  if (!m_commandHost || m_addCameraDlg) return;
  RheDlgAddCamera dialog(*m_commandHost, this);
  m_addCameraDlg = &dialog;
  dialog.exec();
  m_addCameraDlg = nullptr;
}

bool KovCameraView::AddChosenCamera(RheDlgAddCamera& dialog) {
  if (!m_commandHost) return false;
  ICameraCommandHost& host = *m_commandHost;
  host.SetJobModified();
  CAppLock lock(0, 6);
  CCamera* camera = dialog.GetPreviewedCamera();
  if (camera) {
    dialog.ForgetPreviewedCamera();
    camera->SetTriggerMode(camera->triggerMode);
    std::vector<CCamera*>& available = host.AvailableCameras();
    available.erase(std::remove(available.begin(), available.end(), camera), available.end());
  } else if (dialog.IsExternalChosen()) {
    // An external code reader on its serial port, with its one tool.
    auto* external = new CExternalCamera(host.Settings());
    external->number = dialog.GetChosenNumber();
    external->OpenPort();
    external->tools.push_back(
        std::make_unique<CExternalTool>(external->number, host.MakeUniqueToolName(QStringLiteral("EXT")), host.Settings()));
    external->StartDecoding();
    camera = external;
  } else {
    // "Emulator": a camera without a device.
    camera = new CUsbCamera(host.Settings());
  }
  camera->number = dialog.GetChosenNumber();
  camera->resultRoutes.SetCameraNumber(camera->number);
  std::vector<CCamera*>& job = host.JobCameras();
  std::vector<int> numbers;
  for (const CCamera* c : job) numbers.push_back(c->number);
  const int position = InsertPosition(numbers, camera->number);
  job.insert(job.begin() + position, camera);
  m_selectedCamera = position;
  m_mainDlg->AddThumbnail();

  const int index = camera->number - 1;
  if (CZentrova* engine = CZentrova::Get()) {
    camera->triggerDelay = engine->GetCameraTriggerDelay(index);
    camera->slotNumber = dialog.GetSlotNumber() - 1;
    engine->SetCameraSlot(index, camera->slotNumber);
    if (camera->IsConnected())
      engine->SetCameraConnected(index, true, camera->GetKind() == CCamera::KIND_EXTERNAL);
  } else {
    camera->slotNumber = dialog.GetSlotNumber() - 1;
  }
  if (camera->GetKind() == CCamera::KIND_EXTERNAL) CToolErrorRegistry::Get().Rebuild();
  if (camera->triggerMode == 0) dialog.PauseCamera(camera);
  host.BindResultRoutes(*camera);
  host.UpdateRunState();
  m_mainDlg->SelectCamera(position);
  return true;
}

void KovCameraView::OnRemoveCamera() {
  if (!m_commandHost) return;
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  QString question;
  FormatString(question, LoadResStringPart(40003, 2), camera->number);
  if (ZvMessageBox(question, QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) == ZV_IDYES) {
    std::vector<CCamera*>& job = m_commandHost->JobCameras();
    {
      // Out of the job list under the lock (the image dispatcher looks cameras up there);
      // its decoding workers are stopped after, as when a job is closed.
      CAppLock lock(0, 7);
      job.erase(std::remove(job.begin(), job.end(), camera), job.end());
      m_selectedCamera = SelectionAfterRemove(int(job.size()));
    }
    m_commandHost->RemoveJobCamera(camera);
    m_mainDlg->RemoveLastThumbnail();
    m_mainDlg->SelectCamera(m_selectedCamera);
    m_commandHost->SetJobModified();
  }
  m_commandHost->UpdateRunState();
}

CRunCheck KovCameraView::CheckRun(ICameraCommandHost& host, bool loadingGeoCalibration) {
  const unsigned warn = ZV_MB_OK | ZV_MB_ICONWARNING;
  if (host.IsReadyToRun()) return {QStringLiteral("All cameras are ready for running."), ZV_MB_OK, -1};
  std::vector<CCamera*>& cameras = host.JobCameras();
  if (cameras.empty()) return {LoadResStringPart(40009, 0), warn, -1};
  if (loadingGeoCalibration) return {QStringLiteral("Loading geometry calibration, please wait"), warn, -1};
  const bool sequential = host.IsSequentialRecordMode();
  if (sequential) {
    if (cameras.size() > 1) return {QStringLiteral("Only a single camera is allowed in Sequential Record Mode."), warn, -1};
    for (const CCamera* camera : cameras)
      if (camera->tools.size() != 1 || camera->tools.front()->kind != kOcrAddressToolKind)
        return {QStringLiteral("Sequential Record Mode can only be used\nwith an OCR Address tool."), warn, -1};
  }
  for (size_t i = 0; i < cameras.size(); ++i) {
    CCamera* camera = cameras[i];
    const int index = int(i);
    if (camera->GetKind() == CCamera::KIND_EXTERNAL) {
      auto* external = static_cast<CExternalCamera*>(camera);
      if (!external->IsConnected()) external->OpenPort();
      if (!external->IsConnected()) return {QStringLiteral("Serial connection is not open"), warn, index};
    } else {
      if (!camera->GetDevice()) return {LoadResStringPart(40009, 1), warn, index};
      if (camera->triggerMode == 0) {
        CAppLock lock(0, 14);
        camera->SetTriggerMode(1);
      }
    }
    if (camera->tools.empty()) return {LoadResStringPart(40009, 2), warn, index};
    switch (host.GetResultRouteProblem(*camera)) {
      case ICameraCommandHost::ROUTE_SERIAL: return {LoadResStringPart(40037, 8), warn, index};
      case ICameraCommandHost::ROUTE_TCP_PORT: return {LoadResStringPart(40065, 7), warn, index};
      case ICameraCommandHost::ROUTE_TCP_CLIENT: return {LoadResStringPart(40065, 8), warn, index};
      default: break;
    }
    for (const auto& tool : camera->tools)
      if (sequential ? tool->kind != kOcrAddressToolKind : tool->kind == kOcrAddressToolKind)
        return {QStringLiteral("OCR Address tool can only be used in sequential mode."), warn, index};
    if (!camera->decode || !camera->IsDecodingActive()) {
      CAppLock lock(0, 15);
      camera->decode = true;
      camera->StartDecoding();
    }
  }
  return {};
}

void KovCameraView::OnRun() {
  if (!m_commandHost) return;
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  const bool loading = router && router->GetGeoCalibLoader().IsLoading();
  const CRunCheck check = CheckRun(*m_commandHost, loading);
  if (check.cameraIndex >= 0) m_mainDlg->SelectCamera(check.cameraIndex);
  if (!check.message.isEmpty()) {
    ZvMessageBox(check.message, QString(), check.flags);
    // "All cameras are ready" changes nothing; a refusal ends the command.
    return;
  }
  RefreshSelectedCamera();
  m_commandHost->UpdateRunState();
}

// --- Camera properties ---------------------------------------------------------------------

namespace {
// The slot, the light calibration (a copy) and the geometry calibration (the camera's own
// object, borrowed) of an image camera into its property dialog.
void FillCalibrations(RheDlgCameraPropertiesBase& dialog, CCamera& camera) {
  dialog.m_slot = camera.slotNumber + 1;
  {
    CLightCalibrationBlock& lc = camera.lightCalibration;
    std::lock_guard<std::mutex> lock(lc.mutex);
    dialog.m_lightEnabled = lc.enabled ? 1 : 0;
    dialog.m_lightCalibration.CopyFrom(lc.calibration);
  }
  CGeoCalibrationBlock& geo = camera.geoCalibration;
  std::lock_guard<std::mutex> lock(geo.mutex);
  dialog.m_geometryEnabled = geo.enabled ? 1 : 0;
  dialog.m_geometryFile = geo.fileName;
  dialog.m_geometryCalibration = geo.calibration.get();
  dialog.m_geometryBorrowed = true;
}

// The slot and trigger delay of a camera to the tracking engine.
void TellEngine(const CCamera& camera, bool withDelay) {
  CZentrova* engine = CZentrova::Get();
  if (!engine) return;
  const int index = camera.number - 1;
  if (withDelay) engine->SetCameraTriggerDelay(index, camera.triggerDelay);
  engine->SetCameraSlot(index, camera.slotNumber);
}
}  // namespace

bool KovCameraView::CanShowCameraProperties() const {
  return GetSelectedCamera() && m_mainDlg->GetCurrentTab() == CMainDlg::TAB_CAMERA;
}

bool KovCameraView::CanResetCounts() const {
  const CCamera* camera = GetSelectedCamera();
  return camera && !camera->tools.empty() && m_mainDlg->GetCurrentTab() == CMainDlg::TAB_CAMERA;
}

void KovCameraView::OnResetCounts() {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  // The counts are written only on this thread (here and by the decode results).
  for (auto& tool : camera->tools) {
    tool->passCount = 0;
    tool->failCount = 0;
  }
  RefreshSelectedCamera();
}

bool KovCameraView::CanDecodeImage() const {
  const int tab = m_mainDlg->GetCurrentTab();
  return tab == CMainDlg::TAB_CAMERA || tab == CMainDlg::TAB_LOG;
}

void KovCameraView::OnDecodeImage() {
  CCamera* camera = GetSelectedCamera();
  QString refusal;
  CCameraImage* image = nullptr;
  if (!camera)
    refusal = QStringLiteral("A camera must be selected.");
  else if (camera->tools.empty())
    refusal = QStringLiteral("A tool must be defined.");
  else if (image = camera->GetCurrentImage(); !image || !image->HasPixels())
    refusal = QStringLiteral("No image available.");
  if (!refusal.isEmpty()) {
    ZvMessageBox(refusal, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  camera->SubmitImage(image, m_selectedCamera);
}

void KovCameraView::OnCameraProperties() {
  CCamera* camera = GetSelectedCamera();
  if (!camera) return;
  bool loading = false;
  {
    std::lock_guard<std::mutex> lock(camera->geoCalibration.mutex);
    loading = camera->geoCalibration.enabled && camera->geoCalibration.pendingLoad != 0;
  }
  if (loading) {
    ZvMessageBox(QStringLiteral("Loading camera calibration, please wait."), QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  switch (camera->GetKind()) {
    case CCamera::KIND_USB: {
      RheDlgCameraProperties dialog(this, this);
      FillCameraProperties(dialog, *camera);
      dialog.exec();
      break;
    }
    case CCamera::KIND_GIGE_AREA: {
      RheDlgGigECameraProperties dialog(this, this);
      FillCameraProperties(dialog, *camera);
      dialog.exec();
      break;
    }
    case CCamera::KIND_GIGE_LINESCAN: {
      RheDlgGigELineScanCameraProperties dialog(this, this);
      FillCameraProperties(dialog, *camera);
      dialog.exec();
      break;
    }
    case CCamera::KIND_EXTERNAL: {
      RheDlgExternalCameraProperties dialog(this, this);
      FillCameraProperties(dialog, *camera);
      dialog.exec();
      break;
    }
    default:
      break;
  }
}

bool KovCameraView::ShowCameraProperties(int cameraNumber) {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (!router) return false;
  const std::vector<CCamera*>& cameras = router->JobCameras();
  for (size_t i = 0; i < cameras.size(); ++i) {
    if (cameras[i] && cameras[i]->number == cameraNumber) {
      m_mainDlg->SelectCamera(int(i));
      OnCameraProperties();
      return true;
    }
  }
  return false;
}

void KovCameraView::MarkJobModified() { m_mainDlg->SetJobModified(); }

CDataFileFront* KovCameraView::GetDataFileFront() const {
  return m_commandHost ? m_commandHost->GetDataFileFront() : nullptr;
}

void KovCameraView::FillCameraProperties(RheDlgCameraProperties& dialog, CCamera& camera) {
  if (camera.GetKind() != CCamera::KIND_USB) return;
  const auto& usb = static_cast<const CUsbCamera&>(camera);
  dialog.m_companding = usb.companding ? 1 : 0;
  dialog.m_vRef = usb.vRef;
  dialog.m_enableLed = usb.enableLed ? 1 : 0;
  dialog.m_saveImages = camera.saveImages ? 1 : 0;
  dialog.m_invertImages = camera.invertImages ? 1 : 0;
  dialog.m_triggerDelay = camera.triggerDelay;
  FillCalibrations(dialog, camera);
}

void KovCameraView::FillCameraProperties(RheDlgGigECameraProperties& dialog, CCamera& camera) {
  if (camera.GetKind() != CCamera::KIND_GIGE_AREA) return;
  const auto& area = static_cast<const CGigEAreaCamera&>(camera);
  dialog.m_companding = area.companding ? 1 : 0;
  dialog.m_vRef = area.vRef;
  dialog.m_enableLed = area.enableLed ? 1 : 0;
  dialog.m_imageSize = area.imageSize == 0 ? 0 : 1;
  dialog.m_saveImages = camera.saveImages ? 1 : 0;
  dialog.m_invertImages = camera.invertImages ? 1 : 0;
  dialog.m_triggerDelay = camera.triggerDelay;
  FillCalibrations(dialog, camera);
}

void KovCameraView::FillCameraProperties(RheDlgGigELineScanCameraProperties& dialog, CCamera& camera) {
  if (camera.GetKind() != CCamera::KIND_GIGE_LINESCAN) return;
  const auto& lineScan = static_cast<const CGigELineScanCamera&>(camera);
  dialog.m_startPixel = lineScan.startPixel + 1;
  dialog.m_numPixels = lineScan.numPixels;
  dialog.m_numScanLines = lineScan.numScanLines;
  dialog.m_saveImages = camera.saveImages ? 1 : 0;
  dialog.m_invertImages = camera.invertImages ? 1 : 0;
  dialog.m_triggerDelay = camera.triggerDelay;
  FillCalibrations(dialog, camera);
}

void KovCameraView::FillCameraProperties(RheDlgExternalCameraProperties& dialog, CCamera& camera) {
  if (camera.GetKind() != CCamera::KIND_EXTERNAL) return;
  const CExternalCameraReader& r = static_cast<CExternalCamera&>(camera).Serial();
  dialog.m_portName = r.m_portName;
  dialog.m_baudRate = r.m_baudRate;
  // Each stored value at the entry the apply maps back to it; a value no entry gives
  // shows no entry.
  dialog.m_dataBits = r.m_dataBits >= 5 && r.m_dataBits <= 8 ? r.m_dataBits - 5 : -1;
  dialog.m_parity = r.m_parity;
  dialog.m_stopBits = r.m_stopBits;
  dialog.m_handshake = r.m_handshake;
  dialog.m_logData = r.m_logReceives ? 1 : 0;
  dialog.m_slot = camera.slotNumber + 1;
}

void KovCameraView::ApplyCalibrationSettings(RheDlgCameraPropertiesBase& dialog, CCamera& camera) {
  {
    CLightCalibrationBlock& lc = camera.lightCalibration;
    std::lock_guard<std::mutex> lock(lc.mutex);
    lc.enabled = dialog.m_lightEnabled != 0;
    lc.calibration.CopyFrom(dialog.m_lightCalibration);
    if (!lc.enabled) lc.calibration.Clear();
  }
  CGeoCalibrationBlock& geo = camera.geoCalibration;
  std::lock_guard<std::mutex> lock(geo.mutex);
  geo.enabled = dialog.m_geometryEnabled != 0;
  geo.fileName = dialog.m_geometryFile;
  CProCalib* held = dialog.m_geometryCalibration;
  // The camera's calibration goes unless it is the one the dialog holds (deleted here,
  // under the lock the image dispatcher takes to use it).
  std::unique_ptr<CProCalib> previous(geo.calibration.release());
  if (previous.get() == held) (void)previous.release();
  if (geo.enabled && held) {
    geo.calibration.reset(held);
    dialog.m_geometryBorrowed = true;
  } else {
    // Switched off: the camera keeps no calibration, and none is left without an owner.
    delete held;
    dialog.m_geometryCalibration = nullptr;
    dialog.m_geometryBorrowed = false;
    if (!geo.enabled) dialog.m_geometryFile.clear();
  }
  geo.pendingLoad = 0;
}

void KovCameraView::ApplyUsbProperties(RheDlgCameraProperties& dialog) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() != CCamera::KIND_USB) return;
  auto* usb = static_cast<CUsbCamera*>(camera);
  // The device keeps running: each setting is forwarded to it at once.
  usb->SetCompanding(dialog.m_companding != 0);
  usb->SetVRef(dialog.m_vRef);
  usb->SetEnableLed(dialog.m_enableLed != 0);
  camera->SetInvertImages(dialog.m_invertImages != 0);
  camera->saveImages = dialog.m_saveImages != 0;
  camera->slotNumber = dialog.m_slot - 1;
  camera->triggerDelay = dialog.m_triggerDelay;
  TellEngine(*camera, true);
  ApplyCalibrationSettings(dialog, *camera);
  m_mainDlg->SetJobModified();
}

void KovCameraView::ApplyGigEProperties(RheDlgGigECameraProperties& dialog) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() != CCamera::KIND_GIGE_AREA) return;
  auto* area = static_cast<CGigEAreaCamera*>(camera);
  CCameraDevice* device = camera->GetDevice();
  if (device) device->Stop();
  area->SetCompanding(dialog.m_companding != 0);
  area->SetVRef(dialog.m_vRef);
  area->SetEnableLed(dialog.m_enableLed != 0);
  camera->SetInvertImages(dialog.m_invertImages != 0);
  camera->saveImages = dialog.m_saveImages != 0;
  area->SetImageSize(dialog.m_imageSize == 1 ? 1 : 0);
  ApplyCalibrationSettings(dialog, *camera);
  camera->slotNumber = dialog.m_slot - 1;
  camera->triggerDelay = dialog.m_triggerDelay;
  TellEngine(*camera, true);
  if (device) device->Start();
  AfterNetworkPropertiesApplied(*camera);
}

void KovCameraView::ApplyLineScanProperties(RheDlgGigELineScanCameraProperties& dialog) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() != CCamera::KIND_GIGE_LINESCAN) return;
  auto* lineScan = static_cast<CGigELineScanCamera*>(camera);
  CCameraDevice* device = camera->GetDevice();
  if (device) device->Stop();
  lineScan->startPixel = dialog.m_startPixel - 1;
  lineScan->numPixels = dialog.m_numPixels;
  lineScan->numScanLines = dialog.m_numScanLines;
  camera->SetInvertImages(dialog.m_invertImages != 0);
  camera->saveImages = dialog.m_saveImages != 0;
  ApplyCalibrationSettings(dialog, *camera);
  camera->slotNumber = dialog.m_slot - 1;
  camera->triggerDelay = dialog.m_triggerDelay;
  TellEngine(*camera, true);
  if (device) camera->ConfigureDevice();
  AfterNetworkPropertiesApplied(*camera);
}

void KovCameraView::AfterNetworkPropertiesApplied(CCamera& camera) {
  {
    CAppLock lock(0, 19);
    camera.StartDecoding();
    camera.SetCurrentImage(nullptr);
  }
  m_mainDlg->SetJobModified();
  RefreshSelectedCamera();
  // The image size may have changed: the strip, the thumbnails and the image window anew.
  m_mainDlg->LayoutThumbnails(false);
  m_mainDlg->GetCameraPanel()->GetImageWnd()->ResetScroll();
}

void KovCameraView::ApplyExternalProperties(RheDlgExternalCameraProperties& dialog) {
  CCamera* camera = GetSelectedCamera();
  if (!camera || camera->GetKind() != CCamera::KIND_EXTERNAL) return;
  auto* external = static_cast<CExternalCamera*>(camera);
  CExternalCameraReader& r = external->Serial();
  r.m_portName = dialog.m_portName;
  r.m_baudRate = dialog.m_baudRate;
  r.m_dataBits = std::clamp(dialog.m_dataBits, 0, 3) + 5;
  r.m_parity = dialog.m_parity;
  r.m_stopBits = dialog.m_stopBits == 0 ? 0 : dialog.m_stopBits == 1 ? 1 : 2;
  r.m_handshake = dialog.m_handshake;
  r.m_logReceives = dialog.m_logData != 0;
  camera->slotNumber = dialog.m_slot - 1;
  TellEngine(*camera, false);
  const bool wasConnected = camera->IsConnected();
  {
    CAppLock lock(0, 19);
    camera->StartDecoding();
    camera->SetCurrentImage(nullptr);
  }
  external->OpenPort();
  if (CZentrova* engine = CZentrova::Get())
    if (camera->IsConnected() != wasConnected) engine->SetCameraConnected(camera->number - 1, camera->IsConnected(), true);
  m_mainDlg->SetJobModified();
  RefreshSelectedCamera();
  if (m_runScreen) m_runScreen->RebuildSlotDisplay();
}

// --- Tool page apply ---------------------------------------------------------------------

bool KovCameraView::IsDecodeOnToolUpdate() {
  KovAppCore* app = GetAppCore();
  return app && app->GetSettings().System.DecodeOnToolUpdate;
}

void KovCameraView::ToggleDecodeOnToolUpdate() {
  if (KovAppCore* app = GetAppCore())
    app->GetSettings().System.DecodeOnToolUpdate = !app->GetSettings().System.DecodeOnToolUpdate;
}

void KovCameraView::RedecodeAfterToolUpdate() {
  RefreshSelectedCamera();
  CCamera* camera = GetSelectedCamera();
  if (!camera || !IsDecodeOnToolUpdate()) return;
  if (CCameraImage* image = camera->GetCurrentImage()) camera->SubmitImage(image, m_selectedCamera);
}

void KovCameraView::ApplyToolPage(CToolPage& page, bool timing, const std::function<void(CTool&)>& storeKind,
                                  int lockId) {
  const CPerfTime start;
  const auto seconds = [&start] { return SecondsSince(start); };
  CCamera* camera = GetSelectedCamera();
  if (m_commandHost) m_commandHost->SetJobModified();
  RheDlgToolSheet* sheet = page.Sheet();
  CTool* tool = sheet ? sheet->GetTool() : &page.GetTool();
  if (!tool) return;
  {
    CAppLock lock(0, lockId);
    if (timing) ZvDebug::Output(QString::asprintf("T1: %f\n", seconds()));
    page.ApplyCommonFields(*tool);
    storeKind(*tool);
    if (timing) ZvDebug::Output(QString::asprintf("  T2: %f\n", seconds()));
    // The page edits the tool's own match settings: a change the pages made (a mask, a
    // rule, a rename) renumbers the engine's tool list and its checks.
    if (tool->matchSettings && tool->matchSettings->changed) {
      tool->matchSettings->changed = false;
      CToolErrorRegistry::Get().Rebuild();
    }
    // The tool's camera makes its readers anew from the tool's new values.
    if (camera) camera->StartDecoding();
    if (timing) ZvDebug::Output(QString::asprintf("  T3: %f\n", seconds()));
  }
  RedecodeAfterToolUpdate();
}

void KovCameraView::StoreDataMatrixPage(const RheToolPageDataMatrix& page, CDataMatrixTool& tool) {
  tool.size = page.m_size;
  tool.autoLightDark = page.m_autoLightDark != 0;
  tool.darkOnLight = page.m_lightOnDark == 0;
  tool.thresholdType = page.m_thresholdType;
  tool.threshold = page.m_threshold;
  tool.calcGrade = page.m_calcGrade != 0;
  tool.thresholdImage = page.m_thresholdImage != 0;
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::StoreLinearBarCodePage(const RheToolPageLinearBarCode& page, CLinearTool& tool) {
  // A type the list does not know (an unknown value in the job) stays as it is.
  const int type = RheToolPageLinearBarCode::TypeOfIndex(page.m_typeIndex);
  if (type >= 0) tool.barCodeType = type;
  tool.checkSum = page.m_checkSum != 0;
  tool.autoLightDark = page.m_autoLightDark != 0;
  tool.darkOnLight = page.m_lightOnDark == 0;
  tool.thresholdType = page.m_thresholdType;
  tool.threshBlockHorz = page.m_threshBlockHorz;
  tool.threshBlockVert = page.m_threshBlockVert;
  tool.threshold = page.m_threshold;
  tool.thresholdImage = page.m_thresholdImage != 0;
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::StoreBlobPage(const RheToolPageBlob& page, CBlobTool& tool) {
  using L = RheToolPageBlob;
  tool.thresholdType = page.m_thresholdType;
  tool.threshold = page.m_threshold;
  tool.minBlobWidth = page.m_limits[L::MIN_BLOB_WIDTH];
  tool.maxBlobWidth = page.m_limits[L::MAX_BLOB_WIDTH];
  tool.minBlobHeight = page.m_limits[L::MIN_BLOB_HEIGHT];
  tool.maxBlobHeight = page.m_limits[L::MAX_BLOB_HEIGHT];
  tool.maxBlobSpacing = page.m_limits[L::MAX_BLOB_SPACING];
  tool.minBlobsLine = page.m_limits[L::MIN_BLOBS_LINE];
  tool.maxBlobsLine = page.m_limits[L::MAX_BLOBS_LINE];
  tool.minNumLines = page.m_limits[L::MIN_NUM_LINES];
  tool.maxNumLines = page.m_limits[L::MAX_NUM_LINES];
  tool.thresholdImage = page.m_thresholdImage != 0;
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::ApplyDataMatrixPage(RheToolPageDataMatrix& page) {
  ApplyToolPage(page, true, [&page](CTool& tool) {
    if (tool.kind == TOOL_DATAMATRIX) StoreDataMatrixPage(page, static_cast<CDataMatrixTool&>(tool));
  });
}

void KovCameraView::ApplyLinearBarCodePage(RheToolPageLinearBarCode& page) {
  ApplyToolPage(page, false, [&page](CTool& tool) {
    if (tool.kind == TOOL_LINEAR) StoreLinearBarCodePage(page, static_cast<CLinearTool&>(tool));
  });
}

void KovCameraView::ApplyBlobPage(RheToolPageBlob& page) {
  ApplyToolPage(page, false, [&page](CTool& tool) {
    if (tool.kind == TOOL_BLOB) StoreBlobPage(page, static_cast<CBlobTool&>(tool));
  });
}

void KovCameraView::StoreOmrBarCodePage(const RheToolPageOmrBarCode& page, COmrTool& tool) {
  tool.thresholdType = page.m_thresholdType;
  tool.threshold = page.m_threshold;
  tool.direction = page.m_direction;
  tool.barHeightMin = page.m_barHeightMin;
  tool.barHeightMax = page.m_barHeightMax;
  tool.barWidthMin = page.m_barWidthMin;
  tool.barWidthMax = page.m_barWidthMax;
  tool.length = page.m_length;
  tool.thresholdImage = page.m_thresholdImage != 0;
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::StoreOcrPage(const RheToolPageOcr& page, COcrTool& tool) {
  tool.threshold = page.m_threshold;
  tool.lightOnDark = page.m_lightOnDark != 0;
  tool.minScore = page.m_minScore;
  tool.fontFile = page.GetFontFile();
  tool.showBlobOutlines = page.m_showBlobOutlines != 0;
  tool.showThreshImage = page.m_showThreshImage != 0;
  tool.showCharImages = page.m_showCharImages != 0;
  if (const RheToolPageOcrMore* more = page.GetMorePage()) {
    tool.csfMethod = more->m_method;
    tool.csfMin = QSize(more->m_minWidth, more->m_minHeight);
    tool.csfMax = QSize(more->m_maxWidth, more->m_maxHeight);
  }
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::ApplyOmrBarCodePage(RheToolPageOmrBarCode& page) {
  ApplyToolPage(page, false, [&page](CTool& tool) {
    if (tool.kind == TOOL_OMR) StoreOmrBarCodePage(page, static_cast<COmrTool&>(tool));
  });
}

void KovCameraView::ApplyOcrPage(RheToolPageOcr& page) {
  ApplyToolPage(page, true, [&page](CTool& tool) {
    if (tool.kind == TOOL_OCR) StoreOcrPage(page, static_cast<COcrTool&>(tool));
  });
}

void KovCameraView::StoreLogoPage(const RheToolPageLogo& page, CLogoTool& tool) {
  tool.minScore = page.m_minScore;
  tool.fontFile = page.GetFontFile();
  tool.logReads = page.m_logReads != 0;
  tool.outlineRead = page.m_outlineRead != 0;
}

void KovCameraView::ApplyLogoPage(RheToolPageLogo& page) {
  ApplyToolPage(page, true, [&page](CTool& tool) {
    if (tool.kind == TOOL_LOGO) StoreLogoPage(page, static_cast<CLogoTool&>(tool));
  });
}

void KovCameraView::ApplyExternalPage(RheToolPageExternal& page) {
  ApplyToolPage(page, true, [&page](CTool& tool) { tool.logReads = page.m_logReads != 0; });
}

void KovCameraView::StoreOcrAddressPage(const RheToolPageOcrAddress& page, COcrAddressTool& tool) {
  tool.dataFields = page.m_dataFields;
  tool.lineNumber = page.m_lineNumber;
  tool.minimumScore = page.m_minimumScore;
  tool.threshold = page.m_threshold;
  tool.maxInterCharGapVert = page.m_maxGapVert;
  tool.maxInterCharGapHorz = page.m_maxGapHorz;
  tool.minScaleFactor = page.m_minScale;
  tool.maxScaleFactor = page.m_maxScale;
  tool.aspectRatioTolerance = page.m_aspectTolerance;
  tool.fontFile = page.m_fontFile;
  tool.ruleCaseSens = page.m_caseSens;
  tool.ruleCommonSubs = page.m_commonSubs;
  tool.rulePassRate = page.m_passRate;
  tool.showThreshImg = page.m_showThreshImg;
  tool.logReads = page.m_logReads;
  tool.outlineRead = page.m_outlineRead;
}

void KovCameraView::ApplyOcrAddressPage(RheToolPageOcrAddress& page) {
  ApplyToolPage(
      page, true,
      [&page](CTool& tool) {
        if (tool.kind == TOOL_OCRADDRESS) StoreOcrAddressPage(page, static_cast<COcrAddressTool&>(tool));
      },
      22);
}

// --- Font users --------------------------------------------------------------------------------

bool KovCameraView::UsesFontFile(const CCamera& camera, int toolKind, const QString& fontFile) {
  for (const std::unique_ptr<CTool>& tool : camera.tools) {
    if (!tool || tool->kind != toolKind) continue;
    const QString* file = nullptr;
    switch (toolKind) {
      case TOOL_OCR: file = &static_cast<const COcrTool&>(*tool).fontFile; break;
      case TOOL_OCRADDRESS: file = &static_cast<const COcrAddressTool&>(*tool).fontFile; break;
      case TOOL_LOGO: file = &static_cast<const CLogoTool&>(*tool).fontFile; break;
      default: break;
    }
    if (file && file->compare(fontFile, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void KovCameraView::RefreshFontUsers(int toolKind, const QString& fontFile) {
  CDecodeResultRouter* router = CDecodeResultRouter::GetCurrent();
  if (!router) return;
  {
    CAppLock lock(0, 17);
    for (CCamera* camera : router->JobCameras())
      if (camera && UsesFontFile(*camera, toolKind, fontFile)) camera->StartDecoding();
  }
  const int count = int(router->JobCameras().size());
  for (int i = 0; i < count; ++i) RefreshCamera(i);
}

void KovCameraView::RefreshOcrFontUsers(const QString& fontFile) { RefreshFontUsers(TOOL_OCR, fontFile); }

void KovCameraView::RefreshOcrAddressFontUsers(const QString& fontFile) {
  RefreshFontUsers(TOOL_OCRADDRESS, fontFile);
}

void KovCameraView::RefreshLogoFontUsers(const QString& fontFile) { RefreshFontUsers(TOOL_LOGO, fontFile); }

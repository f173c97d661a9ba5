#include "KovCameraView.h"

#include <QVBoxLayout>

#include "CameraCommandHost.h"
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

QString ResPart(int id, int part) {
  QString text;
  LoadResStringPart(text, id, part);
  return text;
}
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
  FormatString(question, ResPart(40003, 2), camera->number);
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
  if (cameras.empty()) return {ResPart(40009, 0), warn, -1};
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
      if (!camera->GetDevice()) return {ResPart(40009, 1), warn, index};
      if (camera->triggerMode == 0) {
        CAppLock lock(0, 14);
        camera->SetTriggerMode(1);
      }
    }
    if (camera->tools.empty()) return {ResPart(40009, 2), warn, index};
    switch (host.GetResultRouteProblem(*camera)) {
      case ICameraCommandHost::ROUTE_SERIAL: return {ResPart(40037, 8), warn, index};
      case ICameraCommandHost::ROUTE_TCP_PORT: return {ResPart(40065, 7), warn, index};
      case ICameraCommandHost::ROUTE_TCP_CLIENT: return {ResPart(40065, 8), warn, index};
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

void KovCameraView::ApplyToolPage(CToolPage& page, bool timing, const std::function<void(CTool&)>& storeKind) {
  const CPerfTime start;
  const auto seconds = [&start] { return SecondsSince(start); };
  CCamera* camera = GetSelectedCamera();
  if (m_commandHost) m_commandHost->SetJobModified();
  RheDlgToolSheet* sheet = page.Sheet();
  CTool* tool = sheet ? sheet->GetTool() : &page.GetTool();
  if (!tool) return;
  {
    CAppLock lock(0, 4);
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

void KovCameraView::ApplyExternalPage(RheToolPageExternal& page) {
  ApplyToolPage(page, true, [&page](CTool& tool) { tool.logReads = page.m_logReads != 0; });
}

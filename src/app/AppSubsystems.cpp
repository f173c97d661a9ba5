#include "AppSubsystems.h"

#include "core/AppCore.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "cameras/usb/LibUsbLayer.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "cameras/usb/WynMessageWnd.h"
#include "core/AppLock.h"
#include "core/IniFile.h"
#include "inspection/OcrEnginePool.h"
#include "tracking/Zentrova.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProImage.h"

CAppSubsystems::CAppSubsystems() = default;
CAppSubsystems::~CAppSubsystems() {
  if (CameraEvents::GetHost() == this) CameraEvents::SetHost(nullptr);
  DeleteCameras();
}

void CAppSubsystems::SetVisionErrorMode(int mode) { CProManager::SetErrorMode(mode); }

void CAppSubsystems::SetVisionThreadCount(int count) { CProOperator::SetThreadCount(count); }

void CAppSubsystems::FillOcrEnginePool() { COcrEnginePool::Create(); }

bool CAppSubsystems::GetDecodingLibraryVersion(std::array<int, 4>& version) {
  // The vision layer is built with the program and offers the calls of the decoding
  // library version that the settings file's [Versions] DecodingLibrary names by
  // default, so it reports that version: a settings file that asks for a later library
  // is still reported at start-up.
  version = {{6, 0, 0, 117}};
  return true;
}

void CAppSubsystems::SetMachineIdLabel(const QString& text) {
  if (KovAppCore* app = GetAppCore())
    if (auto* view = qobject_cast<KovCameraView*>(app->GetView())) view->SetMachineIdLabel(text);
}

void CAppSubsystems::ReadConfiguration(const QString& systemConfigPath, const QString& settingsPath) {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  CIniFile systemFile(systemConfigPath);
  systemFile.Load();
  CIniFile settingsFile(settingsPath);
  settingsFile.Load();
  CSettings& settings = app->GetSettings();
  settings.SetPaths(settingsPath, app->m_lineSettingsPath);
  settings.Load(settingsFile);
  for (const QString& line : settings.LoadMessages()) app->LogTyped(LOG_WARNING, line);
  CSystemConfig& config = app->GetSystemConfig();
  config.SetPath(systemConfigPath);
  config.Load(systemFile, settings.UI.SaveLoadWindowPos);
}

CStartupSettings CAppSubsystems::GetStartupSettings() {
  CStartupSettings s;
  KovAppCore* app = GetAppCore();
  if (!app) return s;
  const CSettings& settings = app->GetSettings();
  const CSystemConfig& config = app->GetSystemConfig();
  s.maximumNumFields = DataFileLimits().MaximumNumFields;
  s.sequentialRecordMode = settings.System.SequentialRecordMode;
  s.decodeThreads = settings.System.DecodeThreads;
  s.loadLastJob = settings.System.LoadLastJob;
  s.lastJob = config.LastJob;
  s.lastOperatorLogin = settings.System.LastOperatorLogin;
  s.operators = config.Operators;
  const CVersionNumber& v = settings.Versions.DecodingLibrary;
  s.decodingLibrary = {{v.major, v.minor, v.build, v.revision}};
  s.initialTab = settings.UI.InitialTab;
  s.serialResultsEnabled = settings.SerialResults.Enable;
  s.tcpResultsEnabled = settings.TcpResults.Enable;
  return s;
}

void CAppSubsystems::SetupSerialResults() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  const CSettings& settings = app->GetSettings();
  m_resultOutputs.SetSettings(settings.SerialResults, settings.TcpResults);
  // The serial result ports report their events to the main window.
  if (auto* view = qobject_cast<QWidget*>(app->GetView())) m_resultOutputs.SetEventWindow(view->window());
  m_resultOutputs.SetRunStateUpdater([this] { UpdateRunState(); });
  m_resultOutputs.InitSerialResults();
}

void CAppSubsystems::SetupTcpResults() { m_resultOutputs.InitTcpResults(); }

void CAppSubsystems::DeleteResultOutputs() { m_resultOutputs.DeleteResultOutputs(); }

void CAppSubsystems::SaveSettings() {
  if (KovAppCore* app = GetAppCore()) app->GetSettings().SaveIfDirty();
}

void CAppSubsystems::SaveSystemConfig() {
  if (KovAppCore* app = GetAppCore()) app->GetSystemConfig().Save();
}

// --- Tracking engine --------------------------------------------------------------------

void CAppSubsystems::CreateEngine(bool sequentialRecordMode, QWidget* mainWindow) {
  if (m_engine) return;
  // The engine lives on the user-interface thread as a child of the main window's
  // lifetime; its creation reads Settings.ini and IoSetup.ini (writing either from its
  // template when missing) and builds the slots, diverters and controller links.
  // The object is owned here, not by the window: at shut-down the frame goes first and the
  // engine object lives on until DeleteEngine clears its pieces and writes its files.
  (void)mainWindow;
  m_engine = std::make_unique<CZentrova>(sequentialRecordMode, nullptr, nullptr);
  m_engine->OnCreate();
}

QString CAppSubsystems::GetEngineMachineId() {
  return m_engine ? m_engine->GetLogSettings().machineId : QString();
}

void CAppSubsystems::SetEngineOperator(const QString& name) {
  if (m_engine) m_engine->SetOperator(name);
}

void CAppSubsystems::SetEngineJob(const QString& path) {
  if (m_engine) m_engine->SetJob(path);
}

void CAppSubsystems::DeleteEngine() {
  if (!m_engine) return;
  m_engine->OnDestroy();
  m_engine.reset();
}

// --- Image dispatcher and job cameras ---------------------------------------------------

void CAppSubsystems::StartImageDispatcher() {
  m_dispatcher.SetHost(this);
  m_dispatcher.Start();
}

void CAppSubsystems::StopImageDispatcher() {
  m_closing = true;
  m_dispatcher.Stop();
}

CCamera* CAppSubsystems::FindCameraByInstance(int instance) {
  for (CCamera* camera : m_jobCameras) {
    if (camera && camera->GetDevice() && camera->GetDevice()->GetInstance() == instance) return camera;
  }
  return nullptr;
}

bool CAppSubsystems::IsThrottleInternalDecodes() {
  KovAppCore* app = GetAppCore();
  return app ? app->GetSettings().System.ThrottleInternalDecodes : true;
}

void CAppSubsystems::DeleteCameras() {
  std::vector<CCamera*> cameras;
  std::vector<CCamera*> available;
  {
    // Out of the lists under the lock first: the dispatcher reaches cameras under it.
    CAppLock lock(0, 0);
    cameras.swap(m_jobCameras);
    available.swap(m_availableCameras);
  }
  for (CCamera* camera : cameras) {
    camera->DetachDevice();
    delete camera;
  }
  for (CCamera* camera : available) {
    camera->DetachDevice();
    delete camera;
  }
}

// --- USB cameras and camera events --------------------------------------------------------

void CAppSubsystems::ApplyFineExposureCutoff() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  const CCameraDefaults& d = app->GetSettings().CameraDefaults;
  CUsbCameraDevice::SetFineExposureCutoff(d.FineExposureCutoff);
  CUsbCameraDevice::SetFreeRunPauseMs(d.InternalImageSleep);
}

namespace {
void OnUsbCameraEventCallback(const CUsbCameraEvent& event) { CameraEvents::OnUsbCameraEvent(event); }
void OnArrival(const QString& path) { CameraEvents::OnCameraDeviceArrival(path); }
void OnRemoval(const QString& path) { CameraEvents::OnCameraDeviceRemoval(path); }
}  // namespace

void CAppSubsystems::RegisterCameraCallbacks() {
  // Real cameras are found by the vendor and product ids of the settings file; with
  // ZV_USB_SIM the cameras of that folder are used instead.
  KovAppCore* app = GetAppCore();
  if (app && qEnvironmentVariableIsEmpty("ZV_USB_SIM")) {
    int vendorId = 0, productId = 0;
    QStringList problems;
    CLibUsbLayer::ReadCameraIds(app->m_settingsPath, vendorId, productId, problems);
    for (const QString& problem : problems) app->LogTyped(LOG_WARNING, problem);
    SetUsbDeviceLayer(std::make_unique<CLibUsbLayer>(vendorId, productId));
  }
  CameraEvents::SetHost(this);
  CUsbCameraDevice::SetUsbCameraEventCallback(&OnUsbCameraEventCallback);
  // The network camera families report through the same host when they exist.
}

void CAppSubsystems::StartUsbProbe() {
  if (KovAppCore* app = GetAppCore()) m_usbProbe.SetRequiredFirmware(app->GetSettings().Versions.CameraFirmware);
  m_usbProbe.Start();
}

void CAppSubsystems::CreateDeviceNotificationWindow() {
  static const bool registered = RegisterCameraArrivalCallback(&OnArrival) && RegisterCameraRemovalCallback(&OnRemoval);
  (void)registered;
  CreateDeviceNotifyWindow();
}

void CAppSubsystems::QueueUsbProbes() {
  QStringList paths;
  EnumerateCameraDevicePaths(paths);
  if (paths.isEmpty()) {
    if (KovAppCore* app = GetAppCore())
      app->LogTyped(LOG_PLAIN, QStringLiteral("No USB camera found (%1).").arg(UsbDeviceLayer().Name()));
    return;
  }
  for (const QString& path : paths) m_usbProbe.QueueProbe(path);
}

void CAppSubsystems::DestroyDeviceNotificationWindow() { DestroyDeviceNotifyWindow(); }

void CAppSubsystems::StopUsbProbe() { m_usbProbe.Stop(); }

const CSettings& CAppSubsystems::Settings() {
  static const CSettings defaults;
  KovAppCore* app = GetAppCore();
  return app ? app->GetSettings() : defaults;
}

void CAppSubsystems::SetCameraConnected(int cameraIndex, bool connected, bool external) {
  if (m_engine) m_engine->SetCameraConnected(cameraIndex, connected, external);
}

void CAppSubsystems::RefreshCamera(int /*jobIndex*/) {
  // The view draws no camera panels yet; the run state is evaluated by the caller.
}

void CAppSubsystems::AvailableCamerasChanged(CCamera* camera) {
  const auto listeners = m_cameraListeners;
  for (const auto& entry : listeners) entry.second(camera);
}

int CAppSubsystems::AddCameraListener(CameraListener listener) {
  const int id = m_nextListenerId++;
  m_cameraListeners.emplace_back(id, std::move(listener));
  return id;
}

void CAppSubsystems::RemoveCameraListener(int id) {
  m_cameraListeners.erase(std::remove_if(m_cameraListeners.begin(), m_cameraListeners.end(),
                                         [id](const auto& entry) { return entry.first == id; }),
                          m_cameraListeners.end());
}

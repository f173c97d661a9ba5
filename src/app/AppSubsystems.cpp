#include "AppSubsystems.h"

#include "core/AppCore.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "core/AppLock.h"
#include "core/IniFile.h"
#include "tracking/Zentrova.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProImage.h"

CAppSubsystems::CAppSubsystems() = default;
CAppSubsystems::~CAppSubsystems() { DeleteCameras(); }

void CAppSubsystems::SetVisionErrorMode(int mode) { CProManager::SetErrorMode(mode); }

void CAppSubsystems::SetVisionThreadCount(int count) { CProOperator::SetThreadCount(count); }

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
  {
    // Out of the list under the lock first: the dispatcher reaches cameras under it.
    CAppLock lock(0, 0);
    cameras.swap(m_jobCameras);
  }
  for (CCamera* camera : cameras) {
    camera->DetachDevice();
    delete camera;
  }
}

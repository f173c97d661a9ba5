#include "AppSubsystems.h"

#include "AppCameraCommandHost.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

#include "AppDbgMsgLogHost.h"
#include "AppDebugDialogHost.h"
#include "AppDecodeResultHost.h"
#include "AppZentrovaHost.h"
#include "AppDataCommandHost.h"
#include "SignalCloser.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/GeoCalibLoader.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/RheDlgBlobDebug.h"
#include "ui/main/RheDlgDebug.h"
#include "cameras/CameraKinds.h"
#include "core/DebugOutput.h"
#include "core/FileDialog.h"
#include "core/FileVersionInfo.h"
#include "core/MessageBoxService.h"
#include "core/PrivateProfile.h"
#include "core/StringTable.h"
#include "inspection/ToolMatchSettings.h"
#include "vision/CameraImage.h"
#include "vision/ProImage.h"
#include "cameras/CameraDevice.h"

#include "core/AppCore.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "cameras/usb/LibUsbLayer.h"
#include "cameras/network/GigEAreaDevice.h"
#include "cameras/network/GigELineScanDevice.h"
#include "cameras/network/GigEManager.h"
#include "cameras/network/UdpStream.h"
#include "cameras/usb/UsbDeviceLayer.h"
#include "cameras/usb/WynMessageWnd.h"
#include "core/AppLock.h"
#include "core/IniFile.h"
#include "inspection/OcrEnginePool.h"
#include "tracking/RunScreen.h"
#include "tracking/Zentrova.h"
#include "ui/tracking/DialogIoTest.h"
#include "ui/tracking/DialogJamRecovery.h"
#include "ui/tracking/DialogMisread.h"
#include "ui/tracking/DialogMissedRecords.h"
#include "ui/tracking/DialogTiming.h"
#include "ui/tracking/DialogSlotConfig.h"
#include "ui/tracking/LumLEDWnd.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/DlgImageFolder.h"
#include "ui/main/DlgOptions.h"
#include "ui/controls/LogWnd.h"
#include "tracking/IoController.h"
#include "tracking/RunScreen.h"
#include "WinAppEx.h"
#include "vision/ProImage.h"

CAppSubsystems::CAppSubsystems()
    : m_decodeHost(std::make_unique<CAppDecodeResultHost>(*this)),
      m_router(std::make_unique<CDecodeResultRouter>(*m_decodeHost)),
      m_cameraCommandHost(std::make_unique<CAppCameraCommandHost>(*this)),
      m_document(std::make_unique<KovCameraDoc>(*this)),
      m_engineHost(std::make_unique<CAppZentrovaHost>(*this)) {
  // The view hands every decode result to the router; tracked reads go on to the engine.
  CDecodeResultRouter::SetCurrent(m_router.get());
  m_router->SetEngineReadSink([this](const CEngineCameraRead& read) { SubmitCameraReadToEngine(*this, read); });
  CMasterToolProperties::SetCurrent(&m_masterTool);
  // Without the tracking engine cameras build no readers.
  CCamera::SetEngineQuery([this] { return m_engine != nullptr; });
}

CAppSubsystems::~CAppSubsystems() {
  // The debug windows go before the camera lists and outputs they show.
  delete m_debugDialog.data();
  RheDlgDebug::DestroyBlobDebugWindow();
  if (CameraEvents::GetHost() == this) CameraEvents::SetHost(nullptr);
  if (CDecodeResultRouter::GetCurrent() == m_router.get()) CDecodeResultRouter::SetCurrent(nullptr);
  DeleteEngine();  // the engine goes before the host it refers to
  DeleteCameras();
  CCamera::SetEngineQuery({});
  if (CMasterToolProperties::GetCurrent() == &m_masterTool) CMasterToolProperties::SetCurrent(nullptr);
  m_dataCommands.reset();
}

void CAppSubsystems::SetVisionErrorMode(int mode) { CProManager::SetErrorMode(mode); }

void CAppSubsystems::SetVisionThreadCount(int count) { CProOperator::SetThreadCount(count); }

void CAppSubsystems::FillOcrEnginePool() { COcrEnginePool::Create(); }

bool CAppSubsystems::GetDecodingLibraryVersion(std::array<int, 4>& version) {
  // The vision layer is built with the program under the decoding library's name and
  // reports the version of the library calls it offers.
  CFileVersionInfo info;
  if (!info.ReadFromFile(QLatin1String(CFileVersionInfo::kDecodingLibraryName))) return false;
  version = {{info.GetProductVersionPart(3), info.GetProductVersionPart(2), info.GetProductVersionPart(1),
              info.GetProductVersionPart(0)}};
  return true;
}

KovCameraView* CAppSubsystems::GetView() {
  KovAppCore* app = GetAppCore();
  return app ? qobject_cast<KovCameraView*>(app->GetView()) : nullptr;
}

void CAppSubsystems::SetMachineIdLabel(const QString& text) {
  if (KovCameraView* view = GetView()) view->SetMachineIdLabel(text);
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
  // The image saver's folder and its [ImageSave] settings.
  CImageSaver::Options options;
  options.fileCount = settings.ImageSave.FileCount;
  options.decodeResultInFileName = settings.ImageSave.DecodeResultInFileName;
  options.jpegQuality = settings.ImageSave.JPEGQuality;
  m_imageSaver.SetOptions(options);
  m_imageSaver.SetImageFolder(config.SaveImageDir.isEmpty() ? config.DefaultImageFolder() : config.SaveImageDir);
  // The job's defaults until a job is opened.
  m_masterTool = CMasterToolProperties(settings.MasterToolDefaults);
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

namespace {
// A file of the program that could not be saved at exit: the operator is told which and
// why, since the changes of this session in it are lost.
void TellSaveFailed(KovAppCore& app, const QString& what, const QString& path, const QString& why) {
  app.LogErrorF("%s \"%s\" %s; not saved.", qUtf8Printable(what), qUtf8Printable(path), qUtf8Printable(why));
  ZvMessageBox(QStringLiteral("The %1 could not be saved.\n\n\"%2\" %3\n\nThe changes made since the program started are "
                              "not in it.")
                   .arg(what.toLower(), QDir::toNativeSeparators(path), why),
               QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
}
}  // namespace

void CAppSubsystems::SaveSettings() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  QString why;
  if (app->GetSettings().SaveIfDirty(&why) != 0)
    TellSaveFailed(*app, QStringLiteral("Settings file"), app->GetSettings().SettingsPath(), why);
}

void CAppSubsystems::SaveSystemConfig() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  QString why;
  QStringList notKept;
  if (app->GetSystemConfig().Save(&why, &notKept) != 0) {
    TellSaveFailed(*app, QStringLiteral("User-interface state file"), app->GetSystemConfig().Path(), why);
  } else if (!notKept.isEmpty()) {
    // Saved, but without the texts its code page cannot hold: the operator learns which.
    app->LogErrorF("User-interface state file \"%s\" saved without %s: code page 1252 cannot hold them.",
                   qUtf8Printable(app->GetSystemConfig().Path()), qUtf8Printable(notKept.join(QStringLiteral(", "))));
    ZvMessageBox(QStringLiteral("The user-interface state file \"%1\" cannot keep these values: its 8-bit text "
                                "(code page 1252) has no room for some of their characters.\n\n%2\n\nThey are left "
                                "out; everything else is saved. A path or font left out keeps the one the file held "
                                "before.")
                     .arg(QDir::toNativeSeparators(app->GetSystemConfig().Path()), notKept.join(u'\n')),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
  }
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
  m_engine = std::make_unique<CZentrova>(sequentialRecordMode, m_engineHost.get(), nullptr);
  // Tool stop events are answered in their own dialog while the line is stopped.
  CZentrova::SetToolStopEventsDialog(&CDialogMisread::Run);
  // The missed-record report asks and shows its progress in its own dialogs.
  m_missedRecordsUi = std::make_unique<CMissedRecordsUi>();
  CMissedRecordReport::SetUi(m_missedRecordsUi.get());
  // A jam is recovered in its own modeless dialog over the main window.
  CZentrova::SetJamRecoveryDialogFactory([](CZentrova& engine) {
    KovCameraView* view = GetView();
    return CDialogJamRecovery::Create(engine, view ? view->window() : nullptr);
  });
  m_engine->OnCreate();
  // The debug switches that change what the line's drawing shows reach the run screen
  // through its pointer (there may be none).
  if (KovAppCore* app = GetAppCore())
    app->SetSlotDisplayRebuilder([] {
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
    });
}

void CAppSubsystems::ShowSlotConfigDialog() {
  // One at a time: a second request brings the open one to the top.
  if (m_slotConfigDialog) {
    m_slotConfigDialog->show();
    m_slotConfigDialog->raise();
    m_slotConfigDialog->activateWindow();
    return;
  }
  if (!m_engine) return;
  KovCameraView* view = GetView();
  auto* dialog = new CDialogSlotConfig(view ? view->window() : nullptr);
  m_slotConfigDialog = dialog;
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

RheDlgDebug* CAppSubsystems::GetDebugDialog() const { return qobject_cast<RheDlgDebug*>(m_debugDialog.data()); }

void CAppSubsystems::ShowDebugDialog() {
  // One at a time: a second request brings the open one to the top.
  if (!m_debugDialog) {
    if (!m_debugDialogHost) m_debugDialogHost = std::make_unique<CAppDebugDialogHost>(*this);
    KovCameraView* view = GetView();
    // Tied to the main window so that it goes when the program closes.
    auto* dialog = new RheDlgDebug(*m_debugDialogHost, view ? view->window() : nullptr);
    QObject::connect(&m_resultOutputs, &CResultOutputs::TcpClientsChanged, dialog,
                     &RheDlgDebug::UpdateTcpClientStatus);
    m_debugDialog = dialog;
  }
  m_debugDialog->show();
  m_debugDialog->raise();
  m_debugDialog->activateWindow();
}

QString CAppSubsystems::GetEngineMachineId() {
  return m_engine ? m_engine->GetLogSettings().machineId : QString();
}

void CAppSubsystems::SetEngineOperator(const QString& name) {
  if (m_engine) m_engine->SetOperator(name);
}

bool CAppSubsystems::PassOperatorToEngine(const QString& name) {
  if (!m_engine) return false;
  m_engine->SetOperator(name);
  return true;
}

void CAppSubsystems::ShowDataFileDialogs(bool shown) {
  if (m_dataCommands) m_dataCommands->ShowDataFileDialogs(shown);
}

void CAppSubsystems::SetEngineJob(const QString& path) {
  if (m_engine) m_engine->SetJob(path);
}

void CAppSubsystems::DeleteEngine() {
  if (!m_engine) return;
  m_engine->OnDestroy();
  m_engine.reset();
  CZentrova::SetToolStopEventsDialog({});
  CMissedRecordReport::SetUi(nullptr);
  m_missedRecordsUi.reset();
  CZentrova::SetJamRecoveryDialogFactory({});
}

void CAppSubsystems::SetLedDefaults(int offImage, int onImage, int time) {
  LumLEDWnd::SetDefaults(LumLEDWnd::LoadLedStrip(), offImage, onImage, time);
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
  for (CCamera* camera : cameras) camera->DetachDevice();
  for (CCamera* camera : available) camera->DetachDevice();
  // Each camera unbinds its result routes as it goes, before the outputs are deleted.
  for (CCamera* camera : cameras) delete camera;
  for (CCamera* camera : available) delete camera;
  // The OCR engines go once no reader of any camera is left.
  if (!cameras.empty() || !available.empty()) COcrEnginePool::Destroy();
}

void CAppSubsystems::OnMainWindowCreated(QMainWindow* window) {
  QPointer<QMainWindow> frame(window);
  m_document->SetTitleListener([frame](const QString& title) {
    if (frame) frame->setWindowTitle(title + QStringLiteral(" - Zentrova"));
  });
  auto* main = qobject_cast<KovMainFrame*>(window);
  if (main) {
    main->GetView()->GetMainDlg()->SetHost(this);
    main->GetView()->SetCommandHost(m_cameraCommandHost.get());
    main->SetReadinessQuery([this] { return IsReadyToRun(); });
    main->SetRecentFilesQuery([] {
      QList<KovMainFrame::RecentFile> files;
      CWinAppEx* app = GetWinAppEx();
      CRecentFileListEx* list = app ? app->GetRecentFileList() : nullptr;
      for (int i = 0; list && i < list->GetSize() && !(*list)[i].isEmpty(); ++i) {
        const int command = kCommandFirstRecentFile + i;
        app->AddFileIcon(command, (*list)[i]);
        const int image = app->GetMenuImageIndex(command);
        files.append({(*list)[i], image >= 0 ? app->GetMenuImageList()[image] : QIcon()});
      }
      return files;
    });
  }
  // The window comes with an empty job: the key-field settings and data columns of a
  // new job.
  m_document->OnNewDocument();
  CreateDataFileCommands(window);
  if (main)
    QObject::connect(main, &KovMainFrame::Command, main, [this, frame](int command) { OnFrameCommand(frame, command); });
}

CAboutVersions CAppSubsystems::GetAboutVersions() {
  CAboutVersions v;
  v.program = {{ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK}};
  if (KovAppCore* app = GetAppCore()) {
    const CSettings& s = app->GetSettings();
    const CVersionNumber& driver = s.Versions.CameraDriver;
    v.driverRequired = {{driver.major, driver.minor, driver.build, driver.revision}};
    const CVersionNumber& usb = s.Versions.CameraFirmware;
    v.cameraFirmware = {{usb.major, usb.minor, usb.build}};
    const CVersionNumber& gige = s.Versions.GigECameraFirmware;
    v.gigeFirmware = {{gige.major, gige.minor, gige.build}};
    const CVersionNumber& decoding = s.Versions.DecodingLibrary;
    v.decodingRequired = {{decoding.major, decoding.minor, decoding.build, decoding.revision}};
  }
  QString driverText;
  if (GetCameraDriverVersion(driverText)) v.driverFound = CAboutDialog::SplitVersion(driverText);
  GetDecodingLibraryVersion(v.decodingFound);
  if (m_engine) {
    v.controllerRequired = m_engine->GetRequiredFirmwareVersion();
    if (const CIoController* first = m_engine->GetController(0)) v.controllerFirst = first->m_firmwareVersion;
  }
  return v;
}

void CAppSubsystems::OnFrameCommand(QMainWindow* window, int command) {
  if (m_dataCommands && m_dataCommands->OnCommand(command)) return;
  const QString filter = QStringLiteral("Camera Job Files (*.cjb)");
  KovAppCore* app = GetAppCore();
  KovCameraView* view = GetView();
  if (command >= kCommandFirstRecentFile && command < kCommandFirstRecentFile + 4) {
    CWinAppEx* winApp = GetWinAppEx();
    CRecentFileListEx* list = winApp ? winApp->GetRecentFileList() : nullptr;
    const int index = command - kCommandFirstRecentFile;
    const QString path = list ? (*list)[index] : QString();
    if (path.isEmpty()) return;
    if (m_document->IsModified() && !m_document->CanCloseFrame()) return;
    // A job that cannot be opened any more leaves the list.
    if (!m_document->OpenDocumentFile(path)) list->Remove(index);
    return;
  }
  switch (command) {
    case kCommandFileNew:
      if (!m_document->IsModified() || m_document->CanCloseFrame()) m_document->OnNewDocument();
      break;
    case kCommandFileOpen: {
      const QString path = QFileDialog::getOpenFileName(window, QStringLiteral("Open"), QFileInfo(GetJobPath()).path(), filter);
      if (!path.isEmpty()) m_document->OpenDocumentFile(path);
      break;
    }
    case kCommandFileSave:
      m_document->OnFileSave(window);
      break;
    case kCommandFileSaveAs:
      m_document->OnFileSaveAs(window);
      break;
    case kCommandMissedRecords:
      if (m_engine) m_engine->ReportMissedRecords();
      break;
    case kCommandIoTiming:
      if (m_engine) {
        CDialogTiming dialog(*m_engine, window);
        dialog.exec();
      }
      break;
    case kCommandIoTest:
      if (m_engine) {
        CDialogTest dialog(*m_engine, window);
        dialog.exec();
      }
      break;
    case kCommandAddCamera:
      if (view) view->OnAddCamera();
      break;
    case kCommandRemoveCamera:
      if (view) view->OnRemoveCamera();
      break;
    case kCommandRun:
      if (view) view->OnRun();
      break;
    case kCommandStopOnError:
      m_router->SetStopOnError(!m_router->IsStopOnError());
      break;
    case kCommandClearStopError:
      m_router->ClearStopError();
      if (view) {
        view->RefreshSelectedCamera();
        view->GetMainDlg()->RedrawThumbnails();
      }
      break;
    case kCommandClearLog:
      if (view) {
        view->GetLogWnd()->Clear();
        view->GetMainDlg()->ResetLogTabFlag();
      }
      break;
    case kCommandAbout: {
      CAboutDialog about(GetAboutVersions(), window);
      about.exec();
      break;
    }
    case kCommandImageFolder: {
      if (!app) break;
      CSystemConfig& config = app->GetSystemConfig();
      RheDlgImageFolder dialog(app->GetProgramFolder(), window);
      dialog.SetFolder(config.SaveImageDir.isEmpty() ? config.DefaultImageFolder() : config.SaveImageDir);
      if (dialog.exec() == QDialog::Accepted) SetImageFolder(dialog.GetFolder());
      break;
    }
    case kCommandOptions: {
      if (!app) break;
      CSystemConfig& config = app->GetSystemConfig();
      RheDlgOptions dialog(window);
      dialog.SetValues(config.ShowDisabledDiverters, config.ShowDisabledPrinters, config.CtrlrDisplay);
      if (dialog.exec() != QDialog::Accepted) break;
      config.ShowDisabledDiverters = dialog.GetShowDisabledDiverters();
      config.ShowDisabledPrinters = dialog.GetShowDisabledPrinters();
      config.CtrlrDisplay = dialog.GetControllerDisplay();
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RebuildSlotDisplay();
      break;
    }
    default:
      // The camera zoom is kept by the frame for the camera image window; every other
      // command that reaches here has a window of its own.
      break;
  }
}

// --- Job --------------------------------------------------------------------------------

void CAppSubsystems::OpenJob(const QString& path) { m_document->OpenDocumentFile(path); }

QString CAppSubsystems::GetJobPath() { return m_document->GetPathName(); }

void CAppSubsystems::BindJobCameraRoutes() {
  for (CCamera* camera : m_jobCameras) {
    camera->SetResultOutputs(&m_resultOutputs);
    camera->resultRoutes.BindSerialResultRoute(m_resultOutputs, true);
    camera->resultRoutes.BindTcpResultRoute(m_resultOutputs, true);
    if (camera->GetDevice() && m_engine)
      m_engine->SetCameraConnected(camera->number - 1, true, camera->GetKind() == CCamera::KIND_EXTERNAL);
  }
  // From now on the outputs restart decoding when the first TCP client comes or the last
  // one leaves.
  m_resultOutputs.SetDecodingRestarter([this] { PrepareJobCamerasDecoding(); });
}

void CAppSubsystems::PrepareJobCamerasDecoding() {
  for (CCamera* camera : m_jobCameras) camera->StartDecoding();
}

void CAppSubsystems::ShowTab(int tab) {
  KovCameraView* view = GetView();
  if (!view) return;
  // A tab the main dialog refuses (Run while a result output disables it) is not shown:
  // the window stays on the Camera tab, which the operator can always leave.
  CMainDlg* dialog = view->GetMainDlg();
  if (dialog->CanSelectTab(tab))
    dialog->ShowTab(tab);
  else if (KovAppCore* app = GetAppCore())
    app->LogTyped(LOG_WARNING, QStringLiteral("The initial tab %1 cannot be shown now; the Camera tab is shown.").arg(tab + 1));
}

QString CAppSubsystems::MakeUniqueToolName(const QString& base) const {
  std::vector<QString> names;
  for (const CCamera* camera : m_jobCameras)
    for (const auto& tool : camera->tools) names.push_back(tool->GetName());
  return ::MakeUniqueToolName(base, names);
}

void CAppSubsystems::SetJobModified() { m_document->SetModifiedFlag(true); }

// --- Run state --------------------------------------------------------------------------

void CAppSubsystems::UpdateRunState() {
  if (!m_engine) return;
  const int state = IsReadyToRun() ? 1 : 2;
  if (state == m_runState) return;
  m_runState = state;
  m_engine->SetReadyToRun(state == 1);
  // The engine takes camera triggers only while the job can run: without this its
  // triggered cameras' reads would never find their triggers.
  m_engine->SetReadsEnabled(state == 1);
}

bool CAppSubsystems::IsResultRouteReady(const CCamera& camera) const {
  return m_resultOutputs.IsResultRouteReady(camera.resultRoutes);
}

bool CAppSubsystems::IsSerialResultRouteReady(const CCamera& camera) const {
  return m_resultOutputs.IsSerialResultRouteReady(camera.resultRoutes);
}

namespace {
constexpr int kOcrAddressToolKind = 3;  // the OCR address-block tool
}  // namespace

bool CAppSubsystems::IsReadyToRun() const {
  KovAppCore* app = GetAppCore();
  const bool sequential = app && app->GetSettings().System.SequentialRecordMode;
  for (const CCamera* camera : m_jobCameras) {
    if (camera->tools.empty() || !IsResultRouteReady(*camera)) return false;
    if (camera->GetKind() == CCamera::KIND_EXTERNAL) {
      if (!camera->IsConnected()) return false;
    } else if (!camera->GetDevice() || !camera->decode || camera->triggerMode != 1) {
      return false;
    }
    const bool allAddress = std::all_of(camera->tools.begin(), camera->tools.end(),
                                        [](const auto& t) { return t->kind == kOcrAddressToolKind; });
    const bool anyAddress = std::any_of(camera->tools.begin(), camera->tools.end(),
                                        [](const auto& t) { return t->kind == kOcrAddressToolKind; });
    if (sequential ? (!allAddress || camera->tools.size() != 1) : anyAddress) return false;
  }
  if (sequential && m_jobCameras.size() != 1) return false;
  if (m_loadingGeoCalibrations || m_router->GetGeoCalibLoader().IsLoading()) return false;
  return !m_jobCameras.empty();
}

// --- Camera lookups ---------------------------------------------------------------------

int CAppSubsystems::IndexOfCameraByInstance(int instance) const {
  for (size_t i = 0; i < m_jobCameras.size(); ++i) {
    const CCamera* c = m_jobCameras[i];
    if (c->GetDevice() && c->GetDevice()->GetInstance() == instance) return int(i);
  }
  return -1;
}

CCamera* CAppSubsystems::FindAvailableCameraByInstance(int instance) const {
  for (CCamera* c : m_availableCameras)
    if (c->GetDevice() && c->GetDevice()->GetInstance() == instance) return c;
  return nullptr;
}

int CAppSubsystems::IndexOfCameraByNumber(int number) const {
  for (size_t i = 0; i < m_jobCameras.size(); ++i)
    if (m_jobCameras[i]->number == number) return int(i);
  return -1;
}

void CAppSubsystems::CountCamerasByOrientation(int& upright, int& turned) const {
  upright = turned = 0;
  for (const CCamera* c : m_jobCameras) (c->IsTurnedQuarter() ? turned : upright)++;
}


// --- USB cameras and camera events --------------------------------------------------------

void CAppSubsystems::ApplyFineExposureCutoff() {
  KovAppCore* app = GetAppCore();
  if (!app) return;
  const CCameraDefaults& d = app->GetSettings().CameraDefaults;
  CUsbCameraDevice::SetFineExposureCutoff(d.FineExposureCutoff);
  CUsbCameraDevice::SetFreeRunPauseMs(d.InternalImageSleep);
  CGigEAreaDevice::SetFreeRunPauseMs(d.InternalImageSleep);
}

namespace {
void OnUsbCameraEventCallback(const CUsbCameraEvent& event) { CameraEvents::OnUsbCameraEvent(event); }
void OnArrival(const QString& path) { CameraEvents::OnCameraDeviceArrival(path); }
void OnRemoval(const QString& path) { CameraEvents::OnCameraDeviceRemoval(path); }
void OnGigEAreaCallback(CGigECameraEvent& event, void*) { CameraEvents::OnGigEAreaCameraEvent(event); }
void OnGigELineScanCallback(CGigECameraEvent& event, void*) { CameraEvents::OnGigELineScanCameraEvent(event); }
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
  CGigEAreaDevice::SetGigECameraEventCallback(&OnGigEAreaCallback, nullptr);
  CGigELineScanDevice::SetGigELineScanEventCallback(&OnGigELineScanCallback, nullptr);
}

// --- Network cameras ---------------------------------------------------------------------

void CAppSubsystems::StartNetworkDiscovery() {
  KovAppCore* app = GetAppCore();
  if (!app || m_gigeManager) return;
  // With UDP debugging every camera's image stream keeps its lines in a window of its own.
  static CAppDbgMsgLogHost logWindows;
  CUdpStreamLog::SetWindowHost(&logWindows);
  m_gigeManager = std::make_unique<CGigEManager>();
  // ZV_GIGE_PORT moves discovery off port 50555 (programs under test side by side).
  bool ok = false;
  const int port = qEnvironmentVariableIntValue("ZV_GIGE_PORT", &ok);
  if (ok && port > 0 && port < 65536) m_gigeManager->SetPort(uint16_t(port));
  m_gigeManager->Start(app->m_ioSetupPath);
}

void CAppSubsystems::StopNetworkDiscovery() {
  if (m_gigeManager) m_gigeManager->Stop();
  m_gigeManager.reset();
  CUdpStream::ShutdownGigETransport();
  CUdpStreamLog::SetWindowHost(nullptr);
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

void CAppSubsystems::RefreshCamera(int jobIndex) {
  // The run state is evaluated by the caller.
  if (KovCameraView* view = GetView()) view->RefreshCamera(jobIndex);
}

void CAppSubsystems::AvailableCamerasChanged(CCamera* camera) {
  if (KovCameraView* view = GetView()) view->GetMainDlg()->UpdateCamerasAvailableText();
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

void CAppSubsystems::SortAvailableCameras() { CameraEvents::SortAvailableCameras(m_availableCameras); }

void CAppSubsystems::AddAvailableCamera(CCamera* camera) {
  if (!camera) return;
  CAppLock lock(0, 0);
  m_availableCameras.push_back(camera);
  SortAvailableCameras();
}

void CAppSubsystems::RemoveJobCamera(CCamera* camera, bool sort, bool remove) {
  if (!camera) return;
  const int index = camera->number - 1;
  if (m_engine) {
    if (camera->GetDevice()) m_engine->SetCameraConnected(index, false, camera->GetKind() == CCamera::KIND_EXTERNAL);
    if (remove) m_engine->RemoveCamera(index);
  }
  camera->StopDecoding(remove);
  if (camera->GetKind() == CCamera::KIND_EXTERNAL) static_cast<CExternalCamera*>(camera)->Serial().ClosePort();
  if (camera->GetDevice()) {
    m_availableCameras.push_back(camera);
  } else {
    delete camera;
  }
  if (sort) SortAvailableCameras();
}

void CAppSubsystems::RemoveAllJobCameras() {
  while (!m_jobCameras.empty()) {
    CCamera* camera = m_jobCameras.back();
    {
      CAppLock lock(0, 0);
      m_jobCameras.pop_back();
    }
    RemoveJobCamera(camera, false, false);
  }
  SortAvailableCameras();
}

void CAppSubsystems::GetCameraSlotSettings(int cameraIndex, int& triggerValue, int& slot) {
  if (m_engine) {
    triggerValue = m_engine->GetCameraTriggerDelay(cameraIndex);
    slot = m_engine->GetCameraSlot(cameraIndex);
    return;
  }
  ZvDebug::Output("****** Ctrl Get Camera Properties WITHOUT ZV ***\n");
  triggerValue = 0;
  KovAppCore* app = GetAppCore();
  const QString file = app ? app->m_lineSettingsPath : QString();
  slot = ZvProfile::GetPrivateProfileInt(QStringLiteral("Camera %1").arg(cameraIndex + 1), QStringLiteral("Default Slot Num"),
                              cameraIndex + 1, file) -
         1;
}

void CAppSubsystems::CheckCameraDriverVersion(const std::function<bool(QString&)>& reader) {
  if (m_driverVersionTested) return;
  m_driverVersionTested = true;
  KovAppCore* app = GetAppCore();
  if (!app) return;
  QString text;
  if (!reader || !reader(text)) {
    app->LogError(QStringLiteral("Unable to determine camera driver version."));
    ZvMessageBox(QStringLiteral("Unable to determine camera driver version."), QString(), ZV_MB_OK | ZV_MB_ICONERROR);
    return;
  }
  int found[4] = {0, 0, 0, 0};
  const QStringList parts = text.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < parts.size(); ++i) found[i] = parts[i].trimmed().toInt();
  const CVersionNumber& required = app->GetSettings().Versions.CameraDriver;
  const bool older = CVersionNumber(found[0], found[1], found[2], found[3]).Compare(required) < 0;
  app->LogTypedF(older ? LOG_ERROR : LOG_PLAIN, "Camera driver version: %s", qUtf8Printable(text));
  if (older) {
    app->LogErrorF("   Expected version: %d.%d.%d.%d", required.major, required.minor, required.build, required.revision);
    ZvMessageBox(QString::asprintf("Unexpected camera driver: %d.%d.%d.%d.\n\nExpected: %d.%d.%d.%d", found[0], found[1],
                                   found[2], found[3], required.major, required.minor, required.build,
                                   required.revision),
                 QString(), ZV_MB_OK | ZV_MB_ICONERROR);
  }
}

// --- Batch decoding of image files ------------------------------------------------------

bool CAppSubsystems::DecodeNextImageFile(CCamera* selected) {
  KovAppCore* app = GetAppCore();
  if (!app) return false;
  if (m_pendingDecodeFiles.isEmpty()) {
    app->Log(QStringLiteral("All image fiels decoded"));
    return false;
  }
  if (!selected || selected->tools.empty()) {
    ZvMessageBox(selected ? QStringLiteral("Decode images: A tool must be defined.")
                          : QStringLiteral("Decode images: A camera must be selected."),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    m_pendingDecodeFiles.clear();
    return false;
  }
  // Every file that cannot be decoded (it does not load, is not 8-bit grey or has another
  // size than the camera's pictures) is reported and skipped, and the batch goes on with
  // the next one: a file that is not submitted brings no decode result that would ask for
  // the next, so stopping there would leave the rest pending until some later picture of
  // the camera set the batch off again, unasked.
  while (!m_pendingDecodeFiles.isEmpty()) {
    const QString file = m_pendingDecodeFiles.takeFirst();
    CProImage image;
    if (!image.Load(file.toStdString())) {
      app->LogF(RheDlgDebug::kUnableToLoadLine, qUtf8Printable(file), CProManager::GetLastErrorString().c_str());
      continue;
    }
    if (int format = 0; !RheDlgDebug::IsGreyImageFile(file, format)) {
      app->LogF(RheDlgDebug::kInvalidFormatLine, qUtf8Printable(file), format, unsigned(format));
      continue;
    }
    const QSize expected = selected->GetImageSize();
    if (image.GetWidth() != expected.width() || image.GetHeight() != expected.height()) {
      app->LogF("Decode Images: Invalid image size\n   File:   %s\n   Size: %d x %d.\nExpected: %d x %d",
                qUtf8Printable(file), image.GetWidth(), image.GetHeight(), expected.width(), expected.height());
      continue;
    }
    app->LogF("Decoding image file: <%s>", qUtf8Printable(file));
    const cv::Mat pixels = image.Mat().isContinuous() ? image.Mat() : image.Mat().clone();
    auto* cameraImage = new CCameraImage();
    cameraImage->AddRef();  // the application's reference, dropped once submitted
    if (!cameraImage->SetPixels(pixels.cols, pixels.rows, 8, pixels.cols, pixels.data,
                                std::uint32_t(pixels.total()), 1)) {
      cameraImage->Release();
      continue;
    }
    cameraImage->SetSequenceNumber(-1);
    selected->SubmitImage(cameraImage, IndexOfCameraByNumber(selected->number));
    cameraImage->Release();
    return true;
  }
  return false;
}

// --- Snapshots --------------------------------------------------------------------------

void CAppSubsystems::StartImageSaver() { m_imageSaver.Start(); }

void CAppSubsystems::PostImageSaverStop() { m_imageSaver.PostStop(); }

bool CAppSubsystems::IsImageSaverStopped() {
  if (m_imageSaver.IsRunning()) return false;
  m_imageSaver.Join();
  return true;
}

void CAppSubsystems::QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText) {
  if (!image) return;
  auto frame = std::make_shared<CSaverFrame>();
  if (!image->Lock()) return;
  frame->width = image->GetWidth();
  frame->height = image->GetHeight();
  frame->sequenceNumber = image->GetSequenceNumber();
  frame->pixels.resize(size_t(std::max(frame->width, 0)) * size_t(std::max(frame->height, 0)));
  if (const std::uint8_t* pixels = image->GetPixels()) {
    for (int y = 0; y < frame->height; ++y)
      std::copy_n(pixels + size_t(y) * size_t(image->GetStride()), size_t(frame->width),
                  frame->pixels.data() + size_t(y) * size_t(frame->width));
  }
  image->Unlock();
  auto* command = new CSaveImageCommand();
  command->frame = std::move(frame);
  command->cameraNumber = camera.number;
  command->cameraHasNoTools = camera.tools.empty();
  command->readText = readText;
  command->time = std::int64_t(std::time(nullptr));
  m_imageSaver.Post(command, false);
}

bool CAppSubsystems::ConfirmUnsavedImages() {
  if (m_imageSaver.IsQueueEmpty()) return true;
  if (CSignalCloser::ClosingOnRequest()) {
    // The program was told to stop (SIGTERM, SIGINT): nobody is there to answer. It
    // ends as on Yes; the saver's shut-down still writes the images queued.
    const QString line = QStringLiteral("Images still waiting to be saved are saved as the program ends: the "
                                        "program was told to stop.");
    if (KovAppCore* app = GetAppCore()) app->LogTyped(LOG_WARNING, line);
    ZvDebug::Output(line + QLatin1Char('\n'));
    return true;
  }
  QString text;
  LoadResStringPart(text, 40101, 2);
  return ZvMessageBox(text, QString(), ZV_MB_YESNO | ZV_MB_ICONWARNING) == ZV_IDYES;
}

void CAppSubsystems::SetImageFolder(const QString& folder) {
  m_imageSaver.Post(new CSetImageFolderCommand(folder), true);
  if (KovAppCore* app = GetAppCore()) app->GetSystemConfig().SaveImageDir = folder;
}

void CAppSubsystems::DeleteDataFileTypes() {
  if (KovAppCore* app = GetAppCore()) app->GetSettings().FileDataTypes.Clear();
}

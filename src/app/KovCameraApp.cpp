#include "KovCameraApp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSaveFile>
#include <QThread>
#include <unistd.h>

#include "core/CommandLine.h"
#include "core/DebugOutput.h"
#include "core/DebugTrace.h"
#include "core/AppLock.h"
#include "core/DefaultSettingsText.h"
#include "core/InputFile.h"
#include "core/InstanceChecker.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"
#include "ui/main/KovMainFrame.h"

namespace {
// How long the exit waits for background jobs (freeing large objects) to finish.
constexpr int kBackgroundJobWaitMs = 30000;

// Polls every 50 ms (handling events meanwhile) until done() holds.
template <typename F>
void PollUntil(F done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
  }
}
}  // namespace

KovCameraApp* GetKovCameraApp() { return qobject_cast<KovCameraApp*>(GetAppCore()); }

QString KovCameraApp::GetTitle() {
  QString title;
  LoadResString(title, 57344);
  return title;
}

KovCameraApp::KovCameraApp(IAppSubsystems* subsystems)
    : m_subsystems(subsystems ? subsystems : &m_ownSubsystems) {
  SetProgramFolder(GetProgramDirectory());
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KovCameraApp::~KovCameraApp() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KovCameraApp::eventFilter(QObject* watched, QEvent* event) {
  // The main window closes only when the job document agrees (unsaved snapshots, an
  // unsaved job); the engine's outputs are switched off before it goes.
  // (A window being destroyed is no longer a QMainWindow: it is never asked.)
  if (event->type() == QEvent::Close && GetStage() >= 40) {
    auto* window = qobject_cast<QMainWindow*>(watched);
    if (window && window == m_mainWindow && !m_subsystems->CanCloseMainWindow()) {
      event->ignore();
      return true;
    }
  }
  // Ctrl+Alt+3 and Ctrl+Alt+4 act on the digit's release, whichever key was let go first:
  // the digit's press with Ctrl and Alt held is remembered for its release.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrlAlt = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    const bool digit = key->key() == Qt::Key_3 || key->key() == Qt::Key_4;
    if (!key->isAutoRepeat() && event->type() == QEvent::KeyPress) {
      if (digit && ctrlAlt) {
        m_ctrlAltDigit = key->key();
      } else if (key->key() != Qt::Key_Control && key->key() != Qt::Key_Alt && key->key() != Qt::Key_Shift &&
                 key->key() != Qt::Key_Meta && key->key() != m_ctrlAltDigit) {
        m_ctrlAltDigit = 0;  // another key between the press and the release
      }
    } else if (!key->isAutoRepeat() && digit && (ctrlAlt || key->key() == m_ctrlAltDigit)) {
      m_ctrlAltDigit = 0;
      if (key->key() == Qt::Key_3)
        m_subsystems->ShowDebugDialog();
      else
        m_subsystems->ShowSlotConfigDialog();
      return true;
    }
  }
  return CWinAppEx::eventFilter(watched, event);
}

bool KovCameraApp::InitInstance() {
  if (!m_argumentsSet) {
    m_arguments = QCoreApplication::arguments();
    if (!m_arguments.isEmpty()) m_arguments.removeFirst();
  }
  const QString commandLine = BuildCommandLine(m_arguments);
  const QString folder = GetProgramFolder();

  // 1. The program's own version.
  QString line;
  FormatResString(line, 40020, ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK);
  Log(line);

  // 2. Configuration paths and "-setup:".
  m_settingsPath = folder + QStringLiteral("ZentrovaSettings.cfg");
  m_systemConfigPath = folder + QStringLiteral("ZVSystem.cfg");
  if (ApplySetupOption(m_settingsPath, folder, commandLine))
    LogF("Config file set to: \"%s\"", qUtf8Printable(m_settingsPath));

  // 3. "-settings:" and "-iosetup:".
  QString value;
  GetCommandLineOption(value, folder, commandLine, QStringLiteral("-settings:"));
  if (value.isEmpty()) {
    m_lineSettingsPath = folder + QStringLiteral("Settings.ini");
  } else {
    m_lineSettingsPath = value;
    LogF("Settings file set to: \"%s\"", qUtf8Printable(value));
  }
  GetCommandLineOption(value, folder, commandLine, QStringLiteral("-iosetup:"));
  if (value.isEmpty()) {
    m_ioSetupPath = folder + QStringLiteral("IoSetup.ini");
  } else {
    m_ioSetupPath = value;
    LogF("IoSetup file set to: \"%s\"", qUtf8Printable(value));
  }

  // 4. The default settings file when there is none.
  if (!WriteDefaultSettingsFile()) return false;

  // 5. Single-instance check: a running instance comes to the front and this one ends.
  if (m_instanceKey.isEmpty()) {
    QString title = GetTitle();
    // A program folder named by ZV_PROGRAM_DIR (a second installation, a test run) is its
    // own instance: it has its own configuration files, so it must not hand over to, or be
    // stopped by, an instance of another folder.
    if (!qEnvironmentVariableIsEmpty("ZV_PROGRAM_DIR"))
      title += QStringLiteral("_") +
               QString::number(qHash(QDir(qEnvironmentVariable("ZV_PROGRAM_DIR")).absolutePath()), 16);
    m_instanceKey = CInstanceChecker::MakeMappingName(title);
  }
  m_instanceChecker = std::make_unique<CInstanceChecker>(m_instanceKey);
  if (m_instanceChecker->FindPreviousInstance()) {
    m_foundPreviousInstance = true;
    m_instanceChecker->BringPreviousToFront();
    return false;
  }

  // 6. Stage 10: the profile. (The tree control needs no registration, and the main
  // frame installs its keys itself when it is built.)
  SetStage(10);
  QString vendor;
  LoadResString(vendor, 40019);
  QCoreApplication::setOrganizationName(vendor);
  LoadStdProfileSettings(4);
  // The debug trace's spy window: a viewer listening on the local socket.
  CDebugTrace::SetSpyWindowFinder(CSpyWindowSocket::Finder(CSpyWindowSocket::DefaultPath()));

  // 7. Worker threads and process-wide defaults.
  m_subsystems->StartImageDispatcher();
  m_subsystems->StartImageSaver();
  m_subsystems->SetLedDefaults(0, 1, 250);
  m_subsystems->SetVisionErrorMode(0);

  // 8. Configuration.
  m_subsystems->ReadConfiguration(m_systemConfigPath, m_settingsPath);
  const CStartupSettings settings = m_subsystems->GetStartupSettings();

  // 9. Default field captions, "Field 1" to "Field N".
  m_defaultFieldCaptions.clear();
  for (int i = 0; i < settings.maximumNumFields; ++i) {
    FormatResString(line, 40077, i + 1);
    m_defaultFieldCaptions << line;
  }

  // 10. Stage 20.
  SetStage(20);
  if (m_wroteDefaultSettings)
    LogWarningResF(40017);
  if (settings.sequentialRecordMode) Log(QStringLiteral("Sequential record mode enabled."));

  // 11. OCR engines and the vision layer's threads.
  m_subsystems->FillOcrEnginePool();
  if (settings.decodeThreads > 0) m_subsystems->SetVisionThreadCount(settings.decodeThreads);
  m_subsystems->ApplyFineExposureCutoff();

  // 12-13. The job to open, then the main frame with its view and an empty document.
  m_jobToOpen.clear();
  if (settings.loadLastJob && !settings.lastJob.isEmpty())
    m_jobToOpen = settings.lastJob;
  else
    m_jobToOpen = GetCommandLineJobFile(m_arguments);
  m_mainWindow = CreateMainFrame();
  if (!m_mainWindow) return false;
  m_subsystems->OnMainWindowCreated(m_mainWindow);

  // 14. Show the main window and publish it for later instances.
  m_mainWindow->show();
  if (!m_instanceChecker->FindPreviousInstance())
    m_instanceChecker->PublishMainWindow([this] { BringMainWindowToFront(); });

  // 15. Stage 30: camera events, USB probing and the device notifications.
  SetStage(30);
  m_subsystems->RegisterCameraCallbacks();
  m_subsystems->StartUsbProbe();
  m_subsystems->CreateDeviceNotificationWindow();
  m_subsystems->QueueUsbProbes();

  // 16. The lines logged so far, then the result outputs.
  FlushPendingLog();
  m_subsystems->SetupSerialResults();
  m_subsystems->SetupTcpResults();
  if (settings.sequentialRecordMode) {
    if (settings.tcpResultsEnabled) LogError(QStringLiteral("Sequential Record Mode cannot be used with TCPIP communication"));
    if (settings.serialResultsEnabled) LogError(QStringLiteral("Sequential Record Mode cannot be used with Serial communication"));
  }

  // 17. The tracking engine, network camera discovery, the machine id.
  m_subsystems->CreateEngine(settings.sequentialRecordMode, m_mainWindow);
  m_subsystems->StartNetworkDiscovery();
  m_subsystems->SetMachineIdLabel(QStringLiteral("Machine Id: ") + m_subsystems->GetEngineMachineId());

  // 18. Operator.
  if (settings.lastOperatorLogin && !settings.operators.isEmpty()) {
    SetOperator(settings.operators.first());
    LogF("Operator \"%s\" logged in (auto).", qUtf8Printable(GetOperator()));
    SetOperatorLoggedIn(true);
    SetOperatorPassedToEngine(true);
    m_subsystems->SetEngineOperator(GetOperator());
  } else if (IsOperatorLoggedIn() && !IsOperatorPassedToEngine()) {
    m_subsystems->SetEngineOperator(GetOperator());
    SetOperatorPassedToEngine(true);
  }

  // 19. Decoding library version.
  CheckDecodingLibraryVersion(settings);

  // 20-22. The job, its cameras' result routes, decoding.
  if (!m_jobToOpen.isEmpty()) m_subsystems->OpenJob(m_jobToOpen);
  m_subsystems->BindJobCameraRoutes();
  {
    CAppLock lock(0, 18);
    m_subsystems->PrepareJobCamerasDecoding();
  }

  // 23-24. Initial tab, the engine's job, the run state.
  if (settings.initialTab != 1) m_subsystems->ShowTab(settings.initialTab - 1);
  m_subsystems->SetEngineJob(m_subsystems->GetJobPath());
  m_subsystems->UpdateRunState();

  // 25.
  SetStage(40);
  return true;
}

bool KovCameraApp::WriteDefaultSettingsFile() {
  const QFileInfo info(m_settingsPath);
  if (info.exists()) {
    // Probed without waiting: a FIFO or a device at the path is refused by its kind, a
    // regular file that is too large by its size when it is read.
    QString why;
    const int fd = ZvInputFile::Open(m_settingsPath, ZvInputFile::kAnySize, &why);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // Never overwrite a file that exists but cannot be read: it holds the user's settings.
    ZvMessageBox(QStringLiteral("Unable to read the ZentrovaSettings configuration file:\n\n\"%1\"\n\nThe file %2.")
                     .arg(m_settingsPath, why),
                 QString(), ZV_MB_OK | ZV_MB_ICONERROR);
    return false;
  }
  // Unbuffered, so that a short write shows in the write's own result; the file takes
  // the old name only once every byte is on disk.
  QSaveFile file(m_settingsPath);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  if (ok) {
    const QByteArray text = GetDefaultSettingsText();
    ok = !text.isEmpty() && file.write(text) == text.size() && file.commit();
  }
  if (!ok) {
    QString text;
    LoadResString(text, 40016);  // the whole entry, its leading separator included
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONERROR);
    return false;
  }
  m_wroteDefaultSettings = true;
  return true;
}

void KovCameraApp::CheckDecodingLibraryVersion(const CStartupSettings& settings) {
  std::array<int, 4> found{};
  if (!m_subsystems->GetDecodingLibraryVersion(found)) {
    ZvMessageBox(QStringLiteral("Unable to determine Decoding library version."), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    LogError(QStringLiteral("Unable to determine Decoding library version."));
    return;
  }
  const std::array<int, 4>& required = settings.decodingLibrary;
  if (found < required) {  // major, minor, build, revision in turn
    ZvMessageBox(QStringLiteral("Invalid Decoding library version.\n\nPlease see the log"), QString(),
                 ZV_MB_OK | ZV_MB_ICONWARNING);
    LogError(QStringLiteral("Invalid Decoding library version."));
    LogErrorF("   Decoding library version: %d.%d.%d.%d.  Expected: %d.%d.%d.%d", found[0], found[1], found[2],
              found[3], required[0], required[1], required[2], required[3]);
  }
}

QMainWindow* KovCameraApp::CreateMainFrame() {
  auto* frame = new KovMainFrame(BuildCommandLine(m_arguments));
  return frame;
}

void KovCameraApp::BringMainWindowToFront() {
  if (!m_mainWindow) return;
  if (m_mainWindow->isMinimized()) m_mainWindow->showNormal();
  m_mainWindow->raise();
  m_mainWindow->activateWindow();
}

int KovCameraApp::ExitInstance() {
  // The main window goes before everything it shows (normally closing it ended the loop).
  delete m_mainWindow.data();

  IAppSubsystems& s = *m_subsystems;
  const int stage = GetStage();
  if (stage != 0) {
    s.DeleteEngine();
    s.DestroyDeviceNotificationWindow();
    s.DeleteCameras();
    if (stage > 10) {
      s.SaveSettings();
      s.SaveSystemConfig();
      SaveStdProfileSettings();
    }
    s.DeleteResultOutputs();
    s.DeleteDataFileTypes();
    m_defaultFieldCaptions.clear();
  }
  s.StopNetworkDiscovery();
  EmptyLogQueue();
  s.StopImageDispatcher();
  s.StopUsbProbe();

  s.PostImageSaverStop();
  PollUntil([&s] { return s.IsImageSaverStopped(); });

  const CPerfTime stamp;
  s.ReleaseDataFile();
  // Bounded: a job that never ends must not keep the program from ending.
  const QDeadlineTimer jobsDeadline(kBackgroundJobWaitMs);
  PollUntil([&s, &jobsDeadline] { return s.GetBackgroundJobCount() == 0 || jobsDeadline.hasExpired(); });
  if (const int left = s.GetBackgroundJobCount())
    ZvDebug::Output(QString::asprintf("Background jobs still running at exit: %d\n", left));
  ZvDebug::Output(QString::asprintf("Time to delete = %f\n", SecondsSince(stamp)));

  m_instanceChecker.reset();
  return 0;
}

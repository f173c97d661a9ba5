// Start-up and shut-down of the application object with the subsystems replaced by a
// recorder: the order of the steps, what each start-up end leaves to tear down, the
// default settings file, the single-instance check and the settings start-up reads.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <atomic>

#include <unistd.h>

#include "RecordingSubsystems.h"
#include "app/KovCameraApp.h"
#include "core/DefaultSettingsText.h"
#include "core/InstanceChecker.h"
#include "support/TestSupport.h"
#include "ui/main/KovMainFrame.h"

namespace {

const QStringList kAlwaysTeardown = {"StopNetworkDiscovery", "StopImageDispatcher", "StopUsbProbe",
                                     "PostImageSaverStop", "ReleaseDataFile"};

const QStringList kStartupCalls = {
    "StartImageDispatcher",
    "StartImageSaver",
    "SetLedDefaults 0 1 250",
    "SetVisionErrorMode 0",
    "ReadConfiguration ZVSystem.cfg ZentrovaSettings.cfg",
    "FillOcrEnginePool",
    "ApplyFineExposureCutoff",
    "RegisterCameraCallbacks",
    "StartUsbProbe",
    "CreateDeviceNotificationWindow",
    "QueueUsbProbes",
    "SetupSerialResults",
    "SetupTcpResults",
    "CreateEngine 0 parent",
    "StartNetworkDiscovery",
    "SetMachineIdLabel Machine Id: M7",
    "BindJobCameraRoutes",
    "PrepareJobCamerasDecoding",
    "SetEngineJob ",
    "UpdateRunState",
};

// An application whose main frame cannot be created.
class FrameFailingApp : public KovCameraApp {
 public:
  using KovCameraApp::KovCameraApp;

 protected:
  QMainWindow* CreateMainFrame() override { return nullptr; }
};

// Another instance of the program, published on a thread of its own so that this
// thread can ask it to come to the front.
class OtherInstance {
 public:
  explicit OtherInstance(const QString& key) {
    m_thread.start();
    m_context.moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        &m_context,
        [this, key] {
          m_checker = new CInstanceChecker(key);
          m_published = m_checker->PublishMainWindow([this] { ++activations; });
        },
        Qt::BlockingQueuedConnection);
  }
  ~OtherInstance() {
    QMetaObject::invokeMethod(&m_context, [this] { delete m_checker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
  }
  bool Published() const { return m_published; }
  std::atomic<int> activations{0};

 private:
  QThread m_thread;
  QObject m_context;
  CInstanceChecker* m_checker = nullptr;
  bool m_published = false;
};

class AppLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    m_key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
  }

  template <typename App = KovCameraApp>
  std::unique_ptr<App> MakeApp(const QStringList& args = {}) {
    auto app = std::make_unique<App>(&subs);
    app->SetProgramFolder(folder.Path());
    app->SetArguments(args);
    app->SetInstanceKey(m_key);
    // Every line also goes to the debug log file, which the tests read.
    app->ApplyDebugOptions(CDebugOptions{.toFile = true});
    return app;
  }

  QStringList LogFileLines() const {
    QStringList lines = QString::fromUtf8(folder.Read("ZentrovaLogFile.txt")).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  RecordingSubsystems subs;
  QString m_key;
  QTemporaryDir m_profile;
};

TEST_F(AppLifecycle, FullStartUpCallsEveryStepInOrderAndReachesStage40) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  EXPECT_EQ(app->GetStage(), 40);
  EXPECT_EQ(subs.calls, kStartupCalls);
  ASSERT_NE(app->GetMainWindow(), nullptr);
  EXPECT_TRUE(app->GetMainWindow()->isVisible());
  EXPECT_TRUE(app->HasView());
  EXPECT_EQ(app->PendingLogCount(), 0);
  EXPECT_EQ(boxes.Count(), 0);

  // The default settings file was written from the built-in text, and said so once the
  // configuration had been read.
  EXPECT_TRUE(app->WroteDefaultSettings());
  EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), GetDefaultSettingsText());
  const QStringList lines = LogFileLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], QString("Orlun Zentrova version %1.%2.%3.%4")
                          .arg(ZV_VERSION_MAJOR).arg(ZV_VERSION_MINOR).arg(ZV_VERSION_PATCH).arg(ZV_VERSION_TWEAK));
  EXPECT_EQ(lines[1], "No ZentrovaSettings configuration found.  A default file was created.");
  EXPECT_EQ(lines.count(lines[1]), 1);

  // 99 default field captions.
  ASSERT_EQ(app->GetDefaultFieldCaptions().size(), 99);
  EXPECT_EQ(app->GetDefaultFieldCaptions().first(), "Field 1");
  EXPECT_EQ(app->GetDefaultFieldCaptions().last(), "Field 99");

  subs.Clear();
  EXPECT_EQ(app->ExitInstance(), 0);
  EXPECT_EQ(subs.calls, QStringList({"DeleteEngine", "DestroyDeviceNotificationWindow", "DeleteCameras", "SaveSettings",
                                     "SaveSystemConfig", "DeleteResultOutputs", "DeleteDataFileTypes"}) +
                            kAlwaysTeardown);
  EXPECT_FALSE(app->HasView());
}

struct TeardownCase {
  int stage;
  QStringList calls;
};

TEST_F(AppLifecycle, ExitInstanceTearsDownOnlyWhatTheStageBuilt) {
  const QStringList guarded = {"DeleteEngine", "DestroyDeviceNotificationWindow", "DeleteCameras"};
  const QStringList rest = {"DeleteResultOutputs", "DeleteDataFileTypes"};
  const QStringList saves = {"SaveSettings", "SaveSystemConfig"};
  const TeardownCase cases[] = {
      {0, kAlwaysTeardown},
      {10, guarded + rest + kAlwaysTeardown},
      {20, guarded + saves + rest + kAlwaysTeardown},
      {30, guarded + saves + rest + kAlwaysTeardown},
      {40, guarded + saves + rest + kAlwaysTeardown},
  };
  for (const TeardownCase& c : cases) {
    SCOPED_TRACE(c.stage);
    subs.Clear();
    auto app = MakeApp();
    app->SetStage(c.stage);
    app->ExitInstance();
    EXPECT_EQ(subs.calls, c.calls);
  }
}

TEST_F(AppLifecycle, ShutDownWaitsForTheImageSaverAndBackgroundJobs) {
  subs.saverPollsUntilStopped = 3;
  subs.backgroundJobPolls = 2;
  zvtest::DebugOutputRecorder debug;
  auto app = MakeApp();
  app->ExitInstance();
  EXPECT_EQ(subs.saverPollsUntilStopped, 0);
  EXPECT_EQ(subs.backgroundJobPolls, 0);
  EXPECT_TRUE(debug.Contains("Time to delete = "));
}

TEST_F(AppLifecycle, UncreatableSettingsFileEndsStartUpAtStage0) {
  auto app = MakeApp({"-setup:missing/folder/ZentrovaSettings.cfg"});
  EXPECT_FALSE(app->InitInstance());
  EXPECT_EQ(app->GetStage(), 0);
  EXPECT_TRUE(subs.calls.isEmpty());
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts()[0], "|!!! Unable to create ZentrovaSettings configuration file. !!!");
  EXPECT_EQ(boxes.Shown_()[0].flags & 0xF0, unsigned(ZV_MB_ICONERROR));
  EXPECT_EQ(app->m_settingsPath, folder.File("missing/folder/ZentrovaSettings.cfg"));
  app->ExitInstance();
  EXPECT_EQ(subs.calls, kAlwaysTeardown);
}

TEST_F(AppLifecycle, ExistingSettingsFileIsReadNotReplaced) {
  const QByteArray mine = "; my settings\r\n[System]\r\nDecode.Threads=2\r\n";
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", mine));
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  EXPECT_FALSE(app->WroteDefaultSettings());
  EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), mine);
  EXPECT_FALSE(LogFileLines().contains("No ZentrovaSettings configuration found.  A default file was created."));
  app->ExitInstance();
}

TEST_F(AppLifecycle, UnreadableSettingsFileIsReportedAndNeverOverwritten) {
  // A settings path that names a folder, and (when the tests do not run as root, who
  // reads everything) a file without read permission.
  ASSERT_TRUE(folder.Write("AsFolder/keep.txt", "x"));
  QStringList settingsNames = {"AsFolder"};
  const QByteArray mine = "[System]\r\nDecode.Threads=2\r\n";
  if (geteuid() != 0) {
    ASSERT_TRUE(folder.Write("Locked.cfg", mine));
    ASSERT_TRUE(QFile::setPermissions(folder.File("Locked.cfg"), QFileDevice::WriteOwner));
    settingsNames << "Locked.cfg";
  }
  for (const QString& name : settingsNames) {
    SCOPED_TRACE(name.toStdString());
    subs.Clear();
    zvtest::ScriptedMessageBox localBoxes;
    auto app = MakeApp({"-setup:" + name});
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(app->GetStage(), 0);
    EXPECT_TRUE(subs.calls.isEmpty());
    ASSERT_EQ(localBoxes.Count(), 1);
    EXPECT_TRUE(localBoxes.Texts()[0].startsWith("Unable to read the ZentrovaSettings configuration file:"));
    EXPECT_TRUE(localBoxes.Texts()[0].contains(folder.File(name)));
    app->ExitInstance();
  }
  EXPECT_EQ(folder.Read("AsFolder/keep.txt"), "x");
  if (geteuid() != 0) {
    QFile::setPermissions(folder.File("Locked.cfg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(folder.Read("Locked.cfg"), mine);
  }
}

TEST_F(AppLifecycle, SecondInstanceBringsTheFirstToTheFrontAndEnds) {
  OtherInstance first(m_key);
  ASSERT_TRUE(first.Published());
  auto app = MakeApp();
  EXPECT_FALSE(app->InitInstance());
  EXPECT_TRUE(app->FoundPreviousInstance());
  EXPECT_EQ(app->GetStage(), 0);
  EXPECT_EQ(first.activations.load(), 1);
  // No configuration was read; the missing default file was still written.
  EXPECT_TRUE(subs.calls.isEmpty());
  EXPECT_TRUE(folder.Exists("ZentrovaSettings.cfg"));
  app->ExitInstance();
  EXPECT_EQ(subs.calls, kAlwaysTeardown);
}

TEST_F(AppLifecycle, FirstInstancePublishesItsWindowForLaterOnes) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  CInstanceChecker later(m_key);
  EXPECT_TRUE(later.FindPreviousInstance());
  app->ExitInstance();
  EXPECT_FALSE(later.FindPreviousInstance());
}

TEST_F(AppLifecycle, MainFrameFailureEndsStartUpAtStage20) {
  auto app = MakeApp<FrameFailingApp>();
  EXPECT_FALSE(app->InitInstance());
  EXPECT_EQ(app->GetStage(), 20);
  EXPECT_EQ(subs.calls, kStartupCalls.mid(0, kStartupCalls.indexOf("FillOcrEnginePool") + 2));
  subs.Clear();
  app->ExitInstance();
  EXPECT_TRUE(subs.calls.contains("SaveSettings"));
  EXPECT_TRUE(subs.calls.contains("DeleteEngine"));
}

TEST_F(AppLifecycle, SettingsSteerTheStartUpSteps) {
  subs.settings.maximumNumFields = 150;
  subs.settings.decodeThreads = 4;
  subs.settings.initialTab = 3;
  subs.settings.loadLastJob = true;
  subs.settings.lastJob = "/jobs/last.cjb";
  subs.settings.lastOperatorLogin = true;
  subs.settings.operators = QStringList{"Ann", "Bob"};
  subs.settings.sequentialRecordMode = true;
  subs.settings.tcpResultsEnabled = true;
  subs.settings.serialResultsEnabled = true;
  auto app = MakeApp({"/jobs/cmd.cjb"});
  ASSERT_TRUE(app->InitInstance());

  EXPECT_EQ(app->GetDefaultFieldCaptions().size(), 150);
  EXPECT_EQ(app->GetDefaultFieldCaptions().last(), "Field 150");
  EXPECT_EQ(app->GetOperator(), "Ann");
  EXPECT_TRUE(app->IsOperatorLoggedIn());
  const QStringList& c = subs.calls;
  EXPECT_EQ(c.indexOf("SetVisionThreadCount 4"), c.indexOf("FillOcrEnginePool") + 1);
  EXPECT_TRUE(c.contains("CreateEngine 1 parent"));
  EXPECT_LT(c.indexOf("CreateEngine 1 parent"), c.indexOf("SetEngineOperator Ann"));
  // The last job wins over the one on the command line.
  EXPECT_EQ(c.filter("OpenJob").join('|'), "OpenJob /jobs/last.cjb");
  EXPECT_EQ(c.indexOf("ShowTab 2") + 1, c.indexOf("SetEngineJob /jobs/last.cjb"));

  const QStringList lines = LogFileLines();
  for (const char* expected :
       {"Sequential record mode enabled.", "Operator \"Ann\" logged in (auto).",
        "Sequential Record Mode cannot be used with TCPIP communication",
        "Sequential Record Mode cannot be used with Serial communication"})
    EXPECT_EQ(lines.count(expected), 1) << expected;
  app->ExitInstance();
}

TEST_F(AppLifecycle, JobToOpenIsTheLastJobOrTheCommandLinesJob) {
  struct Case {
    bool loadLastJob;
    QString lastJob;
    QString expected;  // empty: no job opened
  };
  const Case cases[] = {
      {true, "/jobs/last.cjb", "/jobs/last.cjb"},
      {true, "", "/jobs/cmd.cjb"},
      {false, "/jobs/last.cjb", "/jobs/cmd.cjb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    subs = RecordingSubsystems();
    subs.settings.loadLastJob = c.loadLastJob;
    subs.settings.lastJob = c.lastJob;
    auto app = MakeApp({"-settings:line.ini", "/jobs/cmd.cjb"});
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(subs.calls.filter("OpenJob").join('|'), "OpenJob " + c.expected);
    EXPECT_TRUE(subs.calls.contains("SetEngineJob " + c.expected));
    EXPECT_EQ(app->m_lineSettingsPath, folder.File("line.ini"));
    EXPECT_TRUE(LogFileLines().contains(QString("Settings file set to: \"%1\"").arg(folder.File("line.ini"))));
    app->ExitInstance();
  }
}

TEST_F(AppLifecycle, DecodingLibraryCheckWarnsAndGoesOn) {
  struct Case {
    bool readable;
    std::array<int, 4> found;
    std::array<int, 4> required;
    QString box;  // empty: no box
  };
  const Case cases[] = {
      {false, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, "Unable to determine Decoding library version."},
      {true, {{6, 0, 2, 9}}, {{6, 0, 3, 0}}, "Invalid Decoding library version.\n\nPlease see the log"},
      {true, {{6, 1, 0, 0}}, {{6, 0, 3, 0}}, ""},
      {true, {{6, 0, 3, 0}}, {{6, 0, 3, 0}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.toStdString());
    subs = RecordingSubsystems();
    subs.libraryReadable = c.readable;
    subs.libraryVersion = c.found;
    subs.settings.decodingLibrary = c.required;
    zvtest::ScriptedMessageBox localBoxes;
    QFile::remove(folder.File("ZentrovaLogFile.txt"));
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->GetStage(), 40);
    EXPECT_EQ(localBoxes.Texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    if (c.readable && !c.box.isEmpty()) {
      EXPECT_TRUE(LogFileLines().contains("   Decoding library version: 6.0.2.9.  Expected: 6.0.3.0"));
    }
    app->ExitInstance();
  }
}

TEST_F(AppLifecycle, ClosingTheMainWindowWithdrawsTheView) {
  auto app = MakeApp();
  ASSERT_TRUE(app->InitInstance());
  QPointer<QMainWindow> frame = app->GetMainWindow();
  frame->close();
  EXPECT_TRUE(zvtest::WaitUntil([&] { return frame.isNull(); }));
  EXPECT_FALSE(app->HasView());
  auto* late = new CTextMsg;
  EXPECT_FALSE(app->PostToView(WM_APP_LOG, late));
  app->ExitInstance();
}

}  // namespace

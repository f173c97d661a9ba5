// Start-up and shut-down with the program's own subsystems on a temporary program
// folder: the default settings file written at the first start, the sections it lacks
// appended at the first exit, nothing changed by the next run, and the user-interface
// state file written at every exit; configuration files that cannot be read are reported
// and kept; a signal during start-up lets no message box wait.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <csignal>

#include "app/KovCameraApp.h"
#include "app/SignalCloser.h"
#include "core/AppCore.h"
#include "core/PrivateProfile.h"
#include "core/SerialPort.h"
#include "core/Settings.h"
#include "core/SettingsTestSupport.h"
#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"

namespace {

QByteArray CoreData(const char* name) {
  // The expected files of the settings tests, beside them.
  QFile f(QDir::cleanPath(QStringLiteral(ZV_TEST_DATA_DIR "/../../core/data/") + QLatin1String(name)));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

class ConfigurationStart : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path());
    m_key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
    // The engine's default line file puts a controller on COM1: no test may open the
    // machine's real serial ports, so COM1..COM8 lead nowhere here.
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvtest-com"));
  }
  void TearDown() override {
    for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  }

  // One whole run of the program: start-up, then shut-down.
  void Run(const std::function<void(KovCameraApp&)>& whileRunning = {}, const QStringList& arguments = {}) {
    KovCameraApp app;
    app.SetProgramFolder(folder.Path());
    app.SetArguments(arguments);
    app.SetInstanceKey(m_key);
    ASSERT_TRUE(app.InitInstance());
    if (whileRunning) whileRunning(app);
    app.ExitInstance();
  }

  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  QTemporaryDir m_profile;
  QString m_key;
};

// The lines of the log window of a running program.
QStringList LogLines(KovCameraApp& app) {
  QStringList out;
  auto* frame = qobject_cast<KovMainFrame*>(app.GetMainWindow());
  CLogWnd* log = frame ? frame->GetView()->GetLogWnd() : nullptr;
  for (int i = 0; log && i < log->GetStoredLines(); ++i) out << log->GetLineText(i);
  return out;
}

// Passes every box on to the test's scripted boxes, and on the first one stands for an
// operator who sends SIGTERM while that box is on screen.
class SignalAtFirstBox : public IMessageBoxService {
 public:
  explicit SignalAtFirstBox(IMessageBoxService* next) : m_next(next) { ZvSetMessageBoxService(this); }
  void SetCloser(CSignalCloser* closer) { m_closer = closer; }
  ~SignalAtFirstBox() override {
    if (ZvGetMessageBoxService() == this) ZvSetMessageBoxService(m_next);
  }
  int Show(const QString& text, const QString& caption, unsigned flags) override {
    const int answer = m_next->Show(text, caption, flags);
    if (!m_raised) {
      m_raised = true;
      ::raise(SIGTERM);
      EXPECT_TRUE(zvtest::WaitUntil([&] { return m_closer->CloseRequested(); }));
    }
    return answer;
  }

 private:
  IMessageBoxService* m_next;
  CSignalCloser* m_closer = nullptr;
  bool m_raised = false;
};

}  // namespace

TEST_F(ConfigurationStart, FirstStartWritesDefaultsFirstExitAppendsSecondRunChangesNothing) {
  Run([&](KovCameraApp& app) {
    EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), CoreData("ZentrovaSettings.default.cfg"));
    // The configuration read at start-up is the default text's.
    EXPECT_EQ(app.GetSettings().CameraDefaults.Exposure, 300);
    EXPECT_EQ(app.GetSettings().FileDataTypes.CurrentType()->FileType, CDataFileDefinition::OneUp);
    EXPECT_EQ(app.GetDefaultFieldCaptions().size(), 99);
    EXPECT_EQ(app.GetSystemConfig().SaveImageDir, QDir(folder.Path()).filePath("Images"));
  });
  EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), CoreData("ZentrovaSettings.firstexit.cfg"));
  const QByteArray state = folder.Read("ZVSystem.cfg");
  EXPECT_TRUE(state.startsWith("[System]\r\nLastJob=\r\nSaveImageDir=" + QDir(folder.Path()).filePath("Images").toUtf8() +
                               "\r\n"));
  EXPECT_TRUE(state.contains("\r\nToolbarVersion=2\r\n"));

  Run([&](KovCameraApp& app) { app.GetSystemConfig().Operators = QStringList{"ann"}; });
  EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), CoreData("ZentrovaSettings.firstexit.cfg"));
  EXPECT_TRUE(folder.Read("ZVSystem.cfg").contains("\r\nOperator0=ann\r\n"));
  // The only message of both runs: the tracking engine's, at the first start, naming the
  // line files it wrote from their templates.
  ASSERT_EQ(boxes.Count(), 1) << boxes.Texts().join("\n").toStdString();
  EXPECT_TRUE(boxes.Texts()[0].contains(folder.File("Settings.ini"))) << boxes.Texts()[0].toStdString();
  EXPECT_TRUE(boxes.Texts()[0].contains(folder.File("IoSetup.ini"))) << boxes.Texts()[0].toStdString();
  EXPECT_TRUE(folder.Exists("Settings.ini"));
  EXPECT_TRUE(folder.Exists("IoSetup.ini"));
}

// A disk that is full at exit: the user-interface state file cannot be written. The
// previous file stays and the operator is told which file and why.
TEST_F(ConfigurationStart, AStateFileThatCannotBeSavedAtExitIsReported) {
  Run();
  const QByteArray state = folder.Read("ZVSystem.cfg");
  ASSERT_GT(state.size(), 64);
  const int before = boxes.Count();
  {
    KovCameraApp app;
    app.SetProgramFolder(folder.Path());
    app.SetInstanceKey(m_key);
    ASSERT_TRUE(app.InitInstance());
    app.GetSystemConfig().Operators = QStringList{"cleo"};
    zvtest::FileSizeLimit full(64);
    ASSERT_TRUE(full.IsSet());
    app.ExitInstance();
  }
  EXPECT_EQ(folder.Read("ZVSystem.cfg"), state);
  const QStringList shown = boxes.Texts().mid(before);
  ASSERT_EQ(shown.size(), 1) << shown.join("\n").toStdString();
  EXPECT_TRUE(shown[0].startsWith("The user-interface state file could not be saved.")) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(folder.File("ZVSystem.cfg"))) << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains("File too large")) << shown[0].toStdString();
}

TEST_F(ConfigurationStart, LimitsBeyondTheIndexAreClampedBeforeStartUpUsesThem) {
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", "[System]\r\nFile.MaximumNumFields=70000\r\n"));
  Run([&](KovCameraApp& app) {
    EXPECT_EQ(DataFileLimits().MaximumNumFields, 32767);
    EXPECT_EQ(app.GetDefaultFieldCaptions().size(), 32767);
    EXPECT_EQ(app.GetDefaultFieldCaptions().last(), "Field 32767");
  });
}

TEST_F(ConfigurationStart, FilesThatAreNotEightBitTextAreReportedAtStartAndKeptAtExit) {
  const QString stateText = "[System]\r\nLastJob=/jobs/line1.job\r\nOperator0=ann\r\n"
                            "[UI]\r\nWinSave0=1,10,20,640,480,0\r\n";
  const std::vector<RefusedText> settingsForms = RefusedTexts("[System]\r\nMaxCameras=4\r\n");
  const std::vector<RefusedText> stateForms = RefusedTexts(stateText);
  for (size_t i = 0; i < settingsForms.size(); ++i) {
    SCOPED_TRACE(settingsForms[i].name);
    ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", settingsForms[i].bytes));
    ASSERT_TRUE(folder.Write("ZVSystem.cfg", stateForms[i].bytes));
    zvtest::DebugOutputRecorder debug;
    Run([&](KovCameraApp& app) {
      EXPECT_EQ(app.GetSettings().System.MaxCameras, 6);
      EXPECT_TRUE(app.GetSystemConfig().Operators.isEmpty());
      const QString lines = LogLines(app).join("\n");
      EXPECT_TRUE(lines.contains(QString("Settings file \"%1\" ").arg(folder.File("ZentrovaSettings.cfg"))))
          << lines.toStdString();
      EXPECT_TRUE(lines.contains(settingsForms[i].reason)) << lines.toStdString();
      EXPECT_TRUE(lines.contains(QString("User-interface state file \"%1\" ").arg(folder.File("ZVSystem.cfg"))))
          << lines.toStdString();
      app.GetSystemConfig().Operators = QStringList{"bob"};
    });
    EXPECT_EQ(folder.Read("ZentrovaSettings.cfg"), settingsForms[i].bytes);
    EXPECT_EQ(folder.Read("ZVSystem.cfg"), stateForms[i].bytes);
    EXPECT_TRUE(debug.Contains(QString("Settings file \"%1\" could not be read (").arg(folder.File("ZentrovaSettings.cfg"))));
    EXPECT_TRUE(debug.Contains(QString("User-interface state file \"%1\" could not be read (").arg(folder.File("ZVSystem.cfg"))));
  }
}

TEST_F(ConfigurationStart, LineFilesAreParsedOncePerChangeOnDisk) {
  quint64 before = ZvProfile::ParseCount();
  Run();  // writes Settings.ini and IoSetup.ini from their templates, then reads every key
  EXPECT_EQ(ZvProfile::ParseCount() - before, 2u);
  before = ZvProfile::ParseCount();
  Run();  // neither file changed
  EXPECT_EQ(ZvProfile::ParseCount() - before, 0u);
  ASSERT_TRUE(folder.Write("Settings.ini", folder.Read("Settings.ini").replace("Auto Print Mode=", "Auto Print Mode=2")));
  before = ZvProfile::ParseCount();
  Run();
  EXPECT_EQ(ZvProfile::ParseCount() - before, 1u);
}

TEST_F(ConfigurationStart, ALineFileThatCannotBeWrittenIsNotAnnouncedAsCreated) {
  // Settings.ini is there (its controller on a loopback address where nothing listens);
  // IoSetup.ini is to go into a folder that does not exist.
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.91\r\n"));
  const QString ioSetup = folder.File("missing/IoSetup.ini");
  Run({}, {"-iosetup:" + ioSetup});
  EXPECT_FALSE(QFileInfo::exists(ioSetup));
  ASSERT_EQ(boxes.Count(), 1) << boxes.Texts().join("\n").toStdString();
  EXPECT_EQ(boxes.Texts()[0], QString("Error creating default %1 file!").arg(ioSetup));
}

TEST_F(ConfigurationStart, OneSignalDuringStartUpLetsNoLaterBoxWait) {
  // Two boxes at this start: the engine's note on the line files it wrote, then the
  // decoding library that is older than the settings ask for.
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", "[Versions]\r\nDecodingLibrary=99.0.0.0\r\n"));
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.91\r\n"));
  struct Case {
    const char* when;
    bool beforeStartUp;
    int shown;  // boxes that reach the screen
  } cases[] = {{"before the first box", true, 0}, {"while the first box is on screen", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    QFile::remove(folder.File("IoSetup.ini"));  // the engine's note comes at every run
    const int shownBefore = boxes.Count();
    zvtest::DebugOutputRecorder debug;
    // Built before the closer, so that the closer, ending first, hands the boxes back to it.
    SignalAtFirstBox signalAtFirst(&boxes);
    CSignalCloser closer;
    ASSERT_TRUE(closer.Install());
    signalAtFirst.SetCloser(&closer);
    if (c.beforeStartUp) {
      ::raise(SIGTERM);
      ASSERT_TRUE(zvtest::WaitUntil([&] { return closer.CloseRequested(); }));
    }
    Run([&](KovCameraApp& app) {
      // What the program's entry does after start-up: the window closes at once.
      QPointer<QMainWindow> frame = app.GetMainWindow();
      closer.SetWindow(frame);
      EXPECT_TRUE(zvtest::WaitUntil([&] { return frame.isNull() || !frame->isVisible(); }));
    });
    EXPECT_EQ(boxes.Count() - shownBefore, c.shown) << boxes.Texts().join("\n").toStdString();
    EXPECT_TRUE(debug.Contains("Message box not shown, the program is closing: Invalid Decoding library version."))
        << debug.Text().toStdString();
  }
}

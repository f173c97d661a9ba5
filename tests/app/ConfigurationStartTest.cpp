// Start-up and shut-down with the program's own subsystems on a temporary program
// folder: the default settings file written at the first start, the sections it lacks
// appended at the first exit, nothing changed by the next run, and the user-interface
// state file written at every exit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include "app/KovCameraApp.h"
#include "core/AppCore.h"
#include "core/SerialPort.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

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
  void Run(const std::function<void(KovCameraApp&)>& whileRunning = {}) {
    KovCameraApp app;
    app.SetProgramFolder(folder.Path());
    app.SetArguments({});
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

TEST_F(ConfigurationStart, LimitsBeyondTheIndexAreClampedBeforeStartUpUsesThem) {
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", "[System]\r\nFile.MaximumNumFields=70000\r\n"));
  Run([&](KovCameraApp& app) {
    EXPECT_EQ(DataFileLimits().MaximumNumFields, 32767);
    EXPECT_EQ(app.GetDefaultFieldCaptions().size(), 32767);
    EXPECT_EQ(app.GetDefaultFieldCaptions().last(), "Field 32767");
  });
}

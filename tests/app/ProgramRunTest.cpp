// The built program starts, shows its window and ends cleanly on SIGTERM or SIGINT,
// running its whole shut-down; one signal also ends a start-up that shows message boxes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

// Runs the program on the job in the folder (its program folder, home and profile) until
// the job's run log appears, then ends it with SIGTERM. Its exit code (-1 when it did not
// start, make the log or end) and its standard error.
int RunJobToSigterm(const zvtest::TempProgramFolder& folder, const QString& job, QString* errors) {
  QProcess program;
  program.setProcessEnvironment(zvtest::ProgramEnvironment(folder));
  program.start(ProgramPath(), {folder.File(job)});
  if (!program.waitForStarted(zvtest::kPatientMs)) return -1;
  const QString log = job.left(job.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".log");
  const bool logged = zvtest::WaitUntil([&] { return folder.Exists(log); });
  ::kill(pid_t(program.processId()), SIGTERM);
  const bool ended = program.waitForFinished(zvtest::kPatientMs);
  *errors = QString::fromUtf8(program.readAllStandardError());
  return logged && ended && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

class ProgramRun : public ::testing::TestWithParam<int> {};

TEST_P(ProgramRun, EndsCleanlyOnSignal) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  // The default line file puts a controller on COM1, the machine's real serial port: this
  // run's controller is on a loopback address where nothing listens instead.
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.91\r\n"));
  program.setProcessEnvironment(env);
  program.start(ProgramPath(), {});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  // The default settings file appears early in start-up; a signal that comes before the
  // window exists closes it as soon as it is shown.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return folder.Exists("ZentrovaSettings.cfg"); }));
  ::kill(pid_t(program.processId()), GetParam());
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardError().contains("Time to delete = "));
}

TEST_P(ProgramRun, OneSignalEndsAStartUpThatWouldWaitForMessageBoxes) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.91\r\n"));
  // Two boxes that nobody answers come late in start-up: IoSetup.ini cannot be created
  // (its folder does not exist), and the decoding library is older than the settings ask.
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", "[Versions]\r\nDecodingLibrary=99.0.0.0\r\n"));
  // A user-interface state file in UTF-16: reported early in start-up, before either box.
  QByteArray wide("\xFF\xFE", 2);
  for (char c : QByteArray("[System]\r\nOperator0=ann\r\n")) wide += QByteArray(1, c) + QByteArray(1, '\0');
  ASSERT_TRUE(folder.Write("ZVSystem.cfg", wide));
  program.setProcessEnvironment(env);
  program.start(ProgramPath(), {"-iosetup:" + folder.File("missing/IoSetup.ini")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  QByteArray errors;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    errors += program.readAllStandardError();
    return errors.contains("User-interface state file");
  })) << errors.constData();
  ::kill(pid_t(program.processId()), GetParam());
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs)) << "still running after one signal";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  errors += program.readAllStandardError();
  EXPECT_TRUE(errors.contains("Message box not shown, the program is closing: Invalid Decoding library version."))
      << errors.constData();
  EXPECT_TRUE(errors.contains("Time to delete = ")) << errors.constData();
  EXPECT_EQ(folder.Read("ZVSystem.cfg"), wide);
}

// The program runs a job from start to exit: the job named on the command line opens, the
// engine writes the run log (with its header) and the success log beside the job, and
// SIGTERM ends the program with the configuration saved and the job file untouched.
TEST(ProgramRunJob, RunsAJobFromStartToExit) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.94\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  ASSERT_TRUE(folder.Write("data.txt", "A1,Ann\nB2,Bob\n"));
  const QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n[File]\r\nUsed=1\r\nDataFile=" +
                         folder.File("data.txt").toUtf8() +
                         "\r\n[Camera.0]\r\nType=0\r\nNumber=1\r\nTrigger=1\r\nSerial=31\r\nSearchRectInTools=1\r\n"
                         "NumTools=1\r\n[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Key\r\n"
                         "[MasterTool]\r\nMasterToolName=Key\r\n";
  ASSERT_TRUE(folder.Write("line.cjb", job));

  QProcess program;
  program.setProcessEnvironment(zvtest::ProgramEnvironment(folder));  // the profile stays in the folder
  program.start(ProgramPath(), {folder.File("line.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  // The run log appears once start-up has told the engine the job.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return folder.Exists("line.log") && folder.Exists("line.oks"); }))
      << program.readAllStandardError().toStdString();
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAllStandardError().contains("Time to delete = "));

  EXPECT_EQ(folder.Read("line.cjb"), job) << "an unedited job is not rewritten";
  // The run log's header as expected, with the moment of its creation left open.
  QString runLog = QString::fromUtf8(folder.Read("line.log"));
  runLog.replace(QRegularExpression("Create Date: \\d\\d/\\d\\d/\\d\\d\r\n"), "Create Date: %DATE%\r\n");
  runLog.replace(QRegularExpression("Create Time: \\d\\d:\\d\\d:\\d\\d\r\n"), "Create Time: %TIME%\r\n");
  QFile header(QStringLiteral(ZV_TEST_DATA_DIR "/RunLogHeader.log"));
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  QString expected = QString::fromUtf8(header.readAll());
  expected.replace("%VERSION%", QString::asprintf("%d.%d.%d.%d", ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH,
                                                  ZV_VERSION_TWEAK));
  expected.replace("%PATH%", folder.File("line.log"));
  EXPECT_EQ(runLog.toStdString(), expected.toStdString());
  EXPECT_TRUE(folder.Exists("line.oks"));
  QFile settings(QStringLiteral(ZV_TEST_DATA_DIR "/../../core/data/ZentrovaSettings.firstexit.cfg"));
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_EQ(folder.Read("ZentrovaSettings.cfg").toStdString(), settings.readAll().toStdString());
  EXPECT_TRUE(folder.Read("ZVSystem.cfg").contains("\r\nLastJob=" + folder.File("line.cjb").toUtf8() + "\r\n"));
}

// Saves killed between writing their temporary file and renaming it leave that file
// behind ("<name>.XXXXXX"). The program removes them when it opens or saves the file
// again, and leaves alone the files that only look alike.
TEST(ProgramRunJob, LeftoversOfKilledSavesAreRemoved) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.95\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  const QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n";
  ASSERT_TRUE(folder.Write("mailing.cjb", job));
  const QStringList leftovers = {"mailing.cjb.xyfRsw", "mailing.cjb.Q7x2L9", "ZVSystem.cfg.KVfqvd",
                                 "ZVSystem.cfg.00c1Aa", "ZentrovaSettings.cfg.wXbUSn", "Settings.ini.cyZQJk"};
  const QStringList kept = {"mailing.cjb.backup", "mailing.cjb.Q7x2", "other.cjb.xyfRsw"};
  for (const QString& name : leftovers + kept) ASSERT_TRUE(folder.Write(name, job));
  QString errors;
  ASSERT_EQ(RunJobToSigterm(folder, "mailing.cjb", &errors), 0) << errors.toStdString();
  for (const QString& name : leftovers) EXPECT_FALSE(folder.Exists(name)) << name.toStdString();
  for (const QString& name : kept) EXPECT_EQ(folder.Read(name), job) << name.toStdString();
  EXPECT_EQ(folder.Read("mailing.cjb"), job);
}

// A job whose path has characters code page 1252 cannot hold opens and runs; at exit its
// path cannot be the last job of the user-interface state file (8-bit text in that page):
// it is not written there as "?" (the next start would not find that job), the last job
// read at start-up (none here) stays, and the operator is told which path was not kept.
TEST(ProgramRunJob, AJobPathBeyondTheCodePageIsNotKeptAsQuestionMarks) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.96\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));
  const QString job = QString::fromUtf8("łódź job ✓.cjb");
  ASSERT_TRUE(folder.Write(job, "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=0\r\n"));
  QString errors;
  ASSERT_EQ(RunJobToSigterm(folder, job, &errors), 0) << errors.toStdString();
  const QByteArray config = folder.Read("ZVSystem.cfg");
  EXPECT_FALSE(config.contains('?')) << config.constData();
  EXPECT_TRUE(config.contains("[System]\r\nLastJob=\r\n")) << config.constData();
  EXPECT_TRUE(errors.contains("cannot keep these values")) << errors.toStdString();
  EXPECT_TRUE(errors.contains("Last job \"" + folder.File(job) + "\"")) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramRun, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

}  // namespace

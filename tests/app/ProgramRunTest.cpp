// The built program starts, shows its window and ends cleanly on SIGTERM or SIGINT,
// running its whole shut-down; one signal also ends a start-up that shows message boxes.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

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
  ASSERT_TRUE(program.waitForStarted(10000));
  // The default settings file appears early in start-up; a signal that comes before the
  // window exists closes it as soon as it is shown.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return folder.Exists("ZentrovaSettings.cfg"); }, 10000));
  ::kill(pid_t(program.processId()), GetParam());
  ASSERT_TRUE(program.waitForFinished(10000));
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
  ASSERT_TRUE(program.waitForStarted(10000));
  QByteArray errors;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    errors += program.readAllStandardError();
    return errors.contains("User-interface state file");
  }, 10000)) << errors.constData();
  ::kill(pid_t(program.processId()), GetParam());
  ASSERT_TRUE(program.waitForFinished(20000)) << "still running after one signal";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  errors += program.readAllStandardError();
  EXPECT_TRUE(errors.contains("Message box not shown, the program is closing: Invalid Decoding library version."))
      << errors.constData();
  EXPECT_TRUE(errors.contains("Time to delete = ")) << errors.constData();
  EXPECT_EQ(folder.Read("ZVSystem.cfg"), wide);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramRun, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

}  // namespace

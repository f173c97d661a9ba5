// The built program tracks pieces on sensor events from its I/O controller: a
// controller played over TCP on loopback by the test sends input events, and the
// program's trace shows the pieces entering slot 1, moving on and leaving the line.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>

#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

// One controller-to-host frame: message id, tick, E1, E2 = 0, payload p0.
QByteArray Frame(int id, int tick, int p0) {
  QByteArray f(32, '\0');
  const int words[] = {id, tick, 0, 0, p0};
  for (int i = 0; i < 5; ++i) {
    f[2 * i] = char((words[i] >> 8) & 0xFF);
    f[2 * i + 1] = char(words[i] & 0xFF);
  }
  return f;
}

TEST(EngineProgramRun, SensorEventsFromTheControllerMovePiecesThroughTheLine) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  QTcpServer controller;
  ASSERT_TRUE(controller.listen(QHostAddress("127.0.14.30"), 10001));
  ASSERT_TRUE(folder.Write("Settings.ini",
                           "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.14.30\r\n"
                           "[System]\r\nNum Slots=3\r\n"
                           "[Debug]\r\nEnabled=1\r\nShow Timestamps=0\r\nDebug Filename=trace.txt\r\nDebug Folder=" +
                               QString(folder.Path() + "/").toLatin1() +
                               "\r\n[Slot 1]\r\nShift Sensor=7\r\n[Slot 2]\r\nShift Sensor=7\r\n[Slot 3]\r\nShift Sensor=7\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[Version]\r\n"));  // a missing one would stop start-up at its message
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  program.setProcessEnvironment(env);
  program.start(ProgramPath(), {});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return controller.hasPendingConnections(); }));
  QTcpSocket* link = controller.nextPendingConnection();
  for (int tick = 1; tick <= 4; ++tick) link->write(Frame(0x2004, tick, 7));
  link->flush();
  auto trace = [&] { return QString::fromUtf8(folder.Read("trace.txt")); };
  ASSERT_TRUE(zvtest::WaitUntil([&] { return trace().count("New Piece inserted in slot 1") == 4; }))
      << trace().toStdString();
  // The first piece reached slot 3 at the third event and was still there at the fourth.
  EXPECT_TRUE(trace().contains("Piece \"\" at Slot 3 (slot 3) was jammed/removed")) << trace().toStdString();
  EXPECT_TRUE(trace().contains("Piece in slot 3 logged as failed: \"\""));
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace

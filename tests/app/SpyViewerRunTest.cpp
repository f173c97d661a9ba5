// The running program finds a spy-window viewer listening on its local socket and sends
// it the debug trace.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include "support/SpyReader.h"
#include "support/TestSupport.h"

TEST(SpyViewerRun, ProgramTraceReachesTheViewer) {
  const QString programPath = QCoreApplication::applicationDirPath() + "/../zentrova";
  if (!QFileInfo::exists(programPath)) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  zvtest::TempProgramFolder runtime;  // the user's runtime folder, where the viewer listens
  zvtest::SpyReader viewer(runtime.File("Lum-Spy Window"));
  ASSERT_TRUE(viewer.IsListening());

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("XDG_RUNTIME_DIR", runtime.Path());
  // Tracing is on by default; the controller sits on a loopback address where nothing
  // listens, so the run keeps off the machine's serial ports.
  ASSERT_TRUE(folder.Write("Settings.ini",
                           "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.91\r\n"
                           "[Debug]\r\nEnabled=1\r\nMask=3\r\n"));
  program.setProcessEnvironment(env);
  program.start(programPath, {});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));
  EXPECT_TRUE(viewer.WaitForLine(QStringLiteral("Debug Mask = 3 (0x3)"), zvtest::kPatientMs));
  EXPECT_EQ(viewer.Connections(), 1);
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitCode(), 0);
}

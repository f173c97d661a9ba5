// The built program with ZV_USB_SIM naming a folder of simulated cameras: at start-up it
// probes the camera there and takes it (its driver version is then checked), a camera
// plugged in while it runs is probed through the device notifications, a camera pulled
// out is let go, and the program still ends cleanly.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "peers/SimUsbCamera.h"
#include "support/TestSupport.h"

namespace {

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

QByteArray Req(std::initializer_list<int> bytes) {
  QByteArray r(64, '\0');
  int i = 0;
  for (int b : bytes) r[i++] = char(b);
  return r;
}

TEST(UsbProgramRun, ProbesSimulatedCamerasAtStartAndOnArrival) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  QTemporaryDir cameras;
  zvtest::SimUsbCamera first(cameras.path(), QStringLiteral("cam0"), 501);
  ASSERT_TRUE(zvtest::WritePgm(cameras.filePath(QStringLiteral("frame.pgm")),
                               QByteArray(zvtest::SimUsbCamera::kFrameBytes, char(128))));
  EXPECT_EQ(first.LoadImageFiles(cameras.path()), 1);

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("ZV_USB_SIM", cameras.path());
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.92\r\n"));
  // Both line files present: start-up shows no message box of its own.
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[GigE Cameras]\r\n"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(ProgramPath(), {});
  ASSERT_TRUE(program.waitForStarted(10000));

  // The start-up probe: serial, firmware, identifier, probe register.
  const std::vector<QByteArray> probe = {Req({0xEC}), Req({0xEF}), Req({0xEA}), Req({0xE6, 0x48, 7, 0x02, 0x98})};
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first.Requests().size() >= 4; }, 20000));
  EXPECT_EQ(first.Requests(), probe);
  // The view handed the probed device to the connect handler, which checks the driver.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first.VersionRequestCount() == 1; }, 10000));

  // A second camera plugged in while the program runs is probed too; no second driver
  // check in the same run.
  auto second = std::make_unique<zvtest::SimUsbCamera>(cameras.path(), QStringLiteral("cam1"), 502);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return second->Requests().size() >= 4; }, 10000));
  EXPECT_EQ(second->Requests(), probe);

  // Pulled out again: the program lets its available camera go.
  second.reset();
  // A camera refused for its firmware leaves the program running.
  auto old = std::make_unique<zvtest::SimUsbCamera>(cameras.path(), QStringLiteral("cam2"), 503);
  old->SetFirmware(4, 0, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return old->Requests().size() >= 2; }, 10000));
  zvtest::ProcessEvents();
  EXPECT_EQ(old->Requests().size(), 2u);
  EXPECT_EQ(program.state(), QProcess::Running);

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(program.readAll().contains("Time to delete = "));
  EXPECT_EQ(first.VersionRequestCount(), 1);
  EXPECT_TRUE(first.Faults().isEmpty()) << first.Faults().join('\n').toStdString();
}

}  // namespace

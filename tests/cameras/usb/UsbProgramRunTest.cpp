// The built program with ZV_USB_SIM naming a folder of simulated cameras: at start-up it
// probes the camera there and takes it (its driver version is then checked), a camera
// plugged in while it runs is probed through the device notifications, a camera pulled
// out is let go, and the program still ends cleanly.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "peers/SimUsbCamera.h"
#include "support/TestSupport.h"
#include "vision/SymbolRenderer.h"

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
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));

  // The start-up probe: serial, firmware, identifier, probe register.
  const std::vector<QByteArray> probe = {Req({0xEC}), Req({0xEF}), Req({0xEA}), Req({0xE6, 0x48, 7, 0x02, 0x98})};
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first.Requests().size() >= 4; }));
  EXPECT_EQ(first.Requests(), probe);
  // The view handed the probed device to the connect handler, which checks the driver.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first.VersionRequestCount() == 1; }));

  // A second camera plugged in while the program runs is probed too; no second driver
  // check in the same run.
  auto second = std::make_unique<zvtest::SimUsbCamera>(cameras.path(), QStringLiteral("cam1"), 502);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return second->Requests().size() >= 4; }));
  EXPECT_EQ(second->Requests(), probe);

  // Pulled out again: the program lets its available camera go.
  second.reset();
  // A camera refused for its firmware leaves the program running.
  auto old = std::make_unique<zvtest::SimUsbCamera>(cameras.path(), QStringLiteral("cam2"), 503);
  old->SetFirmware(4, 0, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return old->Requests().size() >= 2; }));
  zvtest::ProcessEvents();
  EXPECT_EQ(old->Requests().size(), 2u);
  EXPECT_EQ(program.state(), QProcess::Running);

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  const QByteArray output = program.readAll();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.right(4000).constData();
  EXPECT_EQ(program.exitCode(), 0) << output.right(6000).constData();
  EXPECT_TRUE(output.contains("Time to delete = "));
  EXPECT_EQ(first.VersionRequestCount(), 1);
  EXPECT_TRUE(first.Faults().isEmpty()) << first.Faults().join('\n').toStdString();
}

// A job with the simulated camera and a Data Matrix tool: the camera's pictures go through
// the dispatcher to the tool, and its reads reach a TCP results client as the pass text.
TEST(UsbProgramRun, FramesReachADataMatrixToolAndItsReadsATcpClient) {
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  QTemporaryDir cameras;
  zvtest::SymbolRenderOptions options;
  options.text = "ZV-0815";
  options.moduleSize = 5;
  zvtest::RenderedSymbol symbol;
  ASSERT_TRUE(zvtest::RenderSymbol(options, symbol)) << symbol.error;
  ASSERT_EQ(symbol.frame.total(), size_t(zvtest::SimUsbCamera::kFrameBytes));
  const QByteArray pixels(reinterpret_cast<const char*>(symbol.frame.data), zvtest::SimUsbCamera::kFrameBytes);
  ASSERT_TRUE(zvtest::WritePgm(cameras.filePath(QStringLiteral("frame.pgm")), pixels));
  zvtest::SimUsbCamera camera(cameras.path(), QStringLiteral("cam0"), 601);
  ASSERT_EQ(camera.LoadImageFiles(cameras.path()), 1);

  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.12.9\r\n"));
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[GigE Cameras]\r\n"));
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg",
                           "[TCPResults]\r\nEnable=1\r\nLogConfig=0\r\nServerPortNo=" + QByteArray::number(port) +
                               "\r\nCamera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\r\n"
                               "Camera.1.FailResult=[CameraNum]:F:[x0d]\r\nCamera.1.ExternalDecodesOnly=0\r\n"));
  const cv::Rect r = symbol.searchRect;
  // The tool's time-out is far beyond a read of this clear code: a busy machine must not
  // turn a read into a failed one.
  const QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n[Camera.0]\r\nType=0\r\n"
                         "Number=1\r\nTrigger=0\r\nSerial=601\r\nDecode=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
                         "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=60000\r\n"
                         "Tool.SearchRectActive=1\r\nTool.SearchRect=" +
                         QByteArray::number(r.x) + "," + QByteArray::number(r.y) + "," + QByteArray::number(r.width) +
                         "," + QByteArray::number(r.height) + "\r\nDM.AutoLightDark=1\r\n";
  ASSERT_TRUE(folder.Write("usb.cjb", job));

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("ZV_USB_SIM", cameras.path());
  env.insert("HOME", folder.Path());
  env.insert("XDG_CONFIG_HOME", folder.File("profile"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(ProgramPath(), {folder.File("usb.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));

  QTcpSocket client;
  QByteArray output;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    output += program.readAll();
    if (client.state() == QAbstractSocket::ConnectedState) return true;
    client.abort();
    client.connectToHost(QHostAddress::LocalHost, port);
    return client.waitForConnected(200);
  })) << output.constData();
  // The free-running camera keeps sending pictures; each read goes to the client.
  QByteArray got;
  const bool read = zvtest::WaitUntil([&] {
    output += program.readAll();
    got += client.readAll();
    return got.contains("1:P:ZV-0815\r");
  });
  EXPECT_TRUE(read) << "received: " << got.left(200).constData() << "\n" << output.right(2000).constData();
  EXPECT_FALSE(got.contains("1:F:")) << got.left(200).constData();

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(camera.Faults().isEmpty()) << camera.Faults().join('\n').toStdString();
}

}  // namespace

// The built program with simulated network cameras on loopback (discovery moved to a
// port of the test's own with ZV_GIGE_PORT): the camera is discovered, written into
// IoSetup.ini, connected, attached to the job camera and started; its frames reach the
// Data Matrix tool and the reads a TCP results client. The camera is then unplugged and
// plugged in again: it is taken back and reads arrive again. The same for a 2K
// line-scan camera whose image stream drops 1 % of its packets.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>

#include "peers/SimNetworkCamera.h"
#include "support/TestSupport.h"
#include "vision/SymbolRenderer.h"

namespace {

using zvtest::SimNetworkCamera;
using zvtest::WaitUntil;

QString ProgramPath() { return QCoreApplication::applicationDirPath() + "/../zentrova"; }

struct Case {
  const char* name;
  char kind;
  const char* address;
  uint32_t serial;
  int width, height;
  double drop;
  const char* jobCamera;
};

class GigEProgramRun : public ::testing::TestWithParam<Case> {};

TEST_P(GigEProgramRun, FoundReadLostAndFoundAgain) {
  const Case& c = GetParam();
  if (!QFileInfo::exists(ProgramPath())) GTEST_SKIP() << "the program is not built";
  zvtest::TempProgramFolder folder;
  zvtest::SymbolRenderOptions options;
  options.text = "ZV-19";
  options.moduleSize = 5;
  options.frameWidth = 640;
  options.frameHeight = 480;
  zvtest::RenderedSymbol symbol;
  ASSERT_TRUE(zvtest::RenderSymbol(options, symbol)) << symbol.error;
  // The symbol's frame in the top left of the camera's frame, the rest background.
  QByteArray pixels(c.width * c.height, char(symbol.frame.at<uint8_t>(0, 0)));
  for (int y = 0; y < 480 && y < c.height; ++y)
    std::memcpy(pixels.data() + y * c.width, symbol.frame.ptr(y), 640);
  QTemporaryDir frames;
  ASSERT_TRUE(SimNetworkCamera::WritePgm(frames.filePath("frame.pgm"), c.width, c.height, pixels));

  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 resultsPort = probe.serverPort();
  probe.close();
  const uint16_t discoveryPort = SimNetworkCamera::FreePort();
  ASSERT_TRUE(folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.19.99\r\n"));
  // A section without addresses: the first camera that answers is written in.
  ASSERT_TRUE(folder.Write("IoSetup.ini", "[GigE Cameras]\r\n"));
  ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg",
                           "[TCPResults]\r\nEnable=1\r\nLogConfig=0\r\nServerPortNo=" + QByteArray::number(resultsPort) +
                               "\r\nCamera.1.PassResult=[CameraNum]:P:[ReadResult][x0d]\r\n"
                               "Camera.1.FailResult=[CameraNum]:F:[x0d]\r\nCamera.1.ExternalDecodesOnly=0\r\n"));
  const cv::Rect r = symbol.searchRect;
  // The tool's time-out is far beyond a read of this clear code: a busy machine must not
  // turn a read into a failed one.
  ASSERT_TRUE(folder.Write("gige.cjb", "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n[Camera.0]\r\n" +
                                           QByteArray(c.jobCamera) + "Number=1\r\nSerial=" +
                                           QByteArray::number(c.serial) +
                                           "\r\nDecode=1\r\nSearchRectInTools=1\r\nNumTools=1\r\n"
                                           "[Camera.0.Tool.0]\r\nTool.Type=0\r\nTool.Name=Code\r\nTool.DecodeTimeout=60000\r\n"
                                           "Tool.SearchRectActive=1\r\nTool.SearchRect=" +
                                           QByteArray::number(r.x) + "," + QByteArray::number(r.y) + "," +
                                           QByteArray::number(r.width) + "," + QByteArray::number(r.height) +
                                           "\r\nDM.AutoLightDark=1\r\n"));

  zvtest::SimNetworkCameraConfig config;
  config.address = QString::fromLatin1(c.address);
  config.discoveryPort = discoveryPort;
  config.kind = c.kind;
  config.serial = c.serial;
  config.width = c.width;
  config.height = c.height;
  config.frames = SimNetworkCamera::LoadPgmFrames(frames.path(), c.width, c.height);
  ASSERT_EQ(config.frames.size(), 1u);
  config.frameIntervalMs = 40;
  config.faults.drop = c.drop;
  config.faults.seed = 19;

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("ZV_GIGE_PORT", QString::number(discoveryPort));
  env.insert("HOME", folder.Path());
  env.insert("XDG_CONFIG_HOME", folder.File("profile"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(ProgramPath(), {folder.File("gige.cjb")});
  ASSERT_TRUE(program.waitForStarted(zvtest::kPatientMs));

  auto sim = std::make_unique<SimNetworkCamera>(config);
  ASSERT_TRUE(sim->Start());
  QByteArray output;
  ASSERT_TRUE(WaitUntil([&] { return folder.Read("IoSetup.ini").contains("IP.1=" + QByteArray(c.address)); }));

  QTcpSocket client;
  QByteArray got;
  auto readsArrive = [&](int wanted) {
    return WaitUntil([&] {
      output += program.readAll();
      if (client.state() != QAbstractSocket::ConnectedState) {
        client.abort();
        client.connectToHost(QHostAddress::LocalHost, resultsPort);
        client.waitForConnected(200);
      }
      got += client.readAll();
      return got.count("1:P:ZV-19\r") >= wanted;
    });
  };
  EXPECT_TRUE(readsArrive(3)) << "received: " << got.left(200).constData() << "\n" << output.right(2000).constData();
  EXPECT_FALSE(got.contains("1:F:")) << got.left(200).constData();

  // Unplugged (the log line of the loss is checked by the in-process run of the app tests).
  sim.reset();
  output += program.readAll();
  EXPECT_EQ(program.state(), QProcess::Running);

  // Plugged in again: found and read again; the address is written once.
  const int before = int(got.count("1:P:ZV-19\r"));
  sim = std::make_unique<SimNetworkCamera>(config);
  ASSERT_TRUE(sim->Start());
  EXPECT_TRUE(readsArrive(before + 3)) << output.right(2000).constData();
  EXPECT_EQ(folder.Read("IoSetup.ini").count("IP."), 1);

  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(zvtest::kPatientMs));
  output += program.readAll();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.right(4000).constData();
  EXPECT_EQ(program.exitCode(), 0) << output.right(4000).constData();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GigEProgramRun,
    ::testing::Values(Case{"AreaScan", '2', "127.0.19.60", 6060, 752, 480, 0.0, "Type=2\r\nTrigger=0\r\nImageSize=1\r\n"},
                      Case{"LineScanWithLoss", '3', "127.0.19.61", 6161, 2048, 600, 0.01,
                           "Type=3\r\nTrigger=1\r\nDet.NumScanLines=600\r\nDet.NumPixels=2048\r\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

// The serial result output on pseudo-terminal pairs: start-up and configuration lines,
// a read of camera 2 reaching the port as the default template's bytes, ports that do
// not open, exact port-name matching, readiness, and both outputs enabled.
#include <gtest/gtest.h>

#include "CameraResultRoutes.h"
#include "LogCapture.h"
#include "ResultOutputs.h"
#include "core/SerialPort.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"

namespace {

class SerialResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.IsValid());
    app.SetStage(30);
    serial.Enable = true;
    serial.Ports.push_back({pty.SlavePath(), 115200, 8, 0, 0, 0});
    serial.Cameras.push_back({2, pty.SlavePath(), kDefaultPassTemplate, kDefaultFailTemplate, true});
  }
  void Start() {
    outputs.SetSettings(serial, tcp);
    outputs.InitSerialResults();
    outputs.InitTcpResults();
    camera2.BindSerialResultRoute(outputs, true);
    camera2.BindTcpResultRoute(outputs, true);
  }

  zvtest::PtyPair pty;
  KovAppCore app;
  zvtest::LogCapture log{app};
  CSerialResultsSettings serial;
  CTcpResultsSettings tcp;
  CResultOutputs outputs;
  CCameraResultRoutes camera2{2};
};

TEST_F(SerialResultsTest, ReadOfCamera2ReachesThePortAsTheDefaultTemplatesBytes) {
  Start();
  ASSERT_NE(camera2.GetSerialRoute(), nullptr);
  outputs.SendToolResult(camera2, true, true, "DataMatrix 1", "12345");
  outputs.SendToolResult(camera2, true, false, "DataMatrix 1", "12345");
  const QByteArray expected("2:P:12345\r2:F:\r");
  EXPECT_EQ(pty.ReadAtLeast(int(expected.size())), expected);
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  EXPECT_TRUE(log.TextsOfType(LOG_ERROR).isEmpty()) << log.Texts().join("\n").toStdString();
}

TEST_F(SerialResultsTest, StartUpLines) {
  Start();
  const QString name = pty.SlavePath();
  EXPECT_EQ(log.Texts(), QStringList({"Serial results enabled.", name + ",115200,8,n,1,n",
                                      "Camera 2 --> Serial port \"" + name + "\"",
                                      "Camera 2, pass result: \"[CameraNum]:P:[ReadResult][x0d]\"",
                                      "Camera 2, fail result: \"[CameraNum]:F:[x0d]\""}));
}

TEST_F(SerialResultsTest, ComPortNameMapsToItsDevice) {
  CSerialPort::SetComPortDevice(7, pty.SlavePath());
  serial.Ports[0].portName = "COM7";
  serial.Cameras[0].portName = "COM7";
  Start();
  CSerialPort::SetComPortDevice(7, QString());
  outputs.SendToolResult(camera2, true, true, "T", "77");
  EXPECT_EQ(pty.ReadAtLeast(6), QByteArray("2:P:77\r"));
}

TEST_F(SerialResultsTest, ZeroByteEndsTheTextOnASerialPort) {
  serial.Cameras[0].passTemplate = "A[x]B[x0d]";
  Start();
  outputs.SendToolResult(camera2, true, true, "T", "");
  outputs.SendToolResult(camera2, true, false, "T", "");  // something after, to know the first is complete
  EXPECT_EQ(pty.ReadAtLeast(6), QByteArray("A2:F:\r"));
}

TEST_F(SerialResultsTest, ExternalDecodesOnlyHoldsBackFreeRunningReads) {
  Start();
  outputs.SendToolResult(camera2, false, true, "T", "free");
  outputs.SendToolResult(camera2, true, true, "T", "ext");
  EXPECT_EQ(pty.ReadAtLeast(8), QByteArray("2:P:ext\r"));
}

TEST_F(SerialResultsTest, PortThatDoesNotOpenLeavesItsCamerasWithoutARouteAndNotReady) {
  serial.Ports[0].portName = "/nonexistent/zv-tty";
  serial.Cameras[0].portName = "/nonexistent/zv-tty";
  serial.LogConfig = false;
  Start();
  EXPECT_EQ(log.TextsOfType(LOG_ERROR),
            QStringList({"Unable to open serial port: \"/nonexistent/zv-tty\"", "Camera 2.  Undefined serial port.",
                         "Camera 2.  Serial port error."}));
  EXPECT_EQ(camera2.GetSerialRoute(), nullptr);
  EXPECT_FALSE(outputs.IsResultRouteReady(camera2));
  CCameraResultRoutes camera4(4);  // no serial entry: ready, and no error when bound
  camera4.BindSerialResultRoute(outputs, true);
  EXPECT_TRUE(outputs.IsResultRouteReady(camera4));
  EXPECT_EQ(log.TextsOfType(LOG_ERROR).size(), 3);
}

TEST_F(SerialResultsTest, PortNamesMatchExactly) {
  serial.Cameras[0].portName = pty.SlavePath().toUpper();
  Start();
  EXPECT_TRUE(log.TextsOfType(LOG_ERROR).contains("Camera 2.  Undefined serial port."));
  EXPECT_EQ(camera2.GetSerialRoute(), nullptr);
}

TEST_F(SerialResultsTest, ConfigurationLinesShowEveryCode) {
  struct Case {
    int baud, dataBits, parity, stopBits, handshake;
    const char* shown;
  };
  const Case cases[] = {
      {9600, 7, 1, 1, 1, "9600,7,o,1.5,h"}, {19200, 5, 2, 2, 2, "19200,5,e,2,x"},
      {300, 6, 3, 0, 0, "300,6,m,1,n"},     {1200, 8, 4, 0, 0, "1200,8,s,1,n"},
      {4800, 9, 5, 3, 3, "4800,?,?,?,?"},
  };
  serial.Ports.clear();
  serial.Cameras.clear();
  for (const Case& c : cases) serial.Ports.push_back({"/nonexistent/p", c.baud, c.dataBits, c.parity, c.stopBits, c.handshake});
  Start();
  QStringList shown = log.TextsOfType(LOG_PLAIN);
  ASSERT_EQ(shown.size(), 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown[i + 1], QString("/nonexistent/p,") + cases[i].shown);
  EXPECT_EQ(log.TextsOfType(LOG_ERROR).size(), 5);
}

TEST_F(SerialResultsTest, BothOutputsEnabledLeavesOnlySerial) {
  tcp.Enable = true;
  tcp.ServerPortNo = "0";
  tcp.Cameras.push_back({2, kDefaultPassTemplate, kDefaultFailTemplate, true});
  Start();
  EXPECT_EQ(log.Texts().last(), QString("Only one communication allowed at a time. Disabling TCP communication."));
  EXPECT_FALSE(outputs.IsTcpResultsEnabled());
  EXPECT_EQ(outputs.GetServer().listenSocket, nullptr);
  EXPECT_TRUE(outputs.GetTcpRoutes().empty());
  EXPECT_EQ(camera2.GetTcpRoute(), nullptr);
  for (const QString& line : log.Texts()) EXPECT_FALSE(line.startsWith("TCP")) << line.toStdString();
  // Readiness follows the serial output alone: no TCP client is needed.
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  outputs.SendToolResult(camera2, true, true, "T", "1");
  EXPECT_EQ(pty.ReadAtLeast(5), QByteArray("2:P:1\r"));
}

TEST_F(SerialResultsTest, DeletingTheOutputsClosesThePorts) {
  Start();
  ASSERT_EQ(outputs.GetSerialPorts().size(), 1u);
  outputs.DeleteResultOutputs();
  EXPECT_TRUE(outputs.GetSerialPorts().empty());
  EXPECT_TRUE(outputs.GetSerialRoutes().empty());
}

}  // namespace

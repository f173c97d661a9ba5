// CIoController over its serial link against the simulated controller on a pty pair:
// frames both ways however the bytes arrive, line errors handed to the engine as text,
// a port that does not open, and a write that the controller never takes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "core/SerialPort.h"
#include "peers/SimSerialController.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "tracking/IoController.h"

namespace {

class RecordingEngine : public IIoControllerEngine {
 public:
  void OnControllerMessage(int, const CIoMessage& msg) override { messages.push_back(msg); }
  void OnControllerConnection(int index, bool connected) override { connections.push_back({index, connected}); }
  void OnPingTimeout(int index) override { pingTimeouts.push_back(index); }
  void OnSerialInterfaceError(const QString& text) override { errors.push_back(text); }
  std::vector<CIoMessage> messages;
  std::vector<std::pair<int, bool>> connections;
  std::vector<int> pingTimeouts;
  std::vector<QString> errors;
};

constexpr int kCom = 46;

struct Rig {
  Rig() : controller(&engine, 3, kCom, 57600) {}
  bool Start() {
    if (!sim.Plug(kCom)) return false;
    controller.Create();
    return controller.IsConnected();
  }
  zvtest::SimSerialController sim;
  RecordingEngine engine;
  CIoController controller;
};

}  // namespace

TEST(IoControllerSerial, OpensAtOnceAndSendsExactFrames) {
  zvtest::TraceRecorder trace;
  Rig rig;
  EXPECT_EQ(rig.controller.GetLinkKind(), CIoController::kLinkSerial);
  EXPECT_EQ(rig.controller.GetTcpPort(), 0);
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.engine.connections, (std::vector<std::pair<int, bool>>{{3, true}}));
  EXPECT_TRUE(trace.Contains("Serial Port COM46 opened successfully (Baud=57600, N81, flow-control=none)"));

  rig.sim.SetSilent(true);
  EXPECT_TRUE(rig.controller.SetOutputCmd(2, 1, 70000, 3, 10, 3, 0, 0));
  EXPECT_TRUE(rig.controller.SendClear());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.sim.ReceivedCount() == 2; }));
  EXPECT_EQ(rig.sim.ReceivedByteCount(), 64);
  const auto& f = rig.sim.Received();
  const std::vector<int> words(f[0].words.begin(), f[0].words.end());
  EXPECT_EQ(words, (std::vector<int>{0x1012, 2, 1, 1, 70000 - 65536, 3, 10, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(f[1].Id(), 0x101D);
  EXPECT_EQ(rig.sim.HeldByteCount(), 0);
}

TEST(IoControllerSerial, SplitAndJoinedFramesReachTheEngineInOrder) {
  Rig rig;
  ASSERT_TRUE(rig.Start());
  using zvtest::SimControllerBase;
  const QByteArray a = SimControllerBase::MakeFrame(0x2005, 10, 1, 2, {201, 180, 7});
  const QByteArray b = SimControllerBase::MakeFrame(0x2004, 11, 0, 0, {101, 3, 9, 1, 2});
  const QByteArray c = SimControllerBase::MakeFrame(0x200F, 12, 0, 0, {7, 5});
  ASSERT_TRUE(rig.sim.SendRaw(a.left(20)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.controller.GetSerialLink()->GetBytesHeld() == 20; }));
  ASSERT_TRUE(rig.sim.SendRaw(a.mid(20) + b + c.left(5)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 2; }));
  ASSERT_TRUE(rig.sim.SendRaw(c.mid(5)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 3; }));
  const auto& m = rig.engine.messages;
  EXPECT_EQ(m[0].id, 0x2005);
  EXPECT_EQ(m[0].tick, 10);
  EXPECT_EQ(m[0].e1, 1);
  EXPECT_EQ(m[0].e2, 2);
  EXPECT_EQ(m[0].p[0], 201);
  EXPECT_EQ(m[0].p[1], 180);
  EXPECT_EQ(m[1].id, 0x2004);
  EXPECT_EQ(m[1].P32(3), (1 << 16) | 2);
  EXPECT_EQ(m[2].id, 0x200F);
  EXPECT_EQ(m[2].p[1], 5);
  EXPECT_EQ(rig.controller.m_linkStats.bytesReceived, 96u);
}

TEST(IoControllerSerial, APingAnsweredOverTheCableStopsTheWatch) {
  Rig rig;
  ASSERT_TRUE(rig.Start());
  rig.sim.SetFirmwareVersion(0x100B0004);
  EXPECT_TRUE(rig.controller.Ping());
  EXPECT_TRUE(rig.controller.IsPingPending());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 1; }));
  EXPECT_EQ(rig.engine.messages[0].id, 0x1000);
  EXPECT_EQ(quint32(rig.engine.messages[0].P32(0)), 0x100B0004u);
  EXPECT_FALSE(rig.controller.IsPingPending());
  EXPECT_TRUE(rig.engine.pingTimeouts.empty());
}

TEST(IoControllerSerial, LineErrorsReachTheEngineAsText) {
  Rig rig;
  ASSERT_TRUE(rig.Start());
  rig.sim.Unplug();  // the line hangs up: an I/O device error
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.engine.errors.empty(); }));
  EXPECT_EQ(rig.engine.errors[0], "I/O device error");
  // A serial link never reports a loss of its own.
  EXPECT_EQ(rig.engine.connections.size(), 1u);
}

TEST(IoControllerSerial, APortThatDoesNotOpenSendsNothing) {
  zvtest::TraceRecorder trace;
  RecordingEngine engine;
  CSerialPort::SetComPortDevice(kCom, QStringLiteral("/nonexistent/zvtest-com46"));
  CIoController controller(&engine, 1, kCom, 115200);
  controller.Create();
  EXPECT_FALSE(controller.IsConnected());
  EXPECT_EQ(engine.connections, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_TRUE(trace.Contains("Error opening I/O Comm Port COM46."));
  EXPECT_FALSE(controller.SendRestart());
  EXPECT_TRUE(trace.Contains("CIoController::SendCmd(): Trying to send on a closed connection!"));
  CSerialPort::SetComPortDevice(kCom, QString());
}

TEST(IoControllerSerial, AFrameTheControllerNeverTakesIsTracedAsAWriteError) {
  zvtest::TraceRecorder trace;
  Rig rig;
  ASSERT_TRUE(rig.Start());
  rig.sim.SetReading(false);
  // Fill the cable until a write times out (the controller takes nothing).
  int sent = 0;
  while (sent < 1000000 && rig.controller.SuppressMsgId(0x2004)) ++sent;
  ASSERT_LT(sent, 1000000);
  EXPECT_EQ(trace.Count("####### Serial Write Error"), 1);
  EXPECT_TRUE(trace.Contains(QString::asprintf("####### Serial Write Error %d (MsgId=0x102B)", CSerialPort::ERROR_TIMEOUT)));
  // Once the controller reads again, every frame written before arrives whole.
  rig.sim.SetReading(true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.sim.ReceivedCount() >= sent; }));
  EXPECT_EQ(rig.sim.CountReceived(0x102B), rig.sim.ReceivedCount());
}

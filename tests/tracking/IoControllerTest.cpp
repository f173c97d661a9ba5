// CIoController over its TCP link against the simulated controller, each test on its
// own loopback address (127.0.0.31 to 127.0.0.39) at the controller's port 10001.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "peers/SimController.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "tracking/IoController.h"

namespace {

class RecordingEngine : public IIoControllerEngine {
 public:
  void OnControllerMessage(int index, const CIoMessage& msg) override {
    indexes.push_back(index);
    messages.push_back(msg);
  }
  void OnControllerConnection(int index, bool connected) override { connections.push_back({index, connected}); }
  void OnPingTimeout(int index) override { pingTimeouts.push_back(index); }
  void OnRestartUnanswered(int index) override { restartsUnanswered.push_back(index); }

  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const auto& m : messages) ids.push_back(m.id);
    return ids;
  }
  std::vector<int> indexes;
  std::vector<CIoMessage> messages;
  std::vector<std::pair<int, bool>> connections;
  std::vector<int> pingTimeouts;
  std::vector<int> restartsUnanswered;
};

struct Rig {
  explicit Rig(const QString& address, int index = 2) : sim(address), controller(&engine, index, address) {}
  bool Start() {
    if (!sim.Listen()) return false;
    controller.Create();
    return zvtest::WaitUntil([&] { return controller.IsConnected() && sim.HasClient(); });
  }
  zvtest::SimController sim;
  RecordingEngine engine;
  CIoController controller;
};

}  // namespace

TEST(IoController, ConnectsOnPort10001AndTellsTheEngine) {
  zvtest::TraceRecorder trace;
  Rig rig("127.0.0.31", 2);
  EXPECT_EQ(rig.controller.GetLinkKind(), CIoController::kLinkTcp);
  EXPECT_EQ(rig.controller.GetTcpPort(), 10001);
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.engine.connections, (std::vector<std::pair<int, bool>>{{2, true}}));
  EXPECT_TRUE(trace.Contains("IoController Tcpip Connected: Ip=127.0.0.31, id=2"));
  // The link hands on whole receives; the controller cuts them into 32-byte frames
  // itself, so it can find the frame boundaries again after bytes out of step.
  EXPECT_EQ(rig.controller.GetTcpLink()->GetSocket()->GetFixedMessageLength(), 0);
}

TEST(IoController, CommandsReachTheControllerAsExactFrames) {
  Rig rig("127.0.0.32");
  ASSERT_TRUE(rig.Start());
  rig.sim.SetSilent(true);
  CSelectiveInsertCmd sel;
  for (int i = 0; i < 6; ++i) sel.chars[i] = char('1' + i);
  sel.targetCycle = 9;
  ASSERT_TRUE(rig.controller.SetOutputCmd(4, 1, 0x00020003, 1, 30, 2, 40, 3));
  ASSERT_TRUE(rig.controller.CreateInput(1, -1, 2, 1, 5, 1, 6, 1, 7, 1));  // -1 from IoSetup.ini
  ASSERT_TRUE(rig.controller.SendSelCmd(sel));
  ASSERT_TRUE(rig.controller.SendCmd(0x1022, {0xFFFF, -1, 3}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.sim.ReceivedCount() == 4; }));
  const auto& r = rig.sim.Received();
  const std::vector<std::vector<int>> expected = {
      {0x1012, 4, 1, 2, 3, 1, 30, 2, 40, 3, 0, 0, 0, 0, 0, 0},
      {0x1017, 1, 0xFFFF, 2, 1, 0, 5, 1, 6, 1, 7, 1, 0, 0, 0, 0},
      {0x1023, 0x3231, 0x3433, 0x3635, 6, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0x1022, 0xFFFF, 0xFFFF, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (size_t f = 0; f < expected.size(); ++f)
    for (int w = 0; w < 16; ++w) EXPECT_EQ(r[f].Word(w), expected[f][size_t(w)]) << "frame " << f << " word " << w;
}

TEST(IoController, RestartIsAnsweredWithPowerUpAndFramesSurviveSplitsAndJoins) {
  zvtest::TraceRecorder trace;
  Rig rig("127.0.0.33", 1);
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(rig.controller.SendRestart());
  EXPECT_TRUE(trace.Contains("Sending Restart Command to Controller 1"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 1; }));
  EXPECT_EQ(rig.engine.messages[0].id, IoMsg::kPowerUp);
  EXPECT_EQ(rig.engine.indexes[0], 1);

  // Three events: the first split in two writes, the other two joined with its tail.
  QByteArray bytes = zvtest::SimController::MakeFrame(0x2004, 100, 1, 2, {7, 3, 1, 0, 55});
  bytes += zvtest::SimController::MakeFrame(0x2008, 150, 1, 2, {4, 5, 6, 1});
  bytes += zvtest::SimController::MakeFrame(0x200F, 65535, 0, 0, {3, 12});
  ASSERT_TRUE(rig.sim.SendRaw(bytes.left(10)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.controller.GetHeldByteCount() == 10; }));
  ASSERT_TRUE(rig.sim.SendRaw(bytes.mid(10)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 4; }));
  EXPECT_EQ(rig.engine.Ids(), (std::vector<int>{0x2000, 0x2004, 0x2008, 0x200F}));
  const CIoMessage& in = rig.engine.messages[1];
  EXPECT_EQ(in.tick, 100);
  EXPECT_EQ(in.p[0], 7);
  EXPECT_EQ(in.P32(3), 55);
  EXPECT_EQ(rig.engine.messages[3].tick, 65535);
  EXPECT_EQ(rig.controller.m_linkStats.bytesReceived, 4u * 32u);

  // The engine asks the controller to trace each message.
  trace.Clear();
  rig.controller.TraceMsg(rig.engine.messages[2]);
  EXPECT_EQ(trace.Lines(),
            QStringList{"C1:T=00150 E1=00001 E2=00002: Output 4 activated (owner=5,count=6,polarity=1).\r\n"});
}

TEST(IoController, AnsweredPingStopsTheWatchAndStoresNothingItself) {
  Rig rig("127.0.0.34");
  ASSERT_TRUE(rig.Start());
  rig.sim.SetFirmwareVersion(0x100B0004u);
  ASSERT_TRUE(rig.controller.Ping());
  EXPECT_TRUE(rig.controller.IsPingPending());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.engine.messages.empty(); }));
  EXPECT_FALSE(rig.controller.IsPingPending());
  EXPECT_EQ(rig.engine.messages[0].id, IoMsg::kVersion);
  EXPECT_EQ(rig.engine.messages[0].P32(0), 0x100B0004);
  EXPECT_EQ(rig.sim.ReceivedIds(), std::vector<int>{0x1000});
}

TEST(IoController, UnansweredPingTimesOutOnceAfterTwoSeconds) {
  Rig rig("127.0.0.35", 4);
  ASSERT_TRUE(rig.Start());
  rig.sim.ClearResponder(IoMsg::kVersion);  // hears the ping, never answers
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(rig.controller.Ping());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.engine.pingTimeouts.empty(); }));
  EXPECT_GE(clock.elapsed(), 1900);
  EXPECT_EQ(rig.engine.pingTimeouts, std::vector<int>{4});
  EXPECT_FALSE(rig.controller.IsPingPending());
  EXPECT_EQ(rig.sim.CountReceived(IoMsg::kVersion), 1);
}

TEST(IoController, VersionReplyWithoutPingCancelsThePendingWatch) {
  Rig rig("127.0.0.36");
  ASSERT_TRUE(rig.Start());
  rig.sim.SetSilent(true);
  ASSERT_TRUE(rig.controller.Ping());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.sim.ReceivedCount() == 1; }));
  EXPECT_TRUE(rig.controller.IsPingPending());
  // Any version reply answers the ping, even one sent for another reason.
  ASSERT_TRUE(rig.sim.SendMessage(IoMsg::kVersion, {0x100B, 2}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.controller.IsPingPending(); }));
  EXPECT_TRUE(rig.engine.pingTimeouts.empty());
  // Other messages leave a pending ping alone.
  ASSERT_TRUE(rig.controller.Ping());
  ASSERT_TRUE(rig.sim.SendMessage(IoMsg::kJumpers, {0}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 2; }));
  EXPECT_TRUE(rig.controller.IsPingPending());
}

TEST(IoController, ClosedLinkResetsVersionsAndReconnects) {
  zvtest::TraceRecorder trace;
  Rig rig("127.0.0.37", 3);
  ASSERT_TRUE(rig.Start());
  rig.controller.m_firmwareVersion = 0x100B0004u;
  rig.controller.m_cpldVersion = 3;
  rig.sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.controller.IsConnected(); }));
  EXPECT_EQ(rig.controller.m_firmwareVersion, 0u);
  EXPECT_EQ(rig.controller.m_cpldVersion, 0u);
  EXPECT_TRUE(trace.Contains("IoController Tcpip Connection Closed: Ip=127.0.0.37, id=3"));
  EXPECT_FALSE(rig.controller.SendClear());  // nothing is queued while the link is down
  EXPECT_TRUE(trace.Contains("CIoController::SendCmd(): Trying to send on a closed connection!"));

  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.controller.IsConnected() && rig.sim.HasClient(); }));
  EXPECT_EQ(rig.engine.connections, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}, {3, true}}));
  ASSERT_TRUE(rig.controller.SendClear());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.sim.CountReceived(IoMsg::kClear) == 1; }));
  // Frames keep their 32-byte boundaries on the new connection.
  ASSERT_TRUE(rig.sim.SendRaw(zvtest::SimController::MakeFrame(0x2001, 5, 0, 0, {}) +
                              zvtest::SimController::MakeFrame(0x2002, 6, 0, 0, {2})));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 2; }));
  EXPECT_EQ(rig.engine.Ids(), (std::vector<int>{0x2001, 0x2002}));
}

TEST(IoController, NoCommandLeavesBeforeTheLinkConnects) {
  zvtest::TraceRecorder trace;
  RecordingEngine engine;
  CIoController controller(&engine, 0, "127.0.0.38");  // nobody listens
  controller.Create();
  EXPECT_FALSE(controller.IsConnected());
  EXPECT_FALSE(controller.SendRestart());
  EXPECT_FALSE(controller.SetOutputLevel(3, 0));
  EXPECT_EQ(trace.Count("CIoController::SendCmd(): Trying to send on a closed connection!"), 2);
  EXPECT_TRUE(engine.connections.empty());
}

TEST(IoController, ShortOrGarbledInputIsDroppedWithATraceLine) {
  zvtest::TraceRecorder trace;
  RecordingEngine engine;
  CIoController controller(&engine, 5, "127.0.0.39");
  const QByteArray shortFrame(10, '\x20');
  controller.OnFrame(shortFrame.constData(), shortFrame.size());
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_TRUE(trace.Contains("C5: frame of 10 bytes dropped"));
  // Any 32 bytes are a frame: an unknown id goes to the engine with its generic text.
  const QByteArray junk = zvtest::SimController::MakeFrame(0x0F00, 1, 0, 0, {});
  controller.OnFrame(junk.constData(), junk.size());
  ASSERT_EQ(engine.messages.size(), 1u);
  EXPECT_EQ(engine.messages[0].GetText(), QByteArray("Msg 0F00 received."));
  EXPECT_FALSE(controller.SendCmd(0x1012, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_TRUE(trace.Contains("too many arguments (16)"));
}

TEST(IoController, OddLengthGarbageOnTheLinkIsDiscardedOnceAndLaterFramesReadCorrectly) {
  zvtest::TraceRecorder trace;
  Rig rig("127.0.31.38", 3);
  ASSERT_TRUE(rig.Start());
  // An event, 37 bytes of garbage (not a multiple of the frame size), three events, one
  // of them split across two writes.
  QByteArray garbage;
  for (int i = 0; i < 37; ++i) garbage += char(0x41 + i % 7);
  const QByteArray a = zvtest::SimController::MakeFrame(0x2004, 10, 0, 0, {1, 3, 1, 0, 40});
  const QByteArray b = zvtest::SimController::MakeFrame(0x2004, 11, 0, 0, {12, 3, 1, 0, 40});
  const QByteArray c = zvtest::SimController::MakeFrame(0x2008, 12, 0, 0, {2, 1, 9, 0});
  const QByteArray d = zvtest::SimController::MakeFrame(0x2004, 13, 0, 0, {14, 3, 1, 0, 40});
  ASSERT_TRUE(rig.sim.SendRaw(a + garbage + b + c.left(7)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 2; }));
  ASSERT_TRUE(rig.sim.SendRaw(c.mid(7) + d));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.engine.messages.size() == 4; }));
  EXPECT_EQ(rig.engine.Ids(), (std::vector<int>{0x2004, 0x2004, 0x2008, 0x2004}));
  EXPECT_EQ(rig.engine.messages[1].p[0], 12);
  EXPECT_EQ(rig.engine.messages[2].p[2], 9);
  EXPECT_EQ(rig.engine.messages[3].p[0], 14);
  EXPECT_EQ(rig.engine.messages[3].tick, 13);
  EXPECT_EQ(rig.controller.GetDiscardedByteCount(), 37);
  // One trace line for the burst, with its length and bytes.
  EXPECT_EQ(trace.Lines().filter("out of step").size(), 1) << trace.Lines().join("").toStdString();
  EXPECT_TRUE(trace.Contains("C3: 37 bytes out of step with the controller's frames discarded: 41 42 43 44 45 46 47 41"));
  EXPECT_EQ(rig.controller.m_linkStats.bytesReceived, 4u * 32u);
}

// A restart whose answer is lost is sent again until the power-up comes, at most three
// times; then the engine hears of it once. Each row: how many restarts the controller
// ignores before it answers (3: never). The watch is short, so that ignored restarts time
// out soon; as the controller takes the restart it answers, the watch under way is made
// long (it starts again with the new length), so that the answer always comes within it
// however busy the machine.
TEST(IoController, LostRestartIsSentAgainAtMostThreeTimes) {
  constexpr int kIgnoredWatchMs = 1000, kAnsweredWatchMs = 60000;
  struct Case {
    int ignored;
    int restartsSent;
    int powerUps;
    bool reported;
  };
  const Case cases[] = {{0, 1, 1, false}, {1, 2, 1, false}, {2, 3, 1, false}, {3, 3, 0, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("restarts ignored: " + std::to_string(c.ignored));
    zvtest::TraceRecorder trace;
    Rig rig(QString("127.0.31.%1").arg(40 + n++), 6);
    int seen = 0;
    rig.sim.SetResponder(0x1006, [&](const auto&) {
      if (seen++ < c.ignored) return std::vector<QByteArray>{};
      rig.controller.SetRestartAnswerTime(kAnsweredWatchMs);
      return std::vector<QByteArray>{zvtest::SimController::MakeFrame(0x2000, 1, 0, 0, {})};
    });
    ASSERT_TRUE(rig.Start());
    rig.controller.SetRestartAnswerTime(kIgnoredWatchMs);
    ASSERT_TRUE(rig.controller.SendRestart());
    EXPECT_TRUE(rig.controller.IsRestartPending());
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.controller.IsRestartPending(); }, kAnsweredWatchMs));
    // Nothing more goes out once the watch has ended.
    zvtest::WaitUntil([] { return false; }, 2 * kIgnoredWatchMs);
    EXPECT_EQ(rig.sim.CountReceived(0x1006), c.restartsSent);
    const std::vector<int> ids = rig.engine.Ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x2000), c.powerUps);
    EXPECT_EQ(rig.engine.restartsUnanswered, c.reported ? std::vector<int>{6} : std::vector<int>{});
    EXPECT_EQ(trace.Lines().filter("did not answer the Restart Command; sending it again").size(),
              c.restartsSent - 1);
    EXPECT_EQ(trace.Contains("Controller 6 did not answer the Restart Command 3 times"), c.reported);
  }
}

TEST(IoController, RestartWatchEndsWithTheLink) {
  Rig rig("127.0.31.45", 1);
  rig.sim.ClearResponder(0x1006);
  ASSERT_TRUE(rig.Start());
  rig.controller.SetRestartAnswerTime(150);
  ASSERT_TRUE(rig.controller.SendRestart());
  rig.sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !rig.controller.IsConnected(); }));
  EXPECT_FALSE(rig.controller.IsRestartPending());
  zvtest::WaitUntil([] { return false; }, 500);
  EXPECT_TRUE(rig.engine.restartsUnanswered.empty());
}

// The TCP link against a simulated peer on its own loopback address per test
// (127.0.0.21 to 127.0.0.29, port 10001), so the tests run in parallel.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <memory>

#include "core/TcpIpConnection.h"
#include "peers/SimController.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"

namespace {

constexpr int kPort = 10001;

// An owner that records what its connection tells it.
class RecordingOwner : public ITcpIpConnectionOwner {
 public:
  void OnTcpIpConnected() override {
    ++connected;
    if (onConnected) onConnected();
  }
  void OnTcpIpClosed() override {
    ++closed;
    if (onClosed) onClosed();
  }
  void OnTcpIpReceive(int length, const char* data) override {
    messages.push_back(QByteArray(data, length));
    terminatorZero.push_back(data[length] == 0);
    if (onReceive) onReceive();
  }
  int connected = 0;
  int closed = 0;
  std::vector<QByteArray> messages;
  std::vector<bool> terminatorZero;
  std::function<void()> onConnected, onClosed, onReceive;
};

QByteArray Pattern(int n, int start = 0) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i) b[i] = char((start + i) * 7 + 1);
  return b;
}

struct Link {
  Link(const QString& host, int fixedLength) : conn(host, kPort) {
    conn.SetOwner(&owner);
    conn.SetFixedMessageLength(fixedLength);
  }
  RecordingOwner owner;
  CTcpIpConnection conn;
};

}  // namespace

TEST(TcpIpConnection, FixedLengthFramingAcrossSplitAndJoinedReads) {
  zvtest::SimController peer("127.0.0.21");
  ASSERT_TRUE(peer.Listen());
  Link link("127.0.0.21", 32);
  ASSERT_TRUE(link.conn.Create(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1 && peer.HasClient(); }));
  EXPECT_TRUE(link.conn.IsConnected());
  EXPECT_FALSE(link.conn.IsReconnectTimerActive());

  const QByteArray stream = Pattern(32 * 6);
  // A split frame: 20 bytes wait in the buffer until the other 12 arrive.
  ASSERT_TRUE(peer.SendRaw(stream.left(20)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.conn.GetSocket()->GetBufferedCount() == 20; }));
  zvtest::ProcessEvents();
  EXPECT_TRUE(link.owner.messages.empty());
  // 12 + 32 + 6 bytes joined in one write: the frame completes, one more, 6 held.
  ASSERT_TRUE(peer.SendRaw(stream.mid(20, 50)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.messages.size() == 2; }));
  EXPECT_EQ(link.conn.GetSocket()->GetBufferedCount(), 6);
  // 70 bytes: with the 6 held that makes two frames and 12 held; 26 more make one.
  ASSERT_TRUE(peer.SendRaw(stream.mid(70, 70)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.messages.size() == 4; }));
  EXPECT_EQ(link.conn.GetSocket()->GetBufferedCount(), 12);
  ASSERT_TRUE(peer.SendRaw(stream.mid(140, 52)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.messages.size() == 6; }));
  EXPECT_EQ(link.conn.GetSocket()->GetBufferedCount(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(link.owner.messages[size_t(i)], stream.mid(32 * i, 32)) << "message " << i;
}

TEST(TcpIpConnection, WholeReceivesAreHandedOnWithZeroByteAfterThem) {
  zvtest::SimController peer("127.0.0.22");
  ASSERT_TRUE(peer.Listen());
  Link link("127.0.0.22", 0);
  link.conn.Create(2);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1 && peer.HasClient(); }));
  ASSERT_TRUE(peer.SendRaw("hello"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.messages.size() == 1; }));
  ASSERT_TRUE(peer.SendRaw("world!!"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.messages.size() == 2; }));
  EXPECT_EQ(link.owner.messages[0], QByteArray("hello"));
  EXPECT_EQ(link.owner.messages[1], QByteArray("world!!"));
  EXPECT_EQ(link.owner.terminatorZero, (std::vector<bool>{true, true}));
}

TEST(TcpIpConnection, RefusedFirstConnectIsRetriedEverySecondUntilThePeerListens) {
  zvtest::TraceRecorder trace;
  zvtest::SimController peer("127.0.0.23");  // not listening yet: connects are refused
  Link link("127.0.0.23", 32);
  link.conn.Create(3);
  const QString refused = "TcpIp(127.0.0.23:10001): OnTcpIpConnect error=10061";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return trace.Count(refused) >= 2; }));
  EXPECT_TRUE(trace.Contains("The attempt to connect was rejected."));
  EXPECT_TRUE(link.conn.IsReconnectTimerActive());
  EXPECT_EQ(link.owner.connected, 0);

  ASSERT_TRUE(peer.Listen());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1; }));
  EXPECT_FALSE(link.conn.IsReconnectTimerActive());
  EXPECT_EQ(peer.ConnectionCount(), 1);
}

TEST(TcpIpConnection, PeerCloseTellsOwnerAndReconnectsOneSecondLaterKeepingFraming) {
  zvtest::SimController peer("127.0.0.24");
  ASSERT_TRUE(peer.Listen());
  Link link("127.0.0.24", 32);
  link.conn.Create(4);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1 && peer.HasClient(); }));

  peer.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.closed == 1; }));
  EXPECT_FALSE(link.conn.IsConnected());
  // A closed socket is never reused: the new one has no handle until the timer connects.
  EXPECT_FALSE(link.conn.GetSocket()->HasHandle());
  EXPECT_TRUE(link.conn.IsReconnectTimerActive());

  // The controller talks the moment it accepts: the new socket must already cut frames
  // of 32 bytes, before the owner hears of the connection.
  const QByteArray two = Pattern(64, 3);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return peer.ConnectionCount() == 2 && peer.HasClient(); }));
  ASSERT_TRUE(peer.SendRaw(two));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 2 && link.owner.messages.size() == 2; }));
  EXPECT_EQ(link.owner.messages[0], two.left(32));
  EXPECT_EQ(link.owner.messages[1], two.mid(32));
  // The new attempt waited for the timer instead of coming at once.
  EXPECT_GE(peer.AcceptTimesMs()[1] - peer.AcceptTimesMs()[0], 900);
}

TEST(TcpIpConnection, UnfinishedMessageAtPeerCloseIsReportedAsDropped) {
  zvtest::SimController peer("127.0.0.57");
  ASSERT_TRUE(peer.Listen());
  Link link("127.0.0.57", 32);
  link.conn.Create(5);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1 && peer.HasClient(); }));
  zvtest::TraceRecorder trace(ZV_TRACE_ERROR);
  // One whole frame and 10 bytes of the next, then the peer goes.
  ASSERT_TRUE(peer.SendRaw(Pattern(42)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.conn.GetSocket()->GetBufferedCount() == 10; }));
  peer.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.closed == 1; }));
  EXPECT_EQ(link.owner.messages.size(), 1u);
  EXPECT_EQ(trace.Count("TcpIp 127.0.0.57:10001: connection closed with 10 bytes of an unfinished message; dropped"), 1);
}

TEST(TcpIpConnection, SendOnUnconnectedLinkFailsWithTraceLine) {
  zvtest::TraceRecorder trace;
  Link link("127.0.0.25", 32);  // nobody listens here
  EXPECT_FALSE(link.conn.Send("x", 1));  // no socket yet
  link.conn.Create(5);
  EXPECT_FALSE(link.conn.Send("abc", 3));
  EXPECT_TRUE(trace.Contains("TcpIp 127.0.0.25:10001: Send(): Trying to send on a closed conntection!"));
}

TEST(TcpIpConnection, ConnectWithoutAddressOrPortFailsWithoutSocket) {
  zvtest::TraceRecorder trace;
  struct Case { const char* host; int port; } cases[] = {{"127.0.0.1", -1}, {"", 10001}};
  for (const Case& c : cases) {
    MyAsyncSocket s(QString::fromLatin1(c.host), c.port);
    EXPECT_FALSE(s.Connect()) << c.host << ":" << c.port;
    EXPECT_FALSE(s.HasHandle());
  }
  EXPECT_EQ(trace.Count("Connect() called with no Ip Address and/or port number"), 2);
}

TEST(TcpIpConnection, LargeSendIsDeliveredCompletely) {
  zvtest::SimController peer("127.0.0.26");
  peer.SetSilent(true);
  ASSERT_TRUE(peer.Listen());
  Link link("127.0.0.26", 32);
  link.conn.Create(6);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link.owner.connected == 1 && peer.HasClient(); }));
  // Far more than the socket takes at once: numbered 32-byte frames.
  const int kFrames = 256 * 1024;  // 8 MiB
  QByteArray block(kFrames * 32, '\0');
  for (int i = 0; i < kFrames; ++i) {
    block[32 * i] = char(0x10);
    block[32 * i + 2] = char((i >> 8) & 0xFF);
    block[32 * i + 3] = char(i & 0xFF);
    block[32 * i + 4] = char((i >> 16) & 0xFF);
  }
  ASSERT_TRUE(link.conn.Send(block.constData(), int(block.size())));
  // The network took only part of it at once; the rest goes out as it drains.
  EXPECT_GT(link.conn.GetSocket()->GetUnsentCount(), 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return peer.ReceivedCount() == kFrames; }))
      << peer.ReceivedCount() << " of " << kFrames;
  for (int i = 0; i < kFrames; ++i) {
    const auto& f = peer.Received()[size_t(i)];
    ASSERT_EQ(f.Word(1) | (int(f.Word(2) >> 8) << 16), i) << "frame " << i;
  }
}

TEST(TcpIpConnection, NonLoopbackAddressIsRefusedWithoutAnAttempt) {
  zvtest::TraceRecorder trace;
  zvtest::DebugOutputRecorder debug;
  for (const char* host : {"192.168.0.10", "10.0.0.1", "8.8.8.8", "printer.example.com"}) {
    Link link(QString::fromLatin1(host), 32);
    link.conn.Create(7);
    EXPECT_FALSE(link.conn.GetSocket()->HasHandle()) << host;  // never tried, never resolved
    EXPECT_TRUE(link.conn.GetSocket()->IsRefusedByPolicy()) << host;
    EXPECT_FALSE(link.conn.IsReconnectTimerActive()) << host;
    EXPECT_TRUE(debug.Contains(QStringLiteral("TcpIp %1:10001: connection refused").arg(host))) << host;
    EXPECT_TRUE(trace.Contains(QStringLiteral("TcpIp %1:10001: Connect() refused").arg(host))) << host;
    zvtest::ProcessEvents();
    EXPECT_EQ(link.owner.connected, 0);
  }
}

TEST(TcpIpConnection, DestroyedConnectionDeliversNothingMore) {
  zvtest::SimController peer("127.0.0.27");
  ASSERT_TRUE(peer.Listen());
  RecordingOwner owner;
  auto conn = std::make_unique<CTcpIpConnection>("127.0.0.27", kPort);
  conn->SetOwner(&owner);
  conn->SetFixedMessageLength(32);
  conn->Create(8);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.connected == 1 && peer.HasClient(); }));
  ASSERT_TRUE(peer.SendRaw(Pattern(64)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return conn->GetSocket()->GetBufferedCount() == 0 && !owner.messages.empty(); }));
  // Messages already posted for the connection die with it.
  ASSERT_TRUE(peer.SendRaw(Pattern(64)));
  peer.CloseClient();
  const size_t seen = owner.messages.size();
  conn.reset();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !peer.HasClient(); }));
  zvtest::ProcessEvents();
  EXPECT_EQ(owner.messages.size(), seen);
  EXPECT_EQ(owner.closed, 0);
}

TEST(TcpIpConnection, OwnerMayDeleteTheConnectionWhenTold) {
  zvtest::SimController peer("127.0.0.28");
  ASSERT_TRUE(peer.Listen());
  RecordingOwner owner;
  auto* conn = new CTcpIpConnection("127.0.0.28", kPort);
  owner.onClosed = [&] { delete conn; conn = nullptr; };
  conn->SetOwner(&owner);
  conn->Create(9);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.connected == 1 && peer.HasClient(); }));
  peer.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.closed == 1; }));
  EXPECT_EQ(conn, nullptr);
  zvtest::ProcessEvents();
}

// The line's controllers have their links post messages ahead of every other peer's: a
// message read from such a link is handled before the messages another link has queued,
// however many, so a flooding peer cannot hold back the line's sensor events.
TEST(TcpIpConnection, AHigherPriorityLinksMessageGoesAheadOfQueuedMessages) {
  zvtest::SimController floodPeer("127.0.0.58"), controlPeer("127.0.0.59");
  ASSERT_TRUE(floodPeer.Listen());
  ASSERT_TRUE(controlPeer.Listen());
  // The flooding link is made first, so the system reports it ready first.
  Link flood("127.0.0.58", 12), control("127.0.0.59", 12);
  control.conn.SetEventPriority(Qt::HighEventPriority);
  flood.conn.Create(10);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return flood.owner.connected == 1 && floodPeer.HasClient(); }));
  control.conn.Create(11);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return control.owner.connected == 1 && controlPeer.HasClient(); }));

  constexpr int kFlood = 1000;  // 12,000 bytes: one receive block
  size_t floodHandledFirst = kFlood + 1;
  control.owner.onReceive = [&] { floodHandledFirst = flood.owner.messages.size(); };
  // Both peers' bytes wait in the system before the program reads either link, so both
  // are read in the same turn of the event loop.
  ASSERT_TRUE(floodPeer.SendRaw(Pattern(12 * kFlood)));
  ASSERT_TRUE(controlPeer.SendRaw(Pattern(12)));
  QDeadlineTimer deadline(zvtest::kPatientMs);
  while ((flood.conn.GetSocket()->GetUnreadCount() < 12 * kFlood || control.conn.GetSocket()->GetUnreadCount() < 12) &&
         !deadline.hasExpired())
    QThread::msleep(5);
  ASSERT_TRUE(zvtest::WaitUntil(
      [&] { return control.owner.messages.size() == 1 && flood.owner.messages.size() == size_t(kFlood); }));
  EXPECT_EQ(floodHandledFirst, 0u) << "messages of the flooding link handled before the controller's";
}

// The stream over real loopback sockets, fed by the simulated camera sender with
// injected loss, reordering, duplicates and delays (seeded: a failing case names its
// seed; set ZV_STREAM_SEED to replay another one).
#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>

#include "StreamTestSupport.h"
#include "cameras/network/UdpTransport.h"
#include "peers/SimStreamSender.h"
#include "support/TestSupport.h"

using zvtest::RecordingStream;
using zvtest::SimStreamFaults;
using zvtest::SimStreamSender;

namespace {
constexpr uint32_t kTop = 0x3FFFFFFF;

// Opens the sender on a free port of its address and connects the stream to it; the
// first stream of the process binds the same port number on 127.0.0.1, so a port taken
// there already is tried again with another one.
bool ConnectToSim(CUdpStream& stream, SimStreamSender& sim, const QString& address = QStringLiteral("127.0.0.2")) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int shared = CUdpTransport::LocalPort();
    if (!sim.Open(address, 0, QStringLiteral("127.0.0.1"), shared > 0 ? uint16_t(shared) : 0)) continue;
    if (stream.Connect(address, sim.Port(), QStringLiteral("02:00:00:00:00:01"))) return true;
  }
  return false;
}

QByteArray Message(int index, int size) {
  QByteArray m(size, Qt::Uninitialized);
  for (int j = 0; j < size; ++j) m[j] = char((index * 31 + j * 7) & 0xFF);
  return m;
}

uint64_t SeedOr(uint64_t fallback) {
  bool ok = false;
  const qulonglong v = qEnvironmentVariable("ZV_STREAM_SEED").toULongLong(&ok);
  return ok ? v : fallback;
}

// Sends count messages of cycling sizes and checks that every byte arrives in order.
void SendAndCheck(RecordingStream& stream, SimStreamSender& sim, int count) {
  static const int sizes[] = {2048, 100, 1464, 1465, 4000, 1, 2928};
  QByteArray expected;
  for (int i = 0; i < count; ++i) {
    const QByteArray m = Message(i, sizes[i % 7]);
    expected += m;
    ASSERT_TRUE(sim.Send(m)) << "message " << i << " not acknowledged in time";
  }
  ASSERT_TRUE(sim.Flush()) << sim.Outstanding() << " packets never acknowledged";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.DataSize() >= size_t(expected.size()); }));
  EXPECT_EQ(stream.DataSize(), size_t(expected.size()));
  EXPECT_TRUE(stream.Data() == expected) << "payload differs";
}
}  // namespace

TEST(UdpStreamLoopback, DeliversEverythingInOrderUnderInjectedFaults) {
  struct Case {
    const char* name;
    SimStreamFaults faults;
  } cases[] = {
      {"clean", {}},
      {"5% loss", {0.05, 0, 0, 0, 2, 11}},
      {"20% loss", {0.20, 0, 0, 0, 2, 12}},
      {"reordering", {0, 0, 0.10, 0, 2, 13}},
      {"duplicates", {0, 0.10, 0, 0, 2, 14}},
      {"delays", {0, 0, 0, 0.05, 3, 15}},
      {"all at once", {0.03, 0.03, 0.05, 0.03, 2, 16}},
  };
  for (Case& c : cases) {
    c.faults.seed = SeedOr(c.faults.seed);
    SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.faults.seed));
    RecordingStream stream(false);
    SimStreamSender sim;
    ASSERT_TRUE(ConnectToSim(stream, sim));
    sim.SetFaults(c.faults);
    sim.SetWindow(128);
    sim.SetAckEvery(16);
    SendAndCheck(stream, sim, 300);
    if (c.faults.drop > 0) {
      EXPECT_GT(stream.GetStats().nakReplies, 0u);
      EXPECT_GT(sim.Stats().resent, 0u);
    }
    if (c.faults.duplicate > 0) {
      EXPECT_GT(stream.GetDuplicatePackets(), 0u);
    }
    EXPECT_EQ(stream.GetNakCount(), 0u);
    EXPECT_EQ(stream.GetWaitingCount(), 0u);
  }
  // The last stream gone, the transport is down and its buffers freed.
  EXPECT_FALSE(CUdpTransport::IsStarted());
  EXPECT_FALSE(CUdpTransport::IsSocketOpen());
  EXPECT_EQ(CUdpTransport::PoolBlockCount(), 0u);
}

TEST(UdpStreamLoopback, LossAcrossTheSequenceWrapIsRecovered) {
  RecordingStream stream(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(stream, sim));
  stream.StartAt(kTop - 40);
  sim.SetNextSequence(kTop - 39);
  sim.SetFaults({0.10, 0.02, 0.05, 0, 2, SeedOr(21)});
  sim.SetWindow(64);
  sim.SetAckEvery(8);
  SendAndCheck(stream, sim, 60);
  // Well past the wrap.
  EXPECT_GT(stream.GetLastDelivered(), 0u);
  EXPECT_LT(stream.GetLastDelivered(), 1000u);
}

TEST(UdpStreamLoopback, ResetAndRestartFromTheCamera) {
  RecordingStream stream(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(stream, sim));
  ASSERT_TRUE(sim.Send(QByteArray("first")));
  ASSERT_TRUE(sim.Flush());
  sim.SendReset();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.CountEvents(CUdpStream::kEventReset) == 1; }));
  ASSERT_TRUE(sim.Send(QByteArray("second")));
  ASSERT_TRUE(sim.Flush());
  sim.SendRestart();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.CountEvents(CUdpStream::kEventRestart) == 1; }));
  ASSERT_TRUE(sim.Send(QByteArray("third")));
  ASSERT_TRUE(sim.Flush());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.Data().endsWith("third"); }));
  EXPECT_EQ(stream.Data(), QByteArray("firstsecondthird"));
  EXPECT_EQ(stream.GetStats().connectionResets, 1u);
}

TEST(UdpStreamLoopback, StreamsShareTheSocketAndStrangersAreDropped) {
  RecordingStream a(false), b(false);
  SimStreamSender simA, simB, stranger;
  ASSERT_TRUE(ConnectToSim(a, simA, QStringLiteral("127.0.0.2")));
  ASSERT_TRUE(ConnectToSim(b, simB, QStringLiteral("127.0.0.3")));
  const int port = CUdpTransport::LocalPort();
  ASSERT_GT(port, 0);
  ASSERT_TRUE(stranger.Open(QStringLiteral("127.0.0.4"), 0, QStringLiteral("127.0.0.1"), uint16_t(port)));

  const uint64_t unknownBefore = CUdpTransport::DroppedUnknownSender();
  ASSERT_TRUE(stranger.SendPacket(1, 0, "stranger"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return CUdpTransport::DroppedUnknownSender() > unknownBefore; }));

  simA.SetFaults({0.05, 0, 0, 0, 2, SeedOr(31)});
  simB.SetFaults({0.05, 0, 0, 0, 2, SeedOr(32)});
  QByteArray expectedA, expectedB;
  for (int i = 0; i < 100; ++i) {
    expectedA += Message(i, 1000);
    expectedB += Message(i + 1000, 1500);
    ASSERT_TRUE(simA.Send(Message(i, 1000)));
    ASSERT_TRUE(simB.Send(Message(i + 1000, 1500)));
  }
  ASSERT_TRUE(simA.Flush());
  ASSERT_TRUE(simB.Flush());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return a.DataSize() >= size_t(expectedA.size()) && b.DataSize() >= size_t(expectedB.size()); }));
  EXPECT_TRUE(a.Data() == expectedA);
  EXPECT_TRUE(b.Data() == expectedB);
  EXPECT_FALSE(a.Data().contains("stranger"));
}

TEST(UdpStreamLoopback, ShutdownAtExitWhileStreamsLive) {
  auto stream = std::make_unique<RecordingStream>(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(*stream, sim));
  ASSERT_TRUE(sim.Send(QByteArray(3000, 'q')));
  ASSERT_TRUE(sim.Flush());
  CUdpStream::ShutdownGigETransport();
  EXPECT_FALSE(CUdpTransport::IsSocketOpen());
  CUdpStream::ShutdownGigETransport();  // a second call does nothing
  // Packets still delivered are read and the stream is freed without fault.
  stream.reset();
  EXPECT_EQ(CUdpTransport::PoolBlockCount(), 0u);

  // A new stream starts the transport again.
  RecordingStream again(false);
  SimStreamSender sim2;
  ASSERT_TRUE(ConnectToSim(again, sim2));
  ASSERT_TRUE(sim2.Send(QByteArray("again")));
  ASSERT_TRUE(sim2.Flush());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return again.Data() == "again"; }));
}

TEST(UdpStreamLoopback, OverlongAndDamagedDatagramsFromTheWireAreDropped) {
  RecordingStream stream(false);
  SimStreamSender sim;
  ASSERT_TRUE(ConnectToSim(stream, sim));
  // 1500 bytes: longer than any packet, cut by the receive and dropped whole.
  ASSERT_TRUE(sim.SendRaw(SimStreamSender::DataPacket(1, 0, QByteArray(1492, 'x'))));
  QByteArray lying = SimStreamSender::DataPacket(1, 0, QByteArray(10, 'y'));
  lying[5] = 0x02;  // length word 522 for 10 bytes
  ASSERT_TRUE(sim.SendRaw(lying));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.GetDamagedPackets() == 2; }));
  ASSERT_TRUE(sim.Send(QByteArray("intact")));
  ASSERT_TRUE(sim.Flush());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return stream.DataSize() == 6; }));
  EXPECT_EQ(stream.Data(), QByteArray("intact"));
}

TEST(UdpStreamLoopback, ConnectRefusesWhatIsNotAnIPv4Address) {
  RecordingStream stream(false);
  EXPECT_FALSE(stream.Connect(QStringLiteral("camera-one"), 5000));
  EXPECT_FALSE(stream.Connect(QStringLiteral("127.0.0.2"), 70000));
  EXPECT_FALSE(CUdpTransport::IsSocketOpen());
}

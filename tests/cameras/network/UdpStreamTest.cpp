// The stream's handling of packets, fed directly: ordering, NAKs, ACKs, resets, the
// wrap of the sequence numbers and Read.
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "peers/SimStreamSender.h"

using zvtest::RecordingStream;
using zvtest::SentControl;
using zvtest::SimStreamSender;

namespace {
constexpr uint32_t kTop = 0x3FFFFFFF;

// One step of a scenario: a datagram the camera sends.
struct Step {
  enum Kind { Data, DataAck, CameraNak, Raw } kind;
  uint32_t seq = 0;    // Data/DataAck: number; CameraNak: first number
  QByteArray raw = {};
};
Step D(uint32_t s) { return {Step::Data, s}; }
Step DA(uint32_t s) { return {Step::DataAck, s}; }
Step CameraNak(uint32_t first) { return {Step::CameraNak, first}; }
Step Raw(const QByteArray& bytes) { return {Step::Raw, 0, bytes}; }

// Payload naming its packet, so the delivered order can be read back.
QByteArray Tag(uint32_t s) { return "<" + QByteArray::number(s) + ">"; }

void Play(RecordingStream& stream, const std::vector<Step>& steps) {
  for (const Step& st : steps) {
    switch (st.kind) {
      case Step::Data: stream.Feed(SimStreamSender::DataPacket(st.seq, 0, Tag(st.seq))); break;
      case Step::DataAck: stream.Feed(SimStreamSender::DataPacket(st.seq, 2, Tag(st.seq))); break;
      case Step::CameraNak: stream.Feed(SimStreamSender::NakPacket(1, st.seq, 1)); break;
      case Step::Raw: stream.Feed(st.raw); break;
    }
  }
}

QByteArray Tags(std::initializer_list<uint32_t> seqs) {
  QByteArray out;
  for (uint32_t s : seqs) out += Tag(s);
  return out;
}

SentControl Ack(uint32_t ctl, uint32_t s) { return {1, ctl, s, 0}; }
SentControl Nak(uint32_t ctl, uint32_t first, uint32_t count) { return {3, ctl, first, count}; }

struct Scenario {
  const char* name;
  uint32_t startAt;  // 0: a fresh stream
  std::vector<Step> steps;
  QByteArray delivered;
  std::vector<SentControl> sent;
  size_t naksLeft = 0;
  size_t waitingLeft = 0;
};

std::string Describe(const std::vector<SentControl>& sent) {
  std::string s;
  for (const SentControl& c : sent)
    s += (c.type == 1 ? "ACK(" : "NAK(") + std::to_string(c.controlSeq) + ": " + std::to_string(c.first) +
         (c.type == 3 ? "," + std::to_string(c.count) : "") + ") ";
  return s;
}
}  // namespace

TEST(UdpStream, PacketScenarios) {
  const Scenario scenarios[] = {
      {"in order", 0, {D(1), D(2), D(3)}, Tags({1, 2, 3}), {}},
      {"gap then fill", 0, {D(1), D(4), D(2), D(3)}, Tags({1, 2, 3, 4}), {Nak(1, 2, 2)}},
      {"fill out of order", 0, {D(1), D(5), D(4), D(2), D(3)}, Tags({1, 2, 3, 4, 5}), {Nak(1, 2, 3)}},
      {"DATA_ACK in order", 0, {D(1), D(2), D(3), D(4), DA(5)}, Tags({1, 2, 3, 4, 5}), {Ack(1, 5)}},
      {"DATA_ACK repeated with nothing missing", 0, {D(1), D(2), DA(2)}, Tags({1, 2}), {Ack(1, 2)}},
      {"DATA_ACK ahead of a gap waits for the gap",
       0,
       {D(1), DA(3)},
       Tags({1}),
       {Nak(1, 2, 1)},
       1,
       1},
      {"repeated DATA_ACKs ask again, one NAK per run",
       0,
       {D(1), D(4), D(5), D(7), DA(7), DA(7)},
       Tags({1}),
       {Nak(1, 2, 2), Nak(2, 6, 1), Nak(3, 2, 2), Nak(4, 6, 1)},
       3,
       3},
      {"a reply between DATA_ACKs: the rest is asked for again",
       0,
       {D(1), D(4), DA(4), D(2), DA(4)},
       Tags({1, 2}),
       {Nak(1, 2, 2), Nak(2, 3, 1)},
       1,
       1},
      {"a new gap between DATA_ACKs: not asked again yet",
       0,
       {D(1), D(4), DA(4), D(6), DA(6)},
       Tags({1}),
       {Nak(1, 2, 2), Nak(2, 5, 1)},
       3,
       2},
      {"duplicates are dropped", 0, {D(1), D(1), D(3), D(3), D(2), D(2)}, Tags({1, 2, 3}), {Nak(1, 2, 1)}},
      {"sequence 0 is not data", 0, {D(1), D(0), D(2)}, Tags({1, 2}), {}},
      {"a fresh stream waits for 1", 0, {D(7), D(1), D(2)}, Tags({1, 2}), {}},
      {"camera reset, then resynchronised at 1",
       0,
       {D(1), D(2), CameraNak(0), D(7), D(3), D(1)},
       Tags({1, 2, 1}),
       {}},
      {"camera restart", 0, {D(1), D(2), CameraNak(kTop), D(1)}, Tags({1, 2, 1}), {}},
      {"reset drops the waiting packets", 0, {D(1), D(3), CameraNak(0), D(1), D(2)}, Tags({1, 1, 2}), {Nak(1, 2, 1)}},
      {"in order across the wrap", kTop - 2, {D(kTop - 1), D(kTop), D(1), D(2)}, Tags({kTop - 1, kTop, 1, 2}), {}},
      {"gap across the wrap is NAKed",
       kTop - 2,
       {D(kTop - 1), D(2), D(1), D(kTop)},
       Tags({kTop - 1, kTop, 1, 2}),
       {Nak(1, kTop, 2)}},
      {"re-NAK runs follow each other across the wrap",
       kTop - 2,
       {D(kTop - 1), D(3), DA(3), DA(3)},
       Tags({kTop - 1}),
       {Nak(1, kTop, 3), Nak(2, kTop, 3)},
       3,
       1},
      {"a packet far beyond the window is damaged", 0, {D(1), D(1 + 40000), D(2)}, Tags({1, 2}), {}},
      {"camera ACK and other camera NAKs change nothing",
       0,
       {D(1), Raw(SimStreamSender::AckPacket(1, 1)), CameraNak(5), D(2)},
       Tags({1, 2}),
       {}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    RecordingStream stream;
    if (sc.startAt) stream.StartAt(sc.startAt);
    Play(stream, sc.steps);
    EXPECT_EQ(stream.Data(), sc.delivered);
    EXPECT_EQ(stream.Sent(), sc.sent) << Describe(stream.Sent());
    EXPECT_EQ(stream.GetNakCount(), sc.naksLeft);
    EXPECT_EQ(stream.GetWaitingCount(), sc.waitingLeft);
    EXPECT_EQ(stream.GetDeliveredCount(), 0u);
  }
}

TEST(UdpStream, EventsAndCounters) {
  RecordingStream stream;
  Play(stream, {D(1), D(4), D(2), D(3), DA(5), CameraNak(9), CameraNak(0), D(1), CameraNak(kTop)});
  const std::vector<int> events = stream.Events();
  // One data event per delivery run (the owner reads everything each time), then the
  // reset, the data after it and the restart.
  EXPECT_EQ(events, (std::vector<int>{0, 0, 0, 0, -1, 0, -1234}));
  const CUdpStreamStats stats = stream.GetStats();
  EXPECT_EQ(stats.packetsSent, 0u);
  EXPECT_EQ(stats.packetsReceived, 9u);
  EXPECT_EQ(stats.acksSent, 1u);
  EXPECT_EQ(stats.naksSent, 2u);  // one NAK asking for 2 packets
  EXPECT_EQ(stats.nakReplies, 2u);
  EXPECT_EQ(stats.naksReceived, 1u);
  EXPECT_EQ(stats.connectionResets, 1u);
}

TEST(UdpStream, ControlNumbersRunFromOneAndRestartAfterReset) {
  RecordingStream stream;
  Play(stream, {D(1), DA(2), DA(3), CameraNak(0), D(1), DA(2)});
  EXPECT_EQ(stream.Sent(), (std::vector<SentControl>{Ack(1, 2), Ack(2, 3), Ack(1, 2)}));
}

TEST(UdpStream, DamagedDatagramsAreDroppedAndCounted) {
  QByteArray lengthBeyond = SimStreamSender::DataPacket(1, 0, "abcd");
  lengthBeyond[4] = 5;  // says 5 bytes, carries 4
  QByteArray lengthTooLarge = SimStreamSender::DataPacket(1, 0, QByteArray(1464, 'x'));
  lengthTooLarge[4] = char(0xB9);  // 1465
  lengthTooLarge[5] = char(0x05);
  const QByteArray cases[] = {
      lengthBeyond,
      lengthTooLarge,
      SimStreamSender::DataPacket(1, 0, "").left(6),  // data header cut
      SimStreamSender::NakPacket(1, 0, 1).left(8),    // NAK without its count: no reset
      SimStreamSender::AckPacket(1, 1).left(4),
      QByteArray("\x01\x00", 2),
      QByteArray(),
  };
  RecordingStream stream;
  uint64_t expected = 0;
  for (const QByteArray& c : cases) {
    stream.Feed(c);
    EXPECT_EQ(stream.GetDamagedPackets(), ++expected) << c.toHex().constData();
  }
  EXPECT_TRUE(stream.Events().empty());
  // A datagram longer than the largest packet is cut by the receive and dropped.
  stream.Feed(SimStreamSender::DataPacket(1, 0, QByteArray(1465, 'y')));
  EXPECT_EQ(stream.GetDamagedPackets(), ++expected);
  // The stream is untouched: it still starts at 1.
  stream.Feed(SimStreamSender::DataPacket(1, 0, QByteArray(1464, 'z')));
  EXPECT_EQ(stream.Data(), QByteArray(1464, 'z'));
  EXPECT_EQ(stream.GetStats().connectionResets, 0u);
}

TEST(UdpStream, ReadWithShortBuffers) {
  RecordingStream stream;
  stream.autoRead = false;
  const QByteArray a(60, 'a'), b(60, 'b'), c(20, 'c');
  stream.Feed(SimStreamSender::DataPacket(1, 0, a));
  stream.Feed(SimStreamSender::DataPacket(2, 0, b));
  stream.Feed(SimStreamSender::DataPacket(3, 0, c));
  // An owner that reads nothing gets one notice per delivery, not an endless loop.
  EXPECT_EQ(stream.CountEvents(0), 3);
  ASSERT_EQ(stream.GetDeliveredCount(), 3u);

  char buffer[200];
  // 100 bytes: the first packet fits, the second does not and stays.
  EXPECT_EQ(stream.Read(buffer, 100), 60);
  EXPECT_EQ(QByteArray(buffer, 60), a);
  EXPECT_EQ(stream.GetDeliveredCount(), 2u);
  // 40 bytes: the first packet is cut, its rest lost, -1 with 10040.
  EXPECT_EQ(stream.Read(buffer, 40), -1);
  EXPECT_EQ(stream.GetLastError(), CUdpStream::kErrorBufferTooSmall);
  EXPECT_EQ(QByteArray(buffer, 40), b.left(40));
  EXPECT_EQ(stream.GetDeliveredCount(), 1u);
  // Exactly full.
  EXPECT_EQ(stream.Read(buffer, 20), 20);
  EXPECT_EQ(QByteArray(buffer, 20), c);
  // Nothing left: -1 with 10035.
  EXPECT_EQ(stream.Read(buffer, 100), -1);
  EXPECT_EQ(stream.GetLastError(), CUdpStream::kErrorNothingDelivered);

  // Several packets in one read, stopping where the buffer is exactly full.
  for (uint32_t s = 4; s <= 6; ++s) stream.Feed(SimStreamSender::DataPacket(s, 0, QByteArray(50, char('0' + s))));
  EXPECT_EQ(stream.Read(buffer, 100), 100);
  EXPECT_EQ(QByteArray(buffer, 100), QByteArray(50, '4') + QByteArray(50, '5'));
  EXPECT_EQ(stream.Read(buffer, 200), 50);
}

TEST(UdpStream, EmptyPayloadIsDeliveredAndReadAsZeroBytes) {
  RecordingStream stream;
  stream.autoRead = false;
  stream.Feed(SimStreamSender::DataPacket(1, 0, QByteArray()));
  stream.Feed(SimStreamSender::DataPacket(2, 0, "xy"));
  char buffer[10];
  EXPECT_EQ(stream.Read(buffer, 10), 2);
  EXPECT_EQ(QByteArray(buffer, 2), QByteArray("xy"));
  EXPECT_EQ(stream.GetDeliveredCount(), 0u);
}

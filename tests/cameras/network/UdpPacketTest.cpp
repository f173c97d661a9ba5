// The stream's wire format, both ways, against literal bytes.
#include <gtest/gtest.h>

#include <QByteArray>

#include "cameras/network/UdpPacket.h"

namespace {
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }
const uint8_t* Bytes(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }
}  // namespace

TEST(UdpPacket, ReadsEachTypeFromLiteralBytes) {
  struct Case {
    const char* hex;
    CUdpPacket::Parse parse;
    CUdpPacket::Type type;
    uint32_t seq, first, count, payloadLength;
  } cases[] = {
      {"01000000 03000000 616263", CUdpPacket::Parse::Ok, CUdpPacket::Data, 1, 0, 0, 3},
      {"ffffff3f 00000000", CUdpPacket::Parse::Ok, CUdpPacket::Data, 0x3FFFFFFF, 0, 0, 0},
      {"05000080 01000000 7a 0000", CUdpPacket::Parse::Ok, CUdpPacket::DataAck, 5, 0, 0, 1},  // extra bytes ignored
      {"02000040 07000000", CUdpPacket::Parse::Ok, CUdpPacket::Ack, 2, 7, 0, 0},
      {"030000c0 0a000000 04000000", CUdpPacket::Parse::Ok, CUdpPacket::Nak, 3, 10, 4, 0},
      {"010000c0 00000000 01000000", CUdpPacket::Parse::Ok, CUdpPacket::Nak, 1, 0, 1, 0},
      {"01000000 04000000 616263", CUdpPacket::Parse::BadLength, CUdpPacket::Data, 1, 0, 0, 0},
      {"01000000 b9050000", CUdpPacket::Parse::BadLength, CUdpPacket::Data, 1, 0, 0, 0},  // 1465
      {"01000000 0300", CUdpPacket::Parse::TooShort, CUdpPacket::Data, 1, 0, 0, 0},
      {"02000040 0700", CUdpPacket::Parse::TooShort, CUdpPacket::Ack, 2, 0, 0, 0},
      {"030000c0 0a000000", CUdpPacket::Parse::TooShort, CUdpPacket::Nak, 3, 0, 0, 0},
      {"010000", CUdpPacket::Parse::TooShort, CUdpPacket::Data, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const QByteArray bytes = Hex(c.hex);
    CUdpPacket p;
    ASSERT_EQ(CUdpPacket::Read(Bytes(bytes), size_t(bytes.size()), p), c.parse);
    if (c.parse == CUdpPacket::Parse::TooShort && bytes.size() < 4) continue;
    EXPECT_EQ(p.type, c.type);
    EXPECT_EQ(p.seq, c.seq);
    if (c.parse != CUdpPacket::Parse::Ok) continue;
    EXPECT_EQ(p.first, c.first);
    EXPECT_EQ(p.count, c.count);
    EXPECT_EQ(p.payloadLength, c.payloadLength);
  }
}

TEST(UdpPacket, BuildsLiteralBytes) {
  uint8_t out[CUdpPacket::kMaxDatagram];
  size_t n = CUdpPacket::BuildAck(out, 2, 7);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), int(n)), Hex("02000040 07000000"));
  n = CUdpPacket::BuildNak(out, 0x3FFFFFFF, 0x3FFFFFFE, 3);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), int(n)), Hex("ffffffff feffff3f 03000000"));
  const uint8_t payload[] = {'a', 'b'};
  n = CUdpPacket::BuildData(out, CUdpPacket::DataAck, 9, payload, 2);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), int(n)), Hex("09000080 02000000 6162"));
}

TEST(UdpPacket, SequenceNumbersWrapPastZeroAndCompareAcrossTheWrap) {
  EXPECT_EQ(CUdpPacket::Next(1), 2u);
  EXPECT_EQ(CUdpPacket::Next(0x3FFFFFFE), 0x3FFFFFFFu);
  EXPECT_EQ(CUdpPacket::Next(0x3FFFFFFF), 1u);
  EXPECT_EQ(CUdpPacket::Next(0), 1u);
  EXPECT_EQ(CUdpPacket::Distance(0x3FFFFFFE, 2), 3u);
  EXPECT_EQ(CUdpPacket::Distance(0, 1), 1u);
  EXPECT_TRUE(CUdpPacket::After(2, 0x3FFFFFFE));
  EXPECT_FALSE(CUdpPacket::After(0x3FFFFFFE, 2));
  EXPECT_FALSE(CUdpPacket::After(5, 5));
  EXPECT_TRUE(CUdpPacket::After(1, 0));
}

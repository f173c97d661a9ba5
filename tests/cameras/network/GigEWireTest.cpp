// The network cameras' datagrams and control messages, built and decoded byte for byte,
// with the simulated camera's own encoder as the independent writer.
#include <gtest/gtest.h>

#include <cstring>

#include "cameras/network/GigEProtocol.h"
#include "peers/SimNetworkCamera.h"

using namespace GigE;

namespace {
const uint8_t* U(const QByteArray& b) { return reinterpret_cast<const uint8_t*>(b.constData()); }
}  // namespace

TEST(GigEWire, DiscoveryAndResetRequestsByteForByte) {
  const QByteArray request = BuildDiscoveryRequest();
  ASSERT_EQ(request.size(), 103);
  QByteArray expected(103, '\0');
  std::memcpy(expected.data(), "Tavrin_Sys.", 12);
  EXPECT_EQ(request, expected);

  const QByteArray reset = BuildResetRequest({1, 2, 3, 4, 5, 6});
  expected[17] = expected[18] = expected[19] = expected[20] = char(0xFF);
  for (int i = 0; i < 6; ++i) expected[97 + i] = char(i + 1);
  EXPECT_EQ(reset, expected);
}

TEST(GigEWire, CameraDatagramsDecoded) {
  struct Case {
    char kind;
    bool addressForm;
    uint32_t type;
    uint8_t expectedKind;
  } cases[] = {
      {'2', true, 6, '2'}, {'3', false, 6, '3'}, {'3', true, 5, '3'}, {0, true, 6, '2'}, {1, false, 5, '2'},
  };
  for (const Case& c : cases) {
    zvtest::SimNetworkCameraConfig config;
    config.address = QStringLiteral("127.0.19.7");
    config.controlPort = 4321;
    config.kind = c.kind;
    config.serial = 77001;
    config.addressFormFlag = c.addressForm;
    zvtest::SimNetworkCamera camera(config);
    const QByteArray bytes = camera.Datagram(c.type);
    CDiscoveryDatagram d;
    ASSERT_TRUE(ParseDiscovery(U(bytes), bytes.size(), d));
    EXPECT_EQ(d.Type(), c.type);
    EXPECT_EQ(d.Kind(), c.expectedKind);
    EXPECT_EQ(d.ControlPort(), 4321u);
    EXPECT_EQ(d.Serial(), 77001u);
    EXPECT_EQ(d.AddressText(), QStringLiteral("127.0.19.7"));
    EXPECT_EQ(d.MacText(), QStringLiteral("00:50:C2:19:00:02"));
  }
}

TEST(GigEWire, AnnouncementWithoutFlagCarriesNetworkOrder) {
  QByteArray bytes(103, '\0');
  std::memcpy(bytes.data(), "Tavrin_Sys.", 12);
  auto* p = reinterpret_cast<uint8_t*>(bytes.data());
  PutLe32(p + kOffType, 3);
  PutBe32(p + kOffAddress, 0x7F001305);  // 127.0.19.5 as the wire has it
  CDiscoveryDatagram d;
  ASSERT_TRUE(ParseDiscovery(p, 103, d));
  EXPECT_EQ(d.AddressText(), QStringLiteral("127.0.19.5"));
}

TEST(GigEWire, MalformedDatagramsRefused) {
  QByteArray good = BuildDiscoveryRequest();
  CDiscoveryDatagram d;
  EXPECT_TRUE(ParseDiscovery(U(good), 103, d));
  EXPECT_FALSE(ParseDiscovery(U(good), 102, d));
  EXPECT_FALSE(ParseDiscovery(U(good + QByteArray(1, 'x')), 104, d));
  EXPECT_FALSE(ParseDiscovery(nullptr, 103, d));
  QByteArray wrongId = good;
  wrongId[11] = '!';  // the terminating zero is part of the identification
  EXPECT_FALSE(ParseDiscovery(U(wrongId), 103, d));
}

TEST(GigEWire, HeaderEncodedAndValidity) {
  const QByteArray h = CMessageHeader::Make(kCmdWindow, (41u << 16) | 1u, (640u << 16) | 480u).Encode();
  EXPECT_EQ(h, zvtest::SimNetworkCamera::Header(0x0E, (41u << 16) | 1u, (640u << 16) | 480u));
  EXPECT_EQ(h.toHex(), QByteArray("efbeadde24000000dbffffff000000000eaa555501002900e001800200000000000000000000"
                                  ).left(72));
  const CMessageHeader back = CMessageHeader::Decode(U(h));
  EXPECT_TRUE(back.IsValid());
  EXPECT_EQ(back.Command(), 0x0Eu);
  EXPECT_EQ(back.First(), (41u << 16) | 1u);

  CMessageHeader bad = back;
  bad.words[2] = 36;  // word 2 must be the complement of word 1
  EXPECT_FALSE(bad.IsValid());
  bad = back;
  bad.words[0] = 0xDEADBEEE;
  EXPECT_FALSE(bad.IsValid());
}

TEST(GigEWire, ErrorReportBitsInRaisingOrder) {
  struct Case {
    uint32_t bits;
    std::vector<int> codes;
  } cases[] = {
      {0x3, {3, 4}},
      {0x40, {}},
      {0x3FF, {3, 4, 5, 6, 7, 8, 11, 12, 10}},
      {0x200 | 0x080, {11, 10}},
      {0x020, {8}},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorCodesForReport(c.bits), c.codes) << c.bits;
}

TEST(GigEWire, AddressTextRoundTrip) {
  EXPECT_EQ(TextToAddress(QStringLiteral("127.0.19.2")), 0x7F001302u);
  EXPECT_EQ(AddressToText(0x7F001302u), QStringLiteral("127.0.19.2"));
  for (const char* bad : {"", "0.0.0.0", "127.0.19", "127.0.19.256", "a.b.c.d", "1..2.3"})
    EXPECT_EQ(TextToAddress(QString::fromLatin1(bad)), 0u) << bad;
}

#include "GigEProtocol.h"

#include <QStringList>
#include <cstring>

namespace GigE {

const char kIdText[kIdTextSize] = {'T', 'a', 'v', 'r', 'i', 'n', '_', 'S', 'y', 's', '.', '\0'};

uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t GetBe32(const uint8_t* p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[3] = uint8_t(v);
  p[2] = uint8_t(v >> 8);
  p[1] = uint8_t(v >> 16);
  p[0] = uint8_t(v >> 24);
}

std::array<uint8_t, 6> CDiscoveryDatagram::Mac() const {
  std::array<uint8_t, 6> mac{};
  std::memcpy(mac.data(), bytes.data() + kOffMac, 6);
  return mac;
}
QString CDiscoveryDatagram::AddressText() const { return AddressToText(Address()); }
QString CDiscoveryDatagram::MacText() const { return MacToText(bytes.data() + kOffMac); }

QByteArray BuildDiscoveryRequest() {
  QByteArray d(kDatagramSize, '\0');
  std::memcpy(d.data(), kIdText, kIdTextSize);
  PutLe32(reinterpret_cast<uint8_t*>(d.data()) + kOffType, kTypeRequest);
  return d;
}

QByteArray BuildResetRequest(const std::array<uint8_t, 6>& mac) {
  QByteArray d = BuildDiscoveryRequest();
  PutLe32(reinterpret_cast<uint8_t*>(d.data()) + kOffType, kTypeReset);
  std::memcpy(d.data() + kOffMac, mac.data(), 6);
  return d;
}

bool ParseDiscovery(const uint8_t* data, int size, CDiscoveryDatagram& out) {
  if (!data || size != kDatagramSize || std::memcmp(data, kIdText, kIdTextSize) != 0) return false;
  std::memcpy(out.bytes.data(), data, kDatagramSize);
  uint8_t* b = out.bytes.data();
  if (b[kOffKind] == 0 || b[kOffKind] == 1) b[kOffKind] = '2';
  if (GetLe32(b + kOffAddressForm) != 0) {
    PutLe32(b + kOffAddress, GetBe32(b + kOffNetAddress));
    PutLe32(b + kOffAddress2, GetBe32(b + kOffNetAddress2));
  } else if (GetLe32(b + kOffType) == kTypeAnnounce) {
    // An announcement carries the words in network order.
    PutLe32(b + kOffAddress, GetBe32(b + kOffAddress));
    PutLe32(b + kOffAddress2, GetBe32(b + kOffAddress2));
  }
  return true;
}

QString AddressToText(uint32_t a) {
  return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

uint32_t TextToAddress(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return 0;
  uint32_t a = 0;
  for (const QString& p : parts) {
    bool ok = false;
    const uint v = p.toUInt(&ok, 10);
    if (!ok || v > 255 || p.isEmpty()) return 0;
    a = a << 8 | v;
  }
  return a;
}

QString MacToText(const uint8_t* m) {
  return QString::asprintf("%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

CMessageHeader CMessageHeader::Make(uint32_t command, uint32_t first, uint32_t second) {
  CMessageHeader h;
  h.words[4] = kCommandBase | (command & 0xFFu);
  h.words[5] = first;
  h.words[6] = second;
  return h;
}

QByteArray CMessageHeader::Encode() const {
  QByteArray out(kHeaderSize, '\0');
  for (int i = 0; i < 9; ++i) PutLe32(reinterpret_cast<uint8_t*>(out.data()) + 4 * i, words[i]);
  return out;
}

CMessageHeader CMessageHeader::Decode(const uint8_t* data) {
  CMessageHeader h;
  for (int i = 0; i < 9; ++i) h.words[i] = GetLe32(data + 4 * i);
  return h;
}

std::vector<int> ErrorCodesForReport(uint32_t bits) {
  // Bits 0-5 raise 3-8, then bit 7 raises 11, bit 8 12 and bit 9 10; bit 6 nothing.
  static const struct { uint32_t bit; int code; } kOrder[] = {
      {0x001, 3}, {0x002, 4}, {0x004, 5}, {0x008, 6}, {0x010, 7}, {0x020, 8}, {0x080, 11}, {0x100, 12}, {0x200, 10}};
  std::vector<int> codes;
  for (const auto& e : kOrder)
    if (bits & e.bit) codes.push_back(e.code);
  return codes;
}

}  // namespace GigE

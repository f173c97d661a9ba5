#pragma once
// The network cameras' wire formats: the 103-byte discovery datagram (UDP port 50555)
// and the 36-byte message header of the control link and the image stream. Pure
// encoding and decoding, no sockets.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace GigE {

constexpr uint16_t kDiscoveryPort = 50555;
constexpr int kDatagramSize = 103;
constexpr int kIdTextSize = 12;
extern const char kIdText[kIdTextSize];  // "Tavrin_Sys." and its zero

// Message types of the discovery datagram.
constexpr uint32_t kTypeRequest = 0;
constexpr uint32_t kTypeAnnounce = 3;
constexpr uint32_t kTypeConnected = 5;
constexpr uint32_t kTypeFree = 6;
constexpr uint32_t kTypeReset = 0xFFFFFFFFu;

// Field offsets of the discovery datagram.
constexpr int kOffControlPort = 13;
constexpr int kOffType = 17;
constexpr int kOffAddressForm = 25;
constexpr int kOffAddress = 29;
constexpr int kOffAddress2 = 33;
constexpr int kOffKind = 37;
constexpr int kOffSerial = 85;
constexpr int kOffNetAddress = 89;
constexpr int kOffNetAddress2 = 93;
constexpr int kOffMac = 97;

uint32_t GetLe32(const uint8_t* p);
void PutLe32(uint8_t* p, uint32_t v);
uint32_t GetBe32(const uint8_t* p);
void PutBe32(uint8_t* p, uint32_t v);

// One discovery datagram (103 bytes), with readers of its fields.
struct CDiscoveryDatagram {
  std::array<uint8_t, kDatagramSize> bytes{};

  uint32_t ControlPort() const { return GetLe32(bytes.data() + kOffControlPort); }
  uint32_t Type() const { return GetLe32(bytes.data() + kOffType); }
  uint32_t AddressForm() const { return GetLe32(bytes.data() + kOffAddressForm); }
  uint32_t Address() const { return GetLe32(bytes.data() + kOffAddress); }
  uint8_t Kind() const { return bytes[kOffKind]; }
  uint32_t Serial() const { return GetLe32(bytes.data() + kOffSerial); }
  std::array<uint8_t, 6> Mac() const;
  QString AddressText() const;  // dotted form of the address at offset 29
  QString MacText() const;      // "%.2X:%.2X:..."
};

// A request: zeros, the identification text, type 0.
QByteArray BuildDiscoveryRequest();
// A reset request: as the request with type 0xFFFFFFFF and the MAC address at 97.
QByteArray BuildResetRequest(const std::array<uint8_t, 6>& mac);
// Checks length and identification and normalises the datagram as it is received:
// kind 0 and 1 become '2'; with the address-form flag set the words at 29 and 33 are
// taken from 89 and 93 (network order); for an announcement without the flag the words
// at 29 and 33 are turned from network order. False for a datagram not to be used.
bool ParseDiscovery(const uint8_t* data, int size, CDiscoveryDatagram& out);

QString AddressToText(uint32_t address);  // first octet in the most significant byte
// 0 for a text that is not a dotted IPv4 address.
uint32_t TextToAddress(const QString& text);
QString MacToText(const uint8_t* mac);

// --- Control link and image stream ----------------------------------------------------

constexpr int kHeaderSize = 36;
constexpr int kLineScanImageHeaderSize = 68;
constexpr uint32_t kMagic = 0xDEADBEEFu;
constexpr uint32_t kCommandBase = 0x5555AA00u;

enum Command : uint32_t {
  kCmdStream = 0x01,
  kCmdIdentify = 0x02,
  kCmdStatus = 0x03,
  kCmdAfterIdentify = 0x04,
  kCmdPayload = 0x07,
  kCmdParameter = 0x08,
  kCmdReport = 0x09,
  kCmdFreeRun = 0x0A,
  kCmdTriggered = 0x0B,
  kCmdStop = 0x0C,
  kCmdWindow = 0x0E,
  kCmdExposure = 0x0F,
  kCmdLed = 0x10,
  kCmdImage = 0x11,
  kCmdError = 0x15,
  kCmdGainTable = 0x16,
  kCmdStatusBlock = 0x17,
};

// Nine little-endian words.
struct CMessageHeader {
  uint32_t words[9] = {kMagic, kHeaderSize, ~uint32_t(kHeaderSize), 0, 0, 0, 0, 0, 0};

  uint32_t Command() const { return words[4] & 0xFFu; }
  uint32_t CommandWord() const { return words[4]; }
  uint32_t First() const { return words[5]; }
  uint32_t Second() const { return words[6]; }
  uint32_t CameraTime() const { return words[3]; }
  uint32_t Sequence() const { return words[7]; }
  uint32_t AckTime() const { return words[8]; }
  // Magic right and word 1 the complement of word 2.
  bool IsValid() const { return words[0] == kMagic && words[1] == ~words[2]; }

  static CMessageHeader Make(uint32_t command, uint32_t first, uint32_t second);
  QByteArray Encode() const;
  // Reads the first 36 bytes (size must be at least 36).
  static CMessageHeader Decode(const uint8_t* data);
};

// The error codes a camera error report (0x15) raises, in the order they are raised.
std::vector<int> ErrorCodesForReport(uint32_t bits);

}  // namespace GigE

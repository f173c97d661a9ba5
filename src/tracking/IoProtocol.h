#pragma once
// The I/O controller's wire protocol, free of any link or engine: 32-byte frames of
// sixteen big-endian 16-bit words in both directions.
//   host to controller: word 0 command id, words 1.. the argument words, the rest 0;
//   controller to host: word 0 message id, word 1 tick, word 2 E1, word 3 E2,
//                       words 4..15 payload words p0..p11.
// There is no start mark, length or checksum: frames are found by counting bytes.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace IoMsg {
// Commands (and the controller's replies with the same id).
constexpr int kVersion = 0x1000;  // also the ping and its answer
constexpr int kJumpers = 0x1001;
constexpr int kEncoderSpinning = 0x1002;
constexpr int kEncoderCount = 0x1003;
constexpr int kTicksPerCycle = 0x1004;
constexpr int kInputs = 0x1005;
constexpr int kRestart = 0x1006;
constexpr int kCpldVersion = 0x1007;
constexpr int kInvertSensors = 0x1010;
constexpr int kInterruptPolarities = 0x1011;
constexpr int kOutputCmd = 0x1012;
constexpr int kEncoderOneshot = 0x1013;
constexpr int kEncoderSetup = 0x1014;
constexpr int kResetEncoder = 0x1015;
constexpr int kEncoderSensor = 0x1016;
constexpr int kCreateInput = 0x1017;
constexpr int kDeleteEncoders = 0x1018;
constexpr int kDeleteHardSensors = 0x1019;
constexpr int kDeleteEncoderSensors = 0x101A;
constexpr int kDeleteOutputCmds = 0x101B;
constexpr int kSetCycleId = 0x101C;
constexpr int kClear = 0x101D;
constexpr int kSensorDebounce = 0x101E;
constexpr int kDeleteDebounces = 0x101F;
constexpr int kTriggerSeqSetup = 0x1020;
constexpr int kDeleteTriggerSeqs = 0x1021;
constexpr int kOutputMask = 0x1022;
constexpr int kSelCmd = 0x1023;
constexpr int kEncoderTrackerSetup = 0x1024;
constexpr int kDeleteEncoderTrackers = 0x1025;
constexpr int kVirtualSensor = 0x1026;
constexpr int kDeleteVirtualSensors = 0x1027;
constexpr int kJamDetect = 0x1028;
constexpr int kDeleteJamDetects = 0x1029;
constexpr int kWatchdog = 0x102A;
constexpr int kSuppressMsgId = 0x102B;
// Events.
constexpr int kPowerUp = 0x2000;
constexpr int kCleared = 0x2001;
constexpr int kEncoderRollover = 0x2002;
constexpr int kSerialPurged = 0x2003;
constexpr int kInputTriggered = 0x2004;
constexpr int kEncoderSensorTriggered = 0x2005;
constexpr int kEncoderRunning = 0x2006;
constexpr int kEncoderOneshotTriggered = 0x2007;
constexpr int kOutputActivated = 0x2008;
constexpr int kOutputDeactivated = 0x2009;
constexpr int kOutputMaskActivated = 0x200A;
constexpr int kEthernetPurged = 0x200B;
constexpr int kEncoderTracker = 0x200C;
constexpr int kVirtualSegment = 0x200D;
constexpr int kSelInsReport = 0x200E;
constexpr int kJamDetected = 0x200F;
}  // namespace IoMsg

// One frame as it goes on the wire.
class CIoFrame {
 public:
  static constexpr int kSize = 32;
  static constexpr int kWords = 16;
  static constexpr int kMaxArguments = kWords - 1;

  CIoFrame() { m_bytes.fill(0); }
  // Command id, then each argument as its low 16 bits (so -1 goes out as 0xFFFF), the
  // rest zero. More than 15 arguments cannot be framed: the result is not valid.
  static CIoFrame Build(int id, std::initializer_list<long long> args);
  static CIoFrame FromBytes(const uint8_t* data);

  bool IsValid() const { return m_valid; }
  uint16_t Word(int i) const { return uint16_t((m_bytes[size_t(2 * i)] << 8) | m_bytes[size_t(2 * i + 1)]); }
  void SetWord(int i, uint16_t value);
  int Id() const { return Word(0); }
  const uint8_t* Data() const { return m_bytes.data(); }
  QByteArray ToByteArray() const { return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), kSize); }

 private:
  std::array<uint8_t, kSize> m_bytes;
  bool m_valid = true;
};

// Cuts a controller's byte stream into frames, and finds the frame boundaries again
// after bytes that are out of step with them (garbage of any length, a lost or extra
// byte). The frame has no start mark or checksum, so a frame is taken as in step by its
// message id: every id the controller sends (replies 0x1000 to 0x102B, events 0x2000 to
// 0x200F) is known.
//   - While in step, a frame with a known id is handed on at once.
//   - A frame with an unknown id is still taken as in step (and handed on, so the engine
//     reports the id) when a known id follows it that is itself followed by a known id
//     or by the end of the received bytes; it waits for the next frame.
//   - Otherwise the stream is out of step until a frame is found: the first offset
//     (from the first held byte on) that holds a known id and is followed by another
//     known id, or by the end of the received bytes once no more bytes have come for a
//     short while (the controller writes whole frames), starts the next frame; the bytes
//     before it are discarded. Bytes that cannot yet be decided wait.
// The discarded bytes of one burst are kept until the stream is in step again, so the
// link can report them once.
class CIoFrameStream {
 public:
  // Bytes discarded together: how many, and the first of them (at most kKeptBytes, what
  // a trace line shows); the rest is counted, not kept, so noise of any length costs no
  // memory.
  struct Burst {
    static constexpr int kKeptBytes = 64;
    qint64 length = 0;
    QByteArray first;
    bool isEmpty() const { return length == 0; }
  };

  // Bytes of one receive, in arrival order.
  void Append(const char* data, int length);
  // The next frame that is decided to be in step; false when more bytes are needed.
  // atRest: no bytes have come for a while (kRestMs), so the end of the received bytes
  // is the end of what the controller wrote.
  bool Next(CIoFrame& frame, bool atRest = false);
  // True when held bytes wait for a decision that the rest may bring.
  bool WaitsForRest() const { return m_held.size() >= CIoFrame::kSize; }
  static constexpr int kRestMs = 30;
  // Bytes held that are not yet handed on or discarded.
  int HeldCount() const { return int(m_held.size()); }
  // Bytes kept in memory in all: those held and the first of a burst being discarded.
  int KeptCount() const { return int(m_held.size() + m_discarded.first.size()); }
  // The bytes discarded since the last call, when the stream is in step again; empty
  // while none were discarded or the burst has not ended yet.
  Burst TakeDiscardedBurst();
  // True from the first byte discarded until a frame is found again.
  bool IsOutOfStep() const { return !m_inStep; }
  // Discarded bytes in all (for the link's statistics and tests).
  qint64 DiscardedTotal() const { return m_discardedTotal; }
  // Forgets held and discarded bytes (a new connection starts on a frame boundary).
  void Reset();
  // The discarded bytes of the current burst and the bytes held, then Reset (a closed
  // connection will not complete them).
  Burst TakeUnframed();

  // True for every id the controller sends.
  static bool IsKnownMessageId(int id);

 private:
  int IdAt(int offset) const;
  bool KnownAt(int offset) const { return IsKnownMessageId(IdAt(offset)); }
  void Discard(int count);

  QByteArray m_held;
  Burst m_discarded;
  bool m_burstEnded = false;
  bool m_inStep = true;  // false from the first discarded byte until a frame is found
  qint64 m_discardedTotal = 0;
};

// The selective-insert command record that goes out as message 0x1023.
struct CSelectiveInsertCmd {
  char chars[6] = {0, 0, 0, 0, 0, 0};
  int count = 6;  // always 6
  int targetCycle = 0;
  int targetTick = 0;
  int maxTick = 0;
  int sendAck = 0;    // 0 or 1
  int verifyAck = 0;  // 0 or 1
};

// Frames of every command the program sends.
namespace IoCmd {
CIoFrame RequestVersion();  // also the ping
CIoFrame RequestJumpers();
CIoFrame RequestEncoderCount();
CIoFrame SendRestart();
CIoFrame RequestCpldVersion();
CIoFrame SetInvertSensors(long long mask);
CIoFrame SetInterruptPolarities(long long mask);
CIoFrame SetOutputCmd(int output, int polarity, long long delay, int delaySource, int activeTicks, int activeSource,
                      int deactiveTicks, int deactiveSource);
CIoFrame SetOutputLevel(int output, int polarity);
CIoFrame PulseOutput(int output, int polarity, int activeTicks, int activeSource);
CIoFrame SetupEncoder(int number, int resetInput, int spinCountInc, int spinCountMax, int divisor);
CIoFrame SetupEncoderSensor(int id, int encoder, int startCycle, int triggerCount, int output, int outputPolarity,
                            int outputWidth);
CIoFrame CreateInput(int id, int input, int output, int outputPolarity, long long delayTicks, int delaySource,
                     int activeTicks, int activeSource, int deactiveTicks, int deactiveSource);
CIoFrame SendClear();
CIoFrame CreateSensorDebounce(int input, int count, int countSource, int applyBeforeFirst);
CIoFrame SendSelCmd(const CSelectiveInsertCmd& cmd);
CIoFrame SetupVirtualSensor(int id, int encoder, int input, int numSegments, long long segmentLength);
CIoFrame SetupJamDetect(int id, int input, int tickSource, int tickTimeout);
CIoFrame SuppressMsgId(int msgId);
}  // namespace IoCmd

// One received frame, decoded: each value an unsigned 16-bit word held in an int.
class CIoMessage {
 public:
  static constexpr int kPayloadWords = 12;

  int id = 0;
  int tick = 0;
  int e1 = 0;
  int e2 = 0;
  int p[kPayloadWords] = {};

  // Decodes the 32 bytes at data.
  static CIoMessage Decode(const uint8_t* data);
  static CIoMessage Decode(const CIoFrame& frame) { return Decode(frame.Data()); }
  // Payload words hi and hi + 1 as one 32-bit value (high word first), as a signed int.
  int P32(int hi) const { return int((uint32_t(p[hi]) << 16) | uint32_t(p[hi + 1])); }
  // The message's own text (without the header); "Msg %04X received." for ids with none.
  QByteArray GetText() const;
  // The whole trace line: "C%d:T=%05d E1=%05d E2=%05d: " and the text.
  QByteArray GetTraceLine(int controllerIndex) const;
};

// Bytes and controller ticks seen on one link, for the timing display.
class CLinkStats {
 public:
  uint32_t bytesReceived = 0;
  uint32_t ticksElapsed = 0;
  uint32_t lastTick = 0;

  // One 32-byte frame with this tick arrived.
  void Update(int tick);
  // Integer part of bytes x 10000 / ticks elapsed; 0 without elapsed ticks.
  int GetRate() const;
  void Reset() { bytesReceived = ticksElapsed = lastTick = 0; }
};

// Texts and checks the engine applies to controller messages.
namespace IoText {
// The firmware version the reply is checked against: 0x100A while selective inserting
// is enabled, else the controller's own required version.
uint32_t RequiredFirmware(bool selectiveInsertingEnabled, uint32_t controllerRequired);
bool IsFirmwareCompatible(uint32_t version, uint32_t required);
// "I/O Controller %d's Firmware version of %X is incompatible ..." (index from 0).
QString FirmwareIncompatible(int controllerIndex, uint32_t version, uint32_t required);
// Error text of a selective-insert report (0x200E); empty for sub-code 1 (command sent).
QString SelectiveInsertError(const CIoMessage& msg);
// "Controller %d Interface Error: Unrecognized Msg Id (0x%X)" (index from 0).
QString UnrecognizedMsgId(int controllerIndex, int id);
// The E-stop text of a lost ping: serial link (linkKind 1) or TCP link (0).
QString PingTimeout(int controllerIndex, int linkKind);
// A firmware version as the version display shows it: "%04X.%X" (high word, low word).
QString FirmwareVersion(uint32_t version);
}  // namespace IoText

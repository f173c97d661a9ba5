#include "IoProtocol.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>

namespace {
// printf-style text; a character code 0 ends the text as it would in the trace.
QByteArray Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
QByteArray Fmt(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return QByteArray(buf);
}

int Lo(int word) { return word & 0xFF; }
int Hi(int word) { return (word >> 8) & 0xFF; }
}  // namespace

// ---------------------------------------------------------------------------------
// Frames

void CIoFrame::SetWord(int i, uint16_t value) {
  m_bytes[size_t(2 * i)] = uint8_t(value >> 8);
  m_bytes[size_t(2 * i + 1)] = uint8_t(value & 0xFF);
}

CIoFrame CIoFrame::Build(int id, std::initializer_list<long long> args) {
  CIoFrame f;
  if (int(args.size()) > kMaxArguments) {
    f.m_valid = false;
    return f;
  }
  f.SetWord(0, uint16_t(id));
  int i = 1;
  for (long long a : args) f.SetWord(i++, uint16_t(uint64_t(a) & 0xFFFF));
  return f;
}

CIoFrame CIoFrame::FromBytes(const uint8_t* data) {
  CIoFrame f;
  for (int i = 0; i < kSize; ++i) f.m_bytes[size_t(i)] = data[i];
  return f;
}

// ---------------------------------------------------------------------------------
// Frame stream

bool CIoFrameStream::IsKnownMessageId(int id) {
  return (id >= IoMsg::kVersion && id <= IoMsg::kSuppressMsgId) || (id >= IoMsg::kPowerUp && id <= IoMsg::kJamDetected);
}

int CIoFrameStream::IdAt(int offset) const {
  const auto* d = reinterpret_cast<const uint8_t*>(m_held.constData());
  return (d[offset] << 8) | d[offset + 1];
}

void CIoFrameStream::Append(const char* data, int length) {
  if (data && length > 0) m_held.append(data, length);
}

void CIoFrameStream::Discard(int count) {
  if (count <= 0) return;
  const int keep = std::min(count, Burst::kKeptBytes - int(m_discarded.first.size()));
  if (keep > 0) m_discarded.first.append(m_held.constData(), keep);
  m_discarded.length += count;
  m_discardedTotal += count;
  m_held.remove(0, count);
}

bool CIoFrameStream::Next(CIoFrame& frame, bool atRest) {
  constexpr int F = CIoFrame::kSize;
  const int held = int(m_held.size());
  if (held < F) return false;
  // In step, a known id is taken at once. An unknown id only when a known id follows
  // it that is itself followed by a known id or by the end of the received bytes: a
  // single known id behind garbage is too weak a sign (about one in a thousand random
  // words is one).
  bool take = false;
  bool decided = !m_inStep;  // out of step already, or found out now
  if (m_inStep) {
    if (KnownAt(0)) {
      take = true;
    } else if (held >= F + 2) {
      if (!KnownAt(F)) decided = true;
      else if ((atRest && held == 2 * F) || (held >= 2 * F + 2 && KnownAt(2 * F))) take = true;
      else if (held >= 2 * F + 2) decided = true;
    }
  }
  if (!take) {
    // Look for the next frame: the first offset with a known id that is followed by a
    // known id, or at rest by the end of the received bytes (the controller writes
    // whole frames, and the rest of a frame cut by the network follows at once).
    int found = -1;
    for (int k = 0; k + F <= held; ++k) {
      if (!KnownAt(k)) continue;
      if ((atRest && k + F == held) || (k + F + 2 <= held && KnownAt(k + F))) {
        found = k;
        break;
      }
    }
    if (found < 0) {
      if (!decided) return false;  // an unknown id in step: wait for the next id
      // Every offset with a whole frame and two bytes behind it was judged; only the
      // last F + 1 bytes may still start a frame once more bytes come.
      m_inStep = false;
      if (held > F + 1) Discard(held - (F + 1));
      return false;
    }
    Discard(found);
    m_inStep = true;
  }
  frame = CIoFrame::FromBytes(reinterpret_cast<const uint8_t*>(m_held.constData()));
  m_held.remove(0, F);
  if (!m_discarded.isEmpty()) m_burstEnded = true;
  return true;
}

CIoFrameStream::Burst CIoFrameStream::TakeDiscardedBurst() {
  if (!m_burstEnded) return Burst();
  m_burstEnded = false;
  Burst burst;
  std::swap(burst, m_discarded);
  return burst;
}

CIoFrameStream::Burst CIoFrameStream::TakeUnframed() {
  Burst bytes = m_discarded;
  const int keep = std::min(int(m_held.size()), Burst::kKeptBytes - int(bytes.first.size()));
  if (keep > 0) bytes.first.append(m_held.constData(), keep);
  bytes.length += m_held.size();
  m_discardedTotal += m_held.size();
  Reset();
  return bytes;
}

void CIoFrameStream::Reset() {
  m_inStep = true;
  m_held.clear();
  m_discarded = Burst();
  m_burstEnded = false;
}

namespace IoCmd {
namespace {
long long High16(long long v) { return (uint64_t(v) >> 16) & 0xFFFF; }
long long Low16(long long v) { return uint64_t(v) & 0xFFFF; }
}  // namespace

CIoFrame RequestVersion() { return CIoFrame::Build(IoMsg::kVersion, {}); }
CIoFrame RequestJumpers() { return CIoFrame::Build(IoMsg::kJumpers, {}); }
CIoFrame RequestEncoderCount() { return CIoFrame::Build(IoMsg::kEncoderCount, {}); }
CIoFrame SendRestart() { return CIoFrame::Build(IoMsg::kRestart, {}); }
CIoFrame RequestCpldVersion() { return CIoFrame::Build(IoMsg::kCpldVersion, {}); }
CIoFrame SetInvertSensors(long long mask) { return CIoFrame::Build(IoMsg::kInvertSensors, {mask}); }
CIoFrame SetInterruptPolarities(long long mask) { return CIoFrame::Build(IoMsg::kInterruptPolarities, {mask}); }

CIoFrame SetOutputCmd(int output, int polarity, long long delay, int delaySource, int activeTicks, int activeSource,
                      int deactiveTicks, int deactiveSource) {
  return CIoFrame::Build(IoMsg::kOutputCmd, {output, polarity, High16(delay), Low16(delay), delaySource, activeTicks,
                                             activeSource, deactiveTicks, deactiveSource});
}

CIoFrame SetOutputLevel(int output, int polarity) {
  return CIoFrame::Build(IoMsg::kOutputCmd, {output, polarity, 0, 0, 0, 0, 0, 0, 0});
}

CIoFrame PulseOutput(int output, int polarity, int activeTicks, int activeSource) {
  return CIoFrame::Build(IoMsg::kOutputCmd, {output, polarity, 0, 0, 0, activeTicks, activeSource, 0, 0});
}

CIoFrame SetupEncoder(int number, int resetInput, int spinCountInc, int spinCountMax, int divisor) {
  return CIoFrame::Build(IoMsg::kEncoderSetup, {number, resetInput, spinCountInc, spinCountMax, divisor});
}

CIoFrame SetupEncoderSensor(int id, int encoder, int startCycle, int triggerCount, int output, int outputPolarity,
                            int outputWidth) {
  return CIoFrame::Build(IoMsg::kEncoderSensor,
                         {id, encoder, startCycle, triggerCount, output, outputPolarity, outputWidth});
}

CIoFrame CreateInput(int id, int input, int output, int outputPolarity, long long delayTicks, int delaySource,
                     int activeTicks, int activeSource, int deactiveTicks, int deactiveSource) {
  return CIoFrame::Build(IoMsg::kCreateInput, {id, input, output, outputPolarity, High16(delayTicks), Low16(delayTicks),
                                               delaySource, activeTicks, activeSource, deactiveTicks, deactiveSource});
}

CIoFrame SendClear() { return CIoFrame::Build(IoMsg::kClear, {}); }

CIoFrame CreateSensorDebounce(int input, int count, int countSource, int applyBeforeFirst) {
  return CIoFrame::Build(IoMsg::kSensorDebounce, {input, count, countSource, applyBeforeFirst});
}

CIoFrame SendSelCmd(const CSelectiveInsertCmd& c) {
  auto pair = [&](int i) {
    return (long long)((uint8_t(c.chars[i + 1]) << 8) | uint8_t(c.chars[i]));  // earlier character low
  };
  return CIoFrame::Build(IoMsg::kSelCmd, {pair(0), pair(2), pair(4), c.count, c.targetCycle, c.targetTick, c.maxTick,
                                          c.sendAck, c.verifyAck});
}

CIoFrame SetupVirtualSensor(int id, int encoder, int input, int numSegments, long long segmentLength) {
  return CIoFrame::Build(IoMsg::kVirtualSensor,
                         {id, encoder, input, numSegments, High16(segmentLength), Low16(segmentLength)});
}

CIoFrame SetupJamDetect(int id, int input, int tickSource, int tickTimeout) {
  return CIoFrame::Build(IoMsg::kJamDetect, {id, input, tickSource, tickTimeout});
}

CIoFrame SuppressMsgId(int msgId) { return CIoFrame::Build(IoMsg::kSuppressMsgId, {msgId}); }
}  // namespace IoCmd

// ---------------------------------------------------------------------------------
// Received messages

CIoMessage CIoMessage::Decode(const uint8_t* d) {
  auto word = [d](int i) { return int((d[2 * i] << 8) | d[2 * i + 1]); };
  CIoMessage m;
  m.id = word(0);
  m.tick = word(1);
  m.e1 = word(2);
  m.e2 = word(3);
  for (int i = 0; i < kPayloadWords; ++i) m.p[i] = word(4 + i);
  return m;
}

QByteArray CIoMessage::GetText() const {
  const int* q = p;
  if (id < 0x2000) {
    switch (id) {
      case 0x1000: return Fmt("Controller Version = %X:%X", q[0], q[1]);
      case 0x1001: return Fmt("Controller Jumpers = 0x%X", q[0]);
      case 0x1002: return Fmt("Encoder Spinning: [0]=%d, [1]=%d", q[0], q[1]);
      case 0x1003:
        return Fmt("Encoder Count: [0]=%d (%d in cycle), [1]=%d (%d in cycle)", P32(0), q[2], P32(3), q[5]);
      case 0x1004: return Fmt("Encoder Ticks-per-cycle: [0]=%d, [1]=%d", q[0], q[1]);
      case 0x1005: return Fmt("Controller Inputs  = 0x%X", q[0]);
      case 0x1007: return Fmt("Controller CPLD Version = %d", q[0]);
      case 0x1010: return Fmt("Invert Sensors: 0x%X", q[0]);
      case 0x1011: return Fmt("Set Interrupt Polaritys: 0x%X", q[0]);
      case 0x1012:
        return Fmt("Set Output Cmd: output=%d,polarity=%d,delay=%d,delaysrc=%d,activeTicks=%d,activeSrc=%d,"
                   "deactiveTicks=%d,deactiveSrc=%d.",
                   q[0], q[1], P32(2), q[4], q[5], q[6], q[7], q[8]);
      case 0x1013: return Fmt("Set Encoder Oneshot: encoder num=%d, msecs=%d", q[0], q[1]);
      case 0x1014:
        return Fmt("Encoder Setup: num=%d, resetInput=%d, spinCountInc=%d, spinCountMax=%d, divisor=%d", q[0], q[1],
                   q[2], q[3], q[4]);
      case 0x1015: return Fmt("Reset Encoder: num=%d", q[0]);
      case 0x1016:
        return Fmt("Setup Encoder Sensor: id=%d,encoder#=%d,startcycle=%d,trigcount=%d,out#=%d,outpol=%d,outwidth=%d",
                   q[0], q[1], q[2], q[3], q[4], q[5], q[6]);
      case 0x1017:
        return Fmt("Create Input %2d (id %d): output=%d,outpol=%d,delayticks=%d,delaysrc=%d,activeticks=%d,"
                   "activesrc=%d,deactticks=%d,deactsrc=%d",
                   q[1], q[0], q[2], q[3], P32(4), q[6], q[7], q[8], q[9], q[10]);
      case 0x1018: return "Delete All Encoders.";
      case 0x1019: return "Delete All Hard (in-to-out) Sensors.";
      case 0x101A: return "Delete All Encoder Sensors.";
      case 0x101B: return "Delete All Output Commands.";
      case 0x101C: return "Set Cycle Id: Obsolete message - ignored.";
      case 0x101D: return "Clear().";
      case 0x101E:
        return Fmt("Create Sensor Debounce: input=%d,count=%d,countsrc=%d,beforefirst=%d", q[0], q[1], q[2], q[3]);
      case 0x101F: return "Delete All Sensor Debounces.";
      case 0x1020: return Fmt("Trigger Seq. Setup: id=%d,targetId=%d,fireSeq=0x%x.", q[0], q[1], q[2]);
      case 0x1021: return "Delete All Trigger Sequences.";
      case 0x1022: return Fmt("Set Output Mask: mask=0x%x, polarity=0x%x", q[0], q[1]);
      case 0x1023: return Fmt("Send Sel Cmd: targetCycle=%d, cmd=\"%c%c...\"", q[4], Lo(q[0]), Hi(q[0]));
      case 0x1024:
        return Fmt("Encoder Tracker Setup:id=%d,encoder=%d,input1=%d,input2=%d,firsttag=%d,minDist=%d,maxDist=%d",
                   q[0], q[1], q[2], q[3], q[4], P32(5), P32(7));
      case 0x1025: return "Delete All Encoder-Trackers.";
      case 0x1026:
        return Fmt("VirtSensorSetup: id=%3d, Input=%d,Encoder#%d,Numsegs=%d,SegLen=%d", q[0], q[2], q[1], q[3],
                   P32(4));
      case 0x1027: return "Delete All Virtual Segment Sequences.";
      case 0x1028:
        return Fmt("Jam Detect Setup: id=%d,Input=%d,tickSource=%d,tickTimeout=%d", q[0], q[1], q[2], q[3]);
      case 0x1029: return "Delete All Jam Detects.";
      case 0x102A: return Fmt("Enable Watchdog Timer: enable=%d, count=%d", q[0], q[1]);
      case 0x102B: return Fmt("Controller will suppress MsgId=0x%04X", q[0]);
      default: break;
    }
  } else {
    switch (id) {
      case 0x2000: return "Power-up message received.";
      case 0x2001: return "Controller executed clear().";
      case 0x2002: return Fmt("Encoder#%d rolled over!", q[0]);
      case 0x2003: return "Serial Input Buffer Purged.";
      case 0x2004: return Fmt("Input %2d (id %d) Triggered: count=%d, timediff=%d.", q[1], q[0], q[2], P32(3));
      case 0x2005: return Fmt("Encoder Sensor Triggered: id=%d,trigcnt=%d,timediff=%d.", q[0], q[1], q[2]);
      case 0x2006: return q[1] != 0 ? Fmt("Encoder%d Started.", q[0]) : Fmt("Encoder%d Stopped.", q[0]);
      case 0x2007: return Fmt("Encoder%d Oneshot triggered.", q[0]);
      case 0x2008:
        return Fmt("Output %d activated (owner=%d,count=%d,polarity=%d).", q[0], q[1], q[2], q[3]);
      case 0x2009:
        return Fmt("Output %d de-activated (owner=%d,count=%d,polarity=%d).", q[0], q[1], q[2], q[3]);
      case 0x200A: return Fmt("Output Mask Activated: mask=0x%x, polarity=0x%x", q[0], q[1]);
      case 0x200B: return "Ethernet Input Buffer Purged.";
      case 0x200C:
        switch (q[0]) {
          case 1:
            return Fmt("Encoder Tracker id %d (Q=%d): Piece #%d entered at ticks=%d", q[1], q[2], q[3], P32(4));
          case 2: return Fmt("Encoder Tracker id %d (Q=%d): Phantom piece (input2 without prior input1).", q[1], q[2]);
          case 3:
            return Fmt("Encoder Tracker id %d (Q=%d): Piece Early (%d ticks < %d ticks)", q[1], q[2], P32(3), P32(5));
          case 4:
            return Fmt("Encoder Tracker id %d (Q=%d): Piece #%d missing at encoder ticks=%d...", q[1], q[2], q[3],
                       P32(4));
          case 5:
            return Fmt("Encoder Tracker id %d (Q=%d): Piece #%d OK (dist=%d,time=%d)", q[1], q[2], q[3], P32(4),
                       P32(6));
          default: return QByteArray();  // only the header
        }
      case 0x200D: return Fmt("VirtSegTrig: id=%d", q[0]);
      case 0x200E:
        if (q[0] == 1)
          return Fmt("Sel Cmd Sent (@tick=?]: cycle=%d, cmd=\"%c%c%c%c%c%c...\"", q[1], Lo(q[2]), Hi(q[2]), Lo(q[3]),
                     Hi(q[3]), Lo(q[4]), Hi(q[4]));
        return Fmt("Sel Ins ERROR: code=%d, data=%d %d %d %d", q[0], q[1], q[2], q[3], q[4]);
      case 0x200F: return Fmt("Jam Detected: id=%d, input=%d", q[0], q[1]);
      default: break;
    }
  }
  return Fmt("Msg %04X received.", id);
}

QByteArray CIoMessage::GetTraceLine(int controllerIndex) const {
  return Fmt("C%d:T=%05d E1=%05d E2=%05d: ", controllerIndex, tick, e1, e2) + GetText();
}

// ---------------------------------------------------------------------------------
// Link statistics

void CLinkStats::Update(int tick) {
  bytesReceived += uint32_t(CIoFrame::kSize);
  if (lastTick != 0) {
    int diff = tick - int(lastTick);
    if (diff < 0) diff += 65536;  // the 16-bit tick counter wrapped
    ticksElapsed += uint32_t(diff);
  }
  lastTick = uint32_t(tick);
}

int CLinkStats::GetRate() const {
  if (ticksElapsed == 0) return 0;
  return int(uint64_t(bytesReceived) * 10000u / ticksElapsed);
}

// ---------------------------------------------------------------------------------
// Texts

namespace IoText {
uint32_t RequiredFirmware(bool selectiveInsertingEnabled, uint32_t controllerRequired) {
  return selectiveInsertingEnabled ? 0x100Au : controllerRequired;
}

bool IsFirmwareCompatible(uint32_t version, uint32_t required) { return version >= required; }

QString FirmwareIncompatible(int controllerIndex, uint32_t version, uint32_t required) {
  return QString::fromLatin1(Fmt("I/O Controller %d's Firmware version of %X is incompatible with this version of "
                                 "Zentrova.\nFirmware version %X is required.",
                                 controllerIndex + 1, version, required));
}

QString SelectiveInsertError(const CIoMessage& m) {
  switch (m.p[0]) {
    case 1: return QString();
    case 2: return QString::fromLatin1(Fmt("Selective Insert Underflow (cmd tick=%d)", m.p[2]));
    case 3: return QStringLiteral("The Selective Insert command was not acknowledged by the Tandrel!");
    default:
      return QString::fromLatin1(
          Fmt("Sel Ins ERROR: code=%d, data=%d %d %d %d", m.p[0], m.p[1], m.p[2], m.p[3], m.p[4]));
  }
}

QString UnrecognizedMsgId(int controllerIndex, int id) {
  return QString::fromLatin1(Fmt("Controller %d Interface Error: Unrecognized Msg Id (0x%X)", controllerIndex + 1, id));
}

QString PingTimeout(int controllerIndex, int linkKind) {
  if (linkKind == 1)
    return QString::fromLatin1(
        Fmt("No response from I/O Controller %d!\nCheck power and cabling.", controllerIndex + 1));
  return QString::fromLatin1(Fmt("I/O Controller %d disconnected!", controllerIndex + 1));
}

QString FirmwareVersion(uint32_t version) {
  return QString::fromLatin1(Fmt("%04X.%X", version >> 16, version & 0xFFFF));
}
}  // namespace IoText

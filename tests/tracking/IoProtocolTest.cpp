// The I/O controller's wire contract: every command frame byte for byte, every
// received message id with its trace text, the link statistics and the engine texts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "peers/SimController.h"
#include "tracking/IoProtocol.h"

namespace {

// Frame as sixteen words, written as 4-digit hex groups; missing words are zero.
QByteArray Words(std::vector<int> w) {
  w.resize(16, 0);
  QByteArray b(32, '\0');
  for (int i = 0; i < 16; ++i) {
    b[2 * i] = char((w[size_t(i)] >> 8) & 0xFF);
    b[2 * i + 1] = char(w[size_t(i)] & 0xFF);
  }
  return b;
}

struct BuilderCase {
  const char* name;
  std::function<CIoFrame()> build;
  std::vector<int> words;
};

}  // namespace

TEST(IoProtocol, EveryCommandBuilderIsByteExact) {
  CSelectiveInsertCmd sel;
  const char chars[6] = {'A', 'B', 'C', 'D', 'E', 'F'};
  for (int i = 0; i < 6; ++i) sel.chars[i] = chars[i];
  sel.targetCycle = 100;
  sel.targetTick = 200;
  sel.maxTick = 300;
  sel.sendAck = 1;
  sel.verifyAck = 0;

  const std::vector<BuilderCase> cases = {
      {"RequestVersion", [] { return IoCmd::RequestVersion(); }, {0x1000}},
      {"RequestJumpers", [] { return IoCmd::RequestJumpers(); }, {0x1001}},
      {"RequestEncoderCount", [] { return IoCmd::RequestEncoderCount(); }, {0x1003}},
      {"SendRestart", [] { return IoCmd::SendRestart(); }, {0x1006}},
      {"RequestCpldVersion", [] { return IoCmd::RequestCpldVersion(); }, {0x1007}},
      {"SetInvertSensors", [] { return IoCmd::SetInvertSensors(0x8001); }, {0x1010, 0x8001}},
      {"SetInterruptPolarities", [] { return IoCmd::SetInterruptPolarities(0x00F0); }, {0x1011, 0x00F0}},
      {"SetOutputCmd", [] { return IoCmd::SetOutputCmd(3, 1, 0x00012345, 2, 10, 3, 20, 4); },
       {0x1012, 3, 1, 0x0001, 0x2345, 2, 10, 3, 20, 4}},
      {"SetOutputLevel", [] { return IoCmd::SetOutputLevel(7, 1); }, {0x1012, 7, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"PulseOutput", [] { return IoCmd::PulseOutput(5, 1, 10, 3); }, {0x1012, 5, 1, 0, 0, 0, 10, 3, 0, 0}},
      {"SetupEncoder", [] { return IoCmd::SetupEncoder(1, 2, 3, 4, 5); }, {0x1014, 1, 2, 3, 4, 5}},
      {"SetupEncoderSensor", [] { return IoCmd::SetupEncoderSensor(11, 2, 3, 4, 5, 6, 7); },
       {0x1016, 11, 2, 3, 4, 5, 6, 7}},
      {"CreateInput", [] { return IoCmd::CreateInput(9, 4, 2, 1, 0x00010002, 3, 50, 1, 60, 2); },
       {0x1017, 9, 4, 2, 1, 0x0001, 0x0002, 3, 50, 1, 60, 2}},
      {"SendClear", [] { return IoCmd::SendClear(); }, {0x101D}},
      {"CreateSensorDebounce", [] { return IoCmd::CreateSensorDebounce(4, 3, 1, 1); }, {0x101E, 4, 3, 1, 1}},
      {"SendSelCmd", [sel] { return IoCmd::SendSelCmd(sel); },
       {0x1023, 0x4241, 0x4443, 0x4645, 6, 100, 200, 300, 1, 0}},
      {"SetupVirtualSensor", [] { return IoCmd::SetupVirtualSensor(2, 1, 5, 8, 0x00030004); },
       {0x1026, 2, 1, 5, 8, 0x0003, 0x0004}},
      {"SetupJamDetect", [] { return IoCmd::SetupJamDetect(1, 6, 2, 500); }, {0x1028, 1, 6, 2, 500}},
      {"SuppressMsgId", [] { return IoCmd::SuppressMsgId(0x2005); }, {0x102B, 0x2005}},
      // A value of -1 (as IoSetup.ini may hold) is an ordinary word: 0xFFFF, and the
      // words after it still go out.
      {"SetupJamDetect -1 input", [] { return IoCmd::SetupJamDetect(1, -1, 2, 500); }, {0x1028, 1, 0xFFFF, 2, 500}},
      {"CreateInput -1 output", [] { return IoCmd::CreateInput(9, 4, -1, 1, 70000, 3, 50, 1, 60, 2); },
       {0x1017, 9, 4, 0xFFFF, 1, 0x0001, 0x1170, 3, 50, 1, 60, 2}},
      // Arguments wider than 16 bits go out as their low 16 bits.
      {"SetInvertSensors wide", [] { return IoCmd::SetInvertSensors(0x12345); }, {0x1010, 0x2345}},
      {"SetupEncoder wide", [] { return IoCmd::SetupEncoder(0x10001, 0, 0, 0, 0); }, {0x1014, 1}},
  };
  for (const BuilderCase& c : cases) {
    const CIoFrame f = c.build();
    ASSERT_TRUE(f.IsValid()) << c.name;
    EXPECT_EQ(f.ToByteArray().toHex(' '), Words(c.words).toHex(' ')) << c.name;
  }
}

TEST(IoProtocol, FrameWithMoreThanFifteenArgumentsIsNotBuilt) {
  EXPECT_TRUE(CIoFrame::Build(0x1012, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}).IsValid());
  EXPECT_FALSE(CIoFrame::Build(0x1012, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).IsValid());
}

namespace {
struct DecodeCase {
  int id;
  std::vector<int> payload;  // empty: 1, 2, ..., 12
  const char* text;
};
}  // namespace

TEST(IoProtocol, EveryMessageIdDecodesToItsTraceText) {
  const std::vector<DecodeCase> cases = {
      {0x0FFF, {}, "Msg 0FFF received."},
      {0x1000, {}, "Controller Version = 1:2"},
      {0x1001, {}, "Controller Jumpers = 0x1"},
      {0x1002, {}, "Encoder Spinning: [0]=1, [1]=2"},
      {0x1003, {}, "Encoder Count: [0]=65538 (3 in cycle), [1]=262149 (6 in cycle)"},
      {0x1004, {}, "Encoder Ticks-per-cycle: [0]=1, [1]=2"},
      {0x1005, {}, "Controller Inputs  = 0x1"},
      {0x1006, {}, "Msg 1006 received."},
      {0x1007, {}, "Controller CPLD Version = 1"},
      {0x1008, {}, "Msg 1008 received."},
      {0x100F, {}, "Msg 100F received."},
      {0x1010, {}, "Invert Sensors: 0x1"},
      {0x1011, {}, "Set Interrupt Polaritys: 0x1"},
      {0x1012, {},
       "Set Output Cmd: output=1,polarity=2,delay=196612,delaysrc=5,activeTicks=6,activeSrc=7,deactiveTicks=8,"
       "deactiveSrc=9."},
      {0x1013, {}, "Set Encoder Oneshot: encoder num=1, msecs=2"},
      {0x1014, {}, "Encoder Setup: num=1, resetInput=2, spinCountInc=3, spinCountMax=4, divisor=5"},
      {0x1015, {}, "Reset Encoder: num=1"},
      {0x1016, {}, "Setup Encoder Sensor: id=1,encoder#=2,startcycle=3,trigcount=4,out#=5,outpol=6,outwidth=7"},
      {0x1017, {},
       "Create Input  2 (id 1): output=3,outpol=4,delayticks=327686,delaysrc=7,activeticks=8,activesrc=9,"
       "deactticks=10,deactsrc=11"},
      {0x1018, {}, "Delete All Encoders."},
      {0x1019, {}, "Delete All Hard (in-to-out) Sensors."},
      {0x101A, {}, "Delete All Encoder Sensors."},
      {0x101B, {}, "Delete All Output Commands."},
      {0x101C, {}, "Set Cycle Id: Obsolete message - ignored."},
      {0x101D, {}, "Clear()."},
      {0x101E, {}, "Create Sensor Debounce: input=1,count=2,countsrc=3,beforefirst=4"},
      {0x101F, {}, "Delete All Sensor Debounces."},
      {0x1020, {}, "Trigger Seq. Setup: id=1,targetId=2,fireSeq=0x3."},
      {0x1021, {}, "Delete All Trigger Sequences."},
      {0x1022, {}, "Set Output Mask: mask=0x1, polarity=0x2"},
      {0x1023, {0x4241, 0, 0, 0, 77}, "Send Sel Cmd: targetCycle=77, cmd=\"AB...\""},
      {0x1024, {},
       "Encoder Tracker Setup:id=1,encoder=2,input1=3,input2=4,firsttag=5,minDist=393223,maxDist=524297"},
      {0x1025, {}, "Delete All Encoder-Trackers."},
      {0x1026, {}, "VirtSensorSetup: id=  1, Input=3,Encoder#2,Numsegs=4,SegLen=327686"},
      {0x1027, {}, "Delete All Virtual Segment Sequences."},
      {0x1028, {}, "Jam Detect Setup: id=1,Input=2,tickSource=3,tickTimeout=4"},
      {0x1029, {}, "Delete All Jam Detects."},
      {0x102A, {}, "Enable Watchdog Timer: enable=1, count=2"},
      {0x102B, {0x2005}, "Controller will suppress MsgId=0x2005"},
      {0x102C, {}, "Msg 102C received."},
      {0x1FFF, {}, "Msg 1FFF received."},
      {0x2000, {}, "Power-up message received."},
      {0x2001, {}, "Controller executed clear()."},
      {0x2002, {0xFFFF}, "Encoder#65535 rolled over!"},
      {0x2003, {}, "Serial Input Buffer Purged."},
      {0x2004, {}, "Input  2 (id 1) Triggered: count=3, timediff=262149."},
      {0x2005, {}, "Encoder Sensor Triggered: id=1,trigcnt=2,timediff=3."},
      {0x2006, {1, 1}, "Encoder1 Started."},
      {0x2006, {2, 0}, "Encoder2 Stopped."},
      {0x2007, {}, "Encoder1 Oneshot triggered."},
      {0x2008, {}, "Output 1 activated (owner=2,count=3,polarity=4)."},
      {0x2009, {}, "Output 1 de-activated (owner=2,count=3,polarity=4)."},
      {0x200A, {}, "Output Mask Activated: mask=0x1, polarity=0x2"},
      {0x200B, {}, "Ethernet Input Buffer Purged."},
      {0x200C, {1, 2, 3, 4, 5, 6}, "Encoder Tracker id 2 (Q=3): Piece #4 entered at ticks=327686"},
      {0x200C, {2, 2, 3}, "Encoder Tracker id 2 (Q=3): Phantom piece (input2 without prior input1)."},
      {0x200C, {3, 2, 3, 4, 5, 6, 7}, "Encoder Tracker id 2 (Q=3): Piece Early (262149 ticks < 393223 ticks)"},
      {0x200C, {4, 2, 3, 4, 5, 6}, "Encoder Tracker id 2 (Q=3): Piece #4 missing at encoder ticks=327686..."},
      {0x200C, {5, 2, 3, 4, 5, 6, 7, 8}, "Encoder Tracker id 2 (Q=3): Piece #4 OK (dist=327686,time=458760)"},
      {0x200C, {9, 2, 3}, ""},  // unknown sub-code: the header only
      {0x200D, {}, "VirtSegTrig: id=1"},
      {0x200E, {1, 12, 0x4241, 0x4443, 0x4645}, "Sel Cmd Sent (@tick=?]: cycle=12, cmd=\"ABCDEF...\""},
      {0x200E, {2, 5, 6, 7, 8}, "Sel Ins ERROR: code=2, data=5 6 7 8"},
      {0x200E, {3, 5, 6, 7, 8}, "Sel Ins ERROR: code=3, data=5 6 7 8"},
      {0x200F, {}, "Jam Detected: id=1, input=2"},
      {0x2010, {}, "Msg 2010 received."},
      {0xFFFF, {}, "Msg FFFF received."},
  };
  for (const DecodeCase& c : cases) {
    std::vector<int> p = c.payload;
    if (p.empty())
      for (int i = 1; i <= 12; ++i) p.push_back(i);
    p.resize(12, 0);
    // The simulated controller encodes on its own; the program decodes.
    const QByteArray frame = zvtest::SimController::MakeFrame(
        c.id, 42, 7, 65535, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]});
    const CIoMessage m = CIoMessage::Decode(reinterpret_cast<const uint8_t*>(frame.constData()));
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.tick, 42);
    EXPECT_EQ(m.e1, 7);
    EXPECT_EQ(m.e2, 65535);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.p[i], p[size_t(i)]) << std::hex << c.id << " p" << i;
    EXPECT_EQ(m.GetTraceLine(3), QByteArray("C3:T=00042 E1=00007 E2=65535: ") + c.text) << std::hex << c.id;
  }
}

TEST(IoProtocol, LinkStatisticsCountBytesAndTicksAcrossTheWrap) {
  struct Case {
    std::vector<int> ticks;
    uint32_t bytes, elapsed;
    int rate;
  } cases[] = {
      {{100}, 32, 0, 0},                        // the first frame adds no ticks
      {{100, 150, 400}, 96, 300, 3200},         // 96 * 10000 / 300
      {{65500, 36}, 64, 72, 8888},              // wrap: 36 to 65536 plus 36
      {{0, 500, 600}, 96, 100, 9600},           // a frame after tick 0 adds nothing
      {{10, 10}, 64, 0, 0},                     // no tick elapsed: rate 0
  };
  for (const Case& c : cases) {
    CLinkStats s;
    for (int t : c.ticks) s.Update(t);
    EXPECT_EQ(s.bytesReceived, c.bytes);
    EXPECT_EQ(s.ticksElapsed, c.elapsed);
    EXPECT_EQ(s.GetRate(), c.rate);
    s.Reset();
    EXPECT_EQ(s.bytesReceived + s.ticksElapsed + s.lastTick, 0u);
    s.Update(5000);
    EXPECT_EQ(s.ticksElapsed, 0u);  // nothing elapsed across a reset
  }
}

TEST(IoProtocol, FirmwareCheckAndErrorTexts) {
  // Version reply p0 0x100B, p1 0x0001 from controller index 1 that requires 0x100B0002.
  const uint32_t v = 0x100B0001u;
  EXPECT_FALSE(IoText::IsFirmwareCompatible(v, IoText::RequiredFirmware(false, 0x100B0002u)));
  EXPECT_EQ(IoText::FirmwareIncompatible(1, v, 0x100B0002u),
            "I/O Controller 2's Firmware version of 100B0001 is incompatible with this version of Zentrova.\n"
            "Firmware version 100B0002 is required.");
  // With selective inserting the requirement is 0x100A on the whole 32-bit value.
  EXPECT_TRUE(IoText::IsFirmwareCompatible(v, IoText::RequiredFirmware(true, 0x100B0002u)));
  EXPECT_TRUE(IoText::IsFirmwareCompatible(0x100A, IoText::RequiredFirmware(true, 0xFFFFFFFFu)));
  EXPECT_FALSE(IoText::IsFirmwareCompatible(0x1009, IoText::RequiredFirmware(true, 0)));

  struct SelCase { std::vector<int> p; const char* text; } sel[] = {
      {{1, 12, 0x4241}, ""},
      {{2, 0, 777}, "Selective Insert Underflow (cmd tick=777)"},
      {{3}, "The Selective Insert command was not acknowledged by the Tandrel!"},
      {{9, 1, 2, 3, 4}, "Sel Ins ERROR: code=9, data=1 2 3 4"},
  };
  for (const SelCase& c : sel) {
    CIoMessage m;
    m.id = IoMsg::kSelInsReport;
    for (size_t i = 0; i < c.p.size(); ++i) m.p[i] = c.p[i];
    EXPECT_EQ(IoText::SelectiveInsertError(m), QString::fromLatin1(c.text));
  }
  EXPECT_EQ(IoText::UnrecognizedMsgId(0, 0x0F00), "Controller 1 Interface Error: Unrecognized Msg Id (0xF00)");
  EXPECT_EQ(IoText::PingTimeout(2, 1), "No response from I/O Controller 3!\nCheck power and cabling.");
  EXPECT_EQ(IoText::PingTimeout(2, 0), "I/O Controller 3 disconnected!");
  EXPECT_EQ(IoText::FirmwareVersion(0x100B0002u), "100B.2");
}

TEST(IoProtocol, RandomFramesDecodeIntoWholeTraceLines) {
  // Garbled input (a link out of step, noise) must still give a sane record and line.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  uint8_t bytes[32];
  for (int n = 0; n < 20000; ++n) {
    for (uint8_t& b : bytes) b = uint8_t(next() >> 24);
    if (n % 4 == 0) bytes[0] = uint8_t(0x10 + (n / 4) % 0x11);  // bias toward known ids
    const CIoMessage m = CIoMessage::Decode(bytes);
    ASSERT_EQ(m.id, (bytes[0] << 8) | bytes[1]);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(m.p[i] >= 0 && m.p[i] <= 0xFFFF);
    const QByteArray line = m.GetTraceLine(7);
    ASSERT_TRUE(line.startsWith("C7:T=")) << line.constData();
    ASSERT_LT(line.size(), 400);
    ASSERT_EQ(line.indexOf('\0'), -1);
  }
}

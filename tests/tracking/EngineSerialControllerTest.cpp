// A controller on a serial port: the engine opens it through the controller's serial
// link on a pseudo-terminal pair (the test holds the controller's end of the cable).
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "peers/PtyPair.h"
#include "tracking/Diverter.h"

using zvtest::EngineRig;

namespace {
constexpr int kCom = 44;

QByteArray Frame(uint16_t id, uint16_t tick) {
  QByteArray f(32, '\0');
  f[0] = char(id >> 8);
  f[1] = char(id & 0xFF);
  f[2] = char(tick >> 8);
  f[3] = char(tick & 0xFF);
  return f;
}

std::vector<int> Ids(const QByteArray& bytes) {
  std::vector<int> ids;
  for (int at = 0; at + 32 <= bytes.size(); at += 32)
    ids.push_back((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
  return ids;
}
}  // namespace

TEST(EngineSerialController, OpensThePortSendsRestartAndProgramsAfterPowerUp) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  EngineRig rig;
  CSerialPort::SetComPortDevice(kCom, pty.SlavePath());
  rig.WriteSettings("[Controller 1]\r\nInterface=Serial\r\nSerial Port=44\r\nSerial Baud=57600\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Encoder 1]\r\ncontroller=1\r\nnumber=1\r\n");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(e.IsControllerConnected(0));  // a serial link reports its state at once
  EXPECT_EQ(e.GetControllerLinkKind(0), 1);
  EXPECT_EQ(e.GetController(0)->GetBaudRate(), 57600);
  EXPECT_EQ(Ids(pty.ReadAtLeast(32)), std::vector<int>{IoMsg::kRestart});

  ASSERT_TRUE(pty.Write(Frame(IoMsg::kPowerUp, 1)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.IsTimerActive(CZentrova::kTimerControllerSetup); }));
  QByteArray setup;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    setup += pty.ReadAvailable();
    return setup.size() >= 7 * 32;
  }));
  EXPECT_EQ(Ids(setup), (std::vector<int>{IoMsg::kVersion, IoMsg::kCpldVersion, IoMsg::kJumpers, IoMsg::kInvertSensors,
                                          IoMsg::kInterruptPolarities, IoMsg::kEncoderSetup, IoMsg::kClear}));
  CSerialPort::SetComPortDevice(kCom, QString());
}

TEST(EngineSerialController, APortThatDoesNotOpenRaisesAnEStop) {
  EngineRig rig;
  rig.WriteSettings("[Debug]\r\nEnabled=0\r\n");  // controller 1 on COM1 by default
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ASSERT_NE(e.GetController(0), nullptr);
  EXPECT_FALSE(e.IsControllerConnected(0));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() == 1; }));
  EXPECT_EQ(rig.boxes.Texts()[0], "I/O Controller 1 Disconnected!");
}

TEST(EngineSerialController, ALineErrorStopsAndClearsTheLine) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  EngineRig rig;
  CSerialPort::SetComPortDevice(kCom, pty.SlavePath());
  rig.WriteSettings("[Controller 1]\r\nInterface=serial\r\nSerial Port=44\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(e.IsControllerConnected(0));
  e.GetController(0)->OnSerialError(8);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() == 1; }));
  EXPECT_EQ(rig.boxes.Texts()[0], "Serial Interface Error: Framing error");
  CSerialPort::SetComPortDevice(kCom, QString());
}

TEST(EngineSerialController, ADiverterCommandThatCannotBeSentIsNotTakenAsDone) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  EngineRig rig;
  CSerialPort::SetComPortDevice(kCom, pty.SlavePath());
  rig.WriteSettings("[Controller 1]\r\nInterface=serial\r\nSerial Port=44\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\npolarity=0\r\n");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(e.IsControllerConnected(0));
  CDiverter* d = e.FindDiverter(301);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Ids(pty.ReadAtLeast(32)), std::vector<int>{IoMsg::kRestart});
  // The cable is pulled: the command cannot go out, so the diverter's state stays unknown
  // and the run screen is not told it switched.
  pty.CloseMaster();
  rig.screen.calls.clear();
  d->Activate(true);
  EXPECT_TRUE(d->m_stateUnknown);
  EXPECT_FALSE(d->m_active);
  EXPECT_FALSE(rig.screen.calls.contains("ShowDiverterState 301"));
  CSerialPort::SetComPortDevice(kCom, QString());
}

// A serial controller that stops answering pings stops the line with the cabling text;
// the serial link is kept (only a TCP link is made anew).
TEST(EngineSerialController, AnUnansweredPingNamesPowerAndCablingAndKeepsTheLink) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  EngineRig rig;
  CSerialPort::SetComPortDevice(kCom, pty.SlavePath());
  rig.WriteSettings("[Controller 1]\r\nInterface=serial\r\nSerial Port=44\r\n[Debug]\r\nEnabled=0\r\n");
  rig.WriteIoSetup("[Version]\r\n");
  CZentrova& e = rig.Start();
  ASSERT_TRUE(e.IsControllerConnected(0));
  CIoController* before = e.GetController(0);
  e.GetController(0)->m_firmwareVersion = 0x100B0004u;
  EXPECT_EQ(e.PingControllers(), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return rig.boxes.Count() == 1; }));
  EXPECT_EQ(rig.boxes.Texts()[0], "No response from I/O Controller 1!\nCheck power and cabling.");
  zvtest::ProcessEvents();
  EXPECT_EQ(e.GetController(0), before);
  EXPECT_EQ(e.GetController(0)->m_firmwareVersion, 0u);
  CSerialPort::SetComPortDevice(kCom, QString());
}

// IoSetup.ini turned into devices: controllers over TCP against the simulated
// controller (each test on its own loopback address, 127.0.0.41 to 127.0.0.49), the
// power-up programming sequence, diverters and trigger-delay changes.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "EngineRig.h"
#include "core/PrivateProfile.h"
#include "peers/SimController.h"

using zvtest::EngineRig;
using zvtest::SimController;

namespace {
QByteArray Settings(const char* address) {
  return QByteArray("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=") + address +
         "\r\nSensor Invert Bitfield=101\r\nSensor Active Polarity=11\r\n"
         "[System]\r\nNum Slots=5\r\nEStop Outputs=4\r\n"
         "[Debug]\r\nEnabled=0\r\nExclude Ids=0x2004 ; the rest is a comment\r\n"
         "[Camera 1]\r\nTrigger Id=201\r\n[Camera 2]\r\nTrigger Id=101\r\n[Camera 3]\r\nTrigger Id=999\r\n";
}

const QByteArray kDevices =
    "[Encoder 1]\r\ncontroller=1\r\nnumber=1\r\nreset input=4\r\nspin count inc=5\r\nspin count max=1000\r\ndivisor=2\r\n"
    "[Encoder 2]\r\ncontroller=2\r\nnumber=2\r\n"
    "[Debounce 1]\r\ncontroller=1\r\ninput=3\r\ncount=40\r\nsource=3\r\napply before first=1\r\n"
    "[Jam Detect 1]\r\ncontroller=1\r\nid=7\r\ninput=5\r\ntimeout ticks=600\r\ntimeout source=3\r\n"
    "[Encoder Sensor 1]\r\ncontroller=1\r\nid=201\r\nencoder num=1\r\nstart cycle=0\r\ntrigger count=180\r\n"
    "output=6\r\noutput polarity=1\r\noutput pulsewidth=20\r\n"
    "[IO Command 1]\r\ncontroller=1\r\nid=101\r\ndelay ticks=70000\r\ndelay source=3\r\n"
    "[Virtual Sensor 1]\r\ncontroller=1\r\nid=501\r\nencoder=0\r\ninput=1\r\nnum segments=2\r\nsegment length ticks=3000\r\n"
    "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\npolarity=0\r\ndelay ticks=15\r\ndelay source=3\r\n"
    "[Diverter 3]\r\ncontroller=1\r\nid=303\r\n";

struct Line {
  explicit Line(const char* address) : sim(address) {
    rig.WriteSettings(Settings(address));
    rig.WriteIoSetup(kDevices);
  }
  bool StartConnected() {
    if (!sim.Listen()) return false;
    rig.Start();
    return zvtest::WaitUntil([&] { return rig.engine->IsControllerConnected(0) && sim.HasClient(); });
  }
  EngineRig rig;
  SimController sim;
};

std::vector<int> Words(const SimController::Frame& f, int n) {
  std::vector<int> w;
  for (int i = 1; i <= n; ++i) w.push_back(f.Word(i));
  return w;
}
}  // namespace

TEST(EngineDevices, ControllersAndDivertersComeFromTheLineFiles) {
  Line line("127.0.0.41");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  EXPECT_EQ(e.GetControllerCount(), 1);
  EXPECT_EQ(e.GetControllerLinkKind(0), 2);
  EXPECT_EQ(e.GetController(0)->GetIpAddress(), "127.0.0.41");
  // The gap at diverter 2 hides diverter 3.
  ASSERT_NE(e.GetDiverter(0), nullptr);
  EXPECT_EQ(e.GetDiverter(1), nullptr);
  EXPECT_EQ(e.FindDiverter(303), nullptr);
  CDiverter* d = e.FindDiverter(301);
  ASSERT_EQ(d, e.GetDiverter(0));
  EXPECT_EQ(d->m_controllerIndex, 0);
  EXPECT_EQ(d->m_delayTicks, 15);
  EXPECT_TRUE(d->m_estopOnLimbo);
  EXPECT_TRUE(d->m_enabled);
  EXPECT_TRUE(ZvRunScreen::GetDiverterEnabled(301));
  EXPECT_EQ(e.GetRequiredFirmwareVersion(), 0x100B0002u);
}

TEST(EngineDevices, PowerUpProgramsTheControllerWithTheWholeSequence) {
  Line line("127.0.0.42");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  // The connection sends the restart; the controller answers with its power-up, and
  // the setup follows a second later.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kClear) == 1; }));
  const auto& frames = line.sim.Received();
  std::vector<int> ids;
  for (const auto& f : frames) ids.push_back(f.Id());
  const std::vector<int> expected = {IoMsg::kRestart,       IoMsg::kVersion,        IoMsg::kCpldVersion,
                                     IoMsg::kJumpers,       IoMsg::kInvertSensors,  IoMsg::kInterruptPolarities,
                                     IoMsg::kEncoderSetup,  IoMsg::kSensorDebounce, IoMsg::kJamDetect,
                                     IoMsg::kEncoderSensor, IoMsg::kCreateInput,    IoMsg::kVirtualSensor,
                                     IoMsg::kSuppressMsgId, IoMsg::kOutputCmd,      IoMsg::kOutputCmd,
                                     IoMsg::kClear};
  ASSERT_EQ(ids, expected);
  EXPECT_EQ(Words(frames[4], 1), std::vector<int>{5});                        // invert mask 101
  EXPECT_EQ(Words(frames[5], 1), std::vector<int>{3});                        // polarity 11
  EXPECT_EQ(Words(frames[6], 5), (std::vector<int>{1, 4, 5, 1000, 2}));       // encoder 1 only
  EXPECT_EQ(Words(frames[7], 4), (std::vector<int>{3, 40, 3, 1}));
  EXPECT_EQ(Words(frames[8], 4), (std::vector<int>{7, 5, 3, 600}));
  EXPECT_EQ(Words(frames[9], 7), (std::vector<int>{201, 1, 0, 180, 6, 1, 20}));
  // Input and output default to 1; the 32-bit delay goes high word first.
  EXPECT_EQ(Words(frames[10], 11), (std::vector<int>{101, 1, 1, 0, 1, 70000 - 65536, 3, 0, 0, 0, 0}));
  EXPECT_EQ(Words(frames[11], 6), (std::vector<int>{501, 0, 1, 2, 0, 3000}));
  EXPECT_EQ(Words(frames[12], 1), std::vector<int>{0x2004});
  // The clear after controller 1's setup switches the enabled diverter on (level =
  // polarity) and releases the E-stop output (level 1).
  EXPECT_EQ(Words(frames[13], 9), (std::vector<int>{2, 0, 0, 15, 3, 0, 0, 0, 0}));
  EXPECT_EQ(Words(frames[14], 2), (std::vector<int>{4, 1}));
  EXPECT_EQ(e.GetJamDetectEntry(0).id, 7);
  EXPECT_EQ(e.GetJamDetectEntry(0).message, "Jam Detected on Controller 1, Input 5");
  EXPECT_EQ(e.GetController(0)->m_requiredFirmwareVersion, 0x100B0004u);
  // The controller answers the version request while the rest of the setup is on its
  // way: its reply may still be unhandled when the clear has reached the controller.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetController(0)->m_firmwareVersion != 0; }));
  EXPECT_EQ(e.GetController(0)->m_firmwareVersion, 0x100B0004u);
  EXPECT_FALSE(e.IsEStopActive());
}

TEST(EngineDevices, OldFirmwareRaisesAnEStop) {
  Line line("127.0.0.43");
  line.sim.SetFirmwareVersion(0x100A0001);
  ASSERT_TRUE(line.StartConnected());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0],
            "I/O Controller 1's Firmware version of 100A0001 is incompatible with this version of Zentrova.\n"
            "Firmware version 100B0004 is required.");
}

TEST(EngineDevices, TriggerDelaysAreWrittenAndResentOnlyToAConnectedController) {
  Line line("127.0.0.44");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  const QString io = line.rig.folder.File("IoSetup.ini");
  EXPECT_EQ(e.GetCameraTriggerDelay(0), 180);
  EXPECT_EQ(e.GetCameraTriggerDelay(1), 70000);
  EXPECT_EQ(e.GetCameraTriggerDelay(2), 0);
  EXPECT_EQ(e.GetCameraTriggerDelay(12), 0);

  line.sim.ClearReceived();
  EXPECT_TRUE(e.WriteTriggerDelay(0, 250));
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Encoder Sensor 1", "trigger count", "", io), "250");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kEncoderSensor) == 1; }));
  EXPECT_EQ(Words(line.sim.Received().back(), 7), (std::vector<int>{201, 1, 0, 250, 6, 1, 20}));

  EXPECT_TRUE(e.WriteTriggerDelay(1, 90));
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("IO Command 1", "delay ticks", "", io), "90");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kCreateInput) == 1; }));
  EXPECT_EQ(Words(line.sim.Received().back(), 11), (std::vector<int>{101, 1, 1, 0, 0, 90, 3, 0, 0, 0, 0}));

  // No section with that id: nothing written.
  const QByteArray before = line.rig.folder.Read("IoSetup.ini");
  EXPECT_FALSE(e.WriteTriggerDelay(2, 5));
  EXPECT_EQ(line.rig.folder.Read("IoSetup.ini"), before);

  // With the controller gone the change is only written.
  line.sim.StopListening();
  line.sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsControllerConnected(0); }));
  line.sim.ClearReceived();
  e.SetCameraTriggerDelay(0, 300);
  EXPECT_EQ(ZvProfile::GetPrivateProfileString("Encoder Sensor 1", "trigger count", "", io), "300");
  EXPECT_EQ(e.GetCameraTriggerDelay(0), 300);
  zvtest::ProcessEvents();
  EXPECT_EQ(line.sim.ReceivedCount(), 0);
}

TEST(EngineDevices, ALostLinkRaisesAnEStopThatClearsTheLine) {
  Line line("127.0.0.45");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  line.sim.StopListening();
  line.sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "I/O Controller 1 Disconnected!");
  EXPECT_EQ(line.rig.boxes.Shown_()[0].flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
  EXPECT_FALSE(e.IsEStopActive());
}

TEST(EngineDevices, PassiveModeCreatesNoController) {
  EngineRig rig;
  rig.WriteSettings(Settings("127.0.0.46") + "[System]\r\n");
  rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.46\r\n[System]\r\nPassive Mode=1\r\n"
                    "[Debug]\r\nDebug Filename=trace.txt\r\n");
  rig.WriteIoSetup(kDevices);
  CZentrova& e = rig.Start();
  EXPECT_EQ(e.GetControllerCount(), 0);
  EXPECT_EQ(e.GetController(0), nullptr);
  // Diverters exist but do nothing without their controller.
  ASSERT_NE(e.GetDiverter(0), nullptr);
  e.GetDiverter(0)->Activate(true);
  EXPECT_TRUE(e.GetDiverter(0)->m_stateUnknown);
  rig.Stop();
  EXPECT_TRUE(rig.folder.Read("trace.txt").contains("### ZENTROVA PASSIVE MODE ENABLED!"));
}

TEST(EngineDevices, JamAndSelectiveInsertReportsRaiseTheirEStops) {
  Line line("127.0.0.47");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  // The jam table is filled by the setup after the power-up.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kClear) == 1; }));
  struct Case {
    int id;
    std::initializer_list<int> payload;
    QString text;  // empty: no E-stop
  };
  const Case cases[] = {
      {IoMsg::kJamDetected, {9}, ""},
      {IoMsg::kJamDetected, {7}, "Jam Detected on Controller 1, Input 5"},
      {IoMsg::kSelInsReport, {1, 0, 0}, ""},
      {IoMsg::kSelInsReport, {2, 0, 345}, "Selective Insert Underflow (cmd tick=345)"},
      {IoMsg::kSelInsReport, {3}, "The Selective Insert command was not acknowledged by the Tandrel!"},
      {IoMsg::kSelInsReport, {9, 1, 2, 3, 4}, "Sel Ins ERROR: code=9, data=1 2 3 4"},
  };
  for (const Case& c : cases) {
    const int before = line.rig.boxes.Count();
    ASSERT_TRUE(line.sim.SendMessage(c.id, c.payload));
    if (c.text.isEmpty()) {
      // A later message is handled after this one: no E-stop came from it.
      ASSERT_TRUE(line.sim.SendMessage(IoMsg::kEncoderRunning, {2, 1}));
      ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetController(0)->m_encoder2Running; }));
      EXPECT_EQ(line.rig.boxes.Count(), before) << c.id;
      ASSERT_TRUE(line.sim.SendMessage(IoMsg::kEncoderRunning, {2, 0}));
      ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.GetController(0)->m_encoder2Running; }));
    } else {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == before + 1; }));
      EXPECT_EQ(line.rig.boxes.Texts().back(), c.text);
    }
  }
}

TEST(EngineDevices, ReleasingOutputsSwitchesDivertersOffThenTheEStopOutputs) {
  Line line("127.0.0.48");
  ASSERT_TRUE(line.StartConnected());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kClear) == 1; }));
  line.sim.ClearReceived();
  line.rig.engine->ReleaseOutputs();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.ReceivedCount() == 2; }));
  EXPECT_EQ(Words(line.sim.Received()[0], 9), (std::vector<int>{2, 1, 0, 15, 3, 0, 0, 0, 0}));  // diverter off
  EXPECT_EQ(Words(line.sim.Received()[1], 2), (std::vector<int>{4, 1}));                         // E-stop output
  // Off again sends nothing: the state is known.
  line.rig.engine->GetDiverter(0)->Activate(false);
  zvtest::ProcessEvents();
  EXPECT_EQ(line.sim.ReceivedCount(), 2);
}

TEST(EngineDevices, DestroyingTheEngineSwitchesNoDiverter) {
  Line line("127.0.0.49");
  ASSERT_TRUE(line.StartConnected());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kClear) == 1; }));
  line.rig.engine->SetEStopOutputs(true);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kOutputCmd) == 3; }));
  line.sim.ClearReceived();
  line.rig.Stop();
  // The final clear releases the E-stop output; the diverters are gone before it runs.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.ReceivedCount() >= 1; }));
  zvtest::ProcessEvents();
  ASSERT_EQ(line.sim.ReceivedCount(), 1);
  EXPECT_EQ(Words(line.sim.Received()[0], 2), (std::vector<int>{4, 1}));
}

TEST(EngineDevices, AnUnansweredPingStopsTheLineAndRebuildsTheTcpLink) {
  Line line("127.0.0.50");
  ASSERT_TRUE(line.StartConnected());
  CZentrova& e = *line.rig.engine;
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.CountReceived(IoMsg::kClear) == 1; }));
  line.sim.SetSilent(true);
  EXPECT_EQ(e.PingControllers(), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "I/O Controller 1 disconnected!");
  // The link is made anew after the time-out and connects again.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.ConnectionCount() == 2 && e.IsControllerConnected(0); }));
  EXPECT_FALSE(e.IsTimerActive(CZentrova::kTimerPing));
}

// The engine makes its printers from IoSetup.ini and its record-server client from
// Settings.ini: each connects to its peer, and the record-server client names itself.
TEST(EngineDevices, PrintersAndTheRecordServerClientConnectToTheirPeers) {
  EngineRig rig;
  QTcpServer printerPeer, serverPeer;
  ASSERT_TRUE(printerPeer.listen(QHostAddress("127.0.0.81"), 0));
  ASSERT_TRUE(serverPeer.listen(QHostAddress("127.0.0.81"), 0));
  rig.WriteSettings(QString("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.0.82\r\n"
                            "[ZV Server]\r\nEnabled=1\r\nIP Address=127.0.0.81\r\nPort Number=%1\r\n")
                        .arg(serverPeer.serverPort())
                        .toLatin1());
  rig.WriteIoSetup(QString("[Printer 1]\r\nid=401\r\nIP Address=127.0.0.81\r\nPort Number=%1\r\n")
                       .arg(printerPeer.serverPort())
                       .toLatin1());
  rig.Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printerPeer.hasPendingConnections(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return serverPeer.hasPendingConnections(); }));
  QTcpSocket* server = serverPeer.nextPendingConnection();
  QByteArray said;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    said += server->readAll();
    return said.contains('\n');
  }));
  EXPECT_TRUE(said.startsWith("MI|")) << said.toStdString();
  rig.Stop();
}

TEST(EngineDevices, ARestartNeverAnsweredStopsTheLineWithItsMessageAndNoSetUpIsSent) {
  Line line("127.0.31.48");
  line.sim.ClearResponder(0x1006);  // the controller hears the restart but never answers it
  ASSERT_TRUE(line.StartConnected());
  line.rig.engine->GetController(0)->SetRestartAnswerTime(100);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0],
            "I/O Controller 1 did not answer the restart command!\nIt is not set up; check the controller.");
  EXPECT_EQ(line.sim.CountReceived(0x1006), 3);
  // Without the power-up no set-up went out.
  EXPECT_EQ(line.sim.CountReceived(0x1001), 0);
  EXPECT_EQ(line.sim.CountReceived(0x101D), 0);
}

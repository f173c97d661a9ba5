// Controller messages as the engine dispatches them, the E-stop with its options and
// acknowledgement, ping time-outs and the jam recovery's resume, against a simulated
// controller over TCP.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <algorithm>
#include <iostream>

#include "LineRig.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::RecordingJamDialog;

namespace {
std::vector<std::pair<int, int>> OutputCommands(const zvtest::SimController& sim) {
  std::vector<std::pair<int, int>> out;
  for (const auto& f : sim.Received())
    if (f.Id() == IoMsg::kOutputCmd) out.emplace_back(f.Word(1), f.Word(2));
  return out;
}

class RecordingReplyDialog : public IControllerReplyDialog {
 public:
  void OnVersionReply(int i, quint32 v) override { calls << QString("version %1 %2").arg(i).arg(v, 0, 16); }
  void OnCpldVersionReply(int i, int v) override { calls << QString("cpld %1 %2").arg(i).arg(v); }
  void OnEncoderCountReply(bool r1, qint32 c1, int n1, bool r2, qint32 c2, int n2) override {
    calls << QString("encoders %1 %2 %3 %4 %5 %6").arg(r1).arg(c1).arg(n1).arg(r2).arg(c2).arg(n2);
  }
  QStringList calls;
};

// A message box that, while it is open, lets something else happen (the nested loop of
// a real box keeps handling events), then answers OK.
class BusyMessageBox : public IMessageBoxService {
 public:
  explicit BusyMessageBox(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) {
    m_previous = ZvGetMessageBoxService();
    ZvSetMessageBoxService(this);
  }
  ~BusyMessageBox() override { ZvSetMessageBoxService(m_previous); }
  int Show(const QString& text, const QString&, unsigned) override {
    texts << text;
    if (m_meanwhile) m_meanwhile();
    return ZV_IDOK;
  }
  QStringList texts;

 private:
  std::function<void()> m_meanwhile;
  IMessageBoxService* m_previous;
};

// A peer that takes the two printers' connections (it speaks no printer protocol), so
// that the line-ready check finds them online.
struct PrinterPeer {
  PrinterPeer() { server.listen(QHostAddress("127.0.14.98"), 0); }
  QByteArray IoSetup() const {
    return QString("[Printer 1]\r\nid=401\r\nIP Address=127.0.14.98\r\nPort Number=%1\r\n"
                   "[Printer 2]\r\nid=402\r\nIP Address=127.0.14.98\r\nPort Number=%1\r\n")
        .arg(server.serverPort())
        .toLatin1();
  }
  static bool Online(CZentrova& e) {
    return zvtest::WaitUntil([&] { return e.GetPrinter(0)->IsConnected() && e.GetPrinter(1)->IsConnected(); });
  }
  QTcpServer server;
};
}  // namespace

TEST(EngineEvents, EveryControllerMessageIsDispatched) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.11";
  layout.slotCount = 3;
  layout.extra = "[Camera 1]\r\nTrigger Id=5\r\n[Camera 2]\r\nTrigger Id=5\r\n[Camera 3]\r\nTrigger Id=6\r\n";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  for (int cam = 0; cam < 3; ++cam) e.SetCameraConnected(cam, true, false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  // A round trip after the message proves the message was handled.
  auto handled = [&](int id, std::initializer_list<int> payload) {
    return line.sim->SendMessage(id, payload) && line.RoundTrip();
  };

  // An output owned by id 5 triggers cameras 1 and 2 (reads are off, so they say so).
  ASSERT_TRUE(handled(IoMsg::kOutputActivated, {3, 5, 17}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.TraceCount("Ignoring Cam2 trigger (Reads Disabled)") == 1; }));
  EXPECT_EQ(line.TraceCount("Ignoring Cam1 trigger (Reads Disabled)"), 1);
  EXPECT_EQ(line.TraceCount("Ignoring Cam3 trigger (Reads Disabled)"), 0);

  // Input, encoder-sensor and virtual-segment events all run the cycle with their id.
  ASSERT_TRUE(line.Sensor(1));
  ASSERT_TRUE(handled(IoMsg::kEncoderSensorTriggered, {1}));
  ASSERT_TRUE(handled(IoMsg::kVirtualSegment, {1}));
  EXPECT_EQ(e.GetSensorEventCount(), 3);
  EXPECT_EQ(line.Tags(), (std::vector<int>{3, 2, 1}));

  // Unknown ids: below 0x1000 an interface error, above it nothing.
  ASSERT_TRUE(handled(0x0F00, {}));
  ASSERT_TRUE(handled(0x2001, {}));
  EXPECT_EQ(line.TraceCount("Controller 1 Interface Error: Unrecognized Msg Id (0xF00)"), 1);
  EXPECT_EQ(e.GetUnrecognizedMessageCount(), 1);

  // Replies reach the I/O test dialog while it is open; a version reply asks for the CPLD.
  RecordingReplyDialog dialog;
  e.SetIoTestDialog(&dialog);
  line.sim->SetResponder(IoMsg::kEncoderCount, [](const zvtest::SimControllerBase::Frame&) {
    return std::vector<QByteArray>{zvtest::SimControllerBase::MakeFrame(IoMsg::kEncoderCount, 1, 0, 0,
                                                                         {1, 2, 7, 0, 5, 9})};
  });
  ASSERT_TRUE(line.sim->SendMessage(IoMsg::kEncoderRunning, {1, 1}));
  EXPECT_EQ(e.QueryEncoders(), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.calls.size() == 1; }));
  ASSERT_TRUE(line.sim->SendMessage(IoMsg::kVersion, {0x100B, 4}));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dialog.calls.size() == 3; }));
  EXPECT_EQ(dialog.calls, (QStringList{"encoders 1 65538 7 0 5 9", "version 0 100b0004", "cpld 0 3"}));
  e.SetIoTestDialog(nullptr);

  // Byte counts: controller 1 has a rate, the others are absent; taking them resets them.
  int counts[8];
  e.TakeControllerByteCounts(counts);
  EXPECT_GT(counts[0], 0);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(counts[i], -1);
  e.TakeControllerByteCounts(counts);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(line.rig.boxes.Count(), 0);
}

TEST(EngineEvents, MessagesFromNoConnectedControllerAreRefused) {
  LineLayout layout;  // no controller section: a COM1 controller that never opens
  layout.slotCount = 3;
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  CIoMessage sensor;
  sensor.id = IoMsg::kInputTriggered;
  sensor.p[0] = 1;
  for (int index : {-1, 0, 3, 8, 1000}) e.OnControllerMessage(index, sensor);
  EXPECT_EQ(e.GetRejectedMessageCount(), 5);
  EXPECT_EQ(e.GetSensorEventCount(), 0);
  EXPECT_EQ(CPiece::GetLiveCount(), 0);
  EXPECT_TRUE(line.Trace().contains("Controller 1 message 0x2004 refused: controller not connected"));
  EXPECT_TRUE(line.Trace().contains("Controller 9 message 0x2004 refused: no such controller"));
}

// However many of the flood's events the engine handles before it closes the link of a
// controller that keeps it behind (a slow build does fall behind 5000 events at once),
// every piece is in one place: one per event, the newest 29 in the slots, the others
// logged once at slot 30.
TEST(EngineEvents, AFloodOfSensorEventsKeepsEveryPieceInOnePlace) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.12";
  layout.system << "Zombie Timeout=0";
  layout.slot[30] = {"Done Sensor=1", "Remove Sensor=1"};
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  constexpr int kEvents = 5000;
  QByteArray flood;
  for (int k = 0; k < kEvents; ++k)
    flood += zvtest::SimControllerBase::MakeFrame(IoMsg::kInputTriggered, k & 0xFFFF, 0, 0, {1, 3, 1, 0, 40});
  ASSERT_TRUE(line.sim->SendRaw(flood));
  // The link is closed in the same step that says so: no event is handled after the words.
  const QString cutForTheFlood = "I/O Controller 1: it sends more messages than the program can read!";
  ASSERT_TRUE(zvtest::WaitUntil(
      [&] { return e.GetSensorEventCount() == kEvents || line.Trace().contains(cutForTheFlood); }));
  const int handled = e.GetSensorEventCount();
  ASSERT_GT(handled, 0);
  if (handled < kEvents) std::cout << "the link was closed for the flood after " << handled << " events\n";
  EXPECT_EQ(e.GetTagCounter(), handled);
  // Slot 30 finishes and removes each piece in the event that brings it there.
  const int inSlots = std::min(handled, 29);
  EXPECT_EQ(CPiece::GetLiveCount(), inSlots);
  EXPECT_EQ(e.GetSlotPiece(inSlots), nullptr);
  std::set<std::uint64_t> ids;
  for (int i = 0; i < inSlots; ++i) {
    ASSERT_NE(e.GetSlotPiece(i), nullptr);
    ids.insert(e.GetSlotPiece(i)->m_id);
  }
  EXPECT_EQ(ids.size(), size_t(inSlots));
  // Every piece that reached slot 30 was logged there once.
  const QString log = QString::fromUtf8(line.rig.folder.Read("job.log"));
  EXPECT_EQ(log.count("\tSlot=30\tPIECE "), handled - inSlots);
}

// The first E-stop's text is shown; E-stops raised before or during its acknowledgement
// write their banner and add their options, which are applied after the operator's OK.
TEST(EngineEvents, EStopsRaisedMeanwhileKeepTheirOptions) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.13";
  layout.slotCount = 3;
  PrinterPeer printers;
  layout.ioSetup = printers.IoSetup();
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  const int clears = line.sim->CountReceived(IoMsg::kClear);
  line.sim->ClearReceived();

  e.EStop("First", false, 0);
  e.EStop("Second", true, 0);
  ASSERT_TRUE(line.Acknowledge());
  EXPECT_EQ(line.rig.boxes.Texts(), QStringList{"First"});
  const QString banner = "############## E-STOP! #########################################################";
  EXPECT_EQ(line.TraceCount(banner), 2);
  EXPECT_EQ(line.TraceCount("EStop: First"), 1);
  EXPECT_EQ(line.TraceCount("EStop while another is pending: Second"), 1);
  // Outputs on for the box, off after it; the second E-stop's clear ran.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim->CountReceived(IoMsg::kClear) == 1; }));
  EXPECT_EQ(OutputCommands(*line.sim), (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}, {4, 1}}));
  EXPECT_GE(clears, 1);

  // Raised while the box is open: its purge of printer 2 is applied after the OK.
  {
    BusyMessageBox box([&] { e.EStop("During", false, 1u << 1); });
    e.EStop("Outer", false, 0);
    ASSERT_TRUE(line.Acknowledge());
    EXPECT_EQ(box.texts, QStringList{"Outer"});
  }
  EXPECT_FALSE(e.GetPrinter(0)->m_stoppedByProgram);
  EXPECT_TRUE(e.GetPrinter(1)->m_stoppedByProgram);
}

// A piece already sent to printer 2 that is taken off the line purges printer 2, the
// one that holds its record, not printer 1.
TEST(EngineEvents, ARemovedPieceSentToAPrinterPurgesThatPrinter) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.14";
  layout.slotCount = 3;
  PrinterPeer printers;
  layout.ioSetup = printers.IoSetup();
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  ASSERT_TRUE(PrinterPeer::Online(e));
  ASSERT_TRUE(line.Sensor(1, 3));
  e.GetSlotPiece(2)->m_printersSent = 1u << 1;
  ASSERT_TRUE(line.Sensor(1));
  ASSERT_TRUE(line.Acknowledge());
  EXPECT_EQ(line.rig.boxes.Texts(),
            QStringList{"Piece at Slot 3 (slot 3) already buffered to print was removed!\nPrinter will be purged."});
  EXPECT_FALSE(e.GetPrinter(0)->m_stoppedByProgram);
  EXPECT_TRUE(e.GetPrinter(1)->m_stoppedByProgram);
}

TEST(EngineEvents, FirmwareBelowTheRequirementStopsTheLineUnlessSelectiveInserting) {
  struct Case {
    const char* address;
    bool selectiveInserting;
    int high, low;
    QString text;  // empty: passes
  };
  const Case cases[] = {
      {"127.0.14.15", false, 0x100B, 0x0001,
       "I/O Controller 1's Firmware version of 100B0001 is incompatible with this version of Zentrova.\n"
       "Firmware version 100B0002 is required."},
      {"127.0.14.16", true, 0x100B, 0x0001, ""},
      {"127.0.14.17", true, 0x0000, 0x1009,
       "I/O Controller 1's Firmware version of 1009 is incompatible with this version of Zentrova.\n"
       "Firmware version 100A is required."},
  };
  for (const Case& c : cases) {
    LineLayout layout;
    layout.controllerAddress = c.address;
    layout.slotCount = 1;
    if (c.selectiveInserting) layout.extra = "[Selective Inserting]\r\nEnabled=1\r\n";
    LineRig line(layout);
    ASSERT_TRUE(line.Start());
    CZentrova& e = line.Engine();
    ASSERT_TRUE(line.sim->SendMessage(IoMsg::kVersion, {c.high, c.low}));
    const quint32 v = (quint32(c.high) << 16) | quint32(c.low);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetController(0)->m_firmwareVersion == v; }));
    if (c.text.isEmpty()) {
      zvtest::ProcessEvents();
      EXPECT_EQ(line.rig.boxes.Count(), 0) << c.address;
    } else {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; })) << c.address;
      EXPECT_EQ(line.rig.boxes.Texts()[0], c.text);
    }
  }
}

// The timers: a new piece starts the ping timer; its expiry pings; a lost answer from a
// TCP controller stops the line, ends pinging and makes the link anew.
TEST(EngineEvents, PingTimerPingsAndALostAnswerRebuildsTheTcpLink) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.18";
  layout.slotCount = 2;
  layout.system << "Controller Ping Rate=7";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  ASSERT_TRUE(line.Sensor(1));
  EXPECT_TRUE(e.IsTimerActive(CZentrova::kTimerPing));
  line.sim->ClearReceived();
  line.sim->SetSilent(true);
  e.OnTimer(CZentrova::kTimerPing);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim->CountReceived(IoMsg::kVersion) == 1; }));
  EXPECT_EQ(line.TraceCount("Pinging I/O controller 0..."), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "I/O Controller 1 disconnected!");
  EXPECT_EQ(line.TraceCount("Ping Timeout on Ctrlr 0"), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim->ConnectionCount() == 2 && e.IsControllerConnected(0); }));
  line.sim->SetSilent(false);
}

// Resuming after a jam restarts the first enabled printer at or after the jammed slot;
// without one it releases the E-stop outputs.
TEST(EngineEvents, ResumeAfterJamRestartsThePrinterDownstreamOrReleasesTheOutputs) {
  struct Case {
    const char* address;
    int secondPrinterSlot;  // slot number of printer 402, 0: none
    bool stopsSecond;
  };
  const Case cases[] = {{"127.0.14.19", 13, true}, {"127.0.14.20", 0, false}};
  for (const Case& c : cases) {
    LineLayout layout;
    layout.controllerAddress = c.address;
    layout.slotCount = 15;
    PrinterPeer printers;
    layout.ioSetup = printers.IoSetup();
    layout.slot[11] = {"Detect Jams=1"};
    layout.slot[6] = {"Printer Id=401"};
    for (int n = 12; n <= 15; ++n) layout.slot[n] = {"Shift Sensor=2"};
    if (c.secondPrinterSlot) layout.slot[c.secondPrinterSlot] << "Printer Id=402";
    LineRig line(layout);
    std::unique_ptr<RecordingJamDialog> dialog;
    CZentrova::SetJamRecoveryDialogFactory([&](CZentrova& engine) {
      dialog = std::make_unique<RecordingJamDialog>(engine);
      return dialog.get();
    });
    ASSERT_TRUE(line.Start());
    CZentrova& e = line.Engine();
    ASSERT_TRUE(PrinterPeer::Online(e));
    ASSERT_TRUE(line.Sensor(1, 12));  // tag 1 still in slot 11 at the 12th shift: a jam
    ASSERT_TRUE(line.Acknowledge());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(e.AreEStopOutputsOn());
    line.sim->ClearReceived();
    e.ResumeAfterJam();
    EXPECT_TRUE(e.IsJamRecoveryInProgress());
    EXPECT_FALSE(e.GetPrinter(0)->m_stoppedByProgram) << c.address;
    EXPECT_EQ(e.GetPrinter(1)->m_stoppedByProgram, c.stopsSecond) << c.address;
    EXPECT_EQ(e.AreEStopOutputsOn(), c.stopsSecond) << c.address;
    if (!c.stopsSecond) {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return OutputCommands(*line.sim).size() == 1; }));
      EXPECT_EQ(OutputCommands(*line.sim)[0], std::make_pair(4, 1));
    }
    dialog.reset();
  }
}

// The trigger's own checks before it is paired with a read: reads off or an external
// camera only count the trigger; a gap in the controller's trigger count stops the line.
TEST(EngineEvents, CameraTriggersCountTheirSequenceAndInterval) {
  LineLayout layout;  // no controller needed: the dispatch calls the trigger entry
  layout.slotCount = 3;
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.OnTimer(CZentrova::kTimerEStopAck);  // the COM1 controller's lost link
  e.SetCameraConnected(0, true, false);
  e.SetCameraConnected(1, true, true);
  e.SetCameraSlot(0, 1);
  e.OnTimer(CZentrova::kTimerCameraChange);
  const int boxes = line.rig.boxes.Count();

  e.OnCameraTrigger(0, 50, 9);  // reads are off
  e.SetReadsEnabled(true);
  e.OnCameraTrigger(1, 60, 1);  // external camera
  e.OnCameraTrigger(0, 65000, 10);
  e.OnCameraTrigger(0, 464, 11);  // the 16-bit tick wrapped
  e.OnCameraTrigger(0, 1464, 14);
  e.OnCameraTrigger(12, 0, 0);  // no such camera
  EXPECT_EQ(line.TraceCount("Ignoring Cam1 trigger (Reads Disabled)"), 1);
  EXPECT_EQ(line.TraceCount("Ignoring Simulated/External Cam2 trigger"), 1);
  EXPECT_EQ(line.TraceCount("Cam1 Triggered at msecs=65000 (seq=10,dt=64950)"), 1);
  EXPECT_EQ(line.TraceCount("Cam1 Triggered at msecs=464 (seq=11,dt=1000)"), 1);
  EXPECT_EQ(line.TraceCount("Cam1 triggered when no piece in slot 2!"), 3);
  // The ignored trigger still counted: 10 is not the expected 2. The second gap is
  // raised while the first E-stop waits.
  EXPECT_EQ(line.TraceCount("EStop: Camera1 Trigger Sequence of 10 does not match expected 2"), 1);
  EXPECT_EQ(line.TraceCount("EStop while another is pending: Camera1 Trigger Sequence of 14 does not match expected 12"),
            1);
  e.OnTimer(CZentrova::kTimerEStopAck);
  EXPECT_EQ(line.rig.boxes.Count(), boxes + 1);
}

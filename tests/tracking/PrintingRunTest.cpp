// Scripted runs of a line through the piece cycle with a simulated controller and a
// simulated printer (each run on its own loopback addresses, 127.0.16.200 upwards):
// pieces enter on shift sensor 1, are read and given their record in slot 1, print at
// slot 3 (sensor 12), finish at slot 5 (sensor 15) and leave at slot 6 (sensor 16).
// The printer acknowledges, refuses, names a wrong tag, falls silent or loses its link;
// after every run no record went on paper twice and every piece that did not print was
// stopped for.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "HeldSync.h"
#include "LineRig.h"
#include "ToolRig.h"
#include "peers/SimPrinter.h"
#include "tracking/PrintJournal.h"
#include "tracking/PrinterProtocol.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::SimPrinter;

namespace {

class PrintRun {
 public:
  // finishAtPrinter: the done and remove sensors are the printer's slot's (slot 3), not
  // slots 5 and 6.
  explicit PrintRun(int n, int maxQueue = 0, int zombieTimeout = 0, bool finishAtPrinter = false)
      : sim(QString("127.0.16.%1").arg(200 + 2 * n), 0) {
    EXPECT_TRUE(sim.Listen());
    sim.SetStatusOnConnect(1);
    LineLayout layout;
    layout.controllerAddress = QString("127.0.16.%1").arg(201 + 2 * n);
    layout.slotCount = 6;
    layout.system << QString("Zombie Timeout=%1").arg(zombieTimeout);
    layout.slot[3] = {"Print Sensor=12", "Printer Id=401", "Slot Name=Printer"};
    layout.slot[finishAtPrinter ? 3 : 5] << "Done Sensor=15";
    layout.slot[finishAtPrinter ? 3 : 6] << "Remove Sensor=16";
    layout.ioSetup = QString("[Printer 1]\r\nid=401\r\nIP Address=%1\r\nPort Number=%2\r\nRecord Mode=0\r\n"
                           "Max Print Q Len=%3\r\n")
                       .arg(sim.Address())
                       .arg(sim.Port())
                       .arg(maxQueue)
                       .toLatin1();
    line = std::make_unique<LineRig>(layout);
    // Camera 1 reads the key at slot 1.
    CJobCameraInfo camera;
    camera.number = 1;
    camera.slotIndex = 0;
    camera.tools = key.Cameras()[0].tools;
    line->rig.host.cameras = {camera};
    for (int i = 0; i < 40; ++i) line->rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
  }
  bool Start() {
    if (!line->Start()) return false;
    CZentrova& e = line->Engine();
    e.SetJob(line->rig.folder.File("job.cjb"));
    e.OnLocalDataFileOpened();
    e.SetReadsEnabled(true);
    e.SetCameraConnected(0, true, false);
    return zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }) &&
           zvtest::WaitUntil([&] { return e.GetPrinter(0)->IsConnected() && e.GetPrinter(0)->GetPrintStatus() == 1; });
  }
  // The printer has everything the engine sent it, and the engine every acknowledgement
  // the printer sent: the prints the engine waits for are the printer's queue.
  bool PrinterCaughtUp() {
    return zvtest::WaitUntil(
        [&] { return line->Engine().GetPrinter(0)->GetQueueLength() == int(sim.QueuedTags().size()); });
  }
  // One machine cycle: the shift brings a new piece into slot 1 (Enter); then the print
  // sensor fires, and once the printer has caught up (on a line the piece takes far
  // longer from the printer to the done sensor), the done and remove sensors.
  bool Cycle() { return Enter() && line->Sensor(12) && PrinterCaughtUp() && line->Sensor(15) && line->Sensor(16); }
  // The shift: the pieces move on and a new one enters slot 1, where it is read at once
  // (its key and record, as the camera and the record source would give them).
  bool Enter() {
    if (!line->Sensor(1)) return false;
    if (CPiece* p = line->Engine().GetSlotPiece(0)) {
      const int record = p->m_tag % 40;
      const QStringList& fields = line->rig.host.records[size_t(record)];
      // The camera's trigger and its read of the key.
      ++reads;
      line->Engine().OnCameraTrigger(0, reads * 100, reads);
      CToolErrorRegistry::Get().SubmitRead(key.Read(0, {{"Key", fields[0]}}, reads % 255, 0));
      p->m_dataRecord = std::make_unique<DataRecord>();
      p->m_dataRecord->index = record;
      p->m_dataRecord->tag = p->m_tag;
      p->m_dataRecord->fields = fields;
      p->m_recordKey = fields[0];
      entered.push_back(p->m_tag);
    }
    return true;
  }
  bool Cycles(int n) {
    for (int k = 0; k < n; ++k)
      if (!Cycle()) return false;
    return true;
  }
  // The pieces the printer was sent, in order (records only).
  std::vector<int> RecordTags() const {
    std::vector<int> t;
    for (const auto& m : sim.Received())
      if (m.id == PrinterMsg::kRecordData) t.push_back(m.Tag());
    return t;
  }
  bool NothingPrintedTwice() const {
    const std::vector<int>& t = sim.PrintedTags();
    return std::set<int>(t.begin(), t.end()).size() == t.size();
  }
  QStringList RunLogLines() const {
    QStringList out;
    for (const QString& l : QString::fromUtf8(line->rig.folder.Read("job.log")).split("\r\n", Qt::SkipEmptyParts))
      if (l.contains("\tPIECE ")) out << l;
    return out;
  }
  QStringList EStops() const { return line->rig.boxes.Texts(); }

  SimPrinter sim;
  zvtest::ToolRig key{zvtest::KeyToolSpec()};
  std::unique_ptr<LineRig> line;
  std::vector<int> entered;
  int reads = 0;
};

}  // namespace

TEST(PrintingRun, AcknowledgedPiecesPrintOnceAndAreLoggedAtTheirDoneSensor) {
  PrintRun run(0);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(run.Cycles(8));
  // Tags 1 and 2 were in slots 1 and 2 at the first print sensors: the empty print slot
  // got phantom blanks before them.
  EXPECT_EQ(run.RecordTags(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(run.sim.PrintedTags(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(run.sim.CountReceived(PrinterMsg::kBlank), 2);
  EXPECT_TRUE(run.NothingPrintedTwice());
  EXPECT_TRUE(run.EStops().isEmpty());
  // Pieces 1 to 4 passed their done sensor printed; the remove sensor took them off.
  const QStringList lines = run.RunLogLines();
  ASSERT_EQ(lines.size(), 4);
  for (const QString& l : lines) EXPECT_FALSE(l.contains("Unprinted")) << l.toStdString();
  EXPECT_TRUE(run.line->Engine().GetZombieList().empty());
}

TEST(PrintingRun, ARefusedRecordStopsTheLineAndIsLoggedUnprinted) {
  PrintRun run(1);
  ASSERT_TRUE(run.Start());
  run.sim.SetAckMode(SimPrinter::AckMode::NotPrinted);
  ASSERT_TRUE(run.Cycles(5));
  ASSERT_TRUE(run.line->Acknowledge());
  ASSERT_FALSE(run.EStops().isEmpty());
  EXPECT_EQ(run.EStops()[0], "Printer 1 did not print piece \"K1\" (tag=1)!");
  EXPECT_TRUE(run.sim.PrintedTags().empty());
  const QStringList lines = run.RunLogLines();
  ASSERT_GE(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("Unable to print")) << lines[0].toStdString();
}

TEST(PrintingRun, AWrongTagPurgesAndEveryWaitingPieceIsPrintedOnce) {
  PrintRun run(2);
  ASSERT_TRUE(run.Start());
  run.sim.SetAckMode(SimPrinter::AckMode::None);
  ASSERT_TRUE(run.Cycles(3));  // piece 1 sent, held by the printer
  ASSERT_TRUE(run.Cycle());    // piece 2 sent
  run.sim.SetAckMode(SimPrinter::AckMode::Printed);
  ASSERT_TRUE(run.sim.SendPrinted(2));  // the printer names piece 2 where piece 1 is owed
  ASSERT_TRUE(run.line->Acknowledge());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.sim.PrintedTags().size() == 2; }));
  EXPECT_EQ(run.EStops()[0],
            "Printer1 printed wrong piece! Expected \"K1\" (tag=1), got (tag=2).  Printer's buffer will be purged.");
  ASSERT_TRUE(run.Cycles(3));
  EXPECT_EQ(run.sim.PrintedTags(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(run.NothingPrintedTwice());
  for (const QString& l : run.RunLogLines()) EXPECT_FALSE(l.contains("Unprinted")) << l.toStdString();
}

TEST(PrintingRun, ASilentPrinterOverflowsItsQueueAtTheLimitAndItsZombiesTimeOut) {
  PrintRun run(3, 3, 400);
  ASSERT_TRUE(run.Start());
  run.sim.SetAckMode(SimPrinter::AckMode::None);
  // Two phantom blanks and pieces 1 and 2 fill the queue of 3 past its limit at piece 2.
  ASSERT_TRUE(run.Cycles(4));
  ASSERT_TRUE(run.line->Acknowledge());
  ASSERT_FALSE(run.EStops().isEmpty());
  EXPECT_EQ(run.EStops()[0], "Printer 1 Que Length of 4 exceeds maximum (too many blues)!");
  // Every further print past the limit stops the line again. Piece 1 leaves the line
  // unprinted: it waits on the zombie list until the time-out, which stops the line for
  // it and purges the printer.
  const int stops = run.sim.CountReceived(PrinterMsg::kStopPrinting);
  ASSERT_TRUE(run.Cycles(2));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.EStops().contains("Printer did not print piece K1"); }));
  EXPECT_TRUE(run.EStops().contains("Printer 1 Que Length of 5 exceeds maximum (too many blues)!"));
  EXPECT_TRUE(run.line->Engine().GetZombieList().empty());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.sim.CountReceived(PrinterMsg::kStopPrinting) == stops + 1; }));
  EXPECT_TRUE(run.sim.PrintedTags().empty());
}

TEST(PrintingRun, ALinkDroppedAndRestoredMidRunLosesAndRepeatsNothing) {
  PrintRun run(4);
  ASSERT_TRUE(run.Start());
  run.sim.SetAckDelayMs(50);
  ASSERT_TRUE(run.Cycles(4));
  run.sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !run.line->Engine().GetPrinter(0)->IsConnected(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.line->Engine().GetPrinter(0)->GetPrintStatus() == 1; }));
  ASSERT_TRUE(run.Cycles(4));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.sim.QueuedTags().empty(); }));
  EXPECT_EQ(run.RecordTags(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(run.sim.PrintedTags(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(run.NothingPrintedTwice());
  EXPECT_TRUE(run.EStops().isEmpty());
}

// Two printers, at slots 3 and 4. Printer 1 acknowledges the piece's record only after
// the piece has reached printer 2, which therefore gets a blank for it (the piece was not
// printed yet): when the late acknowledgement comes the piece has still missed printer 2's
// print, and is not logged good.
TEST(PrintingRun, APieceBlankedAtALaterPrinterIsNotLoggedGoodWhenTheEarlierPrinterAcknowledgesLate) {
  SimPrinter first("127.0.16.230", 0);
  SimPrinter second("127.0.16.231", 0);
  for (SimPrinter* p : {&first, &second}) {
    ASSERT_TRUE(p->Listen());
    p->SetStatusOnConnect(1);
  }
  first.SetAckMode(SimPrinter::AckMode::None);
  LineLayout layout;
  layout.controllerAddress = "127.0.16.232";
  layout.slotCount = 6;
  layout.slot[3] = {"Print Sensor=12", "Printer Id=401"};
  layout.slot[4] = {"Print Sensor=13", "Printer Id=402"};
  layout.slot[5] = {"Done Sensor=15"};
  layout.slot[6] = {"Remove Sensor=16"};
  for (int k = 0; k < 2; ++k) {
    const SimPrinter& p = k == 0 ? first : second;
    layout.ioSetup += QString("[Printer %1]\r\nid=%2\r\nIP Address=%3\r\nPort Number=%4\r\nRecord Mode=0\r\n")
                          .arg(k + 1)
                          .arg(401 + k)
                          .arg(p.Address())
                          .arg(p.Port())
                          .toLatin1();
  }
  LineRig line(layout);
  for (int i = 0; i < 10; ++i) line.rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
  zvtest::ToolRig key{zvtest::KeyToolSpec()};
  CJobCameraInfo camera;
  camera.number = 1;
  camera.slotIndex = 0;
  camera.tools = key.Cameras()[0].tools;
  line.rig.host.cameras = {camera};
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  e.OnLocalDataFileOpened();
  e.SetReadsEnabled(true);
  e.SetCameraConnected(0, true, false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    for (int k = 0; k < 2; ++k)
      if (!e.GetPrinter(k)->IsConnected() || e.GetPrinter(k)->GetPrintStatus() != 1) return false;
    return true;
  }));

  ASSERT_TRUE(line.Sensor(1));
  CPiece* piece = e.GetSlotPiece(0);
  ASSERT_NE(piece, nullptr);
  const int tag = piece->m_tag;
  e.OnCameraTrigger(0, 100, 1);
  CToolErrorRegistry::Get().SubmitRead(key.Read(0, {{"Key", "K3"}}, 1, 0));
  piece->m_dataRecord = std::make_unique<DataRecord>();
  piece->m_dataRecord->index = 3;
  piece->m_dataRecord->tag = tag;
  piece->m_dataRecord->fields = line.rig.host.records[3];
  piece->m_recordKey = "K3";
  // Slot 3: printer 1 is sent the record and does not acknowledge it yet.
  ASSERT_TRUE(line.Sensor(1, 2) && line.Sensor(12));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first.CountReceived(PrinterMsg::kRecordData) == 1; }));
  // Slot 4: printer 2 gets a blank; then printer 1's acknowledgement comes.
  ASSERT_TRUE(line.Sensor(1) && line.Sensor(13));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return second.CountReceived(PrinterMsg::kBlank) >= 1; }));
  EXPECT_EQ(second.CountReceived(PrinterMsg::kRecordData), 0);
  ASSERT_TRUE(first.SendPrinted(tag));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetPrinter(0)->GetQueueLength() == 0 && e.GetPrinter(1)->GetQueueLength() == 0; }));
  ASSERT_TRUE(line.Sensor(1) && line.Sensor(15));
  QStringList logged;
  for (const QString& l : QString::fromUtf8(line.rig.folder.Read("job.log")).split("\r\n", Qt::SkipEmptyParts))
    if (l.contains("\tK3\t")) logged << l;
  ASSERT_EQ(logged.size(), 1) << line.Trace().toStdString();
  EXPECT_TRUE(logged[0].contains("\tPIECE FAIL\t") && logged[0].contains("Unable to print")) << logged[0].toStdString();
}

// A run whose journal syncs through a sync the test holds back.
struct HeldRun {
  template <typename... Args>
  explicit HeldRun(Args... args) : run(args...), release(sync) {}
  zvtest::HeldSync sync;
  PrintRun run;
  zvtest::HeldSync::Release release;
};

// The disk holds every sync back for the whole run while the line runs slowly (a piece
// moves on only once the printer has printed it), then as fast as it can: the next shift
// comes right after the print sensor, before the printer has answered. A printer puts
// what it gets on the next piece that passes it, and nothing tells the engine in time
// when that is, so a record never waits for its note: each goes to the printer in its
// print step, handed over in the journal just before, and is counted. No piece is failed
// for the journal; each is printed once, in order, and logged good.
TEST(PrintingRun, NoGoodPieceIsFailedWhenItsJournalNoteIsLateHoweverFastTheLineGets) {
  HeldRun held(5);
  PrintRun& run = held.run;
  ASSERT_TRUE(run.Start());
  CZentrova& e = run.line->Engine();
  held.sync.Hold(true);
  ASSERT_TRUE(run.Cycles(6));  // phantom blanks, then pieces 1 to 4
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(run.Enter() && run.line->Sensor(12));
    const CPiece* atPrinter = e.GetSlotPiece(2);
    ASSERT_NE(atPrinter, nullptr);
    // Sent in its print step (and acknowledged, maybe, by now).
    EXPECT_TRUE(atPrinter->m_printersSent == 1u || atPrinter->m_printed) << "tag " << atPrinter->m_tag;
    EXPECT_TRUE(atPrinter->m_journalHanded) << "tag " << atPrinter->m_tag;
    ASSERT_TRUE(run.line->Sensor(15) && run.line->Sensor(16));
  }
  ASSERT_TRUE(run.Cycles(4));  // pieces 11 to 14 reach the printer; up to 12 are logged
  std::vector<int> tags;
  for (int t = 1; t <= 14; ++t) tags.push_back(t);
  EXPECT_EQ(run.RecordTags(), tags);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.sim.PrintedTags().size() == tags.size(); }));
  EXPECT_EQ(run.sim.PrintedTags(), tags);
  EXPECT_TRUE(run.NothingPrintedTwice());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.RunLogLines().size() == 12 && e.GetZombieList().empty(); }))
      << run.RunLogLines().join("\n").toStdString();
  for (const QString& l : run.RunLogLines()) EXPECT_TRUE(l.contains("\tPIECE OK\t")) << l.toStdString();
  EXPECT_EQ(e.GetPrintsBeforeNoteDurable(), 14);
  EXPECT_TRUE(run.EStops().isEmpty()) << run.EStops().join("\n").toStdString();
}

// The piece's done and remove sensors at the printer's slot, right after its print
// sensor, while the disk holds the journal's syncs back: its record went out in its print
// step, so the piece waits on the zombie list for the printer's acknowledgement and is
// logged good when it comes.
TEST(PrintingRun, APieceTakenOffAtThePrinterRightAfterItsPrintIsLoggedGoodOnceAcknowledged) {
  HeldRun held(6, 0, 0, true);
  PrintRun& run = held.run;
  ASSERT_TRUE(run.Start());
  CZentrova& e = run.line->Engine();
  run.sim.SetAckMode(SimPrinter::AckMode::None);
  held.sync.Hold(true);
  ASSERT_TRUE(run.Enter() && run.Enter() && run.Enter());
  ASSERT_TRUE(run.line->Sensor(12) && run.line->Sensor(15) && run.line->Sensor(16));
  ASSERT_EQ(e.GetZombieList().size(), 1u);
  EXPECT_TRUE(run.RunLogLines().isEmpty());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return run.RecordTags() == std::vector<int>{1}; }));
  ASSERT_TRUE(run.sim.SendPrinted(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetZombieList().empty(); }));
  const QStringList lines = run.RunLogLines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("\tK1\t") && lines[0].contains("\tPIECE OK\t")) << lines[0].toStdString();
  EXPECT_EQ(e.GetPrintsBeforeNoteDurable(), 1);
  EXPECT_TRUE(run.EStops().isEmpty()) << run.EStops().join("\n").toStdString();
}

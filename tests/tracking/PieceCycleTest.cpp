// The piece cycle driven by sensor events from a simulated controller over TCP: pieces
// enter slot 1 and move on every shift, jams chain onto the jam list, phantoms, divert
// and print roles, zombies and the clears. Run log lines and trace lines are checked.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "LineRig.h"
#include "inspection/LogCapture.h"

using zvtest::LineRig;
using zvtest::LineLayout;
using zvtest::RecordingJamDialog;

namespace {
// The run log's piece lines (after the header and the column line).
QStringList PieceLines(LineRig& line) {
  QStringList out;
  for (const QString& l : QString::fromUtf8(line.rig.folder.Read("job.log")).split("\r\n", Qt::SkipEmptyParts))
    if (l.contains("\tPIECE ")) out << l;
  return out;
}

// The words of the output commands (0x1012) the controller received: output, level.
std::vector<std::pair<int, int>> OutputCommands(const zvtest::SimController& sim) {
  std::vector<std::pair<int, int>> out;
  for (const auto& f : sim.Received())
    if (f.Id() == IoMsg::kOutputCmd) out.emplace_back(f.Word(1), f.Word(2));
  return out;
}

// Connects the camera at the slot and waits for the clear that a camera change brings.
bool ConnectCamera(CZentrova& e, int cameraIndex, int slotIndex) {
  e.SetCameraConnected(cameraIndex, true, false);
  e.SetCameraSlot(cameraIndex, slotIndex);
  return zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); });
}
}  // namespace

TEST(PieceCycle, ThirtySlotsOnOneShiftIdMoveEveryPieceAndTheLastOneLeaves) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.1";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));

  ASSERT_TRUE(line.Sensor(1));
  EXPECT_EQ(line.Tags()[0], 1);
  ASSERT_TRUE(line.Sensor(1, 29));
  std::vector<int> expected;
  for (int t = 30; t >= 1; --t) expected.push_back(t);
  EXPECT_EQ(line.Tags(), expected);
  EXPECT_TRUE(PieceLines(line).isEmpty());

  // The piece in slot 30 did not move on: it was jammed or taken off, and is logged so.
  ASSERT_TRUE(line.Sensor(1));
  expected.clear();
  for (int t = 31; t >= 2; --t) expected.push_back(t);
  EXPECT_EQ(line.Tags(), expected);
  EXPECT_EQ(line.TraceCount("Piece \"\" at Slot 30 (slot 30) was jammed/removed"), 1);
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("\tSlot=30\tPIECE FAIL\tUnread+Removed or Jammed+No tools available\tRemoved or Jammed\t")) << lines[0].toStdString();
  int entered = 0;
  for (const QString& l : line.TraceLines())
    entered += l.startsWith("---------------------------- New Piece inserted in slot 1 (") && l.endsWith(" pph)");
  EXPECT_EQ(entered, 31);
  EXPECT_EQ(CPiece::GetLiveCount(), 30);
  EXPECT_EQ(line.rig.boxes.Count(), 0);
}

// Slots 1-5 shift on sensor 1, slots 6-10 on sensor 2; slot 5 detects jams. A missed
// sensor 2 leaves the piece in slot 5 at the next sensor 1: it jams, the piece behind it
// follows it onto the jam list, and recovery gives them back in the order they jammed.
TEST(PieceCycle, JamsChainOntoTheJamListAndComeBackInOrder) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.2";
  layout.slotCount = 10;
  layout.system << "Allow Jam Recovery=1";
  layout.slot[5] = {"Detect Jams=1"};
  for (int n = 6; n <= 10; ++n) layout.slot[n] = {"Shift Sensor=2"};
  LineRig line(layout);
  std::unique_ptr<RecordingJamDialog> dialog;
  CZentrova::SetJamRecoveryDialogFactory([&](CZentrova& engine) {
    dialog = std::make_unique<RecordingJamDialog>(engine);
    return dialog.get();
  });
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));

  ASSERT_TRUE(line.Sensor(1, 5));
  ASSERT_TRUE(line.Sensor(2));
  ASSERT_TRUE(line.Sensor(1));
  EXPECT_EQ(line.Tags(), (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 0, 0, 0}));
  line.sim->ClearReceived();
  // Sensor 2 is missed: tag 2 is still in slot 5 at the next sensor 1.
  ASSERT_TRUE(line.Sensor(1));
  EXPECT_EQ(line.Tags(), (std::vector<int>{7, 6, 5, 4, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(LineRig::ListTags(e.GetJamList()), (std::vector<int>{3, 2}));
  EXPECT_TRUE(e.GetSlot(4)->m_jammed);
  EXPECT_EQ(line.TraceCount("EStop: Piece Jam detected at Slot 5 (slot 5)"), 1);
  // The acknowledgement opens the recovery dialog and keeps the E-stop output on.
  ASSERT_TRUE(line.Acknowledge());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(line.rig.boxes.Count(), 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return OutputCommands(*line.sim).size() == 1; }));
  EXPECT_EQ(OutputCommands(*line.sim)[0], std::make_pair(4, 0));
  EXPECT_TRUE(e.AreEStopOutputsOn());
  // The E-stop is answered, but its reason stays with the outputs it keeps on.
  EXPECT_FALSE(e.IsEStopActive());
  EXPECT_EQ(e.GetEStopReason(), "Piece Jam detected at Slot 5 (slot 5)");

  // Still jammed: the next piece arriving at slot 5 joins the list.
  ASSERT_TRUE(line.Sensor(1));
  EXPECT_EQ(LineRig::ListTags(e.GetJamList()), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(dialog->counts, std::vector<int>{3});

  e.ResumeAfterJam();  // no printer after the jam: the outputs are released
  ASSERT_TRUE(zvtest::WaitUntil([&] { return OutputCommands(*line.sim).size() == 2; }));
  EXPECT_EQ(OutputCommands(*line.sim)[1], std::make_pair(4, 1));
  EXPECT_EQ(e.GetEStopReason(), "");  // released with the outputs
  // The first jammed piece re-enters right after the jammed slot; the empty slots
  // further down stay empty.
  ASSERT_TRUE(line.Sensor(2));
  EXPECT_EQ(line.Tags(), (std::vector<int>{8, 7, 6, 5, 0, 2, 1, 0, 0, 0}));
  ASSERT_NE(e.GetSlotPiece(5), nullptr);
  EXPECT_TRUE(e.GetSlotPiece(5)->m_jamRecovered);
  EXPECT_EQ(LineRig::ListTags(e.GetJamList()), (std::vector<int>{4, 3}));
  EXPECT_EQ(dialog->counts, (std::vector<int>{3, 2}));

  // Ending the recovery logs what is left as jammed, oldest first; both pieces were
  // taken from slot 4 when they reached the jammed slot 5.
  e.EndJamRecovery();
  EXPECT_TRUE(e.GetJamList().empty());
  EXPECT_FALSE(e.GetSlot(4)->m_jammed);
  EXPECT_FALSE(e.IsJamRecoveryInProgress());
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("\tSlot=4\tPIECE FAIL\tUnread+Jammed+No tools available\tJammed\t")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("\tSlot=4\tPIECE FAIL\tUnread+Jammed+No tools available\tJammed\t")) << lines[1].toStdString();
}

TEST(PieceCycle, AnEmptySlotThatDetectsPhantomsStopsTheLine) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.3";
  layout.slotCount = 4;
  layout.slot[3] = {"Detect Phantoms=1", "Slot Name=Feeder"};
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  // The first piece reaches slot 2 at the second shift: slot 3 gets nothing twice.
  for (int shift = 1; shift <= 2; ++shift) {
    ASSERT_TRUE(line.Sensor(1));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == shift; }));
    EXPECT_EQ(line.rig.boxes.Texts().back(), "Phantom piece at Feeder (slot 3)!");
  }
  ASSERT_TRUE(line.Sensor(1));
  EXPECT_EQ(line.Tags(), (std::vector<int>{3, 2, 1, 0}));
  zvtest::ProcessEvents();
  EXPECT_EQ(line.rig.boxes.Count(), 2);
}

// An unread piece at the diverter is diverted once and logged once, whatever the
// sensors do afterwards; the limbo E-stop names it.
TEST(PieceCycle, ABadPieceIsDivertedAndLoggedOnce) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.4";
  layout.slotCount = 3;
  layout.slot[3] = {"Divert Sensor=5", "Diverter Id=301"};
  layout.ioSetup = "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\npolarity=0\r\n";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  ASSERT_TRUE(ConnectCamera(e, 0, 1));  // camera 1 reads at slot 2 and never answers
  ASSERT_TRUE(line.Sensor(1, 2));
  ASSERT_EQ(line.Tags(), (std::vector<int>{3, 2, 1}));
  line.sim->ClearReceived();

  ASSERT_TRUE(line.Sensor(5));
  CPiece* diverted = e.GetSlotPiece(2);
  ASSERT_NE(diverted, nullptr);
  EXPECT_TRUE(diverted->m_diverted);
  EXPECT_EQ(diverted->m_removeText, "Diverter 1 Removed");
  // The clear left the diverter on (a clear diverts whatever comes); it stays on.
  EXPECT_TRUE(e.FindDiverter(301)->m_active);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "Unread and/or Unprinted piece \"\" reached diverter 1!");

  ASSERT_TRUE(line.Sensor(5));  // the same piece again: no second log line
  ASSERT_TRUE(line.Sensor(1));  // still in the last slot at the next shift: deleted unlogged
  EXPECT_EQ(line.TraceCount("Diverter 1 diverting piece  in slot 3."), 2);
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("\tSlot=3\tPIECE FAIL\tUnread+Unread Cams:1+Diverter 1 Removed+No tools available\tDiverter 1 Removed\t"))
      << lines[0].toStdString();
  EXPECT_EQ(line.Tags(), (std::vector<int>{4, 3, 2}));
  for (const auto& command : OutputCommands(*line.sim)) EXPECT_NE(command, std::make_pair(2, 1));
}

// A piece diverted (and logged) before its done slot passes the done and remove sensors
// with the line: when it owes nothing more it is deleted at the remove sensor, as a good
// piece is; one that still owes an acknowledgement waits on the zombie list for it. Either
// way it is logged once.
TEST(PieceCycle, ADivertedPieceBecomesAZombieOnlyWhileItOwesSomething) {
  struct Case {
    const char* address;
    bool owesPrinter;
  };
  for (const Case& c : {Case{"127.0.49.41", false}, Case{"127.0.49.42", true}}) {
    SCOPED_TRACE(c.owesPrinter ? "owes printer 1 its acknowledgement" : "owes nothing");
    LineLayout layout;
    layout.controllerAddress = c.address;
    layout.slotCount = 4;
    layout.slot[2] = {"Divert Sensor=5", "Diverter Id=301"};
    layout.slot[4] = {"Done Sensor=8", "Remove Sensor=9"};
    layout.ioSetup = "[Diverter 1]\r\ncontroller=1\r\nid=301\r\noutput=2\r\npolarity=0\r\n";
    LineRig line(layout);
    ASSERT_TRUE(line.Start());
    CZentrova& e = line.Engine();
    e.SetJob(line.rig.folder.File("job.cjb"));
    ASSERT_TRUE(line.Sensor(1, 2));
    ASSERT_NE(e.GetSlotPiece(1), nullptr);
    const int tag = e.GetSlotPiece(1)->m_tag;
    e.GetSlotPiece(1)->m_invalidRecord = true;
    ASSERT_TRUE(line.Sensor(5));  // bad: diverted and logged
    ASSERT_TRUE(e.GetSlotPiece(1)->m_diverted);
    if (c.owesPrinter) e.GetSlotPiece(1)->m_printersSent = 1;
    ASSERT_TRUE(line.Sensor(1, 2));
    ASSERT_NE(e.GetSlotPiece(3), nullptr);
    ASSERT_EQ(e.GetSlotPiece(3)->m_tag, tag);
    ASSERT_TRUE(line.Sensor(8));
    ASSERT_TRUE(line.Sensor(9));
    EXPECT_EQ(e.GetSlotPiece(3), nullptr);
    const std::vector<int> expected = c.owesPrinter ? std::vector<int>{tag} : std::vector<int>{};
    EXPECT_EQ(LineRig::ListTags(e.GetZombieList()), expected);
    EXPECT_EQ(line.TraceCount(QString(">Piece with tag=%1 put on zombie list!").arg(tag)), int(expected.size()));
    const QStringList lines = PieceLines(line);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("\tSlot=2\tPIECE FAIL\t")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Diverter 1 Removed")) << lines[0].toStdString();
  }
}

TEST(PieceCycle, APrinterNotPrintingTakesThePieceOffAsUnprinted) {
  QTcpServer printerPeer;
  ASSERT_TRUE(printerPeer.listen(QHostAddress("127.0.14.5"), 0));
  LineLayout layout;
  layout.controllerAddress = "127.0.14.5";
  layout.slotCount = 4;
  layout.slot[2] = {"Print Sensor=7", "Printer Id=401"};
  layout.ioSetup = QString("[Printer 1]\r\nid=401\r\nIP Address=127.0.14.5\r\nPort Number=%1\r\n")
                     .arg(printerPeer.serverPort())
                     .toLatin1();
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return printerPeer.hasPendingConnections(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return e.GetPrinter(0) && e.GetPrinter(0)->IsConnected(); }));
  ASSERT_TRUE(line.Sensor(1, 2));
  ASSERT_TRUE(line.Sensor(7));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "Printer 1 not in Print Mode!");
  EXPECT_EQ(e.GetSlotPiece(1), nullptr);
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("\tSlot=2\tPIECE FAIL\tUnread+Unprinted+No tools available\t")) << lines[0].toStdString();
}

// Rows after the slots are the zombie list, newest first; each zombie taken moves the
// rest up one row. The zombie timer clears the rest and names an unprinted one.
TEST(PieceCycle, ClearSelectedTakesSlotsAndZombiesAndTheZombieTimerTheRest) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.6";
  layout.slotCount = 5;
  layout.system << "Zombie Timeout=60000";
  layout.slot[5] = {"Done Sensor=8", "Remove Sensor=9"};
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  ASSERT_TRUE(ConnectCamera(e, 0, 1));
  ASSERT_TRUE(line.Sensor(1, 4));  // the clear left tag 1 in slot 1
  for (int tag = 1; tag <= 3; ++tag) {
    ASSERT_NE(e.GetSlotPiece(4), nullptr);
    ASSERT_EQ(e.GetSlotPiece(4)->m_tag, tag);
    ASSERT_TRUE(line.Sensor(8));  // done while camera 1 still owes its read
    ASSERT_TRUE(line.Sensor(9));  // taken off the line: a zombie
    ASSERT_TRUE(line.Sensor(1));
  }
  EXPECT_EQ(LineRig::ListTags(e.GetZombieList()), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(line.TraceCount(">Piece with tag=2 put on zombie list!"), 1);
  EXPECT_EQ(line.TraceCount("Log pending on limbo piece  (tag=1)"), 1);
  EXPECT_TRUE(e.IsTimerActive(CZentrova::kTimerZombie));
  EXPECT_TRUE(PieceLines(line).isEmpty());

  const int top = e.GetSlotPiece(0)->m_tag;
  const int rows[] = {0, 6, 7, 40};
  e.ClearSelected(4, rows);
  EXPECT_EQ(e.GetSlotPiece(0), nullptr);
  EXPECT_EQ(LineRig::ListTags(e.GetZombieList()), std::vector<int>{3});
  EXPECT_EQ(line.TraceCount("User Manually Deleted Piece \"\""), 3);
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 3);
  for (const QString& l : lines) EXPECT_TRUE(l.endsWith("\tSoftware Clear-Selected\t\t\t\t\t<Machine-Id>\t<None>\tjob"))
      << l.toStdString();
  EXPECT_TRUE(lines[0].contains("\tSlot=1\t"));
  EXPECT_TRUE(lines[1].contains("\tSlot=5\t"));
  EXPECT_GT(top, 3);

  // The last zombie still waits for printer 1: the timer stops the line and purges it.
  e.GetZombieList().front()->m_printersSent = 1;
  e.OnTimer(CZentrova::kTimerZombie);
  EXPECT_TRUE(e.GetZombieList().empty());
  EXPECT_FALSE(e.IsTimerActive(CZentrova::kTimerZombie));
  EXPECT_EQ(line.TraceCount("Zombie Timeout after 60000 secs: clearing 1 piece(s) on zombie list."), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1; }));
  EXPECT_EQ(line.rig.boxes.Texts()[0], "Printer did not print piece ");
  EXPECT_EQ(PieceLines(line).size(), 3);  // zombies go without a log line
}

namespace {
// Moves camera 1 to the slot and waits for the clear that the move brings.
bool MoveCamera(CZentrova& e, int slotIndex) {
  e.SetCameraSlot(0, slotIndex);
  return e.IsTimerActive(CZentrova::kTimerCameraChange) &&
         zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); });
}
}  // namespace

// A clear puts placeholder pieces into the slots before the first camera. When the
// camera moves back over them, the clear that the move brings drops them without a log
// line: no sensor ever saw them. One that a shift has moved on is a piece on the line,
// and the next clear logs it. Each clear for a moved camera says so in the Log window.
TEST(PieceCycle, AClearDropsThePlaceholdersNoShiftMovedAndTellsWhyInTheLogWindow) {
  KovAppCore core;
  zvtest::LogCapture window(core);
  LineLayout layout;
  layout.controllerAddress = "127.0.14.181";
  layout.slotCount = 6;
  LineRig line(layout);
  CJobCameraInfo camera;
  camera.number = 1;
  camera.slotIndex = 2;
  line.rig.host.cameras = {camera};
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.SetJob(line.rig.folder.File("job.cjb"));
  e.SetCameraConnected(0, true, false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !e.IsTimerActive(CZentrova::kTimerCameraChange); }));
  ASSERT_EQ(line.Tags(), (std::vector<int>{2, 1, 0, 0, 0, 0}));

  ASSERT_TRUE(MoveCamera(e, 0));  // back over both placeholders
  EXPECT_EQ(line.Tags(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(MoveCamera(e, 2));
  EXPECT_EQ(line.Tags(), (std::vector<int>{2, 1, 0, 0, 0, 0}));
  ASSERT_TRUE(MoveCamera(e, 1));  // over one of them
  EXPECT_EQ(line.Tags(), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(PieceLines(line).isEmpty()) << PieceLines(line).join("\n").toStdString();
  EXPECT_EQ(CPiece::GetLiveCount(), 1);

  // A shift moves the placeholder to the camera and brings a new piece: both are on the
  // line, and the clear of the next move logs them.
  ASSERT_TRUE(line.Sensor(1));
  ASSERT_EQ(line.Tags(), (std::vector<int>{2, 1, 0, 0, 0, 0}));
  ASSERT_TRUE(MoveCamera(e, 0));
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("\tSlot=1\tPIECE FAIL\t")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("\tSlot=2\tPIECE FAIL\t")) << lines[1].toStdString();
  for (const QString& l : lines) EXPECT_TRUE(l.contains("\tSoftware Cleared\t")) << l.toStdString();

  QStringList clears;
  for (const QString& l : window.Texts())
    if (l.contains("cleared")) clears << l;
  const QString why = "The line was cleared because a camera's slot changed: camera 1 (now slot %1)";
  const QStringList expected{why.arg(1), why.arg(3), why.arg(2), why.arg(1)};
  EXPECT_EQ(clears, expected);
  EXPECT_EQ(window.TextsOfType(LOG_NOTICE), expected);
}

namespace {
// Slots 1-2 shift on sensor 1 and slot 2 detects jams; slot 3 shifts on sensor 2.
LineLayout SmallJamLine() {
  LineLayout layout;
  layout.slotCount = 3;
  layout.slot[2] = {"Detect Jams=1"};
  layout.slot[3] = {"Shift Sensor=2"};
  return layout;
}
}  // namespace

// Without a recovery dialog the operator acknowledges the jam in a box and the
// recovery ends at once: the jammed pieces are logged as jammed.
TEST(PieceCycle, AJamWithoutARecoveryDialogIsAcknowledgedAndEnded) {
  LineRig line(SmallJamLine());
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.OnTimer(CZentrova::kTimerEStopAck);  // the COM1 controller's lost link
  e.SetJob(line.rig.folder.File("job.cjb"));
  for (int k = 0; k < 3; ++k) e.ProcessSensorEvent(1, 0);
  EXPECT_EQ(LineRig::ListTags(e.GetJamList()), (std::vector<int>{2, 1}));
  ASSERT_NE(e.GetPendingStopEvents(), nullptr);
  EXPECT_EQ(e.GetPendingStopEvents()->kind, CEStopEvents::kJam);
  e.OnTimer(CZentrova::kTimerEStopAck);
  EXPECT_EQ(line.rig.boxes.Texts().back(), "Piece Jam detected at Slot 2 (slot 2)");
  EXPECT_EQ(e.GetPendingStopEvents(), nullptr);
  EXPECT_TRUE(e.GetJamList().empty());
  EXPECT_FALSE(e.GetSlot(1)->m_jammed);
  EXPECT_FALSE(e.IsEStopActive());
  const QStringList lines = PieceLines(line);
  ASSERT_EQ(lines.size(), 2);
  for (const QString& l : lines) EXPECT_TRUE(l.contains("\tPIECE FAIL\tUnread+Jammed+No tools available\tJammed\t")) << l.toStdString();
}

// A clear of the whole line empties the jam list, which ends the recovery dialog.
TEST(PieceCycle, ClearingTheLineEndsTheJamRecovery) {
  LineRig line(SmallJamLine());
  std::unique_ptr<RecordingJamDialog> dialog;
  CZentrova::SetJamRecoveryDialogFactory([&](CZentrova& engine) {
    dialog = std::make_unique<RecordingJamDialog>(engine);
    return dialog.get();
  });
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  e.OnTimer(CZentrova::kTimerEStopAck);
  for (int k = 0; k < 3; ++k) e.ProcessSensorEvent(1, 0);
  e.OnTimer(CZentrova::kTimerEStopAck);
  ASSERT_NE(dialog, nullptr);
  e.ResumeAfterJam();
  ASSERT_TRUE(e.IsJamRecoveryInProgress());
  e.ClearAll(false);
  EXPECT_EQ(dialog->counts, std::vector<int>{0});
  EXPECT_FALSE(e.IsJamRecoveryInProgress());
  EXPECT_FALSE(e.GetSlot(1)->m_jammed);
  EXPECT_EQ(CPiece::GetLiveCount(), 0);
  dialog.reset();
}

TEST(PieceCycle, TheJamListKeepsOneEntryPerPieceAndGivesThemBackInJamOrder) {
  LineRig line(SmallJamLine());
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  auto* first = new CPiece;
  auto* second = new CPiece;
  EXPECT_TRUE(e.AddToJamList(first, 4));
  EXPECT_TRUE(e.AddToJamList(second, 5));
  EXPECT_FALSE(e.AddToJamList(first, 6));
  EXPECT_EQ(e.GetJamList().size(), 2u);
  EXPECT_EQ(first->m_slotIndex, 4);
  EXPECT_EQ(e.TakeFromJamList(), first);
  EXPECT_EQ(e.TakeFromJamList(), second);
  EXPECT_EQ(e.TakeFromJamList(), nullptr);
  delete first;
  delete second;
}

TEST(PieceCycle, PiecesPerHourFromTheTimeBetweenTwoPieces) {
  const struct {
    double seconds;
    int rate;
  } cases[] = {{1.5, 2400}, {3600.0, 1}, {7200.0, 0}, {0.0, 0}, {-1.0, 0}, {1e-12, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(CZentrova::PiecesPerHour(c.seconds), c.rate) << c.seconds;
}

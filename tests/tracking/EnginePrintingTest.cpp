// Printing and zombies on a headless engine whose printers are simulated printers on
// loopback (127.0.16.101 upwards): what each record mode sends, acknowledgements
// matched to pieces, the failures that stop the line, the purge and restart with its
// resend order, zombies and their time-out. After every run no record went on paper
// twice and every piece that did not print was stopped for.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

#include "EngineRig.h"
#include "peers/SimPrinter.h"
#include "support/TraceRecorder.h"
#include "tracking/PrinterProtocol.h"

using zvtest::EngineRig;
using zvtest::SimPrinter;

namespace {

struct PrinterEntry {
  int id;
  int mode;
};

// A line of 6 slots with printers on simulated printers that print from the start,
// a data file of 10 records ("K<n>", "Name <n>") and no controller.
class PrintLine {
 public:
  explicit PrintLine(const char* address, std::vector<PrinterEntry> printers, int maxQueue = 0, int zombieTimeout = 0,
                     bool startPrinting = true) {
    QByteArray io;
    for (size_t j = 0; j < printers.size(); ++j) {
      sims.push_back(std::make_unique<SimPrinter>(address, quint16(7201 + j)));
      sims.back()->SetStatusOnConnect(startPrinting ? 1 : 0);
      io += QString("[Printer %1]\r\nid=%2\r\nIP Address=%3\r\nPort Number=%4\r\nRecord Mode=%5\r\nMax Print Q Len=%6\r\n")
                .arg(j + 1)
                .arg(printers[j].id)
                .arg(address)
                .arg(7201 + j)
                .arg(printers[j].mode)
                .arg(maxQueue)
                .toLatin1();
    }
    rig.WriteIoSetup(io);
    // Controller 1 on a TCP address where nothing listens: the engine runs without one.
    rig.WriteSettings(QString("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.16.100\r\n"
                              "[System]\r\nNum Slots=6\r\nZombie Timeout=%1\r\n[Debug]\r\nEnabled=0\r\n")
                          .arg(zombieTimeout)
                          .toLatin1());
    for (int i = 0; i < 10; ++i) rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
  }
  bool Start() {
    for (auto& s : sims)
      if (!s->Listen()) return false;
    rig.Start();
    engine = rig.engine.get();
    engine->OnLocalDataFileOpened();
    trace.emplace();
    return zvtest::WaitUntil([&] {
      for (int j = 0; j < int(sims.size()); ++j)
        if (!engine->GetPrinter(j)->IsConnected() || engine->GetPrinter(j)->GetPrintStatus() != (sims[size_t(j)]->IsPrinting() ? 1 : 0))
          return false;
      return true;
    });
  }
  ~PrintLine() {
    trace.reset();
    rig.Stop();
  }
  // A piece with the tag, holding record n, in a slot (owned by the engine from then).
  CPiece* Piece(int tag, int record, int slot) {
    auto* p = new CPiece;
    p->m_tag = tag;
    if (record >= 0) {
      p->m_dataRecord = std::make_unique<DataRecord>();
      p->m_dataRecord->index = record;
      p->m_dataRecord->tag = tag;
      p->m_dataRecord->fields = rig.host.records[size_t(record)];
      p->m_recordKey = rig.host.records[size_t(record)].first();
    }
    if (slot >= 0) {
      delete engine->GetSlotPiece(slot);  // a piece placed there before
      engine->SetSlotPiece(slot, p);
      p->m_slotIndex = slot;
    }
    return p;
  }
  // Tags the simulated printer received prints for, in order.
  std::vector<int> PrintTags(size_t j) const {
    std::vector<int> tags;
    for (const auto& m : sims[j]->Received())
      if (m.id == PrinterMsg::kRecordData || m.id == PrinterMsg::kRecordKey || m.id == PrinterMsg::kBlank)
        tags.push_back(m.Tag());
    return tags;
  }
  bool NoTagPrintedTwice(size_t j) const {
    const std::vector<int>& t = sims[j]->PrintedTags();
    return std::set<int>(t.begin(), t.end()).size() == t.size();
  }
  bool WaitEStops(int count) {
    return zvtest::WaitUntil([&] { return rig.boxes.Count() >= count && !engine->IsEStopActive(); });
  }

  EngineRig rig;
  std::vector<std::unique_ptr<SimPrinter>> sims;
  CZentrova* engine = nullptr;
  std::optional<zvtest::TraceRecorder> trace;
};

}  // namespace

TEST(EnginePrinting, EachRecordModeSendsItsMessageAndAcknowledgementsPrintThePiece) {
  PrintLine line("127.0.16.101", {{401, 0}, {402, 1}, {403, 2}});
  ASSERT_TRUE(line.Start());
  line.sims[0]->SetSplitBytes(true);  // its acknowledgements arrive byte by byte
  CPiece* p = line.Piece(5, 3, 2);
  for (int j = 0; j < 3; ++j) line.engine->SendRecordToPrinter(p, j);
  EXPECT_EQ(p->m_printersSent, 7u);
  EXPECT_EQ(p->GetColor(), 0xFFFF00u);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return p->m_printed; }));
  EXPECT_EQ(p->m_printersSent, 0u);
  EXPECT_FALSE(p->m_unableToPrint);
  const auto& data = line.sims[0]->Received().back();
  EXPECT_EQ(data.id, PrinterMsg::kRecordData);
  EXPECT_EQ(data.Texts(), QStringList({"K3", "Name 3"}));
  for (size_t j : {size_t(1), size_t(2)}) {
    EXPECT_EQ(line.sims[j]->Received().back().id, PrinterMsg::kRecordKey);
    EXPECT_EQ(line.sims[j]->Received().back().Texts(), QStringList({"K3"}));
    EXPECT_EQ(line.sims[j]->Received().back().Tag(), 5);
  }
  EXPECT_TRUE(line.rig.screen.calls.contains("FlashPrinter 401"));
  EXPECT_TRUE(line.rig.screen.calls.contains("RedrawPrinter 402"));

  // Blanks for a bad piece and for an empty slot.
  CPiece* bad = line.Piece(6, -1, 1);
  line.engine->SendBlankToPrinter(bad, 0);
  line.engine->SendRecordToPrinter(nullptr, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.trace->Contains("Printer Ack'd Phantom blank piece (2)"); }));
  EXPECT_EQ(line.PrintTags(0), (std::vector<int>{5, 6, -1}));
  EXPECT_EQ(line.sims[0]->PrintedTags(), (std::vector<int>{5}));
  EXPECT_TRUE(bad->m_printed);
  EXPECT_FALSE(bad->m_unableToPrint);
  EXPECT_EQ(line.rig.boxes.Count(), 0);
}

TEST(EnginePrinting, TwoPrintersClearTheirBitsIndependently) {
  PrintLine line("127.0.16.102", {{401, 0}, {402, 0}});
  ASSERT_TRUE(line.Start());
  line.sims[1]->SetAckMode(SimPrinter::AckMode::None);
  CPiece* p = line.Piece(7, 1, 3);
  line.engine->SendRecordToPrinter(p, 0);
  line.engine->SendRecordToPrinter(p, 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return p->m_printersSent == 2u; }));
  EXPECT_FALSE(p->m_printed);
  EXPECT_EQ(p->GetColor(), 0xFFFF00u);
  EXPECT_EQ(line.engine->GetPrinterQueueLength(402), 1);
  EXPECT_EQ(line.engine->GetPrinterQueueLength(401), 0);
  ASSERT_TRUE(line.sims[1]->SendPrinted(7));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return p->m_printed; }));
  EXPECT_EQ(p->m_printersSent, 0u);
}

TEST(EnginePrinting, EverySendThatCannotHappenStopsTheLineAndLeavesThePieceUnprinted) {
  PrintLine line("127.0.16.103", {{401, 0}, {402, 2}, {403, 0}});
  ASSERT_TRUE(line.Start());
  line.engine->SetPrinterEnabled(403, false);
  struct Case {
    const char* what;
    std::function<CPiece*()> piece;
    int printer;
    QString estop;
  };
  const Case cases[] = {
      {"no record", [&] { return line.Piece(11, -1, 1); }, 0, "Piece  at printer 1 has no record to print!"},
      {"record not found", [&] {
         CPiece* p = line.Piece(12, 2, 1);
         p->m_dataRecord->index = -1;
         p->m_dataRecord->fields.clear();
         return p;
       }, 0, "Piece  at printer 1 has no record to print!"},
      {"no key", [&] { return line.Piece(13, -1, 1); }, 1, "Piece  at printer 2 has no record to print!"},
      {"key too long", [&] {
         CPiece* p = line.Piece(14, 2, 1);
         p->m_recordKey = QString(37, 'k');
         return p;
       }, 1, "Record key of piece  has 37 characters, more than printer 2 takes (36)!"},
      {"disabled printer", [&] { return line.Piece(15, 2, 1); }, 2, "Trying to send data to a disabled printer!"},
      {"no such printer", [&] { return line.Piece(16, 2, 1); }, 5, "Trying to send data to a disabled printer!"},
  };
  int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPiece* p = c.piece();
    line.engine->SendRecordToPrinter(p, c.printer);
    EXPECT_EQ(p->m_printersSent, 0u);
    EXPECT_TRUE(p->m_unableToPrint);
    ASSERT_TRUE(line.WaitEStops(++shown));
    EXPECT_EQ(line.rig.boxes.Texts().last(), c.estop);
  }
  // A link that went down.
  line.sims[0]->CloseClient();
  line.sims[0]->StopListening();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.engine->GetPrinter(0)->IsConnected(); }));
  EXPECT_TRUE(line.rig.screen.calls.contains("PrinterOnline 401 0"));
  CPiece* p = line.Piece(17, 2, 1);
  line.engine->SendRecordToPrinter(p, 0);
  EXPECT_TRUE(p->m_unableToPrint);
  ASSERT_TRUE(line.WaitEStops(++shown));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer 1 is not connected");
  // A blank to a printer that is not connected is nothing; to a disabled one an E-stop.
  CPiece* q = line.Piece(18, -1, 2);
  line.engine->SendBlankToPrinter(q, 0);
  EXPECT_EQ(line.rig.boxes.Count(), shown);
  line.engine->SendBlankToPrinter(q, 2);
  ASSERT_TRUE(line.WaitEStops(++shown));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Trying to send a blank piece to a disabled printer!");
}

TEST(EnginePrinting, WithoutADataFileNothingIsSent) {
  PrintLine line("127.0.16.104", {{401, 0}});
  line.rig.host.records.clear();
  ASSERT_TRUE(line.Start());
  CPiece* p = line.Piece(3, -1, 1);
  line.engine->SendRecordToPrinter(p, 0);
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "No Data-File is loaded for the printer!");
  EXPECT_TRUE(p->m_unableToPrint);
  EXPECT_TRUE(line.sims[0]->Received().empty());
}

TEST(EnginePrinting, ARecordThePrinterDidNotPrintStopsTheLineABlankDoesNot) {
  PrintLine line("127.0.16.105", {{401, 0}});
  ASSERT_TRUE(line.Start());
  line.sims[0]->SetAckMode(SimPrinter::AckMode::NotPrinted);
  CPiece* blank = line.Piece(2, -1, 1);
  line.engine->SendBlankToPrinter(blank, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return blank->m_printersSent == 0; }));
  EXPECT_TRUE(blank->m_printed);
  EXPECT_FALSE(blank->m_unableToPrint);
  EXPECT_EQ(line.rig.boxes.Count(), 0);
  CPiece* p = line.Piece(3, 4, 2);
  line.engine->SendRecordToPrinter(p, 0);
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer 1 did not print piece \"\" (tag=3)!");
  EXPECT_TRUE(p->m_unableToPrint);
  EXPECT_EQ(p->m_printersSent, 0u);
  // A not-printed answer for a phantom blank finds nothing and is only traced.
  line.engine->OnPrintNak(401, -1);
  EXPECT_TRUE(line.trace->Contains("Printer Ack'd Phantom blank piece (2)"));
  EXPECT_EQ(line.rig.boxes.Count(), 1);
}

TEST(EnginePrinting, AWrongTagPurgesThePrinterWhichGetsEveryWaitingPieceAgainOnce) {
  PrintLine line("127.0.16.106", {{401, 0}});
  ASSERT_TRUE(line.Start());
  SimPrinter& sim = *line.sims[0];
  sim.SetAckMode(SimPrinter::AckMode::None);
  // Oldest first: two zombies (tag 1 older than tag 2), then slots 5 and 3.
  CPiece* z1 = line.Piece(1, 1, -1);
  CPiece* z2 = line.Piece(2, 2, -1);
  CPiece* s5 = line.Piece(3, 3, 5);
  CPiece* s3 = line.Piece(4, 4, 3);
  for (CPiece* p : {z1, z2, s5, s3}) line.engine->SendRecordToPrinter(p, 0);
  line.engine->PutOnZombieList(z1);
  line.engine->PutOnZombieList(z2);
  z1->m_logPending = z2->m_logPending = true;
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.QueuedTags().size() == 4; }));

  sim.ClearReceived();
  // The printer says tag 2 where tag 1 is owed first; what it holds is not acknowledged
  // (its queue goes with the purge), what it is sent again is.
  sim.SetAckMode(SimPrinter::AckMode::Printed);
  ASSERT_TRUE(sim.SendPrinted(2));
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(),
            "Printer1 printed wrong piece! Expected \"Blank #1\" (tag=1), got (tag=2).  Printer's buffer will be purged.");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.engine->GetZombieList().empty() && s5->m_printed && s3->m_printed; }));
  EXPECT_EQ(sim.ReceivedIds().front(), PrinterMsg::kStopPrinting);
  EXPECT_EQ(sim.ReceivedIds()[1], PrinterMsg::kStartPrinting);
  EXPECT_EQ(line.PrintTags(0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(sim.PrintedTags(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(line.NoTagPrintedTwice(0));
  EXPECT_TRUE(line.trace->Contains("Logging pending Limbo piece (tag=1)..."));
  EXPECT_FALSE(line.engine->GetPrinter(0)->m_stoppedByProgram);
}

TEST(EnginePrinting, ARepeatedPrintingStatusSendsNothingAgainAStopAndStartDoes) {
  PrintLine line("127.0.16.107", {{401, 0}});
  ASSERT_TRUE(line.Start());
  SimPrinter& sim = *line.sims[0];
  sim.SetAckMode(SimPrinter::AckMode::None);
  CPiece* p = line.Piece(8, 5, 4);
  line.engine->SendRecordToPrinter(p, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.QueuedTags().size() == 1; }));
  ASSERT_TRUE(sim.SendStatus(1));
  ASSERT_TRUE(sim.SendError(1));  // a later message shows the status was handled
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer 1 Error: Conveyor too fast.");
  EXPECT_EQ(line.PrintTags(0), (std::vector<int>{8}));
  // The printer stopped and started by itself: it dropped its queue, so it is sent again.
  ASSERT_TRUE(sim.SendStatus(0));
  ASSERT_TRUE(sim.SendStatus(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.PrintTags(0).size() == 2; }));
  EXPECT_EQ(line.PrintTags(0), (std::vector<int>{8, 8}));
  EXPECT_TRUE(line.rig.screen.calls.contains("PrintState 0"));
  EXPECT_TRUE(line.rig.screen.calls.contains("PrintState 1"));
}

TEST(EnginePrinting, TheQueueLimitStopsTheLineAtTheFirstPrintBeyondIt) {
  PrintLine line("127.0.16.108", {{401, 0}}, 3);
  ASSERT_TRUE(line.Start());
  line.sims[0]->SetAckMode(SimPrinter::AckMode::None);
  for (int tag = 1; tag <= 3; ++tag) line.engine->SendRecordToPrinter(line.Piece(tag, tag, tag), 0);
  zvtest::ProcessEvents();
  EXPECT_EQ(line.rig.boxes.Count(), 0);
  CPiece* fourth = line.Piece(4, 4, 4);
  line.engine->SendRecordToPrinter(fourth, 0);
  EXPECT_EQ(fourth->m_printersSent, 1u);  // sent all the same
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer 1 Que Length of 4 exceeds maximum (too many blues)!");
  EXPECT_EQ(line.engine->GetPrinterQueueLength(0), 4);
}

TEST(EnginePrinting, PrinterErrorsStopTheLineWithTheirTexts) {
  PrintLine line("127.0.16.109", {{401, 0}, {402, 0}});
  ASSERT_TRUE(line.Start());
  const std::pair<int, const char*> cases[] = {{0, "Printer 2 Error: Controller Off."},
                                               {1, "Printer 2 Error: Conveyor too fast."},
                                               {2, "Printer 2 Error: Serial Underflow."},
                                               {3, "Printer 2 Error: Pen Failure(s)."},
                                               {77, "Printer 2 Error."}};
  int shown = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(line.sims[1]->SendError(c.first));
    ASSERT_TRUE(line.WaitEStops(++shown));
    EXPECT_EQ(line.rig.boxes.Texts().last(), c.second);
  }
  line.engine->OnPrinterError(999, 0);  // no printer has the id
  line.engine->SetPrinterEnabled(402, false);
  line.engine->OnPrinterError(402, 0);  // a disabled printer's errors are ignored
  zvtest::ProcessEvents();
  EXPECT_EQ(line.rig.boxes.Count(), shown);
}

TEST(EnginePrinting, AnAcknowledgementForNothingSentStopsTheLineAndPurgesTheFirstPrinter) {
  PrintLine line("127.0.16.110", {{401, 0}});
  ASSERT_TRUE(line.Start());
  line.sims[0]->ClearReceived();
  ASSERT_TRUE(line.sims[0]->SendPrinted(44));
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer printed when no pieces were sent!");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sims[0]->CountReceived(PrinterMsg::kStartPrinting) == 1; }));
  EXPECT_EQ(line.sims[0]->ReceivedIds().front(), PrinterMsg::kStopPrinting);
}

// The zombie time-out is long, and the test runs its timer itself once the late
// acknowledgement is in: the acknowledgement cannot lose a race with the timer on a busy
// machine.
TEST(EnginePrinting, ZombiesWaitForTheirAcknowledgementUntilTheTimeout) {
  PrintLine line("127.0.16.111", {{401, 0}}, 0, 60000);
  ASSERT_TRUE(line.Start());
  SimPrinter& sim = *line.sims[0];
  sim.SetAckMode(SimPrinter::AckMode::None);
  CPiece* late = line.Piece(1, 1, -1);
  CPiece* lost = line.Piece(2, 2, -1);
  CPiece* unread = line.Piece(3, 3, -1);
  line.engine->SendRecordToPrinter(late, 0);
  line.engine->SendRecordToPrinter(lost, 0);
  for (CPiece* p : {late, lost, unread}) line.engine->PutOnZombieList(p);
  EXPECT_TRUE(line.engine->IsTimerActive(CZentrova::kTimerZombie));
  EXPECT_EQ(line.engine->GetZombieList().size(), 3u);
  // A late acknowledgement completes its zombie, which leaves the list.
  ASSERT_TRUE(sim.SendPrinted(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.engine->GetZombieList().size() == 2; }));
  EXPECT_TRUE(line.trace->Contains(">Printer1 Ack: Piece with tag=1 removed from zombie list at pos 2"));
  // The time-out clears the rest and stops for the piece that never printed.
  EXPECT_TRUE(line.engine->IsTimerActive(CZentrova::kTimerZombie));
  line.engine->OnTimer(CZentrova::kTimerZombie);
  ASSERT_TRUE(line.WaitEStops(1));
  EXPECT_EQ(line.rig.boxes.Texts().last(), "Printer did not print piece ");
  EXPECT_TRUE(line.engine->GetZombieList().empty());
  EXPECT_TRUE(line.trace->Contains("Zombie Timeout after 60000 secs: clearing 2 piece(s) on zombie list."));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.CountReceived(PrinterMsg::kStopPrinting) == 1; }));
  EXPECT_FALSE(line.engine->IsTimerActive(CZentrova::kTimerZombie));
}

TEST(EnginePrinting, WithoutAZombieTimeoutZombiesStayUntilAClear) {
  PrintLine line("127.0.16.112", {{401, 0}}, 0, 0);
  ASSERT_TRUE(line.Start());
  line.engine->PutOnZombieList(line.Piece(1, 1, -1));
  EXPECT_FALSE(line.engine->IsTimerActive(CZentrova::kTimerZombie));
  line.engine->ClearAll(false);
  EXPECT_TRUE(line.engine->GetZombieList().empty());
}

TEST(EnginePrinting, ALinkDroppedAndRestoredMidRunPrintsEveryPieceOnce) {
  PrintLine line("127.0.16.113", {{401, 0}});
  ASSERT_TRUE(line.Start());
  SimPrinter& sim = *line.sims[0];
  // The printer holds its acknowledgements until the link has been dropped: the four
  // prints are all in its queue when it goes, and are acknowledged on the new link.
  sim.SetAckMode(SimPrinter::AckMode::None);
  std::vector<CPiece*> pieces;
  for (int tag = 1; tag <= 4; ++tag) {
    pieces.push_back(line.Piece(tag, tag, 6 - tag));
    line.engine->SendRecordToPrinter(pieces.back(), 0);
  }
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.QueuedTags().size() == 4; }));
  sim.CloseClient();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.engine->GetPrinter(0)->IsConnected(); }));
  sim.SetAckMode(SimPrinter::AckMode::Printed);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.engine->GetPrinter(0)->IsConnected(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    for (CPiece* p : pieces)
      if (!p->m_printed) return false;
    return true;
  }));
  EXPECT_EQ(sim.PrintedTags(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(line.PrintTags(0), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(line.NoTagPrintedTwice(0));
  EXPECT_EQ(line.rig.boxes.Count(), 0);
  EXPECT_TRUE(line.rig.screen.calls.contains("PrinterOnline 401 0"));
}

TEST(EnginePrinting, LookupsEnableFlagsAndTheRunScreensPrintCommands) {
  PrintLine line("127.0.16.114", {{401, 0}, {402, 0}, {402, 0}}, 0, 0, false);
  ASSERT_TRUE(line.Start());
  EXPECT_EQ(line.engine->FindPrinter(402), line.engine->GetPrinter(1));
  EXPECT_EQ(line.engine->FindPrinter(9), nullptr);
  EXPECT_EQ(line.engine->GetPrinter(8), nullptr);
  line.engine->StartStopPrinters(true);
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    for (int j = 0; j < 3; ++j)
      if (line.engine->GetPrinter(j)->GetPrintStatus() != 1) return false;
    return true;
  }));
  // Two printers with one id: acknowledgements go to the first only.
  CPiece* p = line.Piece(5, 1, 2);
  for (auto& s : line.sims) s->SetAckMode(SimPrinter::AckMode::None);
  line.engine->SendRecordToPrinter(p, 1);
  line.engine->SendRecordToPrinter(p, 2);
  EXPECT_EQ(line.engine->GetPrinterQueueLength(0), 0);  // the first printing printer: 401
  line.engine->OnPrintAck(402, 5);
  EXPECT_EQ(p->m_printersSent, 4u);
  line.engine->SetPrinterEnabled(402, false);
  EXPECT_FALSE(line.engine->GetPrinter(1)->IsEnabled());
  EXPECT_TRUE(line.engine->GetPrinter(2)->IsEnabled());
  EXPECT_EQ(line.engine->GetPrinter(1)->GetTcpLink(), nullptr);
  EXPECT_TRUE(line.rig.screen.calls.contains("PrinterEnabled 402 0"));
  EXPECT_FALSE(ZvRunScreen::GetPrinterEnabled(402));
  line.engine->StartStopPrinters(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.engine->GetPrinter(0)->GetPrintStatus() == 0; }));
  // A job binds the stored flags again.
  line.engine->SetJob(QString());
  EXPECT_FALSE(line.engine->GetPrinter(1)->IsEnabled());
}

// The journal of records sent to the printers: what a stored journal leaves in flight
// (whole lines only), its notes on the disk before a record goes out and after its
// piece was logged, a disk that cannot take a note, and the engine that notes every
// record it sends to a simulated printer (127.0.21.x) and refuses to send one it cannot
// note.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include <sys/stat.h>

#include "EngineRig.h"
#include "HeldSync.h"
#include "peers/SimPrinter.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/PrintJournal.h"
#include "tracking/PrinterProtocol.h"
#include "tracking/TavrinPrinter.h"

using zvtest::EngineRig;
using zvtest::HeldSync;
using zvtest::SimPrinter;
using zvtest::TempProgramFolder;

namespace {

struct LoadCase {
  const char* name;
  QByteArray stored;
  std::vector<std::pair<int, int>> inFlight;  // record, pieces
  QByteArray rewritten;
};

TEST(PrintJournal, AStoredJournalLeavesTheRecordsSentMoreOftenThanLogged) {
  const LoadCase cases[] = {
      {"none", {}, {}, {}},
      {"sent and logged", "+3\n+4\n-4\n", {{3, 1}}, "+3\n"},
      {"one piece of two logged", "+5\n+5\n-5\n", {{5, 1}}, "+5\n"},
      {"logged before sent (lines of one flush)", "-6\n+6\n", {}, {}},
      {"line cut by a kill", "+3\n+7", {{3, 1}}, "+3\n"},
      {"line cut by a kill after its sign", "+3\n-", {{3, 1}}, "+3\n"},
      {"logged only", "-8\n", {}, {}},
      // Line ends made CR LF by a copy or an editor: the same lines.
      {"CR LF line ends", "+3\r\n+4\r\n-4\r\n+2147483647\r\n", {{3, 1}, {2147483647, 1}}, {}},
      {"CR LF line cut by a kill", "+3\r\n+7\r", {{3, 1}}, "+3\n"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder folder;
    if (!c.stored.isEmpty()) { ASSERT_TRUE(folder.Write("job.sent", c.stored)); }
    CPrintJournal journal(folder.File("job.sent"));
    EXPECT_EQ(journal.GetLoadedCount(), int(c.inFlight.size()));
    for (const auto& [record, pieces] : c.inFlight) EXPECT_EQ(journal.GetSentCount(record), pieces) << record;
    for (int other : {0, 4, 7, 8, 12}) {
      bool listed = false;
      for (const auto& f : c.inFlight) listed |= f.first == other;
      if (!listed) { EXPECT_EQ(journal.GetSentCount(other), 0) << other; }
    }
    if (c.inFlight.size() < 2) {
      EXPECT_EQ(folder.Read("job.sent"), c.rewritten);
    } else {
      // Written anew in no particular order: a line for each piece in flight.
      const QByteArray rewritten = folder.Read("job.sent");
      int lines = 0;
      for (const auto& [record, pieces] : c.inFlight) {
        EXPECT_EQ(rewritten.count("+" + QByteArray::number(record) + "\n"), pieces) << record;
        lines += pieces;
      }
      EXPECT_EQ(rewritten.count('\n'), lines);
    }
  }
}

TEST(PrintJournal, NotesReachTheDiskAndALaterJournalFindsThem) {
  TempProgramFolder folder;
  {
    CPrintJournal journal(folder.File("job.sent"));
    ASSERT_TRUE(journal.NoteSent(0));
    ASSERT_TRUE(journal.NoteSent(9));
    ASSERT_TRUE(journal.NoteSent(9));
    ASSERT_TRUE(journal.NoteLogged(9));
    EXPECT_EQ(journal.GetSentCount(9), 1);
    // On the disk at once, as a killed program leaves it.
    EXPECT_EQ(folder.Read("job.sent"), "+0\n+9\n+9\n-9\n");
  }
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 2);
  EXPECT_EQ(again.GetSentCount(0), 1);
  EXPECT_EQ(again.GetSentCount(9), 1);
}

// A disk that cannot take the journal: a record that cannot be noted is refused (and
// not counted); a piece's logged note is kept and written once there is room; no torn
// line stays in the file.
TEST(PrintJournal, AFullDiskRefusesNewRecordsAndKeepsLoggedNotes) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  ASSERT_TRUE(journal.NoteSent(1234));
  ASSERT_TRUE(journal.NoteSent(5));
  {
    zvtest::FileSizeLimit full(12);  // room for part of a line only
    ASSERT_TRUE(full.IsSet());
    EXPECT_FALSE(journal.NoteSent(77));
    EXPECT_EQ(journal.GetSentCount(77), 0);
    EXPECT_FALSE(journal.NoteLogged(1234));
    EXPECT_FALSE(journal.NoteLogged(5));
    EXPECT_EQ(journal.GetSentCount(1234), 0);
    EXPECT_EQ(journal.UnwrittenLineCount(), 2);
    EXPECT_TRUE(journal.GetErrorText().contains("File too large")) << journal.GetErrorText().toStdString();
    EXPECT_FALSE(journal.Flush());
    EXPECT_EQ(folder.Read("job.sent"), "+1234\n+5\n");
  }
  EXPECT_TRUE(journal.Flush());
  EXPECT_FALSE(journal.HasUnwrittenLines());
  EXPECT_EQ(folder.Read("job.sent"), "+1234\n+5\n-1234\n-5\n");
}

TEST(PrintJournal, ALongJournalIsWrittenAnewWithWhatIsInFlight) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  ASSERT_TRUE(journal.NoteSent(1));
  for (int i = 100; i < 40000; ++i) {
    ASSERT_TRUE(journal.NoteSent(i));
    ASSERT_TRUE(journal.NoteLogged(i));
  }
  EXPECT_LT(folder.Read("job.sent").size(), 300 * 1024);
  ASSERT_TRUE(journal.NoteSent(2));
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 2);
  EXPECT_EQ(again.GetSentCount(1), 1);
  EXPECT_EQ(again.GetSentCount(2), 1);
}

// Notes of records sent while no piece is logged (their logged notes wait for the
// processed-record map) also have a long journal written anew: it stays near what is
// in flight.
TEST(PrintJournal, ARecordSentPastTheCompactionSizeHasTheJournalWrittenAnew) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  QFileInfo file(folder.File("job.sent"));
  for (int i = 100000; file.size() + 16 <= CPrintJournal::kCompactBytes; ++i) {
    ASSERT_TRUE(journal.NoteSent(i));
    ASSERT_TRUE(journal.NoteLogged(i));
    file.refresh();
  }
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(journal.NoteSent(i));
  EXPECT_LT(folder.Read("job.sent").size(), 50 * 4);
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 50);
  EXPECT_TRUE(again.GetMessage().isEmpty());
}

// "+1\n-1\n" pairs up to the given size, then the line last (a record in flight).
QByteArray PairsThen(qint64 size, const QByteArray& last) {
  const qint64 pairs = (size - last.size()) / 6;
  if (pairs * 6 + last.size() != size) return {};
  return QByteArray("+1\n-1\n").repeated(qsizetype(pairs)) + last;
}

// A stored journal is read up to a bound no real journal reaches; what is beyond it, or
// no regular file, is refused before a byte of it is read, and one that holds a line not
// of a journal's form (but for a last line a kill cut short) is refused as damaged: kept
// aside as "<job>.sent.damaged", said in the message (the engine stops the line with it),
// and a new journal begun that takes notes. Run in a bounded child: a regression must
// fail, not hang the suite or eat its memory.
TEST(PrintJournal, AStoredJournalDamagedBeyondTheBoundOrNoRegularFileIsKeptAsideAndANewOneBegun) {
  struct Case {
    QString name;
    std::function<bool(const QString&)> make;
    QString refusal;  // empty: read
  };
  const auto writeFile = [](const QByteArray& bytes) {
    return [bytes](const QString& path) {
      QFile f(path);
      return !bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
  };
  std::vector<Case> cases = {
      {"valid lines up to the bound", writeFile(PairsThen(CPrintJournal::kMaxBytes, "+10\n")), {}},
      {"valid lines one byte beyond the bound", writeFile(PairsThen(CPrintJournal::kMaxBytes + 1, "+100\n")),
       "is 1.0 MB, more than the 1 MB such a file may hold"},
      {"2 GB, sparse, valid lines first",
       [](const QString& path) {
         QFile f(path);
         return f.open(QIODevice::WriteOnly) && f.write("+10\n") == 4 && f.resize(qint64(2) << 30);
       },
       "is 2048 MB, more than the 1 MB such a file may hold"},
      {"a damaged line among records", writeFile("+10\n+7x\n+8\n"), "is damaged (line 2 is not a line of a journal)"},
      {"garbage after records", writeFile("+10\n+7\n+8\n" + zvtest::Garbage(64, 1) + "\n+9\n"),
       "is damaged (line 4 is not a line of a journal)"},
      {"garbage lines", writeFile("x\n+12a\n-\n+99999999999\n 8\n+6\n"), "is damaged (line 1 is not a line of a journal)"},
      {"an empty line", writeFile("+10\n\n+6\n"), "is damaged (line 2 is not a line of a journal)"},
      {"a line too long", writeFile("+10\n+1234567890123\n"), "is damaged (line 2 is not a line of a journal)"},
      {"an index beyond any record", writeFile("+10\n+2147483648\n"), "is damaged (line 2 is not a line of a journal)"},
      {"a lone CR", writeFile("+10\n+6\r\r\n"), "is damaged (line 2 is not a line of a journal)"},
      {"a last line without its end that no write leaves", writeFile("+10\n+6x"),
       "is damaged (line 2 is not a line of a journal)"},
      {"zero bytes", writeFile(QByteArray(4096, '\0')), "is damaged (line 1 is not a line of a journal)"},
      {"1,000,000 bytes of garbage", writeFile(zvtest::Garbage(1000000, 2)), "is damaged (line 1 is not a line of a journal)"},
  };
  // A link that leads nowhere or to itself is no journal: refused, not taken as a missing one.
  cases.push_back({"a link to itself", [](const QString& path) { return QFile::link("job.sent", path); },
                   "cannot be read: Too many levels of symbolic links"});
  cases.push_back({"a link that leads nowhere", [](const QString& path) { return QFile::link("nowhere.sent", path); },
                   "is a link to a file that does not exist"});
  for (const zvtest::SpecialFile& kind : zvtest::SpecialFiles()) {
    if (QString::fromLatin1(kind.name) == "300 MB file") continue;  // the sizes are above
    cases.push_back({kind.name, [kind](const QString& path) { return zvtest::MakeSpecialFile(kind, path); },
                     kind.reason});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    TempProgramFolder folder;
    const QString path = folder.File("job.sent");
    ASSERT_TRUE(c.make(path));
    const QByteArray damaged = c.refusal.startsWith("is damaged") ? folder.Read("job.sent") : QByteArray();
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          zvtest::TraceRecorder trace;
          CPrintJournal journal(path);
          out += QByteArray::number(journal.GetLoadedCount()) + " " + QByteArray::number(journal.GetSentCount(10)) +
                 " " + QByteArray::number(journal.NoteSent(7)) + "\n" + journal.GetMessage().toUtf8() + "\n" +
                 trace.Lines().join("\n").toUtf8();
        },
        256LL * 1024 * 1024);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    const QList<QByteArray> out = r.out.split('\n');
    ASSERT_GE(out.size(), 2);
    const QString aside = path + ".damaged";
    const QFileInfo asideInfo(aside);
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(out[0], "1 1 1");
      EXPECT_EQ(out[1], "");
      EXPECT_FALSE(asideInfo.exists());
      EXPECT_EQ(folder.Read("job.sent"), "+10\n+7\n");
      continue;
    }
    // Nothing of it taken; the new journal has the note, the refused one is kept aside.
    EXPECT_EQ(out[0], "0 0 1");
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(QString::fromUtf8(out[1]),
              "The journal of records sent to the printers \"" + path + "\" " + c.refusal +
                  "; it is not read and kept aside as \"" + aside +
                  "\". Records that were sent to a printer for pieces that were never logged are not known: such "
                  "a record is not taken as a duplicate. Check the pieces printed last before the line runs on.");
    EXPECT_TRUE(r.out.contains(("Print journal \"" + path + "\" " + c.refusal + "; it is kept aside as \"" + aside +
                                "\" and a new journal is begun.")
                                   .toUtf8()))
        << r.out.constData();
    EXPECT_TRUE(asideInfo.exists() || asideInfo.isSymLink());
    // A damaged journal is kept aside whole, as it was.
    if (c.refusal.startsWith("is damaged")) {
      EXPECT_EQ(folder.Read("job.sent.damaged"), damaged);
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(folder.Read("job.sent"), "+7\n");
  }
}

ino_t FileOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A note is durable only once the journal's file was synced after it was written; the
// notes written while a sync runs are synced together by the next one; the sync thread
// says so on the journal's thread.
TEST(PrintJournal, NotesAreDurableOnceTheFileIsSyncedAndNotesWrittenMeanwhileAreSyncedTogether) {
  TempProgramFolder folder;
  HeldSync sync;
  sync.Hold(true);
  CPrintJournal journal(folder.File("job.sent"));
  std::vector<quint64> told;
  journal.SetSyncHandler([&](quint64 durable, const QString& error) {
    EXPECT_EQ(error, QString());
    told.push_back(durable);
  });
  ASSERT_TRUE(journal.NoteSent(4));
  const quint64 first = journal.GetLastMark();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sync.Calls() == 1; }));
  ASSERT_TRUE(journal.NoteSent(5));
  ASSERT_TRUE(journal.NoteSent(6));
  const quint64 last = journal.GetLastMark();
  EXPECT_EQ(last, first + 2);
  // Written, not yet on the disk.
  EXPECT_EQ(folder.Read("job.sent"), "+4\n+5\n+6\n");
  EXPECT_FALSE(journal.IsDurable(first));
  sync.Hold(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !told.empty() && told.back() == last; }));
  EXPECT_TRUE(journal.IsDurable(first));
  EXPECT_TRUE(journal.IsDurable(last));
  EXPECT_EQ(sync.Calls(), 2);
  EXPECT_EQ(sync.LastFile(), FileOf(folder.File("job.sent")));
  // A later journal's marks go on from there; the earlier ones count as durable for it.
  CPrintJournal later(folder.File("other.sent"));
  EXPECT_TRUE(later.IsDurable(last));
  ASSERT_TRUE(later.NoteSent(1));
  EXPECT_GT(later.GetLastMark(), last);
}

// A sync that fails leaves the notes not durable and says why; a retry that succeeds makes
// them durable. A journal that goes syncs what it noted.
TEST(PrintJournal, ANoteThatCannotBeSyncedStaysNotDurableUntilARetrySucceeds) {
  TempProgramFolder folder;
  HeldSync sync;
  sync.Fail(true);
  QStringList errors;
  quint64 durable = 0;
  {
    CPrintJournal journal(folder.File("job.sent"));
    journal.SetSyncHandler([&](quint64 d, const QString& error) {
      durable = d;
      errors << error;
    });
    ASSERT_TRUE(journal.NoteSent(8));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(journal.GetSyncError(), errors.last());
    EXPECT_FALSE(journal.IsDurable(journal.GetLastMark()));
    sync.Fail(false);
    journal.RetrySync();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return errors.last().isEmpty(); }));
    EXPECT_EQ(durable, journal.GetLastMark());
    EXPECT_EQ(journal.GetSyncError(), QString());
    ASSERT_TRUE(journal.NoteSent(9));
  }
  EXPECT_GE(sync.Calls(), 3);
  EXPECT_EQ(folder.Read("job.sent"), "+8\n+9\n");
}

// A job on a headless engine with one simulated printer that prints at once, a data file
// of 10 records and no controller.
class JournalLine {
 public:
  explicit JournalLine(const char* address) : sim(address, 7301) {
    sim.SetStatusOnConnect(1);
    rig.WriteIoSetup(QString("[Printer 1]\r\nid=401\r\nIP Address=%1\r\nPort Number=7301\r\nRecord Mode=0\r\n")
                         .arg(address)
                         .toLatin1());
    rig.WriteSettings("[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.21.100\r\n"
                      "[System]\r\nNum Slots=6\r\n[Debug]\r\nEnabled=0\r\n");
    for (int i = 0; i < 10; ++i) rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
  }
  bool Start() {
    if (!sim.Listen()) return false;
    rig.Start();
    engine = rig.engine.get();
    engine->SetJob(rig.folder.File("job.cjb"));
    trace.emplace();
    return engine->GetPrintJournal() &&
           zvtest::WaitUntil([&] { return engine->GetPrinter(0)->IsConnected() && engine->GetPrinter(0)->GetPrintStatus() == 1; });
  }
  ~JournalLine() {
    trace.reset();
    rig.Stop();
  }
  CPiece* Piece(int tag, int record, int slot) {
    auto* p = new CPiece;
    p->m_tag = tag;
    p->m_dataRecord = std::make_unique<DataRecord>();
    p->m_dataRecord->index = record;
    p->m_dataRecord->tag = tag;
    p->m_dataRecord->fields = rig.host.records[size_t(record)];
    p->m_recordKey = rig.host.records[size_t(record)].first();
    delete engine->GetSlotPiece(slot);
    engine->SetSlotPiece(slot, p);
    p->m_slotIndex = slot;
    return p;
  }
  // A piece in the slot that asked for a record and gets it, as from the record source.
  CPiece* Attach(int tag, int record, int slot) {
    auto* p = new CPiece;
    p->m_tag = tag;
    p->m_recordRequested = true;
    delete engine->GetSlotPiece(slot);
    engine->SetSlotPiece(slot, p);
    p->m_slotIndex = slot;
    Give(p, record);
    return p;
  }
  void Give(CPiece* p, int record) {
    auto r = std::make_unique<DataRecord>();
    r->index = record;
    r->tag = p->m_tag;
    r->fields = rig.host.records[size_t(record)];
    p->m_recordKey = r->fields.first();
    engine->HandleDataRecord(std::move(r));
  }
  int RecordsReceived() const { return sim.CountReceived(PrinterMsg::kRecordData); }
  // The E-stop was shown (and answered by the scripted box).
  bool WaitEStopShown() {
    return zvtest::WaitUntil([&] { return rig.boxes.Count() >= 1 && !engine->IsEStopActive(); });
  }

  EngineRig rig;
  SimPrinter sim;
  CZentrova* engine = nullptr;
  std::optional<zvtest::TraceRecorder> trace;
};

TEST(PrintJournal, TheEngineNotesEachRecordBeforeItGoesOutAndClosesTheNoteWhenItsPieceIsLogged) {
  // (The piece has no reads: it is logged as failed; its note is closed all the same.)
  JournalLine line("127.0.21.1");
  ASSERT_TRUE(line.Start());
  CPiece* piece = line.Piece(5, 3, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return piece->m_printed; }));
  // The purge's resend of a piece is no second note.
  line.engine->ResendToPrinter(0);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n");
  line.engine->LogPiece(piece, 2);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n-3\n");
  EXPECT_EQ(line.engine->GetPrintJournal()->GetSentCount(3), 0);
}

// The journal cannot be written: the record is not sent (the piece is unprinted), the
// line stops once naming the journal, and records go out again once it can be written.
TEST(PrintJournal, ARecordThatCannotBeNotedIsNotSent) {
  JournalLine line("127.0.21.2");
  ASSERT_TRUE(line.Start());
  CPiece* first = line.Piece(1, 1, 2);
  line.engine->SendRecordToPrinter(first, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first->m_printed; }));
  const QByteArray journal = line.rig.folder.Read("job.sent");
  {
    zvtest::FileSizeLimit full(journal.size());
    ASSERT_TRUE(full.IsSet());
    for (int k = 0; k < 2; ++k) {
      CPiece* piece = line.Piece(2 + k, 2 + k, 3 + k);
      line.engine->SendRecordToPrinter(piece, 0);
      EXPECT_TRUE(piece->m_unableToPrint);
      EXPECT_EQ(piece->m_printersSent, 0u);
    }
  }
  ASSERT_TRUE(line.WaitEStopShown());
  EXPECT_EQ(line.RecordsReceived(), 1);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), journal);
  const QStringList boxes = line.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(boxes[0], "The journal of records sent to the printers \"" + line.rig.folder.File("job.sent") +
                          "\" cannot be written: File too large\nNo record is sent to a printer until it can be "
                          "written again.");
  CPiece* later = line.Piece(9, 4, 5);
  line.engine->SendRecordToPrinter(later, 0);
  EXPECT_FALSE(later->m_unableToPrint);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), journal + "+4\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2; }));
  EXPECT_TRUE(line.trace->Contains("job.sent\" is written again"));
}

// A refused journal at the job's start: the line stops with its message (what it left
// in flight is not known), and records go out again with notes in a new journal.
TEST(PrintJournal, ARefusedJournalStopsTheLineAndANewOneTakesTheNotes) {
  JournalLine line("127.0.21.3");
  ASSERT_TRUE(zvtest::MakeSpecialFile({"FIFO", {}}, line.rig.folder.File("job.sent")));
  ASSERT_TRUE(line.Start());
  ASSERT_TRUE(line.WaitEStopShown());
  const QStringList boxes = line.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(boxes[0], line.engine->GetPrintJournal()->GetMessage());
  EXPECT_TRUE(boxes[0].startsWith("The journal of records sent to the printers \"" +
                                  line.rig.folder.File("job.sent") + "\" is a FIFO (named pipe)"))
      << boxes[0].toStdString();
  CPiece* piece = line.Piece(4, 6, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  EXPECT_FALSE(piece->m_unableToPrint);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+6\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 1; }));
}

// The engine sends a record to the printer only once its note is on the disk: until the
// journal's sync has ended the printer holds it, and what follows it for that printer
// waits behind it; a sync that fails stops the line naming the journal, and the record
// goes out once a retry succeeds.
TEST(PrintJournal, ARecordReachesThePrinterOnlyOnceItsNoteIsOnTheDisk) {
  HeldSync sync;
  JournalLine line("127.0.21.4");
  ASSERT_TRUE(line.Start());
  CTavrinPrinter* printer = line.engine->GetPrinter(0);
  sync.Hold(true);
  CPiece* piece = line.Piece(5, 3, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  CPiece* blank = line.Piece(6, 4, 1);
  blank->m_invalidRecord = true;
  line.engine->SendBlankToPrinter(blank, 0);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n");
  EXPECT_EQ(printer->GetHeldMessageCount(), 2);
  EXPECT_EQ(piece->m_printersSent, 1u);
  sync.Hold(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.Received().size() >= 2 && printer->GetHeldMessageCount() == 0; }));
  std::vector<std::pair<quint32, int>> got;
  for (const auto& m : line.sim.Received())
    if (m.id == PrinterMsg::kRecordData || m.id == PrinterMsg::kBlank) got.push_back({m.id, m.Tag()});
  EXPECT_EQ(got, (std::vector<std::pair<quint32, int>>{{PrinterMsg::kRecordData, 5}, {PrinterMsg::kBlank, 6}}));

  // The disk fails the sync: the record stays held, the line stops once, and it goes out
  // when the retry succeeds.
  sync.Fail(true);
  CPiece* second = line.Piece(7, 4, 4);
  line.engine->SendRecordToPrinter(second, 0);
  ASSERT_TRUE(line.WaitEStopShown());
  EXPECT_EQ(printer->GetHeldMessageCount(), 1);
  const QStringList boxes = line.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(boxes[0], "The journal of records sent to the printers \"" + line.rig.folder.File("job.sent") +
                          "\" cannot be written: " + QString::fromLocal8Bit(std::strerror(EIO)) +
                          "\nNo record is sent to a printer until it can be written again.");
  EXPECT_EQ(line.RecordsReceived(), 1);
  sync.Fail(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2; }));
  EXPECT_EQ(printer->GetHeldMessageCount(), 0);
  EXPECT_TRUE(line.trace->Contains("job.sent\" is written again"));
}

// A piece's record is noted as soon as the piece has it, so that the note's sync runs
// while the piece travels to its printer: there the record goes out at once once the note
// is on the disk, and waits for it while it is not.
TEST(PrintJournal, ARecordIsNotedWhenItsPieceGetsItAndGoesOutAtOnceWhenTheNoteIsOnTheDisk) {
  HeldSync sync;
  JournalLine line("127.0.21.5");
  ASSERT_TRUE(line.Start());
  CTavrinPrinter* printer = line.engine->GetPrinter(0);
  CPrintJournal* journal = line.engine->GetPrintJournal();
  sync.Hold(true);
  CPiece* first = line.Attach(5, 3, 2);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n");
  EXPECT_FALSE(journal->IsDurable(first->m_journalMark));
  line.engine->SendRecordToPrinter(first, 0);
  EXPECT_EQ(printer->GetHeldMessageCount(), 1);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n");  // no second note
  sync.Hold(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 1; }));

  CPiece* second = line.Attach(6, 4, 3);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal->IsDurable(second->m_journalMark); }));
  line.engine->SendRecordToPrinter(second, 0);
  EXPECT_EQ(printer->GetHeldMessageCount(), 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2; }));
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n+4\n");
  line.engine->LogPiece(first, 2);
  line.engine->LogPiece(second, 3);
  EXPECT_EQ(line.rig.folder.Read("job.sent"), "+3\n+4\n-3\n-4\n");
}

// A note made when the piece got its record is closed when the record never went to a
// printer and the piece takes another record or goes without a log line (off the zombie
// list at its time-out, off the jam list at a clear), or the journal goes with its job
// (the piece is noted in the next journal when it is sent). A record that went out keeps
// its note until its piece is logged: it may be on paper. A line without a printer
// notes nothing.
TEST(PrintJournal, ANoteOfARecordThatNeverWentOutIsClosedWhenItsPieceGoesOrTakesAnother) {
  struct Case {
    const char* name;
    bool printing;
    std::function<void(JournalLine&, CPiece*)> then;
    QByteArray journal;
    QByteArray nextJournal;  // of the job "next.cjb"
  };
  const auto zombie = [](JournalLine& l, CPiece* p) {
    l.engine->SetSlotPiece(2, nullptr);
    l.engine->PutOnZombieList(p);
  };
  const std::vector<Case> cases = {
      {"another record", true, [](JournalLine& l, CPiece* p) { l.Give(p, 5); }, "+3\n-3\n+5\n", ""},
      {"zombie time-out", true,
       [&](JournalLine& l, CPiece* p) {
         zombie(l, p);
         l.engine->OnZombieTimeout();
       },
       "+3\n-3\n", ""},
      {"jam list cleared", true,
       [](JournalLine& l, CPiece* p) {
         l.engine->SetSlotPiece(2, nullptr);
         l.engine->AddToJamList(p, 2);
         l.engine->ClearAll(false);
       },
       "+3\n-3\n", ""},
      {"next job", true,
       [](JournalLine& l, CPiece* p) {
         l.engine->SetJob(l.rig.folder.File("next.cjb"));
         l.engine->SendRecordToPrinter(p, 0);
       },
       "+3\n-3\n", "+3\n"},
      {"sent, then a zombie time-out", true,
       [&](JournalLine& l, CPiece* p) {
         l.engine->SendRecordToPrinter(p, 0);
         ASSERT_TRUE(zvtest::WaitUntil([&] { return p->m_printed; }));
         zombie(l, p);
         l.engine->OnZombieTimeout();
       },
       "+3\n", ""},
      {"no printer", false, [](JournalLine&, CPiece*) {}, "", ""},
  };
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalLine line(QString("127.0.21.%1").arg(n++).toLatin1().constData());
    ASSERT_TRUE(line.Start());
    if (!c.printing) line.engine->SetPrinterEnabled(401, false);
    CPiece* piece = line.Attach(5, 3, 2);
    EXPECT_EQ(line.rig.folder.Read("job.sent"), c.printing ? "+3\n" : "");
    c.then(line, piece);
    EXPECT_EQ(line.rig.folder.Read("job.sent"), c.journal);
    EXPECT_EQ(line.rig.folder.Read("next.sent"), c.nextJournal);
    EXPECT_TRUE(line.rig.boxes.Texts().isEmpty()) << line.rig.boxes.Texts().join("\n").toStdString();
  }
}

}  // namespace

// The journal of records sent to the printers: what a stored journal leaves in flight
// (whole lines only; notes handed to a printer, and under another boot of the machine or
// of an earlier version every open note), its notes on the disk before a record goes out
// and after its piece was logged, a disk that cannot take a note, and the engine that
// notes every record it sends to a simulated printer (127.0.21.x), hands it over in the
// journal just before it goes, refuses to send one it cannot note, and never holds a
// record back for a note that is late (it counts the print).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <QTemporaryDir>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "EngineRig.h"
#include "HeldSync.h"
#include "peers/SimPrinter.h"
#include "support/TraceRecorder.h"
#include "support/TestSupport.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/PrintJournal.h"
#include "tracking/PrinterProtocol.h"
#include "tracking/TavrinPrinter.h"

using zvtest::EngineRig;
using zvtest::HeldSync;
using zvtest::SimPrinter;
using zvtest::TempProgramFolder;

namespace {

// The journal's text: its lines, up to the room written ahead (zeros).
QByteArray Text(const QByteArray& stored) {
  const qsizetype zeros = stored.indexOf('\0');
  return zeros < 0 ? stored : stored.left(zeros);
}
// The line that opens the lines written under the running boot of the machine.
QByteArray Boot() { return '@' + CPrintJournal::BootId() + '\n'; }
// A boot of the machine that is not the running one.
const QByteArray kOtherBoot = "@0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n";

struct InFlight {
  int record;
  int handed;  // handed to a printer (known)
  int unsure;  // noted under another boot, or by an earlier version
};

struct LoadCase {
  const char* name;
  QByteArray stored;
  std::vector<InFlight> inFlight;
  int dropped;  // notes never handed over under the running boot
  QByteArray rewritten;  // with fewer than two records in flight
};

// What a stored journal leaves in flight: a note handed to a printer (its piece never
// logged); a note never handed over only when the lines are not the running boot's own
// (written before a restart of the machine, or by an earlier version of the program,
// whose journals hold "+" and "-" lines only and load as before: every record noted more
// often than logged is in flight). Several pieces may carry one record: each note is
// closed as what it was. The journal is written anew with what is in flight, the notes
// whose hand-over is not known before the running boot's line.
TEST(PrintJournal, AStoredJournalLeavesInFlightWhatWasHandedOverAndWhatIsNotKnown) {
  const QByteArray boot = Boot();
  const QByteArray zeros(64, '\0');
  const LoadCase cases[] = {
      {"none", {}, {}, 0, boot},
      // An earlier version's journal.
      {"earlier version: sent and logged", "+3\n+4\n-4\n", {{3, 0, 1}}, 0, "+3\n" + boot},
      {"earlier version: one piece of two logged", "+5\n+5\n-5\n", {{5, 0, 1}}, 0, "+5\n" + boot},
      {"earlier version: logged before sent (lines of one flush)", "-6\n+6\n", {}, 0, boot},
      {"earlier version: line cut by a kill", "+3\n+7", {{3, 0, 1}}, 0, "+3\n" + boot},
      {"earlier version: line cut by a kill after its sign", "+3\n-", {{3, 0, 1}}, 0, "+3\n" + boot},
      {"earlier version: logged only", "-8\n", {}, 0, boot},
      // Line ends made CR LF by a copy or an editor: the same lines.
      {"CR LF line ends", "+3\r\n+4\r\n-4\r\n+2147483647\r\n", {{3, 0, 1}, {2147483647, 0, 1}}, 0, {}},
      {"CR LF line cut by a kill", "+3\r\n+7\r", {{3, 0, 1}}, 0, "+3\n" + boot},
      // The running boot's lines: a kill or a crash of the program lost none of them.
      {"noted, never handed over", boot + "+3\n", {}, 1, boot},
      {"handed over", boot + "+3\n>3\n", {{3, 1, 0}}, 0, boot + "+3\n>3\n"},
      {"handed over and closed", boot + "+3\n>3\n-3\n", {}, 0, boot},
      {"closed, never handed over", boot + "+3\n~3\n", {}, 0, boot},
      {"two pieces, one handed over", boot + "+5\n+5\n>5\n", {{5, 1, 0}}, 1, boot + "+5\n>5\n"},
      {"two pieces, the one never handed over closed", boot + "+5\n+5\n>5\n~5\n", {{5, 1, 0}}, 0, boot + "+5\n>5\n"},
      {"two pieces handed over, one closed", boot + "+5\n>5\n+5\n>5\n-5\n", {{5, 1, 0}}, 0, boot + "+5\n>5\n"},
      {"a hand-over cut by a kill", boot + "+3\n>3", {}, 1, boot},
      {"the room written ahead", boot + "+3\n>3\n+4\n" + zeros, {{3, 1, 0}}, 1, boot + "+3\n>3\n"},
      {"a line cut short before the room", boot + "+3\n>3\n+4" + zeros, {{3, 1, 0}}, 0, boot + "+3\n>3\n"},
      {"the boot's line again (the file opened again)", boot + "+3\n" + boot + ">3\n+4\n", {{3, 1, 0}}, 1,
       boot + "+3\n>3\n"},
      // Another boot's lines: a power cut may have lost their last lines, and what a note
      // never handed over did is not known.
      {"another boot: noted", kOtherBoot + "+3\n", {{3, 0, 1}}, 0, "+3\n" + boot},
      {"another boot: handed over, and a note closed", kOtherBoot + "+3\n>3\n+4\n~4\n", {{3, 1, 0}}, 0,
       boot + "+3\n>3\n"},
      {"another boot, then the running one", kOtherBoot + "+3\n" + boot + "+4\n", {{3, 0, 1}}, 1, "+3\n" + boot},
      {"an earlier version, then the running boot", "+3\n" + boot + "+4\n>4\n", {{3, 0, 1}, {4, 1, 0}}, 0, {}},
      {"the running boot, then another", boot + "+3\n" + kOtherBoot + "+4\n>4\n", {{3, 0, 1}, {4, 1, 0}}, 0, {}},
      {"a boot the system did not tell", "@unknown\n+3\n", {{3, 0, 1}}, 0, "+3\n" + boot},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramFolder folder;
    if (!c.stored.isEmpty()) { ASSERT_TRUE(folder.Write("job.sent", c.stored)); }
    CPrintJournal journal(folder.File("job.sent"));
    EXPECT_TRUE(journal.GetMessage().isEmpty()) << journal.GetMessage().toStdString();
    EXPECT_EQ(journal.GetLoadedCount(), int(c.inFlight.size()));
    EXPECT_EQ(journal.GetDroppedNoteCount(), c.dropped);
    int handedRecords = 0;
    for (const InFlight& f : c.inFlight) {
      const CPrintJournal::CNotes notes = journal.GetNotes(f.record);
      EXPECT_EQ(notes.noted, 0) << f.record;
      EXPECT_EQ(notes.handed, f.handed) << f.record;
      EXPECT_EQ(notes.unsure, f.unsure) << f.record;
      handedRecords += f.handed > 0 ? 1 : 0;
    }
    EXPECT_EQ(journal.GetLoadedHandedCount(), handedRecords);
    EXPECT_EQ(journal.GetLoadedUnsureCount(), int(c.inFlight.size()) - handedRecords);
    for (int other : {0, 4, 7, 8, 12}) {
      bool listed = false;
      for (const InFlight& f : c.inFlight) listed |= f.record == other;
      if (!listed) { EXPECT_EQ(journal.GetOpenCount(other), 0) << other; }
    }
    const QByteArray stored = folder.Read("job.sent");
    // Written anew, its room written ahead.
    EXPECT_EQ(stored.size(), CPrintJournal::kAllocatedBytes);
    const QByteArray text = Text(stored);
    if (c.inFlight.size() < 2) {
      EXPECT_EQ(text, c.rewritten);
    } else {
      // In no particular order: the notes not known before the boot's line, a note and
      // its hand-over after it for each piece handed over.
      const qsizetype at = text.indexOf(boot);
      ASSERT_GE(at, 0);
      int lines = 1;
      for (const InFlight& f : c.inFlight) {
        const QByteArray plus = "+" + QByteArray::number(f.record) + "\n";
        EXPECT_EQ(text.left(at).count(plus), f.unsure) << f.record;
        EXPECT_EQ(text.mid(at).count(plus), f.handed) << f.record;
        EXPECT_EQ(text.mid(at).count(">" + QByteArray::number(f.record) + "\n"), f.handed) << f.record;
        lines += f.unsure + 2 * f.handed;
      }
      EXPECT_EQ(text.count('\n'), lines);
    }
  }
}

// The notes a run writes, read by a later start: under the same boot of the machine (the
// program was killed) only the notes handed to a printer are in flight; under another
// boot (the machine restarted: its boot line rewritten here) every note left open is.
TEST(PrintJournal, NotesReachTheDiskAndALaterJournalFindsThem) {
  TempProgramFolder folder;
  {
    CPrintJournal journal(folder.File("job.sent"));
    ASSERT_TRUE(journal.NoteRecord(0));
    ASSERT_TRUE(journal.NoteRecord(9));
    ASSERT_TRUE(journal.NoteRecord(9));
    ASSERT_TRUE(journal.NoteHandedOver(9));
    ASSERT_TRUE(journal.NoteRecord(4));
    ASSERT_TRUE(journal.NoteHandedOver(4));
    // A hand-over is in the file before the record goes, after every note before it.
    EXPECT_TRUE(Text(folder.Read("job.sent")).startsWith(Boot() + "+0\n+9\n+9\n>9\n+4\n>4\n"));
    ASSERT_TRUE(journal.NoteClosed(4, true));
    ASSERT_TRUE(journal.NoteRecord(6));
    ASSERT_TRUE(journal.NoteClosed(6, false));
    EXPECT_EQ(journal.GetOpenCount(9), 2);
    EXPECT_EQ(journal.GetNotes(9).handed, 1);
    EXPECT_EQ(journal.GetOpenCount(4), 0);
    EXPECT_EQ(journal.GetOpenCount(6), 0);
    // The sync thread writes the notes and closing lines (a kill of the program keeps
    // what it wrote).
    const QByteArray all = Boot() + "+0\n+9\n+9\n>9\n+4\n>4\n-4\n+6\n~6\n";
    EXPECT_TRUE(zvtest::WaitUntil([&] { return Text(folder.Read("job.sent")) == all; }))
        << Text(folder.Read("job.sent")).toStdString();
  }
  const QByteArray stored = folder.Read("job.sent");
  {
    CPrintJournal again(folder.File("job.sent"));
    EXPECT_EQ(again.GetLoadedCount(), 1);
    EXPECT_EQ(again.GetNotes(9).handed, 1);
    EXPECT_EQ(again.GetOpenCount(9), 1);
    EXPECT_EQ(again.GetOpenCount(0), 0);
    EXPECT_EQ(again.GetDroppedNoteCount(), 2);
  }
  QByteArray restarted = stored;
  restarted.replace(Boot(), kOtherBoot);
  ASSERT_TRUE(folder.Write("job.sent", restarted));
  CPrintJournal afterRestart(folder.File("job.sent"));
  EXPECT_EQ(afterRestart.GetLoadedCount(), 2);
  EXPECT_EQ(afterRestart.GetNotes(0).unsure, 1);
  EXPECT_EQ(afterRestart.GetNotes(9).handed, 1);
  EXPECT_EQ(afterRestart.GetNotes(9).unsure, 1);
  EXPECT_EQ(afterRestart.GetDroppedNoteCount(), 0);
}

// A disk that cannot take the journal: a record whose note or hand-over cannot be written
// is refused (nothing of it is kept, and it is not counted); a piece's closing
// note is kept and written once there is room; no torn line stays in the file.
TEST(PrintJournal, AFullDiskRefusesNewRecordsAndKeepsClosingNotes) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  ASSERT_TRUE(journal.NoteRecord(1234));
  ASSERT_TRUE(journal.NoteHandedOver(1234));
  ASSERT_TRUE(journal.NoteRecord(5));
  ASSERT_TRUE(journal.NoteRecord(6));
  ASSERT_TRUE(journal.Flush());
  const QByteArray before = Boot() + "+1234\n>1234\n+5\n+6\n";
  ASSERT_EQ(Text(folder.Read("job.sent")), before);
  {
    zvtest::FileSizeLimit full(before.size() + 2);  // room for part of a line only
    ASSERT_TRUE(full.IsSet());
    EXPECT_FALSE(journal.NoteRecord(77));
    EXPECT_EQ(journal.GetOpenCount(77), 0);
    EXPECT_FALSE(journal.NoteHandedOver(6));
    EXPECT_EQ(journal.GetNotes(6).noted, 1);
    EXPECT_FALSE(journal.NoteRecord(78));
    EXPECT_EQ(journal.GetOpenCount(78), 0);
    EXPECT_FALSE(journal.NoteClosed(1234, true));
    EXPECT_FALSE(journal.NoteClosed(5, false));
    EXPECT_EQ(journal.GetOpenCount(1234), 0);
    EXPECT_EQ(journal.GetOpenCount(5), 0);
    EXPECT_EQ(journal.UnwrittenLineCount(), 2);
    EXPECT_TRUE(journal.GetErrorText().contains("File too large")) << journal.GetErrorText().toStdString();
    EXPECT_FALSE(journal.Flush());
    EXPECT_EQ(Text(folder.Read("job.sent")), before);
  }
  EXPECT_TRUE(journal.Flush());
  EXPECT_FALSE(journal.HasUnwrittenLines());
  EXPECT_EQ(Text(folder.Read("job.sent")), before + "-1234\n~5\n");
  EXPECT_EQ(folder.Read("job.sent").size(), CPrintJournal::kAllocatedBytes);
}

TEST(PrintJournal, ALongJournalIsWrittenAnewWithWhatIsInFlight) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  ASSERT_TRUE(journal.NoteRecord(1));
  ASSERT_TRUE(journal.NoteHandedOver(1));
  for (int i = 100; i < 40000; ++i) {
    ASSERT_TRUE(journal.NoteRecord(i));
    ASSERT_TRUE(journal.NoteHandedOver(i));
    ASSERT_TRUE(journal.NoteClosed(i, true));
  }
  // Written anew by its sync thread: the new file is taken at the next line or flush.
  EXPECT_TRUE(zvtest::WaitUntil([&] {
    return journal.Flush() && !journal.IsWritingAnew() && Text(folder.Read("job.sent")).size() < 300 * 1024;
  }));
  EXPECT_EQ(folder.Read("job.sent").size(), CPrintJournal::kAllocatedBytes);
  ASSERT_TRUE(journal.NoteRecord(2));
  ASSERT_TRUE(journal.NoteHandedOver(2));
  ASSERT_TRUE(journal.Flush());
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 2);
  EXPECT_EQ(again.GetNotes(1).handed, 1);
  EXPECT_EQ(again.GetNotes(2).handed, 1);
}

// Notes of records sent while no piece is logged (their closing notes wait for the
// processed-record map) also have a long journal written anew: it stays near what is
// open, each note as it was (handed over or not).
TEST(PrintJournal, ARecordSentPastTheCompactionSizeHasTheJournalWrittenAnew) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  // Boot line, then "+100000\n~100000\n" ... (16 bytes a piece) to just below the size.
  const qint64 pieces = (CPrintJournal::kCompactBytes - Boot().size()) / 16 - 1;
  for (qint64 i = 0; i < pieces; ++i) {
    ASSERT_TRUE(journal.NoteRecord(int(100000 + i % 100000)));
    ASSERT_TRUE(journal.NoteClosed(int(100000 + i % 100000), false));
  }
  ASSERT_TRUE(journal.Flush());
  ASSERT_GT(Text(folder.Read("job.sent")).size(), CPrintJournal::kCompactBytes - 64);
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(journal.NoteRecord(i));
    if (i % 2 == 0) { ASSERT_TRUE(journal.NoteHandedOver(i)); }
  }
  EXPECT_TRUE(zvtest::WaitUntil([&] {
    return journal.Flush() && !journal.IsWritingAnew() && Text(folder.Read("job.sent")).size() < Boot().size() + 75 * 4;
  }));
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 25);
  EXPECT_EQ(again.GetDroppedNoteCount(), 25);
  EXPECT_EQ(again.GetNotes(2).handed, 1);
  EXPECT_EQ(again.GetOpenCount(1), 0);
  EXPECT_TRUE(again.GetMessage().isEmpty());
}

// The inode of the file at path (0: none): a journal written anew is a new file.
ino_t FileOf(const QString& path);

// A piece whose record is noted, handed over and closed, its lines in the file.
bool Piece(CPrintJournal& journal, int index) {
  return journal.NoteRecord(index) && journal.NoteHandedOver(index) && journal.NoteClosed(index, true) &&
         journal.Flush();
}

// Records a stopped program left in flight stay in the journal (nothing else keeps them
// from being printed), however many: a journal that holds 20,000 of them is not written
// anew for every line (it is once it has doubled), and a later start finds them all.
TEST(PrintJournal, AJournalHoldingManyRecordsInFlightIsNotWrittenAnewForEveryLine) {
  TempProgramFolder folder;
  QByteArray stored = Boot();
  for (int i = 0; i < 20000; ++i) stored += "+" + QByteArray::number(100000 + i) + "\n>" + QByteArray::number(100000 + i) + "\n";
  ASSERT_GT(stored.size(), CPrintJournal::kCompactBytes);
  ASSERT_TRUE(folder.Write("job.sent", stored));
  {
    CPrintJournal journal(folder.File("job.sent"));
    EXPECT_EQ(journal.GetLoadedCount(), 20000);
    const ino_t first = FileOf(folder.File("job.sent"));
    int rewrites = 0;
    ino_t last = first;
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(Piece(journal, i));
      const ino_t now = FileOf(folder.File("job.sent"));
      rewrites += now != last;
      last = now;
    }
    EXPECT_EQ(rewrites, 0);
  }
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 20000);
  EXPECT_TRUE(again.GetMessage().isEmpty()) << again.GetMessage().toStdString();
}

// A journal that cannot be written anew (the disk is full: here a limit on the size of
// the files the process writes, below the size of a journal written anew) keeps taking
// lines in its room, and is tried again only after more lines each time, not at every
// line; with room again it is written anew at the next try.
TEST(PrintJournal, AJournalThatCannotBeWrittenAnewIsTriedAgainOnlyAfterMoreLines) {
  TempProgramFolder folder;
  CPrintJournal journal(folder.File("job.sent"));
  zvtest::TraceRecorder trace;
  const QString failed = "Print journal \"" + folder.File("job.sent") + "\" could not be written anew";
  int index = 100000;
  {
    zvtest::FileSizeLimit full(CPrintJournal::kAllocatedBytes - 1);
    ASSERT_TRUE(full.IsSet());
    while (Text(folder.Read("job.sent")).size() < CPrintJournal::kAllocatedBytes - 2048)
      for (int k = 0; k < 50; ++k) ASSERT_TRUE(Piece(journal, index++));
    ASSERT_GT(index - 100000, 3000);
    // A try the sync thread runs under the limit ends, and is told, before the limit goes.
    ASSERT_TRUE(zvtest::WaitUntil([&] {
      journal.Flush();
      return !journal.IsWritingAnew();
    }));
    const int tries = trace.Count(failed);
    EXPECT_GE(tries, 2) << "tried once only";
    EXPECT_LE(tries, 8) << trace.Lines().join("\n").toStdString();
    EXPECT_TRUE(trace.Contains("(File too large); it is tried again after")) << trace.Lines().join("\n").toStdString();
  }
  const int tries = trace.Count(failed);
  // Written anew on the sync thread, taken at a later line.
  EXPECT_TRUE(zvtest::WaitUntil([&] { return Piece(journal, index++) && Text(folder.Read("job.sent")).size() < 4096; }));
  EXPECT_EQ(trace.Count(failed), tries);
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
  // A journal at the bound is read and written anew within this (the sanitizer's shadow
  // memory and the test process it is forked from count too).
#if defined(__SANITIZE_ADDRESS__)
  constexpr qint64 kMaxResident = 1024LL * 1024 * 1024;
#else
  constexpr qint64 kMaxResident = 256LL * 1024 * 1024;
#endif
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
       "is 16,777,217 bytes, more than the 16 MB such a file may hold"},
      {"2 GB, sparse, valid lines first",
       [](const QString& path) {
         QFile f(path);
         return f.open(QIODevice::WriteOnly) && f.write("+10\n") == 4 && f.resize(qint64(2) << 30);
       },
       "is 2048 MB, more than the 16 MB such a file may hold"},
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
      // Zeros end a journal only after a boot line (the room written ahead), and nothing
      // but zeros may follow them.
      {"zeros before a boot line", writeFile("+10\n" + QByteArray(64, '\0') + "@b\n"),
       "is damaged (line 2 is not a line of a journal)"},
      {"a line after the zeros", writeFile("@b\n+10\n" + QByteArray(64, '\0') + "+6\n"),
       "is damaged (line 3 is not a line of a journal)"},
      {"a boot line with a blank", writeFile("@b\n+10\n@1 2\n"), "is damaged (line 3 is not a line of a journal)"},
      {"a boot line too long", writeFile("@b\n@" + QByteArray(65, 'a') + "\n"),
       "is damaged (line 2 is not a line of a journal)"},
      {"a hand-over without a record", writeFile("@b\n+10\n>\n"), "is damaged (line 3 is not a line of a journal)"},
      {"a closing with a letter", writeFile("@b\n+10\n~1a\n"), "is damaged (line 3 is not a line of a journal)"},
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
          out += QByteArray::number(journal.GetLoadedCount()) + " " + QByteArray::number(journal.GetOpenCount(10)) +
                 " " + QByteArray::number(journal.NoteRecord(7)) + "\n" + journal.GetMessage().toUtf8() + "\n" +
                 trace.Lines().join("\n").toUtf8();
        },
        kMaxResident);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    const QList<QByteArray> out = r.out.split('\n');
    ASSERT_GE(out.size(), 2);
    const QString aside = path + ".damaged";
    const QFileInfo asideInfo(aside);
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(out[0], "1 1 1");
      EXPECT_EQ(out[1], "");
      EXPECT_FALSE(asideInfo.exists());
      EXPECT_EQ(Text(folder.Read("job.sent")), "+10\n" + Boot() + "+7\n");
      continue;
    }
    // Nothing of it taken; the new journal has the note, the refused one is kept aside.
    EXPECT_EQ(out[0], "0 0 1");
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(QString::fromUtf8(out[1]),
              "The journal of records sent to the printers \"" + path + "\" " + c.refusal +
                  "; it is not read and kept aside as \"" + aside +
                  "\". Records that were handed to a printer for pieces that were never logged are not known: such "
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
    EXPECT_EQ(Text(folder.Read("job.sent")), Boot() + "+7\n");
  }
}

ino_t FileOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A note is durable only once the journal's file was synced after it was written; the
// notes written while a sync runs are synced together by the next one. Syncs that go well
// tell the journal's thread nothing (a line whose notes reach the disk in time is not
// woken for them).
TEST(PrintJournal, NotesAreDurableOnceTheFileIsSyncedAndNotesWrittenMeanwhileAreSyncedTogether) {
  TempProgramFolder folder;
  HeldSync sync;
  CPrintJournal journal(folder.File("job.sent"));
  // (Written anew as it opens: its new file and folder synced here.)
  const int atStart = sync.Calls();
  sync.Hold(true);
  QStringList told;
  journal.SetSyncHandler([&](const QString& error) { told << error; });
  ASSERT_TRUE(journal.NoteRecord(4));
  const quint64 first = journal.GetLastMark();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sync.Calls() == atStart + 1; }));
  ASSERT_TRUE(journal.NoteRecord(5));
  ASSERT_TRUE(journal.NoteRecord(6));
  const quint64 last = journal.GetLastMark();
  EXPECT_EQ(last, first + 2);
  // Written, not yet on the disk.
  ASSERT_TRUE(journal.Flush());
  EXPECT_EQ(Text(folder.Read("job.sent")), Boot() + "+4\n+5\n+6\n");
  EXPECT_FALSE(journal.IsDurable(first));
  sync.Hold(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(last); }));
  EXPECT_TRUE(journal.IsDurable(first));
  EXPECT_EQ(journal.GetDurableMark(), last);
  EXPECT_EQ(sync.Calls(), atStart + 2);
  EXPECT_EQ(sync.LastFile(), FileOf(folder.File("job.sent")));
  // The first news is of a failure: none came of the syncs before it (news comes in order).
  sync.Fail(true);
  ASSERT_TRUE(journal.NoteRecord(7));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told, QStringList{QString::fromLocal8Bit(std::strerror(EIO))});
  EXPECT_EQ(journal.GetSyncError(), told.first());
  sync.Fail(false);
  // A later journal's marks go on from there; the earlier ones count as durable for it.
  CPrintJournal later(folder.File("other.sent"));
  EXPECT_TRUE(later.IsDurable(last));
  ASSERT_TRUE(later.NoteRecord(1));
  EXPECT_GT(later.GetLastMark(), last);
}

// A sync that fails leaves the notes not durable and says why; a retry that succeeds makes
// them durable. A journal that goes syncs what it noted.
TEST(PrintJournal, ANoteThatCannotBeSyncedStaysNotDurableUntilARetrySucceeds) {
  TempProgramFolder folder;
  HeldSync sync;
  sync.Fail(true);
  QStringList errors;
  {
    CPrintJournal journal(folder.File("job.sent"));
    journal.SetSyncHandler([&](const QString& error) { errors << error; });
    ASSERT_TRUE(journal.NoteRecord(8));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(journal.GetSyncError(), errors.last());
    EXPECT_FALSE(journal.IsDurable(journal.GetLastMark()));
    sync.Fail(false);
    journal.RetrySync();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return errors.last().isEmpty(); }));
    EXPECT_TRUE(journal.IsDurable(journal.GetLastMark()));
    EXPECT_EQ(journal.GetSyncError(), QString());
    ASSERT_TRUE(journal.NoteRecord(9));
  }
  EXPECT_GE(sync.Calls(), 3);
  EXPECT_EQ(Text(folder.Read("job.sent")), Boot() + "+8\n+9\n");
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
  // The job's journal's text, once the lines waiting for its sync thread are written.
  QByteArray Journal(const char* name = "job.sent") const {
    if (engine && engine->GetPrintJournal()) engine->GetPrintJournal()->Flush();
    return Text(rig.folder.Read(name));
  }
  // The E-stop was shown (and answered by the scripted box).
  bool WaitEStopShown() {
    return zvtest::WaitUntil([&] { return rig.boxes.Count() >= 1 && !engine->IsEStopActive(); });
  }

  EngineRig rig;
  SimPrinter sim;
  CZentrova* engine = nullptr;
  std::optional<zvtest::TraceRecorder> trace;
};

// A journal line whose journal syncs through a sync the test holds back (made in that
// order; the held sync is let go before the line goes).
struct HeldLine {
  explicit HeldLine(const char* address) : line(address), release(sync) {}
  HeldSync sync;
  JournalLine line;
  HeldSync::Release release;
};

TEST(PrintJournal, TheEngineNotesEachRecordBeforeItGoesOutAndClosesTheNoteWhenItsPieceIsLogged) {
  // (The piece has no reads: it is logged as failed; its note is closed all the same.)
  JournalLine line("127.0.21.1");
  ASSERT_TRUE(line.Start());
  CPiece* piece = line.Piece(5, 3, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  // Noted, and handed over just before it went.
  EXPECT_EQ(line.Journal(), Boot() + "+3\n>3\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return piece->m_printed; }));
  // The purge's resend of a piece is no second note nor a second hand-over.
  line.engine->ResendToPrinter(0);
  EXPECT_EQ(line.Journal(), Boot() + "+3\n>3\n");
  line.engine->LogPiece(piece, 2);
  EXPECT_EQ(line.Journal(), Boot() + "+3\n>3\n-3\n");
  EXPECT_EQ(line.engine->GetPrintJournal()->GetOpenCount(3), 0);
}

// The journal cannot be written: the record is not sent (the piece is unprinted, for the
// journal: the run log names it, not the printer), the line stops once naming the
// journal, and records go out again once it can be written.
TEST(PrintJournal, ARecordThatCannotBeNotedIsNotSent) {
  JournalLine line("127.0.21.2");
  ASSERT_TRUE(line.Start());
  CPiece* first = line.Piece(1, 1, 2);
  line.engine->SendRecordToPrinter(first, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return first->m_printed; }));
  const QByteArray journal = line.Journal();
  {
    zvtest::FileSizeLimit full(journal.size());
    ASSERT_TRUE(full.IsSet());
    for (int k = 0; k < 2; ++k) {
      CPiece* piece = line.Piece(2 + k, 2 + k, 3 + k);
      line.engine->SendRecordToPrinter(piece, 0);
      EXPECT_EQ(piece->m_journalFault, CPiece::kNoteNotWritten);
      EXPECT_FALSE(piece->m_unableToPrint);
      EXPECT_EQ(piece->m_printersSent, 0u);
      QString status;
      EXPECT_FALSE(piece->GetLogStatus(3 + k, &status));
      EXPECT_TRUE(status.contains("Print journal not written")) << status.toStdString();
      EXPECT_FALSE(status.contains("Unable to print")) << status.toStdString();
    }
  }
  ASSERT_TRUE(line.WaitEStopShown());
  EXPECT_EQ(line.RecordsReceived(), 1);
  // Neither refused record was noted: nothing of them is in the journal.
  EXPECT_EQ(line.Journal(), journal);
  EXPECT_EQ(line.engine->GetPrintJournal()->GetOpenCount(3), 0);
  const QStringList boxes = line.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(boxes[0], "The journal of records sent to the printers \"" + line.rig.folder.File("job.sent") +
                          "\" cannot be written: File too large\nNo record is sent to a printer until it can be "
                          "written again.");
  CPiece* later = line.Piece(9, 4, 5);
  line.engine->SendRecordToPrinter(later, 0);
  EXPECT_EQ(later->m_journalFault, CPiece::kNoJournalFault);
  EXPECT_EQ(line.Journal(), journal + "+4\n>4\n");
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
  EXPECT_EQ(piece->m_journalFault, CPiece::kNoJournalFault);
  EXPECT_EQ(line.Journal(), Boot() + "+6\n>6\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 1; }));
}

// A printer puts what it gets on the next piece that passes it, and nothing tells the
// engine in time when that is: a record goes to its printer at once, whether its note is
// on the disk or not, handed over in the journal just before, and what follows it for
// that printer follows it in order. A print made before its note is on the disk is
// counted (the trace and the health meter tell it). A sync that fails stops the line
// once, naming the journal; records still go (counted), and once a retry succeeds the
// journal is written again.
TEST(PrintJournal, ARecordGoesToItsPrinterAtOnceAndIsCountedWhileItsNoteIsNotOnTheDisk) {
  HeldLine held("127.0.21.4");
  HeldSync& sync = held.sync;
  JournalLine& line = held.line;
  ASSERT_TRUE(line.Start());
  sync.Hold(true);
  // (The pieces are sent in their order on the line, the one furthest down first, as the
  // printer acknowledges them.)
  CPiece* first = line.Piece(5, 3, 4);
  line.engine->SendRecordToPrinter(first, 0);
  CPiece* blank = line.Piece(6, 4, 3);
  blank->m_invalidRecord = true;
  line.engine->SendBlankToPrinter(blank, 0);
  EXPECT_EQ(line.Journal(), Boot() + "+3\n>3\n");
  EXPECT_EQ(line.engine->GetPrintsBeforeNoteDurable(), 1);
  EXPECT_TRUE(first->m_printedBeforeNoteDurable);
  EXPECT_FALSE(blank->m_printedBeforeNoteDurable);
  EXPECT_TRUE(line.trace->Contains("(tag=5): record 3 goes to printer 1 before its print journal note is on the disk "
                                   "(1 such prints so far)."))
      << line.trace->Lines().join("").toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.sim.Received().size() >= 2 && first->m_printed && blank->m_printed; }));
  std::vector<std::pair<quint32, int>> got;
  for (const auto& m : line.sim.Received())
    if (m.id == PrinterMsg::kRecordData || m.id == PrinterMsg::kBlank) got.push_back({m.id, m.Tag()});
  EXPECT_EQ(got, (std::vector<std::pair<quint32, int>>{{PrinterMsg::kRecordData, 5}, {PrinterMsg::kBlank, 6}}));
  // The health meter has the piece printed before its note was on the disk.
  line.engine->LogPiece(first, 4);
  bool shown = false;
  for (const CHealthMeter::ReportRow& row : line.engine->GetHealthMeter()->GetReport())
    shown |= row.label == "Printed, journal late";
  EXPECT_TRUE(shown);
  EXPECT_TRUE(line.rig.boxes.Texts().isEmpty()) << line.rig.boxes.Texts().join("\n").toStdString();

  // The disk fails the sync: the line stops once, naming the journal; the record goes all
  // the same, counted.
  sync.Fail(true);
  sync.Hold(false);
  CPiece* second = line.Piece(7, 5, 2);
  line.engine->SendRecordToPrinter(second, 0);
  ASSERT_TRUE(line.WaitEStopShown());
  const QStringList boxes = line.rig.boxes.Texts();
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_EQ(boxes[0], "The journal of records sent to the printers \"" + line.rig.folder.File("job.sent") +
                          "\" cannot be synced to the disk: " + QString::fromLocal8Bit(std::strerror(EIO)) +
                          "\nRecords go to the printers before their notes are on the disk until it can be synced "
                          "again.");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2 && second->m_printed; }));
  EXPECT_EQ(line.engine->GetPrintsBeforeNoteDurable(), 2);
  sync.Fail(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.trace->Contains("job.sent\" is written again"); }));
  CPrintJournal* journal = line.engine->GetPrintJournal();
  EXPECT_TRUE(journal->IsDurable(journal->GetLastMark()));
  EXPECT_TRUE(line.Journal().contains("+5\n>5\n")) << line.Journal().toStdString();
}

// A journal on a file system kept in memory (tmpfs) is not synced: a note written there is
// as durable as it will ever be (a power cut takes the whole file), so no print counts as
// made before its note was on the disk.
TEST(PrintJournal, AJournalKeptInMemoryCountsNoPrintBeforeItsNote) {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
  QTemporaryDir memory(QStringLiteral("/dev/shm/zv-journal-XXXXXX"));
  ASSERT_TRUE(memory.isValid());
  JournalLine line("127.0.21.7");
  ASSERT_TRUE(line.Start());
  line.engine->SetJob(memory.filePath("job.cjb"));
  CPrintJournal* journal = line.engine->GetPrintJournal();
  ASSERT_NE(journal, nullptr);
  ASSERT_EQ(journal->GetPath(), memory.filePath("job.sent"));
  ASSERT_TRUE(journal->NoteRecord(9));
  EXPECT_TRUE(journal->IsDurable(journal->GetLastMark()));
  CPiece* piece = line.Piece(5, 3, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  EXPECT_EQ(line.engine->GetPrintsBeforeNoteDurable(), 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 1; }));
  QFile stored(journal->GetPath());
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(Text(stored.readAll()), Boot() + "+9\n+3\n>3\n");
}

// A piece's record is noted as soon as the piece has it, so that the note's sync runs
// while the piece travels to its printer: a record whose note reached the disk on the way
// is not counted when it goes; one whose note did not goes all the same, counted.
TEST(PrintJournal, ARecordIsNotedWhenItsPieceGetsItSoThatItsNoteReachesTheDiskOnTheWay) {
  HeldLine held("127.0.21.5");
  HeldSync& sync = held.sync;
  JournalLine& line = held.line;
  ASSERT_TRUE(line.Start());
  CPrintJournal* journal = line.engine->GetPrintJournal();
  CPiece* first = line.Attach(5, 3, 3);
  EXPECT_EQ(line.Journal(), Boot() + "+3\n");
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal->IsDurable(first->m_journalMark); }));
  sync.Hold(true);
  CPiece* second = line.Attach(6, 4, 2);
  line.engine->SendRecordToPrinter(first, 0);
  line.engine->SendRecordToPrinter(second, 0);
  // No second note: each was handed over just before it went.
  EXPECT_EQ(line.Journal(), Boot() + "+3\n+4\n>3\n>4\n");
  EXPECT_FALSE(first->m_printedBeforeNoteDurable);
  EXPECT_TRUE(second->m_printedBeforeNoteDurable);
  EXPECT_EQ(line.engine->GetPrintsBeforeNoteDurable(), 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2; }));
}

// A piece whose record went to a printer and that then takes another record: the first
// record's note stays open (that record may be on paper), and the new record's note is
// handed over only when that record goes, which here it never does: it closes as never
// handed over when the piece is logged.
TEST(PrintJournal, ARecordThatWentOutKeepsItsNoteOpenWhenItsPieceTakesAnother) {
  JournalLine line("127.0.21.9");
  ASSERT_TRUE(line.Start());
  CPiece* piece = line.Attach(5, 3, 2);
  line.engine->SendRecordToPrinter(piece, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 1 && piece->m_printed; }));
  line.Give(piece, 6);
  EXPECT_EQ(line.Journal(), Boot() + "+3\n>3\n+6\n");
  line.engine->LogPiece(piece, 2);
  EXPECT_FALSE(line.Journal().contains(">6")) << line.Journal().toStdString();
  // The first record's note stays open: a piece that reads its key is a duplicate.
  EXPECT_EQ(line.engine->GetPrintJournal()->GetNotes(3).handed, 1);
  EXPECT_EQ(line.engine->GetPrintJournal()->GetOpenCount(6), 0);
  EXPECT_EQ(line.RecordsReceived(), 1);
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
  const QByteArray boot = Boot();
  const std::vector<Case> cases = {
      {"another record", true, [](JournalLine& l, CPiece* p) { l.Give(p, 5); }, boot + "+3\n~3\n+5\n", ""},
      {"zombie time-out", true,
       [&](JournalLine& l, CPiece* p) {
         zombie(l, p);
         l.engine->OnZombieTimeout();
       },
       boot + "+3\n~3\n", ""},
      {"jam list cleared", true,
       [](JournalLine& l, CPiece* p) {
         l.engine->SetSlotPiece(2, nullptr);
         l.engine->AddToJamList(p, 2);
         l.engine->ClearAll(false);
       },
       boot + "+3\n~3\n", ""},
      {"next job", true,
       [](JournalLine& l, CPiece* p) {
         l.engine->SetJob(l.rig.folder.File("next.cjb"));
         l.engine->SendRecordToPrinter(p, 0);
       },
       boot + "+3\n~3\n", boot + "+3\n>3\n"},
      {"sent, then a zombie time-out", true,
       [&](JournalLine& l, CPiece* p) {
         l.engine->SendRecordToPrinter(p, 0);
         ASSERT_TRUE(zvtest::WaitUntil([&] { return p->m_printed; }));
         zombie(l, p);
         l.engine->OnZombieTimeout();
       },
       boot + "+3\n>3\n", ""},
      {"no printer", false, [](JournalLine&, CPiece*) {}, boot, ""},
  };
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JournalLine line(QString("127.0.21.%1").arg(n++).toLatin1().constData());
    ASSERT_TRUE(line.Start());
    if (!c.printing) line.engine->SetPrinterEnabled(401, false);
    CPiece* piece = line.Attach(5, 3, 2);
    EXPECT_EQ(line.Journal(), c.printing ? boot + "+3\n" : boot);
    c.then(line, piece);
    EXPECT_EQ(line.Journal(), c.journal);
    EXPECT_EQ(line.Journal("next.sent"), c.nextJournal);
    EXPECT_TRUE(line.rig.boxes.Texts().isEmpty()) << line.rig.boxes.Texts().join("\n").toStdString();
  }
}

}  // namespace

// A journal whose name is a link to a file is read through it, but never written through
// it: writing it anew would replace the file the link leads to, wherever that lies. No
// note can be written then (its record does not go), and the error says why.
TEST(PrintJournal, AJournalThatIsALinkIsNotWrittenThroughTheLink) {
  TempProgramFolder folder;
  QFile target(folder.File("elsewhere.txt"));
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  ASSERT_EQ(target.write("+10\n"), 4);
  target.close();
  ASSERT_TRUE(QFile::link(folder.File("elsewhere.txt"), folder.File("job.sent")));
  {
    CPrintJournal journal(folder.File("job.sent"));
    EXPECT_EQ(journal.GetLoadedCount(), 1);
    EXPECT_FALSE(journal.NoteRecord(7));
    EXPECT_EQ(journal.GetErrorText(), "\"" + folder.File("job.sent") + "\" is a link, not a regular file");
  }
  EXPECT_TRUE(QFileInfo(folder.File("job.sent")).isSymLink());
  EXPECT_EQ(folder.Read("elsewhere.txt"), "+10\n");
}

namespace {

// A journal being written anew goes to a file beside it ("job.sent." and six letters or
// digits, the first a capital) before it is renamed into place.
bool IsWrittenAnew(const QString& path) {
  static const QRegularExpression beside(QStringLiteral("\\.sent\\.[A-Z][A-Za-z0-9]{5}$"));
  return beside.match(path).hasMatch();
}

// Whether a journal being written anew stands beside the journal at path.
bool NewJournalBeside(const QString& path) {
  const QFileInfo info(path);
  for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (IsWrittenAnew(info.absolutePath() + QLatin1Char('/') + name)) return true;
  return false;
}

// A disk under the journal that a test fails, as Linux fails a write-back: a sync that
// fails leaves what it could not write off the disk, and the system forgets it (the pages
// are clean): a later sync that succeeds writes only what changed since. The disk's
// content of each file (by inode) is what its syncs that went well wrote; a file never
// synced holds what it held when the test seeded it (or nothing). Folders are taken as
// synced with their renames. Put in place of the journal's sync for as long as it lives;
// it can also hold syncs back, and tells which threads synced.
class LosingDisk {
 public:
  LosingDisk() {
    s_self = this;
    CPrintJournal::SetSyncFunction(&LosingDisk::Sync);
  }
  ~LosingDisk() {
    HoldNewFiles(false);
    CPrintJournal::SetSyncFunction(nullptr);
    s_self = nullptr;
  }
  LosingDisk(const LosingDisk&) = delete;
  LosingDisk& operator=(const LosingDisk&) = delete;
  // The file at path is on the disk as it is now.
  void Seed(const QString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_disk[FileOf(path)] = Content(path);
  }
  void Fail(bool failing) { m_failing = failing; }
  // Holds back the syncs of a journal's new file (written beside it, before its rename).
  void HoldNewFiles(bool held) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_held = held;
    }
    m_wake.notify_all();
  }
  int Waiting() const { return m_waiting; }
  int Failures() const { return m_failures; }
  // The journal's lines on the disk of the file now at path (its zeros left off).
  QByteArray Text(const QString& path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_disk.find(FileOf(path));
    return it == m_disk.end() ? QByteArray() : ::Text(it->second);
  }
  // What a start would find in flight on the disk: record -> open notes.
  std::map<int, int> InFlight(const QString& path) const {
    QByteArray text = Text(path);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    std::unordered_map<int, CPrintJournal::CNotes> notes;
    // Read as after a power cut: under another boot.
    EXPECT_EQ(CPrintJournal::ReadLines(buffer, "another-boot", notes), QString());
    std::map<int, int> open;
    for (const auto& [index, n] : notes) open[index] = n.Open();
    return open;
  }
  // Whether a sync was called on the thread with this id.
  bool SyncedOn(std::thread::id thread) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
  }
  void ForgetThreads() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_threads.clear();
  }

 private:
  static QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QByteArray Content(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    QByteArray bytes(qsizetype(st.st_size), '\0');
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(n < 0 ? 0 : qsizetype(n));
    return bytes;
  }
  static int Sync(int fd) {
    LosingDisk& self = *s_self;
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    const bool fresh = IsWrittenAnew(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget());
    std::unique_lock<std::mutex> lock(self.m_lock);
    self.m_threads.push_back(std::this_thread::get_id());
    ++self.m_waiting;
    self.m_wake.wait(lock, [&] { return !self.m_held || !fresh; });
    --self.m_waiting;
    const QByteArray now = folder ? QByteArray() : Content(fd);
    if (self.m_failing) {
      // What this sync was to write is lost, and the system will not say so again.
      if (!folder) self.m_lost[st.st_ino] = now;
      ++self.m_failures;
      errno = EIO;
      return -1;
    }
    if (folder) return 0;
    QByteArray& disk = self.m_disk[st.st_ino];
    const QByteArray lost = self.m_lost.count(st.st_ino) ? self.m_lost[st.st_ino] : QByteArray();
    QByteArray written = now;
    for (qsizetype i = 0; i < written.size() && i < lost.size(); ++i)
      if (written[i] == lost[i]) written[i] = i < disk.size() ? disk[i] : '\0';
    disk = written;
    return 0;
  }
  static inline LosingDisk* s_self = nullptr;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_held = false;
  std::atomic<bool> m_failing{false};
  std::atomic<int> m_waiting{0};
  std::atomic<int> m_failures{0};
  std::map<ino_t, QByteArray> m_disk;
  std::map<ino_t, QByteArray> m_lost;
  std::vector<std::thread::id> m_threads;
};

}  // namespace

// A sync that failed is not made good by a later one of the same file (the system wrote
// nothing it had failed to): no note counts as durable until the journal was written
// anew from the notes it holds and synced, on a retry or as the journal goes; until then
// every note written after the failure is not durable either. The disk then holds every
// note open.
TEST(PrintJournal, AfterAFailedSyncNoNoteCountsUntilTheJournalIsWrittenAnew) {
  for (const bool retried : {true, false}) {
    SCOPED_TRACE(retried ? "retried" : "the journal goes");
    TempProgramFolder folder;
    const QString path = folder.File("job.sent");
    LosingDisk disk;
    QStringList told;
    {
      CPrintJournal journal(path);
      journal.SetSyncHandler([&](const QString& error) { told << error; });
      ASSERT_TRUE(journal.NoteRecord(1));
      ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(journal.GetLastMark()); }));
      disk.Fail(true);
      ASSERT_TRUE(journal.NoteRecord(2));
      ASSERT_TRUE(journal.NoteHandedOver(2));
      const quint64 failed = journal.GetLastMark();
      ASSERT_TRUE(zvtest::WaitUntil([&] { return !told.isEmpty(); }));
      EXPECT_EQ(told.last(), QString::fromLocal8Bit(std::strerror(EIO)));
      disk.Fail(false);
      ASSERT_TRUE(journal.NoteRecord(3));
      const quint64 after = journal.GetLastMark();
      // A sync now would succeed, and prove nothing of the lines the failed one lost.
      EXPECT_FALSE(journal.SyncNow());
      EXPECT_FALSE(journal.IsDurable(failed));
      EXPECT_FALSE(journal.IsDurable(after));
      if (retried) {
        journal.RetrySync();
        ASSERT_TRUE(zvtest::WaitUntil([&] {
          QCoreApplication::processEvents();
          return journal.IsDurable(after) && told.last().isEmpty();
        }));
        EXPECT_EQ(journal.GetSyncError(), QString());
        EXPECT_EQ(disk.InFlight(path), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
        // Lines after the retry are synced as ever.
        ASSERT_TRUE(journal.NoteRecord(4));
        ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(journal.GetLastMark()); }));
      }
    }
    EXPECT_EQ(disk.InFlight(path), retried ? (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}})
                                           : (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  }
}

// A journal written anew whose new file cannot be synced is not put in place: the stored
// journal stays on the disk as it was, with what it holds in flight, at the start and
// while the line runs.
TEST(PrintJournal, AJournalWhoseNewFileCannotBeSyncedStaysAsItWas) {
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "at the start" : "while the line runs");
    TempProgramFolder folder;
    const QString path = folder.File("job.sent");
    ASSERT_TRUE(folder.Write("job.sent", kOtherBoot + "+4\n" + Boot() + "+5\n>5\n"));
    LosingDisk disk;
    disk.Seed(path);
    zvtest::TraceRecorder trace;
    if (atStart) disk.Fail(true);
    CPrintJournal journal(path);
    EXPECT_EQ(journal.GetLoadedCount(), 2);
    if (!atStart) {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return disk.InFlight(path) == std::map<int, int>{{4, 1}, {5, 1}}; }));
      disk.Fail(true);
      // Pieces up to the size that has the journal written anew.
      for (int i = 0; i < int(CPrintJournal::kCompactBytes / 16) + 100; ++i) ASSERT_TRUE(Piece(journal, 100000 + i));
      ASSERT_TRUE(zvtest::WaitUntil([&] {
        journal.Flush();
        return trace.Contains("could not be written anew") && !journal.IsWritingAnew();
      })) << trace.Lines().join("\n").toStdString();
    }
    EXPECT_GT(disk.Failures(), 0);
    EXPECT_FALSE(NewJournalBeside(folder.File("job.sent")));
    EXPECT_EQ(disk.InFlight(path), (std::map<int, int>{{4, 1}, {5, 1}}));
    disk.Fail(false);
  }
}

// The journal is written anew on its sync thread, not on the engine's: the engine's
// notes, hand-overs and closing lines go on while its write or sync is held, and the new
// file takes the lines written meanwhile.
TEST(PrintJournal, AJournalIsWrittenAnewOffTheEnginesThread) {
  TempProgramFolder folder;
  const QString path = folder.File("job.sent");
  LosingDisk disk;
  CPrintJournal journal(path);
  ASSERT_TRUE(journal.NoteRecord(1));
  ASSERT_TRUE(journal.NoteHandedOver(1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(journal.GetLastMark()); }));
  disk.ForgetThreads();
  disk.HoldNewFiles(true);
  const ino_t first = FileOf(path);
  int index = 100000;
  while (!NewJournalBeside(path)) {
    ASSERT_LT(index, 200000) << "never written anew";
    ASSERT_TRUE(Piece(journal, index++));
  }
  // Its sync is held: the engine's lines go on meanwhile.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return disk.Waiting() > 0; }));
  ASSERT_TRUE(journal.NoteRecord(2));
  ASSERT_TRUE(journal.NoteHandedOver(2));
  ASSERT_TRUE(journal.NoteRecord(3));
  ASSERT_TRUE(journal.NoteClosed(3, false));
  ASSERT_TRUE(Piece(journal, 99));
  EXPECT_EQ(FileOf(path), first);
  disk.HoldNewFiles(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    journal.Flush();
    return FileOf(path) != first;
  }));
  ASSERT_TRUE(journal.NoteRecord(6));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(journal.GetLastMark()); }));
  EXPECT_FALSE(disk.SyncedOn(std::this_thread::get_id()));
  EXPECT_LT(Text(folder.Read("job.sent")).size(), 64 * 1024);
  EXPECT_EQ(disk.InFlight(path), (std::map<int, int>{{1, 1}, {2, 1}, {6, 1}}));
}

// The closing lines are synced as the journal goes (a job change, the program's end):
// after a power cut there a record logged failed or never sent is not taken as in flight.
TEST(PrintJournal, ClosingLinesAreOnTheDiskOnceTheJournalWent) {
  TempProgramFolder folder;
  const QString path = folder.File("job.sent");
  LosingDisk disk;
  {
    CPrintJournal journal(path);
    ASSERT_TRUE(journal.NoteRecord(3));
    ASSERT_TRUE(journal.NoteHandedOver(3));
    ASSERT_TRUE(journal.NoteRecord(4));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return journal.IsDurable(journal.GetLastMark()); }));
    ASSERT_TRUE(journal.NoteClosed(3, true));
    ASSERT_TRUE(journal.NoteClosed(4, false));
  }
  EXPECT_EQ(disk.InFlight(path), (std::map<int, int>{}));
  EXPECT_EQ(disk.Text(path), Boot() + "+3\n>3\n+4\n-3\n~4\n");
}

// Under a boot of the machine the system does not tell, no line is taken as written under
// the running boot, not even lines written under an unknown boot: every note they leave
// open is in flight.
TEST(PrintJournal, AJournalWrittenAndReadUnderAnUnknownBootLeavesEveryOpenNoteInFlight) {
  TempProgramFolder folder;
  struct BootFile {
    BootFile() { CPrintJournal::SetBootIdFile(QStringLiteral("/nonexistent/boot_id")); }
    ~BootFile() { CPrintJournal::SetBootIdFile(QString()); }
  } unknown;
  {
    CPrintJournal journal(folder.File("job.sent"));
    ASSERT_FALSE(journal.IsBootKnown());
    ASSERT_TRUE(journal.NoteRecord(5));
    ASSERT_TRUE(journal.NoteRecord(6));
    ASSERT_TRUE(journal.NoteHandedOver(6));
  }
  ASSERT_EQ(Text(folder.Read("job.sent")), "@unknown\n+5\n+6\n>6\n");
  CPrintJournal again(folder.File("job.sent"));
  EXPECT_EQ(again.GetLoadedCount(), 2);
  EXPECT_EQ(again.GetDroppedNoteCount(), 0);
  EXPECT_EQ(again.GetNotes(5).unsure, 1);
  EXPECT_EQ(again.GetNotes(6).handed, 1);
}

// On a line: a sync that fails stops the line, and the stop clears ("is written again")
// only once the journal was written anew and synced: then the disk holds the notes
// written since the last good sync, the failed one's among them, though the system told
// that failure once only.
TEST(PrintJournal, TheLineSaysTheJournalIsWrittenAgainOnlyOnceItsNotesAreOnTheDisk) {
  LosingDisk disk;
  JournalLine line("127.0.21.6");
  ASSERT_TRUE(line.Start());
  const QString path = line.rig.folder.File("job.sent");
  CPiece* first = line.Piece(5, 3, 4);
  line.engine->SendRecordToPrinter(first, 0);
  CPrintJournal* journal = line.engine->GetPrintJournal();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return journal->IsDurable(journal->GetLastMark()); }));
  disk.Fail(true);
  CPiece* second = line.Piece(7, 5, 2);
  line.engine->SendRecordToPrinter(second, 0);
  ASSERT_TRUE(line.WaitEStopShown());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RecordsReceived() == 2; }));
  disk.Fail(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.trace->Contains("job.sent\" is written again"); }));
  EXPECT_TRUE(journal->IsDurable(journal->GetLastMark()));
  EXPECT_EQ(disk.InFlight(path), (std::map<int, int>{{3, 1}, {5, 1}}));
  // The second went before its note was on the disk (the first may have too).
  EXPECT_TRUE(second->m_printedBeforeNoteDurable);
}

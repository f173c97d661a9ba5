// The promise that no record is printed twice and no logged piece is lost, kept by the
// running program: a record printed just before the program is killed, the first record
// of a data file without a header row, the program folder's disk filling up in the
// middle of a run, a processed-record map that cannot be stored, a journal far beyond any
// real one or damaged inside its bound, a map that cannot be read or is damaged, and
// kills at random moments of a running line (a few here; bench/line_kill_bench runs a
// hundred and more).
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <functional>
#include <iostream>

#include "LineKillRun.h"
#include "LineProgram.h"

using zvline::LineProgram;

namespace {

// The keys of the records the program sent to the printer, in order.
QStringList PrintedKeys(const LineProgram& line) {
  QStringList keys;
  for (const auto& m : line.printer.Received())
    if (m.id == 0x10000003) keys << m.Texts().value(0);
  return keys;
}

bool RunCycles(LineProgram& line, int cycles, const QByteArray& readerLine = "NOREAD\r\n") {
  for (int k = 0; k < cycles; ++k)
    if (!line.Cycle(readerLine)) return false;
  return true;
}

// The run log's piece lines with the given key (field 4).
QStringList PieceLinesOf(const LineProgram& line, const QString& key) {
  QStringList out;
  for (const QString& l : line.RunLogPieceLines())
    if (l.section('\t', 3, 3) == key) out << l;
  return out;
}

// The lines of a file after its first n bytes.
QStringList LinesAfter(const LineProgram& line, const QString& name, qint64 n) {
  static const QRegularExpression lineEnd("\r*\n");
  return QString::fromUtf8(line.folder.Read(name).mid(n)).split(lineEnd, Qt::SkipEmptyParts);
}

class LineRecords : public zvline::ProgramTest {};

// The record is printed and acknowledged; the program dies before the piece reaches the
// done sensor. Read again after the restart, the record is not printed: its piece is
// taken off the line as a duplicate.
TEST_F(LineRecords, ARecordPrintedJustBeforeAKillIsNotPrintedAgain) {
  LineProgram line(15);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 2)) << line.Why().toStdString();
  // At the printer and acknowledged; two slots before its done sensor.
  ASSERT_TRUE(line.Traced("Printer1 PrintAck rcvd for Piece \"K005\"")) << line.Trace().toStdString();
  ASSERT_FALSE(line.Traced("logged ok"));
  line.Kill();
  EXPECT_EQ(line.JournalText(), LineProgram::BootLine() + "+5\n>5\n");

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  EXPECT_TRUE(line.Traced("Print journal: 1 record was handed to a printer for pieces that were never logged"));
  ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K006\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), (QStringList{"K005", "K006"}));
  const QStringList again = PieceLinesOf(line, "K005");
  ASSERT_EQ(again.size(), 1) << line.RunLogPieceLines().join('\n').toStdString();
  EXPECT_TRUE(again[0].contains("\tPIECE FAIL\t") && again[0].contains("Diverter 1 Removed")) << again[0].toStdString();
  EXPECT_EQ(PieceLinesOf(line, "K006").value(0).section('\t', 5, 5), "PIECE OK");
  // K006 was logged good: it left the journal; K005 stays in it.
  EXPECT_EQ(line.JournalText().count("+5\n>5\n"), 1);
  EXPECT_FALSE(line.JournalText().contains("-5\n"));
}

// A CheckDups line (the reader at slot 1, the printer at slot 3): K001 goes through, then
// a new piece is read as K007, whose record is noted in the print journal at once. The
// program is killed (SIGKILL) before the piece reaches the printer, or after its record
// went to the printer; or killed before, with the machine restarted too (the journal's
// boot line rewritten, as a power cut leaves the lines of the boot before). Started
// again, K007 comes once more: a record that was never handed to a printer under the
// running boot is printed; one that was handed over, or whose hand-over a restarted
// machine cannot know, is not printed again (the piece fails Duplicate and is diverted).
TEST_F(LineRecords, AfterAKillARecordNeverHandedToAPrinterIsPrintedOnceAndOneHandedOverNeverAgain) {
  struct Case {
    const char* name;
    int line;
    int cyclesAfterTheRead;   // before the kill: 2 take the piece to the printer
    bool machineRestarted;
    bool printedAgain;
    const char* startTrace;   // what the next start traces of the journal
    QByteArray journalAtTheKill;  // after the boot line and K001's lines
  };
  const Case cases[] = {
      {"killed between the read and the print", 54, 0, false, true,
       "Print journal: 1 record was noted for pieces that were never logged and never handed to a printer (the "
       "program stopped); read again it is printed.",
       "+7\n"},
      {"killed after the send", 55, 2, false, false,
       "Print journal: 1 record was handed to a printer for pieces that were never logged (the program stopped); "
       "read again it is taken as a duplicate.",
       "+7\n>7\n"},
      {"killed between the read and the print, the machine restarted", 56, 0, true, false,
       "Print journal: 1 record was noted for pieces that were never logged before the machine restarted (or by an "
       "earlier version of the program), and may have been handed to a printer; read again it is taken as "
       "a duplicate.",
       "+7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineProgram line(c.line);
    ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
    ASSERT_EQ(PieceLinesOf(line, "K001").value(0).section('\t', 5, 5), "PIECE OK") << line.Trace().toStdString();
    // K001's note is closed once its mark is on the disk.
    ASSERT_TRUE(line.WaitJournalText(LineProgram::BootLine() + "+1\n>1\n-1\n")) << line.JournalText().toStdString();
    ASSERT_TRUE(line.Cycle("K007\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, c.cyclesAfterTheRead)) << line.Why().toStdString();
    EXPECT_EQ(PrintedKeys(line).count("K007"), c.cyclesAfterTheRead >= 2 ? 1 : 0);
    line.Kill();
    EXPECT_EQ(line.JournalText(), LineProgram::BootLine() + "+1\n>1\n-1\n" + c.journalAtTheKill);
    if (c.machineRestarted) { ASSERT_TRUE(line.RewriteJournalBoot()); }

    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    EXPECT_TRUE(line.Traced(c.startTrace)) << line.Trace().toStdString();
    ASSERT_TRUE(line.Cycle("K007\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
    ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
    // Printed once in all: before the kill or after the restart, or never where a
    // restarted machine cannot tell.
    const int printed = (c.cyclesAfterTheRead >= 2 ? 1 : 0) + (c.printedAgain ? 1 : 0);
    EXPECT_EQ(PrintedKeys(line).count("K007"), printed) << PrintedKeys(line).join(' ').toStdString();
    EXPECT_EQ(PrintedKeys(line).count("K001"), 1);
    const QStringList again = PieceLinesOf(line, "K007");
    ASSERT_EQ(again.size(), 1) << line.RunLogPieceLines().join('\n').toStdString();
    if (c.printedAgain) {
      EXPECT_EQ(again[0].section('\t', 5, 5), "PIECE OK") << again[0].toStdString();
      EXPECT_TRUE(line.ProcessedRecordMapText().contains("processed 1 7\n")) << line.ProcessedRecordMapText().toStdString();
    } else {
      EXPECT_TRUE(again[0].contains("\tPIECE FAIL\t") && again[0].contains("Duplicate")) << again[0].toStdString();
    }
  }
}

// A data file without a header row: its first record is marked like every other, and
// read again it is a duplicate.
TEST_F(LineRecords, TheFirstRecordOfADataFileWithoutAHeaderIsMarked) {
  LineProgram line(16);
  line.dataHeader = false;
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 2)) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 5)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), QStringList{"K001"});
  const QStringList pieces = PieceLinesOf(line, "K001");
  ASSERT_EQ(pieces.size(), 2) << line.RunLogPieceLines().join('\n').toStdString();
  EXPECT_EQ(pieces[0].section('\t', 5, 5), "PIECE OK");
  EXPECT_EQ(pieces[1].section('\t', 5, 5), "PIECE FAIL");
  EXPECT_TRUE(pieces[1].contains("Duplicate")) << pieces[1].toStdString();
  EXPECT_TRUE(line.ProcessedRecordMapText().startsWith("header 00000020\nbitmap 01 00 00\nprocessed 0\n"))
      << line.ProcessedRecordMapText().toStdString();
}

// The logs reach a size the disk cannot take (here: a limit on the file size of the
// program's files, with the logs far beyond the trace's size). The line stops once,
// with both logs named; the pieces logged meanwhile keep their lines, which are written,
// in order, when there is room again.
TEST_F(LineRecords, AFullDiskMidRunStopsTheLineOnceAndNoLineIsLost) {
  LineProgram line(17);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  constexpr qint64 kFull = qint64(8) << 20;
  for (const char* name : {"line.log", "line.oks"}) {
    QFile f(line.folder.File(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kFull - 2) && f.seek(kFull - 2) && f.write("\r\n") == 2);
  }
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_EQ(LinesAfter(line, "line.oks", kFull).size(), 1);
  ASSERT_LT(line.folder.Read("trace.txt").size(), kFull / 4);

  ASSERT_TRUE(zvtest::SetProcessFileSizeLimit(line.program->processId(), kFull));
  const int runLogLines = int(LinesAfter(line, "line.log", kFull).size());
  for (const char* key : {"K002\r\n", "K003\r\n", "K004\r\n"}) ASSERT_TRUE(line.Cycle(key)) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Traced("logged ok: \"K004\"")) << line.Trace().toStdString();
  // Nothing reached the logs. The line was stopped once, by the run log (the first
  // piece logged then had failed: it has no success line); the success log's failure
  // waits for that E-stop to be acknowledged (nobody does here). Each file once.
  EXPECT_EQ(LinesAfter(line, "line.oks", kFull).size(), 1);
  EXPECT_EQ(int(LinesAfter(line, "line.log", kFull).size()), runLogLines);
  const QString runLogFault = "The run log \"" + line.folder.File("line.log") + "\" cannot be written: File too large";
  const QString successFault = "The success log \"" + line.folder.File("line.oks") + "\" cannot be written: File too large";
  EXPECT_EQ(line.TraceCount("EStop: " + runLogFault), 1) << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount(runLogFault), 2);  // the fault's line and the E-stop's
  EXPECT_EQ(line.TraceCount(successFault), 1);

  // Room again: every kept line follows, in order, before the program ends.
  ASSERT_TRUE(zvtest::SetProcessFileSizeLimit(line.program->processId(), -1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return LinesAfter(line, "line.oks", kFull).size() == 4; }, 10000));
  ASSERT_TRUE(line.Traced("line.log\" is written again")) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  QStringList keys;
  for (const QString& l : LinesAfter(line, "line.oks", kFull)) keys << l.section('\t', 2, 2);
  EXPECT_EQ(keys, (QStringList{"K001", "K002", "K003", "K004"}));
  QStringList logged;
  for (const QString& l : LinesAfter(line, "line.log", kFull))
    if (l.contains("\tPIECE OK\t")) logged << l.section('\t', 3, 3);
  EXPECT_EQ(logged, keys);
  EXPECT_TRUE(line.folder.Read("line.log").endsWith("\r\n"));
}

// The processed-record map cannot be stored (its name taken by a folder, as a folder the
// program may not write shows it): the line stops naming the map. Killed then, the
// program has no mark of the records logged meanwhile, yet after its restart it prints
// none of them again: the journal of records sent to the printer still holds them.
TEST_F(LineRecords, MarksThatCannotBeStoredStopTheLineAndARestartPrintsNoRecordAgain) {
  LineProgram line(18);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K001\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    const QByteArray map = line.folder.Read("line.dup");
    return map.size() == 13 && (quint8(map[10]) & 0x02);
  }, 10000));
  ASSERT_TRUE(QFile::rename(line.folder.File("line.dup"), line.folder.File("kept.dup")));
  ASSERT_TRUE(QDir(line.folder.Path()).mkdir("line.dup"));
  ASSERT_TRUE(line.Cycle("K002\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K003\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Traced("logged ok: \"K003\"")) << line.Trace().toStdString();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.Traced("EStop: The processed-record map \"" + line.folder.File("line.dup")); },
                                10000))
      << line.Trace().toStdString();
  line.Kill();
  ASSERT_TRUE(QDir(line.folder.Path()).rmdir("line.dup"));
  ASSERT_TRUE(QFile::rename(line.folder.File("kept.dup"), line.folder.File("line.dup")));

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  for (const char* key : {"K001\r\n", "K002\r\n", "K003\r\n", "K004\r\n"})
    ASSERT_TRUE(line.Cycle(key)) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 5)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), (QStringList{"K001", "K002", "K003", "K004"}));
  for (const char* key : {"K001", "K002", "K003"}) {
    const QStringList pieces = PieceLinesOf(line, key);
    ASSERT_EQ(pieces.size(), 2) << key;
    EXPECT_EQ(pieces[1].section('\t', 5, 5), "PIECE FAIL") << pieces[1].toStdString();
  }
}

// A few kills at random moments of a running line (seeded): after every restart no
// record was sent to the printer a second time and no line of the logs was lost.
TEST_F(LineRecords, KillsAtRandomMomentsNeverPrintARecordTwiceNorLoseALoggedPiece) {
  const unsigned seed = zvline::Seed(3303);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  zvline::LineKillRun run(19, seed);
  const zvline::KillRunFigures f = run.Run(5);
  ASSERT_TRUE(f.failure.isEmpty()) << f.failure.toStdString();
  EXPECT_EQ(f.kills, 5);
  EXPECT_EQ(f.killsWithRecordsInFlight, 5);
  EXPECT_GT(f.readsOfSentRecords, 0);
  EXPECT_EQ(f.recordsSentTwice, 0);
  EXPECT_EQ(f.logLinesLost, 0);
  EXPECT_EQ(f.goodLinesNotKnown, 0);
}

// A job that checks duplicates, whose journal of records sent to the printer is 2 GB
// (sparse: it takes no disk) with a record in flight at its start: no journal grows so
// large, so it is not read. The program starts as it does without one, stays small, stops
// the line saying the journal was kept aside, prints with a new journal, and ends on
// SIGTERM.
TEST_F(LineRecords, AJournalFarBeyondAnyRealOneIsKeptAsideAndTheProgramStartsSmall) {
  LineProgram line(33);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  constexpr qint64 kJournalBytes = qint64(2) << 30;
  {
    QFile journal(line.folder.File("line.sent"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly) && journal.write("+5\n") == 3 && journal.resize(kJournalBytes));
  }
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  // Far above what the program needs on this line (some 90 MB; some 230 MB with
  // AddressSanitizer's shadow memory and quarantine), far below a read of the journal.
#if defined(__SANITIZE_ADDRESS__)
  constexpr qint64 kMaxResident = 500LL * 1024 * 1024;
#else
  constexpr qint64 kMaxResident = 200LL * 1024 * 1024;
#endif
  const qint64 peak = zvtest::PeakResidentBytes(line.program->processId());
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kMaxResident);
  std::cout << "the program's peak resident size: " << peak / (1024 * 1024) << " MB\n";
  const QString aside = line.folder.File("line.sent.damaged");
  EXPECT_TRUE(line.Traced("EStop: The journal of records sent to the printers \"" + line.folder.File("line.sent") +
                          "\" is 2048 MB, more than the 16 MB such a file may hold; it is not read and kept aside as \"" +
                          aside + "\"."))
      << line.Trace().toStdString();
  EXPECT_EQ(QFileInfo(aside).size(), kJournalBytes);
  // The line prints with a new journal: the record of the old one is no duplicate.
  ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), QStringList{"K005"});
  EXPECT_TRUE(line.WaitJournalText(LineProgram::BootLine() + "+5\n>5\n-5\n")) << line.JournalText().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

// The first line of the E-stop a damaged journal raises, kept aside as aside.
QString DamagedJournalEStop(const LineProgram& line, int damagedLine, const QString& aside) {
  return "EStop: The journal of records sent to the printers \"" + line.folder.File("line.sent") +
         "\" is damaged (line " + QString::number(damagedLine) + " is not a line of a journal); it is not read and kept aside as \"" +
         line.folder.File(aside) + "\".";
}

// A journal damaged inside its bound (a line that is no journal's, garbage among the
// records; at the next start 1,000,000 bytes of garbage) is not read: each is kept aside
// whole, beside the copy kept before, and the line is stopped saying so. A journal whose
// last line only was cut by a kill is read as it is, and its record in flight is not
// printed again.
TEST_F(LineRecords, AJournalDamagedInsideItsBoundIsKeptAsideBesideEarlierCopiesAndStopsTheLine) {
  LineProgram line(44);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  const QByteArray first = "+5\n+7x\n+8\n" + zvtest::Garbage(200, 1) + "\n+9\n";
  ASSERT_TRUE(line.folder.Write("line.sent", first));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  EXPECT_TRUE(line.Traced(DamagedJournalEStop(line, 2, "line.sent.damaged"))) << line.Trace().toStdString();
  EXPECT_TRUE(line.Traced("Records that were handed to a printer for pieces that were never logged are not known"));
  EXPECT_FALSE(line.Traced("Print journal: ")) << line.Trace().toStdString();
  // Nothing of it was taken: record 5 is printed with a new journal.
  ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), QStringList{"K005"});
  EXPECT_TRUE(line.WaitJournalText(LineProgram::BootLine() + "+5\n>5\n-5\n")) << line.JournalText().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  const QByteArray second = zvtest::Garbage(1000000, 2);
  ASSERT_LT(second.size(), 1024 * 1024);  // inside the bound: read, not refused by its size
  ASSERT_TRUE(line.folder.Write("line.sent", second));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  // Nobody acknowledged the first refusal: the stop tells it again, as its note says it,
  // then the new one.
  const QString firstStop = "EStop: Noted at an earlier start and not acknowledged yet: " +
                            DamagedJournalEStop(line, 2, "line.sent.damaged").mid(int(strlen("EStop: ")));
  const QString secondStop = DamagedJournalEStop(line, 1, "line.sent.damaged.2").mid(int(strlen("EStop: ")));
  EXPECT_TRUE(line.Traced(firstStop)) << line.Trace().toStdString();
  EXPECT_GT(line.Trace().indexOf(secondStop), line.Trace().indexOf(firstStop)) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.folder.Read("line.sent.damaged"), first);
  EXPECT_EQ(line.folder.Read("line.sent.damaged.2"), second);

  // An earlier version's journal, killed in the middle of a note: the cut line goes, the
  // record before it stays in flight (whether it was handed to a printer is not known).
  // (The refusals are taken as acknowledged: their note goes, as the operator's answer to
  // the stop removes it; nobody answers a box here.)
  ASSERT_TRUE(QFile::remove(line.folder.File("line.sent.refused")));
  ASSERT_TRUE(line.folder.Write("line.sent", "+7\n+6"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  EXPECT_TRUE(line.Traced("Print journal: 1 record was noted for pieces that were never logged before the machine "
                          "restarted (or by an earlier version of the program), and may have been handed to a printer"))
      << line.Trace().toStdString();
  EXPECT_FALSE(line.Traced("EStop: The journal")) << line.Trace().toStdString();
  ASSERT_TRUE(line.Cycle("K007\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K006\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PrintedKeys(line), (QStringList{"K005", "K006"}));
  EXPECT_EQ(PieceLinesOf(line, "K007").value(0).section('\t', 5, 5), "PIECE FAIL");
  EXPECT_FALSE(QFileInfo::exists(line.folder.File("line.sent.damaged.3")));
}

// A processed-record map that cannot be read (a link that leads nowhere it can be read,
// a FIFO, a folder), after a run that logged record 5 good: the line stops naming the
// map, why it is not read and that the records processed before are not known, before
// record 5, read again, goes to the printer.
TEST_F(LineRecords, AMapThatCannotBeReadStopsTheLineBeforeARecordItHeldIsPrintedAgain) {
  LineProgram line(45);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  ASSERT_TRUE(line.ProcessedRecordMapText().contains("processed 5\n")) << line.ProcessedRecordMapText().toStdString();
  ASSERT_TRUE(QFile::rename(line.folder.File("line.dup"), line.folder.File("held.dup")));

  const QString map = line.folder.File("line.dup");
  const struct {
    const char* name;
    std::function<bool()> make;
    QString why;
  } cases[] = {
      {"a link to itself", [&] { return QFile::link("line.dup", map); },
       "cannot be read: Too many levels of symbolic links"},
      {"a link that leads nowhere", [&] { return QFile::remove(map) && QFile::link("nowhere.dup", map); },
       "is a link to a file that does not exist"},
      {"FIFO", [&] { return zvtest::MakeSpecialFile({"FIFO", {}}, map); }, "is a FIFO (named pipe), not a regular file"},
      {"folder", [&] { return zvtest::MakeSpecialFile({"folder", {}}, map); }, "is a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make());
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    const QString estop = "EStop: The processed-record map \"" + map + "\" " + c.why +
                          "; it is not read and kept aside as \"" + map + ".damaged\", and an empty map replaces it.";
    EXPECT_TRUE(line.Traced(estop)) << line.Trace().toStdString();
    EXPECT_TRUE(line.Traced("The records processed before are not known"));
    const int printed = int(PrintedKeys(line).size());
    ASSERT_TRUE(line.Cycle("K005\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, 2)) << line.Why().toStdString();
    const QString trace = line.Trace();
    const qsizetype sent = trace.indexOf("PIECE K005 DATA SENT TO PRINTER");
    ASSERT_GE(sent, 0) << trace.toStdString();
    EXPECT_LT(trace.indexOf(estop), sent);
    ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
    EXPECT_EQ(PrintedKeys(line).mid(printed), QStringList{"K005"});
    // Kept aside as it was; the map of this run in its place.
    const QFileInfo aside(map + ".damaged");
    EXPECT_TRUE(aside.isSymLink() || (aside.exists() && !aside.isFile()));
    EXPECT_TRUE(QFileInfo(map).isFile());
    ASSERT_TRUE(aside.isDir() && !aside.isSymLink() ? QDir(aside.filePath()).removeRecursively()
                                                   : QFile::remove(aside.filePath()));
    // The refusal taken as acknowledged: its note goes, as the operator's answer to the
    // stop removes it (nobody answers a box here).
    ASSERT_TRUE(QFile::remove(map + ".refused"));
  }
}

// A damaged map ("GARBAGE!" where its record count belongs) and a damaged journal at one
// start: the operator reads both texts in the one E-stop, the map's saying it is damaged
// and kept aside, never that the job ran with a data file of "GARBAGE!" records.
TEST_F(LineRecords, ADamagedMapAndADamagedJournalAtOneStartAreBothShown) {
  LineProgram line(46);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  const QByteArray damagedMap("GARBAGE!\r\n\x20\x00\x00", 13);
  ASSERT_TRUE(line.folder.Write("line.dup", damagedMap));
  ASSERT_TRUE(line.folder.Write("line.sent", "+5\n+7x\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QString map = line.folder.File("line.dup");
  EXPECT_TRUE(line.Traced("EStop: The processed-record map \"" + map +
                          "\" is damaged (its header is not a record count); it is not read and kept aside as \"" +
                          map + ".damaged\", and an empty map replaces it."))
      << line.Trace().toStdString();
  EXPECT_TRUE(line.Traced(DamagedJournalEStop(line, 2, "line.sent.damaged").replace("EStop: ", "EStop, added: ")))
      << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount("EStop while another is pending"), 0);
  EXPECT_FALSE(line.Traced("GARBAGE! records"));
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.folder.Read("line.dup.damaged"), damagedMap);
  EXPECT_EQ(line.folder.Read("line.sent.damaged"), "+5\n+7x\n");
}

// The stop a refused map or journal raised, told again at every start until the operator
// has acknowledged it: the program ends before anyone answered the stop's box (a shut-down
// by SIGTERM, then a kill), and each start after it makes the same stop, naming the copy
// kept at the first, before the record the refused file knew is sent to the printer again.
// (The acknowledgement itself, and that a start after it is quiet, is the window scenario
// refused_file_acknowledged.)
TEST_F(LineRecords, ARefusalNobodyAcknowledgedIsToldAgainAtEveryStart) {
  struct Case {
    const char* name;
    int line;
    const char* file;
    QByteArray damaged;
    QString why;        // of the stop's first line
    const char* key;    // the record the refused file knew
  };
  const Case cases[] = {
      {"map", 36, "line.dup", QByteArray("GARBAGE!\r\n\x08\x00\x00", 13),
       "\" is damaged (its header is not a record count); it is not read and kept aside as \"%1.damaged\", and an "
       "empty map replaces it.",
       "K003"},
      {"journal", 37, "line.sent", "+5\n+7x\n",
       "\" is damaged (line 2 is not a line of a journal); it is not read and kept aside as \"%1.damaged\".", "K005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineProgram line(c.line);
    ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
    const QString path = line.folder.File(c.file);
    const QString what = QString(c.file) == "line.dup" ? "The processed-record map \"" : "The journal of records sent to the printers \"";
    const QString estop = "EStop: " + what + path + QString(c.why).arg(path);
    if (QString(c.file) == "line.dup") {
      // Record 3 logged good: the map knows it.
      ASSERT_TRUE(line.Start()) << line.Why().toStdString();
      ASSERT_TRUE(line.Cycle("K003\r\n")) << line.Why().toStdString();
      ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
      ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
      ASSERT_TRUE(line.ProcessedRecordMapText().contains("processed 3\n")) << line.ProcessedRecordMapText().toStdString();
    }
    ASSERT_TRUE(line.folder.Write(c.file, c.damaged));
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    ASSERT_TRUE(line.Traced(estop)) << line.Trace().toStdString();
    const QString firstStop = line.TraceLinesWith(estop).value(0);
    // Told again, the stop is what its note says.
    const QString noted = "EStop: Noted at an earlier start and not acknowledged yet: " + firstStop.mid(7);
    for (const char* ending : {"SIGTERM", "SIGKILL"}) {
      SCOPED_TRACE(ending);
      if (QString(ending) == "SIGTERM") ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
      else line.Kill();
      ASSERT_TRUE(line.Start()) << line.Why().toStdString();
      // The same stop, once, naming the copy kept at the first start; the file in the
      // refused one's place is the program's own new one, and is not refused.
      EXPECT_EQ(line.TraceLinesWith(estop.mid(7)), QStringList{noted}) << line.Trace().toStdString();
      EXPECT_EQ(line.TraceCount(what + path), 1) << line.Trace().toStdString();
      EXPECT_FALSE(QFileInfo::exists(path + ".damaged.2"));
    }
    EXPECT_EQ(line.folder.Read(QString(c.file) + ".damaged"), c.damaged);
    // The record goes to the printer only after the stop.
    ASSERT_TRUE(line.Cycle(QByteArray(c.key) + "\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, 2)) << line.Why().toStdString();
    const QString trace = line.Trace();
    const qsizetype sent = trace.indexOf("PIECE " + QString(c.key) + " DATA SENT TO PRINTER");
    ASSERT_GE(sent, 0) << trace.toStdString();
    EXPECT_LT(trace.indexOf(noted), sent);
    ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  }
}

// A map cut short (a copy, a restore, a damaged disk) that holds the data file's count in
// its header: the marks it lost are not known, so it is refused like any damaged map, and
// the line stops before the record it knew is printed again.
TEST_F(LineRecords, AMapCutShortStopsTheLineBeforeARecordItKnewIsPrintedAgain) {
  LineProgram line(52);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(line.Cycle("K003\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(PieceLinesOf(line, "K003").value(0).section('\t', 5, 5), "PIECE OK");
  const QByteArray map = line.folder.Read("line.dup");
  ASSERT_TRUE(line.ProcessedRecordMapText().contains("processed 3\n")) << line.ProcessedRecordMapText().toStdString();
  ASSERT_TRUE(line.folder.Write("line.dup", map.left(10)));

  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QString path = line.folder.File("line.dup");
  const QString estop = "EStop: The processed-record map \"" + path + "\" is damaged (it is too short for the " +
                        QString::number(map.left(8).toInt()) + " records of its header); it is not read and kept aside as \"" +
                        path + ".damaged\", and an empty map replaces it.";
  EXPECT_TRUE(line.Traced(estop)) << line.Trace().toStdString();
  ASSERT_TRUE(line.Cycle("K003\r\n")) << line.Why().toStdString();
  ASSERT_TRUE(RunCycles(line, 2)) << line.Why().toStdString();
  const QString trace = line.Trace();
  const qsizetype sent = trace.indexOf("PIECE K003 DATA SENT TO PRINTER");
  ASSERT_GE(sent, 0) << trace.toStdString();
  EXPECT_LT(trace.indexOf(estop), sent);
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
  EXPECT_EQ(line.folder.Read("line.dup.damaged"), map.left(10));
}

// A journal that is a link to itself or a link that leads nowhere is refused at the start,
// as the map is: the line stops saying why, the link is kept aside, and records go out
// with a new journal.
TEST_F(LineRecords, AJournalThatIsABrokenLinkIsRefusedAtTheStart) {
  LineProgram line(53);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  const QString journal = line.folder.File("line.sent");
  const struct {
    const char* name;
    const char* target;
    QString why;
    int record;  // printed with the new journal (a record of its own: the map marks it)
  } cases[] = {
      {"a link to itself", "line.sent", "cannot be read: Too many levels of symbolic links", 5},
      {"a link that leads nowhere", "nowhere.sent", "is a link to a file that does not exist", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QFile::link(c.target, journal));
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    EXPECT_TRUE(line.Traced("EStop: The journal of records sent to the printers \"" + journal + "\" " + c.why +
                            "; it is not read and kept aside as \"" + journal + ".damaged\"."))
        << line.Trace().toStdString();
    EXPECT_TRUE(QFileInfo(journal + ".damaged").isSymLink());
    const int printed = int(PrintedKeys(line).size());
    const QByteArray key = QString("K%1").arg(c.record, 3, 10, QChar('0')).toLatin1();
    ASSERT_TRUE(line.Cycle(key + "\r\n")) << line.Why().toStdString();
    ASSERT_TRUE(RunCycles(line, 4)) << line.Why().toStdString();
    ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
    EXPECT_EQ(PrintedKeys(line).mid(printed), QStringList{QString(key)}) << line.Trace().toStdString();
    const QByteArray n = QByteArray::number(c.record);
    EXPECT_EQ(line.JournalText(), LineProgram::BootLine() + "+" + n + "\n>" + n + "\n-" + n + "\n");
    // Kept aside; acknowledged (its note goes, as the operator's answer removes it); the
    // next case begins without a journal.
    ASSERT_TRUE(QFile::remove(journal + ".damaged") && QFile::remove(journal + ".refused") && QFile::remove(journal));
  }
}

// A map of a data file of another size at a start: its text reaches the operator once,
// though the job's files are opened twice as the program starts.
TEST_F(LineRecords, AMapOfAnotherDataFileIsToldOnce) {
  LineProgram line(41);
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(line.folder.Write("line.dup", QByteArray("00000008\r\n\x02", 11)));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QString text = "This job (line) was already run with a Data-File having 8 records!";
  EXPECT_EQ(line.TraceLinesWith("EStop: The current Data-File has ").size(), 1) << line.Trace().toStdString();
  EXPECT_EQ(line.TraceCount(text), 1) << line.Trace().toStdString();
  EXPECT_FALSE(line.Traced("EStop, added:")) << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

}  // namespace

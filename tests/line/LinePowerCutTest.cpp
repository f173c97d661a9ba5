// A power cut on a running line: the line's folder lies on an ext4 file system of its own
// (an image mounted through a loop device), a job checks every record against the
// processed-record map, and at a random moment the file system is shut down as a power
// cut leaves a disk (nothing not yet on the device survives: EXT4_IOC_SHUTDOWN without
// flushing its journal) and the program dies with it. Mounted again, the journal's boot
// lines rewritten as a restart of the machine leaves them, the program is started again
// and every key printed before the cut is read again: each such piece must fail as a
// duplicate and its record must not be printed again (a record that went to the printer
// before its journal note was on the disk, which the program counts and traces, is left
// out: a cut at that moment may lose its note). New records print after each restart as
// ever. The run log keeps its lines up to a moment before the cut, and goes on after them
// at the next start.
//
// In every other run the disk is slow to sync the processed-record map: its syncs wait
// until the cut (HeldSyncs), so that no mark of the run is on the disk when the power
// goes. The records logged good meanwhile are then kept from being printed again by their
// journal notes alone, which must stay open until their marks are durable. A cut counts
// as proof only where records printed before it had their notes on the disk (and, in a run
// with the map's syncs held, were logged good); the test cuts until it has two such cuts
// with the map's syncs held and one without, and fails if eight cuts do not give them.
//
// Needs root, loop devices and an ext4 that can be shut down; otherwise the test is
// skipped, saying why.
#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "LineDisk.h"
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

// The keys whose record the trace says went to the printer before its note was on the
// disk.
QSet<QString> EarlyKeys(const LineProgram& line) {
  static const QRegularExpression early("Piece \"([^\"]+)\" \\(tag=\\d+\\): record \\d+ goes to printer \\d+ before its "
                                        "print journal note is on the disk");
  QSet<QString> keys;
  for (auto m = early.globalMatch(line.Trace()); m.hasNext();) keys << m.next().captured(1);
  return keys;
}

// The run log's piece lines by their key, in the order written.
QMap<QString, QStringList> PieceLinesByKey(const QByteArray& runLog) {
  QMap<QString, QStringList> lines;
  for (QByteArray l : runLog.split('\n')) {
    if (!l.contains("\tPIECE ")) continue;
    if (l.endsWith('\r')) l.chop(1);
    const QString text = QString::fromLatin1(l);
    lines[text.section('\t', 3, 3)] << text;
  }
  return lines;
}

class LinePowerCut : public zvline::ProgramTest {};

TEST_F(LinePowerCut, NoRecordPrintedBeforeACutIsPrintedAgainAfterIt) {
  zvline::Ext4Disk disk;
  if (!disk.Ready()) GTEST_SKIP() << "no ext4 of its own for the line: " << disk.Why().toStdString();
  const unsigned seed = zvline::Seed(9401);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  QTemporaryDir traces;  // the trace (and the flag of the held syncs) stays off the disk that is cut
  ASSERT_TRUE(traces.isValid());
  std::unique_ptr<LineProgram> made;
  {
    zvline::TemporaryFoldersIn onTheDisk(disk.Path());
    made = std::make_unique<LineProgram>(72);
  }
  LineProgram& line = *made;
  ASSERT_TRUE(line.folder.Path().startsWith(disk.Path()));
  line.traceFolder = traces.path();
  line.dataRecords = 9000;
  zvline::HeldSyncs mapSyncs(line, "line.dup", traces.path());
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(disk.Sync());

  constexpr int kHeldCuts = 2;  // proving cuts with the map's syncs held, and without
  constexpr int kFreeCuts = 1;
  constexpr int kMostCuts = 8;
  int heldProving = 0, freeProving = 0, cuts = 0;
  int lastKey = 0;
  QStringList readAgain;  // the keys printed before the last cut, their notes on the disk
  QSet<QString> early;    // printed before their notes were on the disk
  int printedBeforeCuts = 0;
  int failedAsDuplicates = 0;
  for (int round = 0;; ++round) {
    SCOPED_TRACE("after cut " + std::to_string(round));
    const bool last = (heldProving >= kHeldCuts && freeProving >= kFreeCuts) || cuts == kMostCuts;
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    const int printedAtStart = int(PrintedKeys(line).size());
    const qsizetype runLogAtStart = line.folder.Read("line.log").size();
    // The run log goes on after the last line the cut kept: no zeros, whole lines.
    if (round > 0) {
      const QByteArray runLog = line.folder.Read("line.log");
      EXPECT_FALSE(runLog.contains('\0')) << runLog.right(200).toPercentEncoding().toStdString();
      EXPECT_TRUE(runLog.endsWith("\r\n"));
    }
    // Every key printed before the cut is read again: its record is known as processed
    // (its mark in the map) or as handed to the printer (its journal note), so its piece
    // fails as a duplicate and nothing goes to the printer for it.
    for (const QString& key : readAgain) ASSERT_TRUE(line.Cycle(key.toLatin1() + "\r\n")) << line.Why().toStdString();
    if (!readAgain.isEmpty()) {
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
      QMap<QString, QStringList> logged;
      ASSERT_TRUE(line.WaitWhileRunning([&] {
        logged = PieceLinesByKey(line.folder.Read("line.log").mid(runLogAtStart));
        return std::all_of(readAgain.begin(), readAgain.end(), [&](const QString& key) { return logged.contains(key); });
      }, zvline::kLimitMs)) << "the pieces read again were not all logged\n" << line.Why().toStdString();
      const QStringList printedAgain = PrintedKeys(line).mid(printedAtStart);
      for (const QString& key : readAgain) {
        SCOPED_TRACE("key " + key.toStdString() + ", printed before the cut, read again");
        const QStringList lines = logged.value(key);
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const bool duplicate = lines.value(0).contains("\tPIECE FAIL\t") && lines.value(0).contains("Duplicate");
        EXPECT_TRUE(duplicate) << lines.value(0).toStdString();
        EXPECT_FALSE(printedAgain.contains(key)) << printedAgain.join(' ').toStdString();
        if (duplicate && !printedAgain.contains(key)) ++failedAsDuplicates;
      }
    }
    const auto newKey = [&] { return QString("K%1").arg(++lastKey, 4, 10, QChar('0')); };
    if (last) {
      ASSERT_TRUE(heldProving >= kHeldCuts && freeProving >= kFreeCuts)
          << cuts << " cuts, of which " << heldProving << " with the map's syncs held and " << freeProving
          << " without had records printed before them with their notes on the disk: the run proves nothing";
      // Records not printed before print as ever.
      QStringList fresh;
      for (int k = 0; k < 2; ++k) {
        fresh << newKey();
        ASSERT_TRUE(line.Cycle(fresh.last().toLatin1() + "\r\n")) << line.Why().toStdString();
      }
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
      ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
      EXPECT_EQ(PrintedKeys(line).mid(printedAtStart).join(' ').toStdString(), fresh.join(' ').toStdString());
      break;
    }
    // New records until the power goes, at a random moment one to six seconds on. With the
    // map's syncs held, none of the marks set from now on reaches the disk before the cut.
    const bool held = round % 2 == 0;
    if (held) {
      ASSERT_TRUE(mapSyncs.Hold());
    }
    const auto delay = std::chrono::milliseconds(1000 + random() % 5000);
    const qint64 pid = line.program->processId();
    // The cut comes at that moment, but not before a few pieces went through (however
    // slowly the machine runs them; with the map's syncs held, enough for pieces to be
    // logged good), unless the line stopped cycling.
    const int leastCycles = held ? 12 : 6;
    std::atomic<bool> cut{false};
    std::atomic<int> cycles{0};
    std::atomic<bool> cycling{true};
    int cutError = 0;
    QByteArray runLogAtCut;
    std::thread cutter([&] {
      std::this_thread::sleep_for(delay);
      while (cycles < leastCycles && cycling) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runLogAtCut = line.folder.Read("line.log");
      cutError = disk.Cut();
      ::kill(pid_t(pid), SIGKILL);
      cut = true;
    });
    while (!cut && line.Cycle(newKey().toLatin1() + "\r\n")) ++cycles;
    cycling = false;
    cutter.join();
    line.program->waitForFinished(zvline::kLimitMs);
    mapSyncs.Release();
    if (cutError != 0) GTEST_SKIP() << "the file system cannot be shut down: " << std::strerror(cutError);
    ASSERT_GE(cycles.load(), leastCycles) << line.Why().toStdString();
    ++cuts;
    const QStringList printed = PrintedKeys(line).mid(printedAtStart);
    ASSERT_FALSE(printed.isEmpty()) << "no record was printed after the restart\n" << line.Why().toStdString();
    early += EarlyKeys(line);
    QSet<QString> loggedGood;
    const QMap<QString, QStringList> loggedAtCut = PieceLinesByKey(runLogAtCut.mid(runLogAtStart));
    for (auto it = loggedAtCut.begin(); it != loggedAtCut.end(); ++it)
      if (it.value().join('\n').contains("\tPIECE OK\t")) loggedGood << it.key();
    ASSERT_TRUE(disk.Remount()) << disk.Why().toStdString();
    ASSERT_TRUE(line.RewriteJournalBoot()) << line.JournalText().toStdString();
    ASSERT_TRUE(disk.Sync());
    // What the cut left of the run log: its lines up to a moment before it. The file system
    // may have kept the file's size but not its last lines, which read as zeros: the
    // program cuts those off at its next start (checked above).
    const QByteArray runLog = line.folder.Read("line.log");
    QByteArray kept = runLog;
    while (kept.endsWith('\0')) kept.chop(1);
    EXPECT_TRUE(kept.startsWith("Zentrova Run Log")) << kept.left(200).toStdString();
    const QByteArray whole = kept.left(kept.lastIndexOf('\n') + 1);
    EXPECT_TRUE(runLogAtCut.startsWith(whole) || whole.startsWith(runLogAtCut))
        << "kept: " << whole.right(120).toPercentEncoding().toStdString()
        << "\nread at the cut: " << runLogAtCut.right(120).toPercentEncoding().toStdString();
    readAgain.clear();
    int loggedGoodNotEarly = 0;
    for (const QString& key : printed) {
      if (early.contains(key)) continue;
      readAgain << key;
      if (loggedGood.contains(key)) ++loggedGoodNotEarly;
    }
    if (held && loggedGoodNotEarly > 0) ++heldProving;
    if (!held && !readAgain.isEmpty()) ++freeProving;
    std::cout << "cut " << cuts << (held ? " (the map's syncs held)" : "") << ": " << printed.size()
              << " records printed, " << readAgain.size() << " with their notes on the disk (" << loggedGoodNotEarly
              << " of them logged good); the run log kept " << whole.count('\n') << " of its "
              << runLogAtCut.count('\n') << " lines\n";
    printedBeforeCuts += int(printed.size());
  }
  // No record printed before a cut was printed again (one printed before its note was on
  // the disk may have been: a cut at that moment loses its note).
  QMap<QString, int> times;
  for (const QString& key : PrintedKeys(line)) ++times[key];
  int twice = 0;
  for (auto it = times.begin(); it != times.end(); ++it)
    if (it.value() > 1 && !early.contains(it.key())) ++twice;
  EXPECT_EQ(twice, 0);
  EXPECT_GT(failedAsDuplicates, 0);
  std::cout << printedBeforeCuts << " records printed before " << cuts << " cuts, " << early.size()
            << " of them before their notes were on the disk; " << failedAsDuplicates
            << " of the others read again after a cut and failed as duplicates; " << twice
            << " printed again\n";
}

}  // namespace

// What keeps a record logged good from being printed again, on the disk: the journal of
// records sent to the printers closes a good piece's note only once the processed-record
// map holds its mark on the disk (synced: its byte written in place, or the map written
// whole and its new name synced with its folder), so that a power cut never leaves the
// record in neither file; a map that cannot be synced stops the line and keeps the note
// open; the program's end makes the marks durable and closes their notes; records a
// stopped program left in flight whose marks are on the disk leave the journal at the
// next start; a boot of the machine that cannot be read is told as unknown; and the logs
// are synced by their own threads, a failure stopping the line. On a headless engine
// with the map's and the logs' syncs held or failed by the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "HeldSync.h"
#include "RecordLine.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/Log.h"
#include "tracking/PrintJournal.h"
#include "tracking/SuccessLog.h"

using zvtest::HeldLogSync;
using zvtest::HeldMapSync;
using zvtest::RecordLine;

namespace {

QByteArray Boot() { return '@' + CPrintJournal::BootId() + '\n'; }

// The job's journal's lines, once those waiting for its sync thread are written.
QByteArray JournalText(RecordLine& line, const char* name = "job.sent") {
  if (CPrintJournal* journal = line.engine ? line.engine->GetPrintJournal() : nullptr) journal->Flush();
  const QByteArray stored = line.rig.folder.Read(name);
  const qsizetype zeros = stored.indexOf('\0');
  return zeros < 0 ? stored : stored.left(zeros);
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool MarkInFile(const QByteArray& map, int record) {
  return map.size() > 10 + record / 8 && (quint8(map[10 + record / 8]) & (1u << (record % 8)));
}

// A map of the ten-record data file with the records marked.
QByteArray Map(std::initializer_list<int> records) {
  QByteArray bitmap(2, '\0');
  for (int r : records) bitmap[r / 8] = char(quint8(bitmap[r / 8]) | (1u << (r % 8)));
  return "00000010\r\n" + bitmap;
}

// The map's first mark writes it whole (its name reaches the disk with its folder); a
// later one is written into the file in place. Either way the mark is in the file at once
// (a kill keeps it), and the good piece's note stays open in the journal until the sync
// of the map that holds it has ended: nothing closes it while the sync is held.
TEST(DurableMarks, AGoodPiecesNoteIsClosedOnlyOnceItsMarkIsOnTheDisk) {
  struct Case {
    const char* name;
    bool markedBefore;  // a piece logged before: the map file is there
  };
  for (const Case& c : {Case{"the map written whole", false}, Case{"the mark written in place", true}}) {
    SCOPED_TRACE(c.name);
    HeldMapSync sync;
    RecordLine line;
    HeldMapSync::Release release(sync);
    if (c.markedBefore) {
      ASSERT_TRUE(line.LogGood(1, 1, true));
      ASSERT_TRUE(zvtest::WaitUntil([&] { return JournalText(line) == Boot() + "+1\n>1\n-1\n"; }))
          << JournalText(line).toStdString();
    }
    const QByteArray before = JournalText(line);
    sync.Hold(true);
    ASSERT_TRUE(line.LogGood(2, 4, true));
    EXPECT_TRUE(MarkInFile(line.rig.folder.Read("job.dup"), 4));
    // The map's sync is under way, and held; the journal's own syncs and news go on.
    ASSERT_TRUE(zvtest::WaitUntil([&] { return sync.Waiting() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(JournalText(line), before + "+4\n>4\n");
    EXPECT_EQ(line.engine->GetPrintJournal()->GetNotes(4).handed, 1);
    sync.Hold(false);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return JournalText(line) == before + "+4\n>4\n-4\n"; }))
        << JournalText(line).toStdString();
    // Synced: the map written whole with its folder, the mark written in place with the file.
    const QByteArray synced = (c.markedBefore ? line.rig.folder.File("job.dup") : line.rig.folder.Path()).toUtf8();
    EXPECT_TRUE(sync.Synced(synced.constData()));
  }
}

// A sync of the map that fails may have lost its marks: the line stops naming the map, the
// note stays open, marks made later do not count as on the disk either; once the map can
// be synced it is written whole again, and the notes are closed.
TEST(DurableMarks, AMapThatCannotBeSyncedStopsTheLineAndKeepsTheNoteOpenUntilItIsWrittenAnew) {
  HeldMapSync sync;
  // A failed sync loses what was written since the last good one: the map written anew
  // holds every mark all the same.
  sync.LosePages(true);
  RecordLine line;
  HeldMapSync::Release release(sync);
  ASSERT_TRUE(line.LogGood(1, 1, true));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return JournalText(line).endsWith("-1\n"); }));
  sync.Fail(true);
  ASSERT_TRUE(line.LogGood(2, 4, true));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1 && !line.engine->IsEStopActive(); }));
  EXPECT_EQ(line.rig.boxes.Texts()[0],
            "The processed-record map \"" + line.rig.folder.File("job.dup") +
                "\" cannot be synced to the disk: Input/output error\nIt is written anew as soon as it can be; until "
                "then the records logged good stay in the journal of records sent to the printers, which keeps them "
                "from being printed again.");
  ASSERT_TRUE(line.LogGood(3, 6, true));
  const ino_t inode = Inode(line.rig.folder.File("job.dup"));
  EXPECT_FALSE(JournalText(line).contains("-4\n"));
  EXPECT_FALSE(JournalText(line).contains("-6\n"));
  sync.Fail(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return JournalText(line).endsWith("-4\n-6\n"); }, 10000))
      << JournalText(line).toStdString();
  EXPECT_NE(Inode(line.rig.folder.File("job.dup")), inode);
  const QByteArray map = line.rig.folder.Read("job.dup");
  EXPECT_TRUE(MarkInFile(map, 1) && MarkInFile(map, 4) && MarkInFile(map, 6));
  EXPECT_EQ(line.rig.boxes.Count(), 1);
}

// The program's end: every mark is made durable and the notes that waited for them are
// closed, so that the next start finds nothing in flight.
TEST(DurableMarks, AtTheEndTheMarksReachTheDiskAndTheirNotesAreClosed) {
  HeldMapSync sync;
  QByteArray journal;
  QByteArray map;
  QString folder;
  {
    RecordLine line;
    ASSERT_TRUE(line.LogGood(1, 1, true));
    ASSERT_TRUE(line.LogGood(2, 4, true));
    line.rig.Stop();
    line.engine = nullptr;
    journal = JournalText(line);
    map = line.rig.folder.Read("job.dup");
    folder = line.rig.folder.Path();
    EXPECT_TRUE(sync.Synced(folder.toUtf8().constData()));
  }
  EXPECT_TRUE(journal.startsWith(Boot() + "+1\n>1\n")) << journal.toStdString();
  EXPECT_EQ(journal.count("-1\n"), 1) << journal.toStdString();
  EXPECT_EQ(journal.count("-4\n"), 1) << journal.toStdString();
  EXPECT_TRUE(MarkInFile(map, 1) && MarkInFile(map, 4));
}

// A stopped program's journal may hold records in flight whose pieces were logged good:
// their marks are on the disk (the map is synced as it is read), and they leave the
// journal. Record 5, never logged, stays in flight: read again it is a duplicate.
TEST(DurableMarks, ARecordLeftInFlightWhoseMarkIsOnTheDiskLeavesTheJournal) {
  HeldMapSync sync;
  RecordLine line;
  // The job "other" as a stopped program left it (the trace records its start).
  ASSERT_TRUE(line.rig.folder.Write("other.sent", Boot() + "+3\n>3\n+5\n>5\n"));
  ASSERT_TRUE(line.rig.folder.Write("other.dup", Map({3})));
  zvtest::TraceRecorder trace;
  line.engine->SetJob(line.rig.folder.File("other.cjb"));
  EXPECT_TRUE(trace.Contains("Print journal: 1 record in flight was logged good before the program stopped (its mark "
                             "is on the disk); it leaves the journal."))
      << trace.Lines().join("\n").toStdString();
  EXPECT_TRUE(trace.Contains("Print journal: 1 record was handed to a printer for pieces that were never logged"));
  EXPECT_TRUE(sync.Synced(line.rig.folder.File("other.dup").toUtf8().constData()));
  EXPECT_TRUE(sync.Synced(line.rig.folder.Path().toUtf8().constData()));
  EXPECT_EQ(JournalText(line, "other.sent"), Boot() + "+5\n>5\n");
  EXPECT_EQ(line.engine->GetPrintJournal()->GetOpenCount(3), 0);
  line.job.checkDups = 1;
  for (int record : {3, 5}) {
    CPiece* piece = line.Piece(10 + record, record == 3 ? 2 : 3, QString("K%1").arg(record));
    line.engine->RequestPieceRecord(piece, 10 + record, QString("K%1").arg(record));
    EXPECT_TRUE(piece->m_duplicate) << record;
  }
}

// Where the map cannot be synced as it is read, its marks are not known to be on the
// disk: a record in flight stays in the journal though the map marks it.
TEST(DurableMarks, ARecordInFlightStaysWhereTheMapReadCannotBeSynced) {
  HeldMapSync sync;
  sync.Fail(true);
  RecordLine line(10, Boot() + "+3\n>3\n", false, Map({3}));
  EXPECT_EQ(JournalText(line), Boot() + "+3\n>3\n");
  EXPECT_EQ(line.engine->GetPrintJournal()->GetNotes(3).handed, 1);
}

// The system does not tell the boot of the machine: every note a stored journal leaves
// open counts as in flight, and the start says that the boot is not known, not that the
// machine restarted.
TEST(DurableMarks, ABootThatCannotBeReadIsToldAsUnknown) {
  RecordLine line;
  // Noted under the running boot, never handed over.
  ASSERT_TRUE(line.rig.folder.Write("other.sent", Boot() + "+5\n"));
  struct BootFile {
    BootFile() { CPrintJournal::SetBootIdFile(QStringLiteral("/nonexistent/boot_id")); }
    ~BootFile() { CPrintJournal::SetBootIdFile(QString()); }
  } unknown;
  zvtest::TraceRecorder trace;
  line.engine->SetJob(line.rig.folder.File("other.cjb"));
  CPrintJournal* journal = line.engine->GetPrintJournal();
  EXPECT_FALSE(journal->IsBootKnown());
  EXPECT_EQ(journal->GetNotes(5).unsure, 1);
  EXPECT_TRUE(trace.Contains("Print journal: 1 record was noted for pieces that were never logged, and may have been "
                             "handed to a printer: the boot of the machine is not known (the system does not tell it)"))
      << trace.Lines().join("\n").toStdString();
  EXPECT_FALSE(trace.Contains("restarted"));
  EXPECT_TRUE(JournalText(line, "other.sent").endsWith("@unknown\n"));
}

// The logs are synced by threads of their own: the lines of a good piece reach the disk
// without the engine waiting; a sync that fails stops the line naming each log (and loses
// what was written since the last good sync, as a failed write-back does); the stop goes,
// and "is written again" is said, only once the lines lost are in the file again and a
// sync after that went well.
TEST(DurableMarks, TheLogsAreSyncedBehindTheEngineAndAFailedSyncStopsTheLine) {
  HeldLogSync sync;
  sync.LosePages(true);
  RecordLine line;
  HeldLogSync::Release release(sync);
  zvtest::TraceRecorder trace;
  ASSERT_TRUE(line.LogGood(1, 1));
  for (const char* log : {"job.log", "job.oks"}) {
    const QByteArray path = line.rig.folder.File(log).toUtf8();
    EXPECT_TRUE(zvtest::WaitUntil([&] { return sync.Synced(path.constData()); })) << log;
  }
  sync.Fail(true);
  ASSERT_TRUE(line.LogGood(2, 2));
  // Each log's thread syncs on its own time: both stop the line, in either order.
  const auto unsynced = [&](const QString& what, const char* log) {
    return "The " + what + " \"" + line.rig.folder.File(log) +
           "\" cannot be synced to the disk: Input/output error\nIts lines may be lost to a power cut until it can be "
           "synced again.";
  };
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    const QString shown = line.rig.boxes.Texts().join("\n");
    return shown.contains(unsynced("run log", "job.log")) && shown.contains(unsynced("success log", "job.oks")) &&
           !line.engine->IsEStopActive();
  })) << line.rig.boxes.Texts().join("\n---\n").toStdString();
  EXPECT_EQ(line.engine->GetRunLog()->GetSyncError(), QString::fromLocal8Bit(std::strerror(EIO)));
  // What the failed sync was for is lost from the files.
  EXPECT_TRUE(line.rig.folder.Read("job.oks").contains('\0'));
  sync.Fail(false);
  // Each log's file as it stands when the trace says it is written again.
  std::map<QString, QByteArray> whenSaid;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    for (const char* log : {"job.log", "job.oks"})
      if (!whenSaid.count(log) && trace.Contains(QString(log) + "\" is written again"))
        whenSaid[log] = line.rig.folder.Read(log);
    return whenSaid.size() == 2;
  }));
  EXPECT_EQ(line.engine->GetRunLog()->GetSyncError(), QString());
  for (const auto& [log, bytes] : whenSaid) {
    SCOPED_TRACE(log.toStdString());
    EXPECT_FALSE(bytes.contains('\0'));
    // Both good pieces' lines, whole.
    if (log == "job.log") EXPECT_EQ(bytes.count("PIECE OK\t"), 2);
    else EXPECT_EQ(bytes.count('\n'), 2);
  }
}

// The map's whole save checks its sync: with the map's syncs failing from the start, the
// first mark's save fails as a write does (the line stops naming the map) and the good
// piece's note stays open until the map is written and synced.
TEST(DurableMarks, AWholeSaveWhoseSyncFailsStopsTheLineAndClosesNoNote) {
  HeldMapSync sync;
  sync.Fail(true);
  RecordLine line;
  HeldMapSync::Release release(sync);
  ASSERT_TRUE(line.LogGood(1, 1, true));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() >= 1 && !line.engine->IsEStopActive(); }));
  EXPECT_EQ(line.rig.boxes.Texts()[0],
            "The processed-record map \"" + line.rig.folder.File("job.dup") +
                "\" cannot be written: Input/output error\nThe records logged good are kept and written as soon as it "
                "can be written again.");
  EXPECT_FALSE(JournalText(line).contains("-1\n"));
  EXPECT_FALSE(line.rig.folder.Exists("job.dup"));
  sync.Fail(false);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return JournalText(line).endsWith("-1\n"); })) << JournalText(line).toStdString();
  EXPECT_TRUE(MarkInFile(line.rig.folder.Read("job.dup"), 1));
}

}  // namespace

// The job's files on a disk that fills up or a map that cannot be written, on a headless
// engine: the first failure of a file stops the line once with an E-stop that names it
// (both logs of one piece in one E-stop), pieces logged meanwhile have their lines kept
// in order and written when there is room again, nothing is counted written that is not,
// and the next failure of a file that was written again stops the line again.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <optional>

#include "RecordLine.h"
#include "support/TraceRecorder.h"
#include "tracking/DuplicateChecker.h"
#include "tracking/Log.h"
#include "tracking/SuccessLog.h"

using zvtest::RecordLine;

namespace {

bool LogGood(RecordLine& line, int tag, int record) { return line.LogGood(tag, record); }

QStringList Lines(const QByteArray& bytes) {
  return QString::fromLatin1(bytes).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
}

// The record fields of the success log's lines (date and time masked away).
QStringList SuccessRecords(const RecordLine& line) {
  QStringList out;
  for (const QString& l : Lines(line.rig.folder.Read("job.oks"))) out << l.section('\t', 2, 3);
  return out;
}

TEST(JobFileWrite, AFullDiskStopsTheLineOnceAndTheKeptLinesAreWrittenWhenThereIsRoom) {
  RecordLine line;
  zvtest::TraceRecorder trace;
  ASSERT_TRUE(LogGood(line, 1, 1));
  const QByteArray runLog = line.rig.folder.Read("job.log");
  ASSERT_FALSE(runLog.isEmpty());
  ASSERT_EQ(SuccessRecords(line), QStringList{"K1\t2"});
  bool written = true;
  {
    // Room for the processed-record map (12 bytes), none for the logs.
    zvtest::FileSizeLimit full(16);
    ASSERT_TRUE(full.IsSet());
    for (int r = 2; r <= 4; ++r) ASSERT_TRUE(LogGood(line, r, r));
    CPiece* extra = line.Piece(9, 2, "K9");
    line.engine->RequestPieceRecord(extra, 9, "K9");
    written = line.engine->GetSuccessLog()->WritePiece(extra, line.engine);
    line.engine->SetSlotPiece(2, nullptr);
    delete extra;
    // The E-stop is shown once, naming both logs, while the disk is still full.
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1 && !line.engine->IsEStopActive(); }));
    EXPECT_TRUE(line.engine->GetRunLog()->HasUnwrittenLines());
    EXPECT_EQ(line.rig.folder.Read("job.log"), runLog);
    EXPECT_EQ(SuccessRecords(line), QStringList{"K1\t2"});
  }
  EXPECT_FALSE(written) << "a success line that is not on the disk was reported written";
  const QString box = line.rig.boxes.Texts().value(0);
  EXPECT_EQ(box, "The run log \"" + line.rig.folder.File("job.log") +
                     "\" cannot be written: File too large\nIts lines are kept and written as soon as it can be "
                     "written again.\n\nThe success log \"" +
                     line.rig.folder.File("job.oks") +
                     "\" cannot be written: File too large\nIts lines are kept and written as soon as it can be "
                     "written again.");
  // The map had room: the marks are on the disk.
  EXPECT_EQ(int(quint8(line.rig.folder.Read("job.dup").leftJustified(11, char(0xFF)).at(10))), 0x1E);

  // Room again: the kept lines follow in their order, without a piece being logged.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.engine->GetRunLog()->HasUnwrittenLines() &&
                                             !line.engine->GetSuccessLog()->HasUnwrittenLines(); }, 10000));
  EXPECT_EQ(SuccessRecords(line), (QStringList{"K1\t2", "K2\t3", "K3\t4", "K4\t5", "K9\t10"}));
  const QStringList pieces = Lines(line.rig.folder.Read("job.log")).filter("\tPIECE OK\t");
  ASSERT_EQ(pieces.size(), 4);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(pieces[r - 1].section('\t', 3, 3), QString("K%1").arg(r));
  EXPECT_TRUE(line.rig.folder.Read("job.log").startsWith(runLog));
  EXPECT_TRUE(trace.Contains("job.oks\" is written again"));
  EXPECT_TRUE(trace.Contains("job.log\" is written again"));

  // A later full disk stops the line again.
  {
    zvtest::FileSizeLimit full(16);
    ASSERT_TRUE(LogGood(line, 5, 5));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 2 && !line.engine->IsEStopActive(); }));
  }
}

// The job changes (another job opened, a new one made, the job saved under another name)
// while the disk is full: the lines the logs hold for the earlier job are not dropped
// but written into that job's logs, in order, once there is room.
TEST(JobFileWrite, LinesKeptWhenTheJobChangesAreWrittenWhenThereIsRoom) {
  RecordLine line;
  ASSERT_TRUE(LogGood(line, 1, 1));
  const QByteArray runLog = line.rig.folder.Read("job.log");
  {
    zvtest::FileSizeLimit full(16);
    ASSERT_TRUE(full.IsSet());
    for (int r = 2; r <= 3; ++r) ASSERT_TRUE(LogGood(line, r, r));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1 && !line.engine->IsEStopActive(); }));
    ASSERT_TRUE(line.engine->GetRunLog()->HasUnwrittenLines());
    line.engine->SetJob(line.rig.folder.File("next.cjb"));
    EXPECT_EQ(line.engine->GetHeldLineCount(), 4);  // two pieces, each in both logs
    EXPECT_EQ(line.rig.folder.Read("job.log"), runLog);
  }
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.engine->GetHeldLineCount() == 0; }, 10000));
  EXPECT_EQ(SuccessRecords(line), (QStringList{"K1\t2", "K2\t3", "K3\t4"}));
  EXPECT_TRUE(line.rig.folder.Read("job.log").startsWith(runLog));
  const QStringList pieces = Lines(line.rig.folder.Read("job.log")).filter("\tPIECE OK\t");
  ASSERT_EQ(pieces.size(), 3);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(pieces[r - 1].section('\t', 3, 3), QString("K%1").arg(r));
  // The new job's logs are written as well once there is room.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !line.engine->GetRunLog()->HasUnwrittenLines(); }, 10000));
  EXPECT_TRUE(line.rig.folder.Read("next.log").startsWith("Zentrova Run Log"));
}

// The map file cannot be replaced (its name is taken by a folder, as a folder that
// cannot be written looks to the map): the line stops once naming the map, later marks
// stop it no more, and once the map can be written every mark is in it.
TEST(JobFileWrite, AMapThatCannotBeWrittenStopsTheLineAndItsMarksFollowLater) {
  RecordLine line;
  zvtest::TraceRecorder trace;
  ASSERT_TRUE(LogGood(line, 1, 1));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.folder.Read("job.dup").size() == 12; }));
  ASSERT_TRUE(QFile::remove(line.rig.folder.File("job.dup")));
  ASSERT_TRUE(QDir(line.rig.folder.Path()).mkdir("job.dup"));
  ASSERT_TRUE(LogGood(line, 2, 6));
  ASSERT_TRUE(LogGood(line, 3, 7));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.boxes.Count() == 1 && !line.engine->IsEStopActive(); }));
  EXPECT_TRUE(line.rig.boxes.Texts()[0].startsWith("The processed-record map \"" + line.rig.folder.File("job.dup") +
                                                   "\" cannot be written: "))
      << line.rig.boxes.Texts()[0].toStdString();
  EXPECT_TRUE(line.rig.boxes.Texts()[0].endsWith(
      "\nThe records logged good are kept and written as soon as it can be written again."));
  // The delayed save and the tries after it fail too, without another stop.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return trace.Count("Dupes: cannot write") >= 4; }, 10000));
  EXPECT_EQ(line.rig.boxes.Count(), 1);
  ASSERT_TRUE(QDir(line.rig.folder.Path()).rmdir("job.dup"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.rig.folder.Read("job.dup").size() == 12; }, 10000));
  EXPECT_EQ(int(quint8(line.rig.folder.Read("job.dup")[10])), 0xC2);
  EXPECT_EQ(line.rig.boxes.Count(), 1);
}

}  // namespace

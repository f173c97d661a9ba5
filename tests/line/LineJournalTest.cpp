// The print journal of the real program on a whole line (LineProgram) whose disk holds
// the journal's syncs back: HeldFileSync, put in the program with LD_PRELOAD (HeldSyncs),
// keeps every sync of "line.sent" waiting while the test holds them, so no note of the run
// reaches the disk.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <vector>

#include "HeldSyncs.h"
#include "LineProgram.h"
#include "tracking/PrinterProtocol.h"

using zvline::HeldSyncs;
using zvline::LineProgram;

namespace {

// The journal's syncs are held once the line runs: a start binds the job twice, and a
// journal let go syncs its closing lines, so a hold from the start would hold the start.
// The journal is "line.sent", and written anew through "line.sent.XXXXXX".
constexpr char kJournal[] = ".sent";

}  // namespace

// The line runs slowly for five cycles (a third of a second each, the line's own pace),
// then as fast as it goes for three: the next shift takes the piece at the printer on
// right after the print sensor, before the printer has answered; then it runs as before.
// The disk syncs nothing all the while. A printer puts what it gets on the next piece
// that passes it and nothing tells the program in time when that is, so no record waits
// for its note: no piece is failed, each record reaches the printer once, in the pieces'
// order, every piece is logged good, and each print is counted in the trace as made
// before its note was on the disk.
TEST(LineJournal, NoGoodPieceIsFailedWhenTheLineGetsFasterWhileTheDiskHoldsTheJournalsSyncs) {
  LineProgram line(61);
  ASSERT_TRUE(line.WriteFiles()) << line.Why().toStdString();
  struct statfs fs {};
  if (::statfs(line.folder.Path().toLocal8Bit().constData(), &fs) == 0 &&
      (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC))
    GTEST_SKIP() << "the test's folder lies in memory, where the program never syncs its journal";
  HeldSyncs disk(line, kJournal, line.folder.Path());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  ASSERT_TRUE(disk.Hold());
  int keys = 0;
  const auto read = [&] { return QString("K%1\r\n").arg(++keys, 3, 10, QChar('0')).toLatin1(); };
  QElapsedTimer pace;
  for (int k = 0; k < 5; ++k) {
    if (k > 0) zvtest::WaitUntil([&] { return pace.elapsed() >= 330; }, 1000);  // the line's pace
    pace.start();
    ASSERT_TRUE(line.Cycle(read())) << line.Why().toStdString();
  }
  for (int k = 0; k < 3; ++k) {
    // The shift (the piece at the printer moves on) and the read; the pieces down the line
    // were printed a cycle ago; the print sensor comes last, and the next shift right
    // after it.
    ASSERT_TRUE(line.Enter(read()) && line.WaitPrinterAcknowledged() &&
                line.Sensors({zvline::kDivert, zvline::kDone, zvline::kRemove, zvline::kPrint}))
        << line.Why().toStdString();
  }
  // Four more read pieces, and four unread ones that take every read piece past the done
  // sensor.
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(line.Cycle(k < 4 ? read() : QByteArray())) << line.Why().toStdString();
  ASSERT_TRUE(line.WaitPrinterAcknowledged()) << line.Why().toStdString();

  std::vector<int> tags;
  for (int t = 1; t <= keys; ++t) tags.push_back(t);
  std::vector<int> recordTags;
  for (const auto& m : line.printer.Received())
    if (m.id == PrinterMsg::kRecordData) recordTags.push_back(m.Tag());
  EXPECT_EQ(recordTags, tags);
  EXPECT_TRUE(line.NothingPrintedTwice());
  const QStringList lines = line.RunLogPieceLines();
  for (int k = 1; k <= keys; ++k) {
    const QString key = QString("\tK%1\t").arg(k, 3, 10, QChar('0'));
    const QStringList mine = lines.filter(key);
    ASSERT_EQ(mine.size(), 1) << key.toStdString() << "\n" << lines.join("\n").toStdString();
    EXPECT_TRUE(mine[0].contains("\tPIECE OK\t")) << mine[0].toStdString();
  }
  const QStringList early = line.TraceLinesWith("before its print journal note is on the disk");
  ASSERT_EQ(early.size(), keys) << line.Trace().toStdString();
  EXPECT_TRUE(early.last().contains(QString("(%1 such prints so far)").arg(keys))) << early.last().toStdString();
  EXPECT_FALSE(line.Traced("EStop:")) << line.Trace().toStdString();
  disk.Release();
  EXPECT_TRUE(line.Stop()) << line.Why().toStdString();
}

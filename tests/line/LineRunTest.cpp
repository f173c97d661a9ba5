// A scripted production run of the real program on a whole line: pieces enter on the
// controller's shift sensor, the external reader on its pseudo-terminal reads each one,
// the printer is linked and reports that it prints, the diverter takes the pieces that
// fail, and the run log, success log and result-output text are compared with the
// expected files. The reader's lines are drawn from a seeded generator.
#include <gtest/gtest.h>

#include <QFile>

#include "LineProgram.h"

using zvline::LineProgram;

namespace {

QString Expected(const QString& name) {
  QFile f(QStringLiteral(ZV_TEST_DATA_DIR "/") + name);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("(missing %1)").arg(name);
}

// The reader's line for each piece: a code from the data file or its no-read text.
QByteArrayList ReaderLines(unsigned seed, int count) {
  std::mt19937 random(seed);
  QByteArrayList lines;
  for (int i = 0; i < count; ++i) {
    if (random() % 4 == 0) lines << "NOREAD\r\n";
    else lines << QString("K%1\r\n").arg(int(random() % 20) + 1, 3, 10, QChar('0')).toLatin1();
  }
  return lines;
}

// One scripted run: the reader's lines, the job's key-field settings and what it must
// leave behind (the expected files are "<name>.results.txt", "<name>.runlog.txt",
// "<name>.success.txt" and "<name>.dup.txt").
struct RunCase {
  QString name;
  QByteArrayList reads;
  QByteArray masterExtra;
  int recordsPrinted = 0;  // records the printer received (pieces past it that were good)
};

// Runs the case on line n: eight pieces, then the program is ended as a user ends it,
// and its result texts, run log, success log and processed-record map are compared
// with the expected files.
void RunAndCompare(const RunCase& run, int n) {
  LineProgram line(n);
  ASSERT_TRUE(line.WriteFiles({}, run.masterExtra));
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  for (const QByteArray& r : run.reads) ASSERT_TRUE(line.Cycle(r)) << line.Why().toStdString();
  ASSERT_TRUE(line.WaitResults(int(run.reads.size()))) << line.ResultText().constData();
  // A piece without a good read is diverted at slot 4; a good one is matched to its
  // record, printed at slot 3 and logged at the done sensor of slot 5. After eight pieces
  // four are logged (diverted or done); the four still on the line are cleared and
  // logged at the end.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RunLogPieceLines().size() == 4; }, 10000))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  QString resultText = QString::fromLatin1(line.ResultText());
  resultText.replace('\r', '\n');
  EXPECT_EQ(resultText.toStdString(), Expected(run.name + ".results.txt").toStdString());
  EXPECT_EQ(line.RunLogPieceLines().join('\n').toStdString() + "\n", Expected(run.name + ".runlog.txt").toStdString());
  EXPECT_EQ(line.SuccessLogLines().join('\n').toStdString() + "\n", Expected(run.name + ".success.txt").toStdString());
  // The map of processed records is written at the end: one bit for each record whose
  // piece was logged good.
  EXPECT_EQ(line.ProcessedRecordMapText().toStdString(), Expected(run.name + ".dup.txt").toStdString());
  // Nothing reached the printer twice; each good piece that passed the printer got its
  // record there, the others a blank.
  EXPECT_TRUE(line.NothingPrintedTwice());
  EXPECT_EQ(line.printer.CountReceived(0x10000003), run.recordsPrinted);
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), int(run.reads.size()));
}

TEST(LineRun, ScriptedRunMatchesTheExpectedLogsAndResultTexts) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const unsigned seed = zvline::Seed(2020);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  // K003, K012, K020 and K005 pass the printer.
  RunAndCompare({"scripted", ReaderLines(seed, 8), {}, 4}, 1);
}

// The job checks for duplicates: a record read again while its first piece is still on
// the line (piece 2), and again after that piece was logged good and its record marked
// processed (piece 6), makes a duplicate piece, which is logged failed, gets a blank and
// is diverted; the record's bit is set once.
TEST(LineRun, DuplicateRecordsAreDivertedAndTheirRecordMarkedOnce) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const QByteArrayList reads = {"K007\r\n", "K007\r\n", "K009\r\n", "NOREAD\r\n",
                                "K011\r\n", "K007\r\n", "K013\r\n", "K014\r\n"};
  // Pieces 1 to 6 pass the printer: K007, K009 and K011 get their records.
  RunAndCompare({"duplicates", reads, "CheckDups=1\r\n", 3}, 21);
}

}  // namespace

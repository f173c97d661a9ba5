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

TEST(LineRun, ScriptedRunMatchesTheExpectedLogsAndResultTexts) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  const unsigned seed = zvline::Seed(2020);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  LineProgram line(1);
  ASSERT_TRUE(line.WriteFiles());
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const QByteArrayList reads = ReaderLines(seed, 8);
  for (const QByteArray& r : reads) ASSERT_TRUE(line.Cycle(r)) << line.Why().toStdString();
  ASSERT_TRUE(line.WaitResults(8)) << line.ResultText().constData();
  // A piece without a good read is diverted at slot 4; a good one is matched to its
  // record, printed at slot 3 and logged at the done sensor of slot 5. After eight pieces
  // four are logged (two diverted, two done); the four still on the line are cleared and
  // logged at the end.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return line.RunLogPieceLines().size() == 4; }, 10000))
      << line.Trace().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();

  QString resultText = QString::fromLatin1(line.ResultText());
  resultText.replace('\r', '\n');
  EXPECT_EQ(resultText.toStdString(), Expected("scripted.results.txt").toStdString());
  EXPECT_EQ(line.RunLogPieceLines().join('\n').toStdString() + "\n", Expected("scripted.runlog.txt").toStdString());
  EXPECT_EQ(line.SuccessLogLines().join('\n').toStdString() + "\n", Expected("scripted.success.txt").toStdString());
  // Nothing reached the printer twice; each piece read and matched to its record got that
  // record at the printer (K003, K012, K020 and K005 passed it), unread pieces a blank.
  EXPECT_TRUE(line.NothingPrintedTwice());
  EXPECT_EQ(line.printer.CountReceived(0x10000003), 4);
  EXPECT_EQ(line.TraceCount("New Piece inserted in slot 1"), 8);
}

}  // namespace

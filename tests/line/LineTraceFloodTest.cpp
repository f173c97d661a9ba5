// A controller that floods the running program with valid events on an input no slot uses
// (each traced with its own tick, so no two lines are alike): the trace keeps to its byte
// budget a second, says how much it left out, and the line goes on.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <chrono>

#include "LineProgram.h"
#include "core/DebugTrace.h"

using zvline::LineProgram;

namespace {

TEST(LineTraceFlood, ValidEventsOnAnUnusedInputCannotFillTheDiskThroughTheTrace) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(27);
  ASSERT_TRUE(line.WriteFiles());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  constexpr int kUnusedInput = 77;
  constexpr int kEvents = 60000;
  for (int i = 0; i < kEvents; ++i) ASSERT_TRUE(line.controller.SendMessage(0x2004, {kUnusedInput, 3, 1, 0, 40}));
  ASSERT_TRUE(line.controller.Flush());
  // Every event sent is handled once an event sent after them is traced. A barrier event
  // may itself fall within a second whose budget the flood used up: it is sent again
  // until one is written.
  const QString barrier = QString("(id %1) Triggered").arg(zvline::kBarrier);
  ASSERT_TRUE(zvtest::WaitUntil(
      [&] {
        line.Sensor(zvline::kBarrier);
        return line.Traced(barrier);
      },
      zvline::kLimitMs))
      << line.Why().toStdString();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const QString trace = line.Trace();
  const qint64 size = line.folder.Read("trace.txt").size();
  const int flooded = int(trace.count(QString("(id %1) Triggered").arg(kUnusedInput)));
  // However fast or slow the program took the flood, no second wrote more than the
  // budget (the lines that say what was left out come on top, one a second).
  EXPECT_LE(size, CDebugTrace::kDefaultBytesPerSecond * (qint64(seconds) + 2) + 200 * (qint64(seconds) + 2))
      << "the trace took " << size << " bytes in " << seconds << " s";
  EXPECT_GT(flooded, 0);
  if (flooded < kEvents) {
    const QRegularExpression leftOut(R"(\(\d+ lines of \d+ bytes in one second were not written)");
    EXPECT_TRUE(leftOut.match(trace).hasMatch()) << "lines were left out without a word";
  }
  // The line goes on: a piece still enters.
  ASSERT_TRUE(line.Sensors({zvline::kShift})) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

}  // namespace

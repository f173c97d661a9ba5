// A controller that floods the running program with valid events on an input no slot uses
// (each traced with its own tick, so no two lines are alike): the trace keeps to its byte
// budget a second, says how much it left out, and the line goes on, whether the program
// keeps up with the flood or closes the controller's link for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "LineProgram.h"
#include "core/DebugTrace.h"

using zvline::LineProgram;

namespace {

// The flood's lines in the trace: the offset of each one's tick from the first tick of the
// flood, in the order written.
std::vector<int> FloodOffsets(const QString& trace, int input, int firstTick) {
  const QRegularExpression floodLine(QString(R"(C0:T=(\d{5}) [^\r\n]*\(id %1\) Triggered)").arg(input));
  std::vector<int> offsets;
  for (auto it = floodLine.globalMatch(trace); it.hasNext();)
    offsets.push_back((it.next().captured(1).toInt() - firstTick + 65536) % 65536);
  return offsets;
}

// The lines the trace says it left out, over all its notes.
qint64 LinesSaidLeftOut(const QString& trace) {
  static const QRegularExpression leftOut(R"(\((\d+) lines of \d+ bytes in one second were not written)");
  qint64 lines = 0;
  for (auto it = leftOut.globalMatch(trace); it.hasNext();) lines += it.next().captured(1).toLongLong();
  return lines;
}

// However fast or slow the program takes the flood, and whether or not it cuts the
// controller that sends it (a slow build falls behind it), the trace keeps to its budget
// and says what it left out.
TEST(LineTraceFlood, ValidEventsOnAnUnusedInputCannotFillTheDiskThroughTheTrace) {
  if (!QFileInfo::exists(zvline::ProgramPath())) GTEST_SKIP() << "the program is not built";
  LineProgram line(27);
  ASSERT_TRUE(line.WriteFiles());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(line.Start()) << line.Why().toStdString();
  const int linksBefore = line.controller.ConnectionCount();
  constexpr int kUnusedInput = 77;
  constexpr int kEvents = 60000;
  const int firstTick = line.controller.Tick();
  // The program may close the link while the flood is being written or waits to go out:
  // the rest of the flood is lost with it.
  int sent = 0;
  while (sent < kEvents && line.controller.SendMessage(0x2004, {kUnusedInput, 3, 1, 0, 40})) ++sent;
  if (sent == kEvents) line.controller.Flush();
  // Every event that reached the program is handled once an event sent after them is
  // traced. A barrier event may itself fall within a second whose budget the flood used
  // up, or reach a link the program has closed: it is sent again, a few times a second,
  // until one is written.
  const QString barrier = QString("(id %1) Triggered").arg(zvline::kBarrier);
  QElapsedTimer sinceBarrier;
  ASSERT_TRUE(zvtest::WaitUntil(
      [&] {
        if (!sinceBarrier.isValid() || sinceBarrier.hasExpired(250)) {
          line.Sensor(zvline::kBarrier);
          sinceBarrier.start();
        }
        return line.Traced(barrier);
      },
      zvline::kLimitMs))
      << line.Why().toStdString();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const QString trace = line.Trace();
  const qint64 size = line.folder.Read("trace.txt").size();
  // However fast or slow the program took the flood, no second wrote more than the
  // budget (the lines that say what was left out come on top, one a second).
  EXPECT_LE(size, CDebugTrace::kDefaultBytesPerSecond * (qint64(seconds) + 2) + 200 * (qint64(seconds) + 2))
      << "the trace took " << size << " bytes in " << seconds << " s";
  // The link hands the events on in order and a closed link loses only those after the
  // ones handled: every event up to the last one traced was handled, and each of them that
  // is not in the trace was left out by the budget, which says so.
  const std::vector<int> written = FloodOffsets(trace, kUnusedInput, firstTick);
  ASSERT_FALSE(written.empty()) << "no event of the flood was traced";
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << "the flood's lines are out of order";
  const qint64 leftOut = qint64(written.back()) + 1 - qint64(written.size());
  EXPECT_GE(LinesSaidLeftOut(trace), leftOut) << leftOut << " lines of the flood were left out without a word";
  // A link the program closed was closed for the flood, and said so.
  const bool cut = line.controller.ConnectionCount() > linksBefore;
  EXPECT_TRUE(cut || sent == kEvents) << "only " << sent << " events could be sent, yet the link was not closed";
  if (cut) {
    EXPECT_TRUE(trace.contains("I/O Controller 1: it sends more messages than the program can read!"))
        << "the controller's link was closed for another reason";
  }
  std::cout << "the program handled " << written.back() + 1 << " of " << sent << " events sent of " << kEvents
            << ", the trace left out "
            << leftOut << " of their lines; the link was " << (cut ? "" : "not ") << "closed\n";
  // The line goes on: a piece still enters.
  ASSERT_TRUE(line.Sensors({zvline::kShift})) << line.Why().toStdString();
  ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
}

}  // namespace

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DebugTrace.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"

namespace {

QList<QByteArray> FileLines(const QByteArray& content) {
  // Lines end with "\r\n"; keep each line end with its line.
  QList<QByteArray> lines;
  int start = 0;
  while (start < content.size()) {
    int end = content.indexOf("\r\n", start);
    if (end < 0) {
      lines << content.mid(start);
      break;
    }
    lines << content.mid(start, end + 2 - start);
    start = end + 2;
  }
  return lines;
}

struct ProgramTraceGuard {
  ~ProgramTraceGuard() { CDebugTrace::DeleteProgramTrace(); }
};

}  // namespace

TEST(DebugTrace, ProgramTraceWritesHeaderAndMaskLineToFile) {
  zvtest::TempProgramFolder folder;
  ProgramTraceGuard guard;
  CDebugTrace* trace = CDebugTrace::CreateProgramTrace(0x120, false, folder.Path() + "/", "trace.txt");
  ASSERT_EQ(CDebugTrace::Get(), trace);
  EXPECT_TRUE(trace->IsActive());
  const QList<QByteArray> lines = FileLines(folder.Read("trace.txt"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(QRegularExpression(R"(^Current Time: \d\d/\d\d/\d\d - \d\d:\d\d:\d\d\r\n$)")
                  .match(QString::fromLatin1(lines[0]))
                  .hasMatch())
      << lines[0].constData();
  EXPECT_EQ(lines[1], QByteArray("Debug Mask = 288 (0x120)\r\n"));
  EXPECT_EQ(lines[2], QByteArray("File opened: " + folder.File("trace.txt").toLocal8Bit() + "\r\n"));
  CDebugTrace::DeleteProgramTrace();
  EXPECT_EQ(CDebugTrace::Get(), nullptr);
}

TEST(DebugTrace, LineEndsAreNormalisedAndLongLinesCut) {
  zvtest::TempProgramFolder folder;
  CDebugTrace trace;
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  const QByteArray header = folder.Read("t.txt");
  struct Case {
    const char* text;
    QByteArray written;
  } cases[] = {
      {"abc\n\n  ", "abc\r\n"},     // trailing line feeds and blanks become one line end
      {"abc", "abc\r\n"},           // a line end is added
      {"x\r\n", "x\r\n"},           // an existing one is kept once
      {"a", "a"},                   // a line shorter than 2 characters is left alone
      {"  lead", "  lead\r\n"},     // leading blanks stay
      {"\n\n", "\r\n"},             // nothing but line ends: one line end
  };
  QByteArray expected = header;
  for (const Case& c : cases) {
    trace.Printf(ZV_TRACE_ERROR, "%s", c.text);
    expected += c.written;
  }
  const std::string longText(3000, 'x');
  trace.Printf(ZV_TRACE_ERROR, "%s", longText.c_str());
  expected += QByteArray(1021, 'x') + "\r\n";  // cut to the 1023-byte line buffer
  EXPECT_EQ(folder.Read("t.txt"), expected);
}

TEST(DebugTrace, MaskFiltersOnlyTheSpyWindowAndStampsWhenAsked) {
  zvtest::TempProgramFolder folder;
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace(&window);
  EXPECT_FALSE(trace.IsActive());  // a new trace is inactive whatever window it got
  trace.Printf(ZV_TRACE_ERROR, "before activation");
  EXPECT_TRUE(window.Lines().isEmpty());

  trace.SetActive(true);
  trace.SetCategoryMask(0x001);
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  window.ClearText();
  trace.Printf(0x100, "tcp line %d\n", 1);
  trace.Printf(0x001, "error line %d\n", 2);
  EXPECT_EQ(window.Lines(), QStringList{"error line 2\r\n"});
  const QByteArray file = folder.Read("t.txt");
  EXPECT_TRUE(file.endsWith("tcp line 1\r\nerror line 2\r\n")) << file.constData();

  trace.SetTimestamps(true);
  trace.Printf(0x001, "stamped");
  const QString last = window.Lines().last();
  EXPECT_TRUE(QRegularExpression(R"(^\d{4}\.\d{4}: stamped\r\n$)").match(last).hasMatch()) << last.toStdString();

  trace.SetActive(false);
  trace.Printf(0x001, "inactive");
  EXPECT_FALSE(folder.Read("t.txt").contains("inactive"));
}

TEST(DebugTrace, SecondOpenFileIsRefusedAndFirstFileStaysOpen) {
  zvtest::TempProgramFolder folder;
  CDebugTrace trace;
  ASSERT_TRUE(trace.OpenFile(folder.File("first.txt")));
  EXPECT_FALSE(trace.OpenFile(folder.File("second.txt")));
  EXPECT_FALSE(folder.Exists("second.txt"));
  trace.Printf(ZV_TRACE_INFO, "after");
  const QByteArray first = folder.Read("first.txt");
  EXPECT_TRUE(first.contains("File already open: " + folder.File("first.txt").toLocal8Bit() + "\r\n"));
  EXPECT_TRUE(first.endsWith("after\r\n"));
}

TEST(DebugTrace, FailedOpenIsReportedInTheTraceAndWindowGoesOn) {
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace(&window);
  trace.SetActive(true);
  EXPECT_FALSE(trace.OpenFile("/nonexistent-folder-zv/trace.txt"));
  ASSERT_EQ(window.Lines().size(), 1);
  EXPECT_TRUE(window.Lines()[0].startsWith("Error opening file: "));
  trace.Printf(ZV_TRACE_INFO, "still here");
  EXPECT_EQ(window.Lines().last(), "still here\r\n");
}

TEST(DebugTrace, WithoutWindowOrFileNothingIsWritten) {
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace;  // the finder finds no spy window
  EXPECT_FALSE(trace.IsActive());
  trace.Printf(ZV_TRACE_ERROR, "lost");
  trace.LogMask();
  EXPECT_FALSE(trace.IsActive());
  // The finder is how a spy window started later is found.
  CDebugTrace::SetSpyWindowFinder([&window] { return &window; });
  EXPECT_TRUE(trace.AttachSpyWindow());
  CDebugTrace::SetSpyWindowFinder({});
  EXPECT_TRUE(trace.IsActive());
  trace.Printf(ZV_TRACE_ERROR, "seen");
  EXPECT_EQ(window.Lines(), QStringList{"seen\r\n"});
  // Close keeps the trace active only while its window lives.
  trace.Close();
  EXPECT_TRUE(trace.IsActive());
  window.SetAlive(false);
  trace.Close();
  EXPECT_FALSE(trace.IsActive());
}

TEST(DebugTrace, RestartEmptiesFileAndWindowKeepingActiveFlag) {
  zvtest::TempProgramFolder folder;
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace(&window);
  trace.SetActive(true);
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  trace.Printf(ZV_TRACE_ERROR, "old line");
  trace.Restart();
  EXPECT_TRUE(trace.IsActive());
  EXPECT_TRUE(window.Lines().isEmpty());
  EXPECT_FALSE(folder.Read("t.txt").contains("old line"));
  EXPECT_TRUE(folder.Read("t.txt").startsWith("Current Time: "));
  trace.Printf(ZV_TRACE_ERROR, "new line");
  EXPECT_TRUE(folder.Read("t.txt").endsWith("new line\r\n"));
}

TEST(DebugTrace, LinesFromSeveralThreadsNeverInterleave) {
  zvtest::TempProgramFolder folder;
  CDebugTrace trace;
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  const int kThreads = 4, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&trace, t] {
      for (int i = 0; i < kLines; ++i) trace.Printf(ZV_TRACE_ERROR, "thread %d line %04d %s\n", t, i, "payload-payload");
    });
  for (auto& th : threads) th.join();
  const QList<QByteArray> lines = FileLines(folder.Read("t.txt"));
  ASSERT_EQ(lines.size(), 3 + kThreads * kLines);
  const QRegularExpression whole(R"(^thread \d line \d{4} payload-payload\r\n$)");
  for (int i = 3; i < lines.size(); ++i)
    ASSERT_TRUE(whole.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].constData();
}

// A peer that repeats one message thousands of times must not fill the disk through the
// trace: the same text is written a few times per second, the copies left out are
// counted in a line of their own once the second is over, and other lines go on.
TEST(DebugTrace, RepeatedLinesAreLimitedPerSecondAndTheRestCounted) {
  zvtest::TempProgramFolder folder;
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace(&window);
  trace.SetActive(true);
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  constexpr int kRepeats = 5000;
  for (int i = 0; i < kRepeats; ++i) {
    trace.Printf(ZV_TRACE_PRINTER, "PrintStatus Msg: %d\n", 1);
    if (i % 1000 == 0) trace.Printf(ZV_TRACE_PRINTER, "other line %d", i);
  }
  const QByteArray flood = "PrintStatus Msg: 1\r\n";
  auto written = [&] { return int(FileLines(folder.Read("t.txt")).count(flood)); };
  EXPECT_GE(written(), CDebugTrace::kRepeatsPerSecond);
  EXPECT_LT(written(), kRepeats / 10) << "the repeats were written";
  for (int i = 0; i < kRepeats; i += 1000)
    EXPECT_TRUE(folder.Read("t.txt").contains("other line " + QByteArray::number(i) + "\r\n")) << i;
  // Once the second is over the next line brings the count of what was left out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  trace.Printf(ZV_TRACE_ERROR, "later");
  const QRegularExpression summary(
      R"(^\(([0-9]+) more copies of this line in one second were not written: PrintStatus Msg: 1\)\r\n$)");
  int leftOut = 0;
  for (const QByteArray& l : FileLines(folder.Read("t.txt"))) {
    const auto m = summary.match(QString::fromLatin1(l));
    if (m.hasMatch()) leftOut += m.captured(1).toInt();
  }
  EXPECT_EQ(written() + leftOut, kRepeats) << "every copy is either written or counted";
  EXPECT_TRUE(folder.Read("t.txt").endsWith("later\r\n"));
  EXPECT_LT(window.Lines().count(QString::fromLatin1(flood)), kRepeats / 10);
}

TEST(DebugTrace, ZvTracefWritesNothingWithoutProgramTrace) {
  CDebugTrace::DeleteProgramTrace();
  ZvTracef(ZV_TRACE_ERROR, "nobody listens %d", 1);  // must simply do nothing
  zvtest::TraceRecorder rec;
  ZvTracef(ZV_TRACE_ERROR, "heard %d", 2);
  EXPECT_EQ(rec.Lines(), QStringList{"heard 2\r\n"});
}

namespace {
// A spy window whose AppendText, once armed, holds the writing thread until released, so
// a line can be caught half-written.
class BlockingSpyWindow : public IDebugSpyWindow {
 public:
  bool IsWindow() const override { return true; }
  void AppendText(const QString&) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_armed) return;
    m_inside = true;
    m_cv.wait(lock, [this] { return m_released; });
  }
  void ClearText() override {}
  void Arm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
  }
  bool Inside() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inside;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_armed = false;
  bool m_inside = false;
  bool m_released = false;
};
}  // namespace

TEST(DebugTrace, ProgramTraceIsNotDeletedUnderAThreadWritingALine) {
  ProgramTraceGuard guard;
  BlockingSpyWindow window;
  CDebugTrace::SetSpyWindowFinder([&window]() -> IDebugSpyWindow* { return &window; });
  CDebugTrace::CreateProgramTrace(ZV_TRACE_ALL, false, QString(), QString());
  CDebugTrace::SetSpyWindowFinder({});
  window.Arm();
  std::thread writer([] { ZvTracef(ZV_TRACE_ERROR, "line from a worker"); });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return window.Inside(); }));
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    CDebugTrace::DeleteProgramTrace();
    deleted = true;
  });
  // The trace the worker is writing through stays published (and alive) until its line
  // is done: deletion waits for every writer that already holds it.
  EXPECT_FALSE(zvtest::WaitUntil([&] { return deleted.load() || CDebugTrace::Get() == nullptr; }, 300));
  window.Release();
  writer.join();
  deleter.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_EQ(CDebugTrace::Get(), nullptr);
}

// A peer's flood of valid but distinct lines (each with its own counter, so repeat
// suppression cannot fold them) is held to the trace's byte budget: what goes beyond a
// second's budget is left out and counted in a line of its own, and every line is either
// written or counted.
TEST(DebugTrace, AFloodOfDistinctLinesIsHeldToTheByteBudget) {
  zvtest::TempProgramFolder folder;
  zvtest::RecordingSpyWindow window;
  CDebugTrace trace(&window);
  trace.SetActive(true);
  constexpr qint64 kBudget = 4096;
  trace.SetBytesPerSecond(kBudget);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  const qint64 header = folder.Read("t.txt").size();
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) trace.Printf(ZV_TRACE_CONTROLLER, "C1 input 14 changed (event %d)\n", i);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  trace.Close();  // says what the last second left out
  const QByteArray content = folder.Read("t.txt");
  const QRegularExpression event(R"(^C1 input 14 changed \(event \d+\)\r\n$)");
  const QRegularExpression summary(
      R"(^\(([0-9]+) lines of ([0-9]+) bytes in one second were not written: the trace writes at most 4096 bytes a second\)\r\n$)");
  int written = 0, leftOut = 0, summaries = 0;
  qint64 eventBytes = 0;
  for (const QByteArray& l : FileLines(content)) {
    if (event.match(QString::fromLatin1(l)).hasMatch()) {
      ++written;
      eventBytes += l.size();
    } else if (const auto m = summary.match(QString::fromLatin1(l)); m.hasMatch()) {
      leftOut += m.captured(1).toInt();
      ++summaries;
    }
  }
  EXPECT_GT(leftOut, 0) << "nothing of the flood was left out";
  EXPECT_EQ(written + leftOut, kLines) << "every line is either written or counted";
  // However long the loop took, no second wrote more than its budget.
  EXPECT_LE(header + eventBytes, kBudget * (qint64(seconds) + 2));
  EXPECT_LE(summaries, int(seconds) + 2);
  EXPECT_LT(window.Lines().size(), kLines / 10) << "the spy window took the whole flood";
}

// The trace file has a size bound: a line that would take it beyond rolls it over (the
// full file keeps its lines under the rolled name, a new file goes on), so the disk never
// holds more than two files' bound. No line is lost at the roll.
TEST(DebugTrace, TheFileRollsOverAtItsBoundWithoutLosingALine) {
  zvtest::TempProgramFolder folder;
  CDebugTrace trace;
  constexpr qint64 kBound = 8192;
  trace.SetMaxFileBytes(kBound);
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  constexpr int kLines = 1500;  // about 45 KB: several rolls
  for (int i = 0; i < kLines; ++i) trace.Printf(ZV_TRACE_ERROR, "printer status %05d", i);
  const QString current = folder.File("t.txt");
  const QString rolled = CDebugTrace::RolledFilePath(current);
  ASSERT_EQ(rolled, current + ".1");
  const QByteArray now = folder.Read("t.txt");
  const QByteArray before = folder.Read("t.txt.1");
  EXPECT_LE(now.size(), kBound);
  EXPECT_LE(before.size(), kBound);
  EXPECT_GT(before.size(), kBound / 2);
  const QList<QByteArray> nowLines = FileLines(now);
  const QList<QByteArray> beforeLines = FileLines(before);
  ASSERT_GE(nowLines.size(), 2);
  ASSERT_GE(beforeLines.size(), 2);
  EXPECT_EQ(nowLines.first(), "(The trace goes on here; its earlier lines are in " + rolled.toLocal8Bit() + ")\r\n");
  EXPECT_EQ(nowLines.last(), QByteArray("printer status 01499\r\n"));
  // The rolled file ends with the line just before the new file's first one.
  const int firstNow = nowLines[1].mid(15, 5).toInt();
  EXPECT_EQ(beforeLines.last(), QByteArray("printer status ") + QByteArray::number(firstNow - 1).rightJustified(5, '0') +
                                    "\r\n");
}

// Bytes a peer sent reach the trace escaped, never raw: control characters (C1 ones too),
// bidirectional controls, line separators, invisible format characters and bytes that are
// no UTF-8 as "\xNN", carriage returns as "\r", whole UTF-8 characters, tabs and line
// feeds as they are.
TEST(DebugTrace, PeerBytesAreWrittenEscaped) {
  zvtest::TempProgramFolder folder;
  CDebugTrace trace;
  ASSERT_TRUE(trace.OpenFile(folder.File("t.txt")));
  const QByteArray header = folder.Read("t.txt");
  struct Case {
    QByteArray sent;
    QByteArray written;
  } cases[] = {
      {"ok\x01\x1B[2Jend", "ok\\x01\\x1B[2Jend\r\n"},        // terminal controls
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC\r\n"},  // whole UTF-8 characters
      {"\xFF\xFE ab", "\\xFF\\xFE ab\r\n"},                  // no UTF-8
      {"cut \xC3", "cut \\xC3\r\n"},                         // a character cut short
      {"\xED\xA0\x80 s", "\\xED\\xA0\\x80 s\r\n"},             // a surrogate
      {"\xC0\xAF over", "\\xC0\\xAF over\r\n"},                // an overlong form
      {"a\tb\x7F", "a\tb\\x7F\r\n"},                         // tab kept, DEL escaped
      // C1 controls, U+0080 to U+009F (U+009B is a terminal's command start, as ESC [);
      // U+00A0 after them is text.
      {"x\xC2\x9B" "2Jy", "x\\xC2\\x9B2Jy\r\n"},
      {"\xC2\x80|\xC2\x9F|\xC2\xA0", "\\xC2\\x80|\\xC2\\x9F|\xC2\xA0\r\n"},
      // Bidirectional embeddings and overrides U+202A to U+202E, isolates U+2066 to
      // U+2069, marks U+200E, U+200F and U+061C, and the line and paragraph separators
      // U+2028 and U+2029; their neighbours U+2027, U+202F, U+200A and U+061B are text.
      {"ok \xE2\x80\xAE" "cba", "ok \\xE2\\x80\\xAEcba\r\n"},
      {"\xE2\x80\xAA|\xE2\x80\xAD|\xE2\x80\xA8|\xE2\x80\xA9",
       "\\xE2\\x80\\xAA|\\xE2\\x80\\xAD|\\xE2\\x80\\xA8|\\xE2\\x80\\xA9\r\n"},
      {"\xE2\x81\xA6|\xE2\x81\xA9|\xE2\x80\x8E|\xE2\x80\x8F|\xD8\x9C",
       "\\xE2\\x81\\xA6|\\xE2\\x81\\xA9|\\xE2\\x80\\x8E|\\xE2\\x80\\x8F|\\xD8\\x9C\r\n"},
      {"\xE2\x80\xA7|\xE2\x80\xAF|\xE2\x80\x8A|\xD8\x9B", "\xE2\x80\xA7|\xE2\x80\xAF|\xE2\x80\x8A|\xD8\x9B\r\n"},
      // Invisible format characters, which hide text from whoever reads the trace: the
      // zero width space, non-joiner and joiner U+200B to U+200D, the word joiner U+2060,
      // the byte order mark U+FEFF, the soft hyphen U+00AD, the Mongolian vowel separator
      // U+180E and the interlinear annotation marks U+FFF9 to U+FFFB.
      {"E\xE2\x80\x8BStop|\xE2\x80\x8C|\xE2\x80\x8D|\xE2\x81\xA0|\xEF\xBB\xBF",
       "E\\xE2\\x80\\x8BStop|\\xE2\\x80\\x8C|\\xE2\\x80\\x8D|\\xE2\\x81\\xA0|\\xEF\\xBB\\xBF\r\n"},
      {"\xC2\xAD|\xE1\xA0\x8E|\xEF\xBF\xB9|\xEF\xBF\xBB",
       "\\xC2\\xAD|\\xE1\\xA0\\x8E|\\xEF\\xBF\\xB9|\\xEF\\xBF\\xBB\r\n"},
      // Tag characters U+E0000 to U+E007F (a text spelt in them is not shown at all).
      {"a\xF3\xA0\x80\x80|\xF3\xA0\x81\x81|\xF3\xA0\x81\xBF",
       "a\\xF3\\xA0\\x80\\x80|\\xF3\\xA0\\x81\\x81|\\xF3\\xA0\\x81\\xBF\r\n"},
      // Their neighbours are text: U+00AC, U+00AE, U+1810, U+205F, U+FEFC, U+FFFC, and
      // among the four-byte characters U+E1000 just after the ignorable block and U+1F600.
      {"\xC2\xAC|\xC2\xAE|\xE1\xA0\x90|\xE2\x81\x9F|\xEF\xBB\xBC|\xEF\xBF\xBC|\xF3\xA1\x80\x80|\xF0\x9F\x98\x80",
       "\xC2\xAC|\xC2\xAE|\xE1\xA0\x90|\xE2\x81\x9F|\xEF\xBB\xBC|\xEF\xBF\xBC|\xF3\xA1\x80\x80|\xF0\x9F\x98\x80\r\n"},
      // A carriage return inside the text (a terminal would start the line again and write
      // over it); the program's own line feeds (texts it joins) stay, and the line ends the
      // text ends with become the line's end.
      {"Unrecognized MsgId AB\rFORGED EStop: fake line", "Unrecognized MsgId AB\\rFORGED EStop: fake line\r\n"},
      {"\r\rlead\r\n", "\\r\\rlead\r\n"},
      {"x\r\ny\n", "x\\r\ny\r\n"},
      {"Camera 1 is not connected\nOne or more rules", "Camera 1 is not connected\nOne or more rules\r\n"},
  };
  QByteArray expected = header;
  for (const Case& c : cases) {
    trace.Printf(ZV_TRACE_RECORD_SERVER, "%s", c.sent.constData());
    expected += c.written;
  }
  EXPECT_EQ(folder.Read("t.txt"), expected);
  // Received bytes escaped whole, line ends and NULs included.
  EXPECT_EQ(ZvTraceEscape(QByteArray("R,1\r\n\0x", 7), true), QByteArray("R,1\\r\\n\\x00x"));
  EXPECT_EQ(ZvTraceEscape(QByteArray("a\r\nb"), false), QByteArray("a\r\nb"));
  EXPECT_EQ(ZvTraceEscape(QByteArray("R\xC2\x9B\r\n"), true), QByteArray("R\\xC2\\x9B\\r\\n"));
  // Text from outside (a peer's message, a reader's read, a data file's field) as trace
  // calls take it: its line feeds escaped too, so that it cannot start a line of its own.
  EXPECT_EQ(ZvTraceText(QStringLiteral("K1\nFORGED EStop: fake line")), QByteArray("K1\\nFORGED EStop: fake line"));
  EXPECT_EQ(ZvTraceText(QStringLiteral("K1\r\nFORGED\r\n")), QByteArray("K1\\r\\nFORGED\\r\\n"));
  EXPECT_EQ(ZvTraceText(QString::fromUtf8("caf\xC3\xA9\x1B[2J\xE2\x80\x8B")),
            QByteArray("caf\xC3\xA9\\x1B[2J\\xE2\\x80\\x8B"));
}

// Every format character (category Cf), not only the best known, and the characters that
// show as nothing (the Hangul fillers, the combining grapheme joiner, variation selectors,
// the blank Braille pattern) are written escaped, in the trace and in a quoted text alike;
// visible characters beside them are text.
TEST(DebugTrace, EveryFormatCharacterAndFillerIsEscaped) {
  const char32_t hidden[] = {
      0x034F,   // combining grapheme joiner
      0x3164,   // Hangul filler
      0x2062,   // invisible times (Cf)
      0x2061, 0x2063, 0x2064, 0x206A, 0x206F,  // function application, invisible separator and plus, deprecated formats
      0x2065,   // reserved, default ignorable
      0x115F, 0x1160, 0xFFA0,  // Hangul choseong, jungseong and halfwidth fillers
      0x2800,   // blank Braille pattern
      0x17B4, 0x17B5,          // Khmer inherent vowels
      0x180B, 0x180F,          // Mongolian free variation selectors
      0xFE00, 0xFE0F, 0xE0100, 0xE01EF,  // variation selectors
      0xFFF0, 0xFFF8,          // reserved specials
      0x0600, 0x06DD, 0x070F, 0x08E2,  // Arabic and Syriac format characters
      0x110BD, 0x1BCA0, 0x1D173, 0x1D17A,  // Kaithi number sign, shorthand and musical formats
      0xE0001, 0xE007F, 0xE0080, 0xE0FFF,  // tags and the rest of their reserved block
  };
  for (const char32_t code : hidden) {
    const QString text = QStringLiteral("a") + QString::fromUcs4(&code, 1) + QStringLiteral("b");
    QByteArray escaped;
    for (const char b : QString::fromUcs4(&code, 1).toUtf8()) escaped += QByteArray("\\x") + QByteArray::number(uchar(b), 16).toUpper();
    EXPECT_EQ(ZvTraceText(text), "a" + escaped + "b") << std::hex << unsigned(code);
    EXPECT_EQ(ZvQuotedText(text), QString::fromLatin1("a" + escaped + "b")) << std::hex << unsigned(code);
  }
  const char32_t shown[] = {0x0350, 0x3165, 0x1161, 0xFFA1, 0x2801, 0xFE10, 0x17B6, 0x1810, 0x06DE, 0xE1000, 0x1F600};
  for (const char32_t code : shown) {
    const QString text = QString::fromUcs4(&code, 1);
    EXPECT_EQ(ZvTraceText(text), text.toUtf8()) << std::hex << unsigned(code);
  }
}

// Text from outside quoted inside one of the program's own texts (an E-stop's, a file
// fault's): on one line, its line ends and invisible characters written visibly, so that
// in the trace and in the message box alike only the program's own line breaks start
// lines; everything a reader should see as it is stays.
TEST(DebugTrace, QuotedTextStaysOnOneLine) {
  struct Case {
    QString text;
    QString quoted;
  } cases[] = {
      {QStringLiteral("K1\nFORGED EStop: fake"), QStringLiteral("K1\\nFORGED EStop: fake")},
      {QStringLiteral("K1\r\nFORGED\r"), QStringLiteral("K1\\r\\nFORGED\\r")},
      // NEL, the line separator and the paragraph separator (a message box breaks lines at
      // each) and a zero width space.
      {QStringLiteral("a") + QChar(0x0085) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c") +
           QChar(0x2029) + QStringLiteral("d") + QChar(0x200B),
       QStringLiteral("a\\xC2\\x85b\\xE2\\x80\\xA8c\\xE2\\x80\\xA9d\\xE2\\x80\\x8B")},
      {QStringLiteral("ESC\x1B[2J"), QStringLiteral("ESC\\x1B[2J")},
      // Kept: letters of any script, the euro sign, a tab, quotes, backslashes, empty text.
      {QString::fromUtf8("caf\xC3\xA9 301,00 \xE2\x82\xAC \xC5\x93\t\"x\\y\""),
       QString::fromUtf8("caf\xC3\xA9 301,00 \xE2\x82\xAC \xC5\x93\t\"x\\y\"")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZvQuotedText(c.text), c.quoted) << c.text.toStdString();
    // The trace writes a quoted text as it stands: nothing in it is escaped twice.
    EXPECT_EQ(ZvTraceText(ZvQuotedText(c.text)), c.quoted.toUtf8());
  }
}

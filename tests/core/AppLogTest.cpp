// The typed application log: colours per type, the queue of lines logged before the log
// window exists, the time-stamp prefix, the debug log file and the Debug dialog switches.
#include <gtest/gtest.h>

#include <QDir>

#include "core/AppCore.h"
#include "support/TestSupport.h"

namespace {

struct Line {
  QString text;
  ZvRgb textColour;
  ZvRgb backColour;
};

class RecordingLogWindow : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb t, ZvRgb b) override { lines.push_back({text, t, b}); }
  void FlagLogTab(int type) override { flags.push_back(type); }
  QStringList Texts() const {
    QStringList out;
    for (const Line& l : lines) out << l.text;
    return out;
  }
  std::vector<Line> lines;
  std::vector<int> flags;
};

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override { app.SetProgramFolder(folder.Path()); }
  QStringList FileLines() const {
    QStringList l = QString::fromUtf8(folder.Read("ZentrovaLogFile.txt")).split("\r\n");
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
  }
  zvtest::TempProgramFolder folder;
  KovAppCore app;
  RecordingLogWindow window;
};

TEST(AppLogColours, LineAndTabColoursPerType) {
  struct Case {
    int type;
    ZvRgb lineText, lineBack, tabText, tabBack;
  };
  const Case cases[] = {
      {0, ZvRGB(0, 0, 0), ZvRGB(255, 255, 255), ZvRGB(255, 255, 255), ZvRGB(0, 0, 0)},
      {1, ZvRGB(0, 0, 0), ZvRGB(128, 232, 128), ZvRGB(0, 0, 0), ZvRGB(128, 232, 128)},
      {2, ZvRGB(0, 0, 0), ZvRGB(185, 185, 255), ZvRGB(255, 255, 255), ZvRGB(0, 0, 255)},
      {3, ZvRGB(0, 0, 0), ZvRGB(255, 164, 164), ZvRGB(0, 0, 0), ZvRGB(255, 0, 0)},
      {7, ZvRGB(0, 0, 0), ZvRGB(255, 255, 255), ZvRGB(255, 255, 255), ZvRGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ZvRgb t = 1, b = 1;
    KovAppCore::GetLogLineColors(c.type, t, b);
    EXPECT_EQ(t, c.lineText);
    EXPECT_EQ(b, c.lineBack);
    KovAppCore::GetLogTabColors(c.type, t, b);
    EXPECT_EQ(t, c.tabText);
    EXPECT_EQ(b, c.tabBack);
  }
}

TEST_F(AppLogTest, FrontsGiveTheirTypeAndMarkTheTab) {
  app.SetLogWindow(&window);
  app.Log("plain");
  app.LogNoticeF("notice %d", 1);
  app.LogWarningF("warn %s", "x");
  app.LogErrorF("err %.1f", 2.5);
  app.LogError("error");
  app.LogTypedF(1, "typed %d", 7);
  app.LogColoredF(ZvRGB(10, 20, 30), false, "coloured");
  app.LogWarningResF(40077, 12);  // "Field %d"
  EXPECT_EQ(window.Texts(),
            QStringList({"plain", "notice 1", "warn x", "err 2.5", "error", "typed 7", "coloured", "Field 12"}));
  EXPECT_EQ(window.flags, std::vector<int>({0, 1, 2, 3, 3, 1, 2}));
  EXPECT_EQ(window.lines[2].backColour, ZvRGB(185, 185, 255));
  EXPECT_EQ(window.lines[6].textColour, ZvRGB(0, 0, 0));
  EXPECT_EQ(window.lines[6].backColour, ZvRGB(10, 20, 30));
}

TEST_F(AppLogTest, EarlyLinesComeFirstAndInOrder) {
  app.Log("one");
  app.LogWarningF("two");
  app.LogError("three");
  EXPECT_EQ(app.PendingLogCount(), 3);
  EXPECT_TRUE(window.lines.empty());
  app.SetLogWindow(&window);
  // The next line drains the queue before it is shown itself.
  app.LogNoticeF("four");
  EXPECT_EQ(window.Texts(), QStringList({"one", "two", "three", "four"}));
  EXPECT_EQ(window.flags, std::vector<int>({0, 2, 3, 1}));
  EXPECT_EQ(window.lines[1].backColour, ZvRGB(185, 185, 255));
  EXPECT_EQ(app.PendingLogCount(), 0);
}

TEST_F(AppLogTest, ExplicitFlushShowsTheQueueOnce) {
  app.Log("a");
  app.Log("b");
  app.SetLogWindow(&window);
  app.FlushPendingLog();
  app.FlushPendingLog();
  EXPECT_EQ(window.Texts(), QStringList({"a", "b"}));
}

TEST_F(AppLogTest, MultiLineTextShowsEachLineWithItsPrefixAndMarksTheTabOnce) {
  CDebugOptions o;
  o.timestampLog = true;
  app.ApplyDebugOptions(o);
  app.SetLogWindow(&window);
  CPerfTime stamp = app.GetStartStamp();
  stamp.SetValue(stamp.GetValue() + 2500000000LL);
  app.LogStamped(2, stamp, "first\nsecond\nthird");
  EXPECT_EQ(window.Texts(), QStringList({"2.5000: first", "2.5000: second", "2.5000: third"}));
  EXPECT_EQ(window.flags, std::vector<int>({2}));
}

TEST_F(AppLogTest, EarlyLinesReachTheDebugFileExactlyOnce) {
  CDebugOptions o;
  o.toFile = true;
  ASSERT_TRUE(app.ApplyDebugOptions(o));
  app.Log("early 1");
  app.LogError("early 2\nmore");
  EXPECT_EQ(FileLines(), QStringList({"early 1", "early 2", "more"}));
  app.SetLogWindow(&window);
  app.Log("late");
  EXPECT_EQ(window.Texts(), QStringList({"early 1", "early 2", "more", "late"}));
  EXPECT_EQ(FileLines(), QStringList({"early 1", "early 2", "more", "late"}));
}

TEST_F(AppLogTest, DebugFileIsEmptiedWhenOpenedAndClosedWhenSwitchedOff) {
  ASSERT_TRUE(folder.Write("ZentrovaLogFile.txt", "old line\r\n"));
  CDebugOptions o;
  o.toFile = true;
  ASSERT_TRUE(app.ApplyDebugOptions(o));
  EXPECT_EQ(app.GetDebugLogFilePath(), folder.File("ZentrovaLogFile.txt"));
  app.Log("new");
  o.toFile = false;
  app.ApplyDebugOptions(o);
  EXPECT_FALSE(app.IsDebugLogFileOpen());
  app.Log("not written");
  EXPECT_EQ(FileLines(), QStringList({"new"}));
}

TEST_F(AppLogTest, DebugFileThatCannotBeOpenedIsReportedAndTheBoxCleared) {
  zvtest::ScriptedMessageBox boxes;
  app.SetProgramFolder(folder.File("no/such/folder"));
  CDebugOptions o;
  o.toFile = true;
  EXPECT_FALSE(app.ApplyDebugOptions(o));
  EXPECT_FALSE(app.IsDebugLogFileOpen());
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts()[0],
            QString("Unable to open log file:\n\n\"%1\"").arg(folder.File("no/such/folder/ZentrovaLogFile.txt")));
  app.Log("goes on");
  EXPECT_EQ(app.PendingLogCount(), 1);
}

TEST_F(AppLogTest, DebugSwitchesAndTheSlotAttributeRebuild) {
  int rebuilds = 0;
  app.SetSlotDisplayRebuilder([&] { ++rebuilds; });
  CDebugOptions o;
  o.enable = true;
  o.toLog = false;
  o.images = true;
  o.decodes = true;
  o.saveImages = true;
  app.ApplyDebugOptions(o);
  EXPECT_TRUE(app.IsDebugEnabled());
  EXPECT_FALSE(app.IsDebugToLog());
  EXPECT_TRUE(app.IsSaveDebugImages());
  EXPECT_EQ(app.GetTraceMask(), 3u);
  EXPECT_EQ(rebuilds, 0);
  o.showSlotAttributes = true;
  app.ApplyDebugOptions(o);
  EXPECT_EQ(app.GetTraceMask(), 7u);
  app.ApplyDebugOptions(o);
  EXPECT_EQ(rebuilds, 1);
  o.showSlotAttributes = false;
  app.ApplyDebugOptions(o);
  EXPECT_EQ(rebuilds, 2);
}

TEST_F(AppLogTest, DestructorLogsExitingToAnOpenDebugFile) {
  {
    KovAppCore other;
    other.SetProgramFolder(folder.Path());
    CDebugOptions o;
    o.toFile = true;
    ASSERT_TRUE(other.ApplyDebugOptions(o));
    other.Log("before");
  }
  EXPECT_EQ(FileLines(), QStringList({"before", "Exiting"}));
}

}  // namespace

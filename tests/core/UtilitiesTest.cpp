#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/Utilities.h"
#include "support/TestSupport.h"

namespace {
TEST(ByteBuffer, InlineUntilLargerThenCopiesWhenAsked) {
  CByteBuffer b;
  EXPECT_EQ(b.Capacity(), 512u);
  EXPECT_TRUE(b.IsInline());
  for (int i = 0; i < 512; ++i) b.Data()[i] = char(i);
  char* same = b.Data();
  EXPECT_EQ(b.Reserve(300, true), same);
  EXPECT_TRUE(b.IsInline());
  char* grown = b.Reserve(2000, true);
  EXPECT_FALSE(b.IsInline());
  EXPECT_EQ(b.Capacity(), 2000u);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(grown[i], char(i));
  grown[1999] = 'z';
  char* again = b.Reserve(4000, true);
  EXPECT_EQ(again[1999], 'z');  // a heap block's whole capacity is copied too
  b.Reserve(5000, false);
  EXPECT_EQ(b.Capacity(), 5000u);
}

TEST(LockGuard, HoldsForItsLifetime) {
  std::mutex m;
  {
    CLockGuard guard(m);
    EXPECT_FALSE(m.try_lock());
  }
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

TEST(Stopwatch, MeasuresElapsedTime) {
  CStopwatch w;
  w.Start();
  const double a = w.GetElapsedSeconds();
  EXPECT_GE(a, 0.0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return w.GetElapsedSeconds() >= 0.02; }));
  EXPECT_GE(w.GetElapsedSeconds(), a);
  // A restart counts from itself: the time read after it is no more than has passed since
  // just before it (however long the machine held this thread up in between).
  const auto before = std::chrono::steady_clock::now();
  w.Start();
  const double again = w.GetElapsedSeconds();
  EXPECT_LE(again, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
}

TEST(ValueHelpers, ClampStoreAbsAndVectors) {
  struct Case { int in, out; } cases[] = {{15, 10}, {-3, 0}, {7, 7}, {0, 0}, {10, 10}};
  for (const auto& c : cases) {
    int v = c.in;
    ClampValue(0, 10, v);
    EXPECT_EQ(v, c.out) << c.in;
  }
  int target = 5;
  StoreIfGreater(3, target);
  EXPECT_EQ(target, 5);
  StoreIfGreater(9, target);
  EXPECT_EQ(target, 9);
  EXPECT_EQ(AbsInt(-4), 4);
  int a = 1, b = 2, c = 3;
  std::vector<int*> v{&a, &b, &a};
  EXPECT_EQ(IndexOfValue(v, &a), 0);
  EXPECT_EQ(IndexOfValue(v, &c), -1);
  EXPECT_TRUE(EraseValue(v, &a));
  EXPECT_EQ(v, (std::vector<int*>{&b, &a}));
  EXPECT_FALSE(EraseValue(v, &c));
}

TEST(TextHelpers, PrefixesAndThousands) {
  static const char* const kPrefixes[] = {"txt", "csv", nullptr};
  EXPECT_EQ(FindPrefixIndex("Csv file", kPrefixes), 1);
  EXPECT_EQ(FindPrefixIndex("abc", kPrefixes), 0);
  EXPECT_EQ(FindPrefixIndex("TXT", kPrefixes), 0);
  EXPECT_TRUE(StartsWithNoCase("sys", "SystemColor"));
  EXPECT_FALSE(StartsWithNoCase("systemcolors", "SystemColor"));
  struct Case { unsigned long long v; const char* s; } cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {4294967295ULL, "4,294,967,295"},
  };
  for (const auto& c : cases) {
    QString s;
    FormatThousands(c.v, s);
    EXPECT_EQ(s, QString::fromLatin1(c.s)) << c.v;
  }
}

TEST(GeometryHelpers, DistanceAndCentre) {
  EXPECT_DOUBLE_EQ(DistanceBetween({1, 1}, {4, 5}), 5.0);
  EXPECT_DOUBLE_EQ(DistanceBetween({2, 2}, {2, 2}), 0.0);
  QPoint p;
  GetCenteredOrigin(QRect(10, 20, 101, 51), QSize(20, 10), p);
  EXPECT_EQ(p, QPoint(10 + 81 / 2, 20 + 41 / 2));
  CenterInRect(p, QRect(0, 0, 10, 10), QSize(20, 20));
  EXPECT_EQ(p, QPoint(-5, -5));
}

TEST(PathParts, SplitsFolderNameExtensionAndTitle) {
  struct Case { const char* path; const char* folder; const char* name; const char* ext; const char* title; } cases[] = {
      {"C:\\data\\job.cjb", "C:/data/", "job.cjb", ".cjb", "job"},
      {"/home/line/jobs/a.b.cjb", "/home/line/jobs/", "a.b.cjb", ".cjb", "a.b"},
      {"job", "", "job", "", "job"},
      {"//x//y.txt", "/x/", "y.txt", ".txt", "y"},
      {"rel/dir/", "rel/", "dir", "", "dir"},
  };
  for (const auto& c : cases) {
    CPathParts parts(QString::fromLatin1(c.path));
    EXPECT_EQ(parts.m_folder, QString::fromLatin1(c.folder)) << c.path;
    EXPECT_EQ(parts.m_name, QString::fromLatin1(c.name)) << c.path;
    EXPECT_EQ(parts.m_extension, QString::fromLatin1(c.ext)) << c.path;
    QString title;
    parts.GetTitle(title);
    EXPECT_EQ(title, QString::fromLatin1(c.title)) << c.path;
  }
}

TEST(ProgramFolder, ExecutableFolderUnlessOverridden) {
  QString folder;
  GetProgramFolder(folder);
  EXPECT_EQ(folder, QCoreApplication::applicationDirPath() + "/");
  zvtest::TempProgramFolder dir;
  SetProgramFolder(dir.Path());
  EXPECT_EQ(ProgramFolder(), dir.Path() + "/");
  SetProgramFolder(QString());
  EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + "/");
}

TEST(ShellOpen, JoinsFolderAndReportsKnownFailures) {
  zvtest::ScriptedMessageBox box;
  QString openedPath, openedFolder;
  int answer = 42;
  SetShellOpener([&](const QString& path, const QString& folder) {
    openedPath = path;
    openedFolder = folder;
    return answer;
  });
  EXPECT_TRUE(ShellOpenFile("/opt/tools", "viewer"));
  EXPECT_EQ(openedPath, "/opt/tools/viewer");
  EXPECT_EQ(openedFolder, "/opt/tools");
  EXPECT_TRUE(ShellOpenFile("", "Settings.ini"));
  EXPECT_EQ(openedPath, "Settings.ini");
  EXPECT_TRUE(ShellOpenFile("/opt/", "x"));
  EXPECT_EQ(openedPath, "/opt/x");
  EXPECT_EQ(box.Count(), 0);

  answer = 2;
  EXPECT_FALSE(ShellOpenFile("/opt/tools", "missing.txt"));
  ASSERT_EQ(box.Count(), 1);
  EXPECT_EQ(box.Shown_()[0].text, "Error opening /opt/tools\\missing.txt\nThe specified file was not found.");
  EXPECT_EQ(box.Shown_()[0].caption, "Error:");
  answer = 0;  // a code without a reason text: failure, no message
  EXPECT_FALSE(ShellOpenFile("/opt/tools", "x"));
  EXPECT_EQ(box.Count(), 1);
  SetShellOpener({});
}

TEST(ShellOpen, DefaultOpenerReportsMissingFile) {
  zvtest::ScriptedMessageBox box;
  zvtest::TempProgramFolder dir;
  EXPECT_FALSE(ShellOpenFile(dir.Path(), "none.txt"));
  ASSERT_EQ(box.Count(), 1);
  EXPECT_TRUE(box.Texts()[0].endsWith("The specified file was not found."));
  EXPECT_FALSE(ShellOpenFile(dir.File("nodir"), "none.txt"));
  EXPECT_TRUE(box.Texts()[1].endsWith("The specified path was not found. "));
}

TEST(StatusText, GoesToInstalledSink) {
  QString shown = "none";
  SetStatusText("dropped");  // no sink: nothing happens
  SetStatusTextSink([&](const QString& t) { shown = t; });
  SetStatusText("Slot 3");
  EXPECT_EQ(shown, "Slot 3");
  SetStatusTextSink({});
}

// Pixels from a factor that can be any double: int() where it fits, the limit beyond it.
TEST(TruncatedPixels, DropsTheFractionAndStopsAtTheLimit) {
  const struct {
    double value;
    int pixels;
  } cases[] = {
      {0.0, 0},          {2.9, 2},          {-2.9, -2},        {16777215.9, 16777215},
      {16777216.0, kMaxPixelExtent},        {-16777216.0, -kMaxPixelExtent},
      {3e9, kMaxPixelExtent},               {-3e9, -kMaxPixelExtent},
      {1e300, kMaxPixelExtent},             {-DBL_MAX, -kMaxPixelExtent},
      {std::numeric_limits<double>::infinity(), kMaxPixelExtent},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncatedPixels(c.value), c.pixels) << c.value;
  // The limit leaves room for sums of coordinates and extents within an int.
  EXPECT_LE(4LL * kMaxPixelExtent, static_cast<long long>(INT_MAX));
}

TEST(AssertReport, WritesDebugOutputAndMessage) {
  zvtest::ScriptedMessageBox box;
  zvtest::DebugOutputRecorder recorder;
  bool trapped = false;
  SetAssertFailureHandler([&] { trapped = true; });
  ReportAssertFailure("Job.cpp", 42);
  SetAssertFailureHandler({});
  EXPECT_TRUE(trapped);
  EXPECT_EQ(recorder.Text(), "!!!Assert failed!!!\n\nFile: Job.cpp\nLine: 42\n");
  EXPECT_EQ(box.Texts(), QStringList{"!!!Assert failed!!!\n\nFile: Job.cpp\nLine: 42\n"});
}
}  // namespace

// The debug trace's spy window over a local socket: the viewer receives the lines the
// mask lets through, is cleared by Restart, and neither a missing, a slow nor a vanished
// viewer holds the trace up.
#include <gtest/gtest.h>

#include "core/DebugTrace.h"
#include "support/SpyReader.h"
#include "support/TestSupport.h"

namespace {
struct FinderGuard {
  ~FinderGuard() { CDebugTrace::SetSpyWindowFinder({}); }
};
}  // namespace

TEST(DebugTraceSpySocket, ViewerReceivesTheLinesTheMaskLetsThrough) {
  zvtest::TempProgramFolder folder;
  zvtest::SpyReader viewer(folder.File("spy"));
  ASSERT_TRUE(viewer.IsListening());
  FinderGuard guard;
  CDebugTrace::SetSpyWindowFinder(CSpyWindowSocket::Finder(folder.File("spy")));

  CDebugTrace trace;  // finds the viewer, but starts inactive
  EXPECT_FALSE(trace.IsActive());
  trace.SetActive(true);
  trace.SetCategoryMask(ZV_TRACE_ERROR);
  trace.Printf(ZV_TRACE_TCP, "tcp line %d\n", 1);
  trace.Printf(ZV_TRACE_ERROR, "error line %d\n", 2);
  trace.Printf(ZV_TRACE_ERROR, "caf\xc3\xa9 line");
  ASSERT_TRUE(viewer.WaitForLine(QStringLiteral("line")));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return viewer.Lines().size() == 2; }));
  EXPECT_EQ(viewer.Lines(), (QStringList{QStringLiteral("error line 2\r\n"), QStringLiteral("caf\u00e9 line\r\n")}));
  EXPECT_EQ(viewer.Connections(), 1);

  // Restart removes the viewer's text.
  trace.Restart();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return viewer.Clears() == 1; }));
  EXPECT_TRUE(viewer.Lines().isEmpty());
  // Attaching again keeps the live connection.
  EXPECT_TRUE(trace.AttachSpyWindow());
  trace.Printf(ZV_TRACE_ERROR, "after attach");
  ASSERT_TRUE(viewer.WaitForLine(QStringLiteral("after attach")));
  EXPECT_EQ(viewer.Connections(), 1);
}

TEST(DebugTraceSpySocket, NoViewerMeansNoWindow) {
  zvtest::TempProgramFolder folder;
  FinderGuard guard;
  CDebugTrace::SetSpyWindowFinder(CSpyWindowSocket::Finder(folder.File("nobody")));
  CDebugTrace trace;
  EXPECT_FALSE(trace.AttachSpyWindow());
  trace.Printf(ZV_TRACE_ERROR, "nowhere");
  EXPECT_FALSE(trace.IsActive());
}

TEST(DebugTraceSpySocket, AViewerThatStopsReadingOrGoesAwayDoesNotHoldTheTrace) {
  zvtest::TempProgramFolder folder;
  FinderGuard guard;
  auto viewer = std::make_unique<zvtest::SpyReader>(folder.File("spy"));
  CSpyWindowSocket window(folder.File("spy"));
  ASSERT_TRUE(window.Connect());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return viewer->Connections() == 1; }));
  CDebugTrace trace(&window);
  trace.SetActive(true);
  ASSERT_TRUE(trace.OpenFile(folder.File("trace.txt")));

  // The viewer stops reading: lines it cannot take are missed, none is waited for, and
  // the file still receives every one.
  viewer->Pause();
  for (int i = 0; i < 20000; ++i) trace.Printf(ZV_TRACE_ERROR, "line %05d of a busy trace", i);
  EXPECT_GT(window.MissedLines(), 0u);
  EXPECT_TRUE(folder.Read("trace.txt").endsWith("line 19999 of a busy trace\r\n"));

  // The viewer goes away: the next line notices, and Close ends the trace's activity.
  viewer.reset();
  trace.Printf(ZV_TRACE_ERROR, "to a closed viewer");
  EXPECT_FALSE(window.IsWindow());
  trace.Close();
  EXPECT_FALSE(trace.IsActive());
}

// The logs' lines on a disk whose write-back fails: what a failed sync lost (the system
// takes the pages as written, so the next sync succeeds without them) is written again in
// place before any later sync counts, and the sync error goes only once the file holds
// every line and a sync after that went well.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "HeldSync.h"
#include "support/TestSupport.h"
#include "tracking/Log.h"

using zvtest::HeldLogSync;

namespace {

TEST(LogSync, WhatAFailedSyncLostIsWrittenAgainBeforeASyncCounts) {
  HeldLogSync sync;
  sync.LosePages(true);
  zvtest::TempProgramFolder folder;
  const QString path = folder.File("job.oks");
  QString error;
  std::unique_ptr<QFile> file = OpenLogFile(path, O_CREAT, &error);
  ASSERT_TRUE(file) << error.toStdString();
  CUnwrittenLines lines;
  HeldLogSync::Release release(sync);
  const QByteArray path8 = path.toUtf8();
  ASSERT_TRUE(lines.Write(*file, "A\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sync.Synced(path8.constData()); }));
  sync.Fail(true);
  ASSERT_TRUE(lines.Write(*file, "B\n"));
  ASSERT_TRUE(lines.Write(*file, "C\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !lines.GetSyncError().isEmpty(); }));
  // The failed write-back took what followed the last good sync.
  EXPECT_FALSE(folder.Read("job.oks").contains("B\n"));
  sync.Fail(false);
  ASSERT_TRUE(lines.Write(*file, "D\n"));
  // The engine's retry; the error stays until the lines kept are in the file and synced.
  lines.RetrySync();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return lines.GetSyncError().isEmpty(); }));
  EXPECT_EQ(folder.Read("job.oks"), "A\nB\nC\nD\n");
  // And they are on the disk: a failing sync now loses nothing that was synced.
  sync.Fail(true);
  ASSERT_TRUE(lines.Write(*file, "E\n"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !lines.GetSyncError().isEmpty(); }));
  EXPECT_TRUE(folder.Read("job.oks").startsWith("A\nB\nC\nD\n"));
}

}  // namespace

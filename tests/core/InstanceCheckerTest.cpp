// The single-instance name: held while an instance has published itself, free again
// when it goes, and no answer when nobody listens.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <sys/wait.h>
#include <unistd.h>

#include "core/InstanceChecker.h"

TEST(InstanceCheckerTest, PublishedInstanceIsFoundUntilItGoes) {
  const QString key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
  CInstanceChecker later(key);
  EXPECT_FALSE(later.FindPreviousInstance());
  EXPECT_FALSE(later.BringPreviousToFront(200));
  {
    CInstanceChecker first(key);
    ASSERT_TRUE(first.PublishMainWindow([] {}));
    EXPECT_TRUE(first.IsPublished());
    EXPECT_TRUE(later.FindPreviousInstance());
    CInstanceChecker third(key);
    EXPECT_FALSE(third.PublishMainWindow([] {}));
  }
  EXPECT_FALSE(later.FindPreviousInstance());
  CInstanceChecker again(key);
  EXPECT_TRUE(again.PublishMainWindow([] {}));
}

TEST(InstanceCheckerTest, MappingNameIsMadeFromTheTitle) {
  const QString name = CInstanceChecker::MakeMappingName("Orlun Zentrova");
  EXPECT_TRUE(name.startsWith("CInstanceChecker_MMF_Orlun_Zentrova_"));
}

TEST(InstanceCheckerTest, LockLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  const QString key = "zvtest-" + QUuid::createUuid().toString(QUuid::Id128);
  const QString lockPath = QDir(QDir::tempPath()).filePath(key + ".lock");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The "crashed" instance takes the lock and ends without releasing it.
    auto* lock = new QLockFile(lockPath);
    _exit(lock->tryLock(0) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(QFileInfo::exists(lockPath));
  CInstanceChecker next(key);
  EXPECT_FALSE(next.FindPreviousInstance());
  EXPECT_TRUE(next.PublishMainWindow([] {}));
}

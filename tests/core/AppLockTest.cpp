#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "core/AppLock.h"
#include "support/TestSupport.h"

namespace {
bool MutexFreeForOtherThread() {
  bool free = false;
  std::thread t([&] {
    free = CAppLock::Mutex().try_lock();
    if (free) CAppLock::Mutex().unlock();
  });
  t.join();
  return free;
}

TEST(AppLock, NestedGuardsOnOneThreadBothHold) {
  {
    CAppLock outer(0, 4);
    EXPECT_TRUE(outer.IsLocked());
    {
      CAppLock inner(0, 16);
      EXPECT_TRUE(inner.IsLocked());
    }
    EXPECT_FALSE(MutexFreeForOtherThread());  // the outer guard still holds
  }
  EXPECT_TRUE(MutexFreeForOtherThread());
}

TEST(AppLock, TimeOutWritesLockFailedLineAndReleasesNothing) {
  zvtest::DebugOutputRecorder recorder;
  std::atomic<bool> dispatcherDone{false};
  std::atomic<bool> lockedInDispatcher{true};
  qint64 waitedMs = 0;
  {
    CAppLock ui(0, 8);  // the user-interface thread holds the lock
    ASSERT_TRUE(ui.IsLocked());
    std::thread dispatcher([&] {
      QElapsedTimer timer;
      timer.start();
      {
        CAppLock guard(1, 3);
        waitedMs = timer.elapsed();
        lockedInDispatcher = guard.IsLocked();
      }  // destroying the failed guard must not release the holder's lock
      dispatcherDone = true;
    });
    ASSERT_TRUE(zvtest::WaitUntil([&] { return dispatcherDone.load(); }));
    dispatcher.join();
    EXPECT_FALSE(MutexFreeForOtherThread());
  }
  EXPECT_FALSE(lockedInDispatcher);
  EXPECT_GE(waitedMs, 1900);
  EXPECT_EQ(recorder.Text(), "!!!!!!!!!!!!!! LOCK FAILED, thread-1, debug-3 !!!!!!!!!!!!!!!\n");
  EXPECT_TRUE(MutexFreeForOtherThread());
}

TEST(AppLock, WaiterGetsTheLockWhenReleasedInTime) {
  zvtest::DebugOutputRecorder recorder;
  std::atomic<bool> holding{false}, release{false}, got{false}, done{false};
  std::thread holder([&] {
    CAppLock guard(0, 1);
    holding = true;
    while (!release) std::this_thread::yield();
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return holding.load(); }));
  std::thread waiter([&] {
    CAppLock guard(1, 3);
    got = guard.IsLocked();
    done = true;
  });
  release = true;
  ASSERT_TRUE(zvtest::WaitUntil([&] { return done.load(); }));
  holder.join();
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(recorder.Text(), "");
}
}  // namespace

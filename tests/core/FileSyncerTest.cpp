// The sync thread of a file written beside and renamed into place: a folder sync asked
// for while one of the same folder runs (a second rename, after the running sync began)
// is done again before what it was asked for counts as on the disk. The thread never takes
// the processor of the thread running when it wakes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileSyncer.h"
#include "support/TestSupport.h"

namespace {

// A sync the test holds back; it notes what each call synced (by inode), in order.
struct HeldCalls {
  std::mutex lock;
  std::condition_variable wake;
  bool held = false;
  int waiting = 0;
  std::vector<ino_t> synced;
};
HeldCalls* g_calls = nullptr;

int HeldSyncCall(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  std::unique_lock<std::mutex> lock(g_calls->lock);
  ++g_calls->waiting;
  g_calls->wake.notify_all();
  g_calls->wake.wait(lock, [] { return !g_calls->held; });
  --g_calls->waiting;
  g_calls->synced.push_back(st.st_ino);
  return 0;
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileSyncer, AFolderSyncAskedForWhileOneRunsIsDoneAgainBeforeItsMarksCount) {
  struct Case {
    const char* name;
    quint64 secondMark;  // the mark asked for with the second rename (1: none new)
  };
  for (const Case& c : {Case{"with a new mark", 2}, Case{"without a new mark", 1}}) {
    SCOPED_TRACE(c.name);
    HeldCalls calls;
    g_calls = &calls;
    zvtest::TempProgramFolder folder;
    const QString path = folder.File("job.dup");
    ASSERT_TRUE(folder.Write("job.dup", "map"));
    const ino_t folderInode = Inode(folder.Path());
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::atomic<CFileSyncer::SyncFunction> put{&HeldSyncCall};
    CFileSyncer::CSettings settings;
    settings.sync = &put;
    // The folder syncs done when the mark of the second rename first counted as durable.
    std::atomic<int> foldersWhenDurable{-1};
    const auto folderSyncs = [&] {
      return int(std::count(calls.synced.begin(), calls.synced.end(), folderInode));
    };
    {
      CFileSyncer syncer(settings, [&](quint64 durable, int) {
        std::lock_guard<std::mutex> lock(calls.lock);
        if (durable >= c.secondMark && foldersWhenDurable.load() < 0) foldersWhenDurable = folderSyncs();
      });
      ASSERT_TRUE(syncer.SetFile(fd));
      {
        std::lock_guard<std::mutex> lock(calls.lock);
        calls.held = true;
      }
      // The first rename: its folder sync begins and is held.
      syncer.RequestFolderSync(path);
      syncer.Request(1);
      {
        std::unique_lock<std::mutex> lock(calls.lock);
        ASSERT_TRUE(calls.wake.wait_for(lock, std::chrono::seconds(60), [&] { return calls.waiting == 1; }));
      }
      // The second rename, while that sync runs.
      syncer.RequestFolderSync(path);
      syncer.Request(c.secondMark);
      {
        std::lock_guard<std::mutex> lock(calls.lock);
        calls.held = false;
      }
      calls.wake.notify_all();
      ASSERT_TRUE(zvtest::WaitUntil([&] { return foldersWhenDurable.load() >= 0; }));
      EXPECT_EQ(foldersWhenDurable.load(), 2);
    }
    ::close(fd);
    g_calls = nullptr;
  }
}

}  // namespace

namespace {

// The thread of this process named `name` (0: none).
pid_t ThreadNamed(const QByteArray& name) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return pid_t(tid.toInt());
  }
  return 0;
}

}  // namespace

// A sync thread wakes at every sync asked for and at every sync's end; it never takes the
// processor of the thread running then (on a busy machine, the engine's), and it keeps the
// priority it was given.
TEST(FileSyncer, ItsThreadNeverTakesTheProcessorOfTheThreadRunningWhenItWakes) {
  CFileSyncer::CSettings settings;
  settings.threadName = "zv-test-sync";
  settings.nice = -5;
  CFileSyncer syncer(settings);
  pid_t thread = 0;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    thread = ThreadNamed("zv-test-sync");
    return thread != 0 && ::sched_getscheduler(thread) == SCHED_BATCH;
  })) << "policy " << (thread ? ::sched_getscheduler(thread) : -1);
  // Only a process that may raise a thread's priority raises it.
  if (::geteuid() == 0) {
    ASSERT_TRUE(zvtest::WaitUntil([&] {
      errno = 0;
      return ::getpriority(PRIO_PROCESS, id_t(thread)) == -5 && errno == 0;
    }));
  }
}

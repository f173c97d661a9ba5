#include "FileSyncer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

struct Descriptor {
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() { ::close(fd); }
  int fd;
};
}  // namespace

struct CFileSyncer::CState {
  CSettings settings;
  SyncedHook hook;
  Prepare prepare;
  mutable std::mutex lock;
  std::condition_variable wake;
  // The file synced: a copy of the writer's descriptor, shared while a sync runs, so that
  // the writer may give another one meanwhile.
  std::shared_ptr<Descriptor> file;
  quint64 fileCount = 0;        // files given so far: a sync of one given up settles nothing
  bool inMemory = false;
  QString folder;               // the folder of this path is synced first (empty: none)
  // Folder syncs asked for, and the last one a sync was begun for: one asked for while a
  // sync of the same folder runs is a rename that sync may not cover, so it is synced
  // again (the path alone cannot tell the two apart).
  quint64 folderRequested = 0;
  quint64 folderAttempted = 0;
  quint64 requested = 0;        // the last mark asked for
  quint64 attempted = 0;        // the last mark a sync was begun for
  std::atomic<quint64> durable{0};
  int error = 0;
  bool held = false;            // a sync failed and holdAfterError: nothing counts until Retry
  bool poked = false;           // the prepare step is to run
  bool stop = false;
  Clock::time_point lastStart{};
  std::thread thread;
};

CFileSyncer::CFileSyncer(const CSettings& settings, SyncedHook hook, Prepare prepare)
    : m_state(std::make_unique<CState>()) {
  m_state->settings = settings;
  m_state->hook = std::move(hook);
  m_state->prepare = std::move(prepare);
  m_state->thread = std::thread([this] { Loop(); });
}

CFileSyncer::~CFileSyncer() {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->stop = true;
  }
  m_state->wake.notify_all();
  m_state->thread.join();
}

bool CFileSyncer::SetFile(int fd) {
  std::shared_ptr<Descriptor> file;
  bool inMemory = false;
  if (fd >= 0) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    file = std::make_shared<Descriptor>(copy);
    // A sync a test put in stands for a disk.
    const SyncFunction put = m_state->settings.sync ? m_state->settings.sync->load() : nullptr;
    struct statfs fs {};
    inMemory = !put && ::fstatfs(copy, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
  }
  std::lock_guard<std::mutex> lock(m_state->lock);
  CState& s = *m_state;
  s.file = std::move(file);
  s.inMemory = inMemory;
  // What was asked for and not durable yet is synced again, in the new file: a sync of
  // the one before that ends later proves nothing of it.
  ++s.fileCount;
  s.attempted = std::min(s.attempted, s.durable.load());
  return true;
}

void CFileSyncer::Request(quint64 mark) {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    CState& s = *m_state;
    // The thread is woken only when this makes a sync due: one asked for earlier and not
    // begun yet takes this mark too (the thread waits out its gap for it, and a wake for
    // every line written would only cost the writer and the thread a system call each).
    const bool wasDue = s.requested > s.attempted;
    s.requested = std::max(s.requested, mark);
    // In memory, and no folder to sync first: as durable as it gets.
    if (s.inMemory && s.folder.isEmpty() && !s.held) {
      s.attempted = std::max(s.attempted, mark);
      if (s.durable.load() < mark) s.durable = mark;
      return;
    }
    if (wasDue || s.held || s.requested <= s.attempted) return;
  }
  m_state->wake.notify_one();
}

void CFileSyncer::Poke() {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->poked = true;
  }
  m_state->wake.notify_one();
}

void CFileSyncer::RequestFolderSync(const QString& path) {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    // A folder in memory is as durable as it gets.
    if (m_state->inMemory) return;
    m_state->folder = QFileInfo(path).absolutePath();
    ++m_state->folderRequested;
  }
  m_state->wake.notify_one();
}

quint64 CFileSyncer::GetDurableMark() const { return m_state->durable.load(); }

bool CFileSyncer::RaiseDurableMark(quint64 mark) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  CState& s = *m_state;
  const bool changed = s.durable.load() < mark || s.error != 0;
  if (s.durable.load() < mark) s.durable = mark;
  s.requested = std::max(s.requested, mark);
  s.attempted = std::max(s.attempted, mark);
  s.error = 0;
  s.held = false;
  return changed;
}

int CFileSyncer::GetError() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->error;
}

void CFileSyncer::Retry() {
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    CState& s = *m_state;
    s.held = false;
    s.attempted = std::min(s.attempted, s.durable.load());
    if (!s.folder.isEmpty()) s.folderAttempted = std::min(s.folderAttempted, s.folderRequested - 1);
  }
  m_state->wake.notify_one();
}

bool CFileSyncer::IsInMemory() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->inMemory;
}

int CFileSyncer::SyncFiles(const QString& folder, int fd) const {
  const SyncFunction put = m_state->settings.sync ? m_state->settings.sync->load() : nullptr;
  if (!folder.isEmpty()) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int synced = put ? put(dir) : ::fsync(dir);
    const int error = synced == 0 ? 0 : errno;
    ::close(dir);
    if (error != 0) return error;
  }
  if (fd >= 0 && (put ? put(fd) : ::fdatasync(fd)) != 0) return errno;
  return 0;
}

bool CFileSyncer::Settle(quint64 target, quint64 folderGeneration, int error, quint64 fileCount) {
  CState& s = *m_state;
  // A sync of a file given up meanwhile tells nothing of the file written now.
  if (fileCount != s.fileCount) return false;
  s.error = error;
  if (error != 0) {
    if (s.settings.holdAfterError) s.held = true;
    return true;
  }
  // A folder asked for again meanwhile (a rename after this sync began) is synced again.
  if (folderGeneration != 0 && folderGeneration == s.folderRequested) s.folder.clear();
  if (s.folder.isEmpty() && !s.held && s.durable.load() < target) s.durable = target;
  return true;
}

bool CFileSyncer::SyncNow() {
  CState& s = *m_state;
  std::shared_ptr<Descriptor> file;
  QString folder;
  quint64 folderGeneration = 0;
  quint64 target = 0;
  quint64 fileCount = 0;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    target = s.requested;
    if (s.held) return false;
    if (s.durable.load() >= target && s.folder.isEmpty()) return true;
    file = s.file;
    fileCount = s.fileCount;
    folder = s.folder;
    if (!folder.isEmpty()) folderGeneration = s.folderAttempted = s.folderRequested;
  }
  const quint64 covered = s.prepare ? std::min(target, s.prepare()) : target;
  const int error = SyncFiles(folder, file ? file->fd : -1);
  std::lock_guard<std::mutex> lock(s.lock);
  Settle(covered, folderGeneration, error, fileCount);
  return error == 0 && s.durable.load() >= target;
}

void CFileSyncer::Loop() {
  CState& s = *m_state;
  pthread_setname_np(pthread_self(), s.settings.threadName);
  // A thread that never takes the processor from the thread running when it wakes. It
  // wakes when its writer asks for a sync and when a sync's writes are done: hundreds of
  // times a second on a fast line. Taking the running thread's processor each time (as
  // a rule its writer's, the engine's) holds the writer back behind whatever else runs on
  // a busy machine. It runs when a processor is free, when the running thread gives it
  // up, or at the next tick, and gets its share as any other thread.
  sched_param batch{};
  batch.sched_priority = 0;
  (void)::sched_setscheduler(0, SCHED_BATCH, &batch);
  // Above normal where asked and the system permits it; otherwise the thread runs as it is.
  if (s.settings.nice < 0) {
    const id_t thread = id_t(::syscall(SYS_gettid));
    for (int nice = s.settings.nice; nice < 0; ++nice)
      if (::setpriority(PRIO_PROCESS, thread, nice) == 0) break;
  }
  const auto gap = std::chrono::nanoseconds(s.settings.gapNs);
  std::unique_lock<std::mutex> lock(s.lock);
  for (;;) {
    const auto due = [&] {
      return (s.requested > s.attempted || (!s.folder.isEmpty() && s.folderRequested > s.folderAttempted)) && !s.held;
    };
    s.wake.wait(lock, [&] { return s.stop || s.poked || due(); });
    if (s.stop) return;
    if (!due()) {
      s.poked = false;
      if (!s.prepare) continue;
      lock.unlock();
      s.prepare();
      lock.lock();
      continue;
    }
    s.poked = false;
    // No sooner than the gap after the last sync began (asked for meanwhile: all at once).
    if (gap.count() > 0 && Clock::now() < s.lastStart + gap) {
      s.wake.wait_until(lock, s.lastStart + gap, [&] { return s.stop; });
      continue;
    }
    const quint64 target = s.requested;
    s.attempted = target;
    const std::shared_ptr<Descriptor> file = s.file;
    const quint64 fileCount = s.fileCount;
    const QString folder = s.folder;
    const quint64 folderGeneration = folder.isEmpty() ? 0 : s.folderRequested;
    s.folderAttempted = s.folderRequested;
    s.lastStart = Clock::now();
    lock.unlock();
    const quint64 covered = s.prepare ? std::min(target, s.prepare()) : target;
    const int error = SyncFiles(folder, file ? file->fd : -1);
    lock.lock();
    const bool settled = Settle(covered, folderGeneration, error, fileCount);
    const quint64 durable = s.durable.load();
    if (settled && s.hook) {
      lock.unlock();
      s.hook(durable, error);
      lock.lock();
    }
  }
}

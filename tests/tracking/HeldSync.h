#pragma once
// A sync that a test holds back, put in place of the system's for as long as it lives:
// each call waits while held, and fails with EIO while failing. HeldSync stands for the
// print journal's syncs, HeldMapSync for the processed-record map's (its file and its
// folder), HeldLogSync for the run and success logs'. Make it before the engine, journal,
// map or log that syncs through it, so that it outlives their sync threads.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/stat.h>

#include "tracking/DuplicateChecker.h"
#include "tracking/Log.h"
#include "tracking/PrintJournal.h"

namespace zvtest {

template <auto Install>
class HeldSyncOf {
 public:
  HeldSyncOf() {
    s_self = this;
    Install(&HeldSyncOf::Sync);
  }
  ~HeldSyncOf() {
    Hold(false);
    Install(nullptr);
    s_self = nullptr;
  }
  HeldSyncOf(const HeldSyncOf&) = delete;
  HeldSyncOf& operator=(const HeldSyncOf&) = delete;
  void Hold(bool held) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_held = held;
    }
    m_wake.notify_all();
  }
  void Fail(bool failing) { m_failing = failing; }
  int Calls() const { return m_calls; }
  // Calls that wait while held now.
  int Waiting() const { return m_waiting; }
  // Lets the syncs go when it goes: made after the engine or journal that syncs through
  // the held sync, it goes before them, so that a test that ends early (a failed
  // assertion) does not leave their last sync waiting.
  class Release {
   public:
    explicit Release(HeldSyncOf& sync) : m_sync(sync) {}
    ~Release() { m_sync.Hold(false); }

   private:
    HeldSyncOf& m_sync;
  };
  // The file of the descriptor the last call synced (its inode).
  ino_t LastFile() const { return m_file; }
  // Whether a call synced the file or folder at path (by its inode).
  bool Synced(const char* path) const {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    return std::find(m_files.begin(), m_files.end(), st.st_ino) != m_files.end();
  }

 private:
  static int Sync(int fd) {
    HeldSyncOf& self = *s_self;
    struct stat st {};
    if (::fstat(fd, &st) == 0) self.m_file = st.st_ino;
    ++self.m_calls;
    std::unique_lock<std::mutex> lock(self.m_lock);
    ++self.m_waiting;
    self.m_wake.wait(lock, [&] { return !self.m_held; });
    --self.m_waiting;
    if (self.m_failing) {
      errno = EIO;
      return -1;
    }
    self.m_files.push_back(st.st_ino);
    return 0;
  }
  static inline HeldSyncOf* s_self = nullptr;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_held = false;
  std::atomic<bool> m_failing{false};
  std::atomic<int> m_calls{0};
  std::atomic<int> m_waiting{0};
  std::atomic<ino_t> m_file{0};
  std::vector<ino_t> m_files;  // of the calls that went well
};

using HeldSync = HeldSyncOf<&CPrintJournal::SetSyncFunction>;
using HeldMapSync = HeldSyncOf<&CDuplicateChecker::SetSyncFunction>;
using HeldLogSync = HeldSyncOf<&CUnwrittenLines::SetSyncFunction>;

}  // namespace zvtest

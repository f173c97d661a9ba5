#pragma once
// A sync of the print journal's file that a test holds back, put in place of the
// system's for as long as it lives: each call waits while held, and fails with EIO while
// failing. Make it before the engine or journal that syncs through it, so that it outlives
// their sync thread.
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

#include "tracking/PrintJournal.h"

namespace zvtest {

class HeldSync {
 public:
  HeldSync() {
    s_self = this;
    CPrintJournal::SetSyncFunction(&HeldSync::Sync);
  }
  ~HeldSync() {
    Hold(false);
    CPrintJournal::SetSyncFunction(nullptr);
    s_self = nullptr;
  }
  HeldSync(const HeldSync&) = delete;
  HeldSync& operator=(const HeldSync&) = delete;
  void Hold(bool held) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_held = held;
    }
    m_wake.notify_all();
  }
  void Fail(bool failing) { m_failing = failing; }
  int Calls() const { return m_calls; }
  // Lets the syncs go when it goes: made after the engine or journal that syncs through
  // the held sync, it goes before them, so that a test that ends early (a failed
  // assertion) does not leave their last sync waiting.
  class Release {
   public:
    explicit Release(HeldSync& sync) : m_sync(sync) {}
    ~Release() { m_sync.Hold(false); }

   private:
    HeldSync& m_sync;
  };
  // The file of the descriptor the last call synced (its inode).
  ino_t LastFile() const { return m_file; }

 private:
  static int Sync(int fd) {
    HeldSync& self = *s_self;
    struct stat st {};
    if (::fstat(fd, &st) == 0) self.m_file = st.st_ino;
    ++self.m_calls;
    std::unique_lock<std::mutex> lock(self.m_lock);
    self.m_wake.wait(lock, [&] { return !self.m_held; });
    if (self.m_failing) {
      errno = EIO;
      return -1;
    }
    return 0;
  }
  static inline HeldSync* s_self = nullptr;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_held = false;
  std::atomic<bool> m_failing{false};
  std::atomic<int> m_calls{0};
  std::atomic<ino_t> m_file{0};
};

}  // namespace zvtest

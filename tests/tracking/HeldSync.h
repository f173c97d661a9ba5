#pragma once
// A sync that a test holds back, put in place of the system's for as long as it lives:
// each call waits while held (but on the thread that made it), and fails with EIO while
// failing. HeldSync stands for the
// print journal's syncs, HeldMapSync for the processed-record map's (its file and its
// folder), HeldLogSync for the run and success logs'. Make it before the engine, journal,
// map or log that syncs through it, so that it outlives their sync threads.
//
// With LosePages a failing call also does what a failed write-back does to a file: what
// was written to it since its last good sync is lost (the file gets back the bytes it held
// then, and zeros beyond), and the system takes the pages as written, so that a later sync
// that goes well proves nothing unless the file was written again.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  void LosePages(bool lose) { m_lose = lose; }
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
    // A sync on the test's own thread (a whole file's, written there) is never held: it
    // would hold the test itself.
    if (std::this_thread::get_id() != self.m_owner) self.m_wake.wait(lock, [&] { return !self.m_held; });
    --self.m_waiting;
    if (self.m_failing) {
      if (self.m_lose && S_ISREG(st.st_mode)) self.LoseUnsynced(fd, st);
      errno = EIO;
      return -1;
    }
    if (self.m_lose && S_ISREG(st.st_mode)) self.m_synced[st.st_ino] = Contents(fd, st.st_size);
    self.m_files.push_back(st.st_ino);
    return 0;
  }
  // Read through a descriptor of its own: the one synced may be open for writing only.
  static std::string Contents(int fd, off_t size) {
    std::string bytes(size_t(size), '\0');
    const int in = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = in >= 0 ? ::pread(in, bytes.data(), bytes.size(), 0) : -1;
    if (in >= 0) ::close(in);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
  }
  // The file as it was at its last good sync, and zeros beyond (written through a
  // descriptor of its own: the one synced may append whatever the offset).
  void LoseUnsynced(int fd, const struct stat& st) {
    std::string old = m_synced[st.st_ino];
    if (old.size() > size_t(st.st_size)) old.resize(size_t(st.st_size));
    old.resize(size_t(st.st_size), '\0');
    const int out = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
    if (out < 0) return;
    if (::pwrite(out, old.data(), old.size(), 0) != ssize_t(old.size())) ++m_loseFailures;
    ::close(out);
  }
  static inline HeldSyncOf* s_self = nullptr;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_held = false;
  const std::thread::id m_owner = std::this_thread::get_id();
  std::atomic<bool> m_failing{false};
  std::atomic<bool> m_lose{false};
  std::map<ino_t, std::string> m_synced;  // with LosePages: each file at its last good sync
  int m_loseFailures = 0;
  std::atomic<int> m_calls{0};
  std::atomic<int> m_waiting{0};
  std::atomic<ino_t> m_file{0};
  std::vector<ino_t> m_files;  // of the calls that went well
};

using HeldSync = HeldSyncOf<&CPrintJournal::SetSyncFunction>;
using HeldMapSync = HeldSyncOf<&CDuplicateChecker::SetSyncFunction>;
using HeldLogSync = HeldSyncOf<&CUnwrittenLines::SetSyncFunction>;

}  // namespace zvtest

#pragma once
// The program-wide lock over the job-camera list, the cameras' tool lists and their
// readers, shared by the user-interface thread and the image dispatcher thread.
//
// CAppLock is the scoped guard every user takes it with. It waits at most 2000 ms; on a
// time-out it writes one "LOCK FAILED" line to the debug output and holds nothing, and
// the caller decides (IsLocked) whether to go on. The lock may be taken again by the
// thread that holds it, so nested guards on one thread both hold.
#include <mutex>

class CAppLock {
 public:
  // threadId: 0 for the user-interface thread, 1 for the image dispatcher thread.
  // debugId: names the call site in the time-out line.
  CAppLock(int threadId, int debugId);
  ~CAppLock();
  CAppLock(const CAppLock&) = delete;
  CAppLock& operator=(const CAppLock&) = delete;

  bool IsLocked() const { return m_bLocked; }

  // The one program-wide mutex the guards take.
  static std::recursive_timed_mutex& Mutex();
  static constexpr int kTimeoutMs = 2000;

 private:
  bool m_bLocked = false;
  int m_threadId;
  int m_debugId;
};

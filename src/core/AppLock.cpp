#include "AppLock.h"

#include <QString>
#include <chrono>

#include "DebugOutput.h"

std::recursive_timed_mutex& CAppLock::Mutex() {
  static std::recursive_timed_mutex mutex;
  return mutex;
}

CAppLock::CAppLock(int threadId, int debugId) : m_threadId(threadId), m_debugId(debugId) {
  m_bLocked = Mutex().try_lock_for(std::chrono::milliseconds(kTimeoutMs));
  if (!m_bLocked)
    ZvDebug::Output(QString::asprintf("!!!!!!!!!!!!!! LOCK FAILED, thread-%d, debug-%d !!!!!!!!!!!!!!!\n",
                                      m_threadId, m_debugId));
}

CAppLock::~CAppLock() {
  if (m_bLocked) Mutex().unlock();
}

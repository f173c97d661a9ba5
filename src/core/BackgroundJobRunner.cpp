#include "BackgroundJobRunner.h"

#include <system_error>
#include <thread>

CBackgroundJobRunner::~CBackgroundJobRunner() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_idle.wait(lock, [this] { return m_running == 0; });
}

void CBackgroundJobRunner::Start(CBackgroundJob* job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_running;
    job->m_runner = this;
  }
  try {
    std::thread([this, job] {
      job->Run();
      delete job;
      Finished();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the work is done here rather than lost.
    job->Run();
    delete job;
    Finished();
  }
}

int CBackgroundJobRunner::GetRunningCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

void CBackgroundJobRunner::Finished() {
  std::lock_guard<std::mutex> lock(m_lock);
  --m_running;
  if (m_running == 0) m_idle.notify_all();
}

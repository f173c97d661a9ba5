#include "BackgroundJobRunner.h"

#include <system_error>
#include <thread>

CBackgroundJobRunner::CBackgroundJobRunner() : m_state(std::make_shared<State>()) {}

CBackgroundJobRunner::~CBackgroundJobRunner() {
  // Jobs still running when the bound runs out keep the shared count alive themselves and
  // never touch the runner again.
  std::unique_lock<std::mutex> lock(m_state->lock);
  m_state->idle.wait_for(lock, std::chrono::milliseconds(kDestructionWaitMs), [this] { return m_state->running == 0; });
}

void CBackgroundJobRunner::Start(CBackgroundJob* job) {
  if (!job) return;
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    ++m_state->running;
    job->m_runner = this;
  }
  std::shared_ptr<State> state = m_state;
  const auto run = [state, job] {
    job->Run();
    delete job;
    std::lock_guard<std::mutex> lock(state->lock);
    if (--state->running == 0) state->idle.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had: the work is done here rather than lost
  }
}

int CBackgroundJobRunner::GetRunningCount() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->running;
}

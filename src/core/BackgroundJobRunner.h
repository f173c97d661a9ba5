#pragma once
// Background jobs: work that must not hold up the user-interface thread (freeing a large
// index, for one) runs on a thread of its own. The runner counts the jobs started and not
// yet finished; shut-down waits until the count is back to 0.
#include <condition_variable>
#include <memory>
#include <mutex>

class CBackgroundJobRunner;

class CBackgroundJob {
 public:
  virtual ~CBackgroundJob() = default;
  virtual void Run() = 0;
  CBackgroundJobRunner* GetRunner() const { return m_runner; }

 private:
  friend class CBackgroundJobRunner;
  CBackgroundJobRunner* m_runner = nullptr;
};

// Frees an object on the job's thread: Run does nothing, the destructor deletes it.
template <typename T>
class CDeleteObjectJob : public CBackgroundJob {
 public:
  explicit CDeleteObjectJob(T* object) : m_object(object) {}
  ~CDeleteObjectJob() override { delete m_object; }
  void Run() override {}

 private:
  T* m_object;
};

class CBackgroundJobRunner {
 public:
  // How long destruction waits for jobs still running.
  static constexpr int kDestructionWaitMs = 30000;

  CBackgroundJobRunner();
  CBackgroundJobRunner(const CBackgroundJobRunner&) = delete;
  CBackgroundJobRunner& operator=(const CBackgroundJobRunner&) = delete;
  // Waits (at most kDestructionWaitMs) for the jobs still running.
  ~CBackgroundJobRunner();

  // Takes ownership of the job and runs it on a new thread: Run, then the job is deleted,
  // then the count drops. A job that cannot get a thread runs (and is deleted) here.
  // The job's GetRunner is valid only while the runner exists.
  void Start(CBackgroundJob* job);
  // Number of jobs started and not yet finished.
  int GetRunningCount() const;

 private:
  // Shared with the job threads, so that a job outliving the runner stays safe.
  struct State {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
  };
  std::shared_ptr<State> m_state;
};

// Wraps the object in a CDeleteObjectJob, starts it on the runner and nulls the pointer.
template <typename T>
void DeleteInBackground(CBackgroundJobRunner& runner, T*& object) {
  if (!object) return;
  runner.Start(new CDeleteObjectJob<T>(object));
  object = nullptr;
}

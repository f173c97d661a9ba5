// Background jobs run on their own threads; the count tells the exit when all are done,
// and a freeing job deletes its object on the job's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/BackgroundJobRunner.h"
#include "support/TestSupport.h"

namespace {

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
};

class GatedJob : public CBackgroundJob {
 public:
  explicit GatedJob(Gate& gate) : m_gate(gate) {}
  void Run() override { m_gate.Wait(); }

 private:
  Gate& m_gate;
};

struct Tracked {
  explicit Tracked(std::atomic<std::thread::id>* where) : where(where) {}
  ~Tracked() { *where = std::this_thread::get_id(); }
  std::atomic<std::thread::id>* where;
};

TEST(BackgroundJobRunner, CountsJobsUntilTheyFinish) {
  CBackgroundJobRunner runner;
  Gate gate;
  runner.Start(new GatedJob(gate));
  runner.Start(new GatedJob(gate));
  EXPECT_EQ(runner.GetRunningCount(), 2);
  gate.Open();
  EXPECT_TRUE(zvtest::WaitUntil([&] { return runner.GetRunningCount() == 0; }));
}

TEST(BackgroundJobRunner, DeleteInBackgroundFreesOnTheJobThreadAndNullsThePointer) {
  CBackgroundJobRunner runner;
  std::atomic<std::thread::id> freedOn{};
  auto* object = new Tracked(&freedOn);
  DeleteInBackground(runner, object);
  EXPECT_EQ(object, nullptr);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return runner.GetRunningCount() == 0; }));
  EXPECT_NE(freedOn.load(), std::thread::id());
  EXPECT_NE(freedOn.load(), std::this_thread::get_id());
}

TEST(BackgroundJobRunner, DestructionWaitsForRunningJobs) {
  Gate gate;
  std::atomic<std::thread::id> freedOn{};
  {
    CBackgroundJobRunner runner;
    runner.Start(new GatedJob(gate));
    auto* object = new Tracked(&freedOn);
    DeleteInBackground(runner, object);
    std::thread opener([&] { gate.Open(); });
    opener.detach();
  }  // must not return before both jobs are done
  EXPECT_NE(freedOn.load(), std::thread::id());
}

}  // namespace

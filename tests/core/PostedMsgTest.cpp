// Posted records reach the view exactly once and are never leaked: posts without a view,
// records still pending when the view goes, and posts racing the view's destruction.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/AppCore.h"
#include "support/TestSupport.h"

namespace {

// A record that counts its constructions and destructions and remembers which ids were
// destroyed, so a second deletion of the same record shows.
class CountedMsg : public CTextMsg {
 public:
  explicit CountedMsg(int id) : id(id) { ++constructed; }
  ~CountedMsg() override {
    std::lock_guard<std::mutex> lock(mutex);
    if (!destroyedIds.insert(id).second) ++doubleDeletes;
    ++destroyed;
  }
  int id;
  static inline std::atomic<int> constructed{0};
  static inline std::atomic<int> destroyed{0};
  static inline std::atomic<int> doubleDeletes{0};
  static inline std::mutex mutex;
  static inline std::set<int> destroyedIds;
  static void Reset() {
    constructed = 0;
    destroyed = 0;
    doubleDeletes = 0;
    destroyedIds.clear();
  }
};

// A view that handles its records and withdraws from the application before it goes.
class FakeView : public QObject {
 public:
  explicit FakeView(KovAppCore& app) : m_app(app) { m_app.PublishView(this); }
  ~FakeView() override { m_app.WithdrawView(this); }
  bool event(QEvent* e) override {
    if (e->type() == WM_APP_LOG) {
      ++handled;
      lastNumber = static_cast<CTextMsg*>(e)->number;
      return true;
    }
    return QObject::event(e);
  }
  int handled = 0;
  int lastNumber = -1;

 private:
  KovAppCore& m_app;
};

class PostToViewTest : public ::testing::Test {
 protected:
  void SetUp() override { CountedMsg::Reset(); }
  void TearDown() override {
    EXPECT_EQ(CountedMsg::constructed.load(), CountedMsg::destroyed.load());
    EXPECT_EQ(CountedMsg::doubleDeletes.load(), 0);
  }
  KovAppCore app;
};

TEST_F(PostToViewTest, WithoutViewTheRecordIsDeletedAndThePostFails) {
  EXPECT_FALSE(app.HasView());
  EXPECT_FALSE(app.PostToView(WM_APP_LOG, new CountedMsg(1)));
  EXPECT_EQ(CountedMsg::destroyed.load(), 1);
  EXPECT_FALSE(app.PostToView(WM_APP_LOG, nullptr));
}

TEST_F(PostToViewTest, PostedRecordIsHandledOnceAndDeleted) {
  FakeView view(app);
  auto* msg = new CountedMsg(1);
  msg->number = 3;
  // The record travels under the number given to PostToView.
  EXPECT_TRUE(app.PostToView(WM_APP_LOG, msg));
  EXPECT_EQ(CountedMsg::destroyed.load(), 0);
  zvtest::ProcessEvents();
  EXPECT_EQ(view.handled, 1);
  EXPECT_EQ(view.lastNumber, 3);
  EXPECT_EQ(CountedMsg::destroyed.load(), 1);
}

TEST_F(PostToViewTest, RecordsPendingWhenTheViewGoesAreDeletedWithIt) {
  auto view = std::make_unique<FakeView>(app);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(app.PostToView(WM_CAM_ERROR, new CountedMsg(i)));
  view.reset();
  EXPECT_EQ(CountedMsg::destroyed.load(), 5);
  zvtest::ProcessEvents();
  // A post after the view went fails and deletes the record.
  EXPECT_FALSE(app.PostToView(WM_APP_LOG, new CountedMsg(99)));
  EXPECT_EQ(CountedMsg::destroyed.load(), 6);
}

TEST_F(PostToViewTest, WorkerPostsRacingTheViewsDestructionLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  auto view = std::make_unique<FakeView>(app);
  std::atomic<int> posted{0}, refused{0}, started{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      ++started;
      for (int i = 0; i < kPerThread; ++i) {
        if (app.PostToView(WM_APP_LOG, new CountedMsg(t * kPerThread + i)))
          ++posted;
        else
          ++refused;
      }
    });
  }
  ASSERT_TRUE(zvtest::WaitUntil([&] { return posted.load() > 100; }));
  zvtest::ProcessEvents();
  view.reset();  // destroyed while the workers still post
  for (auto& w : workers) w.join();
  zvtest::ProcessEvents();
  EXPECT_EQ(posted + refused, kThreads * kPerThread);
  EXPECT_EQ(CountedMsg::constructed.load(), kThreads * kPerThread);
  EXPECT_EQ(CountedMsg::destroyed.load(), kThreads * kPerThread);
}

TEST(PerfTimeTest, DifferenceIsInSecondsAndADefaultSpanIsZero) {
  CPerfTime a;
  CPerfTime b = a;
  b.SetValue(a.GetValue() + 1500000000);
  EXPECT_DOUBLE_EQ((b - a).GetSeconds(), 1.5);
  EXPECT_DOUBLE_EQ((a - b).GetSeconds(), -1.5);
  EXPECT_EQ(CPerfSpan().GetSeconds(), 0.0);
  CPerfTime later;
  EXPECT_GE((later - a).GetSeconds(), 0.0);
  EXPECT_GE(SecondsSince(a), 0.0);
}

}  // namespace

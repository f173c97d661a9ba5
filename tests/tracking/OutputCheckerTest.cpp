// The output checker: the spacing of pieces at the output sensor against their spacing
// at the earlier sensor, the wrap of the controller tick, the clear, and the engine's
// E-stop when the check fails.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "tracking/OutputChecker.h"

using zvtest::LineRig;
using zvtest::LineLayout;

TEST(OutputChecker, SpacingAtTheOutputAgainstTheEarlierSensor) {
  struct Case {
    std::vector<std::pair<int, int>> events;  // sensor id, tick
    std::vector<bool> results;
    int queueAfter;
  };
  const Case cases[] = {
      {{{1, 1000}, {1, 1500}, {2, 3000}, {2, 3500}}, {true, true, true, true}, 1},
      {{{1, 1000}, {1, 1500}, {2, 3000}, {2, 4200}}, {true, true, true, false}, 1},  // V = 1.4
      {{{2, 3000}}, {true}, 0},  // nothing queued: nothing changes
      // Two Sensor1 events in one tick give no spacing: the comparison is skipped.
      {{{1, 1000}, {1, 1000}, {2, 3000}, {2, 9000}}, {true, true, true, true}, 1},
      // The tick wrapped between the two output events.
      {{{1, 1000}, {1, 2036}, {2, 65000}, {2, 500}}, {true, true, true, true}, 1},
  };
  for (const Case& c : cases) {
    COutputChecker checker(1, 2, 0.5, 10, false);
    std::vector<bool> results;
    for (const auto& [id, tick] : c.events) results.push_back(checker.OnSensorEvent(id, tick));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(checker.GetQueueLength(), c.queueAfter);
  }
  COutputChecker checker(1, 2, 0.5, 10, false);
  EXPECT_NEAR(checker.TimeBetween({0, 65000}, {0, 500}), 1.036, 1e-9);
  EXPECT_TRUE(checker.IsClearTimerActive() == false);
  checker.OnSensorEvent(1, 10);
  EXPECT_TRUE(checker.IsClearTimerActive());
  checker.OnTimer(COutputChecker::kClearTimerId);
  EXPECT_EQ(checker.GetQueueLength(), 0);
}

TEST(OutputChecker, AFailedCheckStopsTheLineAndStartsAfresh) {
  LineLayout layout;
  layout.controllerAddress = "127.0.15.30";
  layout.slotCount = 3;
  layout.extra = "[Output Tracker]\r\nEnabled=1\r\nSensor1 Id=5\r\nSensor2 Id=6\r\nVariance=0.2\r\nClear Timeout=0\r\n";
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  ASSERT_NE(e.GetOutputChecker(), nullptr);
  auto sensorAt = [&](int id, int tick) {
    line.sim->SetTick(tick);
    return line.Sensor(id);
  };
  ASSERT_TRUE(sensorAt(5, 1000));
  ASSERT_TRUE(sensorAt(5, 1500));
  ASSERT_TRUE(sensorAt(6, 3000));
  ASSERT_TRUE(sensorAt(6, 3800));
  EXPECT_EQ(line.TraceCount("EStop: Sequence irregularity detected at output - check synchronization!"), 1);
  EXPECT_EQ(e.GetOutputChecker()->GetQueueLength(), 0);
  EXPECT_FALSE(e.GetOutputChecker()->IsClearTimerActive());

  LineLayout off;
  off.slotCount = 3;
  LineRig plain(off);
  ASSERT_TRUE(plain.Start());
  EXPECT_EQ(plain.Engine().GetOutputChecker(), nullptr);
}

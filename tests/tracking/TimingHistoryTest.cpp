// The line's timing history: the ring of the last 256 controller events, the phase
// fraction of a slot (where in the machine cycle the previous slot's shift sensor fired,
// one wrap of the 16-bit tick corrected), the per-slot history of 64 fractions, and the
// engine that feeds it every controller message and empties it when the line is cleared.
#include <gtest/gtest.h>

#include "LineRig.h"
#include "tracking/IoProtocol.h"
#include "tracking/Slot.h"
#include "tracking/TimingHistory.h"

using zvtest::LineLayout;
using zvtest::LineRig;

namespace {

CIoMessage Event(int id, int source, int tick) {
  CIoMessage m;
  m.id = id;
  m.tick = tick;
  m.p[0] = source;
  return m;
}

// Slots with the given shift sensors, owned.
struct Slots {
  explicit Slots(std::initializer_list<int> shiftSensors) {
    for (int s : shiftSensors) {
      owned.push_back(std::make_unique<CSlot>());
      owned.back()->m_shiftSensor = s;
      table.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<CSlot>> owned;
  std::vector<CSlot*> table;
};

TEST(FractionHistory, KeepsTheLast64OldestFirst) {
  const struct {
    int added;
    int count;
    double oldest;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {63, 63, 0}, {64, 64, 0}, {65, 64, 1}, {130, 64, 66}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    CFractionHistory h;
    for (int k = 0; k < c.added; ++k) h.Add(k);
    EXPECT_EQ(h.GetCount(), c.count);
    EXPECT_EQ(h.Get(0), c.oldest);
    if (c.count > 0) {
      EXPECT_EQ(h.Get(c.count - 1), c.added - 1);  // the newest last
    }
    EXPECT_EQ(h.Get(c.count), 0);  // beyond the fill: 0
    EXPECT_EQ(h.Get(-1), 0);
  }
}

TEST(TimingHistory, PhaseFractionCorrectsOneTickWrap) {
  const struct {
    int t0, b, now;
    double fraction;
  } cases[] = {
      {1000, 1250, 2000, 0.25},       // no wrap
      {65000, 100, 600, 636.0 / 1136},  // wrapped between the cycle's start and b
      {65000, 65400, 200, 400.0 / 736},  // wrapped between b and now
      {65535, 0, 1, 0.5},              // wrapped right at b
      {100, 100, 300, 0.0},            // b at the cycle's start
      {100, 300, 300, 1.0},            // b at its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t0 << " " << c.b << " " << c.now);
    double f = -1;
    ASSERT_TRUE(CTimingHistory::PhaseFraction(c.t0, c.b, c.now, &f));
    EXPECT_DOUBLE_EQ(f, c.fraction);
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
  double f = -1;
  EXPECT_FALSE(CTimingHistory::PhaseFraction(500, 500, 500, &f));  // no cycle: no division by 0
  EXPECT_EQ(f, -1);
}

TEST(TimingHistory, FractionGoesToTheSlotBeforeTheOneWhoseSensorFired) {
  Slots line({10, 20, 30});
  CTimingHistory h(3);
  int changed = 0;
  QObject::connect(&h, &CTimingHistory::FractionsChanged, [&] { ++changed; });
  // In time order: sensor 20 (slot 2's) at 1000 and 2000 with sensor 10 (slot 1's) at
  // 1250 between; sensor 30 (slot 3's) at 1500 and 2500 with sensor 20 at 2000 between.
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 20, 1000), line.table);
  h.RecordEvent(0, Event(IoMsg::kEncoderSensorTriggered, 10, 1250), line.table);
  h.RecordEvent(0, Event(IoMsg::kOutputActivated, 30, 1500), line.table);
  EXPECT_EQ(changed, 0);
  h.RecordEvent(0, Event(IoMsg::kVirtualSegment, 20, 2000), line.table);
  EXPECT_EQ(changed, 1);
  EXPECT_DOUBLE_EQ(line.table[0]->m_timingShare, 0.25);
  ASSERT_EQ(h.GetHistory(0)->GetCount(), 1);
  EXPECT_DOUBLE_EQ(h.GetHistory(0)->Get(0), 0.25);
  EXPECT_EQ(h.GetHistory(1)->GetCount(), 0);

  // Sensor 30 gives slot 2 its fraction; the last slot never gets one.
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 30, 2500), line.table);
  EXPECT_EQ(changed, 2);
  EXPECT_DOUBLE_EQ(line.table[1]->m_timingShare, 0.5);
  EXPECT_EQ(h.GetHistory(1)->GetCount(), 1);
  EXPECT_EQ(h.GetHistory(2)->GetCount(), 0);
  EXPECT_EQ(line.table[2]->m_timingShare, 0);
  EXPECT_EQ(h.GetHistory(3), nullptr);
}

TEST(TimingHistory, SlotsSharingAShiftSensorGetNoFraction) {
  Slots line({1, 1, 2});
  CTimingHistory h(3);
  for (int tick : {100, 200, 300}) h.RecordEvent(0, Event(IoMsg::kInputTriggered, 1, tick), line.table);
  EXPECT_EQ(h.GetHistory(0)->GetCount(), 0);
  EXPECT_EQ(h.GetHistory(1)->GetCount(), 0);
  // Sensor 2 at 350 and 550 with sensor 1 at 400 between: slot 2 (whose sensor 1 differs
  // from slot 3's) gets its fraction; slot 1 still none.
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 2, 350), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 1, 400), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 2, 550), line.table);
  EXPECT_EQ(h.GetHistory(0)->GetCount(), 0);
  ASSERT_EQ(h.GetHistory(1)->GetCount(), 1);
  EXPECT_DOUBLE_EQ(h.GetHistory(1)->Get(0), 0.25);
}

TEST(TimingHistory, AWrappedTickBetweenTheEventsStillGivesAFractionInTheCycle) {
  Slots line({5, 6});
  CTimingHistory h(2);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 6, 65000), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 5, 100), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 6, 600), line.table);
  EXPECT_DOUBLE_EQ(line.table[0]->m_timingShare, 636.0 / 1136);
}

TEST(TimingHistory, KeepsTheLast256TimingEventsOnly) {
  Slots line({1, 2});
  CTimingHistory h(2);
  for (int id : {IoMsg::kPowerUp, IoMsg::kVersion, IoMsg::kEncoderRunning, IoMsg::kOutputDeactivated, IoMsg::kJamDetected})
    h.RecordEvent(0, Event(id, 1, 5), line.table);
  EXPECT_TRUE(h.GetEvents().empty());
  for (int k = 0; k < 300; ++k) {
    CIoMessage m = Event(k % 2 ? IoMsg::kOutputActivated : IoMsg::kInputTriggered, 7, k);
    m.e1 = k + 1;
    m.e2 = k + 2;
    h.RecordEvent(3, m, line.table);
    ASSERT_LE(h.GetEvents().size(), size_t(CTimingHistory::kMaxEvents));
  }
  ASSERT_EQ(h.GetEvents().size(), 256u);
  EXPECT_EQ(h.GetEvents().front().tick, 44);
  const CTimingEvent& last = h.GetEvents().back();
  EXPECT_EQ(last.tick, 299);
  EXPECT_EQ(last.eventId, IoMsg::kOutputActivated);
  EXPECT_EQ(last.sourceId, 7);
  EXPECT_EQ(last.controller, 3);
  EXPECT_EQ(last.encoder1, 300);
  EXPECT_EQ(last.encoder2, 301);
  EXPECT_GE(last.time, h.GetEvents().front().time);

  // A clear empties the events; the fractions already worked out stay.
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 2, 1000), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 1, 1100), line.table);
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 2, 1400), line.table);
  ASSERT_EQ(h.GetHistory(0)->GetCount(), 1);
  h.ClearEvents();
  EXPECT_TRUE(h.GetEvents().empty());
  EXPECT_EQ(h.GetHistory(0)->GetCount(), 1);
  // After the clear no fraction spans the old events.
  h.RecordEvent(0, Event(IoMsg::kInputTriggered, 2, 1700), line.table);
  EXPECT_EQ(h.GetHistory(0)->GetCount(), 1);
}

TEST(TimingHistory, TheEngineFeedsItEveryControllerEventAndClearsItWithTheLine) {
  LineLayout layout;
  layout.controllerAddress = "127.0.44.11";
  layout.slotCount = 4;
  layout.slot[1] = {"Shift Sensor=101"};
  layout.slot[2] = {"Shift Sensor=102"};
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  CZentrova& e = line.Engine();
  CTimingHistory* timing = e.GetTimingHistory();
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing->GetSlotCount(), 4);
  const size_t before = timing->GetEvents().size();
  // Slot 2's sensor at 1000 and 1400, slot 1's at 1100: slot 1 fired a quarter into the cycle.
  for (const auto& [sensor, tick] : std::vector<std::pair<int, int>>{{102, 1000}, {101, 1100}, {102, 1400}})
    ASSERT_TRUE(line.sim->SendRaw(zvtest::SimControllerBase::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {sensor, 3, 1, 0, 40})));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return timing->GetEvents().size() >= before + 3; }));
  EXPECT_DOUBLE_EQ(e.GetSlot(0)->m_timingShare, 0.25);
  EXPECT_EQ(timing->GetHistory(0)->GetCount(), 1);
  e.ClearAll(false);
  EXPECT_TRUE(timing->GetEvents().empty());
}

}  // namespace

#include "MachineCycle.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {
qint64 SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::atomic<CMachineCycle::ClockFunction> g_clock{&SteadyNow};
}  // namespace

qint64 CMachineCycle::Now() { return g_clock.load()(); }

void CMachineCycle::SetClock(ClockFunction clock) { g_clock = clock ? clock : &SteadyNow; }

void CMachineCycle::OnShift(int slotIndex, qint64 now) {
  if (slotIndex < 0) return;
  if (slotIndex >= int(m_slots.size())) m_slots.resize(size_t(slotIndex) + 1);
  CSlotTimes& s = m_slots[size_t(slotIndex)];
  if (s.arrival != 0 && now > s.arrival) {
    s.last = now - s.arrival;
    s.cycles[size_t(s.next)] = s.last;
    s.next = (s.next + 1) % kCycles;
  }
  s.arrival = now;
}

qint64 CMachineCycle::ShortestCycle(int slotIndex) const {
  if (slotIndex < 0 || slotIndex >= int(m_slots.size())) return 0;
  qint64 shortest = 0;
  for (qint64 c : m_slots[size_t(slotIndex)].cycles)
    if (c > 0 && (shortest == 0 || c < shortest)) shortest = c;
  return shortest;
}

qint64 CMachineCycle::HoldDeadline(int slotIndex) const {
  const qint64 cycle = ShortestCycle(slotIndex);
  if (cycle == 0) return 0;
  const CSlotTimes& s = m_slots[size_t(slotIndex)];
  if (s.last * 100 > cycle * kSteadyPercent) return 0;
  return s.arrival + cycle * kHoldSharePercent / 100;
}

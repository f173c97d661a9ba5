#pragma once
// The clock of the machine cycle (CMachineCycle) held by a test for as long as it lives:
// it stands still until the test moves it, so that whether a print held for its journal
// note has reached its deadline depends on the test's steps alone, never on the machine's
// speed. Make it before the engine it serves.
#include <atomic>

#include "tracking/MachineCycle.h"

namespace zvtest {

class LineClock {
 public:
  static constexpr qint64 kSecond = 1000000000;
  // The machine cycle of the tests' lines: far longer than any sync of the journal takes
  // on the slowest machine, so that a record always has the time to wait for its note.
  static constexpr qint64 kCycle = 10 * kSecond;
  LineClock() {
    s_now = 1000 * kCycle;
    CMachineCycle::SetClock(&LineClock::Now);
  }
  ~LineClock() { CMachineCycle::SetClock(nullptr); }
  LineClock(const LineClock&) = delete;
  LineClock& operator=(const LineClock&) = delete;
  void Advance(qint64 ns) { s_now += ns; }
  static qint64 Now() { return s_now.load(); }
  // Slot i has seen steady cycles of kCycle each, the last of which began now: a print
  // there may wait a quarter of a cycle for its note.
  static void SteadyCycles(CMachineCycle& cycle, int slotIndex) {
    for (int k = 4; k >= 0; --k) cycle.OnShift(slotIndex, s_now - k * kCycle);
  }

 private:
  static inline std::atomic<qint64> s_now{0};
};

}  // namespace zvtest

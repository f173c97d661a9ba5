#pragma once
// The machine cycle as each slot of the line sees it: when the piece now in the slot
// arrived (the slot's shift sensor fired) and how long the slot's last cycles took. A
// printer puts what it is sent on the next piece that passes it, so a record held at a
// print slot for its print journal note must go while its piece is still there: at the
// latest a share of the slot's shortest recent cycle after the piece arrived
// (HoldDeadline). Only while the line runs steadily: after a cycle far longer than the
// shortest (the line stood, or the program fell behind it and the events of the cycles
// since wait to be handled) nothing is held. The times are the steady clock's, in
// nanoseconds (Now); tests put a clock of their own in.
#include <QtGlobal>
#include <array>
#include <vector>

class CMachineCycle {
 public:
  // The cycles kept per slot: the shortest of them bounds the hold, so that one long
  // cycle (a pause of the line) does not lengthen it.
  static constexpr int kCycles = 4;
  // The share of a cycle a record may wait for its note at its print slot: a quarter,
  // so that it reaches the printer well before the piece leaves, however late in the
  // cycle the printer's own sensor sees the piece, and a program late by more than half
  // a cycle still sends it in time.
  static constexpr int kHoldSharePercent = 25;
  // A cycle longer than the shortest by more than this share is no steady one.
  static constexpr int kSteadyPercent = 150;

  // The slot's shift sensor fired at now: a piece (or the slot's emptiness) arrived.
  void OnShift(int slotIndex, qint64 now);
  // The moment a print for the piece at the slot may wait until; 0 when the slot's cycle
  // is not known yet or its last one was no steady one (no wait: the print goes at once).
  qint64 HoldDeadline(int slotIndex) const;
  // The slot's shortest kept cycle (0: none known).
  qint64 ShortestCycle(int slotIndex) const;

  using ClockFunction = qint64 (*)();
  // The steady clock in nanoseconds, or the clock a test put in.
  static qint64 Now();
  // null: the steady clock again.
  static void SetClock(ClockFunction clock);

 private:
  struct CSlotTimes {
    qint64 arrival = 0;  // 0: no shift seen yet
    std::array<qint64, kCycles> cycles{};  // 0: not measured
    int next = 0;     // where the next cycle is kept
    qint64 last = 0;  // the last cycle
  };
  std::vector<CSlotTimes> m_slots;
};

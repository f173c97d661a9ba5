#pragma once
// The line's timing as the timing dialog shows it. The engine makes one history when its
// window is created (for its slot count) and hands it every controller message for its
// whole life; the history keeps the last 256 sensor, output and segment events, and each
// time a slot's shift sensor fires it works out where in that machine cycle the previous
// slot's shift sensor fired (the previous slot's phase fraction, 0 at the start of the
// cycle, 1 at its end), which it writes to the slot and to the slot's history of its last
// 64 fractions. A clear of the line empties the events; the fractions stay.
#include <QObject>
#include <array>
#include <deque>
#include <vector>

#include "core/Utilities.h"

class CIoMessage;
class CSlot;

// One kept controller event.
struct CTimingEvent {
  int eventId = 0;
  int sourceId = 0;    // the input, sensor or output id that the event names (its first word)
  int controller = 0;  // 0-based
  double time = 0;     // seconds of the history's stopwatch at its arrival
  int tick = 0;        // the controller's 16-bit tick
  int encoder1 = 0;
  int encoder2 = 0;
};

// The last 64 phase fractions of one slot.
class CFractionHistory {
 public:
  static constexpr int kSize = 64;
  void Add(double fraction);
  // Entry k, 0 = the oldest kept; 0 when k is not below the fill count.
  double Get(int k) const;
  int GetCount() const { return m_count; }

 private:
  std::array<double, kSize> m_values{};
  int m_write = 0;
  int m_count = 0;
};

class CTimingHistory : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxEvents = 256;
  // Controller ticks count from 0 to 65535 and then start again.
  static constexpr int kTickWrap = 65536;

  explicit CTimingHistory(int slotCount, QObject* parent = nullptr);

  // The events kept: input triggered, encoder sensor triggered, output activated and
  // virtual segment triggered.
  static bool IsTimingEvent(int messageId);
  // Every controller message: a timing event is kept (the oldest goes beyond 256) and
  // analysed against the engine's slots.
  void RecordEvent(int controllerIndex, const CIoMessage& msg, const std::vector<CSlot*>& lineSlots);
  // Empties the events and restarts the stopwatch.
  void ClearEvents();

  // The fraction of the cycle from t0 to now at which b fell, each a 16-bit tick in that
  // order in time (one wrap of the counter between them corrected); false when t0 and now
  // are the same tick (no cycle to divide).
  static bool PhaseFraction(int t0, int b, int now, double* fraction);

  int GetSlotCount() const { return m_slotCount; }
  const std::deque<CTimingEvent>& GetEvents() const { return m_events; }
  // The slot's history; null outside the slots.
  const CFractionHistory* GetHistory(int slotIndex) const;
  double GetElapsedSeconds() const { return m_stopwatch.GetElapsedSeconds(); }

 signals:
  // A slot got a new phase fraction.
  void FractionsChanged();

 private:
  // A fraction for the slot before the slot whose shift sensor is the source; true when
  // one was found.
  bool Analyse(int sourceId, const std::vector<CSlot*>& lineSlots);

  int m_slotCount;
  std::deque<CTimingEvent> m_events;
  std::vector<CFractionHistory> m_histories;
  CStopwatch m_stopwatch;
};

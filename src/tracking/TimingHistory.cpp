#include "TimingHistory.h"

#include <algorithm>

#include "IoProtocol.h"
#include "Slot.h"

// --- Fraction history ----------------------------------------------------------------------

void CFractionHistory::Add(double fraction) {
  m_values[size_t(m_write)] = fraction;
  m_write = (m_write + 1) % kSize;
  if (m_count < kSize) ++m_count;
}

double CFractionHistory::Get(int k) const {
  if (k < 0 || k >= m_count) return 0;
  const int at = ((m_write - m_count + k) % kSize + kSize) % kSize;
  return m_values[size_t(at)];
}

// --- Timing history ------------------------------------------------------------------------

CTimingHistory::CTimingHistory(int slotCount, QObject* parent)
    : QObject(parent), m_slotCount(std::max(0, slotCount)), m_histories(size_t(m_slotCount)) {}

bool CTimingHistory::IsTimingEvent(int messageId) {
  return messageId == IoMsg::kInputTriggered || messageId == IoMsg::kEncoderSensorTriggered ||
         messageId == IoMsg::kOutputActivated || messageId == IoMsg::kVirtualSegment;
}

void CTimingHistory::RecordEvent(int controllerIndex, const CIoMessage& msg, const std::vector<CSlot*>& lineSlots) {
  if (!IsTimingEvent(msg.id)) return;
  CTimingEvent event;
  event.eventId = msg.id;
  event.sourceId = msg.p[0];
  event.controller = controllerIndex;
  event.time = m_stopwatch.GetElapsedSeconds();
  event.tick = msg.tick;
  event.encoder1 = msg.e1;
  event.encoder2 = msg.e2;
  m_events.push_back(event);
  if (int(m_events.size()) > kMaxEvents) m_events.pop_front();
  if (Analyse(event.sourceId, lineSlots)) emit FractionsChanged();
}

void CTimingHistory::ClearEvents() {
  m_events.clear();
  m_stopwatch.Start();
}

const CFractionHistory* CTimingHistory::GetHistory(int slotIndex) const {
  if (slotIndex < 0 || slotIndex >= int(m_histories.size())) return nullptr;
  return &m_histories[size_t(slotIndex)];
}

bool CTimingHistory::PhaseFraction(int t0, int b, int now, double* fraction) {
  long long b64 = b, now64 = now;
  if (b64 < t0) {
    b64 += kTickWrap;
    now64 += kTickWrap;
  } else if (b64 > now64) {
    now64 += kTickWrap;
  }
  if (now64 == t0) return false;
  *fraction = double(b64 - t0) / double(now64 - t0);
  return true;
}

bool CTimingHistory::Analyse(int sourceId, const std::vector<CSlot*>& lineSlots) {
  if (m_events.empty()) return false;
  // The engine's slot table may have been rebuilt since: only slots both know are used.
  const int count = std::min(m_slotCount, int(lineSlots.size()));
  const int newest = int(m_events.size()) - 1;
  for (int i = 1; i < count; ++i) {
    if (!lineSlots[size_t(i)] || !lineSlots[size_t(i - 1)] || lineSlots[size_t(i)]->m_shiftSensor != sourceId) continue;
    const int previousSensor = lineSlots[size_t(i - 1)]->m_shiftSensor;
    if (previousSensor == sourceId) continue;
    // The previous slot's sensor before this event, and this sensor's firing before that.
    int at = newest - 1;
    while (at >= 0 && m_events[size_t(at)].sourceId != previousSensor) --at;
    if (at < 0) continue;
    const int b = m_events[size_t(at)].tick;
    --at;
    while (at >= 0 && m_events[size_t(at)].sourceId != sourceId) --at;
    if (at < 0) continue;
    double fraction = 0;
    if (!PhaseFraction(m_events[size_t(at)].tick, b, m_events[size_t(newest)].tick, &fraction)) continue;
    lineSlots[size_t(i - 1)]->m_timingShare = fraction;
    m_histories[size_t(i - 1)].Add(fraction);
    return true;
  }
  return false;
}

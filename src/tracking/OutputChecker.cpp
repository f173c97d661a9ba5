#include "OutputChecker.h"

#include <cmath>

#include "core/DebugTrace.h"

COutputChecker::COutputChecker(int sensor1Id, int sensor2Id, double variance, int clearTimeoutSeconds,
                               bool useStopwatch, QObject* parent)
    : QObject(parent),
      m_sensor1Id(sensor1Id),
      m_sensor2Id(sensor2Id),
      m_variance(variance),
      m_clearTimeout(clearTimeoutSeconds),
      m_useStopwatch(useStopwatch),
      m_stopwatch(std::make_unique<CStopwatch>()) {
  m_clearTimer.setSingleShot(true);
  connect(&m_clearTimer, &QTimer::timeout, this, [this] { OnTimer(kClearTimerId); });
  Clear();
}

COutputChecker::~COutputChecker() = default;

COutputChecker::Sample COutputChecker::Now(int tick) const { return {m_stopwatch->GetElapsedSeconds(), tick}; }

double COutputChecker::TimeBetween(const Sample& a, const Sample& b) const {
  if (m_useStopwatch) return b.seconds - a.seconds;
  int ticks = b.tick - a.tick;
  if (ticks < 0) ticks += 65536;  // the 16-bit tick wrapped
  return ticks / 1000.0;
}

bool COutputChecker::OnSensorEvent(int sensorId, int tick) {
  bool ok = true;
  if (sensorId == m_sensor1Id) OnSensor1(tick);
  if (sensorId == m_sensor2Id) ok = OnSensor2(tick);
  return ok;
}

void COutputChecker::OnSensor1(int tick) {
  const Sample sample = Now(tick);
  m_queue.push_back(sample);
  const double dt1 = m_queue.size() >= 2 ? TimeBetween(m_queue[m_queue.size() - 2], sample) : 0.0;
  ZvTracef(ZV_TRACE_OUTPUT_TRACKER, "Output tracker Sensor1: sw=%f,msg=%d (dt1=%f)\n", sample.seconds, tick, dt1);
  if (m_clearTimeout != 0) m_clearTimer.start(m_clearTimeout * 1000);
}

bool COutputChecker::OnSensor2(int tick) {
  if (m_queue.empty()) return true;
  const Sample sample = Now(tick);
  double dt2 = 0, dt1 = 0, v = 0;
  bool failed = false;
  if (m_queue.size() >= 2 && m_hasPreviousSensor2) {
    dt2 = TimeBetween(m_previousSensor2, sample);
    dt1 = TimeBetween(m_queue[0], m_queue[1]);
    // Two Sensor1 events in the same tick give no spacing to compare with.
    if (dt1 != 0) {
      v = std::fabs(dt2 / dt1 - 1.0);
      if (v > m_largestVariance) {
        m_largestVariance = v;
        ZvTracef(ZV_TRACE_OUTPUT_TRACKER, "Outupt Checker MAX VARIANCE so far = %f\n", v);
      }
      if (v > m_variance) {
        ZvTracef(ZV_TRACE_ERROR, "Output tracker triggered: S2:dt=%f, S1:dt=%f, V=%f", dt2, dt1, v);
        failed = true;
      }
    }
    m_queue.pop_front();
  }
  m_previousSensor2 = sample;
  m_hasPreviousSensor2 = true;
  ZvTracef(ZV_TRACE_OUTPUT_TRACKER, "Output tracker Sensor2: sw=%f,msg=%d (dt2=%f)\n", sample.seconds, tick, dt2);
  return !failed;
}

void COutputChecker::Clear() {
  ZvTracef(ZV_TRACE_OUTPUT_TRACKER, "Output tracker cleared\n");
  m_queue.clear();
  m_previousSensor2 = Sample();
  m_hasPreviousSensor2 = false;
  m_largestVariance = 0;
  m_clearTimer.stop();
}

void COutputChecker::OnTimer(int timerId) {
  if (timerId == kClearTimerId && !m_queue.empty()) Clear();
}

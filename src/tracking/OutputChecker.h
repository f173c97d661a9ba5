#pragma once
// The output tracker: watches an earlier sensor (Sensor1) and a sensor at the output
// (Sensor2) that see the same stream of pieces, and checks that the spacing of the
// pieces at the output matches the spacing with which they passed Sensor1. A mismatch
// beyond the variance means pieces were lost, added or reordered between the two.
// UI thread only.
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

#include "core/Utilities.h"

class COutputChecker : public QObject {
  Q_OBJECT
 public:
  static constexpr int kClearTimerId = 102;

  struct Sample {
    double seconds = 0;  // stopwatch reading
    int tick = 0;        // controller tick of the event
  };

  COutputChecker(int sensor1Id, int sensor2Id, double variance, int clearTimeoutSeconds, bool useStopwatch,
                 QObject* parent = nullptr);
  ~COutputChecker() override;

  // False when the check failed. Ids equal to both sensors run both.
  bool OnSensorEvent(int sensorId, int tick);
  void OnSensor1(int tick);
  bool OnSensor2(int tick);
  void Clear();
  // What the expiry of a timer of the checker runs.
  void OnTimer(int timerId);

  int GetQueueLength() const { return int(m_queue.size()); }
  double GetLargestVariance() const { return m_largestVariance; }
  bool IsClearTimerActive() const { return m_clearTimer.isActive(); }
  // Seconds from sample a to the later sample b.
  double TimeBetween(const Sample& a, const Sample& b) const;

 private:
  Sample Now(int tick) const;

  int m_sensor1Id;
  int m_sensor2Id;
  double m_variance;
  int m_clearTimeout;
  bool m_useStopwatch;
  std::deque<Sample> m_queue;
  std::unique_ptr<CStopwatch> m_stopwatch;
  Sample m_previousSensor2;
  bool m_hasPreviousSensor2 = false;
  double m_largestVariance = 0;
  QTimer m_clearTimer;
};

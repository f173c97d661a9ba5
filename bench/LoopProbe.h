#pragma once
// How late a 1 ms timer fires, turn after turn: the time the GUI thread spent on one piece
// of work without coming back to its events.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace zvbench {

class LoopProbe {
 public:
  LoopProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last >= 0) m_lateMs.push_back(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
      m_last = now;
    });
  }
  void Start() {
    m_lateMs.clear();
    m_last = -1;
    m_clock.start();
    m_timer.start();
  }
  void Stop() { m_timer.stop(); }
  const std::vector<double>& LateMs() const { return m_lateMs; }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = -1;
  std::vector<double> m_lateMs;
};

}  // namespace zvbench

#pragma once
// A single-shot timer of the owning thread's event loop that fires to the microsecond (a
// QTimer counts whole milliseconds): a timer descriptor watched by the loop. The action
// runs on the thread that made the timer.
#include <QtGlobal>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

class CPreciseTimer {
 public:
  explicit CPreciseTimer(std::function<void()> action);
  ~CPreciseTimer();
  CPreciseTimer(const CPreciseTimer&) = delete;
  CPreciseTimer& operator=(const CPreciseTimer&) = delete;

  // Fires once, delayNs nanoseconds from now (at the loop's next turn when not above 0);
  // a timer running is set anew.
  void Start(qint64 delayNs);
  void Stop();
  bool IsActive() const { return m_active; }

 private:
  void OnReadable();

  std::function<void()> m_action;
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::unique_ptr<QTimer> m_fallback;  // where no timer descriptor can be made
  bool m_active = false;
};

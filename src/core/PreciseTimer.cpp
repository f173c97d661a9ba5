#include "PreciseTimer.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

#include <sys/timerfd.h>
#include <unistd.h>

CPreciseTimer::CPreciseTimer(std::function<void()> action)
    : m_action(std::move(action)), m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  if (m_fd < 0) {
    // No timer descriptor: the loop's own timer, to the millisecond.
    m_fallback = std::make_unique<QTimer>();
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_fallback.get(), &QTimer::timeout, m_fallback.get(), [this] { OnReadable(); });
    return;
  }
  m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnReadable(); });
}

CPreciseTimer::~CPreciseTimer() {
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

void CPreciseTimer::Start(qint64 delayNs) {
  m_active = true;
  if (m_fallback) {
    m_fallback->start(int(std::clamp<qint64>(delayNs / 1000000, 0, 24 * 3600 * 1000)));
    return;
  }
  const qint64 ns = std::max<qint64>(delayNs, 1);
  itimerspec when{};
  when.it_value.tv_sec = time_t(ns / 1000000000);
  when.it_value.tv_nsec = long(ns % 1000000000);
  ::timerfd_settime(m_fd, 0, &when, nullptr);
}

void CPreciseTimer::Stop() {
  m_active = false;
  if (m_fallback) m_fallback->stop();
  if (m_fd < 0) return;
  const itimerspec off{};
  ::timerfd_settime(m_fd, 0, &off, nullptr);
}

void CPreciseTimer::OnReadable() {
  if (m_fd >= 0) {
    quint64 expirations = 0;
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations) return;
  }
  if (!m_active) return;
  m_active = false;
  if (m_action) m_action();
}

#include "PeriodicWatcher.h"

void CPeriodicWatcher::Start(Lister lister, int intervalMs, CUsbDeviceLayer::PathCallback arrival,
                             CUsbDeviceLayer::PathCallback removal) {
  if (m_thread.joinable()) return;
  m_lister = std::move(lister);
  m_intervalMs = intervalMs;
  m_arrival = std::move(arrival);
  m_removal = std::move(removal);
  QStringList now;
  m_lister(now);
  m_known = QSet<QString>(now.begin(), now.end());
  m_quit = false;
  m_thread = std::thread([this] { Run(); });
}

void CPeriodicWatcher::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CPeriodicWatcher::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_quit) {
    m_wake.wait_for(lock, std::chrono::milliseconds(m_intervalMs), [this] { return m_quit; });
    if (m_quit) break;
    lock.unlock();
    QStringList now;
    const bool listed = m_lister(now);
    lock.lock();
    if (!listed || m_quit) continue;
    const QSet<QString> present(now.begin(), now.end());
    QStringList gone, come;
    for (const QString& path : m_known)
      if (!present.contains(path)) gone << path;
    for (const QString& path : now)
      if (!m_known.contains(path)) come << path;
    m_known = present;
    lock.unlock();
    for (const QString& path : gone) m_removal(path);
    for (const QString& path : come) m_arrival(path);
    lock.lock();
  }
}

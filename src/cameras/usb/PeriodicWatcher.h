#pragma once
// Hot-plug by enumeration: a thread that lists the cameras at a fixed interval and
// reports the paths that appeared and the ones that went away. Used where the platform
// gives no hot-plug events of its own and for the socket-reached cameras.
#include <QSet>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "UsbDeviceLayer.h"

class CPeriodicWatcher {
 public:
  using Lister = std::function<bool(QStringList&)>;
  CPeriodicWatcher() = default;
  ~CPeriodicWatcher() { Stop(); }
  CPeriodicWatcher(const CPeriodicWatcher&) = delete;
  CPeriodicWatcher& operator=(const CPeriodicWatcher&) = delete;

  // The paths present now count as known (the program probes them at start-up itself).
  void Start(Lister lister, int intervalMs, CUsbDeviceLayer::PathCallback arrival,
             CUsbDeviceLayer::PathCallback removal);
  // Ends the thread and waits for it; no callback runs afterwards.
  void Stop();

 private:
  void Run();

  Lister m_lister;
  int m_intervalMs = 1000;
  CUsbDeviceLayer::PathCallback m_arrival;
  CUsbDeviceLayer::PathCallback m_removal;
  QSet<QString> m_known;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_quit = false;
  std::thread m_thread;
};

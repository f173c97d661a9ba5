#pragma once
// News from any thread for the thread that made the object (its event loop): one event
// waits at a time, ahead of the ordinary events as the controllers' sensor events are,
// and the handler reads the latest state when it runs, so news posted while one waits is
// not posted again. What the handler reads must be safe to read from that thread (atomics,
// or state under a lock).
#include <QObject>
#include <atomic>
#include <functional>

class CThreadNews : public QObject {
 public:
  explicit CThreadNews(std::function<void()> handler);
  // From any thread.
  void Post();
  bool event(QEvent* e) override;

 private:
  std::function<void()> m_handler;
  std::atomic<bool> m_waiting{false};
};

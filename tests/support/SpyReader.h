#pragma once
// A small spy-window viewer for tests: listens on a local sequenced-packet socket and
// keeps the text the debug trace sends it (a lone form feed clears the text, as the
// viewer's window would). A thread of its own reads, so the trace's writers never wait.
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/Patience.h"

namespace zvtest {

class SpyReader {
 public:
  // Listens on path (removing a stale socket file first).
  explicit SpyReader(const QString& path);
  ~SpyReader();
  SpyReader(const SpyReader&) = delete;
  SpyReader& operator=(const SpyReader&) = delete;

  bool IsListening() const { return m_listen >= 0; }
  QString Path() const { return m_path; }
  // The lines received since the last clear, each as sent (line end included).
  QStringList Lines() const;
  int Clears() const { return m_clears.load(); }
  int Connections() const { return m_connections.load(); }
  // Waits until a received line contains text.
  bool WaitForLine(const QString& text, int timeoutMs = kPatientMs) const;
  // Stops reading without closing the clients (their messages pile up in the socket).
  void Pause() { m_paused = true; }
  // Closes every client connection (the viewer goes away) and stops listening.
  void CloseAll();

 private:
  void Run();

  QString m_path;
  int m_listen = -1;
  int m_wake = -1;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  QStringList m_lines;
  std::vector<int> m_clients;
  std::atomic<int> m_clears{0};
  std::atomic<int> m_connections{0};
  std::atomic<bool> m_paused{false};
};

}  // namespace zvtest

#pragma once
// Records the program's debug trace while it lives: installs a program-wide trace with
// a recording spy window and the given category mask (every category by default).
#include <QString>
#include <QStringList>
#include <mutex>

#include "core/DebugTrace.h"

namespace zvtest {

class RecordingSpyWindow : public IDebugSpyWindow {
 public:
  bool IsWindow() const override { return m_alive; }
  void AppendText(const QString& line) override {
    std::lock_guard<std::mutex> l(m_mutex);
    m_lines << line;
  }
  void ClearText() override {
    std::lock_guard<std::mutex> l(m_mutex);
    m_lines.clear();
  }
  QStringList Lines() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_lines;
  }
  void SetAlive(bool alive) { m_alive = alive; }

 private:
  mutable std::mutex m_mutex;
  QStringList m_lines;
  bool m_alive = true;
};

class TraceRecorder {
 public:
  explicit TraceRecorder(unsigned mask = ZV_TRACE_ALL);
  ~TraceRecorder();
  CDebugTrace* Trace() const { return m_trace; }
  QStringList Lines() const { return m_window.Lines(); }
  // Lines that contain text.
  int Count(const QString& text) const;
  bool Contains(const QString& text) const { return Count(text) > 0; }
  void Clear() { m_window.ClearText(); }

 private:
  RecordingSpyWindow m_window;
  CDebugTrace* m_trace;
};

}  // namespace zvtest

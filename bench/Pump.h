#pragma once
// Runs the event loop until a condition holds or a limit passes: the benchmarks' wait for
// the line, its peers and the engine to reach a state.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace zvbench {

inline bool Pump(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

}  // namespace zvbench

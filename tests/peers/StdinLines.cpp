#include "StdinLines.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zvtest {

QStringList StdinLines::Read(int timeoutMs) {
  QStringList lines;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (!m_open || ::poll(&in, 1, timeoutMs) <= 0) {
    if (!m_open) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return lines;
  }
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    m_open = false;
    return lines;
  }
  m_pending.append(buffer, int(n));
  for (int end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
    lines << QString::fromUtf8(m_pending.left(end));
  return lines;
}

}  // namespace zvtest

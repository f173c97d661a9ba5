#include "PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zvtest {

PtyPair::PtyPair() {
  int master = -1, slave = -1;
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) return;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  m_master = master;
  m_slaveKeep = slave;
  m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
  CloseMaster();
  if (m_slaveKeep >= 0) ::close(m_slaveKeep);
}

bool PtyPair::Write(const QByteArray& bytes) {
  if (m_master < 0) return false;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
    if (n > 0) {
      done += n;
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{m_master, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

QByteArray PtyPair::ReadAvailable() {
  QByteArray out;
  if (m_master < 0) return out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return out;
}

QByteArray PtyPair::ReadAtLeast(int count, int timeoutMs) {
  QByteArray out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < count) {
    out += ReadAvailable();
    if (out.size() >= count) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{m_master, POLLIN, 0};
    poll(&p, 1, int(left));
  }
  return out;
}

int PtyPair::UnreadBySlave() const {
  int n = 0;
  if (m_slaveKeep < 0 || ioctl(m_slaveKeep, FIONREAD, &n) != 0) return -1;
  return n;
}

void PtyPair::CloseMaster() {
  if (m_master >= 0) ::close(m_master);
  m_master = -1;
}

}  // namespace zvtest

#include "SpyReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

#include "TestSupport.h"

namespace zvtest {

SpyReader::SpyReader(const QString& path) : m_path(path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
  ::unlink(name.constData());
  const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return;
  }
  m_listen = s;
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_thread = std::thread([this] { Run(); });
}

SpyReader::~SpyReader() {
  if (m_wake >= 0) {
    const uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) < 0) {}
  }
  if (m_thread.joinable()) m_thread.join();
  CloseAll();
  if (m_wake >= 0) ::close(m_wake);
}

void SpyReader::CloseAll() {
  std::lock_guard<std::mutex> l(m_mutex);
  for (int c : m_clients) ::close(c);
  m_clients.clear();
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(QFile::encodeName(m_path).constData());
  }
  m_listen = -1;
}

void SpyReader::Run() {
  char buffer[4096];
  for (;;) {
    std::vector<pollfd> fds;
    {
      std::lock_guard<std::mutex> l(m_mutex);
      fds.push_back({m_wake, POLLIN, 0});
      if (m_listen >= 0) fds.push_back({m_listen, POLLIN, 0});
      if (!m_paused)
        for (int c : m_clients) fds.push_back({c, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 20) < 0) continue;
    if (fds[0].revents & POLLIN) return;
    std::lock_guard<std::mutex> l(m_mutex);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == m_listen) {
        const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) {
          m_clients.push_back(c);
          ++m_connections;
        }
        continue;
      }
      for (;;) {
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) break;
        if (n == 1 && buffer[0] == '\f') {
          m_lines.clear();
          ++m_clears;
        } else {
          m_lines << QString::fromUtf8(buffer, int(n));
        }
      }
    }
  }
}

QStringList SpyReader::Lines() const {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_lines;
}

bool SpyReader::WaitForLine(const QString& text, int timeoutMs) const {
  return WaitUntil(
      [&] {
        for (const QString& line : Lines())
          if (line.contains(text)) return true;
        return false;
      },
      timeoutMs);
}

}  // namespace zvtest

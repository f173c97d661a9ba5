#include "FloodingPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zvtest {

FloodingPeer::FloodingPeer(const QString& address, BlockMaker maker) : m_address(address), m_maker(std::move(maker)) {}

FloodingPeer::~FloodingPeer() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) ::close(m_listener);
}

bool FloodingPeer::Listen(uint16_t port) {
  if (!m_address.startsWith(QStringLiteral("127."))) return false;
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, m_address.toLatin1().constData(), &a.sin_addr) != 1 ||
      ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 4) != 0)
    return false;
  socklen_t length = sizeof a;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
  m_port = ntohs(a.sin_port);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void FloodingPeer::Run() {
  while (!m_stop) {
    pollfd p{m_listener, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++m_connections;
    Serve(client);
    ::close(client);
  }
}

void FloodingPeer::Serve(int client) {
  QByteArray block;
  qsizetype at = 0;
  while (!m_stop) {
    if (!m_flooding) {
      // Quiet: only watch for the program closing the connection.
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char c;
        if (::recv(client, &c, 1, MSG_DONTWAIT) <= 0) break;
      }
      continue;
    }
    if (at >= block.size()) {
      block = m_maker(m_block++);
      at = 0;
    }
    pollfd p{client, POLLOUT, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    if (p.revents & (POLLERR | POLLHUP)) break;
    const ssize_t n = ::send(client, block.constData() + at, size_t(block.size() - at), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) break;
    at += n;
    m_written += uint64_t(n);
  }
  if (!m_stop) ++m_closed;
}

}  // namespace zvtest

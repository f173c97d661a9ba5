#include "SimStreamSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <algorithm>
#include <cerrno>
#include <chrono>

namespace zvtest {
namespace {
constexpr uint32_t kMask = 0x3FFFFFFFu;
constexpr size_t kMaxDatagram = 1472;
constexpr size_t kKeepReceived = 10000;
constexpr int kCancelCheckMs = 10;

void Put(QByteArray& out, uint32_t w) {
  const char b[4] = {char(w & 0xFF), char((w >> 8) & 0xFF), char((w >> 16) & 0xFF), char((w >> 24) & 0xFF)};
  out.append(b, 4);
}
uint32_t Get(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Steps from a to b in the sender's numbering (1 .. 0x3FFFFFFF, then 1).
uint32_t Steps(uint32_t a, uint32_t b) {
  const uint64_t n = kMask;
  return uint32_t(((b == 0 ? n : b) + n - (a == 0 ? n : a)) % n);
}
}  // namespace

uint32_t SimStreamSender::NextSeq(uint32_t s) {
  const uint32_t n = (s + 1) & kMask;
  return n == 0 ? 1 : n;
}

QByteArray SimStreamSender::DataPacket(uint32_t seq, int type, const QByteArray& payload) {
  QByteArray out;
  out.reserve(8 + payload.size());
  Put(out, (uint32_t(type & 3) << 30) | (seq & kMask));
  Put(out, uint32_t(payload.size()));
  out.append(payload);
  return out;
}

QByteArray SimStreamSender::NakPacket(uint32_t controlSeq, uint32_t first, uint32_t count) {
  QByteArray out;
  Put(out, (3u << 30) | (controlSeq & kMask));
  Put(out, first);
  Put(out, count);
  return out;
}

QByteArray SimStreamSender::AckPacket(uint32_t controlSeq, uint32_t acked) {
  QByteArray out;
  Put(out, (1u << 30) | (controlSeq & kMask));
  Put(out, acked);
  return out;
}

SimStreamSender::SimStreamSender() : m_random(1) {}

SimStreamSender::~SimStreamSender() { Close(); }

bool SimStreamSender::Open(const QString& localAddress, uint16_t port, const QString& receiverAddress,
                           uint16_t receiverPort) {
  Close();
  const QHostAddress local(localAddress), remote(receiverAddress);
  if (!local.isLoopback() || !remote.isLoopback() || local.protocol() != QAbstractSocket::IPv4Protocol ||
      remote.protocol() != QAbstractSocket::IPv4Protocol)
    return false;
  m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_socket < 0) return false;
  int size = 4 << 20;
  setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(local.toIPv4Address());
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    Close();
    return false;
  }
  socklen_t length = sizeof a;
  getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &length);
  m_port = ntohs(a.sin_port);
  m_localAddress = localAddress;
  m_receiverAddress = htonl(remote.toIPv4Address());
  m_receiverPort = receiverPort ? receiverPort : m_port;
  return true;
}

void SimStreamSender::Close() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
  m_sent.clear();
  m_held.clear();
  m_reorderHeld.clear();
}

void SimStreamSender::SetFaults(const SimStreamFaults& faults) {
  m_faults = faults;
  m_random.seed(faults.seed);
}

void SimStreamSender::SetNextSequence(uint32_t seq) {
  m_nextSeq = (seq & kMask) == 0 ? 1 : (seq & kMask);
  m_sessionStarted = true;
}

bool SimStreamSender::Chance(double p) {
  if (p <= 0.0) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < p;
}

int64_t SimStreamSender::NowUs() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SimStreamSender::RawSend(const QByteArray& bytes) {
  if (m_socket < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(m_receiverPort);
  to.sin_addr.s_addr = m_receiverAddress;
  for (;;) {
    const ssize_t n = sendto(m_socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR)) break;
    if (Cancelled()) return;
    // The send buffer is full: wait until it drains a little.
    pollfd p{m_socket, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  ++m_stats.packetsSent;
}

void SimStreamSender::Transmit(const QByteArray& bytes) {
  if (Chance(m_faults.drop)) {
    ++m_stats.dropped;
    return;
  }
  if (Chance(m_faults.delay)) {
    ++m_stats.delayed;
    m_held.push_back({bytes, NowUs() + int64_t(m_faults.delayMs) * 1000});
    return;
  }
  if (m_reorderHeld.isEmpty() && Chance(m_faults.reorder)) {
    ++m_stats.reordered;
    m_reorderHeld = bytes;
    return;
  }
  RawSend(bytes);
  if (Chance(m_faults.duplicate)) {
    ++m_stats.duplicated;
    RawSend(bytes);
  }
  if (!m_reorderHeld.isEmpty()) {
    // The packet held back goes after this one.
    const QByteArray held = m_reorderHeld;
    m_reorderHeld.clear();
    RawSend(held);
  }
}

void SimStreamSender::ReleaseHeld(bool all) {
  if (!all && m_held.empty()) return;
  const int64_t now = NowUs();
  for (size_t i = 0; i < m_held.size();) {
    if (all || m_held[i].releaseUs <= now) {
      RawSend(m_held[i].bytes);
      m_held.erase(m_held.begin() + ptrdiff_t(i));
    } else {
      ++i;
    }
  }
  if (all && !m_reorderHeld.isEmpty()) {
    RawSend(m_reorderHeld);
    m_reorderHeld.clear();
  }
}

void SimStreamSender::Resend(uint32_t seq) {
  if (m_sent.empty()) return;
  const uint32_t at = Steps(m_sent.front().seq, seq);
  if (at >= m_sent.size() || m_sent[at].seq != seq) return;  // acknowledged already, or never sent
  ++m_stats.resent;
  Transmit(m_sent[at].bytes);
}

void SimStreamSender::HandleControl(const uint8_t* bytes, size_t size) {
  if (size < 8) return;
  SimControlPacket c;
  const uint32_t header = Get(bytes);
  c.type = int(header >> 30);
  c.controlSeq = header & kMask;
  c.first = Get(bytes + 4);
  if (c.type == 3 && size >= 12) c.count = Get(bytes + 8);
  if (m_received.size() >= kKeepReceived) m_received.erase(m_received.begin());
  m_received.push_back(c);
  if (c.type == 1) {
    ++m_stats.acksReceived;
    // Everything up to the acknowledged number is with the receiver.
    while (!m_sent.empty() && Steps(m_sent.front().seq, c.first) < kMask / 2) m_sent.pop_front();
  } else if (c.type == 3) {
    ++m_stats.naksReceived;
    m_stats.packetsRequested += c.count;
    uint32_t seq = c.first & kMask;
    const uint32_t count = std::min<uint32_t>(c.count, uint32_t(m_sent.size()));
    for (uint32_t i = 0; i < count; ++i, seq = NextSeq(seq)) Resend(seq);
  }
}

void SimStreamSender::Service(int timeoutMs, bool stopAtFirst) {
  if (m_socket < 0) return;
  const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
  uint8_t buffer[kMaxDatagram];
  for (;;) {
    if (Cancelled()) return;
    ReleaseHeld(false);
    bool got = false;
    for (;;) {
      const ssize_t n = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) break;
      HandleControl(buffer, size_t(n));
      got = true;
    }
    if (got && stopAtFirst) return;
    const int64_t left = end - NowUs();
    if (left <= 0) return;
    int waitMs = int((left + 999) / 1000);
    if (!m_held.empty()) waitMs = std::min(waitMs, 1);
    // The cancel flag is looked at again at least this often.
    if (m_cancel) waitMs = std::min(waitMs, kCancelCheckMs);
    pollfd p{m_socket, POLLIN, 0};
    poll(&p, 1, waitMs);
  }
}

bool SimStreamSender::WaitForControl(size_t n, int timeoutMs) {
  const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
  while (m_received.size() < n) {
    const int64_t left = end - NowUs();
    if (left <= 0 || Cancelled()) return false;
    Service(int((left + 999) / 1000), true);
  }
  return true;
}

void SimStreamSender::Probe() {
  if (m_sent.empty()) return;
  // The newest packet again, now asking for an acknowledgement.
  QByteArray bytes = m_sent.back().bytes;
  bytes[3] = char((uint8_t(bytes[3]) & 0x3F) | 0x80);
  ++m_stats.probes;
  Transmit(bytes);
}

bool SimStreamSender::Send(const void* data, size_t size, int timeoutMs) {
  const char* at = static_cast<const char*>(data);
  const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
  size_t left = size;
  do {
    // The window is full: wait for acknowledgements, asking again after silence.
    while (m_sent.size() >= size_t(m_window)) {
      if (NowUs() >= end || Cancelled()) return false;
      const size_t before = m_received.size();
      Service(m_probeMs, true);
      if (m_received.size() == before && m_sent.size() >= size_t(m_window)) Probe();
    }
    const size_t chunk = std::min(left, kMaxPayload);
    const bool opening = !m_sessionStarted;
    bool askAck = m_ackEvery > 0 && ++m_sinceAck >= m_ackEvery;
    if (askAck || opening) m_sinceAck = 0;
    askAck = askAck || opening;
    const uint32_t seq = m_nextSeq;
    m_nextSeq = NextSeq(m_nextSeq);
    m_sent.push_back({seq, DataPacket(seq, askAck ? 2 : 0, QByteArray(at, qsizetype(chunk)))});
    Transmit(m_sent.back().bytes);
    at += chunk;
    left -= chunk;
    if (opening) {
      // Packet 1 again and again until the receiver has it.
      while (!m_sent.empty()) {
        if (NowUs() >= end || Cancelled()) return false;
        Service(m_probeMs, true);
        if (!m_sent.empty()) Probe();
      }
      m_sessionStarted = true;
      continue;
    }
    // Control packets waiting are taken now and then without blocking.
    if ((seq & 15) == 0) Service(0);
  } while (left > 0);
  return true;
}

bool SimStreamSender::Flush(int timeoutMs) {
  const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
  ReleaseHeld(true);
  while (!m_sent.empty()) {
    if (NowUs() >= end || Cancelled()) return false;
    Probe();
    ReleaseHeld(true);
    Service(m_probeMs, false);
  }
  return true;
}

void SimStreamSender::SendReset() {
  RawSend(NakPacket(m_nextControl, 0, 0));
  m_nextControl = NextSeq(m_nextControl);
  m_sent.clear();
  m_held.clear();
  m_reorderHeld.clear();
  m_nextSeq = 1;
  m_sinceAck = 0;
  m_sessionStarted = false;
}

void SimStreamSender::SendRestart() {
  RawSend(NakPacket(m_nextControl, kMask, 0));
  m_nextControl = NextSeq(m_nextControl);
  m_sent.clear();
  m_held.clear();
  m_reorderHeld.clear();
  m_nextSeq = 1;
  m_sinceAck = 0;
  m_sessionStarted = false;
}

bool SimStreamSender::SendRaw(const QByteArray& datagram) {
  if (m_socket < 0) return false;
  RawSend(datagram);
  return true;
}

bool SimStreamSender::SendPacket(uint32_t seq, int type, const QByteArray& payload) {
  return SendRaw(DataPacket(seq, type, payload));
}

}  // namespace zvtest

#include "SimNetworkCamera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zvtest {

namespace {
void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetLe(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
sockaddr_in Addr(const QString& text, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, text.toLatin1().constData(), &a.sin_addr);
  return a;
}
}  // namespace

SimNetworkCamera::SimNetworkCamera(const SimNetworkCameraConfig& config) : m_config(config) {
  if (m_config.controlPort == 0) m_config.controlPort = FreePort();
}

SimNetworkCamera::~SimNetworkCamera() { Stop(); }

uint16_t SimNetworkCamera::FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Addr(QStringLiteral("127.0.0.1"), 0);
    bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(u, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    int t = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b = Addr(QStringLiteral("127.0.0.1"), port);
    const bool free = bind(t, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    close(t);
    close(u);
    if (free) return port;
  }
  return 0;
}

std::vector<QByteArray> SimNetworkCamera::LoadPgmFrames(const QString& folder, int width, int height) {
  std::vector<QByteArray> frames;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.pgm")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray all = f.readAll();
    // "P5", width, height, maximum, one white-space byte, then the pixels.
    QList<QByteArray> fields;
    int at = 0;
    while (fields.size() < 4 && at < all.size()) {
      while (at < all.size() && QChar::fromLatin1(all[at]).isSpace()) ++at;
      const int start = at;
      while (at < all.size() && !QChar::fromLatin1(all[at]).isSpace()) ++at;
      fields << all.mid(start, at - start);
    }
    ++at;
    if (fields.size() != 4 || fields[0] != "P5" || fields[1].toInt() != width || fields[2].toInt() != height ||
        fields[3].toInt() != 255 || all.size() - at != width * height)
      continue;
    frames.push_back(all.mid(at));
  }
  return frames;
}

bool SimNetworkCamera::WritePgm(const QString& path, int width, int height, const QByteArray& pixels) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray head = QStringLiteral("P5\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
  return f.write(head) == head.size() && f.write(pixels) == pixels.size();
}

QByteArray SimNetworkCamera::Header(uint32_t command, uint32_t first, uint32_t second, uint32_t time, uint32_t seq,
                                    int size) {
  QByteArray h(size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(h.data());
  Le32(p, 0xDEADBEEF);
  Le32(p + 4, 36);
  Le32(p + 8, ~36u);
  Le32(p + 12, time);
  Le32(p + 16, 0x5555AA00u | command);
  Le32(p + 20, first);
  Le32(p + 24, second);
  Le32(p + 28, seq);
  return h;
}

QByteArray SimNetworkCamera::Datagram(uint32_t type) const {
  QByteArray d(103, '\0');
  auto* p = reinterpret_cast<uint8_t*>(d.data());
  std::memcpy(p, "Tavrin_Sys.", 12);
  Le32(p + 13, m_config.controlPort);
  Le32(p + 17, type);
  in_addr a{};
  inet_pton(AF_INET, m_config.address.toLatin1().constData(), &a);
  const uint32_t host = ntohl(a.s_addr);
  if (m_config.addressFormFlag) {
    Le32(p + 25, 1);
    std::memcpy(p + 89, &a.s_addr, 4);  // network order
  } else {
    Le32(p + 29, host);
  }
  p[37] = uint8_t(m_config.kind);
  Le32(p + 85, m_config.serial);
  std::memcpy(p + 97, m_config.mac, 6);
  return d;
}

bool SimNetworkCamera::Start() {
  if (m_running) return true;
  const int on = 1;
  m_discovery = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  setsockopt(m_discovery, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(m_discovery, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(m_config.discoveryPort);
  if (bind(m_discovery, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return false;
  // Replies leave from the camera's own address.
  m_sender = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  setsockopt(m_sender, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in own = Addr(m_config.address, 0);
  if (bind(m_sender, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return false;
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in ctl = Addr(m_config.address, m_config.controlPort);
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&ctl), sizeof ctl) != 0 || listen(m_listener, 4) != 0) return false;
  m_stop = false;
  m_running = true;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void SimNetworkCamera::Stop() {
  if (!m_running) return;
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  CloseClient();
  for (int* fd : {&m_discovery, &m_listener, &m_sender})
    if (*fd >= 0) {
      close(*fd);
      *fd = -1;
    }
  m_running = false;
}

void SimNetworkCamera::CloseClient() {
  delete m_stream;
  m_stream = nullptr;
  m_acquiring = false;
  const int c = m_client.exchange(-1);
  if (c >= 0) close(c);
  m_rx.clear();
}

std::vector<SimCommand> SimNetworkCamera::Commands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

std::vector<uint32_t> SimNetworkCamera::CommandNumbers() const {
  std::vector<uint32_t> out;
  for (const SimCommand& c : Commands()) out.push_back(c.command);
  return out;
}

void SimNetworkCamera::SendControl(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outgoing.push_back(bytes);
  ++m_controlQueued;
}

bool SimNetworkCamera::WaitControlWritten(int timeoutMs) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_controlWritten.load() >= m_controlQueued) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SimNetworkCamera::SendStream(const QByteArray& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_streamOutgoing.push_back(message);
}

void SimNetworkCamera::Trigger(const QByteArray& frame, uint32_t time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_triggered.emplace_back(frame, time);
}

void SimNetworkCamera::SendDatagram(uint32_t type) {
  if (m_silent) return;
  const QByteArray d = Datagram(type);
  sockaddr_in to = Addr(QStringLiteral("127.255.255.255"), m_config.discoveryPort);
  sendto(m_sender, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void SimNetworkCamera::Run() {
  int64_t nextAnnounce = 0, nextFrame = 0;
  while (!m_stop) {
    const int64_t now = NowMs();
    const uint32_t replyType = m_client.load() >= 0 ? 5 : 6;
    if (m_config.announceMs > 0 && now >= nextAnnounce) {
      SendDatagram(replyType);
      nextAnnounce = now + m_config.announceMs;
    }
    if (m_dropClient.exchange(false)) CloseClient();
    if (m_resetStream.exchange(false) && m_stream) m_stream->SendReset();
    {
      std::vector<QByteArray> out;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.swap(m_outgoing);
      }
      for (const QByteArray& b : out) {
        if (m_client.load() >= 0) WriteControl(m_client.load(), b);
        ++m_controlWritten;
      }
      std::vector<QByteArray> onStream;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        onStream.swap(m_streamOutgoing);
      }
      for (const QByteArray& b : onStream)
        if (m_stream) m_stream->Send(b);
      std::vector<std::pair<QByteArray, uint32_t>> triggered;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        triggered.swap(m_triggered);
      }
      for (const auto& [frame, time] : triggered)
        if (m_acquiring && m_stream) SendFrame(frame, time);
    }
    if (!m_config.framesOnTrigger && m_acquiring && m_stream && now >= nextFrame &&
        (m_config.maxFrames < 0 || m_framesThisRun < uint64_t(m_config.maxFrames))) {
      SendFrame();
      const int interval = m_config.frameIntervalMs >= 0 ? m_config.frameIntervalMs : m_interval;
      nextFrame = now + interval;
    }
    pollfd fds[3] = {{m_discovery, POLLIN, 0}, {m_listener, POLLIN, 0}, {m_client.load(), POLLIN, 0}};
    const int n = m_client.load() >= 0 ? 3 : 2;
    const bool busy = m_acquiring && m_stream && !m_config.framesOnTrigger;
    if (poll(fds, nfds_t(n), busy ? 0 : m_config.framesOnTrigger ? 1 : 5) <= 0) {
      if (m_stream) m_stream->Service(0);
      continue;
    }
    if (fds[0].revents & POLLIN) {
      uint8_t buf[200];
      const ssize_t got = recv(m_discovery, buf, sizeof buf, 0);
      if (got == 103 && std::memcmp(buf, "Tavrin_Sys.", 12) == 0 && GetLe(buf + 17) == 0) SendDatagram(replyType);
    }
    if (fds[1].revents & POLLIN) {
      const int c = accept(m_listener, nullptr, nullptr);
      if (c >= 0) {
        if (m_client.load() >= 0)
          close(c);  // one control connection at a time
        else {
          const int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          m_client = c;
        }
      }
    }
    if (n == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[4096];
      const ssize_t got = recv(m_client.load(), buf, sizeof buf, 0);
      if (got <= 0) {
        CloseClient();
        continue;
      }
      m_rx.append(buf, int(got));
      HandleControlBytes();
    }
  }
}

bool SimNetworkCamera::WriteControl(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || m_stop) return false;
    // The program does not take the bytes now: wait a little, looking at Stop meanwhile.
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  return true;
}

void SimNetworkCamera::HandleControlBytes() {
  while (m_rx.size() >= 36) {
    const auto* p = reinterpret_cast<const uint8_t*>(m_rx.constData());
    SimCommand c;
    c.command = GetLe(p + 16) & 0xFF;
    c.first = GetLe(p + 20);
    c.second = GetLe(p + 24);
    const bool withPayload = c.command == 0x16 || (c.command == 0x0E && m_config.kind == '3');
    const int need = 36 + (withPayload ? int(c.first) : 0);
    if (m_rx.size() < need) return;
    if (withPayload) c.payload = m_rx.mid(36, int(c.first));
    m_rx.remove(0, need);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_commands.push_back(c);
    }
    HandleCommand(c);
    if (m_client.load() < 0) return;
  }
}

void SimNetworkCamera::HandleCommand(const SimCommand& c) {
  const int fd = m_client.load();
  auto reply = [this, fd](const QByteArray& b) { WriteControl(fd, b); };
  switch (c.command) {
    case 0x02:
      reply(Header(0x02, m_config.kind == '3' ? 101 : 100, m_config.gigabit ? 0 : 0x80));
      break;
    case 0x04:
      reply(Header(0x04, 7, 0));
      break;
    case 0x01:
      delete m_stream;
      m_stream = new SimStreamSender;
      m_stream->SetFaults(m_config.faults);
      // Stop ends a wait for acknowledgements that will never come (the program is gone).
      m_stream->SetCancel(&m_stop);
      if (!m_stream->Open(m_config.address, m_config.controlPort, QStringLiteral("127.0.0.1"), m_config.controlPort)) {
        delete m_stream;
        m_stream = nullptr;
      }
      reply(Header(0x01, m_config.firmware, 0));
      break;
    case 0x03:
      reply(Header(0x03, 0, 0x55, uint32_t(NowMs())));
      break;
    case 0x0A:
      m_interval = int(c.second);
      m_framesThisRun = 0;
      m_acquiring = true;
      break;
    case 0x0B:
      m_interval = 50;
      m_framesThisRun = 0;
      m_acquiring = true;
      break;
    case 0x0C:
      m_acquiring = false;
      break;
    case 0x17: {
      QByteArray block(132, '\0');
      for (int i = 0; i < 33; ++i) Le32(reinterpret_cast<uint8_t*>(block.data()) + 4 * i, uint32_t(i));
      reply(Header(0x17, 132, 0) + block);
      break;
    }
    default:
      break;
  }
}

void SimNetworkCamera::SendFrame() {
  if (m_config.frames.empty()) return;
  SendFrame(m_config.frames[size_t(m_framesThisRun % m_config.frames.size())], uint32_t(NowMs()));
}

void SimNetworkCamera::SendFrame(const QByteArray& frame, uint32_t time) {
  const int headerSize = m_config.kind == '3' ? 68 : 36;
  const QByteArray header = Header(0x11, uint32_t(frame.size()), uint32_t(m_config.width) << 16 | uint32_t(m_config.height),
                                   time, m_seq++ & 0xFF, headerSize);
  if (m_stream->Send(header) && m_stream->Send(frame)) {
    ++m_framesThisRun;
    m_framesSent.fetch_add(1);
  }
}

}  // namespace zvtest

#include "SimUsbCamera.h"

#include "core/SocketIo.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zvtest {

namespace {
bool AllZero(const std::uint8_t* data, int from, int to) {
  for (int i = from; i < to; ++i)
    if (data[i]) return false;
  return true;
}

// True when the far end of a channel has closed it (or the camera shut it down).
bool HungUp(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

QByteArray Gradient(int shift) {
  QByteArray frame(SimUsbCamera::kFrameBytes, Qt::Uninitialized);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame[y * 640 + x] = char((x + y + shift) & 0xFF);
  return frame;
}
}  // namespace

bool WritePgm(const QString& path, const QByteArray& pixels) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray header("P5\n640 480\n255\n");
  return file.write(header) == header.size() && file.write(pixels) == pixels.size();
}

SimUsbCamera::SimUsbCamera(const QString& folder, const QString& name, int serialNumber)
    : m_path(QDir(folder).absoluteFilePath(name + QStringLiteral(".usbcam"))), m_serial(serialNumber) {
  for (int i = 0; i < 16; ++i) m_identifier[size_t(i)] = std::uint8_t(0xA0 + i);
  const QByteArray native = QFile::encodeName(m_path);
  ::unlink(native.constData());
  // The socket is bound under a name the program does not look for and given its own name
  // once it listens: a camera is plugged in ready to answer, as a USB camera shows up only
  // once it can be opened. Bound under its own name, the program could find it between
  // the bind and the listen and be refused.
  const QByteArray binding = native + '~';
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (binding.size() >= int(sizeof address.sun_path)) return;
  std::memcpy(address.sun_path, binding.constData(), size_t(binding.size()));
  ::unlink(binding.constData());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
      ::rename(binding.constData(), native.constData()) != 0) {
    ::unlink(binding.constData());
    ::close(fd);
    return;
  }
  m_listenFd = fd;
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

SimUsbCamera::~SimUsbCamera() {
  Vanish();
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::vector<Channel> threads;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    threads.swap(m_threads);
  }
  for (Channel& c : threads) c.thread.join();
  if (m_listenFd >= 0) ::close(m_listenFd);
}

void SimUsbCamera::SetFirmware(int major, int minor, int build) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_firmware[0] = major;
  m_firmware[1] = minor;
  m_firmware[2] = build;
}

void SimUsbCamera::SetIdentifier(const std::array<std::uint8_t, 16>& id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_identifier = id;
}

void SimUsbCamera::SetDriverVersion(const QString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_driverVersion = text;
}

void SimUsbCamera::SetStatus(std::uint8_t request, std::uint8_t status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status[request] = status;
}

void SimUsbCamera::SetDropRequest(std::uint8_t request, bool drop) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drop[request] = drop;
}

void SimUsbCamera::SetAcceptCommands(bool accept) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_acceptCommands = accept;
}

void SimUsbCamera::SetSendPictures(bool send) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sendPictures = send;
}

void SimUsbCamera::SetFrames(std::vector<QByteArray> frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_frames = std::move(frames);
  m_nextFrame = 0;
}

int SimUsbCamera::LoadImageFiles(const QString& folder) {
  std::vector<QByteArray> frames;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({"*.pgm", "*.raw"}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    QByteArray bytes = file.readAll();
    if (name.endsWith(QLatin1String(".pgm"))) {
      // Header: magic, width, height, maximum, each followed by white space.
      int field = 0, pos = 0;
      QList<QByteArray> values;
      while (field < 4 && pos < bytes.size()) {
        while (pos < bytes.size() && QChar(bytes[pos]).isSpace()) ++pos;
        if (pos < bytes.size() && bytes[pos] == '#') {
          while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
          continue;
        }
        const int start = pos;
        while (pos < bytes.size() && !QChar(bytes[pos]).isSpace()) ++pos;
        values << bytes.mid(start, pos - start);
        ++field;
      }
      ++pos;  // the single white-space character before the pixels
      if (values.size() != 4 || values[0] != "P5" || values[1] != "640" || values[2] != "480" || values[3] != "255")
        continue;
      bytes = bytes.mid(pos);
    }
    if (bytes.size() != kFrameBytes) continue;
    frames.push_back(bytes);
  }
  const int count = int(frames.size());
  if (count) SetFrames(std::move(frames));
  return count;
}

void SimUsbCamera::SetLateDataChannels(bool late) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateChannels = late;
  }
  m_changed.notify_all();
}

void SimUsbCamera::QueueFrame(QByteArray frame) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_queuedFrames.push_back(std::move(frame));
}

QByteArray SimUsbCamera::NextFrame() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_queuedFrames.empty()) {
    QByteArray frame = std::move(m_queuedFrames.front());
    m_queuedFrames.pop_front();
    return frame;
  }
  if (m_frames.empty()) return Gradient(int(m_nextFrame++));
  const QByteArray frame = m_frames[m_nextFrame % m_frames.size()];
  ++m_nextFrame;
  return frame;
}

void SimUsbCamera::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_vanished) {
      ::close(fd);
      return;
    }
    ReapChannels();
    m_fds.push_back(fd);
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back(Channel{std::thread([this, fd, done] {
                                  Serve(fd);
                                  *done = true;
                                }),
                                done});
  }
}

void SimUsbCamera::ReapChannels() {
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_threads.erase(it);
    } else {
      ++it;
    }
  }
}

void SimUsbCamera::Serve(int fd) {
  std::uint8_t channel = 0;
  if (SocketReadAll(fd, &channel, 1)) {
    if (channel == 'C')
      ServeControl(fd);
    else if (channel == '0')
      ServeCommands(fd);
    else if (channel == '1' || channel == '2')
      ServeData(fd, channel - '0');
    else
      Fault(QStringLiteral("unknown channel %1").arg(int(channel)));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int& p : m_pipeFd)
    if (p == fd) p = -1;
  m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), fd), m_fds.end());
  ::close(fd);
  m_changed.notify_all();
}

void SimUsbCamera::Fault(const QString& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults << text;
}

void SimUsbCamera::ServeControl(int fd) {
  std::uint8_t in[65];
  while (SocketReadAll(fd, in, sizeof in)) {
    std::uint8_t* request = in + 1;
    if (in[0] == 'V') {
      std::uint8_t reply[64] = {};
      QByteArray text;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        text = m_driverVersion.toLatin1().left(63);
      }
      std::memcpy(reply, text.constData(), size_t(text.size()));
      ++m_versionRequests;
      if (!SocketWriteAll(fd, reply, 64)) return;
      continue;
    }
    if (in[0] != 'R') {
      Fault(QStringLiteral("unknown control operation %1").arg(int(in[0])));
      return;
    }
    bool drop = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(QByteArray(reinterpret_cast<const char*>(request), 64));
      auto it = m_drop.find(request[0]);
      drop = it != m_drop.end() && it->second;
    }
    m_changed.notify_all();
    if (drop) return;
    Answer(request);
    if (!SocketWriteAll(fd, request, 64)) return;
  }
}

void SimUsbCamera::Answer(std::uint8_t request[64]) {
  const std::uint8_t code = request[0];
  // The layout of each request: which bytes may be set.
  int usedTo = 1;
  switch (code) {
    case 0xE6:
      usedTo = 5;
      if (request[1] != 0x48) Fault(QStringLiteral("register write without 0x48: %1").arg(int(request[1])));
      break;
    case 0xF6: usedTo = 3; break;
    case 0xF5: usedTo = 1; break;  // reset
    case 0xE4: case 0xF2: case 0xEC: case 0xEF: case 0xEA: usedTo = 1; break;
    default: Fault(QStringLiteral("unknown request %1").arg(int(code), 0, 16)); break;
  }
  if (!AllZero(request, usedTo, 64)) Fault(QStringLiteral("request %1 with stray bytes").arg(int(code), 0, 16));

  std::uint8_t reply[64] = {};
  bool endTriggerWait = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_status.find(code);
    reply[0] = it == m_status.end() ? 0 : it->second;
    switch (code) {
      case 0xEC:
        reply[5] = std::uint8_t(m_serial >> 8);
        reply[6] = std::uint8_t(m_serial);
        break;
      case 0xEF:
        reply[5] = std::uint8_t(m_firmware[0]);
        reply[6] = std::uint8_t(m_firmware[1]);
        reply[7] = std::uint8_t(m_firmware[2] >> 8);
        reply[8] = std::uint8_t(m_firmware[2]);
        break;
      case 0xEA: std::memcpy(reply + 5, m_identifier.data(), 16); break;
      case 0xE4:
        for (int i = 1; i < 12; ++i) reply[i] = std::uint8_t(0x10 + i);
        break;
      case 0xF2:
        endTriggerWait = m_pipeFd[1] >= 0;
        m_armed = false;
        break;
      default: break;
    }
  }
  std::memcpy(request, reply, 64);
  if (endTriggerWait) {
    std::uint8_t report[64] = {0xFF};
    // Only a trigger wait that is pending is ended: no waiting for a pipe to come.
    SendOnPipe(1, report, 64, -1, false);
  }
}

void SimUsbCamera::ServeCommands(int fd) {
  for (;;) {
    std::uint8_t transfer[64] = {};
    if (!SocketReadAll(fd, transfer, 1)) return;
    int length = 0;
    if (transfer[0] == 0xE0)
      length = 10;
    else if (transfer[0] == 0xE4)
      length = 64;
    else {
      Fault(QStringLiteral("unknown pipe request %1").arg(int(transfer[0]), 0, 16));
      return;
    }
    if (!SocketReadAll(fd, transfer + 1, length - 1)) return;
    if (transfer[1] != 0x01 || !AllZero(transfer, 2, length))
      Fault(QStringLiteral("pipe request %1 malformed").arg(int(transfer[0]), 0, 16));
    bool accept;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_commands.push_back(QByteArray(reinterpret_cast<const char*>(transfer), length));
      accept = m_acceptCommands;
    }
    m_changed.notify_all();
    if (!accept) continue;
    // Armed once the arm request is accepted: a stop-trigger-wait request the program sends
    // after it has the acknowledgement must find the camera armed, and disarm it.
    if (transfer[0] == 0xE4) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_armed = true;
    }
    m_changed.notify_all();
    const std::uint8_t ack = 1;
    if (!SocketWriteAll(fd, &ack, 1)) return;
    if (transfer[0] == 0xE0) {
      // A picture that could not be sent (the program closed its picture pipe) does not
      // end this channel: the program's next request on it is answered as usual.
      if (!SendPicture(fd)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_vanished) return;
      }
    }
  }
}

void SimUsbCamera::ServeData(int fd, int pipe) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_lateChannels || m_pipeWanted[pipe] > 0 || m_vanished; });
    m_pipeFd[pipe] = fd;
  }
  m_changed.notify_all();
  std::uint8_t sink[64];
  while (::recv(fd, sink, sizeof sink, 0) > 0) Fault(QStringLiteral("bytes sent on pipe %1").arg(pipe));
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&] { return !m_lateChannels || m_pipeFd[pipe] != fd || m_vanished; });
}

bool SimUsbCamera::SendOnPipe(int pipe, const std::uint8_t* data, int length, int requester, bool waitForPipe) {
  std::lock_guard<std::mutex> send(m_sendMutex[pipe]);
  int fd = -1;
  {
    // The program opens its pipes one after the other: a picture asked for on PIPE00 may
    // come before PIPE02 is connected here. And a pipe the program has closed (a thread
    // of a trigger change or a restart that ended) may still be listed, its channel's
    // thread not having run since: what is sent goes to the pipe that is open now.
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_pipeWanted[pipe];
    m_changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitForPipe ? kPatientMs : 0);
    for (;;) {
      if (m_vanished) break;
      // Whoever asked has closed its channel: the picture is nobody's any more.
      if (requester >= 0 && HungUp(requester)) break;
      const int listed = m_pipeFd[pipe];
      if (listed >= 0 && !HungUp(listed)) {
        // A descriptor of its own: the channel's thread may close the listed one meanwhile.
        fd = ::dup(listed);
        break;
      }
      if (listed >= 0) {
        m_pipeFd[pipe] = -1;
        m_changed.notify_all();
      }
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      // Woken when a pipe is connected; now and then to see whether the requester left.
      m_changed.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    --m_pipeWanted[pipe];
  }
  if (fd < 0) return false;
  const bool sent = SocketWriteAll(fd, data, length);
  ::close(fd);
  return sent;
}

bool SimUsbCamera::SendPicture(int requester) {
  const QByteArray frame = NextFrame();
  bool vanish;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_sendPictures) return true;
    vanish = m_vanishInPicture;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(frame.constData());
  if (vanish) {
    SendOnPipe(2, data, kFrameBytes / 2, requester, true);
    Vanish();
    return false;
  }
  if (!SendOnPipe(2, data, kFrameBytes, requester, true)) return false;
  ++m_picturesSent;
  return true;
}

bool SimUsbCamera::FireTrigger(std::uint8_t sequence, std::uint32_t stamp, int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_armed || m_vanished; }))
      return false;
    if (m_vanished) return false;
    m_armed = false;
  }
  std::uint8_t report[64] = {sequence, std::uint8_t(stamp >> 24), std::uint8_t(stamp >> 16), std::uint8_t(stamp >> 8),
                             std::uint8_t(stamp)};
  if (!SendOnPipe(1, report, 64, -1, true)) return false;
  return SendPicture(-1);
}

bool SimUsbCamera::IsArmed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_armed;
}

void SimUsbCamera::VanishInNextPicture() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_vanishInPicture = true;
}

void SimUsbCamera::Vanish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_vanished) return;
  m_vanished = true;
  ::unlink(QFile::encodeName(m_path).constData());
  if (m_listenFd >= 0) ::shutdown(m_listenFd, SHUT_RDWR);
  for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
  m_changed.notify_all();
}

std::vector<QByteArray> SimUsbCamera::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::vector<QByteArray> SimUsbCamera::RequestsOf(std::uint8_t code) const {
  std::vector<QByteArray> out;
  for (const QByteArray& r : Requests())
    if (std::uint8_t(r[0]) == code) out.push_back(r);
  return out;
}

void SimUsbCamera::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
  m_commands.clear();
}

std::vector<QByteArray> SimUsbCamera::CommandTransfers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

QStringList SimUsbCamera::Faults() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faults;
}

int SimUsbCamera::OpenChannelCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return int(m_fds.size());
}

}  // namespace zvtest

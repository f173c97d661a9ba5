#include "SocketUsbLayer.h"

#include "core/SocketIo.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace {

class CSocketControl : public IUsbControl {
 public:
  explicit CSocketControl(int fd) : m_fd(fd) {}
  ~CSocketControl() override { ::close(m_fd); }
  bool Request(std::uint8_t buffer[kUsbControlSize], int& lastError) override { return Exchange('R', buffer, lastError); }
  bool DriverVersion(std::uint8_t buffer[kUsbControlSize], int& lastError) override {
    return Exchange('V', buffer, lastError);
  }

 private:
  bool Exchange(char op, std::uint8_t buffer[kUsbControlSize], int& lastError) {
    std::uint8_t out[1 + kUsbControlSize];
    out[0] = std::uint8_t(op);
    std::memcpy(out + 1, buffer, kUsbControlSize);
    if (!SocketWriteAll(m_fd, out, sizeof out) || !SocketReadAll(m_fd, buffer, kUsbControlSize)) {
      lastError = errno ? errno : EPIPE;
      return false;
    }
    return true;
  }
  int m_fd;
};

class CSocketPipe : public IUsbPipe {
 public:
  CSocketPipe(int fd, bool out) : m_fd(fd), m_out(out), m_cancelFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~CSocketPipe() override {
    ::close(m_fd);
    if (m_cancelFd >= 0) ::close(m_cancelFd);
  }

  UsbTransferResult Transfer(std::uint8_t* buffer, int length, int timeoutMs, int& transferred) override {
    transferred = 0;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (transferred < length) {
      if (m_cancelled.load()) return UsbTransferResult::Cancelled;
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return UsbTransferResult::TimedOut;
        wait = int(left);
      }
      pollfd fds[2] = {{m_fd, short(m_out ? POLLOUT : POLLIN), 0}, {m_cancelFd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return UsbTransferResult::Failed;
      }
      if (ready == 0) return UsbTransferResult::TimedOut;
      if (fds[1].revents) return UsbTransferResult::Cancelled;
      ssize_t n;
      if (m_out)
        n = ::send(m_fd, buffer + transferred, size_t(length - transferred), MSG_NOSIGNAL | MSG_DONTWAIT);
      else
        n = ::recv(m_fd, buffer + transferred, size_t(length - transferred), MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return UsbTransferResult::Failed;  // the camera went away
      transferred += int(n);
    }
    if (!m_out) return UsbTransferResult::Done;
    // A transfer to the camera is complete when the camera has accepted it.
    for (;;) {
      if (m_cancelled.load()) return UsbTransferResult::Cancelled;
      int wait = -1;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return UsbTransferResult::TimedOut;
        wait = int(left);
      }
      pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
      const int ready = ::poll(fds, 2, wait);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return UsbTransferResult::Failed;
      }
      if (ready == 0) return UsbTransferResult::TimedOut;
      if (fds[1].revents) return UsbTransferResult::Cancelled;
      std::uint8_t ack = 0;
      const ssize_t n = ::recv(m_fd, &ack, 1, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) {
        transferred = 0;
        return UsbTransferResult::Failed;
      }
      return UsbTransferResult::Done;
    }
  }

  void Cancel() override {
    m_cancelled.store(true);
    const std::uint64_t one = 1;
    if (m_cancelFd >= 0) (void)!::write(m_cancelFd, &one, sizeof one);
  }

 private:
  int m_fd;
  bool m_out;
  int m_cancelFd;
  std::atomic<bool> m_cancelled{false};
};

}  // namespace

CSocketUsbLayer::CSocketUsbLayer(const QString& folder) : m_folder(folder) {}

CSocketUsbLayer::~CSocketUsbLayer() { StopWatching(); }

bool CSocketUsbLayer::Enumerate(QStringList& paths, int maxCount) {
  QDir dir(m_folder);
  if (!dir.exists()) return false;
  const QStringList names =
      dir.entryList({QStringLiteral("*") + QLatin1String(kSuffix)}, QDir::System | QDir::Files, QDir::Name);
  int count = 0;
  for (const QString& name : names) {
    if (count >= maxCount) break;
    const QString path = dir.absoluteFilePath(name);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    paths << path;
    ++count;
  }
  return true;
}

int CSocketUsbLayer::Connect(const QString& path, char channel, int& lastError) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (native.size() >= int(sizeof address.sun_path)) {
    lastError = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    lastError = errno;
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    lastError = errno;
    ::close(fd);
    return -1;
  }
  const std::uint8_t name = std::uint8_t(channel);
  if (!SocketWriteAll(fd, &name, 1)) {
    lastError = errno ? errno : EPIPE;
    ::close(fd);
    return -1;
  }
  return fd;
}

std::unique_ptr<IUsbControl> CSocketUsbLayer::OpenControl(const QString& path, int& lastError) {
  const int fd = Connect(path, 'C', lastError);
  if (fd < 0) return nullptr;
  // A control request that the camera does not answer fails after five seconds.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return std::make_unique<CSocketControl>(fd);
}

std::unique_ptr<IUsbPipe> CSocketUsbLayer::OpenPipe(const QString& path, int pipe, int& lastError) {
  if (pipe < 0 || pipe > 2) {
    lastError = EINVAL;
    return nullptr;
  }
  const int fd = Connect(path, char('0' + pipe), lastError);
  if (fd < 0) return nullptr;
  return std::make_unique<CSocketPipe>(fd, pipe == USB_PIPE_COMMAND);
}

void CSocketUsbLayer::StartWatching(PathCallback arrival, PathCallback removal) {
  m_watcher.Start([this](QStringList& paths) { return Enumerate(paths, 1 << 20); }, 100, std::move(arrival),
                  std::move(removal));
}

void CSocketUsbLayer::StopWatching() { m_watcher.Stop(); }

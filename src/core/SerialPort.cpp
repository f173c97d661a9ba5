#include "SerialPort.h"

// termios2 (any baud rate) comes from the kernel headers; glibc's <termios.h> must not
// be included in this file.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline (never negative).
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : int(std::min<long long>(left, 0x7FFFFFFF));
}

bool OnUiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

constexpr uint32_t kModemEvents = CSerialPort::EV_CTS | CSerialPort::EV_DSR | CSerialPort::EV_RLSD | CSerialPort::EV_RING;
constexpr uint32_t kLineEvents = CSerialPort::EV_BREAK | CSerialPort::EV_ERR;
constexpr int kTxSampleMs = 10;    // how often the transmit queue is looked at while bytes are leaving
constexpr int kLineSampleMs = 50;  // how often modem lines and error counters are looked at
constexpr int kReadSliceMs = 50;   // longest single wait of a blocking read

std::mutex g_comMapMutex;
QHash<int, QString>& ComMap() {
  static QHash<int, QString> map;
  return map;
}

// Registered once at program start and kept for the whole run.
const int g_defaultComMsg = SerialWndDefaultComMsg();

}  // namespace

int SerialWndDefaultComMsg() {
  static const int type = QEvent::registerEventType();
  return type;
}

// ---------------------------------------------------------------------------------
// CSerialPort

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() {
  if (IsOpen()) CSerialPort::Close();
}

QString CSerialPort::DevicePathOf(const QString& portName) {
  static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([0-9]{1,4})$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = com.match(portName);
  if (m.hasMatch()) {
    const int n = m.captured(1).toInt();
    if (n >= 1) {
      std::lock_guard<std::mutex> lock(g_comMapMutex);
      const auto it = ComMap().constFind(n);
      if (it != ComMap().constEnd()) return *it;
      return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
  }
  return portName;
}

void CSerialPort::SetComPortDevice(int comNumber, const QString& devicePath) {
  std::lock_guard<std::mutex> lock(g_comMapMutex);
  if (devicePath.isEmpty())
    ComMap().remove(comNumber);
  else
    ComMap().insert(comNumber, devicePath);
}

int CSerialPort::SerialErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: case ENODEV: case ENXIO: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EIO: return ERROR_GEN_FAILURE;
    case EINVAL: case ENOTTY: return ERROR_INVALID_PARAMETER;
    default: return ERROR_OS_FLAG | err;
  }
}

int CSerialPort::ReadTermios(void* t) {
  if (ioctl(m_fd, TCGETS2, static_cast<termios2*>(t)) != 0) return SerialErrorFromErrno(errno);
  return 0;
}

int CSerialPort::WriteTermios(const void* t) {
  if (ioctl(m_fd, TCSETS2, static_cast<const termios2*>(t)) != 0) return SerialErrorFromErrno(errno);
  return 0;
}

void CSerialPort::ApplyDefaultConfiguration() {
  // Raw 8-bit line, 9600 baud, no parity, one stop bit, no flow control; reads return
  // what has arrived (VMIN 1 with a non-blocking descriptor: EAGAIN when nothing,
  // 0 only when the line has hung up).
  termios2 t{};
  if (ReadTermios(&t) != 0) return;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
  t.c_ispeed = t.c_ospeed = 9600;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  WriteTermios(&t);
}

int CSerialPort::Open(const QString& portName, int inQueueSize, int outQueueSize) {
  (void)outQueueSize;  // the tty driver's output buffer is fixed
  SetResult(0);
  if (IsOpen()) return SetResult(ERROR_ALREADY_INITIALIZED);
  const QString path = DevicePathOf(portName);
  const QByteArray native = path.toLocal8Bit();
  const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SetResult(SerialErrorFromErrno(errno));
  if (!isatty(fd)) {
    ::close(fd);
    return SetResult(ERROR_FILE_NOT_FOUND);
  }
  // Exclusive use: a second open of the same device, in this process or another one,
  // is refused.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return SetResult(SerialErrorFromErrno(err == EWOULDBLOCK ? EBUSY : err));
  }
  ioctl(fd, TIOCEXCL);
  const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    const int err = errno;
    ::close(fd);
    return SetResult(SerialErrorFromErrno(err));
  }
  m_fd = fd;
  m_wakeFd = wake;
  m_devicePath = path;
  {
    std::lock_guard<std::mutex> lock(m_inMutex);
    m_inQueue.clear();
    m_inHead = 0;
    m_hungUp = false;
    m_inQueueCapacity = inQueueSize > 0 ? inQueueSize : kDefaultInQueueSize;
  }
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_pendingErrors = 0;
    int bits = 0;
    m_modemSupported = ioctl(fd, TIOCMGET, &bits) == 0;
    m_modemBits = bits;
    serial_icounter_struct ic{};
    m_countersSupported = ioctl(fd, TIOCGICOUNT, &ic) == 0;
    m_counters = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
  }
  m_receivedEvents = 0;
  m_eventChar = 0;
  m_txPending = false;
  m_eventMask = EV_RXCHAR | EV_BREAK | EV_ERR;
  m_readMode = READ_NONBLOCKING;
  ApplyDefaultConfiguration();
  return SetResult(0);
}

int CSerialPort::Close() {
  SetResult(0);
  if (!IsOpen()) return 0;
  {
    std::lock_guard<std::mutex> lock(m_inMutex);
    ::close(m_wakeFd);
    ioctl(m_fd, TIOCNXCL);  // the tty may stay open elsewhere; it is no longer ours alone
    ::close(m_fd);
    m_wakeFd = -1;
    m_fd = -1;
    m_inQueue.clear();
    m_inHead = 0;
  }
  m_inArrived.notify_all();
  return 0;
}

int CSerialPort::Configure(int baudRate, int dataBits, int parity, int stopBits) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  // The combinations a serial controller cannot do are refused as invalid parameters:
  // one and a half stop bits only with 5 data bits, two stop bits not with 5.
  if (baudRate <= 0 || dataBits < 5 || dataBits > 8 || parity < NOPARITY || parity > SPACEPARITY ||
      stopBits < ONESTOPBIT || stopBits > TWOSTOPBITS || (stopBits == ONE5STOPBITS && dataBits != 5) ||
      (stopBits == TWOSTOPBITS && dataBits == 5))
    return SetResult(ERROR_INVALID_PARAMETER);
  termios2 t{};
  if (int err = ReadTermios(&t)) return SetResult(err);
  t.c_cflag &= ~tcflag_t(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= BOTHER;
  t.c_ispeed = t.c_ospeed = speed_t(baudRate);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[dataBits - 5];
  switch (parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // The parity-checking flag is set exactly when there is a parity.
  if (parity != NOPARITY)
    t.c_iflag |= INPCK;
  else
    t.c_iflag &= ~tcflag_t(INPCK);
  if (stopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
  return SetResult(WriteTermios(&t));
}

int CSerialPort::SetEventChar(uint8_t character, bool addToMask) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  if (addToMask) {
    if (int err = SetEventMask(m_eventMask.load() | EV_RXFLAG)) return err;
  }
  m_eventChar = character;
  return 0;
}

int CSerialPort::SetEventMask(uint32_t mask) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  m_eventMask = mask;
  Wake();  // a waiting thread may have to start or stop sampling the lines
  return 0;
}

int CSerialPort::WaitForEvent(uint32_t timeoutMs) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  for (;;) {
    if (m_receivedEvents.load() & m_eventMask.load()) return 0;
    if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
    if (timeoutMs != INFINITE && MsLeft(deadline) == 0) return SetResult(ERROR_TIMEOUT);
    PollOnce(timeoutMs == INFINITE ? INFINITE : uint32_t(MsLeft(deadline)));
  }
}

int CSerialPort::SetFlowControl(int mode) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  if (mode < FLOW_NONE || mode > FLOW_XONXOFF) return SetResult(E_INVALIDARG);
  termios2 t{};
  if (int err = ReadTermios(&t)) return SetResult(err);
  // Hardware handshake is RTS/CTS; the tty driver has no DTR/DSR handshake.
  t.c_cflag &= ~tcflag_t(CRTSCTS);
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  if (mode == FLOW_HARDWARE) t.c_cflag |= CRTSCTS;
  if (mode == FLOW_XONXOFF) {
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
  }
  return SetResult(WriteTermios(&t));
}

int CSerialPort::SetReadMode(int mode) {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  if (mode != READ_NONBLOCKING && mode != READ_BLOCKING) return SetResult(E_INVALIDARG);
  m_readMode = mode;
  return 0;
}

int CSerialPort::GetBaudRate() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return -1; }
  termios2 t{};
  if (ReadTermios(&t) != 0) return -1;
  return int(t.c_ospeed);
}

int CSerialPort::GetDataBits() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return -1; }
  termios2 t{};
  if (ReadTermios(&t) != 0) return -1;
  switch (t.c_cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
  }
}

int CSerialPort::GetParity() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return -1; }
  termios2 t{};
  if (ReadTermios(&t) != 0) return -1;
  // The parity kind is read from the odd and stick bits, which every tty keeps; some
  // (pseudo-terminals) drop the parity-enable bit itself.
  if (!(t.c_iflag & INPCK)) return NOPARITY;
  if (t.c_cflag & CMSPAR) return (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  return (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

int CSerialPort::GetStopBits() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return -1; }
  termios2 t{};
  if (ReadTermios(&t) != 0) return -1;
  if (!(t.c_cflag & CSTOPB)) return ONESTOPBIT;
  return (t.c_cflag & CSIZE) == CS5 ? ONE5STOPBITS : TWOSTOPBITS;
}

int CSerialPort::GetFlowControl() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return -1; }
  termios2 t{};
  if (ReadTermios(&t) != 0) return -1;
  if (t.c_cflag & CRTSCTS) return FLOW_HARDWARE;
  if ((t.c_iflag & IXON) && (t.c_iflag & IXOFF)) return FLOW_XONXOFF;
  return FLOW_NONE;
}

uint32_t CSerialPort::GetEventMask() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return 0; }
  return m_eventMask.load();
}

uint8_t CSerialPort::GetEventChar() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return 0; }
  return m_eventChar.load();
}

int CSerialPort::WriteText(const char* text, uint32_t* written, uint32_t timeoutMs) {
  return Write(text, text ? uint32_t(strlen(text)) : 0u, written, timeoutMs);
}

int CSerialPort::Write(const void* data, uint32_t length, uint32_t* written, uint32_t timeoutMs) {
  uint32_t localCount = 0;
  uint32_t& count = written ? *written : localCount;
  count = 0;
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  if (OnUiThread() && (timeoutMs == INFINITE || timeoutMs > kUiThreadWriteLimitMs)) timeoutMs = kUiThreadWriteLimitMs;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  const auto* bytes = static_cast<const uint8_t*>(data);
  int result = 0;
  std::lock_guard<std::mutex> lock(m_writeMutex);
  while (count < length) {
    const ssize_t n = ::write(m_fd, bytes + count, length - count);
    if (n > 0) {
      count += uint32_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      result = SerialErrorFromErrno(errno);
      break;
    }
    // The driver's output buffer is full: wait for room until the time-out.
    int waitMs = -1;
    if (timeoutMs != INFINITE) {
      waitMs = MsLeft(deadline);
      if (waitMs == 0) {
        result = ERROR_TIMEOUT;
        break;
      }
    }
    pollfd p{m_fd, POLLOUT, 0};
    if (poll(&p, 1, waitMs) < 0 && errno != EINTR) {
      result = SerialErrorFromErrno(errno);
      break;
    }
  }
  if (count > 0) {
    m_txPending = true;
    Wake();
  }
  return SetResult(result);
}

int CSerialPort::Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs) {
  uint32_t localCount = 0;
  uint32_t& count = bytesRead ? *bytesRead : localCount;
  count = 0;
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
  auto* out = static_cast<uint8_t*>(buffer);
  std::unique_lock<std::mutex> lock(m_inMutex);
  for (;;) {
    if (m_fd < 0) return SetResult(ERROR_INVALID_HANDLE);
    // What the listener has queued comes first, then what the descriptor holds.
    const size_t take = std::min<size_t>(length - count, QueuedLocked());
    if (take > 0) {
      const bool wasFull = !InputRoomLocked();
      memcpy(out + count, m_inQueue.data() + m_inHead, take);
      m_inHead += take;
      count += uint32_t(take);
      if (m_inHead == m_inQueue.size()) {
        m_inQueue.clear();
        m_inHead = 0;
      } else if (m_inHead > m_inQueue.size() / 2) {
        m_inQueue.erase(m_inQueue.begin(), m_inQueue.begin() + ptrdiff_t(m_inHead));
        m_inHead = 0;
      }
      if (wasFull) Wake();  // the listener stopped reading while the queue was full
    }
    while (count < length && !m_hungUp) {
      const ssize_t n = ::read(m_fd, out + count, length - count);
      if (n > 0) {
        count += uint32_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else {
        MarkHungUpLocked();
        Wake();
      }
    }
    if (count == length) return 0;
    if (m_hungUp && QueuedLocked() == 0) return SetResult(count > 0 ? 0 : ERROR_GEN_FAILURE);
    if (m_readMode.load() == READ_NONBLOCKING) return 0;
    int waitMs = kReadSliceMs;
    if (timeoutMs != INFINITE) {
      const int left = MsLeft(deadline);
      if (left == 0) return SetResult(ERROR_TIMEOUT);
      waitMs = std::min(waitMs, left);
    }
    if (m_feeders.load() > 0) {
      m_inArrived.wait_for(lock, std::chrono::milliseconds(waitMs));
    } else {
      const int fd = m_fd;
      lock.unlock();
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, waitMs);
      lock.lock();
    }
  }
}

uint32_t CSerialPort::TakeEvents() {
  return m_receivedEvents.exchange(0) & m_eventMask.load();
}

uint32_t CSerialPort::GetCommErrors() {
  SetResult(0);
  if (!IsOpen()) {
    SetResult(ERROR_INVALID_HANDLE);
    return 0;
  }
  uint32_t ignored = 0;
  SampleLines(ignored);
  std::lock_guard<std::mutex> lock(m_stateMutex);
  const uint32_t errors = m_pendingErrors;
  m_pendingErrors = 0;
  return errors;
}

bool CSerialPort::GetCts() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return false; }
  int bits = 0;
  if (ioctl(m_fd, TIOCMGET, &bits) != 0) { SetResult(SerialErrorFromErrno(errno)); return false; }
  return (bits & TIOCM_CTS) != 0;
}

bool CSerialPort::GetDsr() {
  SetResult(0);
  if (!IsOpen()) { SetResult(ERROR_INVALID_HANDLE); return false; }
  int bits = 0;
  if (ioctl(m_fd, TIOCMGET, &bits) != 0) { SetResult(SerialErrorFromErrno(errno)); return false; }
  return (bits & TIOCM_DSR) != 0;
}

int CSerialPort::CancelPendingIo() {
  SetResult(0);
  if (!IsOpen()) return SetResult(ERROR_INVALID_HANDLE);
  return 0;
}

void CSerialPort::Wake() {
  if (m_wakeFd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void CSerialPort::BeginFeeding() { ++m_feeders; }

void CSerialPort::EndFeeding() {
  --m_feeders;
  m_inArrived.notify_all();
}

void CSerialPort::MarkHungUpLocked() {
  if (m_hungUp) return;
  m_hungUp = true;
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_pendingErrors |= CE_IOE;
  }
  m_receivedEvents |= EV_ERR;
  m_inArrived.notify_all();
}

uint32_t CSerialPort::DrainDescriptorLocked() {
  uint32_t events = 0;
  uint8_t chunk[4096];
  const uint8_t eventChar = m_eventChar.load();
  while (!m_hungUp && InputRoomLocked()) {
    const size_t room = size_t(m_inQueueCapacity) - QueuedLocked();
    const ssize_t n = ::read(m_fd, chunk, std::min(room, sizeof chunk));
    if (n > 0) {
      m_inQueue.insert(m_inQueue.end(), chunk, chunk + n);
      events |= EV_RXCHAR;
      if (std::find(chunk, chunk + n, eventChar) != chunk + n) events |= EV_RXFLAG;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // End of file or an error: the device is gone (a pseudo-terminal whose other side
    // closed, a USB adapter pulled out).
    MarkHungUpLocked();
    events |= EV_ERR;
  }
  if (events) m_inArrived.notify_all();
  return events;
}

void CSerialPort::SampleLines(uint32_t& events) {
  const int fd = m_fd;
  if (fd < 0) return;
  if (m_txPending.load()) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) {
      m_txPending = false;
      events |= EV_TXEMPTY;
    }
  }
  std::lock_guard<std::mutex> lock(m_stateMutex);
  if (m_modemSupported) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) {
      m_modemSupported = false;
    } else {
      const int changed = bits ^ m_modemBits;
      m_modemBits = bits;
      if (changed & TIOCM_CTS) events |= EV_CTS;
      if (changed & TIOCM_DSR) events |= EV_DSR;
      if (changed & TIOCM_CD) events |= EV_RLSD;
      if (changed & TIOCM_RI) events |= EV_RING;
    }
  }
  if (m_countersSupported) {
    serial_icounter_struct ic{};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) {
      m_countersSupported = false;
    } else {
      uint32_t errors = 0;
      if (ic.frame != m_counters.frame) errors |= CE_FRAME;
      if (ic.overrun != m_counters.overrun) errors |= CE_OVERRUN;
      if (ic.parity != m_counters.parity) errors |= CE_RXPARITY;
      if (ic.buf_overrun != m_counters.bufOverrun) errors |= CE_RXOVER;
      if (ic.brk != m_counters.brk) {
        errors |= CE_BREAK;
        events |= EV_BREAK;
      }
      m_counters = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
      if (errors & ~CE_BREAK) events |= EV_ERR;
      m_pendingErrors |= errors;
    }
  }
}

uint32_t CSerialPort::PollOnce(uint32_t timeoutMs, int stopFd) {
  if (!IsOpen()) return 0;
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = {m_wakeFd, POLLIN, 0};
  if (stopFd >= 0) fds[n++] = {stopFd, POLLIN, 0};
  bool watchData = false;
  {
    std::lock_guard<std::mutex> lock(m_inMutex);
    watchData = !m_hungUp && InputRoomLocked();
  }
  const nfds_t dataIndex = n;
  if (watchData) fds[n++] = {m_fd, POLLIN, 0};

  int waitMs = timeoutMs == INFINITE ? -1 : int(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
  auto limit = [&waitMs](int ms) { waitMs = waitMs < 0 ? ms : std::min(waitMs, ms); };
  if (m_txPending.load()) limit(kTxSampleMs);
  const uint32_t mask = m_eventMask.load();
  {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if ((m_modemSupported && (mask & kModemEvents)) || (m_countersSupported && (mask & kLineEvents)))
      limit(kLineSampleMs);
  }
  if (poll(fds, n, waitMs) < 0) {
    for (nfds_t i = 0; i < n; ++i) fds[i].revents = 0;
  }
  if (fds[0].revents & POLLIN) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &value, sizeof value);
  }
  uint32_t events = 0;
  if (watchData && fds[dataIndex].revents) {
    std::lock_guard<std::mutex> lock(m_inMutex);
    if (m_fd >= 0) events |= DrainDescriptorLocked();
  }
  SampleLines(events);
  if (events) m_receivedEvents |= events;
  return events;
}

// ---------------------------------------------------------------------------------
// CSerialListener

CSerialListener::~CSerialListener() {
  if (IsListening() || IsOpen()) CSerialListener::Close();
}

int CSerialListener::Open(const QString& portName, int inQueueSize, int outQueueSize) {
  if (int err = CSerialPort::Open(portName, inQueueSize, outQueueSize)) return err;
  // The stop signal: set once by StopListening and never cleared, so listening starts
  // once per Open.
  m_stopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (m_stopFd < 0) {
    const int err = SerialErrorFromErrno(errno);
    CSerialPort::Close();
    return SetResult(err);
  }
  m_stop = false;
  return SetResult(0);
}

int CSerialListener::Close() {
  StopListening(INFINITE);
  if (m_stopFd >= 0) {
    ::close(m_stopFd);
    m_stopFd = -1;
  }
  return CSerialPort::Close();
}

int CSerialListener::StartListening() {
  SetResult(0);
  if (m_thread.joinable()) return 0;
  if (!IsOpen() || m_stopFd < 0) return SetResult(ERROR_INVALID_HANDLE);
  {
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_ended = false;
  }
  try {
    m_thread = std::thread([this] { ListenerMain(); });
  } catch (const std::system_error& e) {
    return SetResult(SerialErrorFromErrno(e.code().value()));
  }
  return 0;
}

int CSerialListener::StopListening(uint32_t timeoutMs) {
  SetResult(0);
  if (!m_thread.joinable()) return 0;
  m_stop = true;
  if (m_stopFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_stopFd, &one, sizeof one);
  }
  bool ended;
  {
    std::unique_lock<std::mutex> lock(m_endMutex);
    if (timeoutMs == INFINITE)
      m_endCv.wait(lock, [this] { return m_ended; });
    else
      m_endCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_ended; });
    ended = m_ended;
  }
  // A thread that has not ended in time is kept, so that Close can still wait for it;
  // it ends by itself because the stop signal stays set.
  if (ended) m_thread.join();
  return 0;
}

void CSerialListener::ListenerMain() {
  pthread_setname_np(pthread_self(), "serial-listen");
  BeginFeeding();
  while (!m_stop.load()) {
    PollOnce(INFINITE, m_stopFd);
    if (m_stop.load()) break;
    const uint32_t events = TakeEvents();
    if (events != 0) {
      const uint32_t errors = GetCommErrors();
      OnSerialEvent(events, errors);
    }
  }
  EndFeeding();
  m_exitCode = 0;
  std::lock_guard<std::mutex> lock(m_endMutex);
  m_ended = true;
  m_endCv.notify_all();
}

// ---------------------------------------------------------------------------------
// CSerialWnd

CSerialWnd::~CSerialWnd() {
  if (IsListening() || IsOpen()) CSerialWnd::Close();
}

int CSerialWnd::Open(const QString& portName, QObject* window, int message, intptr_t lParam, int inQueueSize,
                     int outQueueSize) {
  if (int err = CSerialListener::Open(portName, inQueueSize, outQueueSize)) return err;
  {
    std::lock_guard<std::mutex> lock(m_targetMutex);
    m_window = window;
    m_message = message != 0 ? message : g_defaultComMsg;
    m_lParam = lParam;
    // A receiver destroyed while the port is open is forgotten before it goes, so the
    // listener never posts to a dead object.
    if (window)
      m_windowGone = QObject::connect(window, &QObject::destroyed, [this] {
        std::lock_guard<std::mutex> l(m_targetMutex);
        m_window = nullptr;
      });
  }
  if (int err = StartListening()) {
    Close();
    return SetResult(err);
  }
  return SetResult(0);
}

int CSerialWnd::Close() {
  {
    std::lock_guard<std::mutex> lock(m_targetMutex);
    if (m_windowGone) QObject::disconnect(m_windowGone);
    m_windowGone = {};
    m_window = nullptr;
    m_message = 0;
  }
  return CSerialListener::Close();
}

void CSerialWnd::OnSerialEvent(uint32_t events, uint32_t errors) {
  std::lock_guard<std::mutex> lock(m_targetMutex);
  if (!m_window) return;
  const uint32_t wParam = (events & 0xFFFFu) | ((errors & 0xFFFFu) << 16);
  QCoreApplication::postEvent(m_window, new CSerialEventMsg(m_message, wParam, m_lParam));
}

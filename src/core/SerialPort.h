#pragma once
// The serial port family: every serial line of the program (result outputs, external
// code readers, I/O controllers wired to a COM port) goes through these four layers.
//
//   CSerialPort      one port opened on a tty device, with its line settings, event mask
//                    and blocking operations that wait with a time-out.
//   CSerialListener  a port with a listener thread that waits on the descriptor (poll)
//                    and reports each communication event through OnSerialEvent, called
//                    on that thread.
//   CSerialWnd       a listener whose OnSerialEvent posts one event record per event to
//                    a chosen receiver (a QObject living on the UI thread).
//   CSerialWndPort   the class every user creates (or derives from).
//
// Every operation returns an error code (0 is success) and keeps it as the last error;
// nothing throws. The codes are the platform codes this program has always used
// (ERROR_INVALID_HANDLE 6, ERROR_TIMEOUT 1460, ...); operating-system errors are mapped
// onto them (see SerialErrorFromErrno). The family writes no trace and no log: its
// users report failures in their own words.
//
// Port names are device paths ("/dev/ttyUSB0", a pseudo-terminal); a name "COMn" maps
// to /dev/ttyS(n-1) unless a device was assigned to COMn with SetComPortDevice.
//
// Input: while a listener runs, it drains the descriptor into the port's own input
// queue (so every arrival is reported once, as the received-character event, and the
// event character can be seen); Read takes from that queue first, then from the
// descriptor. When the queue is full the listener stops reading and the tty driver's
// flow control holds the peer back; nothing is dropped by the port.
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "PostedMsg.h"

class CSerialPort {
 public:
  // Result codes.
  static constexpr int ERROR_SUCCESS = 0;
  static constexpr int ERROR_FILE_NOT_FOUND = 2;
  static constexpr int ERROR_ACCESS_DENIED = 5;
  static constexpr int ERROR_INVALID_HANDLE = 6;
  static constexpr int ERROR_GEN_FAILURE = 31;
  static constexpr int ERROR_INVALID_PARAMETER = 87;
  static constexpr int ERROR_IO_PENDING = 997;
  static constexpr int ERROR_ALREADY_INITIALIZED = 1247;
  static constexpr int ERROR_TIMEOUT = 1460;
  static constexpr int E_INVALIDARG = int(0x80070057u);
  // Operating-system errors without a code of their own: this bit or-ed with errno.
  static constexpr int ERROR_OS_FLAG = 0x20000000;

  // Communication event bits.
  static constexpr uint32_t EV_RXCHAR = 0x0001;
  static constexpr uint32_t EV_RXFLAG = 0x0002;
  static constexpr uint32_t EV_TXEMPTY = 0x0004;
  static constexpr uint32_t EV_CTS = 0x0008;
  static constexpr uint32_t EV_DSR = 0x0010;
  static constexpr uint32_t EV_RLSD = 0x0020;
  static constexpr uint32_t EV_BREAK = 0x0040;
  static constexpr uint32_t EV_ERR = 0x0080;
  static constexpr uint32_t EV_RING = 0x0100;

  // Communication error bits (GetCommErrors).
  static constexpr uint32_t CE_RXOVER = 0x0001;
  static constexpr uint32_t CE_OVERRUN = 0x0002;
  static constexpr uint32_t CE_RXPARITY = 0x0004;
  static constexpr uint32_t CE_FRAME = 0x0008;
  static constexpr uint32_t CE_BREAK = 0x0010;
  static constexpr uint32_t CE_TXFULL = 0x0100;
  static constexpr uint32_t CE_IOE = 0x0400;
  static constexpr uint32_t CE_MODE = 0x8000;

  // Parity, stop bits, flow control and read mode codes.
  enum { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
  enum { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
  enum { FLOW_NONE = 0, FLOW_HARDWARE = 1, FLOW_XONXOFF = 2 };
  enum { READ_NONBLOCKING = 0, READ_BLOCKING = 1 };

  static constexpr uint32_t INFINITE = 0xFFFFFFFFu;
  // A write on the UI thread never waits longer than this, whatever time-out it was
  // given: with hardware handshake and no peer a write could otherwise wait for ever.
  static constexpr uint32_t kUiThreadWriteLimitMs = 1000;
  // Input queue size when Open is given 0.
  static constexpr int kDefaultInQueueSize = 64 * 1024;

  CSerialPort();
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  virtual int Open(const QString& portName, int inQueueSize = 0, int outQueueSize = 0);
  virtual int Close();
  virtual int Configure(int baudRate, int dataBits, int parity, int stopBits);
  virtual int SetEventChar(uint8_t character, bool addToMask = true);
  virtual int SetEventMask(uint32_t mask);
  // Waits for the next communication event of the mask; its bits go into the
  // received-events field (TakeEvents). ERROR_TIMEOUT when none came in time.
  virtual int WaitForEvent(uint32_t timeoutMs);
  virtual int SetFlowControl(int mode);
  virtual int SetReadMode(int mode);
  virtual int GetBaudRate();
  virtual int GetDataBits();
  virtual int GetParity();
  virtual int GetStopBits();
  virtual int GetFlowControl();
  virtual uint32_t GetEventMask();
  virtual uint8_t GetEventChar();
  // Write of the text's bytes (up to its first zero byte).
  virtual int WriteText(const char* text, uint32_t* written, uint32_t timeoutMs);
  virtual int Write(const void* data, uint32_t length, uint32_t* written, uint32_t timeoutMs);
  virtual int Read(void* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs);

  uint32_t TakeEvents();
  uint32_t GetCommErrors();
  bool GetCts();
  bool GetDsr();
  // There is no asynchronous operation that a thread could leave pending: every
  // operation of this port finishes (or times out) before it returns.
  int CancelPendingIo();

  bool IsOpen() const { return m_fd >= 0; }
  int GetLastError() const { return m_lastError.load(); }
  QString GetDevicePath() const { return m_devicePath; }

  // The device path a port name opens: "COMn" (any case, also "\\.\COMn") gives the
  // device assigned with SetComPortDevice, else /dev/ttyS(n-1); any other name is a
  // path as it stands.
  static QString DevicePathOf(const QString& portName);
  // Assigns a device to COMn (empty path: back to /dev/ttyS(n-1)).
  static void SetComPortDevice(int comNumber, const QString& devicePath);
  static int SerialErrorFromErrno(int err);

 protected:
  int SetResult(int code) { m_lastError.store(code); return code; }
  // One round of waiting for port activity: waits at most timeoutMs (INFINITE: no
  // limit) on the descriptor, the wake descriptor and, when needed, a sampling
  // interval; records what happened as received events. Returns the new event bits.
  // stopFd, when given, ends the wait as soon as it is readable.
  uint32_t PollOnce(uint32_t timeoutMs, int stopFd = -1);
  // Wakes a thread that waits in PollOnce.
  void Wake();
  // A thread that waits in PollOnce for good (the listener) feeds the input queue;
  // blocking reads then wait for it instead of polling the descriptor themselves.
  void BeginFeeding();
  void EndFeeding();

 private:
  int ReadTermios(void* t);
  int WriteTermios(const void* t);
  void ApplyDefaultConfiguration();
  void SampleLines(uint32_t& events);
  // Reads what the descriptor holds into the input queue. Caller holds m_inMutex.
  uint32_t DrainDescriptorLocked();
  size_t QueuedLocked() const { return m_inQueue.size() - m_inHead; }
  bool InputRoomLocked() const { return QueuedLocked() < size_t(m_inQueueCapacity); }
  void MarkHungUpLocked();

  std::atomic<int> m_lastError{0};
  int m_fd = -1;
  int m_wakeFd = -1;
  QString m_devicePath;
  std::atomic<uint32_t> m_receivedEvents{0};
  std::atomic<uint32_t> m_eventMask{0};
  std::atomic<uint8_t> m_eventChar{0};
  std::atomic<int> m_readMode{READ_NONBLOCKING};

  // Input queue, shared with the thread that waits for events.
  std::mutex m_inMutex;
  std::condition_variable m_inArrived;
  std::vector<uint8_t> m_inQueue;
  int m_inQueueCapacity = kDefaultInQueueSize;
  size_t m_inHead = 0;  // first unread byte of m_inQueue
  bool m_hungUp = false;
  std::atomic<int> m_feeders{0};

  // Writes are serialised so that two writers never interleave their bytes.
  std::mutex m_writeMutex;
  std::atomic<bool> m_txPending{false};

  // Line and error state sampled for the modem-line, break and line-error events.
  std::mutex m_stateMutex;
  uint32_t m_pendingErrors = 0;
  int m_modemBits = 0;
  bool m_modemSupported = false;
  bool m_countersSupported = false;
  struct Counters { int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0; } m_counters;
};

class CSerialListener : public CSerialPort {
 public:
  CSerialListener() = default;
  ~CSerialListener() override;

  using CSerialPort::Open;
  int Open(const QString& portName, int inQueueSize = 0, int outQueueSize = 0) override;
  int Close() override;
  virtual int StartListening();
  virtual int StopListening(uint32_t timeoutMs = INFINITE);
  // Called on the listener thread for each event of the mask, with the communication
  // error bits that were pending (cleared by the call).
  virtual void OnSerialEvent(uint32_t events, uint32_t errors) = 0;

  bool IsListening() const { return m_thread.joinable(); }
  int GetListenerExitCode() const { return m_exitCode.load(); }

 private:
  void ListenerMain();

  std::thread m_thread;
  int m_stopFd = -1;
  std::atomic<bool> m_stop{false};
  std::mutex m_endMutex;
  std::condition_variable m_endCv;
  bool m_ended = false;
  std::atomic<int> m_exitCode{0};
};

// The record CSerialWnd posts for one event: the first parameter holds the event bits
// in its low word and the communication error bits in its high word; the second is the
// value given to Open.
class CSerialEventMsg : public CPostedMsg {
 public:
  CSerialEventMsg(int message, uint32_t wParam, intptr_t lParam)
      : CPostedMsg(message), m_wParam(wParam), m_lParam(lParam) {}
  uint32_t WParam() const { return m_wParam; }
  intptr_t LParam() const { return m_lParam; }
  uint32_t Events() const { return m_wParam & 0xFFFFu; }
  uint32_t Errors() const { return m_wParam >> 16; }

 private:
  uint32_t m_wParam;
  intptr_t m_lParam;
};

// The event type CSerialWnd posts when it is opened with message 0; registered once
// per run ("CSerialWnd_DefaultComMsg").
int SerialWndDefaultComMsg();

class CSerialWnd : public CSerialListener {
 public:
  CSerialWnd() = default;
  ~CSerialWnd() override;

  using CSerialListener::Open;
  // Opens the port and starts listening; each event is posted to window (may be null:
  // then nothing is posted) as a CSerialEventMsg of the given type (0: the default).
  virtual int Open(const QString& portName, QObject* window, int message, intptr_t lParam,
                   int inQueueSize = 0, int outQueueSize = 0);
  int Close() override;
  void OnSerialEvent(uint32_t events, uint32_t errors) override;

  int GetMessage() const { return m_message; }

 private:
  std::mutex m_targetMutex;
  QObject* m_window = nullptr;
  QMetaObject::Connection m_windowGone;
  int m_message = 0;
  intptr_t m_lParam = 0;
};

// The port class every user creates. A window here is a QObject, so opening with a
// window object is CSerialWnd's Open.
class CSerialWndPort : public CSerialWnd {
 public:
  CSerialWndPort() = default;
  using CSerialWnd::Open;
};

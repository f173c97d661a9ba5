// The serial port family on real pseudo-terminal pairs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/SerialPort.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"

namespace {

// A receiver on the UI thread that records every serial event posted to it and, like
// the port's users, reads the port on each received-character event.
class EventRecorder : public QObject {
 public:
  struct Record {
    int type;
    uint32_t events;
    uint32_t errors;
    intptr_t lParam;
  };
  CSerialPort* readFrom = nullptr;
  std::vector<Record> records;
  QByteArray received;

 protected:
  bool event(QEvent* e) override {
    if (e->type() < QEvent::User) return QObject::event(e);
    auto* msg = static_cast<CSerialEventMsg*>(e);
    records.push_back({int(e->type()), msg->Events(), msg->Errors(), msg->LParam()});
    if (readFrom && (msg->Events() & CSerialPort::EV_RXCHAR)) {
      char buf[64];
      uint32_t got = 0;
      while (readFrom->Read(buf, sizeof buf, &got, CSerialPort::INFINITE) == 0 && got > 0) received.append(buf, got);
    }
    return true;
  }
};

QByteArray Pattern(int size, int seed = 0) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 7 + seed) & 0xFF);
  return b;
}

}  // namespace

TEST(SerialPortNames, ComNumbersMapToTtySDevicesAndOtherNamesArePaths) {
  struct Case { const char* name; const char* path; } cases[] = {
      {"COM1", "/dev/ttyS0"},       {"COM2", "/dev/ttyS1"},         {"com10", "/dev/ttyS9"},
      {"Com3", "/dev/ttyS2"},       {"\\\\.\\COM12", "/dev/ttyS11"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/7", "/dev/pts/7"}, {"COM0", "COM0"},               {"COM", "COM"},
      {"COM1 ", "COM1 "},           {"XCOM1", "XCOM1"},             {"COM1x", "COM1x"},
  };
  for (const auto& c : cases) EXPECT_EQ(CSerialPort::DevicePathOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.path)) << c.name;

  CSerialPort::SetComPortDevice(4, QStringLiteral("/dev/ttyUSB1"));
  EXPECT_EQ(CSerialPort::DevicePathOf(QStringLiteral("COM4")), QStringLiteral("/dev/ttyUSB1"));
  EXPECT_EQ(CSerialPort::DevicePathOf(QStringLiteral("COM5")), QStringLiteral("/dev/ttyS4"));
  CSerialPort::SetComPortDevice(4, QString());
  EXPECT_EQ(CSerialPort::DevicePathOf(QStringLiteral("COM4")), QStringLiteral("/dev/ttyS3"));
}

TEST(SerialPort, OperationsOnAClosedPortAnswerInvalidHandle) {
  CSerialPort port;
  char buf[4];
  uint32_t n = 99;
  EXPECT_EQ(port.Configure(9600, 8, 0, 0), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.GetLastError(), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.Write("x", 1, &n, 100), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(port.Read(buf, 4, &n, 100), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.SetFlowControl(3), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.SetEventMask(1), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.WaitForEvent(10), CSerialPort::ERROR_INVALID_HANDLE);
  EXPECT_EQ(port.GetBaudRate(), -1);
  EXPECT_EQ(port.GetDataBits(), -1);
  EXPECT_EQ(port.GetParity(), -1);
  EXPECT_EQ(port.GetStopBits(), -1);
  EXPECT_EQ(port.GetFlowControl(), -1);
  EXPECT_EQ(port.GetEventMask(), 0u);
  EXPECT_EQ(port.GetEventChar(), 0);
  EXPECT_EQ(port.GetCommErrors(), 0u);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.GetLastError(), 0);
}

TEST(SerialPort, OpenFailsForMissingOrNonSerialDevices) {
  zvtest::TempProgramFolder folder;
  folder.Write("plain.txt", "not a tty");
  CSerialPort port;
  EXPECT_EQ(port.Open(folder.File("missing")), CSerialPort::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Open(folder.File("plain.txt")), CSerialPort::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OpenTwiceKeepsTheFirstOpenAndASecondPortIsRefused) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  EXPECT_EQ(port.GetEventMask(), 0xC1u);
  EXPECT_EQ(port.Open(pty.SlavePath()), CSerialPort::ERROR_ALREADY_INITIALIZED);
  EXPECT_TRUE(port.IsOpen());

  CSerialPort other;
  EXPECT_EQ(other.Open(pty.SlavePath()), CSerialPort::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(other.IsOpen());

  // The first open still works both ways.
  ASSERT_EQ(port.Write("ping", 4, nullptr, 1000), 0);
  EXPECT_EQ(pty.ReadAtLeast(4), QByteArray("ping"));
  ASSERT_TRUE(pty.Write("pong"));
  port.SetReadMode(CSerialPort::READ_BLOCKING);
  char buf[4];
  uint32_t got = 0;
  EXPECT_EQ(port.Read(buf, 4, &got, 2000), 0);
  EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("pong"));

  // Once closed, the device can be opened again.
  port.Close();
  EXPECT_EQ(other.Open(pty.SlavePath()), 0);
}

TEST(SerialPort, ConfigureSetsAndReadsBackTheLine) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  struct Case { int baud, parity, stopBits; } cases[] = {
      {115200, CSerialPort::NOPARITY, CSerialPort::ONESTOPBIT},
      {9600, CSerialPort::EVENPARITY, CSerialPort::TWOSTOPBITS},
      {56000, CSerialPort::ODDPARITY, CSerialPort::ONESTOPBIT},  // not a standard tty rate
      {256000, CSerialPort::MARKPARITY, CSerialPort::ONESTOPBIT},
      {300, CSerialPort::SPACEPARITY, CSerialPort::TWOSTOPBITS},
      {19200, CSerialPort::NOPARITY, CSerialPort::ONESTOPBIT},  // parity cleared again
  };
  for (const auto& c : cases) {
    ASSERT_EQ(port.Configure(c.baud, 8, c.parity, c.stopBits), 0) << c.baud;
    EXPECT_EQ(port.GetBaudRate(), c.baud);
    EXPECT_EQ(port.GetParity(), c.parity) << c.baud;
    EXPECT_EQ(port.GetStopBits(), c.stopBits) << c.baud;
    EXPECT_EQ(port.GetDataBits(), 8);
  }
}

TEST(SerialPort, ConfigureRefusesImpossibleSettingsAndKeepsTheLine) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.Configure(38400, 8, CSerialPort::EVENPARITY, 0), 0);
  struct Case { int baud, dataBits, parity, stopBits; } bad[] = {
      {0, 8, 0, 0}, {-9600, 8, 0, 0}, {9600, 4, 0, 0}, {9600, 9, 0, 0}, {9600, 8, 5, 0},
      {9600, 8, -1, 0}, {9600, 8, 0, 3}, {9600, 8, 0, CSerialPort::ONE5STOPBITS},
      {9600, 5, 0, CSerialPort::TWOSTOPBITS},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(port.Configure(c.baud, c.dataBits, c.parity, c.stopBits), CSerialPort::ERROR_INVALID_PARAMETER)
        << c.baud << " " << c.dataBits << " " << c.parity << " " << c.stopBits;
  }
  EXPECT_EQ(port.GetBaudRate(), 38400);
  EXPECT_EQ(port.GetParity(), CSerialPort::EVENPARITY);
  for (int bits = 5; bits <= 8; ++bits)
    EXPECT_EQ(port.Configure(4800, bits, 0, bits == 5 ? CSerialPort::ONE5STOPBITS : 0), 0) << bits;
}

TEST(SerialPort, FlowControlModes) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  EXPECT_EQ(port.GetFlowControl(), CSerialPort::FLOW_NONE);
  EXPECT_EQ(port.SetFlowControl(CSerialPort::FLOW_HARDWARE), 0);
  EXPECT_EQ(port.GetFlowControl(), CSerialPort::FLOW_HARDWARE);
  EXPECT_EQ(port.SetFlowControl(3), CSerialPort::E_INVALIDARG);
  EXPECT_EQ(port.GetLastError(), CSerialPort::E_INVALIDARG);
  EXPECT_EQ(port.GetFlowControl(), CSerialPort::FLOW_HARDWARE);  // unchanged
  EXPECT_EQ(port.SetFlowControl(CSerialPort::FLOW_XONXOFF), 0);
  EXPECT_EQ(port.GetFlowControl(), CSerialPort::FLOW_XONXOFF);
  EXPECT_EQ(port.SetFlowControl(CSerialPort::FLOW_NONE), 0);
  EXPECT_EQ(port.GetFlowControl(), CSerialPort::FLOW_NONE);
  EXPECT_EQ(port.SetReadMode(2), CSerialPort::E_INVALIDARG);
}

TEST(SerialPort, NonBlockingReadReturnsAtOnceEvenWithoutTimeLimit) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  char buf[16];
  uint32_t got = 7;
  // Nothing is written until the read has returned (a read that waited for bytes would
  // wait for ever; a watchdog writes some after a generous limit, so such a read returns
  // them and fails the check instead of hanging the test).
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int waited = 0; !returned && waited < zvtest::kPatientMs; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) pty.Write("late");
  });
  EXPECT_EQ(port.Read(buf, sizeof buf, &got, CSerialPort::INFINITE), 0);
  returned = true;
  watchdog.join();
  EXPECT_EQ(got, 0u);

  ASSERT_TRUE(pty.Write("abc"));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    port.Read(buf, sizeof buf, &got, 0);
    return got > 0;
  }));
  EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("abc"));
}

TEST(SerialPort, BlockingReadTimesOutWithWhatCameAndCompletesWhenAllArrive) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.SetReadMode(CSerialPort::READ_BLOCKING), 0);
  ASSERT_TRUE(pty.Write("12345"));
  char buf[10];
  uint32_t got = 0;
  EXPECT_EQ(port.Read(buf, 10, &got, 150), CSerialPort::ERROR_TIMEOUT);
  EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("12345"));

  // The rest comes from another thread while the read waits.
  std::unique_ptr<QThread> writer(QThread::create([&pty] { pty.Write("6789A"); }));
  writer->start();
  EXPECT_EQ(port.Read(buf, 5, &got, 5000), 0);
  EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("6789A"));
  writer->wait();
}

TEST(SerialPort, WriteTimesOutWhenThePeerDoesNotTakeTheBytes) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  // The peer never reads: once the pseudo-terminal's buffer is full the write waits.
  const QByteArray big = Pattern(4 * 1024 * 1024);
  std::atomic<int> result{-1};
  std::atomic<uint32_t> written{0};
  std::atomic<qint64> elapsed{0};
  std::unique_ptr<QThread> worker(QThread::create([&] {
    QElapsedTimer t;
    t.start();
    uint32_t n = 0;
    result = port.Write(big.constData(), uint32_t(big.size()), &n, 300);
    written = n;
    elapsed = t.elapsed();
  }));
  worker->start();
  ASSERT_TRUE(worker->wait(zvtest::kPatientMs));
  EXPECT_EQ(result.load(), CSerialPort::ERROR_TIMEOUT);
  EXPECT_EQ(port.GetLastError(), CSerialPort::ERROR_TIMEOUT);
  EXPECT_GT(written.load(), 0u);
  EXPECT_LT(written.load(), uint32_t(big.size()));
  EXPECT_GE(elapsed.load(), 250);
  // What was accepted reaches the peer unchanged and in order.
  const QByteArray got = pty.ReadAtLeast(int(written.load()));
  EXPECT_EQ(got, big.left(int(written.load())));
}

TEST(SerialPort, WriteOnTheUiThreadIsBoundedEvenWithoutTimeLimit) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.SetFlowControl(CSerialPort::FLOW_HARDWARE), 0);
  const QByteArray big = Pattern(4 * 1024 * 1024, 3);
  QElapsedTimer t;
  t.start();
  uint32_t n = 0;
  // The peer never takes the bytes: a write without its bound would never return.
  EXPECT_EQ(port.Write(big.constData(), uint32_t(big.size()), &n, CSerialPort::INFINITE), CSerialPort::ERROR_TIMEOUT);
  // Not before the bound (a busy machine can only make it later).
  EXPECT_GE(t.elapsed(), qint64(CSerialPort::kUiThreadWriteLimitMs) - 50);
  EXPECT_LT(n, uint32_t(big.size()));
}

TEST(SerialPort, WriteTextSendsTheTextWithoutItsTerminator) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  uint32_t n = 0;
  EXPECT_EQ(port.WriteText("1:P:ABC\r", &n, CSerialPort::INFINITE), 0);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(pty.ReadAtLeast(8), QByteArray("1:P:ABC\r"));
}

TEST(SerialPort, WaitForEventSeesArrivalsAndTimesOutWithout) {
  zvtest::PtyPair pty;
  CSerialPort port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  EXPECT_EQ(port.WaitForEvent(100), CSerialPort::ERROR_TIMEOUT);
  ASSERT_EQ(port.SetEventChar('\r', true), 0);
  EXPECT_EQ(port.GetEventChar(), '\r');
  EXPECT_EQ(port.GetEventMask(), 0xC3u);
  ASSERT_TRUE(pty.Write("line\r"));
  EXPECT_EQ(port.WaitForEvent(zvtest::kPatientMs), 0);
  EXPECT_EQ(port.TakeEvents(), CSerialPort::EV_RXCHAR | CSerialPort::EV_RXFLAG);
  EXPECT_EQ(port.TakeEvents(), 0u);
  char buf[8];
  uint32_t got = 0;
  EXPECT_EQ(port.Read(buf, sizeof buf, &got, 0), 0);
  EXPECT_EQ(QByteArray(buf, int(got)), QByteArray("line\r"));
}

// A listener that counts its calls and notes the thread they run on.
class CountingListener : public CSerialListener {
 public:
  ~CountingListener() override { Close(); }
  void OnSerialEvent(uint32_t events, uint32_t) override {
    thread = QThread::currentThread();
    allEvents |= events;
    ++calls;
  }
  std::atomic<QThread*> thread{nullptr};
  std::atomic<uint32_t> allEvents{0};
  std::atomic<int> calls{0};
};

TEST(SerialListener, ReportsEventsOnItsOwnThreadAndStopsOnClose) {
  zvtest::PtyPair pty;
  CountingListener port;
  ASSERT_EQ(port.Open(pty.SlavePath()), 0);
  ASSERT_EQ(port.StartListening(), 0);
  EXPECT_EQ(port.StartListening(), 0);  // already running: nothing happens
  ASSERT_TRUE(pty.Write("x"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return port.calls.load() > 0; }));
  EXPECT_NE(port.thread.load(), QThread::currentThread());
  EXPECT_EQ(port.allEvents.load(), CSerialPort::EV_RXCHAR);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.IsListening());
  EXPECT_FALSE(port.IsOpen());
}

TEST(SerialWnd, PostsEventsWithTheGivenOrDefaultMessage) {
  struct Case { int message; int expected; } cases[] = {
      {0, SerialWndDefaultComMsg()}, {0x8064, 0x8064},
  };
  EXPECT_GE(SerialWndDefaultComMsg(), int(QEvent::User));
  for (const auto& c : cases) {
    zvtest::PtyPair pty;
    EventRecorder owner;
    CSerialWndPort port;
    ASSERT_EQ(port.Open(pty.SlavePath(), &owner, c.message, 42), 0);
    EXPECT_EQ(port.GetMessage(), c.expected);
    ASSERT_TRUE(pty.Write("A"));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return !owner.records.empty(); }));
    EXPECT_EQ(owner.records[0].type, c.expected);
    EXPECT_EQ(owner.records[0].events, CSerialPort::EV_RXCHAR);
    EXPECT_EQ(owner.records[0].errors, 0u);
    EXPECT_EQ(owner.records[0].lParam, 42);
  }
}

TEST(SerialWnd, ReceivedBytesReachTheOwnerInOrder) {
  zvtest::PtyPair pty;
  EventRecorder owner;
  CSerialWndPort port;
  owner.readFrom = &port;
  ASSERT_EQ(port.Open(pty.SlavePath(), &owner, 0x8064, 0), 0);
  QByteArray sent;
  for (int chunk = 0; chunk < 40; ++chunk) {
    const QByteArray piece = Pattern(1 + (chunk * 37) % 300, chunk);
    ASSERT_TRUE(pty.Write(piece));
    sent += piece;
    if (chunk % 8 == 0) {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.received.size() == sent.size(); }));
    }
  }
  // One big burst on top: more than a pseudo-terminal holds at once.
  const QByteArray burst = Pattern(200000, 9);
  std::atomic<bool> written{false};
  std::unique_ptr<QThread> writer(QThread::create([&] { written = pty.Write(burst); }));
  writer->start();
  sent += burst;
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.received.size() == sent.size(); }));
  ASSERT_TRUE(writer->wait(zvtest::kPatientMs));
  EXPECT_TRUE(written.load());
  EXPECT_EQ(owner.received, sent);
}

TEST(SerialWnd, SmallInputQueueHoldsThePeerBackWithoutLosingBytes) {
  zvtest::PtyPair pty;
  EventRecorder owner;
  CSerialWndPort port;
  ASSERT_EQ(port.Open(pty.SlavePath(), &owner, 0x8064, 0, 256, 0), 0);
  const QByteArray sent = Pattern(3000, 5);
  ASSERT_TRUE(pty.Write(sent));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !owner.records.empty(); }));
  // Nobody read yet: the listener stopped at the queue's size; reading frees it again.
  QByteArray got;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    char buf[100];
    uint32_t n = 0;
    port.Read(buf, sizeof buf, &n, 0);
    got.append(buf, int(n));
    return got.size() >= sent.size();
  }));
  EXPECT_EQ(got, sent);
}

TEST(SerialWnd, PeerClosingTheLineGivesOneErrorEvent) {
  zvtest::PtyPair pty;
  EventRecorder owner;
  CSerialWndPort port;
  owner.readFrom = &port;
  ASSERT_EQ(port.Open(pty.SlavePath(), &owner, 0x8064, 0), 0);
  ASSERT_TRUE(pty.Write("last words"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.received == "last words"; }));
  pty.CloseMaster();
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    for (const auto& r : owner.records) {
      if (r.events & CSerialPort::EV_ERR) return true;
    }
    return false;
  }));
  const auto& err = owner.records.back();
  EXPECT_EQ(err.events & CSerialPort::EV_ERR, CSerialPort::EV_ERR);
  EXPECT_EQ(err.errors, CSerialPort::CE_IOE);
  // The port stays open; reading reports the dead device; no further events flood in.
  char buf[4];
  uint32_t n = 0;
  EXPECT_EQ(port.Read(buf, 4, &n, 0), CSerialPort::ERROR_GEN_FAILURE);
  const size_t count = owner.records.size();
  zvtest::ProcessEvents();
  EXPECT_EQ(owner.records.size(), count);
  EXPECT_EQ(port.Close(), 0);
}

TEST(SerialWnd, EventsOutsideTheMaskAreNotPosted) {
  zvtest::PtyPair pty;
  EventRecorder owner;
  CSerialWndPort port;
  ASSERT_EQ(port.Open(pty.SlavePath(), &owner, 0x8064, 0), 0);
  // Only the event character is of interest: plain arrivals are not posted.
  ASSERT_EQ(port.SetEventMask(0), 0);
  ASSERT_EQ(port.SetEventChar('Z', true), 0);
  ASSERT_TRUE(pty.Write("ignored"));
  ASSERT_TRUE(pty.Write("Z"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !owner.records.empty(); }));
  // The bytes were all received and can be read.
  QByteArray got;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    char buf[16];
    uint32_t n = 0;
    port.Read(buf, sizeof buf, &n, 0);
    got.append(buf, int(n));
    return got.size() >= 8;
  }));
  EXPECT_EQ(got, QByteArray("ignoredZ"));
  zvtest::ProcessEvents();
  ASSERT_EQ(owner.records.size(), 1u);
  EXPECT_EQ(owner.records[0].events, CSerialPort::EV_RXFLAG);
}

TEST(SerialWnd, OwnerDestroyedWhileOpenIsNotPostedTo) {
  zvtest::PtyPair pty;
  auto owner = std::make_unique<EventRecorder>();
  CSerialWndPort port;
  ASSERT_EQ(port.Open(pty.SlavePath(), owner.get(), 0x8064, 0), 0);
  owner.reset();
  ASSERT_TRUE(pty.Write("nobody listens"));
  // The listener still runs; the bytes stay readable.
  QByteArray got;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    char buf[32];
    uint32_t n = 0;
    port.Read(buf, sizeof buf, &n, 0);
    got.append(buf, int(n));
    return got == "nobody listens";
  }));
  EXPECT_TRUE(port.IsListening());
}

TEST(SerialWnd, OpenWithoutAReceiverStillListens) {
  zvtest::PtyPair pty;
  CSerialWndPort port;
  ASSERT_EQ(port.Open(pty.SlavePath(), nullptr, 0, 0), 0);
  EXPECT_TRUE(port.IsListening());
  EXPECT_EQ(port.GetMessage(), SerialWndDefaultComMsg());
  port.Close();
  EXPECT_FALSE(port.IsListening());
  EXPECT_EQ(port.GetMessage(), 0);
}

TEST(SerialWnd, EventAndErrorBitsArePackedIntoTheFirstParameter) {
  zvtest::PtyPair pty;
  EventRecorder owner;
  CSerialWndPort port;
  ASSERT_EQ(port.Open(pty.SlavePath(), &owner, 0x8064, 7), 0);
  // As the listener reports a received character together with a framing error.
  port.OnSerialEvent(CSerialPort::EV_RXCHAR, CSerialPort::CE_FRAME);
  port.OnSerialEvent(CSerialPort::EV_ERR | CSerialPort::EV_BREAK, CSerialPort::CE_BREAK | CSerialPort::CE_MODE);
  zvtest::ProcessEvents();
  ASSERT_EQ(owner.records.size(), 2u);
  EXPECT_EQ(owner.records[0].events, 0x0001u);
  EXPECT_EQ(owner.records[0].errors, 0x0008u);
  EXPECT_EQ(owner.records[1].events, 0x00C0u);
  EXPECT_EQ(owner.records[1].errors, 0x8010u);
  EXPECT_EQ(owner.records[1].lParam, 7);
}

TEST(SerialWnd, RecordsPendingForADestroyedReceiverAreFreed) {
  const int before = CPostedMsg::LiveCount();
  {
    zvtest::PtyPair pty;
    CSerialWndPort port;
    auto owner = std::make_unique<EventRecorder>();
    ASSERT_EQ(port.Open(pty.SlavePath(), owner.get(), 0x8064, 0), 0);
    for (int i = 0; i < 5; ++i) port.OnSerialEvent(CSerialPort::EV_RXCHAR, 0);
    EXPECT_GE(CPostedMsg::LiveCount(), before + 5);
    owner.reset();  // five records still wait in the queue
    port.Close();
  }
  EXPECT_EQ(CPostedMsg::LiveCount(), before);
}

// The controller serial link on a real pseudo-terminal pair: the test holds the
// controller's end of the cable.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

#include "peers/PtyPair.h"
#include "support/TestSupport.h"
#include "support/TraceRecorder.h"
#include "tracking/ControllerSerialConnection.h"

namespace {

// Stands in for the I/O controller: records the frames and error reports posted to it.
class LinkOwner : public QObject {
 public:
  std::vector<QByteArray> frames;
  std::vector<int> errors;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Type(WM_CONTROLLER_FRAME)) {
      auto* msg = static_cast<CControllerFrameMsg*>(e);
      EXPECT_EQ(msg->Length(), msg->Frame().size());
      EXPECT_EQ(msg->Frame().constData()[msg->Length()], '\0');  // a zero byte follows the frame
      frames.push_back(msg->Frame());
      return true;
    }
    if (e->type() == QEvent::Type(WM_CONTROLLER_COMM_ERROR)) {
      errors.push_back(static_cast<CControllerCommErrorMsg*>(e)->ErrorCode());
      return true;
    }
    return QObject::event(e);
  }
};

// A 32-byte controller frame: id, tick, E1, E2 and twelve payload words, big-endian.
QByteArray Frame(uint16_t id, uint16_t tick, uint16_t seed = 0) {
  QByteArray f(32, '\0');
  const uint16_t words[16] = {id, tick, uint16_t(seed + 1), uint16_t(seed + 2), 0x0102, 0xFFFF, 0x8000, seed};
  for (int i = 0; i < 16; ++i) {
    f[2 * i] = char(words[i] >> 8);
    f[2 * i + 1] = char(words[i] & 0xFF);
  }
  return f;
}

class SerialControllerLink : public ::testing::Test {
 protected:
  static constexpr int kCom = 41;  // a COM number no machine has; mapped to the pty

  void SetUp() override {
    ASSERT_TRUE(pty.IsValid());
    CSerialPort::SetComPortDevice(kCom, pty.SlavePath());
  }
  void TearDown() override { CSerialPort::SetComPortDevice(kCom, QString()); }

  std::unique_ptr<CControllerSerialConnection> MakeLink(int baud = 115200) {
    auto link = std::make_unique<CControllerSerialConnection>(kCom, baud, 32);
    link->SetOwner(&owner);
    return link;
  }
  // The trace writes each line with "\r\n" in place of its trailing blanks and line end.
  bool Traced(const QString& line) { return trace.Lines().contains(line + QStringLiteral("\r\n")); }

  zvtest::PtyPair pty;
  LinkOwner owner;
  zvtest::TraceRecorder trace;
};

}  // namespace

TEST_F(SerialControllerLink, OpensTheMappedComPortWithFixedSettings) {
  auto link = MakeLink(115200);
  ASSERT_TRUE(link->Open());
  EXPECT_TRUE(Traced("Serial Port COM41 opened successfully (Baud=115200, N81, flow-control=none)"));
  CSerialWndPort* port = link->GetPort();
  EXPECT_EQ(port->GetBaudRate(), 115200);
  EXPECT_EQ(port->GetParity(), CSerialPort::NOPARITY);
  EXPECT_EQ(port->GetStopBits(), CSerialPort::ONESTOPBIT);
  EXPECT_EQ(port->GetFlowControl(), CSerialPort::FLOW_NONE);
  EXPECT_EQ(port->GetEventMask(), 0x9Du);
  EXPECT_EQ(port->GetMessage(), WM_SERIAL_EVENT);
}

TEST_F(SerialControllerLink, OpenFailuresAreTracedAndLeaveTheLinkClosed) {
  struct Case { int com; int baud; const char* line; } cases[] = {
      {42, 115200, "Error opening I/O Comm Port COM42."},  // COM42 maps to a missing device
      {kCom, 230400, "Unsupported baud rate 230400 for I/O Comm Port COM41."},
  };
  CSerialPort::SetComPortDevice(42, QStringLiteral("/nonexistent/tty-for-test"));
  for (const auto& c : cases) {
    CControllerSerialConnection link(c.com, c.baud, 32);
    trace.Clear();
    EXPECT_FALSE(link.Open()) << c.com;
    EXPECT_TRUE(Traced(QString::fromLatin1(c.line))) << trace.Lines().join(QString()).toStdString();
    EXPECT_FALSE(link.GetPort()->IsOpen());
    EXPECT_EQ(link.Write("x", 1), CSerialPort::ERROR_INVALID_HANDLE);
  }
  CSerialPort::SetComPortDevice(42, QString());
}

TEST_F(SerialControllerLink, AcceptedBaudRates) {
  for (int baud : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
    EXPECT_TRUE(CControllerSerialConnection::IsAcceptedBaudRate(baud)) << baud;
  for (int baud : {0, -9600, 150, 230400, 115201}) EXPECT_FALSE(CControllerSerialConnection::IsAcceptedBaudRate(baud)) << baud;
}

TEST_F(SerialControllerLink, JoinedFramesArriveOneByOneInOrder) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  QByteArray burst;
  for (int i = 0; i < 40; ++i) burst += Frame(0x2004, uint16_t(1000 + i), uint16_t(i));
  ASSERT_TRUE(pty.Write(burst));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == 40; }));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(owner.frames[size_t(i)], Frame(0x2004, uint16_t(1000 + i), uint16_t(i))) << i;
  EXPECT_EQ(link->GetBytesHeld(), 0);
}

TEST_F(SerialControllerLink, BurstLargerThanTheReceiveBufferIsReadInOneEvent) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  // The port takes the bytes in but reports nothing yet, so that one event finds more
  // bytes waiting than the link's 32 KiB receive buffer holds.
  ASSERT_EQ(link->GetPort()->SetEventMask(0), 0);
  const int count = 1250;  // 40000 bytes
  QByteArray burst;
  for (int i = 0; i < count; ++i) burst += Frame(0x2004, uint16_t(i));
  ASSERT_TRUE(pty.Write(burst));
  int quiet = 0;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    quiet = pty.UnreadBySlave() == 0 ? quiet + 1 : 0;
    return quiet >= 20;
  }));
  ASSERT_EQ(link->GetPort()->SetEventMask(CControllerSerialConnection::kEventMask), 0);
  link->OnSerialEvent(CSerialPort::EV_RXCHAR);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == size_t(count); }))
      << owner.frames.size() << " frames";
  for (int i = 0; i < count; ++i) ASSERT_EQ(owner.frames[size_t(i)], Frame(0x2004, uint16_t(i))) << i;
}

TEST_F(SerialControllerLink, SplitFrameIsCompletedAcrossReads) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  const QByteArray f = Frame(0x1000, 77);
  ASSERT_TRUE(pty.Write(f.left(20)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return link->GetBytesHeld() == 20; }));
  EXPECT_TRUE(owner.frames.empty());
  ASSERT_TRUE(pty.Write(f.mid(20)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == 1; }));
  EXPECT_EQ(owner.frames[0], f);
  EXPECT_EQ(link->GetBytesHeld(), 0);
  EXPECT_FALSE(trace.Contains("Serial Purged"));
}

TEST_F(SerialControllerLink, PartialFrameIsPurgedAfterAQuietPause) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  // 70 bytes: two frames and six bytes of a third that never completes.
  QByteArray bytes = Frame(0x2005, 1) + Frame(0x2005, 2) + QByteArray::fromHex("A1B2C3D4E5F6");
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(pty.Write(bytes));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Traced("Serial Purged Bytes = A1 B2 C3 D4 E5 F6"); }));
  EXPECT_GE(t.elapsed(), CControllerSerialConnection::kPurgeMs);
  ASSERT_EQ(owner.frames.size(), 2u);
  EXPECT_EQ(owner.frames[0], Frame(0x2005, 1));
  EXPECT_EQ(owner.frames[1], Frame(0x2005, 2));
  EXPECT_EQ(link->GetBytesHeld(), 0);

  // The next frame starts clean.
  ASSERT_TRUE(pty.Write(Frame(0x2006, 3)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == 3; }));
  EXPECT_EQ(owner.frames[2], Frame(0x2006, 3));
}

TEST_F(SerialControllerLink, GarbageBeforeAFrameStaysOutOfStepUntilThePurge) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  const QByteArray garbage = QByteArray::fromHex("FFEE0D0A55");
  const QByteArray f = Frame(0x2004, 500);
  // Sent together, the garbage shifts the frame boundary: the owner gets a frame made
  // of the garbage and the first 27 bytes, and the last 5 bytes are purged.
  ASSERT_TRUE(pty.Write(garbage + f));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return trace.Contains("Serial Purged"); }));
  ASSERT_EQ(owner.frames.size(), 1u);
  EXPECT_EQ(owner.frames[0], garbage + f.left(27));
  EXPECT_TRUE(Traced(QStringLiteral("Serial Purged Bytes = %1").arg(QString::fromLatin1(f.right(5).toHex(' ').toUpper()))));

  // Garbage followed by a pause is thrown away, and the frame after it is whole.
  trace.Clear();
  ASSERT_TRUE(pty.Write(garbage));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Traced("Serial Purged Bytes = FF EE 0D 0A 55"); }));
  ASSERT_TRUE(pty.Write(f));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == 2; }));
  EXPECT_EQ(owner.frames[1], f);
}

TEST_F(SerialControllerLink, WriteSendsTheFrameBytes) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  const QByteArray f = Frame(0x1012, 0, 9);
  EXPECT_EQ(link->Write(f.constData(), int(f.size())), 0);
  EXPECT_EQ(pty.ReadAtLeast(32), f);
}

TEST_F(SerialControllerLink, WriteTimesOutAfterHalfASecondWhenTheControllerTakesNothing) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  QByteArray big(4 * 1024 * 1024, 'x');
  QElapsedTimer t;
  t.start();
  // The controller never takes the bytes: a write without its bound would never return.
  EXPECT_EQ(link->Write(big.constData(), int(big.size())), CSerialPort::ERROR_TIMEOUT);
  // Not before its half second (a busy machine can only make it later).
  EXPECT_GE(t.elapsed(), 450);
}

TEST_F(SerialControllerLink, LineLossIsReportedToTheOwnerWithItsText) {
  auto link = MakeLink();
  ASSERT_TRUE(link->Open());
  ASSERT_TRUE(pty.Write(Frame(0x2000, 1)));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return owner.frames.size() == 1; }));
  pty.CloseMaster();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !owner.errors.empty(); }));
  EXPECT_EQ(owner.errors[0], 1024);
  EXPECT_EQ(CControllerSerialConnection::GetErrorText(owner.errors[0]), QStringLiteral("I/O device error"));
  EXPECT_TRUE(Traced("###Serial Error 1024"));
}

TEST(SerialControllerLinkErrors, ErrorTextTable) {
  struct Case { int code; const char* text; } cases[] = {
      {0, "Unknown"},
      {1, "Input buffer overflow, byte lost"},
      {2, "Character buffer overrun, next byte is lost"},
      {4, "Input parity error"},
      {8, "Framing error"},
      {16, "Break condition detected"},
      {256, "Output buffer full"},
      {1024, "I/O device error"},
      {0x8000, "Unsupported mode"},
      {3, "Undefined"},
      {1024 | 8, "Undefined"},
      {-1, "Undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(CControllerSerialConnection::GetErrorText(c.code), QString::fromLatin1(c.text)) << c.code;
}

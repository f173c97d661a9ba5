// Peers that misbehave on purpose or by fault: a printer that floods the line with valid
// messages, a printer whose stream falls out of step with its messages, a controller
// link that carries nothing but noise. The engine keeps the controller's events ahead of
// the flood, holds a bounded amount of every peer's bytes, stops the line naming the
// peer, and makes the peer's connection again.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>
#include <memory>
#include <random>

#include "LineRig.h"
#include "peers/FloodingPeer.h"
#include "peers/SimPrinter.h"
#include "tracking/PrinterProtocol.h"

using zvtest::FloodingPeer;
using zvtest::LineLayout;
using zvtest::LineRig;
using zvtest::SimPrinter;
using zvtest::WaitUntil;

namespace {

// Valid printer messages (start acknowledged, 12 bytes each: the engine does nothing
// with them beyond a trace line), numbered on without a gap.
constexpr int kMessageBytes = 12;
constexpr int kMessagesPerFloodBlock = 1024;
QByteArray FloodBlock(uint64_t block) {
  QByteArray bytes;
  bytes.reserve(kMessagesPerFloodBlock * kMessageBytes);
  for (int i = 0; i < kMessagesPerFloodBlock; ++i)
    bytes += SimPrinter::Encode(PrinterMsg::kStartAck, quint32(block * kMessagesPerFloodBlock + uint64_t(i)), {});
  return bytes;
}

QByteArray PrinterSection(const QString& address, quint16 port) {
  return QString("[Printer 1]\r\nid=1\r\nIP Address=%1\r\nPort Number=%2\r\nRecord Mode=0\r\nMax Print Q Len=0\r\n")
      .arg(address)
      .arg(port)
      .toLatin1();
}

// Messages that one receive block of the program's links holds.
constexpr int kMessagesPerBlock = MyAsyncSocket::kReceiveBufferSize / kMessageBytes;

}  // namespace

// While a printer floods the program with valid messages, a sensor event of the
// controller is handled after at most a few blocks of the printer's messages (those
// already taken in hand), not after everything the printer has sent: every link hands
// on one block at a time, and the flood waits in the network.
TEST(HostilePeers, ControllerEventsGoAheadOfAFloodingPrinter) {
  FloodingPeer flood("127.0.16.161", FloodBlock);
  ASSERT_TRUE(flood.Listen());
  LineLayout layout;
  layout.controllerAddress = "127.0.14.61";
  layout.slotCount = 4;
  layout.ioSetup = PrinterSection("127.0.16.161", flood.Port());
  LineRig line(layout);
  // The run screen flashes a sensor the moment the engine handles its event: the
  // printer's messages handled by then are counted there.
  CTavrinPrinter* printer = nullptr;
  quint32 handledAtSensor = 0;
  bool sensorSeen = false;
  class StampingScreen : public zvtest::RecordingRunScreen {
   public:
    std::function<void()> onSensor;
    void FlashSensor(int) override {
      if (onSensor) onSensor();
    }
  } screen;
  screen.onSensor = [&] {
    if (printer) handledAtSensor = printer->GetExpectedSequence();
    sensorSeen = true;
  };
  ZvRunScreen::Publish(&screen);
  ASSERT_TRUE(line.Start());
  printer = line.Engine().GetPrinter(0);
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return printer->GetExpectedSequence() > 20000; }, 30000)) << "the flood never came";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    sensorSeen = false;
    const quint32 before = printer->GetExpectedSequence();
    ASSERT_TRUE(line.sim->SendMessage(IoMsg::kInputTriggered, {1, 3, 1, 0, 40}));  // in the network on return
    ASSERT_TRUE(WaitUntil([&] { return sensorSeen; }, 30000));
    const quint32 handled = handledAtSensor - before;
    EXPECT_LE(handled, quint32(3 * kMessagesPerBlock)) << "printer messages handled before the controller's event";
  }
  ZvRunScreen::Publish(&line.rig.screen);
}

// A printer that floods for longer than a moment is stopped: the line stops with an
// E-stop naming it, its connection is closed (and made again later), and the trace holds
// a handful of its repeated lines, not all of them.
TEST(HostilePeers, AFloodingPrinterStopsTheLineNamingItAndIsConnectedAgain) {
  // The printer sends one long numbered run over and over: made once, it costs the peer
  // nothing to send, so the peer outpaces the program however the machine shares its
  // processors between them (a run that starts again is only a trace line).
  QByteArray run;
  for (uint64_t block = 0; block < 64; ++block) run += FloodBlock(block);
  FloodingPeer flood("127.0.16.162", [run](uint64_t) { return run; });
  ASSERT_TRUE(flood.Listen());
  LineLayout layout;
  layout.slotCount = 4;
  layout.ioSetup = PrinterSection("127.0.16.162", flood.Port());
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  const QString expected = "Printer 1: it sends more messages than the program can read!\n"
                           "Its connection is closed and made again.";
  ASSERT_TRUE(WaitUntil([&] { return line.rig.boxes.Texts().contains(expected); }, 60000))
      << line.rig.boxes.Texts().join("\n---\n").toStdString();
  flood.SetFlooding(false);
  EXPECT_TRUE(WaitUntil([&] { return flood.ClosedByProgram() >= 1 && flood.Connections() >= 2; }, 30000));
  EXPECT_TRUE(WaitUntil([&] { return line.Engine().GetPrinter(0)->IsConnected(); }, 30000));
  const qint64 traceBytes = QFileInfo(line.rig.folder.File("trace.txt")).size();
  EXPECT_LT(traceBytes, 1024 * 1024) << "the flood's lines filled the trace (" << flood.BytesWritten() << " bytes sent)";
  EXPECT_GT(line.TraceCount("Print Start Cmd Ack."), 0);
}

// A printer stream out of step with its messages (a header no message can have, or a
// message begun and never completed) cannot be read on: the line stops naming the
// printer and what went wrong, and the printer's connection is made again, so that the
// next pieces are printed instead of diverted unprinted.
TEST(HostilePeers, APrinterOutOfStepStopsTheLineNamingItAndIsConnectedAgain) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* why;
  };
  const QByteArray status = SimPrinter::Encode(PrinterMsg::kPrintStatus, 0, SimPrinter::U32Bytes(1));
  const Case cases[] = {
      {"bad header", SimPrinter::U32Bytes(0x20000001) + SimPrinter::U32Bytes(70000) + SimPrinter::U32Bytes(0) + status,
       "its messages are out of step: a header gives a message of 70000 bytes, more than any message holds"},
      {"message never completed", SimPrinter::Encode(PrinterMsg::kPrintStatus, 0, QByteArray(88, 'x')).left(40),
       "its messages are out of step: a message of 100 bytes (id 0x20000000) was begun and not completed within 2000 "
       "ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPrinter sim("127.0.16.163", 0);
    ASSERT_TRUE(sim.Listen());
    LineLayout layout;
    layout.slotCount = 4;
    layout.ioSetup = PrinterSection("127.0.16.163", sim.Port());
    LineRig line(layout);
    ASSERT_TRUE(line.Start());
    ASSERT_TRUE(WaitUntil([&] { return line.Engine().GetPrinter(0)->IsConnected() && sim.HasClient(); }));
    ASSERT_TRUE(sim.SendRaw(c.bytes));
    const QString expected = QString("Printer 1: %1!\nIts connection is closed and made again.").arg(c.why);
    ASSERT_TRUE(WaitUntil([&] { return line.rig.boxes.Texts().contains(expected); }, 30000))
        << line.rig.boxes.Texts().join("\n---\n").toStdString();
    EXPECT_TRUE(WaitUntil([&] { return sim.ConnectionCount() == 2 && line.Engine().GetPrinter(0)->IsConnected(); },
                          30000));
    // The new connection is read from its first message on.
    ASSERT_TRUE(sim.SendStatus(1));
    EXPECT_TRUE(WaitUntil([&] { return line.Engine().GetPrinter(0)->GetPrintStatus() == 1; }));
  }
}

// A controller link that carries nothing but noise: what the program keeps of it stays
// bounded however much comes, the trace says once that the stream is out of step, and
// when it stays so the line stops naming the controller and the connection is made
// again.
TEST(HostilePeers, AControllerLinkOfNoiseIsBoundedSaidOnceAndStopsTheLine) {
  LineLayout layout;
  layout.controllerAddress = "127.0.14.62";
  layout.slotCount = 4;
  LineRig line(layout);
  ASSERT_TRUE(line.Start());
  // Bytes from 0x40 up: no two of them make a message id the controller sends, so no
  // frame is ever found in the noise.
  std::mt19937 random(37);
  const int connectionsBefore = line.sim->ConnectionCount();
  int keptMost = 0;
  qint64 sent = 0;
  const QString expectedStart = "I/O Controller 1: its messages stay out of step with the frames (";
  auto stopped = [&] {
    for (const QString& t : line.rig.boxes.Texts())
      if (t.startsWith(expectedStart) && t.endsWith(" bytes discarded)!\nIts connection is closed and made again."))
        return true;
    return false;
  };
  QDeadlineTimer deadline(60000);
  while (!stopped() && !deadline.hasExpired()) {
    QByteArray noise(64 * 1024, '\0');
    for (char& b : noise) b = char(0x40 + random() % 0xC0);
    if (line.sim->SendRaw(noise)) sent += noise.size();
    WaitUntil([] { return false; }, 20);
    if (CIoController* c = line.Engine().GetController(0)) keptMost = std::max(keptMost, c->GetKeptByteCount());
  }
  ASSERT_TRUE(stopped()) << line.rig.boxes.Texts().join("\n---\n").toStdString();
  EXPECT_GT(sent, 1024 * 1024);
  EXPECT_LE(keptMost, 2 * MyAsyncSocket::kReceiveBufferSize) << "bytes of noise kept";
  EXPECT_EQ(line.TraceLines()
                .filter("the controller's stream is out of step with its frames; bytes are discarded until frames are "
                        "found again.")
                .size(),
            1);
  EXPECT_TRUE(WaitUntil([&] { return line.sim->ConnectionCount() > connectionsBefore; }, 30000))
      << "the controller was not connected again";
}

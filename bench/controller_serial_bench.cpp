// Frames per second through the controller serial link on a pseudo-terminal pair: a
// writer thread plays the controller and sends 32-byte frames as fast as the line takes
// them; the link cuts them and posts each to its owner on the UI thread. Prints the
// figures; the line's need is one frame per sensor event on up to 8 controllers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <memory>

#include "peers/PtyPair.h"
#include "tracking/ControllerSerialConnection.h"

namespace {

class CountingOwner : public QObject {
 public:
  long frames = 0;
  long bad = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != QEvent::Type(WM_CONTROLLER_FRAME)) return QObject::event(e);
    const QByteArray& f = static_cast<CControllerFrameMsg*>(e)->Frame();
    // Word 1 carries the running frame number (low 16 bits).
    const unsigned tick = (unsigned(uint8_t(f[2])) << 8) | uint8_t(f[3]);
    if (f.size() != 32 || tick != (unsigned(frames) & 0xFFFFu)) ++bad;
    ++frames;
    return true;
  }
};

QByteArray Frames(long first, long count) {
  QByteArray out(int(count * 32), '\0');
  for (long i = 0; i < count; ++i) {
    char* f = out.data() + i * 32;
    const unsigned n = unsigned(first + i) & 0xFFFFu;
    f[0] = 0x20;
    f[1] = 0x04;
    f[2] = char(n >> 8);
    f[3] = char(n & 0xFF);
  }
  return out;
}

void Run(long total, long chunkFrames) {
  zvtest::PtyPair pty;
  if (!pty.IsValid()) {
    std::printf("no pseudo-terminal available\n");
    return;
  }
  CSerialPort::SetComPortDevice(90, pty.SlavePath());
  CountingOwner owner;
  CControllerSerialConnection link(90, 115200, 32);
  link.SetOwner(&owner);
  if (!link.Open()) {
    std::printf("link did not open\n");
    return;
  }
  std::unique_ptr<QThread> writer(QThread::create([&] {
    for (long sent = 0; sent < total; sent += chunkFrames) pty.Write(Frames(sent, std::min(chunkFrames, total - sent)));
  }));
  QElapsedTimer t;
  t.start();
  writer->start();
  while (owner.frames < total && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double seconds = t.elapsed() / 1000.0;
  writer->wait();
  std::printf("frames sent %ld in writes of %ld frame(s): received %ld, out of order %ld, %.3f s, %.0f frames/s\n", total,
              chunkFrames, owner.frames, owner.bad, seconds, owner.frames / seconds);
  CSerialPort::SetComPortDevice(90, QString());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("controller serial link on a pseudo-terminal pair (no baud-rate limit)\n");
  Run(20000, 1);
  Run(200000, 64);
  // A real line at 115200 baud (10 bits per byte) carries at most 360 frames per second.
  const double perLine = 115200.0 / 10.0 / 32.0;
  std::printf("line capacity at 115200 baud: %.0f frames/s per controller, %.0f frames/s for 8 controllers\n", perLine,
              8 * perLine);
  return 0;
}

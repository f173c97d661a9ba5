// Controller link throughput: frames per second that travel from simulated I/O
// controllers over TCP on loopback, through CTcpIpConnection's 32-byte framing and
// CIoController's decoding, to the engine's message entry. Also the time one frame
// takes from the controller's write to the engine when the link is otherwise idle.
//
//   controller_link_bench [frames]     (default 400000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Pump.h"
#include "peers/SimController.h"
#include "tracking/IoController.h"

namespace {

class CountingEngine : public IIoControllerEngine {
 public:
  void OnControllerMessage(int, const CIoMessage& msg) override {
    if (msg.id != IoMsg::kInputTriggered || msg.p[0] != int(count & 0xFFFF)) ++wrong;
    ++count;
  }
  void OnControllerConnection(int, bool c) override { connected = c; }
  void OnPingTimeout(int) override {}
  long long count = 0;
  long long wrong = 0;
  bool connected = false;
};

struct Line {
  Line(const QString& address, int index) : sim(address), controller(&engine, index, address) {}
  zvtest::SimController sim;
  CountingEngine engine;
  CIoController controller;
  long long sent = 0;
};

using zvbench::Pump;

// A batch of input-triggered events whose p0 numbers the frames.
QByteArray Batch(long long first, int n) {
  QByteArray b;
  b.reserve(n * 32);
  for (int i = 0; i < n; ++i) {
    const int k = int((first + i) & 0xFFFF);
    b += zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, k, 0, 0, {k, 3, 1, 0, 40});
  }
  return b;
}

bool Connect(std::vector<std::unique_ptr<Line>>& lines) {
  for (auto& l : lines) {
    if (!l->sim.Listen()) return false;
    l->sim.SetSilent(true);
    l->controller.Create();
  }
  return Pump([&] {
    for (auto& l : lines)
      if (!l->engine.connected || !l->sim.HasClient()) return false;
    return true;
  }, 10000);
}

// Streams `perLine` frames from every controller at once; returns frames per second.
double Throughput(int controllers, long long perLine, int firstAddress) {
  std::vector<std::unique_ptr<Line>> lines;
  for (int i = 0; i < controllers; ++i)
    lines.push_back(std::make_unique<Line>(QStringLiteral("127.0.0.%1").arg(firstAddress + i), i));
  if (!Connect(lines)) {
    std::printf("  could not connect the simulated controllers\n");
    return 0;
  }
  const int kBatch = 512;
  const long long kWindow = 16 * kBatch;  // frames in flight per link
  QElapsedTimer t;
  t.start();
  bool done = false;
  while (!done) {
    done = true;
    for (auto& l : lines) {
      if (l->sent < perLine && l->sent - l->engine.count < kWindow) {
        const int n = int(std::min<long long>(kBatch, perLine - l->sent));
        l->sim.SendRaw(Batch(l->sent, n));
        l->sent += n;
      }
      if (l->engine.count < perLine) done = false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (t.elapsed() > 120000) break;
  }
  const double seconds = t.nsecsElapsed() / 1e9;
  long long total = 0, wrong = 0;
  for (auto& l : lines) {
    total += l->engine.count;
    wrong += l->engine.wrong;
  }
  std::printf("  %d controller(s): %lld frames in %.3f s = %.0f frames/s (%lld out of order or garbled)\n",
              controllers, total, seconds, total / seconds, wrong);
  return total / seconds;
}

// One frame at a time: controller write to engine entry, link otherwise idle.
void Latency(int samples, int address) {
  std::vector<std::unique_ptr<Line>> lines;
  lines.push_back(std::make_unique<Line>(QStringLiteral("127.0.0.%1").arg(address), 0));
  if (!Connect(lines)) return;
  Line& l = *lines[0];
  std::vector<double> us;
  for (int i = 0; i < samples; ++i) {
    const long long before = l.engine.count;
    QElapsedTimer t;
    t.start();
    l.sim.SendRaw(Batch(before, 1));
    if (!Pump([&] { return l.engine.count > before; }, 5000)) break;
    us.push_back(t.nsecsElapsed() / 1e3);
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  std::printf("  single frame, idle link: median %.0f us, 99th percentile %.0f us (%zu samples)\n",
              us[us.size() / 2], us[us.size() * 99 / 100], us.size());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const long long frames = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 400000;
  std::printf("Controller link over TCP on loopback (simulated controllers on 127.0.0.61-69:10001)\n");
  std::printf("Each frame: controller write -> TCP -> 32-byte framing -> decode -> engine entry.\n");
  const double one = Throughput(1, frames, 61);
  const double eight = Throughput(8, frames / 8, 61);
  Latency(2000, 69);
  // A fast line: 10 pieces a second, each making up to 50 sensor, output and encoder
  // events on each of 8 controllers.
  const double need = 10.0 * 50 * 8;
  std::printf("Line need (10 pieces/s x 50 events x 8 controllers): %.0f frames/s; headroom %.0fx (1 link), "
              "%.0fx (8 links)\n",
              need, one / need, eight / need);
  return 0;
}

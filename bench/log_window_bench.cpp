// The log window under load and the colour quantizer on a camera-sized picture:
//  - lines appended per second from the user-interface thread, with the window showing
//    and repainting;
//  - a worker appending 10,000 lines per second for two seconds while the
//    user-interface thread runs its event loop: the longest gap between two turns of
//    the loop (the worst stall an operator would feel);
//  - conversion of a 2048 x 1800 true-colour picture to 8 bits with an optimal palette.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>
#include <algorithm>

#include "ui/controls/DibData.h"
#include "ui/controls/LogWnd.h"

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  CLogWnd wnd;
  wnd.SetMaxLines(5000);
  wnd.resize(900, 600);
  wnd.show();
  QApplication::processEvents();

  // Full speed from the user-interface thread, painting every 1,000 lines.
  constexpr int kLines = 200000;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < kLines; ++i) {
    wnd.AddLine(QStringLiteral("%1: camera 1 read 0123456789 passed, sequence %2").arg(i * 0.001, 0, 'f', 4).arg(i),
                0, 0xFFFFFF);
    if (i % 1000 == 0) QApplication::processEvents();
  }
  QApplication::processEvents();
  const double uiSeconds = t.nsecsElapsed() / 1e9;
  std::printf("log window: %d lines appended on the UI thread in %.3f s: %.0f lines/s\n", kLines, uiSeconds,
              kLines / uiSeconds);

  // A worker at 10,000 lines per second; the UI thread's loop turns as often as it can.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (int i = 0; i < 20000; ++i) {
      wnd.AddLine(QStringLiteral("worker line %1").arg(i), 0, 0xFFFFFF);
      std::this_thread::sleep_until(start + std::chrono::microseconds(100 * (i + 1)));
    }
    done = true;
  });
  std::vector<qint64> turns;
  QElapsedTimer turn;
  turn.start();
  while (!done) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    wnd.viewport()->repaint();
    turns.push_back(turn.nsecsElapsed());
    turn.restart();
  }
  writer.join();
  std::sort(turns.begin(), turns.end());
  const double p99 = turns.empty() ? 0 : turns[turns.size() * 99 / 100] / 1e6;
  const double worst = turns.empty() ? 0 : turns.back() / 1e6;
  std::printf("log window: 20000 lines from a worker at 10000 lines/s; UI-thread loop turn p99 %.2f ms, worst %.2f ms "
              "(target: worst < 50 ms; the worst includes the machine's own scheduling)\n",
              p99, worst);

  QImage picture(2048, 1800, QImage::Format_RGB32);
  std::mt19937 rng(3);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      // A smooth picture with some noise, like a photographed piece.
      line[x] = qRgb((x / 8 + int(rng() % 16)) & 0xFF, (y / 7 + int(rng() % 16)) & 0xFF, ((x + y) / 16) & 0xFF);
    }
  }
  CDibData dib;
  if (!dib.CreateDIB(&picture, false)) {
    std::printf("quantizer: could not build the bitmap\n");
    return 1;
  }
  t.restart();
  auto eight = dib.GetConvertedDIB(8, true);
  const double q = t.nsecsElapsed() / 1e9;
  std::printf("quantizer: 2048 x 1800 true colour to 8 bits with an optimal palette in %.3f s (%u colours)\n", q,
              eight ? eight->GetColorCount() : 0u);
  return 0;
}

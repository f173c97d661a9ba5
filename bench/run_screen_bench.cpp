// The run screen on the simulated line (SimulatedLine.h), the line of the line benchmark
// (the tracking engine with 8 I/O controllers, 8 printers and 8 code readers, the
// controllers and printers simulated peers over TCP on loopback addresses of their own,
// 127.0.39.1xx),
// here 30 slots long, with the run screen shown beside it in this process. Pieces enter
// slot 1 on controller 1's shift sensor; at slots 2..9 reader k and printer k work on the
// piece; slot 30 logs it and takes it off the line. Everything runs on the one thread
// the run screen paints on, as in the program.
//
// For each speed (100,000, 1,000,000 and 4,000,000 pieces per hour) the machine cycles
// are paced at that rate twice, first without a run screen and then with it, and the
// bench prints for each: pieces per hour sustained, pieces lost, the thread's event loop
// turns p50/p99/worst (how late a 1 ms timer fires: the longest the thread was busy
// without serving its events), the thread's CPU (% of one core), resident memory and,
// with the run screen, how often a second it refreshed (took in what the engine changed)
// and its grid and its slot display painted. A
// piece is lost unless every printer received its own record and the logs have it as good.
// A last stage runs unpaced with the run screen and prints resident memory as it goes.
//
//   run_screen_bench [seconds per speed] [pieces of the flat-memory run]   (default 6, 100000)
//   run_screen_bench 6 1000000   the flat-memory stage over a million pieces (minutes)
//   run_screen_bench 6 100000 none   the flat-memory stage without the run screen
// Without a display it draws off-screen (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

#include "LoopProbe.h"
#include "SimulatedLine.h"
#include "ui/framework/SftTableView.h"
#include "ui/tracking/SlotDisplayDlg.h"
#include "ui/tracking/ZentrovaDialog.h"

namespace {
using namespace simline;

constexpr int kSlots = 30;

using zvbench::LoopProbe;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  void Watch(QWidget* widget) {
    if (widget) widget->installEventFilter(this);
  }
  long long count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(watched, event);
  }
};

struct SpeedResult {
  double sustained = 0;
  long long lost = 0;
  double p50 = 0, p99 = 0, worst = 0, cpu = 0, rssMb = 0;
  double refreshes = -1, gridPaints = -1, slotPaints = -1;  // a second; -1 without the run screen
  bool stalled = false;
  QString firstLost;
};

SpeedResult RunSpeed(Line& line, double pph, int seconds, Pacer& pacer, CZentrovaDialog* screen) {
  SpeedResult r;
  Tally tally;
  LoopProbe probe;
  PaintCounter gridPaints, slotPaints;
  const long long refreshesBefore = screen ? screen->GetRefreshCount() : 0;
  if (screen) {
    gridPaints.Watch(screen->GetGrid().GetView()->viewport());
    slotPaints.Watch(screen->GetSlotDisplay().GetCanvas());
  }
  probe.Start();
  // CPU of the calling thread: the one the engine, the peers and the run screen share.
  const PacedRun run = RunPaced(line, pph, seconds, pacer, tally, RUSAGE_THREAD);
  probe.Stop();
  if (screen) {
    r.refreshes = double(screen->GetRefreshCount() - refreshesBefore) / run.seconds;
    r.gridPaints = double(gridPaints.count) / run.seconds;
    r.slotPaints = double(slotPaints.count) / run.seconds;
  }
  r.cpu = run.cpu;
  line.Drain(5000);
  line.Settle(kSlots, tally);
  r.sustained = run.pieces / run.seconds * 3600;
  r.lost = tally.lost;
  r.firstLost = tally.firstLost;
  r.p50 = Percentile(probe.LateMs(), 0.50);
  r.p99 = Percentile(probe.LateMs(), 0.99);
  r.worst = probe.LateMs().empty() ? 0 : *std::max_element(probe.LateMs().begin(), probe.LateMs().end());
  r.rssMb = ResidentKb() / 1024.0;
  r.stalled = !run.ok;
  line.DropPeerRecords();
  return r;
}

void PrintResult(double pph, const char* screen, const SpeedResult& r) {
  std::printf("%12.0f %-7s %14.0f %6lld %9.2f %9.2f %9.2f %7.1f %8.1f", pph, screen, r.sustained, r.lost, r.p50, r.p99,
              r.worst, r.cpu, r.rssMb);
  if (r.gridPaints >= 0) std::printf(" %9.1f %7.1f %7.1f", r.refreshes, r.gridPaints, r.slotPaints);
  std::printf("%s\n", r.stalled ? "  (stalled)" : "");
  if (r.lost > 0) std::printf("    first lost: %s\n", qPrintable(r.firstLost));
}

// The run screen as the main window holds it, shown at a usual size.
std::unique_ptr<QWidget> ShowRunScreen(CZentrovaDialog** screen = nullptr) {
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  auto* dialog = new CZentrovaDialog(window.get());
  if (screen) *screen = dialog;
  layout->addWidget(dialog);
  window->resize(1024, 700);
  window->show();
  // The screen is up before the line runs: its first layout and paint are not measured.
  Line::Pump([] { return false; }, 500);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int secondsPerSpeed = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  const long long flatPieces = argc > 2 ? std::max(1000LL, std::atoll(argv[2])) : 100000;
  Line line(kSlots, "127.0.39");
  if (!line.Build()) {
    std::printf("the engine did not link its 8 controllers and 8 printers, or did not take the job's 8 readers\n");
    return 1;
  }
  std::printf("Line: 30 slots, 8 controllers, 8 printers (127.0.39.101-118), 8 readers, 8 reads and 8 prints per "
              "piece, run and success logs on; platform %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("%12s %-7s %14s %6s %9s %9s %9s %7s %8s %9s %7s %7s\n", "target pph", "screen", "sustained pph", "lost",
              "turn p50", "turn p99", "worst ms", "CPU %", "RSS MB", "refresh/s", "grid/s", "slots/s");
  Pacer pacer;
  bool within = true;
  for (const double pph : {100000.0, 1000000.0, 4000000.0}) {
    const SpeedResult bare = RunSpeed(line, pph, secondsPerSpeed, pacer, nullptr);
    PrintResult(pph, "none", bare);
    CZentrovaDialog* dialog = nullptr;
    std::unique_ptr<QWidget> screen = ShowRunScreen(&dialog);
    const SpeedResult shown = RunSpeed(line, pph, secondsPerSpeed, pacer, dialog);
    PrintResult(pph, "shown", shown);
    screen.reset();
    if (shown.lost > 0 || shown.sustained < 0.95 * bare.sustained) within = false;
  }
  std::printf("With the run screen: 0 lost and within 5 %% of the line without it at every speed: %s\n",
              within ? "yes" : "NO");

  // Flat memory with the run screen (or without it, to compare): unpaced, resident memory
  // every tenth of the run.
  const bool flatWithScreen = !(argc > 3 && qstrcmp(argv[3], "none") == 0);
  std::unique_ptr<QWidget> screen = flatWithScreen ? ShowRunScreen() : nullptr;
  std::printf("Unpaced run of %lld pieces %s the run screen, resident memory as it goes:\n", flatPieces,
              flatWithScreen ? "with" : "without");
  RunUnpaced(line, flatPieces);
  screen.reset();
  line.TearDown();
  return 0;
}

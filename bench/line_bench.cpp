// The simulated line at increasing speed: the tracking engine with 8 I/O controllers and
// 8 printers, each a simulated peer over TCP on its own loopback address (127.0.20.1xx),
// run in this process. A 10-slot line: pieces enter slot 1 on controller 1's shift
// sensor and are read there (each piece is given its key and its data-file record, the
// result of a code read); printers 1..8 print at slots 2..9 on print sensors sent by
// controllers 1..8; slot 10 logs the piece and takes it off the line.
//
// For each speed the machine cycles are paced at that many pieces per hour, and the
// bench prints: pieces per hour sustained, pieces lost (entered but not printed once by
// every printer and logged as done), p50/p99 time from a print trigger (the controller's
// print-sensor event for a read piece) to the record reaching the printer, CPU use of
// the process (engine and peers, % of one core) and resident memory. A last stage runs
// unpaced and prints resident memory as it goes, to show it stays flat.
//
//   line_bench [seconds per speed] [pieces of the flat-memory run]   (default 8, 200000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/Utilities.h"
#include "peers/SimController.h"
#include "peers/SimPrinter.h"
#include "tracking/DataRecord.h"
#include "tracking/Piece.h"
#include "tracking/PrinterProtocol.h"
#include "tracking/ToolStatus.h"
#include "tracking/Zentrova.h"
#include "tracking/ZentrovaHost.h"

namespace {

constexpr int kDevices = 8;
constexpr int kSlots = 10;
constexpr int kShift = 1;
constexpr int kDone = 40;
int PrintSensor(int k) { return 20 + k; }  // printer k (0..7) at slot k + 2

class BenchHost : public IZentrovaHost {
 public:
  explicit BenchHost(const QString& folder) : m_folder(folder) {
    for (int i = 0; i < 1000; ++i) records.push_back({QString("K%1").arg(i, 6, 10, QChar('0')), QString("Name %1").arg(i)});
  }
  QString GetLineSettingsPath() const override { return m_folder + "/Settings.ini"; }
  QString GetIoSetupPath() const override { return m_folder + "/IoSetup.ini"; }
  std::vector<CJobCameraInfo> GetJobCameras() const override { return {}; }
  int GetDataFileRecordCount() const override { return int(records.size()); }
  bool GetRecordFields(int index, QStringList& fields) const override {
    if (index < 0 || index >= int(records.size())) return false;
    fields = records[size_t(index)];
    return true;
  }
  void CenterRecordInDataPane(int) override {}
  std::vector<QStringList> records;

 private:
  QString m_folder;
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long ResidentKb() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Line {
  QTemporaryDir dir;
  std::unique_ptr<BenchHost> host;
  std::vector<std::unique_ptr<zvtest::SimController>> controllers;
  std::vector<std::unique_ptr<zvtest::SimPrinter>> printers;
  std::unique_ptr<CZentrova> engine;
  // Per printer: when the print triggers still unanswered were sent.
  std::deque<qint64> triggerNs[kDevices];
  std::vector<double> latencyMs;
  long long records = 0;
  QElapsedTimer clock;
  int tick = 1;
  long long entered = 0;
  int recordIndex = 0;

  bool Build() {
    if (!dir.isValid()) return false;
    const QString folder = dir.path();
    SetProgramFolder(folder + "/");
    QByteArray settings = "[System]\r\nNum Slots=" + QByteArray::number(kSlots) + "\r\nZombie Timeout=0\r\n";
    settings += "[Debug]\r\nEnabled=0\r\n";
    QByteArray io;
    for (int k = 0; k < kDevices; ++k) {
      controllers.push_back(std::make_unique<zvtest::SimController>(QString("127.0.20.%1").arg(101 + k)));
      printers.push_back(std::make_unique<zvtest::SimPrinter>(QString("127.0.20.%1").arg(111 + k), 0));
      if (!controllers.back()->Listen() || !printers.back()->Listen()) return false;
      printers.back()->SetStatusOnConnect(1);
      settings += "[Controller " + QByteArray::number(k + 1) + "]\r\nInterface=tcpip\r\nTCP/IP Address=" +
                  controllers.back()->Address().toLatin1() + "\r\n";
      io += "[Printer " + QByteArray::number(k + 1) + "]\r\nid=" + QByteArray::number(401 + k) + "\r\nIP Address=" +
            printers.back()->Address().toLatin1() + "\r\nPort Number=" + QByteArray::number(printers.back()->Port()) +
            "\r\nRecord Mode=0\r\nMax Print Q Len=0\r\n";
      zvtest::SimPrinter* p = printers.back().get();
      QObject::connect(p, &zvtest::SimPrinter::MessageReceived, p, [this, k](quint32 id) {
        if (id != PrinterMsg::kRecordData && id != PrinterMsg::kBlank) return;
        if (triggerNs[k].empty()) return;
        if (id == PrinterMsg::kRecordData) {
          latencyMs.push_back(double(clock.nsecsElapsed() - triggerNs[k].front()) / 1e6);
          ++records;
        }
        triggerNs[k].pop_front();
      });
    }
    for (int n = 1; n <= kSlots; ++n) {
      settings += "[Slot " + QByteArray::number(n) + "]\r\nShift Sensor=" + QByteArray::number(kShift) + "\r\n";
      if (n >= 2 && n <= 9)
        settings += "Print Sensor=" + QByteArray::number(PrintSensor(n - 2)) + "\r\nPrinter Id=" +
                    QByteArray::number(401 + n - 2) + "\r\n";
      if (n == kSlots) settings += "Done Sensor=" + QByteArray::number(kDone) + "\r\nRemove Sensor=" +
                                   QByteArray::number(kDone) + "\r\n";
    }
    if (!WriteFile(folder + "/Settings.ini", settings) || !WriteFile(folder + "/IoSetup.ini", io)) return false;
    host = std::make_unique<BenchHost>(folder);
    engine = std::make_unique<CZentrova>(false, host.get());
    engine->OnCreate();
    engine->SetJob(folder + "/line.cjb");
    engine->OnLocalDataFileOpened();
    clock.start();
    return Pump([&] {
      for (int k = 0; k < kDevices; ++k)
        if (!engine->IsControllerConnected(k) || controllers[size_t(k)]->CountReceived(IoMsg::kClear) < 1 ||
            !engine->GetPrinter(k) || engine->GetPrinter(k)->GetPrintStatus() != 1)
          return false;
      return true;
    }, 20000);
  }

  static bool Pump(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
  }

  // One machine cycle: controller 1 shifts the line and the new piece is read; then
  // controllers 1..8 trigger their printers and controller 1 fires the done sensor. On
  // a line the print sensors fire well after the shift; here the bench waits until the
  // shift is handled, since events of different controllers' links are not ordered.
  bool Cycle() {
    const long long shifted = engine->GetSensorEventCount() + 1;
    controllers[0]->SendRaw(zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {kShift, 3, 1, 0, 40}));
    tick = (tick + 1) & 0xFFFF;
    if (!Pump([&] { return engine->GetSensorEventCount() >= shifted; }, 10000)) return false;
    if (CPiece* p = engine->GetSlotPiece(0)) {
      const QStringList& fields = host->records[size_t(recordIndex)];
      p->m_dataRecord = std::make_unique<DataRecord>();
      p->m_dataRecord->index = recordIndex;
      recordIndex = (recordIndex + 1) % int(host->records.size());
      p->m_dataRecord->tag = p->m_tag;
      p->m_dataRecord->fields = fields;
      p->m_recordKey = fields[0];
      ++entered;
    }
    const long long target = shifted + kDevices + 1;
    const qint64 now = clock.nsecsElapsed();
    for (int k = 0; k < kDevices; ++k) {
      controllers[size_t(k)]->SendRaw(
          zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {PrintSensor(k), 3, 1, 0, 40}));
      triggerNs[k].push_back(now);
    }
    controllers[0]->SendRaw(zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {kDone, 3, 1, 0, 40}));
    tick = (tick + 1) & 0xFFFF;
    return Pump([&] { return engine->GetSensorEventCount() >= target; }, 10000);
  }

  // Pieces whose record went on paper at every printer exactly once so far.
  long long PrintedEverywhere() const {
    long long least = -1;
    for (size_t k = 0; k < printers.size(); ++k) {
      const long long n = printedBefore[k] + static_cast<long long>(printers[k]->PrintedTags().size());
      least = least < 0 ? n : std::min(least, n);
    }
    return least;
  }
  // The peers keep what they received: dropped now and then (counted first) so that the
  // process's memory is the engine's.
  void DropPeerRecords() {
    for (size_t k = 0; k < printers.size(); ++k) {
      printedBefore[k] += static_cast<long long>(printers[k]->PrintedTags().size());
      printers[k]->ClearReceived();
      printers[k]->ClearPrintedTags();
      controllers[k]->ClearReceived();
    }
  }
  long long printedBefore[kDevices] = {};
  mutable QString firstFailed;
  long long LoggedDone() const {
    QFile log(dir.path() + "/line.log");
    if (!log.open(QIODevice::ReadOnly)) return -1;
    long long good = 0;
    while (!log.atEnd()) {
      const QByteArray l = log.readLine();
      if (!l.contains("\tPIECE ")) continue;
      if (!l.contains("FAIL")) ++good;
      else if (firstFailed.isEmpty()) firstFailed = QString::fromUtf8(l).trimmed();
    }
    return good;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const int secondsPerSpeed = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const long long flatPieces = argc > 2 ? std::max(1000LL, std::atoll(argv[2])) : 200000;
  Line line;
  if (!line.Build()) {
    std::printf("the engine did not link its 8 controllers and 8 printers\n");
    return 1;
  }
  std::printf("Line: 10 slots, 8 controllers, 8 printers (127.0.20.101-118), 8 prints per piece, run log on\n");
  std::printf("%12s %14s %8s %10s %10s %8s %10s\n", "target pph", "sustained pph", "lost", "p50 ms", "p99 ms", "CPU %",
              "RSS MB");
  const double speeds[] = {100000, 250000, 500000, 1000000, 2000000, 4000000};
  bool targetMet = false;
  for (const double pph : speeds) {
    line.latencyMs.clear();
    const long long enteredBefore = line.entered;
    const double cpuBefore = CpuSeconds();
    const qint64 periodNs = qint64(3600e9 / pph);
    QElapsedTimer t;
    t.start();
    qint64 next = 0;
    bool ok = true;
    while (ok && t.nsecsElapsed() < qint64(secondsPerSpeed) * 1000000000LL) {
      if (t.nsecsElapsed() >= next) {
        ok = line.Cycle();
        next += periodNs;
        // A line that cannot keep up does not get to catch up in bursts.
        if (t.nsecsElapsed() - next > 100 * periodNs) next = t.nsecsElapsed();
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      }
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    const long long pieces = line.entered - enteredBefore;
    // Everything in flight lands before the count.
    Line::Pump([&] { return line.PrintedEverywhere() >= line.entered - (kSlots - 2); }, 5000);
    // Pieces that entered and have passed slot 10 by now must all be printed everywhere
    // and logged as done; the rest are still on the line.
    const long long passed = std::max(0LL, line.entered - kSlots);
    const long long logged = line.LoggedDone();
    const long long lost = std::max(0LL, passed - logged) + std::max(0LL, passed - line.PrintedEverywhere());
    const double cpu = (CpuSeconds() - cpuBefore) / seconds * 100;
    const double sustained = pieces / seconds * 3600;
    std::printf("%12.0f %14.0f %8lld %10.3f %10.3f %8.1f %10.1f%s\n", pph, sustained, lost,
                Percentile(line.latencyMs, 0.50), Percentile(line.latencyMs, 0.99), cpu, ResidentKb() / 1024.0,
                ok ? "" : "  (stalled)");
    if (lost > 0)
      std::printf("    (%lld pieces past the line's end, %lld logged done, %lld printed by every printer)\n", passed,
                  logged, line.PrintedEverywhere());
    if (lost > 0)
      for (size_t k = 0; k < line.printers.size(); ++k)
        std::printf("    printer %zu: %lld printed, %d records and %d blanks held now, %zu queued; E-stop %d\n", k + 1,
                    line.printedBefore[k] + static_cast<long long>(line.printers[k]->PrintedTags().size()),
                    line.printers[k]->CountReceived(PrinterMsg::kRecordData),
                    line.printers[k]->CountReceived(PrinterMsg::kBlank), line.printers[k]->QueuedTags().size(),
                    int(line.engine->IsEStopActive()));
    if (pph == 1000000 && lost == 0 && sustained >= 0.98 * pph && Percentile(line.latencyMs, 0.99) < 5.0)
      targetMet = true;
    line.DropPeerRecords();
    if (!ok || sustained < 0.5 * pph) break;
  }
  if (!line.firstFailed.isEmpty()) std::printf("First piece logged as failed: %s\n", qPrintable(line.firstFailed));
  std::printf("Target 1,000,000 pieces/h, zero lost, p99 under 5 ms: %s\n", targetMet ? "met" : "NOT met");

  // Flat memory: unpaced, resident memory every tenth of the run.
  std::printf("Unpaced run of %lld pieces, resident memory as it goes:\n", flatPieces);
  const long long start = line.entered;
  QElapsedTimer t;
  t.start();
  long long step = std::max(1LL, flatPieces / 10);
  for (long long n = 1; n <= flatPieces; ++n) {
    if (!line.Cycle()) {
      std::printf("  stalled after %lld pieces\n", n);
      break;
    }
    if (n % step == 0)
      std::printf("  %9lld pieces  %8.1f MB  %8.0f pieces/h  live pieces %lld\n", n, ResidentKb() / 1024.0,
                  (line.entered - start) / (t.nsecsElapsed() / 1e9) * 3600, CPiece::GetLiveCount());
    if (n % 4096 == 0) {
      line.latencyMs.clear();
      line.DropPeerRecords();
    }
  }
  line.engine.reset();
  SetProgramFolder(QString());
  return 0;
}

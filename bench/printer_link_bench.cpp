// Printer link throughput: records per second that the program sends to simulated
// inkjet printers over TCP on loopback and gets acknowledged as printed, with 1 and 8
// printers at once, and the time from a record's send to its acknowledgement (median
// and p99). Each printer is kept at a fixed number of records in flight, as a line keeps
// its printer's queue filled; a window of 1 gives the bare round trip.
//
//   printer_link_bench [records per printer]     (default 50000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Pump.h"
#include "peers/SimPrinter.h"
#include "tracking/TavrinPrinter.h"

namespace {

QElapsedTimer g_clock;

struct Line;

class Events : public IPrinterEvents {
 public:
  explicit Events(Line* line) : m_line(line) {}
  void OnPrinterConnected(int) override { connected = true; }
  void OnPrinterDisconnected(int) override { connected = false; }
  void OnPrinterStatus(int, int p) override { printing = p != 0; }
  void OnPrintAck(int, int tag) override;
  void OnPrintNak(int, int) override { ++naks; }
  void OnPrinterError(int, int) override {}
  void OnPrinterQueueOverflow(int, int, int) override { ++overflows; }
  bool connected = false;
  bool printing = false;
  long long naks = 0;
  long long overflows = 0;

 private:
  Line* m_line;
};

struct Line {
  Line(const QString& address, int id)
      : sim(address, 7301), events(this), printer(id, address, 7301, 0, 0) {
    sim.SetStatusOnConnect(1);
    printer.SetEvents(&events);
  }
  void SendNext() {
    if (sent >= total) return;
    const int tag = int(sent);
    sendTimes[size_t(tag)] = g_clock.nsecsElapsed();
    if (!printer.SendRecordData(fields, tag)) ++failed;
    ++sent;
  }
  zvtest::SimPrinter sim;
  Events events;
  CTavrinPrinter printer;
  QStringList fields{QStringLiteral("K0000123"), QStringLiteral("Mr A. Smith"), QStringLiteral("12 High Street"),
                     QStringLiteral("Springfield"), QStringLiteral("AB1 2CD")};
  long long total = 0;
  long long sent = 0;
  long long acked = 0;
  long long wrong = 0;
  long long failed = 0;
  std::vector<qint64> sendTimes;
  std::vector<qint64> latencies;
};

void Events::OnPrintAck(int, int tag) {
  Line& l = *m_line;
  if (tag != int(l.acked)) ++l.wrong;  // acknowledgements come in the order sent
  if (tag >= 0 && tag < int(l.sendTimes.size())) l.latencies.push_back(g_clock.nsecsElapsed() - l.sendTimes[size_t(tag)]);
  ++l.acked;
  l.SendNext();
}

using zvbench::Pump;

struct Result {
  double perSecondEach = 0;
  double perSecondAll = 0;
  double medianUs = 0;
  double p99Us = 0;
  bool ok = false;
};

Result Run(int printers, long long perPrinter, int window, int firstAddress) {
  Result r;
  std::vector<std::unique_ptr<Line>> lines;
  for (int i = 0; i < printers; ++i) {
    lines.push_back(std::make_unique<Line>(QStringLiteral("127.0.16.%1").arg(firstAddress + i), 500 + i));
    Line& l = *lines.back();
    l.total = perPrinter;
    l.sendTimes.assign(size_t(perPrinter), 0);
    l.latencies.reserve(size_t(perPrinter));
    if (!l.sim.Listen()) {
      std::fprintf(stderr, "cannot listen on 127.0.16.%d:7301\n", firstAddress + i);
      return r;
    }
    l.printer.SetEnabled(true);
  }
  if (!Pump([&] {
        for (auto& l : lines)
          if (!l->events.connected || !l->events.printing) return false;
        return true;
      }, 10000)) {
    std::fprintf(stderr, "printers did not connect\n");
    return r;
  }
  QElapsedTimer t;
  t.start();
  for (auto& l : lines)
    for (int k = 0; k < window; ++k) l->SendNext();
  const bool done = Pump([&] {
    for (auto& l : lines)
      if (l->acked < l->total) return false;
    return true;
  }, 300000);
  const double seconds = double(t.nsecsElapsed()) / 1e9;
  std::vector<qint64> all;
  long long wrong = 0, failed = 0, naks = 0;
  for (auto& l : lines) {
    all.insert(all.end(), l->latencies.begin(), l->latencies.end());
    wrong += l->wrong;
    failed += l->failed;
    naks += l->events.naks;
    l->printer.SetEnabled(false);
  }
  if (!done || wrong || failed || naks) {
    std::fprintf(stderr, "run incomplete: done=%d wrong=%lld failed=%lld naks=%lld\n", done, wrong, failed, naks);
    return r;
  }
  std::sort(all.begin(), all.end());
  r.perSecondAll = double(printers) * double(perPrinter) / seconds;
  r.perSecondEach = r.perSecondAll / printers;
  r.medianUs = double(all[all.size() / 2]) / 1e3;
  r.p99Us = double(all[std::min(all.size() - 1, all.size() * 99 / 100)]) / 1e3;
  r.ok = true;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  g_clock.start();
  const long long perPrinter = argc > 1 ? std::atoll(argv[1]) : 50000;
  std::printf("Printer link: %lld records of 5 fields per printer, acknowledged by simulated printers on loopback\n",
              perPrinter);
  std::printf("%-9s %-7s %16s %16s %12s %12s\n", "printers", "window", "records/s each", "records/s all",
              "median us", "p99 us");
  struct Config {
    int printers;
    int window;
  };
  int address = 150;
  bool allOk = true;
  double worstEach = 1e18;
  for (const Config c : {Config{1, 1}, Config{1, 32}, Config{8, 1}, Config{8, 32}}) {
    const Result r = Run(c.printers, c.window == 1 ? std::min(perPrinter, 20000LL) : perPrinter, c.window, address);
    address += c.printers;
    if (!r.ok) {
      allOk = false;
      continue;
    }
    if (c.window > 1) worstEach = std::min(worstEach, r.perSecondEach);
    std::printf("%-9d %-7d %16.0f %16.0f %12.1f %12.1f\n", c.printers, c.window, r.perSecondEach, r.perSecondAll,
                r.medianUs, r.p99Us);
  }
  std::printf("Target: at least 10000 records/s per printer with 8 printers: %s\n",
              allOk && worstEach >= 10000 ? "met" : "NOT met");
  return allOk ? 0 : 1;
}

// The simulated line (SimulatedLine.h) at increasing speed: the tracking engine with 8
// I/O controllers, 8 printers and 8 code readers, the controllers and printers simulated
// peers over TCP on loopback addresses of their own (127.0.20.1xx), all run in this
// process. A 10-slot
// line: pieces enter slot 1 on controller 1's shift sensor; at slots 2..9 reader k and
// printer k (k = 1..8) work on the piece, reader k reading it just before controller k's
// print sensor makes the engine send its record to printer k; slot 10 logs the piece and
// takes it off the line.
//
// The readers are the job's cameras as the program sets them up: external readers (a
// read brings its own trigger) with one tool each, registered with the tool-error
// registry; reader 1's tool "Key" is the job's master tool, whose read is the record key
// (field 1 of the data file); readers 2..8 check the piece, their tools matching "Key".
// Every read takes the program's road: made as the decode-result router makes it and
// handed to CToolErrorRegistry::SubmitRead, which prepares it for the engine. The key
// read gets the piece its record from the local record source, and the record is
// printed.
//
// For each speed the machine cycles are paced at that many pieces per hour, and the
// bench prints: pieces per hour sustained, pieces lost, p50/p99 time from reader k's
// read of a piece to printer k receiving the piece's record, CPU use of the process
// (engine and peers, % of one core), resident memory and the prints that went to a printer
// before their record's print journal note was on the disk ("early": a record never
// waits for its note; only a power cut at that moment could print such a record twice),
// and the longest call of the engine's thread into the print journal ("jrnl ms": a note,
// hand-over, closing line or flush, with any wait for a lock or a write in it).
// A piece is lost unless every printer received its own record (the one of its key) and
// the logs have it as good; the count is checked first on a short run with one unread
// piece, which must count as exactly one lost. A last stage runs unpaced and prints resident memory as it goes, to
// show it stays flat.
//
// With a key lead of 1 the key reader reads each piece one slot ahead of printer 1, as
// it enters (SimulatedLine.h), and printer 1's times count from its print sensor.
//
//   line_bench [seconds per speed] [pieces of the flat-memory run] [key lead 0 or 1] [speeds]
//                                                                     (default 6, 100000, 0)
//   speeds: the paced speeds in pieces per hour, comma-separated (default
//           100000,250000,500000,1000000,2000000,4000000,8000000,16000000)
//   line_bench 6 1000000   runs the flat-memory stage over a million pieces (minutes)
//   line_bench 10 1000 1 30000,100000,1000000   the three speeds of a line's range, key read ahead
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <sys/resource.h>

#include "SimulatedLine.h"
#include "tracking/PrintJournal.h"
#include "tracking/TavrinPrinter.h"

namespace {
using namespace simline;

constexpr int kSlots = 10;

void PrintEStop(const Line& line) {
  if (line.engine->IsEStopActive()) std::printf("    (the engine's E-stop is active)\n");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const int secondsPerSpeed = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  const long long flatPieces = argc > 2 ? std::max(1000LL, std::atoll(argv[2])) : 100000;
  Line line(kSlots, "127.0.65");  // a network of its own: the line tests use 127.0.20-23
  line.keyLead = argc > 3 && std::atoi(argv[3]) > 0 ? 1 : 0;
  if (!line.Build()) {
    std::printf("the engine did not link its 8 controllers and 8 printers, or did not take the job's 8 readers\n");
    return 1;
  }
  std::printf("Line: 10 slots, 8 controllers, 8 printers (127.0.65.101-118), 8 readers (key reader and 7 checks), "
              "8 reads and 8 prints per piece, run and success logs on\n");
  if (line.keyLead > 0)
    std::printf("Key reader one slot ahead of printer 1 (printer 1's times count from its print sensor)\n");

  // The lost-piece count is checked first: one piece of 40 has no code the key reader
  // can read, and must be the one piece lost. Each piece moves on only once every print
  // sent has been acknowledged.
  {
    Tally check;
    bool ok = true;
    const auto printsDone = [&] {
      for (int k = 0; k < kDevices; ++k) {
        const CTavrinPrinter* p = line.engine->GetPrinter(k);
        if (p && p->GetQueueLength() != 0) return false;
      }
      return true;
    };
    for (int n = 0; n < 40 && ok; ++n) ok = line.Cycle(n == 15) && Line::Pump(printsDone, 10000);
    line.Drain(5000);
    line.Settle(kSlots, check);
    std::printf("Lost-piece check: 1 unread piece in 40, %lld settled, %lld lost: %s\n", check.good + check.lost,
                check.lost, ok && check.lost == 1 ? "counted" : "NOT counted right");
    if (!check.firstLost.isEmpty()) std::printf("    lost: %s\n", qPrintable(check.firstLost));
    if (!ok || check.lost != 1) return 1;
    line.latencyMs.clear();
  }

  std::vector<double> speeds = {100000, 250000, 500000, 1000000, 2000000, 4000000, 8000000, 16000000};
  if (argc > 4) {
    speeds.clear();
    for (const QByteArray& s : QByteArray(argv[4]).split(','))
      if (const double pph = s.trimmed().toDouble(); pph > 0) speeds.push_back(pph);
    if (speeds.empty()) {
      std::printf("no speed in \"%s\"\n", argv[4]);
      return 1;
    }
  }
  std::printf("%12s %14s %8s %10s %10s %8s %10s %8s %9s\n", "target pph", "sustained pph", "lost", "p50 ms", "p99 ms",
              "CPU %", "RSS MB", "early", "jrnl ms");
  const auto longestJournalCallMs = [&] {
    CPrintJournal* journal = line.engine->GetPrintJournal();
    return journal ? journal->TakeLongestCallNs() / 1e6 : 0.0;
  };
  bool targetMet = false;
  Pacer pacer;
  for (const double pph : speeds) {
    line.latencyMs.clear();
    Tally tally;
    const qint64 earlyBefore = line.engine->GetPrintsBeforeNoteDurable();
    longestJournalCallMs();
    const PacedRun run = RunPaced(line, pph, secondsPerSpeed, pacer, tally, RUSAGE_SELF);
    const bool ok = run.ok;
    // Everything in flight lands before the count; the pieces still on the line are
    // counted with the next speed.
    line.Drain(5000);
    line.Settle(kSlots, tally);
    const double sustained = run.pieces / run.seconds * 3600;
    const double p99 = Percentile(line.latencyMs, 0.99);
    std::printf("%12.0f %14.0f %8lld %10.3f %10.3f %8.1f %10.1f %8lld %9.3f%s\n", pph, sustained, tally.lost,
                Percentile(line.latencyMs, 0.50), p99, run.cpu, ResidentKb() / 1024.0,
                line.engine->GetPrintsBeforeNoteDurable() - earlyBefore, longestJournalCallMs(), ok ? "" : "  (stalled)");
    if (tally.lost > 0) {
      std::printf("    first lost: %s\n", qPrintable(tally.firstLost));
      if (tally.passedBad > 0) std::printf("    LOGGED GOOD without every print of theirs: %lld\n", tally.passedBad);
      PrintEStop(line);
    }
    if (pph == 1000000 && ok && tally.lost == 0 && sustained >= 0.98 * pph && p99 < 5.0) targetMet = true;
    line.DropPeerRecords();
    if (!ok || sustained < 0.5 * pph) break;
  }
  std::printf("Target 1,000,000 pieces/h, zero lost, p99 read to printer under 5 ms: %s\n", targetMet ? "met" : "NOT met");

  // Flat memory: unpaced, resident memory every tenth of the run.
  std::printf("Unpaced run of %lld pieces, resident memory as it goes:\n", flatPieces);
  RunUnpaced(line, flatPieces);
  line.TearDown();
  return 0;
}

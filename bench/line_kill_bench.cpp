// Kills on a running line, many of them: the real program on a simulated line (a
// controller and a printer on loopback, a code reader on a pseudo-terminal) is killed
// with SIGKILL at a random moment of a cycle while records it printed are between the
// printer and the done sensor, started again on the same folder, and the line goes on
// (see tests/line/LineKillRun.h). Prints the figures: kills, kills with records in
// flight, records sent to the printer twice, log lines lost across a restart, good lines
// whose record a restarted program would not know, and the reads of records sent before.
//
//   line_kill_bench [kills] [seed]   (default 120, 3303)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "line/LineKillRun.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qputenv("ZV_NETWORK", "loopback");
  const int kills = argc > 1 ? std::atoi(argv[1]) : 120;
  const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 3303u;
  if (!QFileInfo::exists(zvline::ProgramPath())) {
    std::fprintf(stderr, "the program is not built: %s\n", qUtf8Printable(zvline::ProgramPath()));
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  zvline::LineKillRun run(20, seed);
  const zvline::KillRunFigures f = run.Run(kills);
  std::printf("seed %u, %.0f s\n", seed, double(clock.elapsed()) / 1000.0);
  std::printf("kills                                   %d\n", f.kills);
  std::printf("  inside a cycle                        %d\n", f.killsInsideACycle);
  std::printf("  with records in flight                %d\n", f.killsWithRecordsInFlight);
  std::printf("records in flight at the kills          %d\n", f.recordsInFlightAtKills);
  std::printf("pieces entered                          %d\n", f.piecesEntered);
  std::printf("records sent to the printer             %d\n", f.recordsSent);
  std::printf("reads of records sent before            %d\n", f.readsOfSentRecords);
  std::printf("records sent twice                      %d\n", f.recordsSentTwice);
  std::printf("log lines lost across a restart         %d\n", f.logLinesLost);
  std::printf("good lines a restart would not know     %d\n", f.goodLinesNotKnown);
  if (!f.failure.isEmpty()) std::printf("stopped early: %s\n", qUtf8Printable(f.failure));
  return f.failure.isEmpty() && f.recordsSentTwice == 0 && f.logLinesLost == 0 && f.goodLinesNotKnown == 0 ? 0 : 1;
}

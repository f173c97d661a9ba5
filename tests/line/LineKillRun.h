#pragma once
// Kills on a running line. The job checks every record against the processed-record map;
// pieces go through the line with new keys, with no read, and with keys whose records
// went to the printer before (logged good, or in flight at the last kill). In the last
// cycle of each run the program is killed with SIGKILL at a random moment (anywhere in a
// span a little longer than the cycle before took), while pieces whose records were printed are
// between the printer and the done sensor; it is started again on the same folder and
// the line goes on. A last run reads every record that was in flight at a kill once
// more and ends with SIGTERM.
//
// Figures: kills, kills with records in flight, records sent to the printer more than
// once (must be none), run-log and success-log lines present at a kill but gone (or
// torn) after the restart (must be none), good lines whose record a restarted program
// would not know as processed or in flight (must be none), and the reads of records sent
// before (none of which may reach the printer).
//
// Seeded: every choice comes from the seed given (ZV_LINE_SEED replays a run).
#include <QElapsedTimer>
#include <QSet>
#include <atomic>
#include <chrono>
#include <thread>

#include "LineProgram.h"

namespace zvline {

struct KillRunFigures {
  int kills = 0;
  int killsWithRecordsInFlight = 0;
  int recordsInFlightAtKills = 0;
  int killsInsideACycle = 0;  // the rest fell after the run's last cycle had ended
  int piecesEntered = 0;
  int recordsSent = 0;
  int recordsSentTwice = 0;
  int readsOfSentRecords = 0;
  int logLinesLost = 0;
  int goodLinesNotKnown = 0;
  QString failure;  // empty when every run went through
};

class LineKillRun {
 public:
  // n: the line's addresses (see LineProgram).
  LineKillRun(int n, unsigned seed) : line(n), m_random(seed) {}

  KillRunFigures Run(int kills) {
    KillRunFigures f;
    line.dataRecords = 9000;
    if (!line.WriteFiles()) return Failed(f, "the files could not be written: " + line.Why());
    if (!line.folder.Write("line.cjb", line.folder.Read("line.cjb") + "CheckDups=1\r\n"))
      return Failed(f, "the job could not be written");
    QByteArray runLog, successLog;
    for (int run = 0; run <= kills; ++run) {
      if (!line.Start()) return Failed(f, QString("run %1 did not start: %2").arg(run).arg(line.Why()));
      // Nothing that was in the logs at the kill is gone or cut.
      const QByteArray runLogNow = line.folder.Read("line.log");
      const QByteArray successLogNow = line.folder.Read("line.oks");
      if (!runLogNow.startsWith(runLog)) ++f.logLinesLost;
      if (!successLogNow.startsWith(successLog)) ++f.logLinesLost;
      f.goodLinesNotKnown += GoodLinesNotKnown(successLogNow);
      const bool last = run == kills;
      if (last) {
        // Every record that was in flight at a kill is read again, then carried through.
        for (const QString& key : m_inFlight) {
          if (!Cycle(f, key.toLatin1() + "\r\n")) return Failed(f, "the last run stopped: " + line.Why() + TraceTail());
          ++f.readsOfSentRecords;
        }
        for (int c = 0; c < 5; ++c)
          if (!Cycle(f, "NOREAD\r\n")) return Failed(f, "the last run stopped: " + line.Why() + TraceTail());
        if (!line.Stop()) return Failed(f, "the program did not end: " + line.Why());
        break;
      }
      const int cycles = 4 + int(m_random() % 5);
      const unsigned place = unsigned(m_random());  // where in the last cycle the kill falls
      std::atomic<bool> cycleDone{false};
      std::atomic<bool> killedInCycle{false};
      std::thread killer;
      QElapsedTimer clock;
      qint64 lastCycleUs = 0;
      for (int c = 0; c < cycles; ++c) {
        // Three cycles before the last a new record always enters: it is printed two
        // cycles later and logged two cycles after that, so it is in flight whenever
        // the kill comes in the last cycle.
        const QByteArray read = c == cycles - 4 ? NewKey() : ChooseRead(f);
        if (c == cycles - 1) {
          // Anywhere in a span a little longer than the cycle before took.
          const qint64 spanUs = std::max<qint64>(1000, lastCycleUs * 11 / 10);
          const qint64 delayUs = qint64(place % quint64(spanUs));
          const qint64 pid = line.program->processId();
          killer = std::thread([pid, delayUs, &cycleDone, &killedInCycle] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            killedInCycle = !cycleDone.load();
            ::kill(pid_t(pid), SIGKILL);
          });
        }
        clock.start();
        const bool went = Cycle(f, read);
        lastCycleUs = clock.nsecsElapsed() / 1000;
        if (c == cycles - 1) cycleDone = true;
        if (!went) break;
      }
      if (killer.joinable()) killer.join();
      line.program->waitForFinished(zvtest::kPatientMs);
      if (line.IsRunning()) return Failed(f, "the program outlived its kill");
      ++f.kills;
      if (killedInCycle) ++f.killsInsideACycle;
      runLog = line.folder.Read("line.log");
      successLog = line.folder.Read("line.oks");
      if (!runLog.isEmpty() && !runLog.endsWith("\r\n")) ++f.logLinesLost;
      if (!successLog.isEmpty() && !successLog.endsWith("\n")) ++f.logLinesLost;
      // In flight: sent to the printer, and no line of its piece in the run log.
      const QSet<QString> logged = LoggedKeys(runLog);
      int inFlight = 0;
      for (const QString& key : SentKeys()) {
        if (logged.contains(key) || m_inFlight.contains(key)) continue;
        m_inFlight << key;
        ++inFlight;
      }
      if (inFlight > 0) ++f.killsWithRecordsInFlight;
      f.recordsInFlightAtKills += inFlight;
    }
    const QStringList sent = SentKeys();
    f.recordsSent = int(QSet<QString>(sent.begin(), sent.end()).size());
    f.recordsSentTwice = int(sent.size()) - f.recordsSent;
    return f;
  }

  LineProgram line;

 private:
  KillRunFigures Failed(KillRunFigures& f, const QString& why) {
    f.failure = why;
    const QStringList sent = SentKeys();
    f.recordsSent = int(QSet<QString>(sent.begin(), sent.end()).size());
    f.recordsSentTwice = int(sent.size()) - f.recordsSent;
    return f;
  }

  // The program's last trace lines, for a failure's text.
  QString TraceTail() const {
    const QStringList lines = line.Trace().split("\r\n");
    return "\n--- the program's last trace lines:\n" + lines.mid(std::max(0, int(lines.size()) - 40)).join('\n');
  }

  bool Cycle(KillRunFigures& f, const QByteArray& read) {
    ++f.piecesEntered;
    return line.Cycle(read);
  }

  QByteArray NewKey() {
    const QString key = QString("K%1").arg(++m_lastKey, 4, 10, QChar('0'));
    m_used << key;
    return key.toLatin1() + "\r\n";
  }

  // A new key mostly; sometimes no read, sometimes a key read before.
  QByteArray ChooseRead(KillRunFigures& f) {
    const unsigned pick = m_random() % 100;
    if (pick < 15) return "NOREAD\r\n";
    if (pick < 40 && !m_used.isEmpty()) {
      // Half of them a record that was in flight at a kill, when there is one.
      const bool inFlight = !m_inFlight.isEmpty() && m_random() % 2 == 0;
      const QStringList& from = inFlight ? m_inFlight : m_used;
      const QString key = from[int(m_random() % unsigned(from.size()))];
      if (SentKeys().contains(key)) ++f.readsOfSentRecords;
      return key.toLatin1() + "\r\n";
    }
    return NewKey();
  }

  // The keys of the records sent to the printer, in order, over every run.
  QStringList SentKeys() const {
    QStringList keys;
    for (const auto& m : line.printer.Received())
      if (m.id == 0x10000003) keys << m.Texts().value(0);
    return keys;
  }

  static QSet<QString> LoggedKeys(const QByteArray& runLog) {
    QSet<QString> keys;
    for (const QByteArray& l : runLog.split('\n'))
      if (l.contains("\tPIECE ")) keys << QString::fromLatin1(l.split('\t').value(3));
    return keys;
  }

  // Good lines whose record the restarted program knows neither as processed (its bit in
  // the map) nor as in flight (in the print journal): such a record could be printed again.
  int GoodLinesNotKnown(const QByteArray& successLog) const {
    const QByteArray map = line.folder.Read("line.dup");
    QSet<int> journal;
    for (const QByteArray& l : line.folder.Read("line.sent").split('\n'))
      if (l.startsWith('+')) journal << l.mid(1).toInt();
    int unknown = 0;
    for (const QByteArray& l : successLog.split('\n')) {
      const QByteArray key = l.split('\t').value(2);
      if (key.size() < 2) continue;
      const int index = key.mid(1).toInt();  // the header row is record 0
      const bool marked = map.size() > 10 + index / 8 && (quint8(map[10 + index / 8]) & (1u << (index % 8)));
      if (!marked && !journal.contains(index)) ++unknown;
    }
    return unknown;
  }

  std::mt19937 m_random;
  int m_lastKey = 0;
  QStringList m_used;
  QStringList m_inFlight;
};

}  // namespace zvline

#pragma once
// The simulated line of the line benchmarks: the tracking engine with 8 I/O controllers, 8
// printers and 8 code readers, the controllers and printers simulated peers over TCP on
// loopback addresses of their own, all run in the calling thread. Pieces enter slot 1 on
// controller 1's shift sensor; at slots 2..9 reader k and printer k (k = 1..8) work on the
// piece, reader k reading it just before controller k's print sensor makes the engine
// send its record to printer k; the last slot logs the piece and takes it off the line.
// With a key lead of 1 the key reader (reader 1) reads each piece in slot 1 instead, as it
// enters, one slot ahead of printer 1, as a line's camera ahead of its printers does.
//
// The readers are the job's cameras as the program sets them up: external readers (a
// read brings its own trigger) with one tool each, registered with the tool-error
// registry; reader 1's tool "Key" is the job's master tool, whose read is the record key
// (field 1 of the data file); readers 2..8 check the piece, their tools matching "Key".
// Every read takes the program's road: made as the decode-result router makes it and
// handed to CToolErrorRegistry::SubmitRead, which prepares it for the engine. The key
// read gets the piece its record from the local record source, and the record is
// printed. A piece is lost unless every printer received its own record (the one of its
// key) and the logs have it as good.
//
// The logs name a piece by its key, and keys repeat (every 1000 pieces): each run-log
// line goes to the oldest piece with its key that has no line yet, so a line of a later
// piece with the same key is never taken for an earlier piece that was logged as failed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <ctime>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "Pump.h"
#include "app/AppDecodeResultHost.h"
#include "core/Utilities.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ToolMatchSettings.h"
#include "peers/SimController.h"
#include "peers/SimPrinter.h"
#include "tracking/Piece.h"
#include "tracking/PrinterProtocol.h"
#include "tracking/ToolErrorRegistry.h"
#include "tracking/Zentrova.h"
#include "tracking/ZentrovaHost.h"

namespace simline {

constexpr int kDevices = 8;
constexpr int kShift = 1;
constexpr int kDone = 40;
constexpr quint32 kAllPrinters = (1u << kDevices) - 1;
inline int PrintSensor(int k) { return 20 + k; }  // printer k (0..7) at slot k + 2
inline int WorkSlot(int k) { return k + 1; }      // slot index of reader k and printer k

class BenchHost : public IZentrovaHost {
 public:
  explicit BenchHost(const QString& folder) : m_folder(folder) {
    for (int i = 0; i < 1000; ++i) {
      records.push_back({QString("K%1").arg(i, 6, 10, QChar('0')), QString("Name %1").arg(i)});
      m_byKey.insert(records.back()[0], i);
    }
  }
  QString GetLineSettingsPath() const override { return m_folder + "/Settings.ini"; }
  QString GetIoSetupPath() const override { return m_folder + "/IoSetup.ini"; }
  std::vector<CJobCameraInfo> GetJobCameras() const override { return cameras; }
  int GetDataFileRecordCount() const override { return int(records.size()); }
  bool GetRecordFields(int index, QStringList& fields) const override {
    if (index < 0 || index >= int(records.size())) return false;
    fields = records[size_t(index)];
    return true;
  }
  int FindRecordByKey(const QString& key) override { return m_byKey.value(key, -1); }
  void CenterRecordInDataPane(int) override {}
  std::vector<QStringList> records;
  std::vector<CJobCameraInfo> cameras;

 private:
  QString m_folder;
  QHash<QString, int> m_byKey;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// CPU seconds of the process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD).
inline double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline long ResidentKb() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Waits for a moment to come while serving the event loop, without spinning (a spinning
// wait would count as CPU use of the line): a timer descriptor set to the moment wakes
// the loop's poll with microsecond precision.
class Pacer {
 public:
  Pacer() : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
      quint64 expirations = 0;
      if (::read(m_fd, &expirations, sizeof expirations) > 0) m_fired = true;
    });
  }
  ~Pacer() {
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
  }
  // Serves events until waitNs nanoseconds have passed.
  void Wait(qint64 waitNs) {
    if (waitNs <= 0) return;
    if (m_fd < 0) {
      QElapsedTimer t;
      t.start();
      while (t.nsecsElapsed() < waitNs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      return;
    }
    itimerspec when{};
    when.it_value.tv_sec = time_t(waitNs / 1000000000);
    when.it_value.tv_nsec = long(waitNs % 1000000000);
    m_fired = false;
    timerfd_settime(m_fd, 0, &when, nullptr);
    while (!m_fired) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

 private:
  int m_fd;
  std::unique_ptr<QSocketNotifier> m_notifier;
  bool m_fired = false;
};

// What the bench knows of one piece on the line.
struct PieceRecord {
  long long number = 0;  // entry order, from 0
  QString key;           // the key its readers read (its record's field 1)
  bool unread = false;   // the key reader finds no code on it
  qint64 readNs[kDevices] = {};  // when reader k read it (with a key lead: printer 1's print sensor)
  quint32 printed = 0;   // printers that received its own record
  quint32 wrong = 0;     // printers that received another record for it
  bool logged = false;   // the run log has its line
  bool loggedGood = false;  // ... as "PIECE OK", and the success log has its line too
  QString failure;       // the run log's report of a piece logged as failed
};

// The counts of the pieces whose fate is known.
struct Tally {
  long long good = 0;
  long long lost = 0;
  long long passedBad = 0;  // of the lost, pieces the logs have as good (without every print of theirs)
  QString firstLost;
};

struct Line {
  // slotCount: the line's length (at least 10: readers and printers work at slots 2..9,
  // the last slot logs the piece); network: the first three parts of the peers' loopback
  // addresses (controllers at .101-.108, printers at .111-.118).
  Line(int slotCount, const QString& network) : slotCount(slotCount), network(network) {}

  const int slotCount;
  const QString network;
  // Slots the key reader reads ahead of printer 1 (0 or 1; set before Build). With 1,
  // printer 1's time to its record counts from its print sensor, the read being a whole
  // machine cycle earlier.
  int keyLead = 0;
  QTemporaryDir dir;
  std::unique_ptr<BenchHost> host;
  CMasterToolProperties master;
  std::vector<std::unique_ptr<CToolMatchSettings>> tools;
  std::vector<std::unique_ptr<zvtest::SimController>> controllers;
  std::vector<std::unique_ptr<zvtest::SimPrinter>> printers;
  std::unique_ptr<CZentrova> engine;
  std::unordered_map<int, PieceRecord> pieces;  // by tag
  std::deque<int> order;                        // tags in entry order
  std::vector<double> latencyMs;
  QElapsedTimer clock;
  int tick = 1;
  long long entered = 0;
  int recordIndex = 0;
  QFile successLog;
  QByteArray successRest;
  QFile runLog;
  QByteArray runRest;
  QHash<QString, int> successLines;    // success-log lines not yet matched to a run-log line, by key
  QHash<QString, int> settledUnlogged;  // pieces settled before their run-log line came, by key

  bool Build() {
    if (!dir.isValid()) return false;
    const QString folder = dir.path();
    SetProgramFolder(folder + "/");
    QByteArray settings = "[System]\r\nNum Slots=" + QByteArray::number(slotCount) + "\r\nZombie Timeout=0\r\n";
    settings += "[Debug]\r\nEnabled=0\r\n";
    QByteArray io;
    for (int k = 0; k < kDevices; ++k) {
      controllers.push_back(std::make_unique<zvtest::SimController>(QString("%1.%2").arg(network).arg(101 + k)));
      printers.push_back(std::make_unique<zvtest::SimPrinter>(QString("%1.%2").arg(network).arg(111 + k), 0));
      if (!controllers.back()->Listen() || !printers.back()->Listen()) return false;
      printers.back()->SetStatusOnConnect(1);
      settings += "[Controller " + QByteArray::number(k + 1) + "]\r\nInterface=tcpip\r\nTCP/IP Address=" +
                  controllers.back()->Address().toLatin1() + "\r\n";
      io += "[Printer " + QByteArray::number(k + 1) + "]\r\nid=" + QByteArray::number(401 + k) + "\r\nIP Address=" +
            printers.back()->Address().toLatin1() + "\r\nPort Number=" + QByteArray::number(printers.back()->Port()) +
            "\r\nRecord Mode=0\r\nMax Print Q Len=0\r\n";
      zvtest::SimPrinter* p = printers.back().get();
      QObject::connect(p, &zvtest::SimPrinter::MessageReceived, p, [this, k, p](quint32 id) {
        if (id == PrinterMsg::kRecordData && !p->Received().empty()) OnRecordAtPrinter(k, p->Received().back());
      });
    }
    for (int n = 1; n <= slotCount; ++n) {
      settings += "[Slot " + QByteArray::number(n) + "]\r\nShift Sensor=" + QByteArray::number(kShift) + "\r\n";
      if (n >= 2 && n <= 9)
        settings += "Print Sensor=" + QByteArray::number(PrintSensor(n - 2)) + "\r\nPrinter Id=" +
                    QByteArray::number(401 + n - 2) + "\r\n";
      if (n == slotCount) settings += "Done Sensor=" + QByteArray::number(kDone) + "\r\nRemove Sensor=" +
                                   QByteArray::number(kDone) + "\r\n";
    }
    if (!WriteFile(folder + "/Settings.ini", settings) || !WriteFile(folder + "/IoSetup.ini", io)) return false;
    host = std::make_unique<BenchHost>(folder);
    // The job: reader k is camera k + 1 with one tool, at the slot of printer k.
    for (int k = 0; k < kDevices; ++k) {
      auto tool = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
      tool->name = k == 0 ? QString("Key") : QString("Check%1").arg(k + 1);
      tool->cameraNumber = k + 1;
      if (k > 0) tool->matchToolName = "Key";
      CJobCameraInfo camera;
      camera.number = k + 1;
      camera.slotIndex = ReaderSlot(k);
      camera.tools = {tool.get()};
      host->cameras.push_back(camera);
      tools.push_back(std::move(tool));
    }
    master.masterToolName = "Key";
    master.keyFieldNum = 1;
    CMasterToolProperties::SetCurrent(&master);
    engine = std::make_unique<CZentrova>(false, host.get());
    engine->OnCreate();
    engine->SetJob(folder + "/line.cjb");
    engine->OnLocalDataFileOpened();
    engine->SetReadsEnabled(true);
    for (int k = 0; k < kDevices; ++k) engine->SetCameraConnected(k, true, true);
    clock.start();
    const bool ready = Pump([&] {
      if (engine->IsTimerActive(CZentrova::kTimerCameraChange)) return false;
      for (int k = 0; k < kDevices; ++k)
        if (!engine->IsControllerConnected(k) || !SetUp(k) || !engine->GetPrinter(k) ||
            engine->GetPrinter(k)->GetPrintStatus() != 1)
          return false;
      return true;
    }, 20000);
    successLog.setFileName(folder + "/line.oks");
    runLog.setFileName(folder + "/line.log");
    return ready && master.masterTool == tools[0].get() && CToolErrorRegistry::Get().GetToolCount() == kDevices;
  }

  // Whether controller k got its set-up: the engine sets a controller up a second after
  // its power-up message (clearing the line, which restarts the piece tags) and asks it
  // for its jumpers on the way; the bench starts after that.
  bool SetUp(int k) const {
    return controllers[size_t(k)]->CountReceived(IoMsg::kJumpers) >= 1 &&
           !engine->IsTimerActive(CZentrova::kTimerControllerSetup + k);
  }

  static bool Pump(const std::function<bool()>& done, int timeoutMs) { return zvbench::Pump(done, timeoutMs); }

  void OnRecordAtPrinter(int k, const zvtest::SimPrinter::Message& m) {
    auto it = pieces.find(m.Tag());
    if (it == pieces.end()) return;
    PieceRecord& piece = it->second;
    const QStringList fields = m.Texts();
    if (!fields.isEmpty() && fields[0] == piece.key) {
      piece.printed |= 1u << k;
      if (piece.readNs[k] != 0) latencyMs.push_back(double(clock.nsecsElapsed() - piece.readNs[k]) / 1e6);
    } else {
      piece.wrong |= 1u << k;
    }
  }

  int ReaderSlot(int k) const { return k == 0 ? WorkSlot(k) - keyLead : WorkSlot(k); }

  // Reader k's read of the piece in its slot, made as the decode-result router makes an
  // external reader's and handed to the engine through the tool-error registry.
  void Read(int k) {
    CPiece* p = engine->GetSlotPiece(ReaderSlot(k));
    if (!p) return;
    auto it = pieces.find(p->m_tag);
    const bool noCode = it == pieces.end() || (k == 0 && it->second.unread);
    CEngineCameraRead read;
    read.cameraIndex = k;
    read.cameraNumber = k + 1;
    read.external = true;
    CEngineToolRead tool;
    tool.settings = tools[size_t(k)].get();
    if (!noCode) tool.text = it->second.key;
    read.toolReads.push_back(tool);
    if (it != pieces.end() && ReaderSlot(k) == WorkSlot(k)) it->second.readNs[k] = clock.nsecsElapsed();
    CCameraRead engineRead;
    MakeEngineCameraRead(read, engineRead);
    CToolErrorRegistry::Get().SubmitRead(engineRead);
  }

  // One machine cycle: controller 1 shifts the line and a new piece enters; the readers
  // read the pieces at their slots; controllers 1..8 trigger their printers and
  // controller 1 fires the done sensor. On a line the print sensors fire well after the
  // shift; here the bench waits until the shift is handled, since events of different
  // controllers' links are not ordered.
  bool Cycle(bool unread = false) {
    const long long shifted = engine->GetSensorEventCount() + 1;
    controllers[0]->SendRaw(zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {kShift, 3, 1, 0, 40}));
    tick = (tick + 1) & 0xFFFF;
    if (!Pump([&] { return engine->GetSensorEventCount() >= shifted; }, 10000)) return false;
    if (CPiece* p = engine->GetSlotPiece(0)) {
      PieceRecord& piece = pieces[p->m_tag];
      piece = PieceRecord{};
      piece.number = entered++;
      piece.key = host->records[size_t(recordIndex)][0];
      piece.unread = unread;
      recordIndex = (recordIndex + 1) % int(host->records.size());
      order.push_back(p->m_tag);
    }
    for (int k = 0; k < kDevices; ++k) Read(k);
    if (keyLead > 0)
      if (CPiece* p = engine->GetSlotPiece(WorkSlot(0)))
        if (auto it = pieces.find(p->m_tag); it != pieces.end()) it->second.readNs[0] = clock.nsecsElapsed();
    const long long target = shifted + kDevices + 1;
    for (int k = 0; k < kDevices; ++k)
      controllers[size_t(k)]->SendRaw(
          zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {PrintSensor(k), 3, 1, 0, 40}));
    controllers[0]->SendRaw(zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {kDone, 3, 1, 0, 40}));
    tick = (tick + 1) & 0xFFFF;
    return Pump([&] { return engine->GetSensorEventCount() >= target; }, 10000);
  }

  // The whole lines a log has gained since the last call.
  static QList<QByteArray> NewLines(QFile& log, QByteArray& rest) {
    QList<QByteArray> lines;
    if (!log.isOpen() && !log.open(QIODevice::ReadOnly)) return lines;
    rest += log.readAll();
    qsizetype start = 0;
    for (qsizetype end; (end = rest.indexOf('\n', start)) >= 0; start = end + 1) {
      QByteArray line = rest.mid(start, end - start);
      if (line.endsWith('\r')) line.chop(1);
      lines << line;
    }
    rest.remove(0, start);
    return lines;
  }

  // Takes the pieces' lines the logs have gained since the last call. The run log has a
  // line for every piece logged ("PIECE OK" or "PIECE FAIL", the key in its fourth field),
  // the success log one for every piece logged good (the key in its third), written just
  // before its run-log line: so the success log is read first. A run-log line goes to a
  // piece settled before its line came, if one with that key is waiting for it (counted
  // lost already, it takes the line rather than a later piece with the same key),
  // otherwise to the oldest piece with that key that has no line yet.
  void ReadLogs() {
    for (const QByteArray& line : NewLines(successLog, successRest)) {
      const QList<QByteArray> fields = line.split('\t');
      if (fields.size() >= 3) ++successLines[QString::fromLatin1(fields[2])];
    }
    for (const QByteArray& line : NewLines(runLog, runRest)) {
      const QList<QByteArray> fields = line.split('\t');
      if (fields.size() < 7 || !fields[5].startsWith("PIECE ")) continue;
      const QString key = QString::fromLatin1(fields[3]);
      if (key.isEmpty()) continue;  // an unread piece: no key to name it by
      const bool good = fields[5] == "PIECE OK" && successLines.value(key) > 0;
      if (good) --successLines[key];
      if (settledUnlogged.value(key) > 0) {
        --settledUnlogged[key];
        continue;
      }
      for (int tag : order) {
        PieceRecord& piece = pieces[tag];
        if (!piece.logged && piece.key == key) {
          piece.logged = true;
          piece.loggedGood = good;
          if (!good) piece.failure = QString::fromLatin1(fields[6]);
          break;
        }
      }
    }
  }

  // Settles every piece that entered at least `behind` pieces before the newest: good
  // when every printer received its own record, none another, and the logs have it as
  // good; lost otherwise.
  void Settle(long long behind, Tally& tally) {
    ReadLogs();
    while (!order.empty()) {
      auto it = pieces.find(order.front());
      if (it->second.number > entered - 1 - behind) break;
      const PieceRecord& piece = it->second;
      if (piece.loggedGood && piece.printed == kAllPrinters && piece.wrong == 0) {
        ++tally.good;
      } else {
        ++tally.lost;
        if (!piece.logged && !piece.unread) ++settledUnlogged[piece.key];
        if (piece.loggedGood) ++tally.passedBad;
        if (tally.firstLost.isEmpty())
          tally.firstLost = QString("piece %1 (%2): printers with its record %3 of %4, another record at %5, %6")
                                .arg(piece.number)
                                .arg(piece.key)
                                .arg(qPopulationCount(piece.printed))
                                .arg(kDevices)
                                .arg(qPopulationCount(piece.wrong))
                                .arg(piece.loggedGood ? QString("logged good")
                                     : piece.logged   ? QString("logged as failed (%1)").arg(piece.failure)
                                                      : QString("not logged"));
      }
      pieces.erase(it);
      order.pop_front();
    }
  }

  // Waits until every piece that has passed the done sensor is settled one way or the
  // other (or for at most the time given): logged, and when logged good with its records
  // printed.
  void Drain(int timeoutMs) {
    Pump([&] {
      ReadLogs();
      for (int tag : order) {
        const PieceRecord& piece = pieces[tag];
        if (piece.number > entered - 1 - slotCount) break;
        if (!piece.unread && !(piece.logged && (!piece.loggedGood || piece.printed == kAllPrinters))) return false;
      }
      return true;
    }, timeoutMs);
  }

  // The engine goes and the program-wide state the line set (master tool, tool registry,
  // program folder) is put back.
  void TearDown() {
    engine.reset();
    CMasterToolProperties::SetCurrent(nullptr);
    CToolErrorRegistry::Get().Clear();
    SetProgramFolder(QString());
  }

  // The peers keep what they received: dropped now and then so that the process's
  // memory is the engine's.
  void DropPeerRecords() {
    for (size_t k = 0; k < printers.size(); ++k) {
      printers[k]->ClearReceived();
      printers[k]->ClearPrintedTags();
      controllers[k]->ClearReceived();
    }
  }
};

// What a paced stage of the line did.
struct PacedRun {
  long long pieces = 0;  // pieces that entered
  double seconds = 0;    // how long it ran
  double cpu = 0;        // CPU use (cpuWho's), % of one core
  bool ok = true;        // false when the engine stalled
};

// Paces the machine cycles at pph pieces per hour for `seconds`, settling the pieces well
// behind the newest into tally now and then (and dropping what the peers kept). The pieces
// still in flight are left to the caller. cpuWho: RUSAGE_SELF or RUSAGE_THREAD.
inline PacedRun RunPaced(Line& line, double pph, int seconds, Pacer& pacer, Tally& tally, int cpuWho) {
  PacedRun r;
  const long long enteredBefore = line.entered;
  const double cpuBefore = CpuSeconds(cpuWho);
  const qint64 periodNs = qint64(3600e9 / pph);
  QElapsedTimer t;
  t.start();
  qint64 next = 0;
  while (r.ok && t.nsecsElapsed() < qint64(seconds) * 1000000000LL) {
    if (t.nsecsElapsed() >= next) {
      r.ok = line.Cycle();
      next += periodNs;
      // A line that cannot keep up does not get to catch up in bursts.
      if (t.nsecsElapsed() - next > 100 * periodNs) next = t.nsecsElapsed();
      if (line.entered % 4096 == 0) {
        line.Settle(line.slotCount + 64, tally);
        line.DropPeerRecords();
      }
    } else {
      pacer.Wait(next - t.nsecsElapsed());
    }
  }
  r.seconds = t.nsecsElapsed() / 1e9;
  r.cpu = (CpuSeconds(cpuWho) - cpuBefore) / r.seconds * 100;
  r.pieces = line.entered - enteredBefore;
  return r;
}

// Runs the line unpaced for that many pieces and prints resident memory every tenth of
// the run, to show it stays flat, and then the pieces good and lost.
inline void RunUnpaced(Line& line, long long pieces) {
  Tally flat;
  const long long start = line.entered;
  QElapsedTimer t;
  t.start();
  const long long step = std::max(1LL, pieces / 10);
  long firstTenthKb = 0;
  for (long long n = 1; n <= pieces; ++n) {
    if (!line.Cycle()) {
      std::printf("  stalled after %lld pieces\n", n);
      break;
    }
    if (n % 4096 == 0) {
      line.latencyMs.clear();
      line.Settle(line.slotCount + 64, flat);
      line.DropPeerRecords();
    }
    if (n % step == 0) {
      const long kb = ResidentKb();
      if (n == step) firstTenthKb = kb;
      std::printf("  %9lld pieces  %8.1f MB  %8.0f pieces/h  live pieces %lld  lost %lld\n", n, kb / 1024.0,
                  (line.entered - start) / (t.nsecsElapsed() / 1e9) * 3600, CPiece::GetLiveCount(), flat.lost);
    }
  }
  line.Drain(5000);
  line.Settle(line.slotCount, flat);
  std::printf("Unpaced run: %lld good, %lld lost; resident memory %+.1f MB from the first tenth to the end\n", flat.good,
              flat.lost, (ResidentKb() - firstTenthKb) / 1024.0);
  if (flat.lost > 0) std::printf("    first lost: %s\n", qPrintable(flat.firstLost));
  if (flat.passedBad > 0) std::printf("    LOGGED GOOD without every print of theirs: %lld\n", flat.passedBad);
}

}  // namespace simline

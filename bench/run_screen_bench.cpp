// The run screen on the simulated line: the line of the line benchmark (the tracking
// engine with 8 I/O controllers, 8 printers and 8 code readers, the controllers and
// printers simulated peers over TCP on loopback addresses of their own, 127.0.39.1xx),
// here 30 slots long, with the run screen shown beside it in this process. Pieces enter
// slot 1 on controller 1's shift sensor; at slots 2..9 reader k and printer k work on the
// piece; slot 30 logs it and takes it off the line. Everything runs on the one thread
// the run screen paints on, as in the program.
//
// For each speed (100,000, 1,000,000 and 4,000,000 pieces per hour) the machine cycles
// are paced at that rate twice, first without a run screen and then with it, and the
// bench prints for each: pieces per hour sustained, pieces lost, the thread's event loop
// turns p50/p99/worst (how late a 1 ms timer fires: the longest the thread was busy
// without serving its events), the thread's CPU (% of one core) and resident memory. A
// piece is lost unless every printer received its own record and the success log has it.
// A last stage runs unpaced with the run screen and prints resident memory as it goes.
//
//   run_screen_bench [seconds per speed] [pieces of the flat-memory run]   (default 6, 100000)
//   run_screen_bench 6 1000000   the flat-memory stage over a million pieces (minutes)
//   run_screen_bench 6 100000 none   the flat-memory stage without the run screen
// Without a display it draws off-screen (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <ctime>
#include <unistd.h>
#include <unordered_map>
#include <vector>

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
#include "ui/tracking/ZentrovaDialog.h"

namespace {

constexpr int kDevices = 8;
constexpr int kSlots = 30;
constexpr int kShift = 1;
constexpr int kDone = 40;
constexpr quint32 kAllPrinters = (1u << kDevices) - 1;
int PrintSensor(int k) { return 20 + k; }  // printer k (0..7) at slot k + 2
int WorkSlot(int k) { return k + 1; }      // slot index of reader k and printer k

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

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// CPU of the calling thread (the one the engine, the peers and the run screen share).
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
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
  qint64 readNs[kDevices] = {};
  quint32 printed = 0;   // printers that received its own record
  quint32 wrong = 0;     // printers that received another record for it
  bool loggedGood = false;
};

// The counts of the pieces whose fate is known.
struct Tally {
  long long good = 0;
  long long lost = 0;
  QString firstLost;
};

struct Line {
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

  bool Build() {
    if (!dir.isValid()) return false;
    const QString folder = dir.path();
    SetProgramFolder(folder + "/");
    QByteArray settings = "[System]\r\nNum Slots=" + QByteArray::number(kSlots) + "\r\nZombie Timeout=0\r\n";
    settings += "[Debug]\r\nEnabled=0\r\n";
    QByteArray io;
    for (int k = 0; k < kDevices; ++k) {
      controllers.push_back(std::make_unique<zvtest::SimController>(QString("127.0.39.%1").arg(101 + k)));
      printers.push_back(std::make_unique<zvtest::SimPrinter>(QString("127.0.39.%1").arg(111 + k), 0));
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
    // The job: reader k is camera k + 1 with one tool, at the slot of printer k.
    for (int k = 0; k < kDevices; ++k) {
      auto tool = std::make_unique<CToolMatchSettings>(CLoadedToolTag{});
      tool->name = k == 0 ? QString("Key") : QString("Check%1").arg(k + 1);
      tool->cameraNumber = k + 1;
      if (k > 0) tool->matchToolName = "Key";
      CJobCameraInfo camera;
      camera.number = k + 1;
      camera.slotIndex = WorkSlot(k);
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
    return ready && master.masterTool == tools[0].get() && CToolErrorRegistry::Get().GetToolCount() == kDevices;
  }

  // Whether controller k got its set-up: the engine sets a controller up a second after
  // its power-up message (clearing the line, which restarts the piece tags) and asks it
  // for its jumpers on the way; the bench starts after that.
  bool SetUp(int k) const {
    return controllers[size_t(k)]->CountReceived(IoMsg::kJumpers) >= 1 &&
           !engine->IsTimerActive(CZentrova::kTimerControllerSetup + k);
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

  // Reader k's read of the piece in its slot, made as the decode-result router makes an
  // external reader's and handed to the engine through the tool-error registry.
  void Read(int k) {
    CPiece* p = engine->GetSlotPiece(WorkSlot(k));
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
    if (it != pieces.end()) it->second.readNs[k] = clock.nsecsElapsed();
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
    const long long target = shifted + kDevices + 1;
    for (int k = 0; k < kDevices; ++k)
      controllers[size_t(k)]->SendRaw(
          zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {PrintSensor(k), 3, 1, 0, 40}));
    controllers[0]->SendRaw(zvtest::SimController::MakeFrame(IoMsg::kInputTriggered, tick, 0, 0, {kDone, 3, 1, 0, 40}));
    tick = (tick + 1) & 0xFFFF;
    return Pump([&] { return engine->GetSensorEventCount() >= target; }, 10000);
  }

  // Marks the pieces the success log has gained since the last call as logged good: its
  // lines name the key in their third field; a key is given to the oldest unlogged piece
  // that has it (keys repeat only every 1000 pieces).
  void ReadSuccessLog() {
    if (!successLog.isOpen() && !successLog.open(QIODevice::ReadOnly)) return;
    successRest += successLog.readAll();
    qsizetype start = 0;
    for (qsizetype end; (end = successRest.indexOf('\n', start)) >= 0; start = end + 1) {
      const QList<QByteArray> fields = successRest.mid(start, end - start).split('\t');
      if (fields.size() < 3) continue;
      const QString key = QString::fromUtf8(fields[2]);
      for (int tag : order) {
        PieceRecord& piece = pieces[tag];
        if (!piece.loggedGood && piece.key == key) {
          piece.loggedGood = true;
          break;
        }
      }
    }
    successRest.remove(0, start);
  }

  // Settles every piece that entered at least `behind` pieces before the newest: good
  // when every printer received its own record, none another, and the success log has
  // it; lost otherwise.
  void Settle(long long behind, Tally& tally) {
    ReadSuccessLog();
    while (!order.empty()) {
      auto it = pieces.find(order.front());
      if (it->second.number > entered - 1 - behind) break;
      const PieceRecord& piece = it->second;
      if (piece.loggedGood && piece.printed == kAllPrinters && piece.wrong == 0) {
        ++tally.good;
      } else {
        ++tally.lost;
        if (tally.firstLost.isEmpty())
          tally.firstLost = QString("piece %1 (%2): printers with its record %3 of %4, another record at %5, %6")
                                .arg(piece.number)
                                .arg(piece.key)
                                .arg(qPopulationCount(piece.printed))
                                .arg(kDevices)
                                .arg(qPopulationCount(piece.wrong))
                                .arg(piece.loggedGood ? "logged good" : "not logged good");
      }
      pieces.erase(it);
      order.pop_front();
    }
  }

  // Waits until every piece that has passed the done sensor is settled one way or the
  // other (or for at most the time given): its records printed and the piece logged.
  void Drain(int timeoutMs) {
    Pump([&] {
      ReadSuccessLog();
      for (int tag : order) {
        const PieceRecord& piece = pieces[tag];
        if (piece.number > entered - 1 - kSlots) break;
        if (!piece.unread && !(piece.loggedGood && piece.printed == kAllPrinters)) return false;
      }
      return true;
    }, timeoutMs);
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

// How late a 1 ms timer fires, turn after turn: the time the thread spent on one piece of
// work without coming back to its events.
class LoopProbe {
 public:
  LoopProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.nsecsElapsed();
      if (m_last >= 0) m_lateMs.push_back(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
      m_last = now;
    });
  }
  void Start() {
    m_lateMs.clear();
    m_last = -1;
    m_clock.start();
    m_timer.start();
  }
  void Stop() { m_timer.stop(); }
  const std::vector<double>& LateMs() const { return m_lateMs; }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = -1;
  std::vector<double> m_lateMs;
};

struct SpeedResult {
  double sustained = 0;
  long long lost = 0;
  double p50 = 0, p99 = 0, worst = 0, cpu = 0, rssMb = 0;
  bool stalled = false;
  QString firstLost;
};

SpeedResult RunSpeed(Line& line, double pph, int seconds, Pacer& pacer) {
  SpeedResult r;
  Tally tally;
  LoopProbe probe;
  const long long enteredBefore = line.entered;
  const double cpuBefore = CpuSeconds();
  const qint64 periodNs = qint64(3600e9 / pph);
  QElapsedTimer t;
  t.start();
  probe.Start();
  qint64 next = 0;
  bool ok = true;
  while (ok && t.nsecsElapsed() < qint64(seconds) * 1000000000LL) {
    if (t.nsecsElapsed() >= next) {
      ok = line.Cycle();
      next += periodNs;
      // A line that cannot keep up does not get to catch up in bursts.
      if (t.nsecsElapsed() - next > 100 * periodNs) next = t.nsecsElapsed();
      if (line.entered % 4096 == 0) {
        line.Settle(kSlots + 64, tally);
        line.DropPeerRecords();
      }
    } else {
      pacer.Wait(next - t.nsecsElapsed());
    }
  }
  const double elapsed = t.nsecsElapsed() / 1e9;
  probe.Stop();
  r.cpu = (CpuSeconds() - cpuBefore) / elapsed * 100;
  const long long pieces = line.entered - enteredBefore;
  line.Drain(5000);
  line.Settle(kSlots, tally);
  r.sustained = pieces / elapsed * 3600;
  r.lost = tally.lost;
  r.firstLost = tally.firstLost;
  r.p50 = Percentile(probe.LateMs(), 0.50);
  r.p99 = Percentile(probe.LateMs(), 0.99);
  r.worst = probe.LateMs().empty() ? 0 : *std::max_element(probe.LateMs().begin(), probe.LateMs().end());
  r.rssMb = ResidentKb() / 1024.0;
  r.stalled = !ok;
  line.DropPeerRecords();
  return r;
}

void PrintResult(double pph, const char* screen, const SpeedResult& r) {
  std::printf("%12.0f %-7s %14.0f %6lld %9.2f %9.2f %9.2f %7.1f %8.1f%s\n", pph, screen, r.sustained, r.lost, r.p50,
              r.p99, r.worst, r.cpu, r.rssMb, r.stalled ? "  (stalled)" : "");
  if (r.lost > 0) std::printf("    first lost: %s\n", qPrintable(r.firstLost));
}

// The run screen as the main window holds it, shown at a usual size.
std::unique_ptr<QWidget> ShowRunScreen() {
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(new CZentrovaDialog(window.get()));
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
  Line line;
  if (!line.Build()) {
    std::printf("the engine did not link its 8 controllers and 8 printers, or did not take the job's 8 readers\n");
    return 1;
  }
  std::printf("Line: 30 slots, 8 controllers, 8 printers (127.0.39.101-118), 8 readers, 8 reads and 8 prints per "
              "piece, run and success logs on; platform %s\n", qPrintable(QGuiApplication::platformName()));
  std::printf("%12s %-7s %14s %6s %9s %9s %9s %7s %8s\n", "target pph", "screen", "sustained pph", "lost", "turn p50",
              "turn p99", "worst ms", "CPU %", "RSS MB");
  Pacer pacer;
  bool within = true;
  for (const double pph : {100000.0, 1000000.0, 4000000.0}) {
    const SpeedResult bare = RunSpeed(line, pph, secondsPerSpeed, pacer);
    PrintResult(pph, "none", bare);
    std::unique_ptr<QWidget> screen = ShowRunScreen();
    const SpeedResult shown = RunSpeed(line, pph, secondsPerSpeed, pacer);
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
  Tally flat;
  const long long start = line.entered;
  QElapsedTimer t;
  t.start();
  const long long step = std::max(1LL, flatPieces / 10);
  long firstTenthKb = 0;
  for (long long n = 1; n <= flatPieces; ++n) {
    if (!line.Cycle()) {
      std::printf("  stalled after %lld pieces\n", n);
      break;
    }
    if (n % 4096 == 0) {
      line.latencyMs.clear();
      line.Settle(kSlots + 64, flat);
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
  line.Settle(kSlots, flat);
  std::printf("Unpaced run: %lld good, %lld lost; resident memory %+.1f MB from the first tenth to the end\n",
              flat.good, flat.lost, (ResidentKb() - firstTenthKb) / 1024.0);
  if (flat.lost > 0) std::printf("    first lost: %s\n", qPrintable(flat.firstLost));
  screen.reset();
  line.engine.reset();
  CMasterToolProperties::SetCurrent(nullptr);
  CToolErrorRegistry::Get().Clear();
  SetProgramFolder(QString());
  return 0;
}

// Engine capacity: pieces per second through a 30-slot line, driven by one simulated
// I/O controller over TCP on loopback that sends sensor events as fast as the link
// carries them, with the run log written for every piece (done and remove at slot 30).
//
// Two loads: shift events only (one event per piece), and a busy line where every piece
// brings 8 events (the shift plus seven events of other roles and ids, as eight
// controllers' sensors would) -- the figure compared with the target of 1,000,000
// pieces an hour.
//
//   engine_bench [pieces]     (default 200000)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Pump.h"
#include "core/Utilities.h"
#include "peers/SimController.h"
#include "tracking/Piece.h"
#include "tracking/Zentrova.h"
#include "tracking/ZentrovaHost.h"

namespace {

class BenchHost : public IZentrovaHost {
 public:
  explicit BenchHost(const QString& folder) : m_folder(folder) {}
  QString GetLineSettingsPath() const override { return m_folder + "/Settings.ini"; }
  QString GetIoSetupPath() const override { return m_folder + "/IoSetup.ini"; }
  std::vector<CJobCameraInfo> GetJobCameras() const override { return {}; }
  int GetDataFileRecordCount() const override { return 0; }
  bool GetRecordFields(int, QStringList&) const override { return false; }
  void CenterRecordInDataPane(int) override {}

 private:
  QString m_folder;
};

using zvbench::Pump;

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Settings.ini: controller 1 over TCP, 30 slots on shift sensor 1; slot 30 finishes and
// removes its piece on sensor 1 too; the other roles listen to ids 2..8.
QByteArray Settings(const QString& address, const QString& folder, bool trace) {
  QByteArray s = "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=" + address.toLatin1() +
                 "\r\n[System]\r\nNum Slots=30\r\nZombie Timeout=0\r\n[Debug]\r\nEnabled=" + (trace ? "1" : "0") +
                 "\r\nDebug Filename=trace.txt\r\nDebug Folder=" + QString(folder + "/").toLatin1() + "\r\n";
  for (int n = 1; n <= 30; ++n) {
    s += "[Slot " + QByteArray::number(n) + "]\r\nShift Sensor=1\r\n";
    if (n == 10) s += "Divert Sensor=2\r\nVerify Printed Sensor=3\r\n";
    if (n == 20) s += "Verify Diverted Sensor=4\r\nPrint Sensor=5\r\n";
    if (n == 30) s += "Done Sensor=1\r\nRemove Sensor=1\r\n";
  }
  return s;
}

// One piece's events: the shift, then eventsPerPiece - 1 others (roles and spare ids).
QByteArray PieceEvents(int eventsPerPiece, int& tick) {
  static const int kOthers[] = {2, 3, 4, 5, 6, 7, 8};
  QByteArray b;
  for (int k = 0; k < eventsPerPiece; ++k) {
    const int id = k == 0 ? 1 : kOthers[(k - 1) % 7];
    const int msg = k % 2 ? IoMsg::kEncoderSensorTriggered : IoMsg::kInputTriggered;
    b += zvtest::SimController::MakeFrame(msg, tick, 0, 0, {id, 3, 1, 0, 40});
    tick = (tick + 1) & 0xFFFF;
  }
  return b;
}

struct Result {
  double piecesPerSecond = 0;
  long long pieces = 0;
  qint64 logBytes = 0;
};

Result Run(const QString& address, long long pieces, int eventsPerPiece, bool trace) {
  Result result;
  QTemporaryDir dir;
  if (!dir.isValid()) return result;
  const QString folder = dir.path();
  SetProgramFolder(folder + "/");
  WriteFile(folder + "/Settings.ini", Settings(address, folder, trace));
  WriteFile(folder + "/IoSetup.ini", "[Version]\r\n");
  zvtest::SimController sim(address);
  if (!sim.Listen()) {
    std::printf("  cannot listen on %s\n", qPrintable(address));
    return result;
  }
  BenchHost host(folder);
  {
    CZentrova engine(false, &host);
    engine.OnCreate();
    engine.SetJob(folder + "/bench.cjb");
    // Connected and set up: the setup after the power-up ends with a clear.
    if (!Pump([&] { return engine.IsControllerConnected(0) && sim.CountReceived(IoMsg::kClear) >= 1; }, 10000)) {
      std::printf("  the engine did not connect to the simulated controller\n");
      return result;
    }
    const long long events = pieces * eventsPerPiece;
    const long long base = engine.GetSensorEventCount();
    const long long kWindow = 8192;  // events in flight
    const int kBatchPieces = std::max(1, 256 / eventsPerPiece);
    long long sent = 0;
    int tick = 1;
    QElapsedTimer t;
    t.start();
    while (engine.GetSensorEventCount() - base < events && t.elapsed() < 300000) {
      if (sent < events && sent - (engine.GetSensorEventCount() - base) < kWindow) {
        QByteArray batch;
        for (int p = 0; p < kBatchPieces && sent < events; ++p, sent += eventsPerPiece)
          batch += PieceEvents(eventsPerPiece, tick);
        sim.SendRaw(batch);
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    result.pieces = (engine.GetSensorEventCount() - base) / eventsPerPiece;
    result.piecesPerSecond = result.pieces / seconds;
    if (CPiece::GetLiveCount() > 30) std::printf("  !! %lld pieces alive after the run\n", CPiece::GetLiveCount());
  }
  result.logBytes = QFile(folder + "/bench.log").size();
  SetProgramFolder(QString());
  return result;
}

void Report(const char* what, const Result& r) {
  std::printf("  %-52s %8lld pieces, %9.0f pieces/s = %11.0f pieces/h (run log %lld bytes)\n", what, r.pieces,
              r.piecesPerSecond, r.piecesPerSecond * 3600, r.logBytes);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const long long pieces = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 200000;
  std::printf("Engine capacity, 30-slot line, run log on, one simulated controller on 127.0.14.201-203:10001\n");
  const Result one = Run("127.0.14.201", pieces, 1, false);
  Report("shift events only (1 event per piece):", one);
  const Result eight = Run("127.0.14.202", pieces / 4, 8, false);
  Report("8 events per piece (8 controllers' worth):", eight);
  const Result traced = Run("127.0.14.203", pieces / 8, 8, true);
  Report("8 events per piece, program trace to a file:", traced);
  const double target = 1000000.0;
  std::printf("Target %.0f pieces/h with 8 controllers' worth of events: %s (%.1fx); the fastest inserters run at "
              "about 22,000 pieces/h.\n",
              target, eight.piecesPerSecond * 3600 >= target ? "met" : "NOT met", eight.piecesPerSecond * 3600 / target);
  return 0;
}

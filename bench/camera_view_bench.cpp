// The camera views under a full load of cameras: the real program (its main window drawn
// off-screen) runs a job of eight simulated network area-scan cameras streaming 640 x 480
// frames at 60 frames/s and one simulated 2K line-scan camera streaming 2048 x 1800 frames
// at 25 frames/s, all on loopback and all on the program's one image port; every camera
// decodes with a Data Matrix tool and every frame holds a symbol.
//
// The run is cut in two halves: first with the main window hidden (no view paints), then
// shown on the Camera tab (the nine thumbnails and the first camera's image window).
// Prints per camera the frames the camera served, the frames its thumbnail showed (an
// image number painted that had not been painted before) and its tool results per second
// in each half, the GUI thread's event-loop turns p50/p99/worst (how late a 1 ms timer
// fires) in each half, and the resident memory at every tenth of the run.
//
//   camera_view_bench [seconds]   (default 60; the full figure uses 600)
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "LoopProbe.h"
#include "Pump.h"
#include "SimulatedLine.h"
#include "app/AppSubsystems.h"
#include "app/KovCameraApp.h"
#include "cameras/Camera.h"
#include "core/SerialPort.h"
#include "inspection/Tool.h"
#include "peers/SimNetworkCamera.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraImageWnd.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/camera/CameraThumbWnd.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"

namespace {

constexpr int kAreaCameras = 8;
constexpr int kCameras = kAreaCameras + 1;
constexpr int kLineWidth = 2048, kLineHeight = 1800;

QString Address(int index) { return QStringLiteral("127.0.57.%1").arg(21 + index); }

// A grey frame with a Data Matrix symbol of the text in its middle.
QByteArray SymbolFrame(int width, int height, const std::string& text) {
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::DataMatrix);
  writer.setMargin(2);
  const ZXing::BitMatrix bits = writer.encode(text, 140, 140);
  QByteArray frame(width * height, char(220));
  const int x0 = (width - bits.width()) / 2, y0 = (height - bits.height()) / 2;
  for (int r = 0; r < bits.height(); ++r)
    for (int c = 0; c < bits.width(); ++c) frame[(y0 + r) * width + x0 + c] = bits.get(c, r) ? char(25) : char(220);
  return frame;
}

QByteArray JobText() {
  QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=" + QByteArray::number(kCameras) +
                   "\r\n";
  for (int i = 0; i < kCameras; ++i) {
    const QByteArray n = QByteArray::number(i);
    const bool line = i == kAreaCameras;
    job += "[Camera." + n + "]\r\nType=" + (line ? "3" : "2") + "\r\nNumber=" + QByteArray::number(i + 1) +
           "\r\nTrigger=0\r\nSerial=" + QByteArray::number(5721 + i) + "\r\nDecode=1\r\nSearchRectInTools=1\r\n";
    if (line)
      job += "Det.StartPixel=0\r\nDet.NumPixels=" + QByteArray::number(kLineWidth) +
             "\r\nDet.NumScanLines=" + QByteArray::number(kLineHeight) + "\r\n";
    else
      job += "ImageSize=0\r\n";
    job += "NumTools=1\r\n[Camera." + n + ".Tool.0]\r\nTool.Type=0\r\nTool.Name=DM" + QByteArray::number(i + 1) +
           "\r\nTool.DecodeTimeout=200\r\nTool.LogReads=0\r\nTool.SearchRectActive=0\r\n";
  }
  return job;
}

// Counts, per camera, the image numbers its thumbnail painted (each new one once).
class ShownCounter : public QObject {
 public:
  explicit ShownCounter(const std::vector<CCamera*>& cameras) : m_cameras(cameras), shown(cameras.size(), 0) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint)
      if (auto* thumb = qobject_cast<CCameraThumbWnd*>(watched)) {
        const int index = thumb->GetCameraIndex();
        if (index >= 0 && size_t(index) < m_cameras.size()) {
          const int number = m_cameras[size_t(index)]->imageNumber;
          auto [at, fresh] = m_last.try_emplace(index, number);
          if (fresh || at->second != number) {
            at->second = number;
            ++shown[size_t(index)];
          }
        }
      }
    return false;
  }
  const std::vector<CCamera*>& m_cameras;
  std::map<int, int> m_last;
  std::vector<long> shown;
};

struct Half {
  std::vector<double> servedPerS, shownPerS, decodedPerS;
  double p50 = 0, p99 = 0, worst = 0;
};

long Decoded(const CCamera& camera) {
  long n = 0;
  for (const auto& tool : camera.tools) n += tool->passCount + tool->failCount;
  return n;
}

Half Measure(double seconds, const std::vector<CCamera*>& cameras,
             const std::vector<std::unique_ptr<zvtest::SimNetworkCamera>>& sims, ShownCounter& counter,
             std::vector<std::pair<double, long>>& rss, double& clock, double runSeconds) {
  std::vector<uint64_t> served0;
  std::vector<long> shown0 = counter.shown, decoded0;
  for (size_t i = 0; i < cameras.size(); ++i) {
    served0.push_back(sims[i]->FramesSent());
    decoded0.push_back(Decoded(*cameras[i]));
  }
  zvbench::LoopProbe probe;
  probe.Start();
  QElapsedTimer t;
  t.start();
  const double tenth = runSeconds / 10;
  while (t.elapsed() < seconds * 1000) {
    const double slice = std::min(tenth, seconds - double(t.elapsed()) / 1000);
    zvbench::Pump([] { return false; }, int(slice * 1000));
    rss.emplace_back(clock + double(t.elapsed()) / 1000, simline::ResidentKb());
  }
  probe.Stop();
  const double elapsed = double(t.elapsed()) / 1000;
  clock += elapsed;
  Half h;
  for (size_t i = 0; i < cameras.size(); ++i) {
    h.servedPerS.push_back(double(sims[i]->FramesSent() - served0[i]) / elapsed);
    h.shownPerS.push_back(double(counter.shown[i] - shown0[i]) / elapsed);
    h.decodedPerS.push_back(double(Decoded(*cameras[i]) - decoded0[i]) / elapsed);
  }
  const std::vector<double>& late = probe.LateMs();
  h.p50 = simline::Percentile(late, 0.5);
  h.p99 = simline::Percentile(late, 0.99);
  h.worst = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const double runSeconds = argc > 1 ? std::max(4.0, std::atof(argv[1])) : 60.0;

  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QStringLiteral("/nonexistent/zvbench-com"));
  zvtest::TempProgramFolder folder;
  zvtest::ScriptedMessageBox boxes;
  QByteArray io = "[Version]\r\n[GigE Cameras]\r\n";
  for (int i = 0; i < kCameras; ++i) io += "IP." + QByteArray::number(i + 1) + "=" + Address(i).toLatin1() + "\r\n";
  const uint16_t discovery = zvtest::SimNetworkCamera::FreePort();
  const uint16_t stream = zvtest::SimNetworkCamera::FreePort();
  qputenv("ZV_GIGE_PORT", QByteArray::number(discovery));
  if (!folder.Write("IoSetup.ini", io) || !folder.Write("cameras.cjb", JobText()) ||
      !folder.Write("Settings.ini", "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.57.90\r\n") ||
      !folder.Write("ZVSystem.cfg", "[System]\r\nOperator0=Ann Miller\r\n") ||
      !folder.Write("ZentrovaSettings.cfg", "[System]\r\nLoadLastJob=0\r\nLastOperatorLogin=1\r\n")) {
    std::printf("cannot write the program folder\n");
    return 1;
  }

  std::vector<std::unique_ptr<zvtest::SimNetworkCamera>> sims;
  for (int i = 0; i < kCameras; ++i) {
    const bool line = i == kAreaCameras;
    zvtest::SimNetworkCameraConfig config;
    config.address = Address(i);
    config.discoveryPort = discovery;
    config.controlPort = stream;  // every camera streams to the program's one port
    config.kind = line ? '3' : '2';
    config.serial = uint32_t(5721 + i);
    config.mac[4] = uint8_t(config.serial >> 8);
    config.mac[5] = uint8_t(config.serial);
    config.width = line ? kLineWidth : 640;
    config.height = line ? kLineHeight : 480;
    config.frameIntervalMs = line ? 40 : 16;
    config.frames = {SymbolFrame(config.width, config.height, "ZV-CAM" + std::to_string(i + 1))};
    sims.push_back(std::make_unique<zvtest::SimNetworkCamera>(config));
    if (!sims.back()->Start()) {
      std::printf("camera %d cannot open its sockets on %s\n", i + 1, qPrintable(config.address));
      return 1;
    }
  }

  KovCameraApp app;
  app.SetProgramFolder(folder.Path());
  app.SetArguments({folder.File("cameras.cjb")});
  app.SetInstanceKey("zvbench-" + QUuid::createUuid().toString(QUuid::Id128));
  if (!app.InitInstance()) {
    std::printf("the program did not start\n");
    return 1;
  }
  auto* frame = qobject_cast<KovMainFrame*>(app.GetMainWindow());
  auto& subsystems = static_cast<CAppSubsystems&>(app.Subsystems());
  const std::vector<CCamera*> cameras = subsystems.GetJobCameras();
  int result = 0;
  if (!frame || cameras.size() != size_t(kCameras)) {
    std::printf("the job's %d cameras are not there\n", kCameras);
    result = 1;
  } else {
    // Tall enough for all nine thumbnails to be in view (an off-screen window may be larger
    // than the screen).
    frame->resize(1280, 2700);
    frame->show();
    const bool live = zvbench::Pump(
        [&] {
          return std::all_of(cameras.begin(), cameras.end(), [](CCamera* c) {
            return c->GetDevice() && c->GetCurrentImage() && Decoded(*c) > 0;
          });
        },
        60000);
    if (!live) {
      for (size_t i = 0; i < cameras.size(); ++i)
        std::printf("camera %zu: device %s, image %s, results %ld\n", i + 1, cameras[i]->GetDevice() ? "yes" : "no",
                    cameras[i]->GetCurrentImage() ? "yes" : "no", Decoded(*cameras[i]));
      std::printf("the cameras did not all stream and decode within 60 s\n");
      result = 1;
    } else {
      ShownCounter counter(cameras);
      for (CCameraThumbWnd* thumb : frame->findChildren<CCameraThumbWnd*>()) thumb->installEventFilter(&counter);
      std::vector<std::pair<double, long>> rss;
      double clock = 0;
      frame->hide();
      const Half closed = Measure(runSeconds / 2, cameras, sims, counter, rss, clock, runSeconds);
      frame->show();
      const Half open = Measure(runSeconds / 2, cameras, sims, counter, rss, clock, runSeconds);

      std::printf("Camera views, %d area-scan cameras 640 x 480 at 60 frames/s and a 2K line-scan camera %d x %d at "
                  "25 frames/s, a Data Matrix tool each; %.0f s (views closed, then open); platform %s\n",
                  kAreaCameras, kLineWidth, kLineHeight, clock, qPrintable(QGuiApplication::platformName()));
      // A thumbnail scrolled out of the list is not painted, so it shows nothing.
      std::printf("%-7s %16s %16s %15s %16s %16s\n", "camera", "served/s closed", "decoded/s closed", "served/s open",
                  "decoded/s open", "shown/s open");
      for (int i = 0; i < kCameras; ++i)
        std::printf("%-7d %16.1f %16.1f %15.1f %16.1f %16.1f\n", i + 1, closed.servedPerS[size_t(i)],
                    closed.decodedPerS[size_t(i)], open.servedPerS[size_t(i)], open.decodedPerS[size_t(i)],
                    open.shownPerS[size_t(i)]);
      double closedSum = 0, openSum = 0;
      for (int i = 0; i < kCameras; ++i) {
        closedSum += closed.decodedPerS[size_t(i)];
        openSum += open.decodedPerS[size_t(i)];
      }
      std::printf("decode rate, all cameras: %.1f /s with the views closed, %.1f /s with them open\n", closedSum,
                  openSum);
      std::printf("GUI loop turn (ms late of a 1 ms timer) closed: p50 %.2f  p99 %.2f  worst %.2f\n", closed.p50,
                  closed.p99, closed.worst);
      std::printf("GUI loop turn (ms late of a 1 ms timer) open:   p50 %.2f  p99 %.2f  worst %.2f\n", open.p50,
                  open.p99, open.worst);
      std::printf("resident memory:");
      for (const auto& [at, kb] : rss) std::printf("  %.0fs %.1f MB", at, double(kb) / 1024);
      std::printf("\n");
    }
  }
  app.ExitInstance();
  sims.clear();
  for (int com = 1; com <= 8; ++com) CSerialPort::SetComPortDevice(com, QString());
  return result;
}

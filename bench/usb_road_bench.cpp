// The road of a picture from a USB camera to a Data Matrix tool's result: a simulated
// camera serves a 640 x 480 frame with one Data Matrix symbol over the device layer's
// socket channels; the camera's device, its image thread, the USB event callback, the
// image dispatcher and the inspection queue with one Data Matrix tool are the program's.
// Prints the frames per second of the free-running road and of the results, and, with
// the camera triggered one picture at a time, the time from the picture having been read
// to the tool's result reaching the view.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cameras/CameraEvents.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "cameras/ImageDispatcher.h"
#include "cameras/usb/SocketUsbLayer.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "inspection/ToolResult.h"
#include "peers/SimUsbCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::atomic<long> g_pictures{0};
std::atomic<long long> g_lastPictureNs{0};

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The program's callback, counting the pictures read.
void OnEvent(const CUsbCameraEvent& event) {
  if (event.kind == CUsbCameraEvent::KIND_IMAGE) {
    g_lastPictureNs = NowNs();
    ++g_pictures;
  }
  CameraEvents::OnUsbCameraEvent(event);
}

class ResultView : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != WM_CAM_DECODE_RESULT) return QObject::event(e);
    auto* msg = static_cast<CDecodeResultMsg*>(e);
    lastNs = NowNs();
    ++results;
    decodeMs.push_back(msg->decodeTimeMs);
    const CToolResult* r = msg->result ? msg->result->Result(0) : nullptr;
    if (r && r->pass && r->text == QLatin1String("ZV-000123")) ++reads;
    if (camera) camera->busy = false;  // what the view does with every result
    return true;
  }
  long results = 0;
  long reads = 0;
  long long lastNs = 0;
  std::vector<double> decodeMs;
  CCamera* camera = nullptr;
};

class Host : public ICameraEventHost, public IImageDispatcherHost {
 public:
  std::vector<CCamera*>& JobCameras() override { return jobs; }
  std::vector<CCamera*>& AvailableCameras() override { return available; }
  CImageDispatcher* Dispatcher() override { return dispatcher; }
  const CSettings& Settings() override { return settings; }
  bool IsClosing() override { return false; }
  void SetCameraConnected(int, bool, bool) override {}
  void RefreshCamera(int) override {}
  void AvailableCamerasChanged(CCamera*) override {}
  void UpdateRunState() override {}
  CUsbProbeThread* ProbeThread() override { return nullptr; }
  CCamera* FindCameraByInstance(int instance) override {
    for (CCamera* c : jobs)
      if (c->GetDevice() && c->GetDevice()->GetInstance() == instance) return c;
    return nullptr;
  }
  bool IsThrottleInternalDecodes() override { return throttle; }
  CSettings settings;
  std::vector<CCamera*> jobs, available;
  CImageDispatcher* dispatcher = nullptr;
  bool throttle = true;
};

QByteArray SymbolFrame() {
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::DataMatrix);
  writer.setMargin(2);
  const ZXing::BitMatrix bits = writer.encode("ZV-000123", 140, 140);
  QByteArray frame(zvtest::SimUsbCamera::kFrameBytes, char(230));
  for (int r = 0; r < bits.height(); ++r)
    for (int c = 0; c < bits.width(); ++c) frame[(170 + r) * 640 + 250 + c] = bits.get(c, r) ? char(25) : char(230);
  return frame;
}

bool Pump(const std::function<bool()>& done, double limit) {
  const auto start = Clock::now();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Seconds(start, Clock::now()) > limit) return false;
  }
  return true;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication qapp(argc, argv);
  QTemporaryDir folder;
  zvtest::SimUsbCamera sim(folder.path(), QStringLiteral("bench"), 123);
  sim.SetFrames({SymbolFrame()});
  SetUsbDeviceLayer(std::make_unique<CSocketUsbLayer>(folder.path()));

  KovAppCore app;
  ResultView view;
  app.PublishView(&view);
  app.SetStage(40);

  Host host;
  CImageDispatcher dispatcher;
  host.dispatcher = &dispatcher;
  dispatcher.SetHost(&host);
  dispatcher.Start();
  CameraEvents::SetHost(&host);
  CUsbCameraDevice::SetUsbCameraEventCallback(&OnEvent);
  CUsbCameraDevice::SetFreeRunPauseMs(0);

  auto* camera = new CUsbCamera(host.settings);
  camera->number = 1;
  camera->triggerMode = 0;
  camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("DM"), host.settings));
  host.jobs.push_back(camera);
  view.camera = camera;
  camera->StartDecoding();
  auto* device = new CUsbCameraDevice(sim.Path());
  camera->AttachDevice(device);

  // Free running: the camera sends as fast as it is asked; busy frames are dropped as the
  // line's setting does by default.
  const double runSeconds = 3.0;
  Pump([&] { return view.results >= 20; }, 30);
  const long pictures0 = g_pictures, results0 = view.results, reads0 = view.reads;
  view.decodeMs.clear();
  const auto start = Clock::now();
  Pump([] { return false; }, runSeconds);
  const double elapsed = Seconds(start, Clock::now());
  const long pictures = g_pictures - pictures0, results = view.results - results0, reads = view.reads - reads0;
  std::printf("free run, one Data Matrix tool, %.1f s:\n", elapsed);
  std::printf("  pictures read from the camera: %.0f frames/s (%.1f x a 60 frames/s camera)\n", double(pictures) / elapsed,
              double(pictures) / elapsed / 60.0);
  std::printf("  tool results: %.0f /s, read correctly: %ld of %ld\n", double(results) / elapsed, reads, results);
  std::printf("  inspection (queue to last reader) median %.3f ms; frames of a busy camera are dropped\n",
              Percentile(view.decodeMs, 0.5));

  // Triggered, one picture at a time: from the picture read to the result in the view.
  camera->SetTriggerMode(1);
  Pump([&] { return !camera->busy.load(); }, 5);
  Pump([] { return false; }, 0.2);  // results of the last free-run pictures
  const long results1 = view.results, reads1 = view.reads;
  std::vector<double> latencyMs, triggerToResultMs;
  const int triggers = 300;
  long failed = 0;
  for (int i = 0; i < triggers; ++i) {
    const long before = view.results;
    const auto fired = Clock::now();
    if (!sim.FireTrigger(std::uint8_t(i & 0x7F), std::uint32_t(i), 5000)) {
      ++failed;
      continue;
    }
    if (!Pump([&] { return view.results > before; }, 10)) {
      ++failed;
      continue;
    }
    latencyMs.push_back(double(view.lastNs - g_lastPictureNs.load()) / 1e6);
    triggerToResultMs.push_back(Seconds(fired, Clock::now()) * 1e3);
  }
  std::printf("triggered, %d pictures one at a time (%ld failed):\n", triggers, failed);
  std::printf("  picture read -> tool result in the view: median %.3f ms, 90%% %.3f ms, max %.3f ms\n",
              Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.9), Percentile(latencyMs, 1.0));
  std::printf("  trigger -> tool result (includes sending 307,200 bytes): median %.3f ms\n",
              Percentile(triggerToResultMs, 0.5));
  std::printf("  read correctly: %ld of %ld results\n", view.reads - reads1, view.results - results1);

  camera->DetachDevice();
  camera->StopDecoding(false);
  dispatcher.Stop();
  CUsbCameraDevice::SetUsbCameraEventCallback(nullptr);
  CameraEvents::SetHost(nullptr);
  app.WithdrawView(&view);
  host.jobs.clear();
  delete camera;
  SetUsbDeviceLayer(nullptr);
  return failed == 0 && reads > 0 ? 0 : 1;
}

// The road of an image from the dispatcher to the decode-result record the view
// receives, with one trivial reader: frames per second when the frames come as fast as
// the road takes them, the round trip of a single frame, and what the road adds per
// frame to calling the reader directly.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "vision/CameraImage.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "cameras/ImageDispatcher.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "inspection/InspectionQueue.h"
#include "inspection/Tool.h"
#include "inspection/ToolReader.h"
#include "inspection/ToolResult.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Reads nothing, yields an empty passed result.
class TrivialReader : public CToolReader {
 public:
  TrivialReader() : CToolReader(true) {}
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& item, const CInspectionResult&) override {
    auto result = std::make_unique<CToolResult>();
    result->pass = item.GetImage() != nullptr;
    return result;
  }
};

class TrivialTool : public CTool {
 public:
  TrivialTool(const CSettings& settings) : CTool(TOOL_DATAMATRIX, 1, QStringLiteral("T"), settings) {}
  std::unique_ptr<CToolReader> CreateReader(const IToolCamera&) const override {
    return std::make_unique<TrivialReader>();
  }
  void SaveKindKeys(CIniFile&, const QString&) const override {}
};

class CountingView : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != WM_CAM_DECODE_RESULT) return QObject::event(e);
    ++results;
    decodeMs.push_back(static_cast<CDecodeResultMsg*>(e)->decodeTimeMs);
    return true;
  }
  long results = 0;
  std::vector<double> decodeMs;
};

class OneCameraHost : public IImageDispatcherHost {
 public:
  CCamera* FindCameraByInstance(int instance) override {
    return camera && camera->GetDevice() && camera->GetDevice()->GetInstance() == instance ? camera : nullptr;
  }
  bool IsClosing() override { return false; }
  bool IsThrottleInternalDecodes() override { return false; }
  CCamera* camera = nullptr;
};

bool WaitForResults(CountingView& view, long count, double limitSeconds) {
  const auto start = Clock::now();
  while (view.results < count) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (Seconds(start, Clock::now()) > limitSeconds) return false;
  }
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication qapp(argc, argv);
  KovAppCore app;
  CountingView view;
  app.PublishView(&view);

  CSettings settings;
  CUsbCamera camera(settings);
  camera.number = 1;
  camera.triggerMode = 1;  // triggered: every frame is inspected
  auto* device = new CCameraDevice(0);
  camera.AttachDevice(device);
  camera.tools.push_back(std::make_unique<TrivialTool>(settings));
  camera.StartDecoding();

  OneCameraHost host;
  host.camera = &camera;
  CImageDispatcher dispatcher;
  dispatcher.SetHost(&host);
  dispatcher.Start();

  // A 640 x 480 frame as the USB camera delivers it.
  std::vector<std::uint8_t> pixels(640 * 480);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
  auto* frame = new CCameraImage();
  frame->AddRef();
  frame->SetPixels(640, 480, 8, 640, pixels.data(), std::uint32_t(pixels.size()), 1);

  const int flood = 20000;
  const int single = 2000;
  const int direct = 200000;

  // Warm-up.
  for (int i = 0; i < 200; ++i) dispatcher.QueueImage(frame, device->GetInstance());
  if (!WaitForResults(view, 200, 30)) {
    std::printf("warm-up did not complete\n");
    return 1;
  }

  // Flood: frames queued as fast as the driver side can.
  view.results = 0;
  view.decodeMs.clear();
  auto start = Clock::now();
  for (int i = 0; i < flood; ++i) dispatcher.QueueImage(frame, device->GetInstance());
  if (!WaitForResults(view, flood, 120)) {
    std::printf("flood did not complete: %ld of %d results\n", view.results, flood);
    return 1;
  }
  const double floodSeconds = Seconds(start, Clock::now());

  // Flood again with the camera turned a quarter: every frame is copied turned.
  camera.orientation = 1;
  view.results = 0;
  start = Clock::now();
  const int turnedFlood = 5000;
  for (int i = 0; i < turnedFlood; ++i) dispatcher.QueueImage(frame, device->GetInstance());
  if (!WaitForResults(view, turnedFlood, 120)) {
    std::printf("turned flood did not complete: %ld of %d results\n", view.results, turnedFlood);
    return 1;
  }
  const double turnedSeconds = Seconds(start, Clock::now());
  camera.orientation = 0;

  // One frame at a time: queue, wait for its result record.
  view.results = 0;
  view.decodeMs.clear();
  start = Clock::now();
  for (int i = 0; i < single; ++i) {
    dispatcher.QueueImage(frame, device->GetInstance());
    if (!WaitForResults(view, i + 1, 10)) {
      std::printf("single frame %d did not complete\n", i);
      return 1;
    }
  }
  const double singleSeconds = Seconds(start, Clock::now());
  const double queueToResultMs = Median(view.decodeMs);

  // The reader called directly on the same frame, with a work item per call as the
  // queue makes one.
  TrivialReader reader;
  start = Clock::now();
  long passed = 0;
  for (int i = 0; i < direct; ++i) {
    auto item = std::make_unique<CQueuedImage>(frame, 1, 1, 0);
    CInspectionResult work(std::move(item), 1);
    if (auto r = reader.Execute(*work.queuedImage, work); r && r->pass) ++passed;
  }
  const double directSeconds = Seconds(start, Clock::now());

  const double floodPerFrameUs = floodSeconds / flood * 1e6;
  const double singlePerFrameUs = singleSeconds / single * 1e6;
  const double directPerFrameUs = directSeconds / direct * 1e6;
  std::printf("image road, one camera, one trivial reader, 640 x 480 frames\n");
  std::printf("  flood:   %d frames in %.3f s = %.0f frames/s (%.2f us per frame)\n", flood, floodSeconds,
              flood / floodSeconds, floodPerFrameUs);
  std::printf("  turned:  %d frames turned 90 degrees in %.3f s = %.0f frames/s (%.2f us per frame)\n", turnedFlood,
              turnedSeconds, turnedFlood / turnedSeconds, turnedSeconds / turnedFlood * 1e6);
  std::printf("  single:  %d frames one at a time in %.3f s = %.0f frames/s (%.2f us round trip)\n", single,
              singleSeconds, single / singleSeconds, singlePerFrameUs);
  std::printf("  median queue-to-result time of a single frame: %.3f ms\n", queueToResultMs);
  std::printf("  direct:  %.3f us per reader call (%ld passed)\n", directPerFrameUs, passed);
  std::printf("  overhead per frame over the direct call: %.2f us (flood), %.2f us (single)\n",
              floodPerFrameUs - directPerFrameUs, singlePerFrameUs - directPerFrameUs);

  dispatcher.Stop();
  camera.StopDecoding(false);
  frame->Release();
  app.WithdrawView(&view);
  return 0;
}

// End-to-end frame rate of a 2K line-scan network camera: the simulated camera on
// loopback is discovered, connected and started like a real one, and streams 2048 x 1800
// frames as fast as it can over the reliable UDP stream; each complete image becomes a
// camera image and goes to the image dispatcher, as the program's line-scan callback does.
// Runs with 0 % and 1 % of the data packets dropped (seeded); prints frames/s, MB/s,
// frames lost or damaged and the NAK load.
//
//   network_camera_bench [frames] [seed]     (default 300 frames per run)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cameras/ImageDispatcher.h"
#include "cameras/network/GigELineScanDevice.h"
#include "cameras/network/GigEManager.h"
#include "cameras/network/UdpStream.h"
#include "peers/SimNetworkCamera.h"
#include "vision/CameraImage.h"

namespace {
constexpr int kWidth = 2048;

// Runs the event loop (the control link lives on it) until the condition holds.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!cond()) {
    if (deadline.hasExpired()) return cond();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}
constexpr int kHeight = 1800;

struct Road {
  CImageDispatcher* dispatcher = nullptr;
  std::vector<QByteArray> frames;
  std::atomic<uint64_t> good{0}, damaged{0}, connected{0};
  std::atomic<int64_t> firstUs{0}, lastUs{0};
  CGigECameraDevice* device = nullptr;

  static int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static void Callback(CGigECameraEvent& e, void* user) {
    auto* self = static_cast<Road*>(user);
    if (e.kind == CGigECameraEvent::KIND_CONNECTION) {
      if (e.connected) {
        self->device = e.device;
        ++self->connected;
      } else {
        delete e.device;
      }
      return;
    }
    if (e.kind != CGigECameraEvent::KIND_IMAGE || !e.pixels) return;
    const QByteArray& expected = self->frames[size_t(e.sequenceNumber < 0 ? 255 : e.sequenceNumber) % self->frames.size()];
    const bool whole = e.width == kWidth && e.height == kHeight &&
                       std::memcmp(e.pixels.get(), expected.constData(), size_t(expected.size())) == 0;
    (whole ? self->good : self->damaged)++;
    CCameraImage* image = (new CCameraImage)->AddRef();
    if (image->SetPixelsAdopt(e.width, e.height, 8, e.width, std::move(e.pixels)))
      self->dispatcher->QueueImage(image, e.cameraNumber);
    image->Release();
    const int64_t now = NowUs();
    int64_t zero = 0;
    self->firstUs.compare_exchange_strong(zero, now);
    self->lastUs = now;
  }
};

void RunOnce(double drop, int frames, uint64_t seed, int index) {
  Road road;
  CImageDispatcher dispatcher;
  dispatcher.Start();
  road.dispatcher = &dispatcher;
  // Frames cycle through 256 sequence numbers; each frame differs from the others.
  for (int i = 0; i < 4; ++i) {
    QByteArray f(kWidth * kHeight, '\0');
    for (int p = 0; p < f.size(); ++p) f[p] = char((p * 31 + i * 97 + p / kWidth) & 0xFF);
    road.frames.push_back(f);
  }
  CGigELineScanDevice::SetGigELineScanEventCallback(&Road::Callback, &road);

  QTemporaryDir folder;
  const QString address = QStringLiteral("127.0.19.%1").arg(200 + index);
  QFile ini(QDir(folder.path()).filePath(QStringLiteral("IoSetup.ini")));
  if (!ini.open(QIODevice::WriteOnly) || ini.write("[GigE Cameras]\r\nIP.1=" + address.toLatin1() + "\r\n") <= 0) return;
  ini.close();
  CGigEManager manager;
  const uint16_t port = zvtest::SimNetworkCamera::FreePort();
  manager.SetPort(port);
  manager.Start(ini.fileName());

  zvtest::SimNetworkCameraConfig config;
  config.address = address;
  config.discoveryPort = port;
  config.kind = '3';
  config.width = kWidth;
  config.height = kHeight;
  config.frameIntervalMs = 0;
  config.maxFrames = frames;
  config.faults.drop = drop;
  config.faults.seed = seed;
  // The sequence number of an image is its frame number's low byte: frames are sent in
  // turn, so frame n is frames[n % 4] exactly when 256 is a multiple of 4.
  config.frames = road.frames;
  zvtest::SimNetworkCamera camera(config);
  camera.Start();
  if (!WaitUntil([&] { return road.connected.load() == 1; }, 10000)) {
    std::printf("  camera not connected\n");
    return;
  }
  road.device->SetTriggerMode(1);
  road.device->Start();
  WaitUntil([&] { return road.good + road.damaged >= uint64_t(frames) ||
                           (camera.FramesSent() >= uint64_t(frames) && Road::NowUs() - road.lastUs.load() > 2000000); },
                    600000);
  WaitUntil([&] { return road.good + road.damaged >= uint64_t(frames); }, 3000);
  const double seconds = double(road.lastUs - road.firstUs) / 1e6;
  const uint64_t received = road.good + road.damaged;
  const double fps = received > 1 ? double(received - 1) / seconds : 0;
  const CUdpStreamStats stats = road.device->Stream()->GetStats();
  std::printf("  drop %4.1f %%: %5.1f frames/s  %6.1f MB/s  sent %llu  whole %llu  damaged %llu  lost %llu  "
              "NAK packets asked %u (%.0f/s)\n",
              drop * 100, fps, fps * kWidth * kHeight / 1e6, (unsigned long long)camera.FramesSent(),
              (unsigned long long)road.good.load(), (unsigned long long)road.damaged.load(),
              (unsigned long long)(camera.FramesSent() - received), stats.naksSent,
              seconds > 0 ? stats.naksSent / seconds : 0.0);
  road.device->Stop();
  camera.Stop();
  manager.Stop();
  CGigELineScanDevice::SetGigELineScanEventCallback(nullptr, nullptr);
  dispatcher.Stop();
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::printf("2K line-scan camera, %d frames of %d x %d per run (target: 25 frames/s, no frame lost)\n", frames,
              kWidth, kHeight);
  RunOnce(0.0, frames, seed, 0);
  RunOnce(0.01, frames, seed, 1);
  CUdpStream::ShutdownGigETransport();
  return 0;
}

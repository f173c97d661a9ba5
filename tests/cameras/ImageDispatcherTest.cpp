// The image dispatcher: frames of unknown devices dropped and previews posted, frames
// of busy free-running cameras dropped only with throttling on, the busy flag cleared
// when the queue refuses an image or a reader abandons it, the lock order (application
// lock, lighting, geometry, queue), lighting applied to the turned image, frame rates,
// images of cameras that do not decode posted to the view, and stopping.
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <thread>

#include "CameraTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "cameras/ImageDispatcher.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "inspection/InspectionQueue.h"
#include "support/TestSupport.h"

using namespace cameratest;
using queuetest::MakeImage;
using queuetest::ReadCall;
using queuetest::ReadLog;

namespace {

constexpr int kSentinel = 900001;  // a previewed instance that no job camera has

class TestHost : public IImageDispatcherHost {
 public:
  CCamera* FindCameraByInstance(int instance) override {
    auto it = cameras.find(instance);
    return it == cameras.end() ? nullptr : it->second;
  }
  bool IsClosing() override { return closing; }
  bool IsThrottleInternalDecodes() override { return throttle; }

  std::map<int, CCamera*> cameras;
  std::atomic<bool> closing{false};
  std::atomic<bool> throttle{true};
};

// True while another thread holds the application lock.
bool AppLockHeldElsewhere() {
  if (CAppLock::Mutex().try_lock()) {
    CAppLock::Mutex().unlock();
    return false;
  }
  return true;
}

struct DispatcherFixture : ::testing::Test {
  CSettings settings;
  ReadLog log;
  KovAppCore app;
  RecordingView view;
  TestHost host;
  std::unique_ptr<CUsbCamera> camera;
  TestDevice* device = nullptr;
  TestTool* tool = nullptr;
  std::unique_ptr<CImageDispatcher> dispatcher;

  void SetUp() override {
    app.PublishView(&view);
    dispatcher = std::make_unique<CImageDispatcher>();
    dispatcher->SetHost(&host);
    dispatcher->SetPreviewInstance(kSentinel);
    ASSERT_TRUE(dispatcher->Start());
  }
  void TearDown() override {
    dispatcher.reset();
    camera.reset();
    app.WithdrawView(&view);
  }
  // A job camera with a device and, when withTool, one scripted tool and decoding on.
  void MakeCamera(int triggerMode, bool withTool = true) {
    camera = std::make_unique<CUsbCamera>(settings);
    camera->number = 1;
    camera->triggerMode = triggerMode;
    device = new TestDevice();
    camera->AttachDevice(device);
    if (withTool) {
      auto t = std::make_unique<TestTool>(QStringLiteral("A"), settings, log);
      tool = t.get();
      camera->tools.push_back(std::move(t));
    }
    host.cameras[device->GetInstance()] = camera.get();
  }
  void StartDecoding() { camera->StartDecoding(); }
  int Instance() const { return device->GetInstance(); }
  void Queue(int sequence, int instance, int width = 32, int height = 24, int value = 100) {
    CCameraImage* image = MakeImage(sequence, width, height, value);
    dispatcher->QueueImage(image, instance);
    image->Release();
  }
  // Every frame queued before this one has been handled when it returns true.
  bool Flush() {
    const size_t before = PreviewCount();
    Queue(-7, kSentinel);
    return zvtest::WaitUntil([&] { return PreviewCount() > before; });
  }
  size_t PreviewCount() const {
    size_t n = 0;
    for (const ViewRecord& r : view.records)
      if (r.type == int(WM_CAM_NEW_IMAGE) && r.preview) ++n;
    return n;
  }
};

TEST_F(DispatcherFixture, FrameOfAnUnknownDeviceIsDroppedAndAPreviewGoesToTheView) {
  MakeCamera(1);
  StartDecoding();
  CCameraImage* image = MakeImage(3);
  dispatcher->QueueImage(image, 4242);
  ASSERT_TRUE(Flush());
  ASSERT_EQ(view.records.size(), 1u);  // only the preview, nothing for the unknown frame
  EXPECT_EQ(view.records[0].instance, kSentinel);
  EXPECT_TRUE(view.records[0].preview);
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return image->GetRefCount() == 1; }));
  image->Release();
}

TEST_F(DispatcherFixture, FramesAreDroppedWhileTheApplicationIsClosing) {
  MakeCamera(1);
  StartDecoding();
  host.closing = true;
  CCameraImage* image = MakeImage(1);
  dispatcher->QueueImage(image, Instance());
  // Handled (and dropped) once the dispatcher has let go of its reference.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return image->GetRefCount() == 1; }));
  host.closing = false;
  ASSERT_TRUE(Flush());
  EXPECT_EQ(camera->frameCount, 0);
  EXPECT_EQ(log.Count(), 0u);
  image->Release();
}

struct ThrottleCase {
  bool throttle;
  int triggerMode;
  size_t inspected;  // of three frames, the first still being read while two more come
};

TEST_F(DispatcherFixture, BusyFreeRunningCamerasAreThrottledOnlyWhenTheSettingSaysSo) {
  const ThrottleCase cases[] = {{true, 0, 1}, {true, 1, 3}, {false, 0, 3}, {false, 1, 3}};
  for (const ThrottleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "throttle " << c.throttle << " trigger " << c.triggerMode);
    log.calls.clear();
    host.cameras.clear();
    host.throttle = c.throttle;
    MakeCamera(c.triggerMode);
    tool->gated = true;
    StartDecoding();
    log.CloseGate();
    Queue(1, Instance());
    ASSERT_TRUE(log.WaitUntilWaitingInGate(1));
    EXPECT_TRUE(camera->busy.load());
    Queue(2, Instance());
    Queue(3, Instance());
    ASSERT_TRUE(Flush());
    EXPECT_EQ(size_t(camera->GetQueue().PendingCount()), c.inspected - 1);
    log.OpenGate();
    ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == c.inspected; }));
    EXPECT_EQ(camera->frameCount, 3);
    camera.reset();
  }
}

TEST_F(DispatcherFixture, AbandonedImageClearsBusySoTheNextFrameIsInspected) {
  host.throttle = true;
  MakeCamera(0);
  tool->failSequences = {1};
  StartDecoding();
  Queue(1, Instance());
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 1; }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !camera->busy.load(); }));
  Queue(2, Instance());
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 2; }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.Count(int(WM_CAM_DECODE_RESULT)) == 1; }));
  EXPECT_EQ(view.Of(int(WM_CAM_DECODE_RESULT))[0].instance, Instance());
}

TEST_F(DispatcherFixture, RefusedImageClearsBusySoTheNextFrameIsInspected) {
  host.throttle = true;
  MakeCamera(0);
  StartDecoding();
  {
    // The queue's mutex is held past the submit time-out: the queue refuses the image.
    std::lock_guard<std::timed_mutex> held(camera->GetQueue().GetQueueMutex());
    Queue(1, Instance());
    ASSERT_TRUE(Flush());
  }
  EXPECT_FALSE(camera->busy.load());
  EXPECT_EQ(log.Count(), 0u);
  Queue(2, Instance());
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 1; }));
  EXPECT_EQ(log.Calls()[0].sequence, 2);
}

TEST_F(DispatcherFixture, CalibrationLocksAreTakenUnderTheApplicationLockBeforeTheQueue) {
  MakeCamera(1);
  StartDecoding();

  camera->lightCalibration.mutex.lock();
  Queue(1, Instance());
  // The dispatcher waits for the lighting lock while it holds the application lock;
  // it holds neither the geometry lock nor the queue's mutex yet, and nothing is queued.
  ASSERT_TRUE(zvtest::WaitUntil(AppLockHeldElsewhere));
  EXPECT_TRUE(camera->geoCalibration.mutex.try_lock());
  camera->geoCalibration.mutex.unlock();
  EXPECT_EQ(camera->GetQueue().PendingCount(), 0);
  EXPECT_EQ(log.Count(), 0u);
  camera->lightCalibration.mutex.unlock();
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 1; }));

  camera->geoCalibration.mutex.lock();
  Queue(2, Instance());
  ASSERT_TRUE(zvtest::WaitUntil(AppLockHeldElsewhere));
  EXPECT_EQ(camera->GetQueue().PendingCount(), 0);
  EXPECT_EQ(log.Count(), 1u);
  camera->geoCalibration.mutex.unlock();
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 2; }));
}

TEST_F(DispatcherFixture, LightingIsAppliedToTheImageTurnedToTheCamerasOrientation) {
  MakeCamera(1);
  camera->orientation = 1;
  // Reference of the turned size (24 x 32): the first group of four pixels is half as
  // bright as the centre, so its gain is 2.
  CCameraImage* reference = MakeImage(0, 24, 32, 100);
  for (int x = 0; x < 4; ++x) reference->GetPixels()[x] = 50;
  ASSERT_TRUE(camera->lightCalibration.calibration.BuildFromImage(*reference));
  reference->Release();
  camera->lightCalibration.enabled = true;
  StartDecoding();

  Queue(1, Instance(), 32, 24, 40);
  ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == 1; }));
  const ReadCall call = log.Calls()[0];
  EXPECT_EQ(call.width, 24);
  EXPECT_EQ(call.height, 32);
  EXPECT_EQ(call.firstPixel, 80);
}

TEST_F(DispatcherFixture, CameraThatDoesNotDecodeGetsItsTurnedImagePostedAndATraceLine) {
  MakeCamera(1, false);
  camera->orientation = 1;
  CDebugOptions options;
  options.enable = true;
  options.toLog = true;
  options.images = true;
  app.ApplyDebugOptions(options);
  Queue(5, Instance(), 32, 24);
  ASSERT_TRUE(Flush());
  const auto images = view.Of(int(WM_CAM_NEW_IMAGE));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].instance, Instance());
  EXPECT_FALSE(images[0].preview);
  EXPECT_EQ(images[0].imageSequence, 5);
  EXPECT_EQ(images[0].width, 24);
  EXPECT_EQ(images[0].height, 32);
  const auto traces = view.Of(int(WM_APP_LOG_COLOR));
  ASSERT_GE(traces.size(), 1u);
  EXPECT_TRUE(traces[0].text.startsWith(QStringLiteral("NewImage: instance_num=%1, seq=5, ts=").arg(Instance())))
      << traces[0].text.toStdString();
}

TEST_F(DispatcherFixture, FramesTheViewHasNotTakenYetAreSkippedNotQueued) {
  // A free-running camera that does not decode, and a view that falls behind: however
  // many frames come, one waits for the view; it gets the next frame once it took that.
  MakeCamera(1, false);
  camera->orientation = 2;  // the view gets turned copies: each frame queued comes back to us alone
  // Every frame handled, without running the event loop (the view takes nothing).
  auto handled = [](const std::vector<CCameraImage*>& images) {
    QDeadlineTimer deadline(zvtest::kPatientMs);
    auto done = [&] {
      for (CCameraImage* image : images)
        if (image->GetRefCount() != 1) return false;  // the dispatcher still holds it
      return true;
    };
    while (!done() && !deadline.hasExpired()) QThread::msleep(2);
    return done();
  };
  std::vector<CCameraImage*> frames;
  for (int i = 0; i < 20; ++i) {
    frames.push_back(MakeImage(i));
    dispatcher->QueueImage(frames.back(), Instance());
  }
  ASSERT_TRUE(handled(frames));
  zvtest::ProcessEvents();
  ASSERT_EQ(view.Count(int(WM_CAM_NEW_IMAGE)), 1u);
  EXPECT_EQ(view.Of(int(WM_CAM_NEW_IMAGE))[0].imageSequence, 0);

  frames.push_back(MakeImage(20));
  dispatcher->QueueImage(frames.back(), Instance());
  ASSERT_TRUE(handled(frames));
  zvtest::ProcessEvents();
  ASSERT_EQ(view.Count(int(WM_CAM_NEW_IMAGE)), 2u);
  EXPECT_EQ(view.Of(int(WM_CAM_NEW_IMAGE))[1].imageSequence, 20);
  for (CCameraImage* image : frames) image->Release();
}

TEST_F(DispatcherFixture, FrameRateIsMeasuredEveryFiftyNineFrames) {
  MakeCamera(1, false);
  CPerfTime start;
  camera->frameRateStamp = start;
  CPerfTime later;
  later.SetValue(start.GetValue() + 2'000'000'000LL);  // two seconds on
  for (int i = 0; i < 58; ++i) camera->CountFrame(later);
  EXPECT_EQ(camera->frameRate, -1);
  camera->CountFrame(later);
  EXPECT_EQ(camera->frameRate, 300);  // 60 frames over 2 seconds, times 10
  EXPECT_EQ(camera->frameCount, 0);

  // Through the dispatcher: 59 frames of the camera give it a measured rate.
  camera->frameRate = -1;
  camera->frameRateStamp = CPerfTime();
  for (int i = 0; i < 59; ++i) Queue(i, Instance());
  ASSERT_TRUE(Flush());
  EXPECT_GT(camera->frameRate, 0);
  EXPECT_EQ(camera->frameCount, 0);
}

TEST_F(DispatcherFixture, FramesBeforeStopAreHandledLaterOnesAreNotTaken) {
  MakeCamera(1, false);
  Queue(1, Instance());
  dispatcher->Stop();
  EXPECT_TRUE(dispatcher->IsStopped());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.Count(int(WM_CAM_NEW_IMAGE)) == 1; }));
  CCameraImage* image = MakeImage(2);
  dispatcher->QueueImage(image, Instance());
  EXPECT_EQ(image->GetRefCount(), 1);
  dispatcher->Stop();  // a second stop returns at once
  image->Release();
  zvtest::ProcessEvents();
  EXPECT_EQ(view.Count(int(WM_CAM_NEW_IMAGE)), 1u);
}

}  // namespace

// Camera events: USB device events turned into dispatcher images (only at stage 40 with
// a view, turned and inverted) and view records; the network error texts; the connect
// and removal handlers keeping the job and available camera lists in step; the driver
// version check once per run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <mutex>

#include "UsbTestSupport.h"
#include "cameras/CameraEvents.h"
#include "cameras/CameraKinds.h"
#include "cameras/CameraMessages.h"
#include "cameras/ImageDispatcher.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "support/TestSupport.h"
#include "vision/CameraImage.h"

using namespace usbtest;

namespace {

struct SeenRecord {
  int type = 0;
  int number = 0;
  QString text;
  std::vector<std::uint8_t> bytes;
  int serial = 0;
  QString path;
  int imageSequence = 0;
  std::uint32_t imageStamp = 0;
  int firstPixel = -1;
  int lastPixel = -1;
};

class SeenView : public QObject {
 public:
  bool event(QEvent* e) override {
    SeenRecord r;
    r.type = int(e->type());
    if (r.type == int(WM_CAM_ERROR)) {
      auto* m = static_cast<CTextMsg*>(e);
      r.number = m->number;
      r.text = m->text;
    } else if (r.type == int(WM_CAM_PING_RESPONSE)) {
      auto* m = static_cast<CPingReplyMsg*>(e);
      r.number = m->cameraNumber;
      r.bytes = m->bytes;
    } else if (r.type == int(WM_CAM_PING_LIST)) {
      auto* m = static_cast<CPingTimeMsg*>(e);
      r.serial = m->serialNumber;
      r.path = m->devicePath;
    } else if (r.type == int(WM_CAM_NEW_IMAGE)) {
      auto* m = static_cast<CNewImageMsg*>(e);
      if (CCameraImage* image = m->GetImage()) {
        r.imageSequence = image->GetSequenceNumber();
        r.imageStamp = image->GetTimeStamp();
        r.firstPixel = image->GetPixels()[0];
        r.lastPixel = image->GetPixels()[kUsbImageBytes - 1];
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(r);
    return true;
  }
  std::vector<SeenRecord> Of(int type) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<SeenRecord> out;
    for (const SeenRecord& r : records)
      if (r.type == type) out.push_back(r);
    return out;
  }
  std::mutex mutex;
  std::vector<SeenRecord> records;
};

class FakeHost : public ICameraEventHost, public IImageDispatcherHost {
 public:
  std::vector<CCamera*>& JobCameras() override { return jobs; }
  std::vector<CCamera*>& AvailableCameras() override { return available; }
  CImageDispatcher* Dispatcher() override { return dispatcher; }
  const CSettings& Settings() override { return settings; }
  bool IsClosing() override { return closing; }
  void SetCameraConnected(int index, bool connected, bool) override { engine.push_back({index, connected}); }
  void RefreshCamera(int index) override { refreshed.push_back(index); }
  void AvailableCamerasChanged(CCamera* camera) override { listened.push_back(camera); }
  void UpdateRunState() override { ++runStateUpdates; }
  CUsbProbeThread* ProbeThread() override { return nullptr; }
  // The dispatcher side: no job camera, so every frame goes to the view as a preview.
  CCamera* FindCameraByInstance(int) override { return nullptr; }
  bool IsThrottleInternalDecodes() override { return false; }

  ~FakeHost() override {
    for (CCamera* c : jobs) delete c;
    for (CCamera* c : available) delete c;
  }
  CSettings settings;
  std::vector<CCamera*> jobs, available, listened;
  std::vector<std::pair<int, bool>> engine;
  std::vector<int> refreshed;
  int runStateUpdates = 0;
  bool closing = false;
  CImageDispatcher* dispatcher = nullptr;
};

struct EventsFixture : ::testing::Test {
  FakeHost host;
  void SetUp() override {
    CameraEvents::SetHost(&host);
    CameraEvents::ResetDriverVersionCheck();
  }
  void TearDown() override { CameraEvents::SetHost(nullptr); }
};

TEST_F(EventsFixture, UsbFrameBecomesATurnedImageOnlyAtStageFortyWithAView) {
  KovAppCore app;
  SeenView view;
  CImageDispatcher dispatcher;
  dispatcher.SetHost(&host);
  host.dispatcher = &dispatcher;
  ASSERT_TRUE(dispatcher.Start());
  const int instance = 4242;
  dispatcher.SetPreviewInstance(instance);

  std::vector<std::uint8_t> pixels(kUsbImageBytes, 50);
  pixels[0] = 10;                   // first pixel sent
  pixels[kUsbImageBytes - 1] = 200;  // last pixel sent
  CUsbCameraEvent event;
  event.kind = CUsbCameraEvent::KIND_IMAGE;
  event.cameraNumber = instance;
  event.pixels = pixels.data();
  event.sequenceNumber = 17;
  event.timeStamp = 0xDEADBEEF;

  app.PublishView(&view);
  app.SetStage(30);
  CameraEvents::OnUsbCameraEvent(event);  // before start-up ended: dropped
  app.SetStage(40);
  app.WithdrawView(&view);
  CameraEvents::OnUsbCameraEvent(event);  // no view: dropped
  app.PublishView(&view);
  CameraEvents::OnUsbCameraEvent(event);
  // One frame at a time is on its way to the view: the next goes once it was taken.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.Of(int(WM_CAM_NEW_IMAGE)).size() == 1; }));
  event.invert = true;
  CameraEvents::OnUsbCameraEvent(event);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.Of(int(WM_CAM_NEW_IMAGE)).size() == 2; }));
  dispatcher.Stop();
  zvtest::ProcessEvents();
  const auto images = view.Of(int(WM_CAM_NEW_IMAGE));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].firstPixel, 200);  // turned by 180 degrees
  EXPECT_EQ(images[0].lastPixel, 10);
  EXPECT_EQ(images[0].imageSequence, 17);
  EXPECT_EQ(images[0].imageStamp, 0xDEADBEEFu);
  EXPECT_EQ(images[1].firstPixel, 255 - 200);  // and inverted
  EXPECT_EQ(images[1].lastPixel, 255 - 10);
  app.WithdrawView(&view);
}

TEST_F(EventsFixture, UsbErrorSnapAndTimeOutEventsBecomeViewRecords) {
  KovAppCore app;
  SeenView view;
  app.PublishView(&view);
  CUsbCameraEvent error;
  error.kind = CUsbCameraEvent::KIND_ERROR;
  error.cameraNumber = 5;
  error.text = "Error communicating with camera.";
  CameraEvents::OnUsbCameraEvent(error);
  const std::uint8_t reply[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  CUsbCameraEvent snap;
  snap.kind = CUsbCameraEvent::KIND_SNAP_REPLY;
  snap.cameraNumber = 6;
  snap.byteCount = 12;
  snap.bytes = reply;
  CameraEvents::OnUsbCameraEvent(snap);
  CUsbCameraEvent timeout;
  timeout.kind = CUsbCameraEvent::KIND_TRIGGER_TIMEOUT;
  timeout.serialNumber = 777;
  timeout.devicePath = "/sim/cam0.usbcam";
  CameraEvents::OnUsbCameraEvent(timeout);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.records.size() == 3; }));
  const auto errors = view.Of(int(WM_CAM_ERROR));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 5);
  EXPECT_EQ(errors[0].text, QStringLiteral("Error communicating with camera."));
  const auto pings = view.Of(int(WM_CAM_PING_RESPONSE));
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].number, 6);
  EXPECT_EQ(pings[0].bytes, std::vector<std::uint8_t>(reply, reply + 12));
  const auto lists = view.Of(int(WM_CAM_PING_LIST));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].serial, 777);
  EXPECT_EQ(lists[0].path, QStringLiteral("/sim/cam0.usbcam"));
  app.WithdrawView(&view);
}

TEST(CameraEventTexts, NetworkErrorCodes) {
  struct Case {
    int code;
    bool lineScan;
    const char* text;
  };
  const Case cases[] = {
      {0, false, "Ethernet link speed is not Gigabit"},
      {4, false, "Camera UDP timeout error"},
      {9, true, "Camera present with duplicate IP address"},
      {10, true, "Camera overrun - sensor before previous image sent"},
      {10, false, "Unknown error: 10"},
      {11, false, "Unknown error: 11"},
      {11, true, "Unknown error: 11"},
      {-1, false, "Unknown error: -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(CameraEvents::GigECommErrorText(c.code, c.lineScan), QString::fromLatin1(c.text)) << c.code;
}

struct ConnectFixture : EventsFixture {
  SimFolder sim;
  zvtest::ScriptedMessageBox boxes;
  zvtest::DebugOutputRecorder output;

  CUsbCameraDevice* NewDevice(int serial, const QString& path = QString()) {
    auto* device = new CUsbCameraDevice(path.isEmpty() ? sim.Camera().Path() : path);
    device->InitFromProbe(serial, 4, 0, 1, {});
    return device;
  }
  CUsbCamera* AddJobCamera(int serial, int number) {
    auto* camera = new CUsbCamera(host.settings);
    camera->serialNumber = serial;
    camera->number = number;
    camera->triggerMode = 1;
    host.jobs.push_back(camera);
    return camera;
  }
};

TEST_F(ConnectFixture, CameraOfTheJobGetsTheDeviceAndIsStarted) {
  AddJobCamera(99, 1);
  CUsbCamera* job = AddJobCamera(1234, 2);
  CUsbCameraDevice* device = NewDevice(1234);
  CameraEvents::OnUsbCameraConnected(device);
  EXPECT_EQ(job->GetDevice(), device);
  EXPECT_TRUE(host.available.empty());
  EXPECT_EQ(host.engine, (std::vector<std::pair<int, bool>>{{1, true}}));
  EXPECT_EQ(host.refreshed, std::vector<int>{1});
  EXPECT_TRUE(device->IsExternalThreadRunning());  // configured and started in trigger mode
  EXPECT_TRUE(output.Contains(QStringLiteral("Camera connected. Serial #: 1234, Firmware version: 4.0.1")));

  // Removal: the job camera loses its device and the loss is an error.
  host.engine.clear();
  CameraEvents::OnCameraDeviceRemoval(sim.Camera().Path().toUpper());
  EXPECT_EQ(job->GetDevice(), nullptr);
  EXPECT_EQ(host.engine, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_TRUE(output.Contains(QStringLiteral("Camera 2 disconnected.")));
  EXPECT_EQ(host.jobs.size(), 2u);
}

TEST_F(ConnectFixture, UnknownCameraBecomesAvailableAndIsDeletedOnRemoval) {
  CUsbCamera* job = AddJobCamera(1, 1);
  CameraEvents::OnUsbCameraConnected(NewDevice(1234));
  ASSERT_EQ(host.available.size(), 1u);
  CCamera* available = host.available[0];
  EXPECT_EQ(static_cast<CUsbCamera*>(available)->serialNumber, 1234);
  EXPECT_FALSE(static_cast<CUsbCameraDevice*>(available->GetDevice())->IsCommandThreadRunning());
  EXPECT_EQ(host.listened, std::vector<CCamera*>{available});
  EXPECT_EQ(job->GetDevice(), nullptr);
  EXPECT_TRUE(host.engine.empty());

  CameraEvents::OnCameraDeviceRemoval(sim.Camera().Path());
  EXPECT_TRUE(host.available.empty());
  EXPECT_EQ(host.listened.size(), 2u);
  EXPECT_EQ(host.jobs.size(), 1u);
  EXPECT_FALSE(output.Contains(QStringLiteral("disconnected.")));
}

TEST_F(ConnectFixture, SecondProbeOfTheSamePathAddsNoSecondCamera) {
  CameraEvents::OnUsbCameraConnected(NewDevice(1234));
  CameraEvents::OnUsbCameraConnected(NewDevice(1234));
  EXPECT_EQ(host.available.size(), 1u);
  EXPECT_EQ(host.listened.size(), 1u);
}

TEST_F(ConnectFixture, ConnectWhileClosingDeletesTheDevice) {
  host.closing = true;
  CameraEvents::OnUsbCameraConnected(NewDevice(1234));
  EXPECT_TRUE(host.available.empty());
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ConnectFixture, DriverVersionIsCheckedOncePerRun) {
  sim.Camera().SetDriverVersion(QStringLiteral("3.9.0.0"));
  zvtest::SimUsbCamera second(sim.Folder(), QStringLiteral("cam1"), 2);
  CameraEvents::OnUsbCameraConnected(NewDevice(2, second.Path()));
  CameraEvents::OnUsbCameraConnected(NewDevice(1));
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts()[0], QStringLiteral("Unexpected camera driver: 3.9.0.0.\n\nExpected: 4.0.0.0"));
  EXPECT_TRUE(output.Contains(QStringLiteral("Camera driver version: 3.9.0.0")));
  EXPECT_TRUE(output.Contains(QStringLiteral("   Expected version: 4.0.0.0")));
  // Sorted by serial number.
  ASSERT_EQ(host.available.size(), 2u);
  EXPECT_EQ(static_cast<CUsbCamera*>(host.available[0])->serialNumber, 1);
  for (CCamera* c : host.available) delete c;  // before the second camera goes
  host.available.clear();
}

TEST_F(ConnectFixture, CurrentDriverPassesSilently) {
  sim.Camera().SetDriverVersion(QStringLiteral("4.0.0.0"));
  CameraEvents::OnUsbCameraConnected(NewDevice(1));
  EXPECT_EQ(boxes.Count(), 0);
  EXPECT_TRUE(output.Contains(QStringLiteral("Camera driver version: 4.0.0.0")));
}

TEST_F(EventsFixture, AvailableListOrderIsUsbNetworkThenExternal) {
  CSettings settings;
  auto* external = new CExternalCamera(settings);
  auto* lineScan = new CGigELineScanCamera(settings);
  lineScan->serialNumber = 1;
  auto* area = new CGigEAreaCamera(settings);
  area->serialNumber = 5;
  auto* usbHigh = new CUsbCamera(settings);
  usbHigh->serialNumber = 900;
  auto* usbLow = new CUsbCamera(settings);
  usbLow->serialNumber = 3;
  std::vector<CCamera*> list = {external, lineScan, area, usbHigh, usbLow};
  CameraEvents::SortAvailableCameras(list);
  EXPECT_EQ(list, (std::vector<CCamera*>{usbLow, usbHigh, area, lineScan, external}));
  for (CCamera* c : list) delete c;
}

}  // namespace

// The image threads of the USB camera device against the simulated camera: free-running
// and triggered pictures with their requests, reports, sequence numbers and time stamps;
// Stop, also when the camera ignores the stop request or has vanished; the trigger
// time-out event; a camera vanishing in the middle of a picture and coming back.
#include <gtest/gtest.h>

#include "UsbTestSupport.h"
#include "support/TestSupport.h"

using namespace usbtest;

namespace {

struct ImageFixture : ::testing::Test {
  SimFolder sim;
  EventRecorder events;
  std::unique_ptr<CUsbCameraDevice> device;
  std::vector<QByteArray> frames;

  void SetUp() override {
    CUsbCameraDevice::SetFreeRunPauseMs(1);
    CUsbCameraDevice::SetTransferTimeoutMs(10000);
    for (int i = 0; i < 3; ++i) frames.push_back(NumberedFrame(i));
    sim.Camera().SetFrames(frames);
    device = std::make_unique<CUsbCameraDevice>(sim.Camera().Path());
    device->InitFromProbe(1234, 4, 0, 1, {});
  }
  void TearDown() override {
    device.reset();
    CUsbCameraDevice::SetFreeRunPauseMs(50);
    CUsbCameraDevice::SetTransferTimeoutMs(10000);
    if (sim.Camera().IsListening()) { EXPECT_TRUE(sim.Camera().Faults().isEmpty()) << sim.Camera().Faults().join('\n').toStdString(); }
  }
  bool AllStopped() const {
    return !device->IsCommandThreadRunning() && !device->IsInternalThreadRunning() && !device->IsExternalThreadRunning();
  }
  int Images() const { return events.Count(CUsbCameraEvent::KIND_IMAGE); }
};

TEST_F(ImageFixture, FreeRunDeliversEveryPictureInOrder) {
  device->SetInvertImages(true);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 4; }));
  device->Stop();
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(device->GetInternalThreadState(), 1000);
  EXPECT_EQ(device->GetCommandThreadState(), 1000);
  EXPECT_FALSE(device->HasInternalThreadError());
  const auto images = events.EventsOf(CUsbCameraEvent::KIND_IMAGE);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i].pixels, frames[i % 3]) << i;
    EXPECT_EQ(images[i].sequenceNumber, -1);
    EXPECT_EQ(images[i].timeStamp, 0u);
    EXPECT_TRUE(images[i].invert);
    EXPECT_EQ(images[i].cameraNumber, device->GetInstance());
  }
  const QByteArray request = QByteArray::fromHex("e0010000000000000000");
  const auto transfers = sim.Camera().CommandTransfers();
  ASSERT_GE(transfers.size(), 4u);
  for (const QByteArray& t : transfers) EXPECT_EQ(t, request);
  EXPECT_GE(device->GetInternalLoopCount(), 4);
  // No stop-trigger-wait request without a triggered thread.
  EXPECT_TRUE(sim.Camera().RequestsOf(0xF2).empty());
}

TEST_F(ImageFixture, TriggeredPicturesCarryTheReportsSequenceAndStamp) {
  device->SetTriggerMode(1);
  device->Start();
  ASSERT_TRUE(sim.Camera().FireTrigger(7, 0x01020304));
  ASSERT_TRUE(sim.Camera().FireTrigger(200, 0xA0B0C0D0));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() == 2 && sim.Camera().IsArmed(); }));
  device->Stop();
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(device->GetExternalThreadState(), 1200);  // ended by the camera's end report
  EXPECT_FALSE(device->HasExternalThreadError());
  const auto images = events.EventsOf(CUsbCameraEvent::KIND_IMAGE);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].sequenceNumber, 7);
  EXPECT_EQ(images[0].timeStamp, 0x01020304u);
  EXPECT_EQ(images[0].pixels, frames[0]);
  EXPECT_EQ(images[1].sequenceNumber, 200);
  EXPECT_EQ(images[1].timeStamp, 0xA0B0C0D0u);
  EXPECT_EQ(images[1].pixels, frames[1]);
  QByteArray arm(64, '\0');
  arm[0] = char(0xE4);
  arm[1] = 1;
  for (const QByteArray& t : sim.Camera().CommandTransfers()) EXPECT_EQ(t, arm);
  EXPECT_EQ(sim.Camera().RequestsOf(0xF2).size(), 1u);
  EXPECT_TRUE(events.EventsOf(CUsbCameraEvent::KIND_TRIGGER_TIMEOUT).empty());
}

TEST_F(ImageFixture, ArmNotAcceptedRaisesOneTimeOutAndEndsTheThread) {
  CUsbCameraDevice::SetTransferTimeoutMs(200);
  sim.Camera().SetAcceptCommands(false);
  device->SetTriggerMode(1);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsExternalThreadRunning(); }));
  EXPECT_EQ(device->GetExternalThreadState(), 1050);
  const auto timeouts = events.EventsOf(CUsbCameraEvent::KIND_TRIGGER_TIMEOUT);
  ASSERT_EQ(timeouts.size(), 1u);
  EXPECT_EQ(timeouts[0].serialNumber, 1234);
  EXPECT_EQ(timeouts[0].devicePath, sim.Camera().Path());
  device->Stop();
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(events.Count(CUsbCameraEvent::KIND_TRIGGER_TIMEOUT), 1);
  EXPECT_EQ(Images(), 0);
}

TEST_F(ImageFixture, FreeRunCameraThatSendsNoPictureEndsTheThreadAfterTheTimeLimit) {
  CUsbCameraDevice::SetTransferTimeoutMs(200);
  sim.Camera().SetSendPictures(false);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsInternalThreadRunning(); }));
  EXPECT_EQ(device->GetInternalThreadState(), 1040);
  EXPECT_EQ(sim.Camera().CommandTransfers().size(), 1u);  // not restarted
  device->Stop();
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(Images(), 0);
}

TEST_F(ImageFixture, StopEndsATriggeredThreadWhoseCameraIgnoresTheStopRequest) {
  sim.Camera().SetDropRequest(0xF2, true);
  device->SetTriggerMode(1);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Camera().IsArmed(); }));
  device->Stop();  // cancels the pending trigger report after its grace
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(device->GetExternalThreadState(), 1060);
}

TEST_F(ImageFixture, CameraVanishingInThePictureEndsTheFreeRunThread) {
  sim.Camera().VanishInNextPicture();
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsInternalThreadRunning(); }));
  EXPECT_EQ(device->GetInternalThreadState(), 1050);  // the rest of the picture did not come
  EXPECT_EQ(Images(), 0);                             // half a picture is never delivered
  device->Stop();
  EXPECT_TRUE(AllStopped());
}

TEST_F(ImageFixture, StopAfterTheCameraVanishedWhileWaitingForATrigger) {
  device->SetTriggerMode(1);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    return sim.Camera().IsArmed() && sim.Camera().Requests().size() == 6 && device->GetCommandThreadState() == 20;
  }));
  sim.Camera().Vanish();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsExternalThreadRunning(); }));
  EXPECT_EQ(device->GetExternalThreadState(), 1060);
  device->Stop();
  EXPECT_TRUE(AllStopped());
  // The triggered thread had ended, so no stop-trigger-wait request was tried.
  EXPECT_TRUE(events.EventsOf(CUsbCameraEvent::KIND_ERROR).empty());
}

TEST_F(ImageFixture, StopWhileTheVanishedCameraStillHoldsTheTriggerWait) {
  device->SetTriggerMode(1);
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    return sim.Camera().IsArmed() && sim.Camera().Requests().size() == 6 && device->GetCommandThreadState() == 20;
  }));
  // The camera stops answering altogether but its channels stay open.
  sim.Camera().SetDropRequest(0xF2, true);
  device->Stop();
  EXPECT_TRUE(AllStopped());
  EXPECT_EQ(device->GetCommandThreadState(), 1000);
  const auto errors = events.EventsOf(CUsbCameraEvent::KIND_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Error communicating with camera.\n   Command error (ioctl): f2")))
      << errors[0].text.toStdString();
}

TEST_F(ImageFixture, CameraPluggedInAgainDeliversToANewDevice) {
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 1; }));
  sim.Camera().Vanish();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsInternalThreadRunning(); }));
  device->Stop();
  device.reset();
  events.Clear();

  zvtest::SimUsbCamera& again = sim.Replug(1234);
  again.SetFrames({frames[2]});
  device = std::make_unique<CUsbCameraDevice>(again.Path());
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 2; }));
  EXPECT_EQ(events.EventsOf(CUsbCameraEvent::KIND_IMAGE)[0].pixels, frames[2]);
  device->Stop();
  EXPECT_TRUE(AllStopped());
}

TEST_F(ImageFixture, TriggerModeChangeOnARunningDeviceRestartsItsThreads) {
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 1; }));
  device->SetTriggerMode(1);
  EXPECT_FALSE(device->IsInternalThreadRunning());
  EXPECT_TRUE(device->IsExternalThreadRunning());
  EXPECT_TRUE(device->IsCommandThreadRunning());
  ASSERT_TRUE(sim.Camera().FireTrigger(3, 99));
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    const auto images = events.EventsOf(CUsbCameraEvent::KIND_IMAGE);
    return !images.empty() && images.back().sequenceNumber == 3;
  }));
  // The stored settings went out again at the restart (two starts: 2 x 6 requests).
  EXPECT_TRUE(zvtest::WaitUntil([&] { return sim.Camera().RequestsOf(0xE6).size() == 10; }));
}

// On a loaded machine the camera's channel threads lag behind the program: when a trigger
// change (or a restart in the same mode) starts the new image thread, the camera may still
// list the pipes of the thread that ended, and take up the new thread's pipes only later.
// The seam holds the camera in that state; the new thread must still get its pictures.
TEST_F(ImageFixture, TriggerChangeStreamsWhileTheCameraStillListsTheEndedThreadsPipes) {
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{1, 0}, Case{0, 0}, Case{0, 1}, Case{1, 1}}) {
    SCOPED_TRACE(testing::Message() << "trigger mode " << c.from << " to " << c.to);
    device = std::make_unique<CUsbCameraDevice>(sim.Camera().Path());
    events.Clear();
    device->SetTriggerMode(c.from);
    device->Start();
    // The first thread is running with its pipes open at the camera.
    if (c.from == 0) {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 1; }));
    } else {
      ASSERT_TRUE(sim.Camera().FireTrigger(1, 1));
      ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 1; }));
    }
    sim.Camera().SetLateDataChannels(true);
    device->SetTriggerMode(c.to);  // the old thread is joined when this returns
    const int before = Images();
    if (c.to == 0) {
      ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= before + 2 || !device->IsInternalThreadRunning(); }));
      EXPECT_GE(Images(), before + 2);
      EXPECT_TRUE(device->IsInternalThreadRunning()) << "state " << device->GetInternalThreadState();
    } else {
      EXPECT_TRUE(sim.Camera().FireTrigger(2, 2));
      ASSERT_TRUE(zvtest::WaitUntil([&] {
        const auto images = events.EventsOf(CUsbCameraEvent::KIND_IMAGE);
        return (!images.empty() && images.back().sequenceNumber == 2) || !device->IsExternalThreadRunning();
      }));
      EXPECT_TRUE(device->IsExternalThreadRunning()) << "state " << device->GetExternalThreadState();
      EXPECT_EQ(Images(), before + 1);
    }
    sim.Camera().SetLateDataChannels(false);
    device.reset();
  }
  device = std::make_unique<CUsbCameraDevice>(sim.Camera().Path());
}

TEST_F(ImageFixture, DeletingARunningDeviceStopsItsThreadsFirst) {
  device->Start();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Images() >= 1; }));
  device.reset();  // joins every thread; the sanitizer build catches any thread left behind
  const int count = Images();
  EXPECT_GE(count, 1);
  device = std::make_unique<CUsbCameraDevice>(sim.Camera().Path());
}

}  // namespace

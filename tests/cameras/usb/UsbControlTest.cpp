// The control requests of the USB camera device against the simulated camera, byte for
// byte: the setters' register writes and exposure request, the stored values sent at
// start, snap replies, the error texts of failed requests and the command thread's end
// after a register write that cannot reach the camera.
#include <gtest/gtest.h>

#include <functional>

#include "UsbTestSupport.h"
#include "support/TestSupport.h"

using namespace usbtest;

namespace {

QByteArray Req(std::initializer_list<int> bytes) {
  QByteArray r(64, '\0');
  int i = 0;
  for (int b : bytes) r[i++] = char(b);
  return r;
}

QString Hex(const std::vector<QByteArray>& list) {
  QStringList out;
  for (const QByteArray& r : list) out << QString::fromLatin1(r.left(8).toHex(' '));
  return out.join(QLatin1String(" | "));
}

struct ControlFixture : ::testing::Test {
  SimFolder sim;
  EventRecorder events;
  std::unique_ptr<CUsbCameraDevice> device;

  void SetUp() override {
    CUsbCameraDevice::SetFineExposureCutoff(29);
    device = std::make_unique<CUsbCameraDevice>(sim.Camera().Path());
    device->SetTriggerMode(1);  // the triggered thread only arms and waits
  }
  void TearDown() override {
    device->Stop();
    EXPECT_TRUE(sim.Camera().Faults().isEmpty()) << sim.Camera().Faults().join('\n').toStdString();
  }
  // Starts the device and waits until the start-up values are through.
  void StartQuiet() {
    device->Start();
    ASSERT_TRUE(zvtest::WaitUntil([&] { return sim.Camera().Requests().size() >= 6 && sim.Camera().IsArmed(); }));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return device->GetCommandThreadState() == 20; }));
    sim.Camera().ClearRequests();
  }
  bool WaitRequests(size_t n) { return zvtest::WaitUntil([&] { return sim.Camera().Requests().size() >= n; }); }
};

TEST_F(ControlFixture, SettersWhileRunningSendTheirRequestsByteForByte) {
  struct Case {
    const char* name;
    std::function<void(CUsbCameraDevice&)> set;
    std::vector<QByteArray> expected;
  };
  const std::vector<Case> cases = {
      {"exposure 300", [](CUsbCameraDevice& d) { d.SetExposure(300); },
       {Req({0xE6, 0x48, 11, 0x00, 12}), Req({0xF6, 0x01, 0x2C})}},
      {"exposure -100", [](CUsbCameraDevice& d) { d.SetExposure(-100); },
       {Req({0xE6, 0x48, 11, 0x00, 1}), Req({0xF6, 0xFF, 0x9C})}},
      {"exposure 5000", [](CUsbCameraDevice& d) { d.SetExposure(5000); },
       {Req({0xE6, 0x48, 11, 0x00, 177}), Req({0xF6, 0x13, 0x88})}},
      {"gain 0", [](CUsbCameraDevice& d) { d.SetGain(0); }, {Req({0xE6, 0x48, 53, 0x00, 16})}},
      {"gain 1", [](CUsbCameraDevice& d) { d.SetGain(1); }, {Req({0xE6, 0x48, 53, 0x00, 16})}},
      {"gain 20", [](CUsbCameraDevice& d) { d.SetGain(20); }, {Req({0xE6, 0x48, 53, 0x00, 35})}},
      {"gain 49", [](CUsbCameraDevice& d) { d.SetGain(49); }, {Req({0xE6, 0x48, 53, 0x00, 64})}},
      {"gain 200", [](CUsbCameraDevice& d) { d.SetGain(200); }, {Req({0xE6, 0x48, 53, 0x00, 64})}},
      {"companding on", [](CUsbCameraDevice& d) { d.SetCompanding(true); }, {Req({0xE6, 0x48, 28, 0x00, 3})}},
      {"companding off", [](CUsbCameraDevice& d) { d.SetCompanding(false); }, {Req({0xE6, 0x48, 28, 0x00, 2})}},
      {"vref 300", [](CUsbCameraDevice& d) { d.SetVRef(300); }, {Req({0xE6, 0x48, 44, 0x01, 0x2C})}},
      {"led on", [](CUsbCameraDevice& d) { d.SetEnableLed(true); }, {Req({0xE6, 0x48, 27, 0x00, 0})}},
      {"led off", [](CUsbCameraDevice& d) { d.SetEnableLed(false); }, {Req({0xE6, 0x48, 27, 0x00, 1})}},
      {"snap", [](CUsbCameraDevice& d) { d.RequestSnap(); }, {Req({0xE4})}},
  };
  StartQuiet();
  for (const Case& c : cases) {
    sim.Camera().ClearRequests();
    c.set(*device);
    ASSERT_TRUE(WaitRequests(c.expected.size())) << c.name;
    ASSERT_TRUE(zvtest::WaitUntil([&] { return device->PendingCommandCount() == 0 && device->GetCommandThreadState() == 20; }));
    EXPECT_EQ(Hex(sim.Camera().Requests()), Hex(c.expected)) << c.name;
    EXPECT_EQ(sim.Camera().Requests(), c.expected) << c.name;
  }
  EXPECT_TRUE(events.EventsOf(CUsbCameraEvent::KIND_ERROR).empty());
}

TEST_F(ControlFixture, SettersWhileStoppedAreKeptAndSentFirstAtStart) {
  device->SetExposure(300);
  device->SetGain(1);
  device->SetCompanding(true);
  device->SetVRef(7);
  device->SetEnableLed(false);
  EXPECT_EQ(device->PendingCommandCount(), 0);
  EXPECT_TRUE(sim.Camera().Requests().empty());

  device->Start();
  ASSERT_TRUE(WaitRequests(6));
  const std::vector<QByteArray> expected = {
      Req({0xE6, 0x48, 11, 0x00, 12}), Req({0xF6, 0x01, 0x2C}), Req({0xE6, 0x48, 53, 0x00, 16}),
      Req({0xE6, 0x48, 28, 0x00, 3}),  Req({0xE6, 0x48, 44, 0x00, 7}), Req({0xE6, 0x48, 27, 0x00, 1})};
  EXPECT_EQ(Hex(sim.Camera().Requests()), Hex(expected));
  EXPECT_EQ(device->GetExposure(), 300);
  EXPECT_EQ(device->GetGain(), 1);
}

TEST_F(ControlFixture, CutOffFromTheSettingsChangesTheExposureRegister) {
  CUsbCameraDevice::SetFineExposureCutoff(100);
  EXPECT_EQ(CUsbCameraDevice::ExposureRegisterValue(300), 15);  // (400 * 2) / 57 + 1
  CUsbCameraDevice::SetFineExposureCutoff(29);
  EXPECT_EQ(CUsbCameraDevice::ExposureRegisterValue(300), 12);
  EXPECT_EQ(CUsbCameraDevice::ExposureRegisterValue(-29), 1);
  EXPECT_EQ(CUsbCameraDevice::ExposureRegisterValue(-1000), 1);
}

TEST_F(ControlFixture, SnapReplyCarriesTwelveBytes) {
  StartQuiet();
  device->RequestSnap();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.Count(CUsbCameraEvent::KIND_SNAP_REPLY) == 1; }));
  const RecordedEvent e = events.EventsOf(CUsbCameraEvent::KIND_SNAP_REPLY)[0];
  EXPECT_EQ(e.cameraNumber, device->GetInstance());
  ASSERT_EQ(e.bytes.size(), 12);
  EXPECT_EQ(std::uint8_t(e.bytes[0]), 0);
  for (int i = 1; i < 12; ++i) EXPECT_EQ(std::uint8_t(e.bytes[i]), 0x10 + i);
  EXPECT_TRUE(events.EventsOf(CUsbCameraEvent::KIND_ERROR).empty());
}

TEST_F(ControlFixture, RefusedSnapReportsTheCameraStatusThenStillReplies) {
  sim.Camera().SetStatus(0xE4, 5);
  StartQuiet();
  device->RequestSnap();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.Count(CUsbCameraEvent::KIND_SNAP_REPLY) == 1; }));
  const auto all = events.Events();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2].kind, CUsbCameraEvent::KIND_ERROR);
  EXPECT_EQ(all[all.size() - 2].text, QStringLiteral("Error communicating with camera.\n   Command error (camera): e4 (5,5)"));
  EXPECT_EQ(std::uint8_t(all.back().bytes[0]), 5);
  EXPECT_TRUE(device->IsCommandThreadRunning());
}

TEST_F(ControlFixture, FailedSnapTransferIsReportedAndTheThreadGoesOn) {
  sim.Camera().SetDropRequest(0xE4, true);
  StartQuiet();
  device->RequestSnap();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return events.Count(CUsbCameraEvent::KIND_SNAP_REPLY) == 1; }));
  const auto errors = events.EventsOf(CUsbCameraEvent::KIND_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Error communicating with camera.\n   Command error (ioctl): e4 (")))
      << errors[0].text.toStdString();
  // The thread still takes commands.
  sim.Camera().ClearRequests();
  device->SetGain(3);
  ASSERT_TRUE(WaitRequests(1));
  EXPECT_EQ(sim.Camera().Requests()[0], Req({0xE6, 0x48, 53, 0x00, 18}));
}

TEST_F(ControlFixture, RegisterWriteToAVanishedCameraEndsTheCommandThread) {
  StartQuiet();
  sim.Camera().Vanish();
  device->SetGain(3);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !device->IsCommandThreadRunning(); }));
  EXPECT_EQ(device->GetCommandThreadState(), 1010);
  const auto errors = events.EventsOf(CUsbCameraEvent::KIND_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.startsWith(
      QStringLiteral("Error communicating with camera (SetCCDRegister).\n   Error opening EP0.\n   Cmd: 35\n   Last error: ")))
      << errors[0].text.toStdString();
  // Setters now only store; the next start sends them.
  device->SetGain(4);
  EXPECT_EQ(device->GetGain(), 4);
}

TEST_F(ControlFixture, FirmwareTextAndProbeValues) {
  CUsbCameraDevice d(QStringLiteral("/x"));
  std::array<std::uint8_t, 16> id{};
  id[0] = 9;
  d.InitFromProbe(4321, 4, 2, 300, id);
  EXPECT_EQ(d.GetFirmwareText(), QStringLiteral("4.2.300"));
  EXPECT_EQ(d.GetSerialNumber(), 4321);
  EXPECT_EQ(d.GetIdentifier()[0], 9);
  EXPECT_EQ(d.GetTypeCode(), 0);
}

}  // namespace

// The area-scan and 2K line-scan devices against the simulated camera: their command
// sequences, parameter limits, images assembled from the stream (also with packet loss),
// the control link's framing and errors, the status block and the background calibration.
#include <gtest/gtest.h>

#include <cstring>

#include "GigETestSupport.h"
#include "cameras/network/UdpStream.h"

using namespace gigetest;
using namespace GigE;
using zvtest::SimCommand;
using zvtest::SimNetworkCamera;
using zvtest::WaitUntil;

namespace {
struct Connected {
  EventRecorder events;
  ManagerFixture f;
  std::unique_ptr<SimNetworkCamera> camera;
  CGigECameraDevice* device = nullptr;

  bool Open(zvtest::SimNetworkCameraConfig config) {
    if (!f.Start("[GigE Cameras]\r\nIP.1=" + config.address.toLatin1() + "\r\n")) return false;
    config.discoveryPort = f.port;
    camera = std::make_unique<SimNetworkCamera>(config);
    if (!camera->Start()) return false;
    if (!WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; })) return false;
    device = f.manager->DeviceAt(0);
    return device != nullptr;
  }
  // Commands the camera received after the link's start-up (identify, 0x04, stream).
  std::vector<SimCommand> After(size_t skip) const {
    auto all = camera->Commands();
    return std::vector<SimCommand>(all.begin() + long(std::min(skip, all.size())), all.end());
  }
  ~Connected() {
    if (f.manager) f.manager->Stop();
  }
};

// Sends bytes on the camera's control link and lets the device take them on their own:
// they are written to the link, then read by the device (whose link lives on this thread)
// before anything sent after them arrives, however busy the machine.
void SendApart(Connected& c, const QByteArray& bytes) {
  c.camera->SendControl(bytes);
  ASSERT_TRUE(c.camera->WaitControlWritten());
  zvtest::ProcessEvents();
}

std::vector<std::array<uint32_t, 3>> Triples(const std::vector<SimCommand>& commands) {
  std::vector<std::array<uint32_t, 3>> out;
  for (const SimCommand& c : commands) out.push_back({c.command, c.first, c.second});
  return out;
}
}  // namespace

TEST(GigEAreaDevice, StartSendsSettingsInOrderAndImagesArriveWhole) {
  Connected c;
  auto config = c.f.CameraConfig(QStringLiteral("127.0.19.10"));
  config.frames = {PatternFrame(640, 480, 1), PatternFrame(640, 480, 2)};
  ASSERT_TRUE(c.Open(config));
  auto* d = static_cast<CGigEAreaDevice*>(c.device);
  ASSERT_TRUE(d->TableReady());
  const size_t skip = c.camera->Commands().size();
  CGigEAreaDevice::SetFreeRunPauseMs(20);
  d->SetExposure(120);
  d->SetImageWindow(41, 1, 640, 480);
  d->SetGain(1);
  d->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_IMAGE) >= 4; }));
  const std::vector<std::array<uint32_t, 3>> expected = {
      {0x0F, 120, 0},
      {0x0E, (41u << 16) | 1u, (640u << 16) | 480u},
      {0x08, 53, 16},
      {0x0F, 120, 0},
      {0x08, 53, 16},
      {0x08, 28, 2},
      {0x10, 1, 0},
      {0x08, 44, 4},
      {0x0E, (41u << 16) | 1u, (640u << 16) | 480u},
      {0x0C, 0, 0},
      {0x0A, 1, 20},
  };
  auto got = Triples(c.After(skip));
  got.resize(std::min(got.size(), expected.size()));
  EXPECT_EQ(got, expected);
  const auto images = c.events.Of(CGigECameraEvent::KIND_IMAGE);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].width, 640);
    EXPECT_EQ(images[i].height, 480);
    EXPECT_EQ(images[i].pixels, config.frames[i % 2]) << i;
    EXPECT_EQ(images[i].timeStamp, -1);  // free running
    EXPECT_EQ(images[i].sequenceNumber, int(i));
  }
  EXPECT_GE(d->GetImageCount(), 4u);
  d->Stop();
  EXPECT_TRUE(WaitUntil([&] { return !c.camera->Acquiring(); }));
}

TEST(GigEAreaDevice, ParametersClampedAndRangeChecked) {
  Connected c;
  ASSERT_TRUE(c.Open(c.f.CameraConfig(QStringLiteral("127.0.19.11"))));
  auto* d = static_cast<CGigEAreaDevice*>(c.device);
  const size_t skip = c.camera->Commands().size();
  d->SetGain(1);
  d->SetGain(60);
  d->SetGain(-5);
  d->SetGain(2147483647);
  d->SetVRef(9);  // out of range: stored, not sent
  d->SetVRef(7);
  d->SetCompanding(true);
  d->SetLedEnabled(false, true);
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Commands().size() >= skip + 7; }));
  const std::vector<std::array<uint32_t, 3>> expected = {{0x08, 53, 16}, {0x08, 53, 64}, {0x08, 53, 16}, {0x08, 53, 64},
                                                         {0x08, 44, 7},  {0x08, 28, 3},  {0x10, 0, 1}};
  EXPECT_EQ(Triples(c.After(skip)), expected);
  EXPECT_EQ(d->GetParameter(CGigEAreaDevice::P_VREF).value, 7);
}

TEST(GigEAreaDevice, NotGigabitNeverStarts) {
  Connected c;
  auto config = c.f.CameraConfig(QStringLiteral("127.0.19.12"));
  config.gigabit = false;
  ASSERT_TRUE(c.Open(config));
  EXPECT_FALSE(c.device->IsGigabitLink());
  const size_t skip = c.camera->Commands().size();
  c.device->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Commands().size() >= skip + 6; }));
  zvtest::WaitUntil([] { return false; }, 200);
  for (const SimCommand& cmd : c.After(skip)) {
    EXPECT_NE(cmd.command, 0x0Au);
    EXPECT_NE(cmd.command, 0x0Bu);
  }
  EXPECT_FALSE(c.device->IsStarted());
}

TEST(GigEControlLink, RepliesSplitAcrossSegmentsAndErrorReports) {
  Connected c;
  ASSERT_TRUE(c.Open(c.f.CameraConfig(QStringLiteral("127.0.19.13"))));
  // A status reply cut into three pieces, sent apart, is taken once and whole.
  const QByteArray status = SimNetworkCamera::Header(0x03, 0, 0x99, 4242);
  SendApart(c, status.left(5));
  SendApart(c, status.mid(5, 20));
  c.camera->SendControl(status.mid(25));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_STATUS) == 1; }));
  EXPECT_TRUE(c.events.Errors().empty());

  // A payload message whose payload trails in a later segment.
  QByteArray payload("report-bytes");
  SendApart(c, SimNetworkCamera::Header(0x07, 0, uint32_t(payload.size())));
  c.camera->SendControl(payload);
  c.camera->SendControl(SimNetworkCamera::Header(0x07, 0, 0x10000));  // low half 0: no payload
  c.camera->SendControl(SimNetworkCamera::Header(0x15, 0x3 | 0x40 | 0x200, 0));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_OTHER) == 2 && c.events.Errors().size() == 3; }));
  const auto other = c.events.Of(CGigECameraEvent::KIND_OTHER);
  EXPECT_EQ(other[0].payload, payload);
  EXPECT_EQ(other[1].second, 0u);
  EXPECT_EQ(c.events.Errors(), (std::vector<int>{3, 4, 10}));

  // Garbage: one error per run of bad headers; the link goes on with the next message.
  c.events.Clear();
  QByteArray bad = SimNetworkCamera::Header(0x03, 0, 0);
  bad[8] = 36;
  c.camera->SendControl(bad);
  ASSERT_TRUE(WaitUntil([&] { return c.events.Errors().size() == 1; }));
  SendApart(c, bad);
  EXPECT_EQ(c.events.Errors(), std::vector<int>{1});
  c.camera->SendControl(status);
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_STATUS) == 1; }));
}

TEST(GigELineScanDevice, SettingsBlockStatusBlockAndTriggeredImagesWithLoss) {
  Connected c;
  auto config = c.f.CameraConfig(QStringLiteral("127.0.19.14"), '3');
  config.width = 2048;
  config.height = 300;
  config.frames = {PatternFrame(2048, 300, 5), PatternFrame(2048, 300, 6), PatternFrame(2048, 300, 7)};
  config.faults.drop = 0.01;
  config.faults.seed = 19;
  ASSERT_TRUE(c.Open(config));
  auto* d = static_cast<CGigELineScanDevice*>(c.device);
  CCameraDevice::LineScanSettings s;
  s.distanceToSensor = 3;
  s.numScanLines = 300;
  s.startPixel = 10;
  s.numPixels = 2048;
  s.exposure = 12;
  s.encoderMultiplier = 2;
  s.enableHardwareCalibration = true;
  s.invertSensor = true;
  d->SetLineScanSettings(s);
  d->SetTriggerMode(1);
  const size_t skip = c.camera->Commands().size();
  d->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_IMAGE) >= 12; }));
  const auto sent = c.After(skip);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, 0x0Eu);
  ASSERT_EQ(sent[0].payload.size(), 52);
  const uint32_t words[13] = {3, 300, 30, 2048, 12, 1, 2, 1, 0, 1700, 240, 50, 10};
  for (int i = 0; i < 13; ++i)
    EXPECT_EQ(GetLe32(reinterpret_cast<const uint8_t*>(sent[0].payload.constData()) + 4 * i), words[i]) << i;
  EXPECT_EQ(sent[1].command, 0x0Bu);
  for (const Recorded& image : c.events.Of(CGigECameraEvent::KIND_IMAGE)) {
    ASSERT_EQ(image.width, 2048);
    ASSERT_EQ(image.height, 300);
    EXPECT_EQ(image.pixels, config.frames[size_t(image.sequenceNumber) % 3]);
    EXPECT_GE(image.timeStamp, 0);  // triggered: the camera's time
  }
  EXPECT_GT(d->Stream()->GetStats().naksSent, 0u);
  EXPECT_TRUE(d->FormatUdpStatistics(false).startsWith(QStringLiteral("UDP Sent               : 0\r\n")));

  bool fresh = true;
  d->GetStatusBlock(fresh);
  EXPECT_FALSE(fresh);
  d->RequestStatusBlock();
  ASSERT_TRUE(WaitUntil([&] {
    bool n = false;
    d->GetStatusBlock(n);
    return n;
  }));
  const QString text = d->FormatStatusBlock();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Sequence               : 1\r\nTimestamp              : 2\r\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("Black Value            : 32\r\n")));
  d->Stop();
}

TEST(GigELineScanDevice, FirmwareOneZeroZeroGetsShortBlock) {
  Connected c;
  auto config = c.f.CameraConfig(QStringLiteral("127.0.19.15"), '3');
  config.firmware = 0x10000;
  ASSERT_TRUE(c.Open(config));
  const size_t skip = c.camera->Commands().size();
  c.device->SetTriggerMode(0);
  c.device->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Commands().size() >= skip + 3; }));
  const auto sent = c.After(skip);
  EXPECT_EQ(sent[0].command, 0x0Cu);
  EXPECT_EQ(sent[1].command, 0x0Eu);
  EXPECT_EQ(sent[1].payload.size(), 40);
  EXPECT_EQ(Triples({sent[2]})[0], (std::array<uint32_t, 3>{0x0A, 1, 50}));
}

TEST(GigELineScanCalibration, GainsAndMessages) {
  std::array<uint8_t, 2048> gains{};
  // Background 140 everywhere: unity gains, only the summary line.
  std::vector<uint8_t> flat(2048 * 20, 140);
  EXPECT_EQ(CGigELineScanDevice::ComputeCalibration(flat.data(), 2048, 20, 240, 1.0, gains),
            QStringLiteral("Most frequent intensity: 140. Background: 140."));
  EXPECT_EQ(gains[0], 128);  // 128.5 truncated

  // A background of 138, 139, 141 and 142 (mean 140) with column 5 at 120.
  std::vector<uint8_t> img(2048 * 20);
  const uint8_t cycle[4] = {138, 139, 141, 142};
  for (size_t i = 0; i < img.size(); ++i) img[i] = cycle[(i % 2048) % 4];
  for (int line = 0; line < 20; ++line) img[size_t(line) * 2048 + 5] = 120;
  EXPECT_EQ(CGigELineScanDevice::ComputeCalibration(img.data(), 2048, 20, 240, 1.0, gains),
            QStringLiteral("Most frequent intensity: 138. Background: 140."));
  EXPECT_EQ(gains[5], 149);
  EXPECT_EQ(gains[4], 130);
  EXPECT_EQ(gains[2], 127);

  // Too dark: only that text, table all 128.
  std::vector<uint8_t> dark(2048 * 20, 79);
  EXPECT_TRUE(CGigELineScanDevice::ComputeCalibration(dark.data(), 2048, 20, 240, 1.0, gains)
                  .startsWith(QStringLiteral("The captured image is too dark")));
  EXPECT_TRUE(std::all_of(gains.begin(), gains.end(), [](uint8_t g) { return g == 128; }));

  // A background above 150 is warned of; pixels above the clamp level count as 0, so a
  // column of them is out of range.
  std::vector<uint8_t> bright(2048 * 10);
  for (size_t i = 0; i < bright.size(); ++i) bright[i] = (i % 2048) % 2 ? 161 : 160;
  for (int line = 0; line < 10; ++line) bright[size_t(line) * 2048 + 9] = 250;
  const QString msg = CGigELineScanDevice::ComputeCalibration(bright.data(), 2048, 10, 240, 1.0, gains);
  EXPECT_TRUE(msg.startsWith(QStringLiteral("The background has a significant number of pixels above 150 at 160.")));
  EXPECT_TRUE(msg.endsWith(QStringLiteral("Calibration cannot be done on 1 pixels because they are not within the range "
                                          "of the background.")));

  // Half the lines above T is in range; one fewer is not.
  for (int aboveLines : {500, 499}) {
    std::vector<uint8_t> col(2048 * 1000, 140);
    for (int line = aboveLines; line < 1000; ++line) col[size_t(line) * 2048 + 3] = 20;
    const QString m = CGigELineScanDevice::ComputeCalibration(col.data(), 2048, 1000, 240, 1.0, gains);
    EXPECT_EQ(m.contains(QStringLiteral("cannot be done on 1 pixels")), aboveLines == 499) << aboveLines;
  }

  // A multiplier above 1 cannot overflow the byte; a narrow image is read within its width.
  EXPECT_TRUE(CGigELineScanDevice::ComputeCalibration(img.data(), 2048, 20, 240, 2.0, gains)
                  .endsWith(QStringLiteral("Calibrating background above 90 with gain to 180")));
  EXPECT_EQ(gains[5], 255);
  std::vector<uint8_t> narrow(100 * 20, 140);
  EXPECT_EQ(CGigELineScanDevice::ComputeCalibration(narrow.data(), 100, 20, 240, 1.0, gains),
            QStringLiteral("Most frequent intensity: 140. Background: 140."));
  EXPECT_EQ(gains[99], 128);
  EXPECT_EQ(gains[100], 128);
}

TEST(GigELineScanDevice, CalibrationSendsTableAndExemptsCamera) {
  Connected c;
  ASSERT_TRUE(c.Open(c.f.CameraConfig(QStringLiteral("127.0.19.16"), '3')));
  auto* d = static_cast<CGigELineScanDevice*>(c.device);
  const size_t skip = c.camera->Commands().size();
  std::vector<uint8_t> dark(2048 * 10, 60);
  d->CalibrateBackground(dark.data(), 2048, 10);
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Commands().size() >= skip + 1; }));
  const SimCommand sent = c.After(skip)[0];
  EXPECT_EQ(sent.command, 0x16u);
  EXPECT_EQ(sent.second, 1u);
  EXPECT_EQ(sent.payload, QByteArray(2048, char(128)));
}

TEST(GigEAreaDevice, ImagePathErrorsAndTheStreamGoesOn) {
  Connected c;
  auto config = c.f.CameraConfig(QStringLiteral("127.0.19.17"));
  config.width = 64;
  config.height = 8;
  ASSERT_TRUE(c.Open(config));
  c.device->SetTriggerMode(1);
  c.device->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Acquiring(); }));
  const QByteArray pixels = PatternFrame(64, 8, 3);
  const uint32_t size = (64u << 16) | 8u;
  // A 0-byte image; one announcing fewer bytes than its size (its buffer would be short
  // of the image it claims); a damaged header; then a good image.
  c.camera->SendStream(SimNetworkCamera::Header(0x11, 0, size));
  c.camera->SendStream(SimNetworkCamera::Header(0x11, 100, size));
  QByteArray damaged = SimNetworkCamera::Header(0x11, 512, size);
  damaged[0] = 0;
  c.camera->SendStream(damaged);
  // What waits behind a damaged header is dropped with it: the good image goes after.
  ASSERT_TRUE(WaitUntil([&] { return c.events.Errors().size() == 3; }));
  c.camera->SendStream(SimNetworkCamera::Header(0x11, 512, size, 77, 4));
  c.camera->SendStream(pixels);
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_IMAGE) == 1; }));
  EXPECT_EQ(c.events.Errors(), (std::vector<int>{2, 1, 1}));
  const Recorded image = c.events.Of(CGigECameraEvent::KIND_IMAGE)[0];
  EXPECT_EQ(image.pixels, pixels);
  EXPECT_EQ(image.timeStamp, 77);
  EXPECT_EQ(image.sequenceNumber, 4);
  EXPECT_EQ(c.device->GetImageCount(), 1u);
}

TEST(GigELineScanDevice, StatusRepliesOfEveryLength) {
  Connected c;
  ASSERT_TRUE(c.Open(c.f.CameraConfig(QStringLiteral("127.0.19.18"), '3')));
  auto* d = static_cast<CGigELineScanDevice*>(c.device);
  auto reply = [&](uint32_t length, const QByteArray& payload) {
    c.camera->SendControl(SimNetworkCamera::Header(0x17, length, 0) + payload);
  };
  auto word = [&](int i) {
    bool fresh = false;
    const auto block = d->GetStatusBlock(fresh);
    return GetLe32(block.data() + 4 * i);
  };
  QByteArray big(200, '\0');
  for (int i = 0; i < 50; ++i) PutLe32(reinterpret_cast<uint8_t*>(big.data()) + 4 * i, uint32_t(1000 + i));
  reply(200, big);
  c.camera->SendControl(SimNetworkCamera::Header(0x03, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_STATUS) == 1; }));
  EXPECT_EQ(word(32), 1032u);  // the first 132 bytes kept, the rest read and dropped
  reply(40, big.left(40));
  c.camera->SendControl(SimNetworkCamera::Header(0x03, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_STATUS) == 2; }));
  EXPECT_EQ(word(9), 1009u);
  EXPECT_EQ(word(10), 0u);  // zeroed beyond the 40 bytes
  // A length no camera sends: reported, dropped, and the link goes on.
  reply(0x7FFFFFFF, QByteArray(64, 'x'));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Errors() == std::vector<int>{1}; }));
  // Whatever of it is still on the link is taken (and dropped) before the next reply.
  ASSERT_TRUE(c.camera->WaitControlWritten());
  zvtest::ProcessEvents();
  c.camera->SendControl(SimNetworkCamera::Header(0x03, 0, 0));
  ASSERT_TRUE(WaitUntil([&] { return c.events.Count(CGigECameraEvent::KIND_STATUS) == 3; }));
}

TEST(GigEAreaDevice, CommunicationErrorKeepsItFromStarting) {
  Connected c;
  ASSERT_TRUE(c.Open(c.f.CameraConfig(QStringLiteral("127.0.19.22"))));
  CCameraDevice* device = c.device;
  device->SetCommError();
  const size_t skip = c.camera->Commands().size();
  device->Start();
  ASSERT_TRUE(WaitUntil([&] { return c.camera->Commands().size() >= skip + 6; }));
  zvtest::WaitUntil([] { return false; }, 200);
  EXPECT_EQ(c.After(skip).back().command, 0x0Eu) << "the settings go out, acquisition does not start";
  EXPECT_FALSE(c.device->IsStarted());
}

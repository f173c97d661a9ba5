// The probe of a new USB camera against the simulated camera: its four requests byte for
// byte, the refusal of old firmware, the failure records with their request counts and
// texts, the probe thread's queue and stop; enumeration and hot-plug of both layers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <mutex>

#include "UsbTestSupport.h"
#include "cameras/usb/LibUsbLayer.h"
#include "cameras/usb/UsbProbeThread.h"
#include "core/AppCore.h"
#include "support/TestSupport.h"

using namespace usbtest;

namespace {

QByteArray Req(std::initializer_list<int> bytes) {
  QByteArray r(64, '\0');
  int i = 0;
  for (int b : bytes) r[i++] = char(b);
  return r;
}

struct ProbeFixture : ::testing::Test {
  SimFolder sim;
  CUsbProbeThread probe;

  std::unique_ptr<CPostedMsg> Run() { return probe.RunProbe(sim.Camera().Path()); }
  void TearDown() override {
    EXPECT_TRUE(sim.Camera().Faults().isEmpty()) << sim.Camera().Faults().join('\n').toStdString();
  }
};

TEST_F(ProbeFixture, ProbedCameraBecomesADeviceAfterItsFourRequests) {
  sim.Camera().SetFirmware(4, 2, 513);
  std::unique_ptr<CPostedMsg> outcome = Run();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->Message(), int(WM_CAM_USB_CONNECTED));
  auto* msg = dynamic_cast<CUsbProbeMsg*>(outcome.get());
  ASSERT_TRUE(msg && msg->GetDevice());
  const CUsbCameraDevice& device = *msg->GetDevice();
  EXPECT_EQ(device.GetDevicePath(), sim.Camera().Path());
  EXPECT_EQ(device.GetSerialNumber(), 1234);
  EXPECT_EQ(device.GetFirmwareText(), QStringLiteral("4.2.513"));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(device.GetIdentifier()[size_t(i)], 0xA0 + i);
  const std::vector<QByteArray> expected = {Req({0xEC}), Req({0xEF}), Req({0xEA}), Req({0xE6, 0x48, 7, 0x02, 0x98})};
  EXPECT_EQ(sim.Camera().Requests(), expected);
  EXPECT_EQ(probe.GetState(), 700);
  EXPECT_FALSE(device.IsCommandThreadRunning());
}

TEST_F(ProbeFixture, FirmwareOlderThanRequiredIsRefused) {
  struct Case {
    int major, minor, build;
    bool refused;
  };
  const Case cases[] = {{4, 0, 0, true}, {3, 9, 9, true}, {4, 0, 1, false}, {4, 1, 0, false}, {5, 0, 0, false}};
  for (const Case& c : cases) {
    sim.Camera().SetFirmware(c.major, c.minor, c.build);
    sim.Camera().ClearRequests();
    std::unique_ptr<CPostedMsg> outcome = Run();
    ASSERT_TRUE(outcome);
    const QString name = QString::asprintf("%d.%d.%d", c.major, c.minor, c.build);
    if (!c.refused) {
      EXPECT_EQ(outcome->Message(), int(WM_CAM_USB_CONNECTED)) << name.toStdString();
      continue;
    }
    auto* msg = dynamic_cast<CUsbProbeErrorMsg*>(outcome.get());
    ASSERT_TRUE(msg) << name.toStdString();
    EXPECT_EQ(msg->failureKind, CUsbProbeErrorMsg::KIND_FIRMWARE);
    EXPECT_EQ(msg->serialNumber, 1234);
    EXPECT_EQ(QString::asprintf("%d.%d.%d", msg->firmwareMajor, msg->firmwareMinor, msg->firmwareBuild), name);
    EXPECT_EQ(sim.Camera().Requests().size(), 2u) << "no identifier request or register write after a refusal";
    QStringList lines;
    QString box;
    msg->Describe(CVersionNumber(4, 0, 1, 0), lines, box);
    EXPECT_EQ(box, QStringLiteral("Error initializing camera.\n   Camera serial number: 1234\n   Invalid camera firmware "
                                  "version: %1\n   Required camera firmware version: 4.0.1\n   Camera path: \"%2\"")
                       .arg(name, sim.Camera().Path()));
  }
}

TEST_F(ProbeFixture, RequiredFirmwareComesFromTheSetting) {
  probe.SetRequiredFirmware(CVersionNumber(5, 1, 0, 0));
  sim.Camera().SetFirmware(5, 0, 9);
  auto outcome = Run();
  auto* msg = dynamic_cast<CUsbProbeErrorMsg*>(outcome.get());
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->failureKind, CUsbProbeErrorMsg::KIND_FIRMWARE);
}

TEST_F(ProbeFixture, FailingRequestsGiveTheirCountAndCause) {
  struct Case {
    const char* name;
    std::uint8_t request;
    bool drop;  // the transfer fails instead of the camera refusing
    int count;
    bool serialKnown;
    QString box;
  };
  const QString path = sim.Camera().Path();
  const Case cases[] = {
      {"serial refused", 0xEC, false, 1, false,
       "Error initializing camera.\n   Error communicating with camera.\n   Device error code: 3,3\n   Step: 1\n   Camera "
       "path: \"" + path + "\""},
      {"firmware refused", 0xEF, false, 2, true,
       "Error initializing camera.\n   Error communicating with camera.\n   Camera serial number: 1234\n   Device error "
       "code: 3,3\n   Step: 2\n   Camera path: \"" + path + "\""},
      {"identifier transfer fails", 0xEA, true, 3, true, QString()},
      {"register write fails", 0xE6, true, 4, true, QString()},
  };
  for (const Case& c : cases) {
    sim.Replug();
    if (c.drop)
      sim.Camera().SetDropRequest(c.request, true);
    else
      sim.Camera().SetStatus(c.request, 3);
    auto outcome = Run();
    auto* msg = dynamic_cast<CUsbProbeErrorMsg*>(outcome.get());
    ASSERT_TRUE(msg) << c.name;
    EXPECT_EQ(msg->failureKind, CUsbProbeErrorMsg::KIND_REQUEST) << c.name;
    EXPECT_EQ(msg->requestCount, c.count) << c.name;
    EXPECT_EQ(msg->requestFailed, c.drop) << c.name;
    EXPECT_EQ(msg->serialKnown, c.serialKnown) << c.name;
    EXPECT_EQ(msg->serialNumber, c.serialKnown ? 1234 : 0) << c.name;
    EXPECT_EQ(int(msg->cameraStatus), c.drop ? 0 : 3) << c.name;
    EXPECT_EQ(int(sim.Camera().Requests().size()), c.count) << c.name << ": later requests skipped";
    QStringList lines;
    QString box;
    msg->Describe(CVersionNumber(4, 0, 1, 0), lines, box);
    if (!c.box.isEmpty()) { EXPECT_EQ(box, c.box) << c.name; }
    if (c.drop) { EXPECT_TRUE(box.contains(QStringLiteral("   GetLastError(): "))) << c.name; }
    EXPECT_EQ(lines.join('\n'), box) << c.name;
  }
}

TEST_F(ProbeFixture, CameraThatCannotBeOpenedGivesKindZero) {
  const QString path = sim.Folder() + QStringLiteral("/absent.usbcam");
  auto outcome = probe.RunProbe(path);
  auto* msg = dynamic_cast<CUsbProbeErrorMsg*>(outcome.get());
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->failureKind, CUsbProbeErrorMsg::KIND_OPEN);
  EXPECT_EQ(msg->devicePath, path);
  EXPECT_NE(msg->errorCode, 0);
  QStringList lines;
  QString box;
  msg->Describe(CVersionNumber(4, 0, 1, 0), lines, box);
  EXPECT_EQ(box, QString::asprintf("Error initializing camera.\n   Camera path: \"%s\"\n   ErrorCode: %u,%x",
                                   qUtf8Printable(path), unsigned(msg->errorCode), unsigned(msg->errorCode)));
}

// Counts the records posted to the view by kind.
class CountingView : public QObject {
 public:
  bool event(QEvent* e) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (e->type() == WM_CAM_USB_CONNECTED) ++connected;
    if (e->type() == WM_CAM_INIT_ERROR) ++errors;
    return true;
  }
  std::mutex mutex;
  int connected = 0;
  int errors = 0;
};

TEST_F(ProbeFixture, ThreadRunsQueuedProbesBeforeItsQuit) {
  KovAppCore app;
  CountingView view;
  app.PublishView(&view);
  probe.Start();
  probe.QueueProbe(sim.Camera().Path());
  probe.QueueProbe(sim.Folder() + QStringLiteral("/absent.usbcam"));
  probe.QueueProbe(sim.Camera().Path());
  probe.Stop();
  EXPECT_TRUE(probe.HasEnded());
  EXPECT_EQ(probe.GetState(), 1000);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.connected == 2 && view.errors == 1; }));
  app.WithdrawView(&view);
}

TEST_F(ProbeFixture, DeviceOfAnUnpostedRecordIsDeletedWithIt) {
  auto outcome = Run();
  auto* msg = dynamic_cast<CUsbProbeMsg*>(outcome.get());
  ASSERT_TRUE(msg);
  CUsbCameraDevice* taken = msg->TakeDevice();
  EXPECT_EQ(msg->GetDevice(), nullptr);
  delete taken;  // the taker owns it; the record no longer does
}

TEST(UsbEnumeration, SocketLayerListsCameraSocketsOnlyAndAtMostFour) {
  QTemporaryDir dir;
  std::vector<std::unique_ptr<zvtest::SimUsbCamera>> cameras;
  for (int i = 0; i < 5; ++i)
    cameras.push_back(std::make_unique<zvtest::SimUsbCamera>(dir.path(), QStringLiteral("cam%1").arg(i), 100 + i));
  zvtest::WritePgm(dir.filePath(QStringLiteral("frame.pgm")), QByteArray(zvtest::SimUsbCamera::kFrameBytes, 'x'));
  QFile plain(dir.filePath(QStringLiteral("fake.usbcam")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  SetUsbDeviceLayer(std::make_unique<CSocketUsbLayer>(dir.path()));
  QStringList paths;
  EXPECT_TRUE(EnumerateCameraDevicePaths(paths));
  EXPECT_EQ(paths, QStringList({cameras[0]->Path(), cameras[1]->Path(), cameras[2]->Path(), cameras[3]->Path()}));
  QString version;
  EXPECT_TRUE(GetCameraDriverVersion(version));
  EXPECT_EQ(version, QStringLiteral("4.0.0.0"));
  SetUsbDeviceLayer(nullptr);
}

TEST(UsbEnumeration, SocketLayerReportsArrivalAndRemoval) {
  QTemporaryDir dir;
  CSocketUsbLayer layer(dir.path());
  std::mutex mutex;
  QStringList arrived, removed;
  layer.StartWatching(
      [&](const QString& p) { std::lock_guard<std::mutex> l(mutex); arrived << p; },
      [&](const QString& p) { std::lock_guard<std::mutex> l(mutex); removed << p; });
  auto camera = std::make_unique<zvtest::SimUsbCamera>(dir.path(), QStringLiteral("cam0"));
  const QString path = camera->Path();
  auto count = [&](QStringList& list) { std::lock_guard<std::mutex> l(mutex); return list.size(); };
  ASSERT_TRUE(zvtest::WaitUntil([&] { return count(arrived) == 1; }));
  camera.reset();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return count(removed) == 1; }));
  layer.StopWatching();
  EXPECT_EQ(arrived, QStringList{path});
  EXPECT_EQ(removed, QStringList{path});
}

TEST(UsbEnumeration, LibUsbLayerFindsNoCameraHere) {
  CLibUsbLayer layer(CLibUsbLayer::kDefaultVendorId, CLibUsbLayer::kDefaultProductId);
  QStringList paths;
  layer.Enumerate(paths, 4);
  EXPECT_TRUE(paths.isEmpty());
  int error = 0;
  EXPECT_EQ(layer.OpenControl(QStringLiteral("usb:001:001"), error), nullptr);
  EXPECT_NE(error, 0);
}

TEST(UsbEnumeration, CameraIdsComeFromTheSettingsFile) {
  struct Case {
    const char* text;
    int vendor, product;
    int problems;
  };
  const Case cases[] = {
      {"", CLibUsbLayer::kDefaultVendorId, CLibUsbLayer::kDefaultProductId, 0},
      {"UsbVendorId=0x1A2b\r\nUsbProductId=4660\r\n", 0x1A2B, 4660, 0},
      {"UsbVendorId=zz\r\nUsbProductId=0x10000\r\n", CLibUsbLayer::kDefaultVendorId, CLibUsbLayer::kDefaultProductId, 2},
  };
  for (const Case& c : cases) {
    zvtest::TempProgramFolder folder;
    ASSERT_TRUE(folder.Write("ZentrovaSettings.cfg", QByteArray("[Camera.Default]\r\n") + c.text));
    int vendor = -1, product = -1;
    QStringList problems;
    CLibUsbLayer::ReadCameraIds(folder.File("ZentrovaSettings.cfg"), vendor, product, problems);
    EXPECT_EQ(vendor, c.vendor) << c.text;
    EXPECT_EQ(product, c.product) << c.text;
    EXPECT_EQ(problems.size(), c.problems) << c.text;
  }
  int vendor = -1, product = -1;
  QStringList problems;
  CLibUsbLayer::ReadCameraIds(QStringLiteral("/nonexistent/ZentrovaSettings.cfg"), vendor, product, problems);
  EXPECT_EQ(vendor, CLibUsbLayer::kDefaultVendorId);
}

TEST(UsbEnumeration, ControlRequestsMapToOneVendorTransfer) {
  struct Case {
    QByteArray request;
    int value, index;
  };
  const Case cases[] = {
      {Req({0xE6, 0x48, 11, 0x00, 12}), 0x480B, 0x000C},
      {Req({0xF6, 0x01, 0x2C}), 0x012C, 0},
      {Req({0xEC}), 0, 0},
      {Req({0xE6, 0x48, 7, 0x02, 0x98}), 0x4807, 0x0298},
  };
  for (const Case& c : cases) {
    const UsbControlTransfer t = UsbControlTransferFor(reinterpret_cast<const std::uint8_t*>(c.request.constData()));
    EXPECT_EQ(t.requestType, 0xC0);  // vendor, device, to the host
    EXPECT_EQ(t.request, std::uint8_t(c.request[0]));
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.index, c.index);
    EXPECT_EQ(t.length, 64);
  }
}

}  // namespace

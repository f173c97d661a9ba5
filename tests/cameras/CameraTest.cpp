// Camera objects: the per-kind sequence counter and its wrap, readers built in the order
// relative search rectangles need (a cycle keeps tool order), decode results posted to
// the view, the device interface driven in the kinds' order, sizes and emulator state.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <thread>

#include "CameraTestSupport.h"
#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "inspection/InspectionQueue.h"
#include "peers/PtyPair.h"
#include "support/TestSupport.h"

using namespace cameratest;
using queuetest::MakeImage;
using queuetest::ReadCall;
using queuetest::ReadLog;

namespace {

// --- Sequence counter -----------------------------------------------------------------------

struct WrapCase {
  int counter;
  int taken;
  int next;
};

TEST(CameraSequence, CounterRunsFromZeroToTenThousandInclusive) {
  const WrapCase cases[] = {
      {0, 0, 1},         {1, 1, 2},     {9999, 9999, 10000}, {10000, 10000, 0},
      {10001, 0, 1},     {-1, 0, 1},    {5000, 5000, 5001},
  };
  for (const WrapCase& c : cases) {
    std::atomic<int> counter{c.counter};
    EXPECT_EQ(CCamera::TakeSequenceNumber(counter), c.taken) << c.counter;
    EXPECT_EQ(counter.load(), c.next) << c.counter;
  }
}

TEST(CameraSequence, The10002ndNumberIsZeroAgain) {
  std::atomic<int> counter{0};
  int last = -1;
  for (int i = 0; i < 10002; ++i) last = CCamera::TakeSequenceNumber(counter);
  EXPECT_EQ(last, 0);
}

TEST(CameraSequence, WorkersSharingACounterNeverTakeTheSameNumberTwiceInOneRound) {
  std::atomic<int> counter{0};
  std::vector<std::vector<int>> taken(4);
  std::vector<std::thread> threads;
  for (auto& list : taken)
    threads.emplace_back([&counter, &list] {
      for (int i = 0; i < 2500; ++i) list.push_back(CCamera::TakeSequenceNumber(counter));
    });
  for (auto& t : threads) t.join();
  std::map<int, int> counts;
  for (auto& list : taken)
    for (int n : list) ++counts[n];
  EXPECT_EQ(counts.size(), 10000u);  // 0..9999, each exactly once
  for (auto& [number, count] : counts) EXPECT_EQ(count, 1) << number;
  EXPECT_EQ(counter.load(), 10000);
}

// --- Readers and their order ----------------------------------------------------------------

struct ToolSetup {
  const char* name;
  const char* anchor;  // null: absolute
};

struct OrderCase {
  const char* what;
  std::vector<ToolSetup> tools;
  std::vector<int> runOrder;      // tool indices in the order they run
  std::vector<int> anchorIndex;   // per tool, -1 for an absolute reader
  std::vector<int> dependents;    // per tool
};

struct CameraFixture : ::testing::Test {
  CSettings settings;
  ReadLog log;

  TestTool& AddTool(CCamera& camera, const QString& name, const char* anchor = nullptr) {
    auto tool = std::make_unique<TestTool>(name, settings, log);
    if (anchor) {
      tool->isRelSearchRect = true;
      tool->relAnchorTool = QString::fromLatin1(anchor);
      tool->relOffset = QPoint(3, 4);
    }
    TestTool& ref = *tool;
    camera.tools.push_back(std::move(tool));
    return ref;
  }
};

TEST_F(CameraFixture, ReadersRunInTheOrderRelativeSearchRectanglesNeed) {
  const OrderCase cases[] = {
      {"chain A->B->C", {{"A", "B"}, {"B", "C"}, {"C", nullptr}}, {2, 1, 0}, {1, 2, -1}, {0, 1, 2}},
      {"cycle A<->B keeps tool order", {{"A", "B"}, {"B", "A"}, {"C", nullptr}}, {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}},
      {"missing anchor", {{"A", "Nope"}, {"B", nullptr}}, {0, 1}, {-1, -1}, {0, 0}},
      {"two on one anchor, ties in tool order",
       {{"A", "C"}, {"B", nullptr}, {"C", nullptr}, {"D", "C"}},
       {2, 0, 1, 3},
       {2, -1, -1, 2},
       {0, 0, 2, 0}},
      {"chain into a cycle stays absolute", {{"A", "B"}, {"B", "C"}, {"C", "B"}}, {0, 1, 2}, {-1, -1, -1}, {0, 0, 0}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    log.calls.clear();
    CUsbCamera camera(settings);
    camera.number = 1;
    for (const ToolSetup& t : c.tools) AddTool(camera, QString::fromLatin1(t.name), t.anchor);
    camera.StartDecoding();
    ASSERT_TRUE(camera.IsDecodingActive());
    CCameraImage* image = MakeImage(9);
    camera.SubmitImage(image, 0);
    ASSERT_TRUE(log.signal.WaitFor([&] { return log.calls.size() == c.tools.size(); }));
    const auto calls = log.Calls();
    std::vector<int> order;
    for (const ReadCall& call : calls) order.push_back(call.toolIndex);
    EXPECT_EQ(order, c.runOrder);
    for (const ReadCall& call : calls) {
      const size_t i = size_t(call.toolIndex);
      EXPECT_EQ(call.relative, c.anchorIndex[i] >= 0) << i;
      if (c.anchorIndex[i] >= 0) {
        EXPECT_EQ(call.anchorIndex, c.anchorIndex[i]) << i;
        // The anchor ran first on the same image.
        EXPECT_TRUE(call.anchorResultSeen) << i;
      }
      EXPECT_EQ(call.dependents, c.dependents[i]) << i;
      EXPECT_EQ(call.sequence, -1);  // images the camera submits itself carry -1
    }
    camera.StopDecoding(false);
    image->Release();
  }
}

TEST_F(CameraFixture, WithoutToolsOrWithDecodingOffNothingIsInspected) {
  CUsbCamera camera(settings);
  camera.StartDecoding();
  EXPECT_FALSE(camera.IsDecodingActive());
  AddTool(camera, QStringLiteral("A"));
  camera.decode = false;
  camera.StartDecoding();
  EXPECT_FALSE(camera.IsDecodingActive());
  CCameraImage* image = MakeImage(1);
  camera.SubmitImage(image, 0);  // ignored: decoding is not active
  EXPECT_EQ(camera.GetQueue().PendingCount(), 0);
  EXPECT_EQ(image->GetRefCount(), 1);
  image->Release();
}

TEST_F(CameraFixture, StartDecodingClearsBusyAndTheToolsReadPositions) {
  CUsbCamera camera(settings);
  TestTool& tool = AddTool(camera, QStringLiteral("A"));
  tool.lastResult.positionValid = true;
  camera.busy = true;
  camera.StartDecoding();
  EXPECT_FALSE(camera.busy.load());
  EXPECT_FALSE(tool.lastResult.positionValid);
}

TEST_F(CameraFixture, RelativeSearchRectangleFollowsItsAnchorsReadPosition) {
  CUsbCamera camera(settings);
  TestTool& anchor = AddTool(camera, QStringLiteral("Anchor"));
  TestTool& rel = AddTool(camera, QStringLiteral("Rel"), "Anchor");
  rel.searchRectActive = true;
  rel.searchRect = CRect(10, 20, 60, 50);
  CRect rect;
  ASSERT_TRUE(camera.GetToolSearchRect(rel, rect));
  EXPECT_EQ(rect, CRect(10, 20, 60, 50));  // no read position yet
  anchor.lastResult.positionValid = true;
  anchor.lastResult.position = QPoint(100, 200);
  ASSERT_TRUE(camera.GetToolSearchRect(rel, rect));
  EXPECT_EQ(rect, CRect(103, 204, 153, 234));
  rel.searchRectActive = false;
  EXPECT_FALSE(camera.GetToolSearchRect(rel, rect));
  int index = 7;
  EXPECT_EQ(camera.FindToolByName(QStringLiteral("Rel"), index), &rel);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(camera.FindToolByName(QStringLiteral("rel"), index), nullptr);
  EXPECT_EQ(index, -1);
}

// --- Decode results to the view -------------------------------------------------------------

TEST_F(CameraFixture, DecodeResultsArePostedWithTheKindsCounterWhichWraps) {
  KovAppCore app;
  RecordingView view;
  app.PublishView(&view);
  CUsbCamera::SequenceCounter() = 9999;
  const int areaCounter = CGigEAreaCamera::SequenceCounter().load();

  CUsbCamera camera(settings);
  camera.number = 2;
  AddTool(camera, QStringLiteral("A"));
  camera.StartDecoding();
  CCameraImage* image = MakeImage(1);
  for (int i = 0; i < 3; ++i) camera.SubmitImage(image, 1);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return view.Count(int(WM_CAM_DECODE_RESULT)) == 3; }));
  const auto results = view.Of(int(WM_CAM_DECODE_RESULT));
  EXPECT_EQ(results[0].sequence, 9999);
  EXPECT_EQ(results[1].sequence, 10000);
  EXPECT_EQ(results[2].sequence, 0);
  for (const ViewRecord& r : results) {
    EXPECT_EQ(r.instance, -2);  // -(job index + 1)
    EXPECT_EQ(r.texts, QStringList{QStringLiteral("tool0 image-1")});
    EXPECT_GE(r.decodeTimeMs, 0.0);
  }
  EXPECT_EQ(CGigEAreaCamera::SequenceCounter().load(), areaCounter);  // one counter per kind
  app.WithdrawView(&view);
  camera.StopDecoding(false);
  image->Release();
}

TEST_F(CameraFixture, ResultThatCannotBePostedIsDroppedAndTheCameraIsNoLongerBusy) {
  CUsbCamera camera(settings);
  AddTool(camera, QStringLiteral("A"));
  camera.StartDecoding();
  camera.busy = true;
  CCameraImage* image = MakeImage(1);
  camera.SubmitImage(image, 0);
  // No application and no view: the result is dropped, the camera not left busy.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !camera.busy.load(); }));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return image->GetRefCount() == 1; }));
  camera.StopDecoding(false);
  image->Release();
}

// --- Devices --------------------------------------------------------------------------------

TEST_F(CameraFixture, DevicesAreToldTheSettingsInTheKindsOrder) {
  settings.CameraDefaults.Exposure = 33;
  settings.CameraDefaults.Gain = 2;
  settings.CameraDefaults.Companding = true;
  settings.CameraDefaults.VRefADC = 5;
  settings.CameraDefaults.EnableLED = false;
  settings.CameraDefaults.InternalTrigger = true;
  {
    auto* device = new TestDevice(0, 4321);
    CUsbCamera camera(settings, device);
    EXPECT_EQ(camera.serialNumber, 4321);
    EXPECT_EQ(device->calls, (QStringList{"Exposure 33", "Gain 2", "Companding 1", "VRef 5", "Led 0", "Trigger 0"}));
    device->calls.clear();
    camera.invertImages = true;
    camera.ConfigureDevice();
    EXPECT_EQ(device->calls, (QStringList{"Exposure 33", "Gain 2", "Companding 1", "VRef 5", "Led 0", "Trigger 0",
                                          "Invert 1", "Start"}));
  }
  {
    auto* device = new TestDevice(2);
    CGigEAreaCamera camera(settings, device);
    EXPECT_EQ(device->calls.last(), QStringLiteral("Window 41 1 640 480"));
    device->calls.clear();
    camera.SetImageSize(1);
    EXPECT_EQ(device->calls, QStringList{"Window 1 1 752 480"});
    EXPECT_EQ(camera.GetMacAddress(), QStringLiteral("00-11-22-33-44-55"));
    camera.DetachDevice();  // the network manager owns the device
    EXPECT_EQ(device->calls.last(), QStringLiteral("Stop"));
    delete device;
  }
  {
    settings.LineScanDefaults.Exposure = 12;
    auto* device = new TestDevice(3);
    CGigELineScanCamera camera(settings, device);
    EXPECT_EQ(device->calls, QStringList{"LineScan 1 1800 0 2048 exp 7 1 1 0"});
    device->calls.clear();
    camera.ConfigureDevice();
    EXPECT_EQ(device->calls, (QStringList{"LineScan 1 1800 0 2048 exp 12 1 1 0", "Trigger 1", "Invert 0", "Start"}));
    camera.DetachDevice();
    delete device;
  }
}

TEST_F(CameraFixture, AttachConfiguresAndStartsDetachStopsAndDeletesTheUsbDevice) {
  CUsbCamera camera(settings);
  EXPECT_TRUE(camera.IsEmulator());
  EXPECT_FALSE(camera.IsConnected());
  bool deleted = false;
  auto* device = new TestDevice(0, 77, &deleted);
  camera.AttachDevice(device);
  EXPECT_EQ(device->calls.last(), QStringLiteral("Start"));
  EXPECT_TRUE(camera.IsConnected());
  EXPECT_FALSE(camera.IsEmulator());
  camera.SetGain(6);
  EXPECT_EQ(device->calls.last(), QStringLiteral("Gain 6"));
  camera.DetachDevice();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(camera.GetDevice(), nullptr);
  // A job camera without a device is an emulator only while its serial number is unset.
  camera.serialNumber = 5;
  EXPECT_FALSE(camera.IsEmulator());
}

TEST_F(CameraFixture, CanRunNeedsTriggerDeviceToolAndDecode) {
  CUsbCamera camera(settings);
  camera.triggerMode = 1;
  EXPECT_FALSE(camera.CanRun());
  camera.AttachDevice(new TestDevice());
  EXPECT_FALSE(camera.CanRun());
  AddTool(camera, QStringLiteral("A"));
  EXPECT_TRUE(camera.CanRun());
  camera.decode = false;
  EXPECT_FALSE(camera.CanRun());
  camera.decode = true;
  camera.triggerMode = 0;
  EXPECT_FALSE(camera.CanRun());
}

TEST_F(CameraFixture, SensorAndImageSizesFollowKindAndOrientation) {
  CUsbCamera usb(settings);
  usb.orientation = 1;
  EXPECT_EQ(usb.GetImageSize(), QSize(480, 640));
  CExternalCamera external(settings);
  external.orientation = 3;
  EXPECT_EQ(external.GetImageSize(), QSize(480, 640));
  CGigEAreaCamera area(settings);
  area.imageSize = 1;
  area.orientation = 1;
  EXPECT_EQ(area.GetImageSize(), QSize(480, 752));
  area.orientation = 2;
  EXPECT_EQ(area.GetImageSize(), QSize(752, 480));
  CGigELineScanCamera line(settings);
  EXPECT_EQ(line.GetImageSize(), QSize(2048, 1800));
  // The current image wins over the sensor.
  usb.SetCurrentImage(MakeImage(1, 20, 10));
  EXPECT_EQ(usb.GetImageSize(), QSize(20, 10));
  usb.SetCurrentImage(nullptr);
  EXPECT_EQ(usb.GetCurrentImage(), nullptr);
}

TEST_F(CameraFixture, ExternalCameraIsConnectedOnlyWithItsPortAndJudgesByItsOneTool) {
  zvtest::PtyPair pty;
  ASSERT_TRUE(pty.IsValid());
  settings.ExternalCameraDefaults.PortName = pty.SlavePath();
  settings.ExternalCameraDefaults.BaudRate = 9600;
  settings.CameraDefaults.Orientation = 2;
  CExternalCamera camera(settings);
  camera.number = 4;
  EXPECT_EQ(camera.GetKind(), CCamera::KIND_EXTERNAL);
  EXPECT_EQ(camera.Serial().m_baudRate, 9600);
  EXPECT_EQ(camera.triggerMode, 1);
  EXPECT_EQ(camera.exposure, 1);
  EXPECT_EQ(camera.orientation, 2);
  EXPECT_FALSE(camera.IsConnected());
  EXPECT_FALSE(camera.CanRun());
  ASSERT_FALSE(camera.OpenPort());  // false: opened
  EXPECT_TRUE(camera.IsConnected());
  EXPECT_TRUE(camera.CanRun());
  EXPECT_EQ(camera.Serial().GetCameraNumber(), 4);

  camera.Serial().m_logReceives = false;
  TestTool& tool = AddTool(camera, QStringLiteral("Ext"));
  tool.matchSettings->mask = QStringLiteral("#####");
  tool.fixedLength = true;
  struct {
    const char* line;
    bool pass;
  } const cases[] = {{"1234\r\n", false}, {"12345\r\n", true}};
  for (const auto& c : cases) {
    bool pass = !c.pass;
    QString trimmed;
    camera.HandleSerialRead(QString::fromLatin1(c.line), pass, trimmed);
    EXPECT_EQ(pass, c.pass) << c.line;
  }
  // With a second tool the fixed-length rule no longer applies.
  AddTool(camera, QStringLiteral("Other"));
  bool pass = false;
  QString trimmed;
  camera.HandleSerialRead(QStringLiteral("1234\r\n"), pass, trimmed);
  EXPECT_TRUE(pass);
  EXPECT_EQ(trimmed, QStringLiteral("1234"));
}

TEST_F(CameraFixture, StopDecodingDeletesToolsAndLeavesTheJob) {
  CUsbCamera camera(settings);
  camera.number = 3;
  camera.AttachDevice(new TestDevice());
  AddTool(camera, QStringLiteral("A"));
  AddTool(camera, QStringLiteral("B"));
  camera.StartDecoding();
  camera.StopDecoding(true);
  EXPECT_TRUE(camera.tools.empty());
  EXPECT_FALSE(camera.IsDecodingActive());
  EXPECT_EQ(camera.number, -1);
  EXPECT_EQ(static_cast<TestDevice*>(camera.GetDevice())->calls.last(), QStringLiteral("Stop"));
}

}  // namespace

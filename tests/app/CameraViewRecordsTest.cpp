// The real view receiving every record the worker and driver threads post: each kind is
// handled and every record is deleted exactly once, also when the view is destroyed with
// records still queued, and when a record is posted after the view has gone.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "DecodeResultTestSupport.h"
#include "cameras/CameraEvents.h"
#include "cameras/CameraKinds.h"
#include "cameras/usb/UsbProbeThread.h"
#include "core/AppCore.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/main/GeoCalibLoader.h"
#include "ui/main/KovCameraView.h"

namespace {

using namespace routertest;

class Lines : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
  void FlagLogTab(int) override {}
  QStringList lines;
};

class CameraViewRecords : public ::testing::Test {
 protected:
  CameraViewRecords() {
    app.SetStage(30);
    camera = std::make_unique<CUsbCamera>(settings);
    camera->number = 1;
    camera->triggerMode = 1;
    camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, "Key", settings));
    external = std::make_unique<CExternalCamera>(settings);
    external->number = 2;
    external->tools.push_back(std::make_unique<CExternalTool>(2, "Ext1", settings));
    host.cameras = {camera.get(), external.get()};
    host.instances[kInstance] = 0;
    router.SetEngineReadSink([this](const CEngineCameraRead& read) { engineReads.push_back(read); });
    CDecodeResultRouter::SetCurrent(&router);
  }
  ~CameraViewRecords() override {
    CDecodeResultRouter::SetCurrent(nullptr);
    camera->tools.clear();
    external->tools.clear();
  }

  // One record of every kind the view receives, posted through the application.
  int PostOneOfEach() {
    int posted = 0;
    auto post = [&](int message, CPostedMsg* record) {
      EXPECT_TRUE(app.PostToView(message, record));
      ++posted;
    };
    auto* image = new CCameraImage();
    const std::vector<std::uint8_t> pixels(16 * 8, 50);
    image->SetPixels(16, 8, 8, 16, pixels.data(), std::uint32_t(pixels.size()), 1);
    image->SetSequenceNumber(12);
    post(WM_CAM_NEW_IMAGE, new CNewImageMsg(kInstance, image->AddRef(), CPerfTime(), false));
    post(WM_CAM_DECODE_RESULT, MakeResult(kInstance, 13, 99, {{true, "ABC"}}).release());
    auto* log = new CTextMsg(WM_APP_LOG);
    log->number = LOG_WARNING;
    log->text = "worker says 100%s";
    post(WM_APP_LOG, log);
    auto* colour = new CLogTextMsg(WM_APP_LOG_COLOR);
    colour->text = "dispatcher %d";
    post(WM_APP_LOG_COLOR, colour);
    post(WM_CAM_USB_CONNECTED, new CUsbProbeMsg(nullptr));
    auto* initError = new CUsbProbeErrorMsg();
    initError->devicePath = "/dev/zv-cam";
    post(WM_CAM_INIT_ERROR, initError);
    auto* error = new CTextMsg(WM_CAM_ERROR);
    error->number = 4242;
    error->text = "lost frame";
    post(WM_CAM_ERROR, error);
    auto* ping = new CPingReplyMsg();
    ping->cameraNumber = 4242;
    ping->bytes = {1, 2, 3};
    post(WM_CAM_PING_RESPONSE, ping);
    auto* silent = new CPingTimeMsg();
    silent->serialNumber = 31;
    silent->devicePath = "/dev/zv-cam";
    post(WM_CAM_PING_LIST, silent);
    auto* gige = new CLogEntry(WM_CAM_GIGE_COMM_ERROR);
    gige->type = 77;
    gige->text = "timeout";
    post(WM_CAM_GIGE_COMM_ERROR, gige);
    auto* geo = new CGeoCalibLoadedMsg();
    geo->requestNumber = 999999;  // no camera waits for it
    geo->loadFailed = true;
    post(WM_GEO_CALIB_LOADED, geo);
    auto* line = new CTextMsg(WM_CAM_DECODE_RESULT_NOIMAGE);
    line->number = 2;
    line->text = "XYZ9\r";
    post(WM_CAM_DECODE_RESULT_NOIMAGE, line);
    auto* serial = new CSerialTextMsg(WM_WORKER_LOG);
    serial->text = "COM: 5 bytes";
    post(WM_WORKER_LOG, serial);
    return posted;
  }

  zvtest::ScriptedMessageBox boxes;
  KovAppCore app;
  Lines log;
  CSettings settings;
  std::unique_ptr<CUsbCamera> camera;
  std::unique_ptr<CExternalCamera> external;
  FakeHost host;
  CDecodeResultRouter router{host};
  std::vector<CEngineCameraRead> engineReads;
};

TEST_F(CameraViewRecords, EveryRecordIsHandledAndDeletedOnce) {
  const int live = CPostedMsg::LiveCount();
  auto* view = new KovCameraView();
  app.SetLogWindow(&log);
  const int handled = KovCameraView::HandledCount();
  const int posted = PostOneOfEach();
  EXPECT_EQ(CPostedMsg::LiveCount(), live + posted);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return KovCameraView::HandledCount() == handled + posted; }));
  EXPECT_EQ(CPostedMsg::LiveCount(), live) << "every record is deleted once handled";

  // What the handlers did.
  ASSERT_NE(camera->GetCurrentImage(), nullptr);
  EXPECT_EQ(camera->GetCurrentImage()->GetSequenceNumber(), 13) << "the decoded image follows the new image";
  EXPECT_EQ(camera->tools[0]->lastResult.text, "ABC");
  EXPECT_EQ(external->tools[0]->lastResult.text, "XYZ9");
  ASSERT_EQ(engineReads.size(), 2u);
  EXPECT_EQ(engineReads[0].sequenceNumber, 13);
  EXPECT_TRUE(engineReads[1].external);
  EXPECT_EQ(engineReads[1].sequenceNumber, 0);
  EXPECT_EQ(engineReads[1].cameraIndex, 1);
  ASSERT_EQ(router.GetPingList().size(), 1u);
  EXPECT_EQ(router.GetPingList()[0].serialNumber, 31);
  EXPECT_EQ(boxes.Count(), 1) << "the camera init error shows one box";
  // Worker texts are shown as they are, never used as formats.
  EXPECT_TRUE(log.lines.contains("worker says 100%s"));
  EXPECT_TRUE(log.lines.contains("dispatcher %d"));
  EXPECT_TRUE(log.lines.contains("COM: 5 bytes"));
  EXPECT_TRUE(log.lines.contains("GigE communication error occurred.  Serial Number: 77"));
  EXPECT_TRUE(log.lines.contains("timeout"));
  EXPECT_TRUE(log.lines.contains("Camera Error. Instance id: 4242"));
  bool extLine = false;
  for (const QString& l : log.lines)
    extLine |= l.endsWith(": Camera 2, [  0/    0] time:   0.0 ms,  Score:   0.0,  Ext1: <XYZ9>");
  EXPECT_TRUE(extLine) << log.lines.join("\n").toStdString();
  // The tool's shown result and its counts.
  EXPECT_TRUE(camera->tools[0]->lastResult.pass);
  EXPECT_EQ(camera->tools[0]->passCount, 1);
  EXPECT_EQ(camera->tools[0]->failCount, 0);

  app.SetLogWindow(nullptr);
  delete view;
  EXPECT_FALSE(app.HasView());
  // A record posted after the view has gone is deleted by the poster.
  auto* late = new CTextMsg(WM_APP_LOG);
  EXPECT_FALSE(app.PostToView(WM_APP_LOG, late));
  EXPECT_EQ(CPostedMsg::LiveCount(), live);
}

TEST_F(CameraViewRecords, RecordsPendingWhenTheViewGoesAreDeletedUnread) {
  const int live = CPostedMsg::LiveCount();
  auto* view = new KovCameraView();
  const int handled = KovCameraView::HandledCount();
  const int posted = PostOneOfEach();
  EXPECT_EQ(CPostedMsg::LiveCount(), live + posted);
  delete view;
  QCoreApplication::processEvents();
  EXPECT_EQ(KovCameraView::HandledCount(), handled) << "no record is handled after the view has gone";
  EXPECT_EQ(CPostedMsg::LiveCount(), live) << "each pending record is deleted once";
  EXPECT_EQ(camera->GetCurrentImage(), nullptr);
  EXPECT_TRUE(engineReads.empty());
  EXPECT_EQ(boxes.Count(), 0);
}

// A camera that leaves the job between posting and handling: its records are deleted
// without effect.
TEST_F(CameraViewRecords, RecordsOfUnknownCamerasOnlyGetDeleted) {
  const int live = CPostedMsg::LiveCount();
  KovCameraView view;
  const int handled = KovCameraView::HandledCount();
  app.PostToView(WM_CAM_DECODE_RESULT, MakeResult(1234, 5, 0, {{true, "A"}}).release());
  auto* line = new CTextMsg(WM_CAM_DECODE_RESULT_NOIMAGE);
  line->number = 9;
  line->text = "A\r";
  app.PostToView(WM_CAM_DECODE_RESULT_NOIMAGE, line);
  auto* image = new CCameraImage();
  app.PostToView(WM_CAM_NEW_IMAGE, new CNewImageMsg(1234, image->AddRef(), CPerfTime(), true));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return KovCameraView::HandledCount() == handled + 3; }));
  EXPECT_EQ(CPostedMsg::LiveCount(), live);
  EXPECT_EQ(camera->GetCurrentImage(), nullptr);
  EXPECT_TRUE(engineReads.empty());
}

}  // namespace

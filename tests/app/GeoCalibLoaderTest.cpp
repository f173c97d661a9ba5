// Geometry calibrations load in the background one after the other: each camera whose
// request a result answers takes its calibration, a failed load is logged and leaves none,
// a result for a request the job no longer holds is dropped, and a job with calibrations
// is not ready to run until the last one has arrived.
#include <gtest/gtest.h>

#include <QDir>
#include <opencv2/imgproc.hpp>

#include "DecodeResultTestSupport.h"
#include "JobTestSupport.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "support/TestSupport.h"
#include "ui/main/GeoCalibLoader.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProCalib.h"
#include "vision/ProImage.h"

namespace {

using namespace routertest;

// A calibration of a regular dot grid, saved to the path; false when it cannot be made.
bool WriteCalibration(const QString& path) {
  constexpr int kW = 640, kH = 480, kCols = 15, kRows = 11, kSpacing = 40;
  cv::Mat pattern(kH, kW, CV_8UC1, cv::Scalar(220));
  const int x0 = kW / 2 - (kCols - 1) * kSpacing / 2, y0 = kH / 2 - (kRows - 1) * kSpacing / 2;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i)
      cv::circle(pattern, cv::Point(x0 + i * kSpacing, y0 + j * kSpacing), 6, cv::Scalar(30), cv::FILLED, cv::LINE_AA);
  CProImage image;
  image.Set(kW, kH, PRO_FORMAT_GREY8, nullptr, pattern.data);
  CProCalib calib;
  calib.SetPatternImage(image);
  calib.SetPatternType(3);
  calib.SetCalibrationMethod(2);
  calib.SetDestinationWidth(kW);
  calib.SetDestinationHeight(kH);
  return calib.ApplyCalibration() && calib.Save(path.toStdString());
}

class Lines : public IAppLogWindow {
 public:
  void AddLine(const QString& text, ZvRgb, ZvRgb) override { lines << text; }
  void FlagLogTab(int) override {}
  QStringList lines;
};

class GeoCalibLoading : public ::testing::Test {
 protected:
  GeoCalibLoading() {
    app.SetStage(30);
    app.SetLogWindow(&log);
    for (int n = 1; n <= 3; ++n) {
      cameras.push_back(std::make_unique<CUsbCamera>(settings));
      cameras.back()->number = n;
      host.cameras.push_back(cameras.back().get());
    }
    CDecodeResultRouter::SetCurrent(&router);
    view = std::make_unique<KovCameraView>();
    app.SetLogWindow(&log);
  }
  ~GeoCalibLoading() override {
    view.reset();
    CDecodeResultRouter::SetCurrent(nullptr);
    app.SetLogWindow(nullptr);
  }
  void SetFile(CCamera& camera, const QString& path) {
    camera.geoCalibration.enabled = true;
    camera.geoCalibration.fileName = path;
  }

  zvtest::TempProgramFolder folder;
  KovAppCore app;
  Lines log;
  CSettings settings;
  std::vector<std::unique_ptr<CUsbCamera>> cameras;
  FakeHost host;
  CDecodeResultRouter router{host};
  std::unique_ptr<KovCameraView> view;
};

TEST_F(GeoCalibLoading, CamerasLoadInTurnAndAFailedFileIsLogged) {
  ASSERT_TRUE(WriteCalibration(folder.File("good.spcal")));
  SetFile(*cameras[0], folder.File("good.spcal"));
  SetFile(*cameras[1], folder.File("missing.spcal"));
  SetFile(*cameras[2], folder.File("good.spcal"));
  CGeoCalibLoader& loader = router.GetGeoCalibLoader();
  for (auto& camera : cameras) loader.QueueLoad(*camera);
  EXPECT_NE(cameras[0]->geoCalibration.pendingLoad, 0);
  EXPECT_LT(cameras[0]->geoCalibration.pendingLoad, cameras[2]->geoCalibration.pendingLoad);
  loader.StartNextLoad();
  EXPECT_TRUE(loader.IsLoading());
  EXPECT_EQ(loader.QueuedCount(), 2u) << "one load at a time";
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !loader.IsLoading(); }));
  // One run-state evaluation at the start and one after each result.
  EXPECT_EQ(host.runStateUpdates, 4);
  EXPECT_NE(cameras[0]->geoCalibration.calibration, nullptr);
  EXPECT_EQ(cameras[1]->geoCalibration.calibration, nullptr);
  EXPECT_NE(cameras[2]->geoCalibration.calibration, nullptr);
  for (auto& camera : cameras) EXPECT_EQ(camera->geoCalibration.pendingLoad, 0);
  const int at = int(log.lines.indexOf("Error loading geometry calibration."));
  ASSERT_GE(at, 0) << log.lines.join("\n").toStdString();
  EXPECT_EQ(log.lines.value(at + 1), "   Camera: 2");
  EXPECT_EQ(log.lines.value(at + 2), "   File name: \"" + folder.File("missing.spcal") + "\"");
}

TEST_F(GeoCalibLoading, ResultOfAReloadedJobIsDropped) {
  ASSERT_TRUE(WriteCalibration(folder.File("good.spcal")));
  CGeoCalibLoader& loader = router.GetGeoCalibLoader();
  SetFile(*cameras[0], folder.File("missing.spcal"));
  loader.QueueLoad(*cameras[0]);
  loader.StartNextLoad();
  // The job is loaded again while the first load runs: its result answers no camera.
  loader.ClearQueue();
  SetFile(*cameras[0], folder.File("good.spcal"));
  loader.QueueLoad(*cameras[0]);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !loader.IsLoading(); }));
  EXPECT_NE(cameras[0]->geoCalibration.calibration, nullptr);
  EXPECT_FALSE(log.lines.contains("Error loading geometry calibration.")) << "the stale failure is not reported";
}

TEST_F(GeoCalibLoading, NothingToLoadStartsNoWorkAndHoldsNothingBack) {
  CGeoCalibLoader& loader = router.GetGeoCalibLoader();
  loader.StartNextLoad();
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_EQ(host.runStateUpdates, 1);
}

// The job loader queues the calibrations; the job is not ready to run while they load.
TEST(GeoCalibJobLoad, JobIsNotReadyUntilItsCalibrationHasLoaded) {
  jobtest::JobRig rig;
  ASSERT_TRUE(WriteCalibration(rig.folder.File("cam1.spcal")));
  const QByteArray job = "[General]\r\nSig=CameraJobSig\r\nFileVersion=4\r\nNumCameras=1\r\n[Camera.0]\r\nType=0\r\n"
                         "Number=1\r\nTrigger=1\r\nSerial=31\r\nGeo.Enable=1\r\nGeo.FileName=" +
                         rig.folder.File("cam1.spcal").toUtf8() + "\r\nNumTools=0\r\n";
  ASSERT_TRUE(rig.folder.Write("geo.cjb", job));
  KovCameraView view;
  rig.app.SetLogWindow(&rig.log);
  rig.subsystems.OpenJob(rig.folder.File("geo.cjb"));
  ASSERT_EQ(rig.subsystems.GetJobCameras().size(), 1u);
  CCamera& camera = *rig.subsystems.GetJobCameras()[0];
  CGeoCalibLoader& loader = rig.subsystems.GetDecodeResultRouter().GetGeoCalibLoader();
  EXPECT_TRUE(loader.IsLoading());
  EXPECT_FALSE(rig.subsystems.IsReadyToRun());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !loader.IsLoading(); }));
  EXPECT_NE(camera.geoCalibration.calibration, nullptr);
  EXPECT_EQ(camera.geoCalibration.pendingLoad, 0);
  rig.app.SetLogWindow(nullptr);
}

}  // namespace

// The application's camera lookups and list upkeep, the camera slot lookup without an
// engine, the driver version check and the batch decoding of saved image files.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "JobTestSupport.h"
#include "cameras/CameraKinds.h"
#include "inspection/ToolKinds.h"

namespace {

using jobtest::FakeDevice;
using jobtest::JobRig;

TEST(AppCommands, LookupsAndAvailableOrder) {
  // A network camera's device belongs to the network camera manager, not to the camera.
  auto areaDevice = std::make_unique<FakeDevice>(2, 1);
  JobRig rig;
  const CSettings& s = rig.app.GetSettings();
  auto* a = new CUsbCamera(s, new FakeDevice(0, 20));
  a->number = 3;
  auto* b = new CUsbCamera(s);  // not connected
  b->number = 1;
  b->orientation = 3;
  rig.subsystems.GetJobCameras() = {a, b};
  EXPECT_EQ(rig.subsystems.IndexOfCameraByNumber(1), 1);
  EXPECT_EQ(rig.subsystems.IndexOfCameraByNumber(2), -1);
  EXPECT_EQ(rig.subsystems.IndexOfCameraByInstance(a->GetDevice()->GetInstance()), 0);
  EXPECT_EQ(rig.subsystems.FindCameraByInstance(a->GetDevice()->GetInstance()), a);
  int upright = 0, turned = 0;
  rig.subsystems.CountCamerasByOrientation(upright, turned);
  EXPECT_EQ(upright, 1);
  EXPECT_EQ(turned, 1);

  // Connected cameras of other kinds and serials; removing the job sorts them USB first,
  // then by serial number; the camera without a device is deleted.
  auto* area = new CGigEAreaCamera(s, areaDevice.get());
  auto* usb5 = new CUsbCamera(s, new FakeDevice(0, 5));
  auto* external = new CExternalCamera(s);
  rig.subsystems.GetAvailableCameras() = {external, area, usb5};
  rig.subsystems.RemoveAllJobCameras();
  EXPECT_TRUE(rig.subsystems.GetJobCameras().empty());
  EXPECT_EQ(rig.subsystems.GetAvailableCameras(), (std::vector<CCamera*>{usb5, a, area, external}));
  EXPECT_EQ(rig.subsystems.FindAvailableCameraByInstance(a->GetDevice()->GetInstance()), a);
}

TEST(AppCommands, SlotSettingsWithoutEngineComeFromTheLineFile) {
  JobRig rig;
  zvtest::DebugOutputRecorder debug;
  ASSERT_TRUE(rig.folder.Write("Settings.ini", "[Camera 2]\r\nDefault Slot Num=7\r\n"));
  int trigger = -1, slot = -1;
  rig.subsystems.GetCameraSlotSettings(1, trigger, slot);
  EXPECT_EQ(trigger, 0);
  EXPECT_EQ(slot, 6);
  rig.subsystems.GetCameraSlotSettings(3, trigger, slot);
  EXPECT_EQ(slot, 3) << "no section: camera index + 1, minus 1";
  EXPECT_TRUE(debug.Contains("****** Ctrl Get Camera Properties WITHOUT ZV ***\n"));
}

TEST(AppCommands, CameraDriverVersionCheckedOncePerRun) {
  struct Case {
    const char* name;
    bool readable;
    QString text;
    QStringList boxes;
    const char* logPiece;
  };
  const Case cases[] = {
      {"unreadable", false, "", {"Unable to determine camera driver version."}, "Unable to determine camera driver version."},
      {"older", true, "1.2.0.9", {"Unexpected camera driver: 1.2.0.9.\n\nExpected: 1.2.3.4"}, "   Expected version: 1.2.3.4"},
      {"same", true, "1.2.3.4", {}, "Camera driver version: 1.2.3.4"},
      {"newer", true, "2.0", {}, "Camera driver version: 2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRig rig;
    rig.app.GetSettings().Versions.CameraDriver = CVersionNumber(1, 2, 3, 4);
    int reads = 0;
    const auto reader = [&](QString& out) {
      ++reads;
      out = c.text;
      return c.readable;
    };
    rig.subsystems.CheckCameraDriverVersion(reader);
    rig.subsystems.CheckCameraDriverVersion(reader);  // a second camera: no second check
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(rig.boxes.Texts(), c.boxes);
    EXPECT_TRUE(rig.log.Contains(c.logPiece)) << rig.log.lines.join("\n").toStdString();
  }
}

// A file that cannot be loaded, is not 8-bit grey or has the wrong size is reported with
// its name and skipped; the batch goes on to the next file, which is submitted.
TEST(AppCommands, BatchDecodingSkipsBadFiles) {
  JobRig rig;
  const CSettings& s = rig.app.GetSettings();
  auto* camera = new CUsbCamera(s);
  camera->number = 1;
  rig.subsystems.GetJobCameras() = {camera};

  // Without tools the batch is refused and emptied.
  rig.subsystems.QueueDecodeFiles({"x.png"});
  EXPECT_FALSE(rig.subsystems.DecodeNextImageFile(camera));
  EXPECT_EQ(rig.boxes.Texts().value(0), "Decode images: A tool must be defined.");
  EXPECT_TRUE(rig.subsystems.GetPendingDecodeFiles().isEmpty());
  rig.subsystems.QueueDecodeFiles({"x.png"});
  EXPECT_FALSE(rig.subsystems.DecodeNextImageFile(nullptr));
  EXPECT_EQ(rig.boxes.Texts().value(1), "Decode images: A camera must be selected.");

  camera->tools.push_back(std::make_unique<CDataMatrixTool>(1, QStringLiteral("A"), s));
  const QString small = rig.folder.File("small.png"), good = rig.folder.File("good.png");
  const QString colour = rig.folder.File("colour.png"), broken = rig.folder.File("broken.png");
  ASSERT_TRUE(cv::imwrite(small.toStdString(), cv::Mat(10, 10, CV_8UC1, cv::Scalar(100))));
  ASSERT_TRUE(cv::imwrite(good.toStdString(), cv::Mat(480, 640, CV_8UC1, cv::Scalar(100))));
  ASSERT_TRUE(cv::imwrite(colour.toStdString(), cv::Mat(480, 640, CV_8UC3, cv::Scalar(100, 150, 200))));
  ASSERT_TRUE(rig.folder.Write("broken.png", "not an image"));
  rig.subsystems.QueueDecodeFiles({broken, colour, small, good, good});
  EXPECT_TRUE(rig.subsystems.DecodeNextImageFile(camera));
  // Each refusal names its file on the line after it.
  const QString log = rig.log.lines.join(QLatin1Char('\n'));
  EXPECT_TRUE(log.contains("Decode Images: Unable to load image.\n   File:   " + broken + "\nError: ")) << log.toStdString();
  EXPECT_TRUE(log.contains("Decode Images: Invalid image format\n   File:   " + colour + "\nFormat:   (")) << log.toStdString();
  EXPECT_FALSE(rig.log.Contains("Decoding image file: <" + colour + ">")) << "a colour picture is not decoded";
  EXPECT_TRUE(rig.log.Contains("Decode Images: Invalid image size"));
  EXPECT_TRUE(rig.log.Contains("Size: 10 x 10."));
  EXPECT_TRUE(rig.log.Contains("Decoding image file: <" + good + ">"));
  EXPECT_EQ(rig.subsystems.GetPendingDecodeFiles(), QStringList{good}) << "the next file waits for this one's result";
  EXPECT_TRUE(rig.subsystems.DecodeNextImageFile(camera));
  EXPECT_FALSE(rig.subsystems.DecodeNextImageFile(camera));
  EXPECT_TRUE(rig.log.Contains("All image fiels decoded"));
}

}  // namespace

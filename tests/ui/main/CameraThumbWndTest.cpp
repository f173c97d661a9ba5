// The camera thumbnail: its sizes for upright and turned cameras, the texts it shows for
// each camera state (no image, no device, error stop, an external reader's last read and
// closed port), the frames of tools without a result and of failed tools, the frame of the
// selected camera, and a click that selects the camera.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>
#include <vector>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "support/LoadedRecordPage.h"
#include "ui/camera/CameraThumbWnd.h"
#include "ui/camera/CameraTestImages.h"
#include "vision/CameraImage.h"

namespace {

class PlainDevice : public CCameraDevice {
 public:
  PlainDevice() : CCameraDevice(0) {}
};

class Owner : public IThumbnailOwner {
 public:
  CCamera* GetThumbnailCamera(int index) const override {
    return index >= 0 && size_t(index) < cameras.size() ? cameras[size_t(index)] : nullptr;
  }
  bool IsThumbnailSelected(int index) const override { return index == selected; }
  bool IsErrorStop() const override { return errorStop; }
  void OnThumbnailClicked(int index) override { clicked << index; }
  std::vector<CCamera*> cameras;
  int selected = -1;
  bool errorStop = false;
  QList<int> clicked;
};

// A 640 x 480 image of one grey level, held by the camera.
void GiveImage(CCamera& camera, std::uint8_t grey) {
  zvtest::GiveCameraImage(camera, [grey](int, int) { return grey; });
}

CTool& AddTool(CCamera& camera, const CSettings& settings, const QString& name) {
  return zvtest::AddDataMatrixTool(camera, settings, name);
}

TEST(CameraThumbWnd, SizesForUprightAndTurnedCameras) {
  CSettings settings;
  CUsbCamera upright(settings), turned(settings);
  turned.orientation = 1;
  EXPECT_EQ(CCameraThumbWnd::GetThumbnailSize(upright), QSize(320, 240));
  EXPECT_EQ(CCameraThumbWnd::GetThumbnailSize(turned), QSize(240, 320));
  EXPECT_EQ(CCameraThumbWnd::GetClientSize(false), QSize(326, 246));
  EXPECT_EQ(CCameraThumbWnd::GetClientSize(true), QSize(246, 326));
  Owner owner;
  owner.cameras = {&upright, &turned};
  CCameraThumbWnd a(&owner, 0, false), b(&owner, 1, true);
  EXPECT_EQ(a.contentsRect().size(), QSize(326, 246));
  EXPECT_EQ(b.contentsRect().size(), QSize(246, 326));
  EXPECT_EQ(a.size(), CCameraThumbWnd::GetLandscapeSize());
  EXPECT_EQ(b.size(), CCameraThumbWnd::GetPortraitSize());
  b.MoveTo(QPoint(40, 252), false);
  EXPECT_EQ(b.pos(), QPoint(40, 252));
  EXPECT_EQ(b.size(), CCameraThumbWnd::GetLandscapeSize());
}

TEST(CameraThumbWnd, StateTextsFollowTheCamera) {
  CSettings settings;
  struct Case {
    const char* name;
    std::function<void(CCamera&, Owner&)> setUp;
    QStringList texts;
  };
  const std::vector<Case> cases = {
      {"no image, no device", [](CCamera&, Owner&) {},
       {"Image unavailable", "Camera Not Connected", "Cannot run"}},
      {"image, no device", [](CCamera& c, Owner&) { GiveImage(c, 90); }, {"Camera Not Connected", "Cannot run"}},
      {"emulator (no camera ever)", [](CCamera& c, Owner&) { static_cast<CUsbCamera&>(c).serialNumber = -1; },
       {"Image unavailable", "Emulator", "Cannot run"}},
      {"error stop", [](CCamera& c, Owner& o) { GiveImage(c, 90); o.errorStop = true; },
       {"Camera Not Connected", "Error stop", "Cannot run"}},
      {"connected, ready to run",
       [&settings](CCamera& c, Owner&) {
         GiveImage(c, 90);
         c.AttachDevice(new PlainDevice);
         c.triggerMode = 1;
         AddTool(c, settings, "Code");
       },
       {}},
      {"connected, free running",
       [&settings](CCamera& c, Owner&) {
         c.AttachDevice(new PlainDevice);
         c.triggerMode = 0;
         AddTool(c, settings, "Code");
       },
       {"Image unavailable", "Cannot run"}},
  };
  for (const Case& c : cases) {
    CUsbCamera camera(settings);
    camera.number = 2;
    camera.serialNumber = 1201;  // a job's camera, not the emulator
    Owner owner;
    owner.cameras = {&camera};
    c.setUp(camera, owner);
    CCameraThumbWnd thumb(&owner, 0, false);
    EXPECT_EQ(thumb.StateTexts(), c.texts) << c.name;
    camera.DetachDevice();
  }
}

TEST(CameraThumbWnd, ExternalReaderShowsItsLastReadAndClosedPort) {
  CSettings settings;
  struct Case {
    int tools;
    bool hasResult;
    bool pass;
    const char* text;
    QStringList texts;
    int page = 0;  // the loaded data file's page, 0 none
  };
  const Case cases[] = {
      {1, true, true, "ABC123", {"Read: \"ABC123\"", "NOT OPEN", "Cannot run"}},
      // A read's bytes show as the loaded data file's characters.
      {1, true, true, "L\x80" "1", {"Read: \"L\u20ac1\"", "NOT OPEN", "Cannot run"}, 1252},
      {1, true, true, "L\x80" "1", {"Read: \"L\u04021\"", "NOT OPEN", "Cannot run"}, 1251},
      {1, true, false, "", {"Read: FAIL", "NOT OPEN", "Cannot run"}},
      {1, true, false, "NOREAD", {"Read: \"NOREAD\"", "NOT OPEN", "Cannot run"}},
      {1, false, false, "", {"NOT OPEN", "Cannot run"}},
      {2, true, true, "ABC", {"NOT OPEN", "Cannot run"}},  // two tools: no read shown
  };
  for (const Case& c : cases) {
    zvtest::LoadedRecordPage page(c.page);
    CExternalCamera camera(settings);
    camera.number = 4;
    for (int i = 0; i < c.tools; ++i) {
      camera.tools.push_back(std::make_unique<CExternalTool>(4, QStringLiteral("EXT%1").arg(i + 1), settings));
      CToolDisplayResult& r = camera.tools.back()->lastResult;
      r.hasResult = c.hasResult;
      r.pass = c.pass;
      r.text = QString::fromLatin1(c.text);
    }
    Owner owner;
    owner.cameras = {&camera};
    CCameraThumbWnd thumb(&owner, 0, false);
    EXPECT_EQ(thumb.StateTexts(), c.texts) << c.text << " tools " << c.tools;
  }
}

TEST(CameraThumbWnd, ToolFramesShowMissingAndFailedResults) {
  CSettings settings;
  CUsbCamera camera(settings);
  camera.number = 1;
  camera.AttachDevice(new PlainDevice);
  camera.triggerMode = 1;
  GiveImage(camera, 100);
  // A tool whose search rectangle is (100,100)-(300,200): at half size it lies at
  // (53,53)-(152,102) in the client (the picture starts at 3,3).
  CTool& tool = AddTool(camera, settings, "Code");
  tool.searchRectActive = true;
  tool.searchRect = CRect(100, 100, 300, 200);
  Owner owner;
  owner.cameras = {&camera};
  CCameraThumbWnd thumb(&owner, 0, false);
  const QPoint onLeftEdge(53, 80), inside(57, 80);

  QImage shot = thumb.RenderClient();
  EXPECT_EQ(shot.pixelColor(onLeftEdge), CCameraThumbWnd::kNoResultColour) << "never read: yellow";
  EXPECT_EQ(shot.pixelColor(inside), QColor(100, 100, 100));

  tool.lastResult.hasResult = true;
  tool.lastResult.pass = false;
  tool.lastResult.searchRectActive = true;
  tool.lastResult.searchRect = tool.searchRect;
  shot = thumb.RenderClient();
  EXPECT_EQ(shot.pixelColor(onLeftEdge), CCameraThumbWnd::kFailColour) << "failed: red";

  tool.lastResult.pass = true;
  shot = thumb.RenderClient();
  EXPECT_EQ(shot.pixelColor(onLeftEdge), QColor(100, 100, 100)) << "passed: no frame";

  // A tool without a search rectangle frames the whole picture; a camera that cannot run
  // has its own frame there, and the tool's moves 2 pixels in.
  tool.lastResult.hasResult = false;
  tool.searchRectActive = false;
  shot = thumb.RenderClient();
  EXPECT_EQ(shot.pixelColor(3, 100), CCameraThumbWnd::kNoResultColour);
  camera.triggerMode = 0;  // free running: cannot run
  shot = thumb.RenderClient();
  EXPECT_EQ(shot.pixelColor(3, 100), CCameraThumbWnd::kCannotRunColour);
  EXPECT_EQ(shot.pixelColor(5, 100), CCameraThumbWnd::kNoResultColour);
  camera.DetachDevice();
}

TEST(CameraThumbWnd, SelectedFrameAndClickSelects) {
  CSettings settings;
  CUsbCamera camera(settings);
  camera.number = 3;
  camera.serialNumber = 1203;
  Owner owner;
  owner.cameras = {&camera};
  CCameraThumbWnd thumb(&owner, 0, false);
  EXPECT_NE(thumb.RenderClient().pixelColor(1, 120), CCameraThumbWnd::kSelectedColour);
  owner.selected = 0;
  EXPECT_EQ(thumb.RenderClient().pixelColor(1, 120), CCameraThumbWnd::kSelectedColour);
  thumb.show();
  QTest::mouseClick(&thumb, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(owner.clicked, QList<int>{0});
  // For assistive technology: a picture named after the camera, described by its texts.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&thumb);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Camera 3");
  EXPECT_EQ(a->text(QAccessible::Description), "Image unavailable, Camera Not Connected, Cannot run");
}

}  // namespace

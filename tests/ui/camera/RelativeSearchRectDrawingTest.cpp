// Relative search rectangles in the camera panel and its image window: the panel's
// "Set relative search rectangle" button (refusals, arming with the selected tool as the
// proposed anchor, its pressed state beside "Set search rectangle"), and a rectangle drawn
// in relative mode: the dialog opens with its presets, OK makes the chosen tool's
// rectangle follow the anchor's read position and prepares the camera's decoding again,
// Cancel and refusals change nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "CameraTestImages.h"
#include "support/TestSupport.h"
#include "tracking/ModalDriver.h"
#include "ui/camera/CameraImageWnd.h"
#include "ui/camera/CameraPanelDlg.h"
#include "CameraPanelTestHost.h"
#include "ui/framework/SftTree.h"
#include "ui/tools/RheDlgRelativeSearchRectangle.h"

namespace {

const QString kAnchorNotSet = "The anchor point has not been set.\n\nPlease decode again to set the anchor point.";

void Decoded(CTool& tool, const QPoint& position) {
  tool.lastResult.hasResult = true;
  tool.lastResult.pass = true;
  tool.lastResult.positionValid = true;
  tool.lastResult.position = position;
}

// --- The panel's button --------------------------------------------------------------------------

using Host = zvtest::CameraPanelTestHost;

class RelativeButton : public ::testing::Test {
 protected:
  void SetUp() override {
    usb.number = 2;
    host.camera = &usb;
    panel = std::make_unique<CCameraPanelDlg>(&host);
  }
  void TearDown() override { panel.reset(); }
  CTool& AddTool(const QString& name) { return zvtest::AddDataMatrixTool(usb, app.GetSettings(), name); }
  void Refresh() { panel->RefreshCamera(true); }
  QPushButton* Relative() { return panel->GetSetRelativeRectButton(); }
  QPushButton* Absolute() { return panel->GetSetRectButton(); }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera usb{app.GetSettings()};
  Host host;
  std::unique_ptr<CCameraPanelDlg> panel;
};

TEST_F(RelativeButton, RefusedWithoutACameraAndWithFewerThanTwoTools) {
  const struct {
    int tools;
    bool camera;
    const char* text;
  } cases[] = {
      {1, true, "Unable to set relative search rectangle.\n\nA camera must contain at least two tools."},
      {0, false, "Unable to set relative search rectangle.\n\nNo camera is selected.  Please select a camera"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    usb.tools.clear();
    for (int i = 0; i < c.tools; ++i) AddTool(QString("T%1").arg(i));
    host.camera = c.camera ? &usb : nullptr;
    Refresh();
    const int before = boxes.Count();
    if (Relative()->isEnabled())
      Relative()->click();
    else
      panel->OnSetRelativeSearchRect();  // the button is greyed: the handler refuses all the same
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Shown_().back().text, c.text);
    EXPECT_EQ(boxes.Shown_().back().flags, unsigned(ZV_MB_OK | ZV_MB_ICONWARNING));
    EXPECT_EQ(panel->GetDrawing().mode, 0);
    EXPECT_FALSE(Relative()->isChecked());
  }
  // No camera or no tool: the button cannot be pressed.
  EXPECT_FALSE(Relative()->isEnabled());
}

TEST_F(RelativeButton, ArmsWithTheSelectedToolAsAnchorAndTogglesWithTheOtherButton) {
  AddTool("Anchor");
  AddTool("Label");
  Refresh();
  ASSERT_TRUE(Relative()->isEnabled());
  panel->GetToolsGrid()->SetSelection(0);
  Relative()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 1);
  EXPECT_TRUE(panel->GetDrawing().relative);
  EXPECT_EQ(panel->GetDrawing().anchorName, "Anchor");
  EXPECT_TRUE(Relative()->isChecked());
  EXPECT_FALSE(Absolute()->isChecked());
  // A row picked while armed changes the tool that gets the rectangle, not the anchor.
  panel->GetToolsGrid()->SetSelection(1);
  EXPECT_EQ(panel->GetSelectedTool(), usb.tools[1].get());
  EXPECT_EQ(panel->GetDrawing().anchorName, "Anchor");
  EXPECT_TRUE(Relative()->isChecked());
  // Pressed again: off.
  Relative()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 0);
  EXPECT_FALSE(Relative()->isChecked());

  // "Set search rectangle" while relative drawing is armed switches drawing off.
  Relative()->click();
  Absolute()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 0);
  EXPECT_FALSE(Relative()->isChecked());
  EXPECT_FALSE(Absolute()->isChecked());
  // "Set relative search rectangle" while absolute drawing is armed arms relative drawing.
  Absolute()->click();
  ASSERT_EQ(panel->GetDrawing().mode, 1);
  Relative()->click();
  EXPECT_EQ(panel->GetDrawing().mode, 1);
  EXPECT_TRUE(panel->GetDrawing().relative);
  EXPECT_EQ(panel->GetDrawing().anchorName, "Label");
  EXPECT_TRUE(Relative()->isChecked());
  EXPECT_FALSE(Absolute()->isChecked());
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(RelativeButton, GreyedForAnExternalReader) {
  CExternalCamera external(app.GetSettings());
  external.tools.push_back(std::make_unique<CDataMatrixTool>(1, "A", app.GetSettings()));
  external.tools.push_back(std::make_unique<CDataMatrixTool>(1, "B", app.GetSettings()));
  host.camera = &external;
  Refresh();
  EXPECT_FALSE(Relative()->isEnabled());
  host.camera = &usb;
  AddTool("A");
  Refresh();
  EXPECT_TRUE(Relative()->isEnabled());
  host.camera = nullptr;
  Refresh();
}

// --- Drawing in the image window ------------------------------------------------------------------

class Owner : public ICameraImageOwner {
 public:
  CCamera* GetSelectedCamera() const override { return camera; }
  CTool* GetSelectedTool() const override { return selected; }
  void SelectTool(CTool* tool) override { selected = tool; }
  CSearchRectDrawing& GetDrawing() override { return drawing; }
  const CSearchRectDrawing& GetDrawing() const override { return drawing; }
  bool IsErrorStop() const override { return false; }
  void OnRectangleDrawn(bool stored) override { drawn << stored; }

  CCamera* camera = nullptr;
  CTool* selected = nullptr;
  CSearchRectDrawing drawing;
  QList<bool> drawn;
};

class RelativeDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.number = 1;
    camera.decode = true;
    zvtest::GiveCameraImage(camera, [](int x, int y) { return std::uint8_t((x ^ y) & 0xFF); });
    anchor = &zvtest::AddDataMatrixTool(camera, settings, "Anchor");
    label = &zvtest::AddDataMatrixTool(camera, settings, "Label");
    owner.camera = &camera;
    owner.selected = label;
    wnd = std::make_unique<CCameraImageWnd>(&owner);
    wnd->resize(820, 620);
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), zvtest::kPatientMs));
    wnd->SetZoom(1);
  }
  void TearDown() override { wnd.reset(); }
  // Arms relative (or plain) drawing with the anchor preset and drags from one image
  // point to the other.
  void Draw(const QString& anchorName, const QPoint& from, const QPoint& to, bool relative = true) {
    owner.drawing.relative = relative;
    owner.drawing.anchorName = anchorName;
    owner.drawing.mode = 1;
    const CViewTransform t = wnd->GetTransform();
    QTest::mousePress(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(from));
    QMouseEvent move(QEvent::MouseMove, QPointF(t.ToClient(to)), wnd->viewport()->mapToGlobal(QPointF(t.ToClient(to))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd->viewport(), &move);
    QTest::mouseRelease(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(to));
  }
  static QPushButton* Button(RheDlgRelativeSearchRectangle& d, QDialogButtonBox::StandardButton which) {
    return d.findChild<QDialogButtonBox*>()->button(which);
  }

  KovAppCore app;
  CSettings settings;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera camera{settings};
  CTool* anchor = nullptr;
  CTool* label = nullptr;
  Owner owner;
  std::unique_ptr<CCameraImageWnd> wnd;
};

TEST_F(RelativeDrawing, OkMakesTheToolsRectangleFollowItsAnchor) {
  Decoded(*anchor, QPoint(100, 80));
  QString presets;
  zvtest::WhenModal<RheDlgRelativeSearchRectangle>([&](RheDlgRelativeSearchRectangle& d) {
    presets = d.GetAnchorCombo()->currentText() + "|" + d.GetRelativeCombo()->currentText();
    Button(d, QDialogButtonBox::Ok)->click();
  });
  Draw("Anchor", QPoint(360, 250), QPoint(300, 200));  // dragged up and left
  EXPECT_EQ(presets, "Anchor|Label");
  EXPECT_EQ(owner.drawing.mode, 0);
  ASSERT_EQ(owner.drawn, QList<bool>{true});
  EXPECT_TRUE(label->searchRectActive);
  EXPECT_TRUE(label->isRelSearchRect);
  EXPECT_EQ(label->searchRect, CRect(300, 200, 360, 250));
  EXPECT_EQ(label->relAnchorTool, "Anchor");
  EXPECT_EQ(label->relOffset, QPoint(200, 120));
  EXPECT_FALSE(anchor->isRelSearchRect);
  // The camera's readers were made again: decoding runs, and the anchor must read anew.
  EXPECT_TRUE(camera.IsDecodingActive());
  EXPECT_FALSE(anchor->lastResult.positionValid);
  // The tool's rectangle now sits at the anchor's next read position.
  Decoded(*anchor, QPoint(130, 90));
  CRect placed;
  ASSERT_TRUE(camera.GetToolSearchRect(*label, placed));
  EXPECT_EQ(placed, CRect(330, 210, 390, 260));
}

TEST_F(RelativeDrawing, CancelRefusalsAndSmallRectanglesStoreNothing) {
  struct Case {
    const char* what;
    bool anchorDecoded;
    QPoint to;
    std::function<void(RheDlgRelativeSearchRectangle&)> act;
    QStringList shown;
    bool opened;
  };
  const Case cases[] = {
      {"cancelled", true, {360, 250}, [](RheDlgRelativeSearchRectangle& d) { Button(d, QDialogButtonBox::Cancel)->click(); },
       {}, true},
      {"undecoded anchor, then cancelled", false, {360, 250},
       [](RheDlgRelativeSearchRectangle& d) {
         Button(d, QDialogButtonBox::Ok)->click();
         Button(d, QDialogButtonBox::Cancel)->click();
       },
       {kAnchorNotSet}, true},
      {"the same tool twice, then cancelled", true, {360, 250},
       [](RheDlgRelativeSearchRectangle& d) {
         d.GetRelativeCombo()->setCurrentIndex(0);
         Button(d, QDialogButtonBox::Ok)->click();
         Button(d, QDialogButtonBox::Cancel)->click();
       },
       {"The anchor and relative tool cannot be the same."}, true},
      {"5 pixels high: no dialog", true, {360, 205}, nullptr, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    anchor->lastResult = CToolDisplayResult();
    if (c.anchorDecoded) Decoded(*anchor, QPoint(100, 80));
    owner.drawn.clear();
    const int before = boxes.Count();
    bool opened = false;
    if (c.act)
      zvtest::WhenModal<RheDlgRelativeSearchRectangle>([&](RheDlgRelativeSearchRectangle& d) {
        opened = true;
        c.act(d);
      });
    Draw("Anchor", QPoint(300, 200), c.to);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(owner.drawn, QList<bool>{false});
    EXPECT_EQ(owner.drawing.mode, 0);
    EXPECT_EQ(boxes.Texts().mid(before), c.shown);
    EXPECT_FALSE(label->searchRectActive);
    EXPECT_FALSE(label->isRelSearchRect);
    EXPECT_TRUE(label->relAnchorTool.isEmpty());
    EXPECT_FALSE(camera.IsDecodingActive());
  }
}

// A store that cannot take the application lock in time goes on without it; its lock
// report names that store, the relative one apart from the plain one.
TEST_F(RelativeDrawing, EachRectangleStoreNamesItselfWhenTheLockTimesOut) {
  const struct {
    bool relative;
    const char* own;
    const char* other;
  } cases[] = {{false, "debug-12 ", "debug-26 "}, {true, "debug-26 ", "debug-12 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    label->searchRectActive = false;
    Decoded(*anchor, QPoint(100, 80));
    zvtest::DebugOutputRecorder recorder;
    // Another thread holds the lock until the rectangle is drawn.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    std::thread holder([&] {
      std::lock_guard<std::recursive_timed_mutex> guard(CAppLock::Mutex());
      held = true;
      released.wait();
    });
    ASSERT_TRUE(zvtest::WaitUntil([&] { return held.load(); }));
    if (c.relative)
      zvtest::WhenModal<RheDlgRelativeSearchRectangle>(
          [](RheDlgRelativeSearchRectangle& d) { Button(d, QDialogButtonBox::Ok)->click(); });
    Draw("Anchor", QPoint(300, 200), QPoint(360, 250), c.relative);
    release.set_value();
    holder.join();
    EXPECT_TRUE(recorder.Contains(QStringLiteral("LOCK FAILED, thread-0, ") + c.own)) << recorder.Text().toStdString();
    EXPECT_FALSE(recorder.Contains(QString::fromLatin1(c.other))) << recorder.Text().toStdString();
    EXPECT_TRUE(label->searchRectActive) << "stored all the same";
    EXPECT_EQ(label->isRelSearchRect, c.relative);
  }
}

}  // namespace

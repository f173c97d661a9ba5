// The camera image window: the zoom table and the wheel's ladder, the frame's pixels shown
// one to one at 100 % and as blocks at 800 %, search rectangles drawn on their pixels at
// every zoom, the scroll bars at 25 % and 800 %, the wheel keeping the pixel under the
// mouse, the texts of each camera state, the status readout, picking a tool and drawing a
// search rectangle with the mouse.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <memory>

#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "core/Utilities.h"
#include "inspection/GreyBitmap.h"
#include "inspection/ToolKinds.h"
#include "vision/ProImage.h"
#include "CameraTestImages.h"
#include "support/LoadedRecordPage.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraImageWnd.h"
#include "vision/CameraImage.h"

namespace {

class PlainDevice : public CCameraDevice {
 public:
  PlainDevice() : CCameraDevice(0) {}
};

class Owner : public ICameraImageOwner {
 public:
  CCamera* GetSelectedCamera() const override { return camera; }
  CTool* GetSelectedTool() const override {
    if (selected) return selected;
    return camera && !camera->tools.empty() ? camera->tools.front().get() : nullptr;
  }
  void SelectTool(CTool* tool) override {
    selected = tool;
    ++selections;
  }
  CSearchRectDrawing& GetDrawing() override { return drawing; }
  const CSearchRectDrawing& GetDrawing() const override { return drawing; }
  bool IsErrorStop() const override { return errorStop; }
  void OnRectangleDrawn(bool stored) override { drawn << stored; }
  void EditTool(CTool* tool) override { edited << tool; }

  CCamera* camera = nullptr;
  CTool* selected = nullptr;
  int selections = 0;
  CSearchRectDrawing drawing;
  bool errorStop = false;
  QList<bool> drawn;
  QList<CTool*> edited;
};

// A 640 x 480 frame whose pixel (x, y) is (x + 3y) mod 251, so neighbours differ.
std::uint8_t FramePixel(int x, int y) { return std::uint8_t((x + 3 * y) % 251); }

void GiveFrame(CCamera& camera) { zvtest::GiveCameraImage(camera, FramePixel); }

CTool& AddTool(CCamera& camera, const CSettings& settings, const QString& name) {
  return zvtest::AddDataMatrixTool(camera, settings, name);
}

QColor At(const QImage& image, const QPoint& p) { return QColor(image.pixel(p)); }

class CameraImageWindow : public ::testing::Test {
 public:
  void SetUp() override {
    camera.number = 1;
    camera.serialNumber = 1201;
    owner.camera = &camera;
    wnd = std::make_unique<CCameraImageWnd>(&owner);
    wnd->resize(820, 620);
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), zvtest::kPatientMs));
    client = wnd->viewport()->size();
  }
  void TearDown() override {
    wnd.reset();
    camera.DetachDevice();
    SetStatusTextSink({});
  }
  void SetZoom(int index) { wnd->SetZoom(index); }

  KovAppCore app;
  CSettings settings;
  CUsbCamera camera{settings};
  Owner owner;
  std::unique_ptr<CCameraImageWnd> wnd;
  QSize client;
};

TEST(CameraImageWndZoom, FactorsAndWheelLadder) {
  struct Case {
    int index;
    double factor;
    int in, out;
  };
  const Case cases[] = {
      {3, 0.25, 0, 3}, {0, 0.5, 1, 3}, {1, 1.0, 2, 0}, {2, 2.0, 4, 1}, {4, 4.0, 5, 2}, {5, 8.0, 5, 4},
      {7, 2.0, 2, 2},  // an unknown index counts as 200 % and the wheel goes to it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CCameraImageWnd::ZoomFactor(c.index), c.factor) << c.index;
    EXPECT_EQ(CCameraImageWnd::WheelZoomIndex(c.index, true), c.in) << c.index;
    EXPECT_EQ(CCameraImageWnd::WheelZoomIndex(c.index, false), c.out) << c.index;
  }
}

TEST_F(CameraImageWindow, FramePixelsAreShownOneToOneAt100PercentAndAsBlocksAt800) {
  GiveFrame(camera);
  camera.AttachDevice(new PlainDevice);  // no state text over the picture
  SetZoom(1);
  CViewTransform t = wnd->GetTransform();
  ASSERT_EQ(t.scaled, QSize(640, 480));
  ASSERT_EQ(t.offset, QPoint((client.width() - 640) / 2, (client.height() - 480) / 2));
  // The window's own painting, grabbed.
  QImage shown = wnd->viewport()->grab().toImage();
  int mismatches = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (qGray(shown.pixel(t.offset + QPoint(x, y))) != FramePixel(x, y)) ++mismatches;
  EXPECT_EQ(mismatches, 0);

  SetZoom(5);
  t = wnd->GetTransform();
  shown = wnd->viewport()->grab().toImage();
  // Every image pixel wholly inside the window fills an 8 x 8 block.
  mismatches = 0;
  int checked = 0;
  for (int cy = 0; cy < client.height(); ++cy)
    for (int cx = 0; cx < client.width(); ++cx) {
      const QPoint ip = t.ToImage(QPoint(cx, cy));
      ++checked;
      if (qGray(shown.pixel(cx, cy)) != FramePixel(ip.x(), ip.y())) ++mismatches;
    }
  EXPECT_GT(checked, 0);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(CameraImageWindow, SearchRectangleSitsOnItsPixelsAtEveryZoom) {
  GiveFrame(camera);
  CTool& code = AddTool(camera, settings, "Code");
  CTool& other = AddTool(camera, settings, "Other");
  code.searchRectActive = true;
  code.searchRect = CRect(100, 80, 164, 120);
  other.searchRectActive = true;
  other.searchRect = CRect(300, 200, 340, 260);
  owner.selected = &other;  // "Code" is drawn in the unselected colour
  for (int index : {3, 0, 1, 2, 4, 5}) {
    SetZoom(index);
    // The rectangle's top-left corner near the window's top-left.
    const double f = CCameraImageWnd::ZoomFactor(index);
    wnd->horizontalScrollBar()->setValue(int(100 * f) - 10);
    wnd->verticalScrollBar()->setValue(int(80 * f) - 10);
    const CViewTransform t = wnd->GetTransform();
    const QImage shown = wnd->RenderClient();
    const QPoint topLeft = t.ToClient(QPoint(100, 80));
    const QPoint bottomRight = topLeft + QPoint(t.Scale(64) - 1, t.Scale(40) - 1);
    SCOPED_TRACE(index);
    for (const QPoint& corner : {topLeft, bottomRight, QPoint(topLeft.x(), bottomRight.y())}) {
      if (!QRect(QPoint(0, 0), client).contains(corner)) continue;
      EXPECT_EQ(At(shown, corner), CameraDrawing::kToolColour);
    }
    // The frame lies on the rectangle's own image pixels and leaves the pixels outside alone.
    // (Reduced, one window pixel holds several image pixels: the frame's last pixel holds
    // the rectangle's last one and the next window pixel lies beyond it.)
    EXPECT_EQ(t.ToImage(topLeft), QPoint(100, 80));
    const QPoint last = t.ToImage(bottomRight), beyond = t.ToImage(bottomRight + QPoint(1, 1));
    EXPECT_TRUE(last.x() <= 163 && last.y() <= 119 && beyond.x() >= 164 && beyond.y() >= 120)
        << last.x() << "," << last.y() << " " << beyond.x() << "," << beyond.y();
    const QPoint outside = topLeft - QPoint(1, 1);
    if (QRect(QPoint(0, 0), client).contains(outside)) {
      EXPECT_NE(At(shown, outside), CameraDrawing::kToolColour);
    }
  }
  // The selected tool's frame is drawn in the selected colour.
  SetZoom(1);
  const CViewTransform t = wnd->GetTransform();
  EXPECT_EQ(At(wnd->RenderClient(), t.ToClient(QPoint(300, 200))), CameraDrawing::kSelectedColour);
}

TEST_F(CameraImageWindow, ScrollBarsAreDisabledAndTheImageCentredAt25PercentAndActiveAt800) {
  GiveFrame(camera);
  SetZoom(3);
  CViewTransform t = wnd->GetTransform();
  EXPECT_EQ(t.scaled, QSize(160, 120));
  EXPECT_EQ(t.offset, QPoint((client.width() - 160) / 2, (client.height() - 120) / 2));
  EXPECT_FALSE(wnd->horizontalScrollBar()->isEnabled());
  EXPECT_FALSE(wnd->verticalScrollBar()->isEnabled());
  EXPECT_TRUE(wnd->horizontalScrollBar()->isVisible());
  EXPECT_EQ(app.GetSystemConfig().CameraZoom, 3);

  // The image point at the centre stays there as the zoom changes.
  SetZoom(1);
  const QPoint centre(client.width() / 2, client.height() / 2);
  const QPoint before = wnd->GetTransform().ToImage(centre);
  SetZoom(5);
  t = wnd->GetTransform();
  EXPECT_TRUE(wnd->horizontalScrollBar()->isEnabled());
  EXPECT_TRUE(wnd->verticalScrollBar()->isEnabled());
  EXPECT_EQ(wnd->horizontalScrollBar()->maximum(), 640 * 8 - client.width());
  EXPECT_EQ(wnd->verticalScrollBar()->maximum(), 480 * 8 - client.height());
  EXPECT_EQ(wnd->horizontalScrollBar()->pageStep(), client.width());
  EXPECT_EQ(t.ToImage(centre), before);

  // Reset centres the image.
  wnd->ResetScroll();
  EXPECT_EQ(wnd->horizontalScrollBar()->value(), (640 * 8 - client.width()) / 2);
}

TEST_F(CameraImageWindow, WheelZoomsAboutThePixelUnderTheMouse) {
  GiveFrame(camera);
  SetZoom(1);
  const QPoint mouse(233, 171);
  const QPoint pixel = wnd->GetTransform().ToImage(mouse);
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(mouse), QPointF(wnd->viewport()->mapToGlobal(mouse)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(wnd->viewport(), &e);
  };
  const int inSteps[] = {2, 4, 5, 5};
  for (int expected : inSteps) {
    wheel(120);
    EXPECT_EQ(app.GetSystemConfig().CameraZoom, expected);
    EXPECT_EQ(wnd->GetTransform().ToImage(mouse), pixel) << expected;
  }
  const int outSteps[] = {4, 2, 1, 0, 3, 3};
  for (int expected : outSteps) {
    wheel(-120);
    EXPECT_EQ(app.GetSystemConfig().CameraZoom, expected);
  }
}

TEST_F(CameraImageWindow, StateTextsFollowTheCamera) {
  struct Case {
    const char* name;
    std::function<void(CameraImageWindow&)> setUp;
    QStringList texts;
    int page = 0;  // the loaded data file's page, 0 none
  };
  CExternalCamera external(settings);
  external.number = 4;
  const std::vector<Case> cases = {
      {"no camera", [](CameraImageWindow& f) { f.owner.camera = nullptr; }, {"No camera selected"}},
      {"no camera, error stop",
       [](CameraImageWindow& f) {
         f.owner.camera = nullptr;
         f.owner.errorStop = true;
       },
       {"No camera selected", "Error stop"}},
      {"no image, no device", [](CameraImageWindow&) {}, {"Image unavailable", "Camera Not Connected"}},
      {"image, no device", [](CameraImageWindow& f) { GiveFrame(f.camera); }, {"Camera Not Connected"}},
      {"emulator", [](CameraImageWindow& f) { f.camera.serialNumber = -1; }, {"Image unavailable", "Emulator"}},
      {"image and device", [](CameraImageWindow& f) {
         GiveFrame(f.camera);
         f.camera.AttachDevice(new PlainDevice);
       }, {}},
      {"external, closed port, no read", [&external](CameraImageWindow& f) { f.owner.camera = &external; }, {"NOT OPEN"}},
      {"external, failed empty read",
       [&external, this](CameraImageWindow& f) {
         f.owner.camera = &external;
         external.tools.push_back(std::make_unique<CExternalTool>(4, QStringLiteral("EXT1"), settings));
         CToolDisplayResult& r = external.tools.back()->lastResult;
         r.hasResult = true;
         r.pass = false;
       },
       {"Read: FAIL", "NOT OPEN"}},
      // A read's bytes show as the loaded data file's characters.
      {"external, a read of a 1252 file's euro sign",
       [&external, this](CameraImageWindow& f) {
         f.owner.camera = &external;
         external.tools.clear();
         external.tools.push_back(std::make_unique<CExternalTool>(4, QStringLiteral("EXT1"), settings));
         CToolDisplayResult& r = external.tools.back()->lastResult;
         r.hasResult = true;
         r.pass = true;
         r.text = QString::fromLatin1("L\x80" "1");
       },
       {"Read: \"L\u20ac1\"", "NOT OPEN"}, 1252},
  };
  for (const Case& c : cases) {
    zvtest::LoadedRecordPage page(c.page);
    owner.camera = &camera;
    owner.errorStop = false;
    camera.DetachDevice();
    camera.SetCurrentImage(nullptr);
    camera.serialNumber = 1201;
    c.setUp(*this);
    EXPECT_EQ(wnd->StateTexts(), c.texts) << c.name;
  }
}

TEST_F(CameraImageWindow, StatusReadoutNeedsADeviceAndAnImage) {
  QStringList status;
  SetStatusTextSink([&status](const QString& text) { status << text; });
  GiveFrame(camera);
  SetZoom(1);
  const CViewTransform t = wnd->GetTransform();
  const QPoint at = t.ToClient(QPoint(10, 20));
  QTest::mouseMove(wnd->viewport(), at);
  ASSERT_FALSE(status.isEmpty());
  EXPECT_EQ(status.last(), QString());  // no device: cleared

  camera.AttachDevice(new PlainDevice);
  QTest::mouseMove(wnd->viewport(), at + QPoint(1, 0));
  EXPECT_EQ(status.last(), QString::asprintf("Point: %3d,%3d     Intenisty=%3d", 12, 21, FramePixel(11, 20)));
  // Outside the image the nearest edge pixel is read.
  QTest::mouseMove(wnd->viewport(), QPoint(1, 1));
  EXPECT_EQ(status.last(), QString::asprintf("Point: %3d,%3d     Intenisty=%3d", 1, 1, FramePixel(0, 0)));
}

TEST_F(CameraImageWindow, HitTestPicksTheSmallestRectangleHoldingThePoint) {
  CTool& whole = AddTool(camera, settings, "Whole");  // no rectangle: the whole sensor
  CTool& big = AddTool(camera, settings, "Big");
  CTool& small = AddTool(camera, settings, "Small");
  CTool& sameAsSmall = AddTool(camera, settings, "Same");
  big.searchRectActive = true;
  big.searchRect = CRect(0, 0, 400, 400);
  small.searchRectActive = true;
  small.searchRect = CRect(100, 100, 150, 150);
  sameAsSmall.searchRectActive = true;
  sameAsSmall.searchRect = CRect(100, 100, 150, 150);
  EXPECT_EQ(wnd->HitTest(QPoint(120, 120)), nullptr);  // no image yet
  GiveFrame(camera);
  EXPECT_EQ(wnd->HitTest(QPoint(120, 120)), &small);  // an equal area does not replace it
  EXPECT_EQ(wnd->HitTest(QPoint(300, 300)), &big);
  EXPECT_EQ(wnd->HitTest(QPoint(500, 450)), &whole);
  // A tool without a rectangle after one that holds the point does not take it.
  std::swap(camera.tools[0], camera.tools[1]);
  EXPECT_EQ(wnd->HitTest(QPoint(300, 300)), &big);

  // A click selects it; with drawing armed a click does not.
  SetZoom(1);
  const CViewTransform t = wnd->GetTransform();
  QTest::mouseClick(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(QPoint(120, 120)));
  EXPECT_EQ(owner.selected, &small);
  owner.drawing.mode = 1;
  owner.selected = nullptr;
  const int before = owner.selections;
  QTest::mouseClick(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(QPoint(300, 300)));
  EXPECT_EQ(owner.selections, before);

  // A double click opens the tool's sheet; with drawing armed it does not, and off every
  // tool it opens nothing.
  QTest::mouseDClick(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(QPoint(120, 120)));
  EXPECT_TRUE(owner.edited.isEmpty());
  owner.drawing.mode = 0;
  QTest::mouseDClick(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(QPoint(120, 120)));
  EXPECT_EQ(owner.edited, QList<CTool*>({&small}));
  EXPECT_EQ(owner.selected, &small);
  QTest::mouseDClick(wnd->viewport(), Qt::LeftButton, {}, t.ToClient(QPoint(300, 300)));
  EXPECT_EQ(owner.edited, QList<CTool*>({&small, &big}));
}

TEST_F(CameraImageWindow, DrawnRectangleIsStoredFromSixPixelsAndDroppedBelow) {
  GiveFrame(camera);
  CTool& code = AddTool(camera, settings, "Code");
  struct Case {
    int zoom;
    QPoint from, to;  // image points
    bool stored;
  };
  const Case cases[] = {
      {1, {50, 60}, {55, 100}, false},   // 5 x 40
      {1, {50, 60}, {90, 65}, false},    // 40 x 5
      {1, {50, 60}, {56, 66}, true},     // 6 x 6
      {2, {200, 150}, {120, 100}, true},  // dragged up and left: normalised
      {4, {300, 200}, {340, 232}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.x());
    code.searchRectActive = false;
    code.searchRect = CRect();
    owner.drawn.clear();
    SetZoom(c.zoom);
    const double f = CCameraImageWnd::ZoomFactor(c.zoom);
    wnd->horizontalScrollBar()->setValue(int(std::min(c.from.x(), c.to.x()) * f) - 20);
    wnd->verticalScrollBar()->setValue(int(std::min(c.from.y(), c.to.y()) * f) - 20);
    const CViewTransform t = wnd->GetTransform();
    owner.drawing.mode = 1;
    const QPoint a = t.ToClient(c.from), b = t.ToClient(c.to);
    QTest::mousePress(wnd->viewport(), Qt::LeftButton, {}, a);
    EXPECT_EQ(owner.drawing.mode, 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), wnd->viewport()->mapToGlobal(QPointF(b)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd->viewport(), &move);
    EXPECT_EQ(owner.drawing.end, c.to);
    QTest::mouseRelease(wnd->viewport(), Qt::LeftButton, {}, b);
    EXPECT_EQ(owner.drawing.mode, 0);
    ASSERT_EQ(owner.drawn.size(), 1);
    EXPECT_EQ(owner.drawn.front(), c.stored);
    EXPECT_EQ(code.searchRectActive, c.stored);
    if (c.stored) {
      EXPECT_EQ(code.searchRect, CRect(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y()),
                                       std::max(c.from.x(), c.to.x()), std::max(c.from.y(), c.to.y())));
    }
  }
}

TEST_F(CameraImageWindow, DragPastTheEdgeScrollsTowardsThePointer) {
  GiveFrame(camera);
  AddTool(camera, settings, "Code");
  SetZoom(5);
  QScrollBar* h = wnd->horizontalScrollBar();
  const int start = h->value();
  owner.drawing.mode = 1;
  const QPoint inside(client.width() - 40, client.height() / 2);
  QTest::mousePress(wnd->viewport(), Qt::LeftButton, {}, inside);
  const QPoint outside(client.width() + 30, client.height() / 2 + 80);
  QMouseEvent move(QEvent::MouseMove, QPointF(outside), wnd->viewport()->mapToGlobal(QPointF(outside)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(wnd->viewport(), &move);
  // The first step jumps by the distance; the timer then keeps scrolling while the
  // pointer stays outside.
  EXPECT_EQ(h->value(), start + 30);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return h->value() >= start + 36; }));
  QTest::mouseRelease(wnd->viewport(), Qt::LeftButton, {}, outside);
  EXPECT_EQ(owner.drawing.mode, 0);
  // The rectangle reaches the image column at the window's right edge (as it was at the
  // last step before the release).
  EXPECT_NEAR(camera.tools.front()->searchRect.right, wnd->GetTransform().ToImage(QPoint(client.width(), 0)).x(), 1);
}

TEST_F(CameraImageWindow, ResultsAreDrawnOverTheImageOnlyWhileTheCameraDecodes) {
  GiveFrame(camera);
  camera.AttachDevice(new PlainDevice);
  auto& code = static_cast<CDataMatrixTool&>(AddTool(camera, settings, "Code"));
  AddTool(camera, settings, "Other");  // selected, so "Code" is drawn as an unselected tool
  owner.selected = camera.tools.back().get();
  code.thresholdImage = true;
  code.searchRectActive = true;
  code.searchRect = CRect(100, 100, 120, 110);
  // The processed image: white top half, black bottom half (upright on screen).
  CProImage processed;
  ASSERT_TRUE(processed.Create(20, 10));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) processed.GetData()[y * 20 + x] = y < 5 ? 255 : 0;
  CToolDisplayResult& r = code.lastResult;
  r.hasResult = true;
  r.searchRect = code.searchRect;
  r.thresholdBitmap = std::make_shared<CGreyBitmap>();
  CreateBitmapFromProImage(processed, true, *r.thresholdBitmap);
  r.polygons.push_back(CToolPolygon{true, false, ClosedRect(200, 200, 260, 240)});
  SetZoom(1);
  const CViewTransform t = wnd->GetTransform();
  struct Case {
    bool decode, pass, outline;
    QColor top, bottom, polygon;
  };
  const QColor frameTop(FramePixel(105, 102), FramePixel(105, 102), FramePixel(105, 102));
  const QColor frameBottom(FramePixel(105, 107), FramePixel(105, 107), FramePixel(105, 107));
  const QColor frameEdge(FramePixel(230, 200), FramePixel(230, 200), FramePixel(230, 200));
  const Case cases[] = {
      {true, true, true, Qt::white, Qt::black, CameraDrawing::kPassColour},
      {true, false, true, Qt::white, Qt::black, CameraDrawing::kFailColour},
      {true, true, false, Qt::white, Qt::black, frameEdge},  // outlines switched off
      {false, true, true, frameTop, frameBottom, frameEdge},  // not decoding: the picture only
  };
  for (const Case& c : cases) {
    camera.decode = c.decode;
    r.polygons.front().pass = c.pass;
    code.outlineRead = c.outline;
    const QImage shown = wnd->RenderClient();
    SCOPED_TRACE(testing::Message() << c.decode << c.pass << c.outline);
    EXPECT_EQ(At(shown, t.ToClient(QPoint(105, 102))), c.top);
    EXPECT_EQ(At(shown, t.ToClient(QPoint(105, 107))), c.bottom);
    EXPECT_EQ(At(shown, t.ToClient(QPoint(230, 200))), c.polygon);
    // The tool's rectangle is framed either way.
    EXPECT_EQ(At(shown, t.ToClient(QPoint(100, 100))), CameraDrawing::kToolColour);
  }
}

}  // namespace

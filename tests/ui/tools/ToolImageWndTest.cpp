// The tool image view: the coordinate transforms, the wheel's zoom ladder, a small image
// centred with disabled scroll bars, zooming about the window centre and about the mouse,
// the image's pixels and an overlay line drawn where the transforms put them at several
// zooms, the position readout, line drawing and end dragging, and rectangles drawn in
// either direction.
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "ToolImageWndTestDialog.h"
#include "core/SystemConfig.h"
#include "ui/framework/OwnerDrawButton.h"

namespace {

using zvtest::RecordingToolDialog;
using zvtest::TestImage;

// 64 x 48 with blocks of 16 x 16 pixels of distinct grey.
std::uint8_t BlockPixel(int x, int y) { return std::uint8_t(20 + 30 * (x / 16) + 40 * (y / 16)); }
// Every pixel differs from its neighbours.
std::uint8_t FinePixel(int x, int y) { return std::uint8_t((x * 7 + y * 13) % 251); }

QRgb Grey(int v) { return qRgb(v, v, v); }

struct TransformCase {
  const char* name;
  double zoom;
  QPoint origin;
  QPoint image;
  QPoint window;  // ImageToWindow(image)
};

class ToolImageTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(ToolImageTransform, MapsImagePointsToWindowPoints) {
  const TransformCase& c = GetParam();
  CToolImageGeometry g;
  g.zoom = c.zoom;
  g.origin = c.origin;
  EXPECT_EQ(g.ImageToWindow(c.image), c.window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolImageTransform,
    ::testing::Values(TransformCase{"one_to_one", 1.0, {0, 0}, {10, 7}, {10, 7}},
                      TransformCase{"doubled_and_moved", 2.0, {5, -3}, {10, 7}, {25, 11}},
                      TransformCase{"halved_truncates", 0.5, {0, 0}, {3, 5}, {1, 2}},
                      TransformCase{"quarter", 0.25, {100, 50}, {7, 8}, {101, 52}},
                      // 100 x 0.29 is just below 29 in doubles; the 0.01 keeps it at 29.
                      TransformCase{"nudged_over_rounding_error", 0.29, {0, 0}, {100, 100}, {29, 29}},
                      TransformCase{"scrolled_left", 2.0, {-100, -50}, {60, 30}, {20, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InverseCase {
  const char* name;
  double zoom;
  QPoint origin;
  QPoint window;
  QPoint image;  // WindowToImage(window)
};

class ToolImageInverse : public ::testing::TestWithParam<InverseCase> {};

TEST_P(ToolImageInverse, MapsWindowPointsToImagePoints) {
  const InverseCase& c = GetParam();
  CToolImageGeometry g;
  g.zoom = c.zoom;
  g.origin = c.origin;
  EXPECT_EQ(g.WindowToImage(c.window), c.image);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolImageInverse,
                         ::testing::Values(InverseCase{"one_to_one", 1.0, {0, 0}, {10, 7}, {10, 7}},
                                           InverseCase{"doubled_block", 2.0, {0, 0}, {21, 15}, {10, 7}},
                                           InverseCase{"scrolled", 2.0, {-100, -50}, {1, 1}, {50, 25}},
                                           InverseCase{"quarter", 0.25, {10, 10}, {14, 17}, {16, 28}},
                                           // Left of the image: truncation goes towards zero.
                                           InverseCase{"left_of_image", 2.0, {10, 10}, {9, 9}, {0, 0}},
                                           InverseCase{"far_left_of_image", 2.0, {10, 10}, {6, 6}, {-2, -2}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WheelCase {
  double zoom;
  bool forward;
  double next;
};

class ToolImageWheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(ToolImageWheel, FollowsTheLadder) {
  EXPECT_EQ(CToolImageWnd::WheelZoom(GetParam().zoom, GetParam().forward), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Ladder, ToolImageWheel,
                         ::testing::Values(WheelCase{0.25, true, 0.5}, WheelCase{0.5, true, 1.0},
                                           WheelCase{1.0, true, 2.0}, WheelCase{2.0, true, 2.0},
                                           WheelCase{4.0, true, 2.0}, WheelCase{0.75, true, 2.0},
                                           WheelCase{2.0, false, 1.0}, WheelCase{1.0, false, 0.5},
                                           WheelCase{0.5, false, 0.25}, WheelCase{0.25, false, 0.25},
                                           WheelCase{4.0, false, 0.25}));

class ToolImageWindow : public ::testing::Test {
 protected:
  void SetUp() override { CDialogBase::SetPlacementStore(&config); }
  void TearDown() override { CDialogBase::SetPlacementStore(nullptr); }

  // The dialog on the screen with the image.
  void Open(CCameraImage* image, const QSize& size = QSize(520, 420)) {
    dialog = std::make_unique<RecordingToolDialog>(9001, image);
    zvtest::ShowAt(*dialog, size);
  }
  CToolImageWnd& Wnd() { return dialog->GetImageWnd(); }
  QWidget* Viewport() { return Wnd().viewport(); }
  QPoint At(const QPoint& imagePoint) { return Wnd().ComputeGeometry().ImageToWindow(imagePoint); }
  void Press(const QPoint& w) { QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, w); }
  void Move(const QPoint& w) { QTest::mouseMove(Viewport(), w); }
  void Release(const QPoint& w) { QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, w); }
  // A drag from one window point to another.
  void Drag(const QPoint& from, const QPoint& to) {
    Press(from);
    Move((from + to) / 2);
    Move(to);
    Release(to);
  }
  void Wheel(const QPoint& w, int delta) {
    QWheelEvent event(QPointF(w), QPointF(Viewport()->mapToGlobal(w)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Viewport(), &event);
  }

  CSystemConfig config;
  std::unique_ptr<RecordingToolDialog> dialog;
};

TEST_F(ToolImageWindow, SmallImageIsCentredWithItsScrollBarsShownButDisabled) {
  TestImage image(64, 48, BlockPixel);
  Open(image.Get());
  for (double zoom : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(zoom);
    Wnd().SetZoom(zoom);
    const CToolImageGeometry g = Wnd().ComputeGeometry();
    EXPECT_EQ(g.zoomedSize, QSize(int(64 * zoom), int(48 * zoom)));
    EXPECT_EQ(g.origin, QPoint((g.client.width() - g.zoomedSize.width()) / 2,
                               (g.client.height() - g.zoomedSize.height()) / 2));
    for (QScrollBar* bar : {Wnd().horizontalScrollBar(), Wnd().verticalScrollBar()}) {
      EXPECT_TRUE(bar->isVisible());
      EXPECT_FALSE(bar->isEnabled());
    }
  }
}

TEST_F(ToolImageWindow, LargeImageScrollsOverItsZoomedSize) {
  TestImage image(640, 480, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(2.0);
  const CToolImageGeometry g = Wnd().ComputeGeometry();
  QScrollBar* h = Wnd().horizontalScrollBar();
  EXPECT_TRUE(h->isEnabled());
  EXPECT_EQ(h->maximum(), 1280 - g.client.width());
  EXPECT_EQ(h->pageStep(), g.client.width());
  h->setValue(h->maximum());
  // The last image column ends at the window's right edge.
  EXPECT_EQ(Wnd().ComputeGeometry().ImageToWindow(640, 0).x(), g.client.width());
}

TEST_F(ToolImageWindow, SetZoomKeepsTheImagePointAtTheCentre) {
  TestImage image(640, 480, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(2.0);
  Wnd().horizontalScrollBar()->setValue(300);
  Wnd().verticalScrollBar()->setValue(200);
  const QSize client = Viewport()->size();
  const QPoint centre(client.width() / 2, client.height() / 2);
  const QPoint before = Wnd().WindowToImage(centre, false);
  for (double zoom : {4.0, 2.0, 1.0}) {
    SCOPED_TRACE(zoom);
    Wnd().SetZoom(zoom);
    EXPECT_EQ(Wnd().GetZoom(), zoom);
    EXPECT_EQ(Wnd().WindowToImage(centre, false), before);
  }
}

TEST_F(ToolImageWindow, WheelZoomsAboutTheMouseAndUpdatesTheZoomButton) {
  TestImage image(640, 480, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(1.0);
  const QPoint mouse(60, 50);
  const QPoint under = Wnd().WindowToImage(mouse, false);
  Wheel(mouse, 120);
  EXPECT_EQ(Wnd().GetZoom(), 2.0);
  EXPECT_EQ(Wnd().WindowToImage(mouse, false), under);
  EXPECT_EQ(dialog->GetZoomButton()->text(), QStringLiteral("200%"));
  Wheel(mouse, 120);  // 2.0 stays 2.0
  EXPECT_EQ(Wnd().GetZoom(), 2.0);
  Wheel(mouse, -120);
  Wheel(mouse, -120);
  EXPECT_EQ(Wnd().GetZoom(), 0.5);
  EXPECT_EQ(dialog->GetZoomButton()->text(), QStringLiteral("50%"));
}

// Each image pixel shows in the window where ImageToWindow puts it, as a block of the zoom's
// size; at 50% a block of 16 image pixels becomes 8 window pixels.
TEST_F(ToolImageWindow, PixelsLandWhereTheTransformPutsThem) {
  TestImage fine(64, 48, FinePixel);
  Open(fine.Get());
  for (double zoom : {1.0, 2.0, 4.0}) {
    SCOPED_TRACE(zoom);
    Wnd().SetZoom(zoom);
    const QImage shot = Wnd().RenderClient();
    const CToolImageGeometry g = Wnd().ComputeGeometry();
    const int block = int(zoom);
    for (const QPoint p : {QPoint(0, 0), QPoint(5, 3), QPoint(63, 47), QPoint(31, 20)}) {
      const QPoint w = g.ImageToWindow(p);
      EXPECT_EQ(shot.pixel(w), Grey(FinePixel(p.x(), p.y()))) << p.x() << "," << p.y();
      EXPECT_EQ(shot.pixel(w + QPoint(block - 1, block - 1)), Grey(FinePixel(p.x(), p.y())));
    }
    // Just outside the image: the background.
    EXPECT_EQ(shot.pixel(g.ImageToWindow(0, 0) - QPoint(1, 1)), dialog->palette().color(QPalette::Button).rgb());
  }
  TestImage blocks(64, 48, BlockPixel);
  Wnd().SetImage(blocks.Get());
  Wnd().SetZoom(0.5);
  const QImage shot = Wnd().RenderClient();
  const CToolImageGeometry g = Wnd().ComputeGeometry();
  for (int by = 0; by < 3; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      const QPoint centre = g.ImageToWindow(bx * 16 + 8, by * 16 + 8);
      EXPECT_EQ(shot.pixel(centre), Grey(BlockPixel(bx * 16, by * 16))) << bx << "," << by;
    }
}

TEST_F(ToolImageWindow, OverlayLineAndFrameAreDrawnOnTheirImagePixels) {
  TestImage image(64, 48, [](int, int) { return std::uint8_t(128); });
  Open(image.Get());
  CImageOverlay* line = Wnd().AddOverlay();
  line->showRectangle = 0;
  line->showLine = true;
  line->lineStart = QPoint(4, 10);
  line->lineEnd = QPoint(40, 10);
  line->lineColour = QColor(0, 255, 0);
  CImageOverlay* frame = Wnd().AddOverlay();
  frame->rectangle = CRect(20, 20, 30, 30);
  frame->frameColour = QColor(255, 0, 255);
  frame->frameWidth = 2;
  for (double zoom : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(zoom);
    Wnd().SetZoom(zoom);
    const QImage shot = Wnd().RenderClient();
    const CToolImageGeometry g = Wnd().ComputeGeometry();
    EXPECT_EQ(shot.pixel(g.ImageToWindow(20, 10)), qRgb(0, 255, 0));
    EXPECT_EQ(shot.pixel(g.ImageToWindow(20, 10) + QPoint(0, 2)), Grey(128));  // one pixel thick
    const QPoint corner = g.ImageToWindow(20, 20);
    EXPECT_EQ(shot.pixel(corner), qRgb(255, 0, 255));
    EXPECT_EQ(shot.pixel(corner + QPoint(1, 1)), qRgb(255, 0, 255));      // two pixels wide
    EXPECT_EQ(shot.pixel(g.ImageToWindow(25, 25)), Grey(128));            // hollow
  }
  Wnd().ClearOverlays();
  EXPECT_TRUE(Wnd().GetOverlays().empty());
  EXPECT_EQ(Wnd().RenderClient().pixel(Wnd().ComputeGeometry().ImageToWindow(20, 10)), Grey(128));
}

TEST_F(ToolImageWindow, WithoutAnImageShowsNoImageAndKeepsTheReadoutsBlank) {
  Open(nullptr);
  EXPECT_THAT(Wnd().accessibleDescription().toStdString(), ::testing::HasSubstr("No Image"));
  for (QScrollBar* bar : {Wnd().horizontalScrollBar(), Wnd().verticalScrollBar()}) EXPECT_FALSE(bar->isEnabled());
  Move(QPoint(30, 30));
  EXPECT_TRUE(dialog->position->text().isEmpty());
  // Drawing a line needs no image either, and nothing breaks.
  Wnd().m_lineMode = true;
  Drag(QPoint(20, 20), QPoint(80, 60));
  EXPECT_EQ(dialog->lines.size(), 1u);
}

struct ReadoutCase {
  const char* name;
  QPoint imagePoint;  // where the mouse goes (may lie outside the image)
  const char* position;
  int value;  // pixel value of the clamped point
};

class ToolImageReadout : public ToolImageWindow, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ToolImageReadout, CountsPositionsFromOne) {
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(2.0);
  const ReadoutCase& c = GetParam();
  Move(At(c.imagePoint) + QPoint(1, 1));
  EXPECT_EQ(dialog->position->text(), QString::fromLatin1(c.position));
  EXPECT_EQ(dialog->value->text(), QString::number(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolImageReadout,
                         ::testing::Values(ReadoutCase{"top_left", {0, 0}, "1, 1", FinePixel(0, 0)},
                                           ReadoutCase{"inside", {10, 20}, "11, 21", FinePixel(10, 20)},
                                           ReadoutCase{"bottom_right", {63, 47}, "64, 48", FinePixel(63, 47)},
                                           ReadoutCase{"beyond_clamps", {70, 50}, "64, 48", FinePixel(63, 47)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  QPoint from, to;  // image points of a drag on a window without a line
  bool hasLine;
};

class ToolImageLine : public ToolImageWindow, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ToolImageLine, KeepsALineLongerThanThreePixels) {
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(4.0);
  Wnd().m_lineMode = true;
  const LineCase& c = GetParam();
  Drag(At(c.from), At(c.to));
  EXPECT_EQ(Wnd().m_hasLine, c.hasLine);
  if (c.hasLine) {
    EXPECT_EQ(Wnd().m_lineStart, c.from);
    EXPECT_EQ(Wnd().m_lineEnd, c.to);
  }
  ASSERT_EQ(dialog->lines.size(), 1u);
  EXPECT_EQ(dialog->lines[0].start, c.from);
  EXPECT_EQ(dialog->lines[0].end, c.to);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolImageLine,
                         ::testing::Values(LineCase{"long", {5, 5}, {30, 20}, true},
                                           LineCase{"three_apart_is_dropped", {5, 5}, {8, 5}, false},
                                           LineCase{"diagonal_just_over_three", {5, 5}, {8, 7}, true},
                                           LineCase{"a_click", {10, 10}, {10, 10}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolImageWindow, AClickClearsTheLineAndAnEndIsDraggedFromFourPixels) {
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(4.0);
  Wnd().m_lineMode = true;
  Drag(At({5, 5}), At({40, 30}));
  ASSERT_TRUE(Wnd().m_hasLine);

  // The size-all cursor shows over an end, not elsewhere.
  Move(At({40, 30}) + QPoint(3, 0));
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::SizeAllCursor);
  Move(At({20, 20}));
  EXPECT_NE(Viewport()->cursor().shape(), Qt::SizeAllCursor);

  // A press 4 window pixels from the end drags the end; the start stays.
  const QPoint nearEnd = At({40, 30}) + QPoint(4, 0);
  Drag(nearEnd, At({50, 40}));
  EXPECT_TRUE(Wnd().m_hasLine);
  EXPECT_EQ(Wnd().m_lineStart, QPoint(5, 5));
  EXPECT_EQ(Wnd().m_lineEnd, QPoint(50, 40));

  // Near the start the start moves.
  Drag(At({5, 5}) + QPoint(0, -3), At({2, 2}));
  EXPECT_EQ(Wnd().m_lineStart, QPoint(2, 2));
  EXPECT_EQ(Wnd().m_lineEnd, QPoint(50, 40));

  // 5 window pixels away a new line starts: a click clears the line.
  const QPoint away = At({2, 2}) + QPoint(5, 0);
  Press(away);
  Release(away);
  EXPECT_FALSE(Wnd().m_hasLine);
  EXPECT_EQ(dialog->lines.size(), 4u);
}

TEST_F(ToolImageWindow, DraggingAnEndOutsideTheImageClampsTheLineAndTheReportedPoint) {
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(2.0);
  Wnd().m_lineMode = true;
  Drag(At({10, 10}), At({30, 10}));
  const QPoint outside = At({30, 10}) + QPoint(200, 0);
  Drag(At({30, 10}), outside);
  EXPECT_EQ(Wnd().m_lineEnd, QPoint(63, 10));
  EXPECT_EQ(dialog->lines.back().start, QPoint(10, 10));
  EXPECT_EQ(dialog->lines.back().end, QPoint(63, 10));
}

// A line drawn from or into the grey margin around the image: the line drawn and the
// points handed to the measuring callbacks are the same, both ends inside the image.
TEST_F(ToolImageWindow, ALineFromTheMarginIsClampedAtBothEndsAndReportedAsDrawn) {
  const struct {
    const char* name;
    QPoint from, to;  // image points, some outside the 64 x 48 image
    QPoint start, end;
  } cases[] = {
      {"start left of and above the image", {-12, -9}, {30, 20}, {0, 0}, {30, 20}},
      {"end right of and below the image", {10, 10}, {80, 60}, {10, 10}, {63, 47}},
      {"both ends outside", {-5, 20}, {70, 20}, {0, 20}, {63, 20}},
  };
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(2.0);
  Wnd().m_lineMode = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wnd().m_hasLine = false;
    dialog->lines.clear();
    Press(At(c.from));
    Move(At(c.to));
    Release(At(c.to));
    ASSERT_TRUE(Wnd().m_hasLine);
    EXPECT_EQ(Wnd().m_lineStart, c.start);
    EXPECT_EQ(Wnd().m_lineEnd, c.end);
    ASSERT_EQ(dialog->lines.size(), 1u);
    EXPECT_EQ(dialog->lines[0].start, c.start);
    EXPECT_EQ(dialog->lines[0].end, c.end);
  }
}

TEST_F(ToolImageWindow, MeasureLabelShowsOnlyInMeasureModeWhileDrawing) {
  TestImage image(640, 480, [](int, int) { return std::uint8_t(60); });
  Open(image.Get());
  Wnd().m_lineMode = true;
  const QPoint labelInside(20, 20);
  Press(At({200, 200}));
  Move(At({260, 280}));
  EXPECT_EQ(Wnd().RenderClient().pixel(labelInside), Grey(60));
  dialog->OnMeasure();
  const QImage shot = Wnd().RenderClient();
  EXPECT_EQ(shot.pixel(labelInside), qRgb(255, 255, 255));
  // The measuring line in the line colour.
  EXPECT_EQ(shot.pixel(At({230, 240})), Wnd().m_lineColour.rgb());
  // The end inside the label's box moves the label to the right.
  Move(QPoint(10, 10));
  const QImage moved = Wnd().RenderClient();
  EXPECT_EQ(moved.pixel(QPoint(Viewport()->width() - 20, 20)), qRgb(255, 255, 255));
  Release(QPoint(10, 10));
}

struct RectCase {
  const char* name;
  QPoint from, to;
};

class ToolImageRectangle : public ToolImageWindow, public ::testing::WithParamInterface<RectCase> {};

TEST_P(ToolImageRectangle, IsStoredNormalised) {
  TestImage image(64, 48, FinePixel);
  Open(image.Get());
  Wnd().SetZoom(4.0);
  Wnd().BeginRectangle();
  const RectCase& c = GetParam();
  Move(At(c.from));
  EXPECT_EQ(Wnd().GetRectanglePhase(), 0);
  Press(At(c.from));
  EXPECT_EQ(Wnd().GetRectanglePhase(), 1);
  Move(At(c.to));
  Release(At(c.to));
  EXPECT_EQ(Wnd().GetRectanglePhase(), 2);
  EXPECT_TRUE(Wnd().m_rectState.drawn);
  EXPECT_EQ(Wnd().m_rectState.rect, CRect(10, 8, 30, 20));
  EXPECT_EQ(dialog->rectangles, 1);
  // Done: further presses draw nothing until the next BeginRectangle.
  Drag(At({1, 1}), At({5, 5}));
  EXPECT_EQ(dialog->rectangles, 1);
  Wnd().BeginRectangle();
  EXPECT_FALSE(Wnd().m_rectState.drawn);
  EXPECT_EQ(Wnd().GetRectanglePhase(), 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, ToolImageRectangle,
                         ::testing::Values(RectCase{"down_right", {10, 8}, {30, 20}},
                                           RectCase{"up_left", {30, 20}, {10, 8}},
                                           RectCase{"down_left", {30, 8}, {10, 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolImageWindow, CrossHairFollowsTheMouseBeforeThePress) {
  TestImage image(64, 48, [](int, int) { return std::uint8_t(90); });
  Open(image.Get());
  Wnd().SetZoom(2.0);
  Wnd().BeginRectangle();
  Move(At({20, 30}));
  const QImage shot = Wnd().RenderClient();
  const QRgb red = CToolImageWnd::kRectangleColour.rgb();
  EXPECT_EQ(shot.pixel(At({2, 30})), red);   // the horizontal hair
  EXPECT_EQ(shot.pixel(At({20, 3})), red);   // the vertical hair
  EXPECT_EQ(shot.pixel(At({2, 3})), Grey(90));
}

TEST_F(ToolImageWindow, HoldsItsOwnReferenceToTheImage) {
  TestImage image(64, 48, FinePixel);
  const int before = image.Get()->GetRefCount();
  {
    Open(image.Get());
    EXPECT_EQ(image.Get()->GetRefCount(), before + 1);
    TestImage other(32, 32, FinePixel);
    Wnd().SetImage(other.Get());
    EXPECT_EQ(image.Get()->GetRefCount(), before);
    Wnd().SetImage(image.Get());
    dialog.reset();
  }
  EXPECT_EQ(image.Get()->GetRefCount(), before);
}

TEST_F(ToolImageWindow, Screenshot) {
  // A label sheet under the camera: light ground, a dark address block and a code square.
  TestImage image(640, 480, [](int x, int y) {
    if (x >= 80 && x < 400 && y >= 120 && y < 260 && (y - 120) % 28 < 14 && (x * 7 + y) % 19 > 6) return std::uint8_t(40);
    if (x >= 460 && x < 560 && y >= 300 && y < 400) return std::uint8_t(((x / 10 + y / 10) % 2) ? 20 : 230);
    return std::uint8_t(200 + (x + y) % 23);
  });
  Open(image.Get(), QSize(760, 600));
  Wnd().SetZoom(1.0);
  Wnd().m_showSearchRect = true;
  Wnd().m_searchRect = CRect(60, 100, 420, 280);
  CImageOverlay* frame = Wnd().AddOverlay();
  frame->rectangle = CRect(450, 290, 570, 410);
  frame->frameColour = QColor(0, 204, 0);
  frame->frameWidth = 2;
  Wnd().m_lineMode = true;
  Drag(At({90, 190}), At({390, 190}));
  Move(At({200, 200}));
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  ASSERT_TRUE(dialog->grab().save(QDir(dir).filePath(QStringLiteral("tool-image-view.png"))));
}

}  // namespace

// The line graph: the pixels of a drawn line (both ends, either direction, both branches),
// the axis steps chosen by the value range and the number of points, the threshold
// widening the axis, the profile read from the dialog's image, the texts without image or
// line, the plotted curve and threshold line, and dragging the threshold marker.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "ToolImageWndTestDialog.h"
#include "core/SystemConfig.h"
#include "support/TestSupport.h"
#include "ui/tools/GraphThreshold.h"
#include "ui/tools/LineGraphWnd.h"

namespace {

using zvtest::RecordingToolDialog;
using zvtest::TestImage;

struct PointsCase {
  const char* name;
  QPoint start, end;
  size_t count;
};

class LineGraphPoints : public ::testing::TestWithParam<PointsCase> {};

// Every line holds max(dx, dy) + 1 points from start to end, each a unit step on the major
// axis and at most one on the other.
TEST_P(LineGraphPoints, StepOnePixelAtATimeFromStartToEnd) {
  const PointsCase& c = GetParam();
  const std::vector<QPoint> points = CLineGraphWnd::LinePoints(c.start, c.end);
  ASSERT_EQ(points.size(), c.count);
  EXPECT_EQ(points.front(), c.start);
  EXPECT_EQ(points.back(), c.end);
  const bool xMajor = std::abs(c.end.y() - c.start.y()) < std::abs(c.end.x() - c.start.x());
  for (size_t i = 1; i < points.size(); ++i) {
    const QPoint step = points[i] - points[i - 1];
    EXPECT_EQ(std::abs(xMajor ? step.x() : step.y()), 1) << i;
    EXPECT_LE(std::abs(xMajor ? step.y() : step.x()), 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineGraphPoints,
                         ::testing::Values(PointsCase{"horizontal_100", {10, 5}, {110, 5}, 101},
                                           PointsCase{"single_pixel", {7, 7}, {7, 7}, 1},
                                           PointsCase{"diagonal_45", {0, 0}, {5, 5}, 6},
                                           PointsCase{"steep", {0, 0}, {2, 6}, 7},
                                           PointsCase{"shallow", {0, 0}, {10, 3}, 11},
                                           PointsCase{"backwards", {10, 4}, {0, 0}, 11},
                                           PointsCase{"vertical_up", {3, 20}, {3, 0}, 21}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineGraphPointsDiagonal, A45DegreeLineAdvancesXAtEveryStep) {
  const std::vector<QPoint> points = CLineGraphWnd::LinePoints(QPoint(2, 3), QPoint(6, 7));
  const std::vector<QPoint> expected{{2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
  EXPECT_EQ(points, expected);
}

struct XStepCase {
  int points;
  int labelStep, tickStep;
};

class LineGraphXSteps : public ::testing::TestWithParam<XStepCase> {};

TEST_P(LineGraphXSteps, FollowTheNumberOfPoints) {
  const CLineGraphLayout l = CLineGraphWnd::ComputeLayout(QSize(400, 300), GetParam().points, 0, 10, nullptr);
  EXPECT_EQ(l.xLabelStep, GetParam().labelStep);
  EXPECT_EQ(l.xTickStep, GetParam().tickStep);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineGraphXSteps,
                         ::testing::Values(XStepCase{1, 5, 1}, XStepCase{25, 5, 1}, XStepCase{26, 10, 5},
                                           XStepCase{50, 10, 5}, XStepCase{100, 20, 10}, XStepCase{101, 50, 10},
                                           XStepCase{150, 50, 10}, XStepCase{151, 50, 25}, XStepCase{250, 50, 25},
                                           XStepCase{251, 100, 50}));

struct YAxisCase {
  const char* name;
  int minimum, maximum;
  CGraphThreshold threshold;
  int labelStep, tickStep, bottom, top;
};

class LineGraphYAxis : public ::testing::TestWithParam<YAxisCase> {};

TEST_P(LineGraphYAxis, CoversTheValuesInWholeLabelSteps) {
  const YAxisCase& c = GetParam();
  const CLineGraphLayout l = CLineGraphWnd::ComputeLayout(QSize(400, 300), 50, c.minimum, c.maximum, &c.threshold);
  EXPECT_EQ(l.yLabelStep, c.labelStep);
  EXPECT_EQ(l.yTickStep, c.tickStep);
  EXPECT_EQ(l.yBottom, c.bottom);
  EXPECT_EQ(l.yTop, c.top);
  EXPECT_EQ(l.plotLeft, 47);
  EXPECT_EQ(l.plotTop, 10);
  EXPECT_EQ(l.plotRight, 400 - 16);
  EXPECT_EQ(l.plotBottom, 300 - 39);
  EXPECT_DOUBLE_EQ(l.yScale, double(l.plotBottom - l.plotTop) / (c.top - c.bottom + 1));
  // Every value of the range lies inside the plot.
  EXPECT_LE(l.YOf(c.top), l.plotBottom);
  EXPECT_GE(l.YOf(c.top), l.plotTop);
  EXPECT_EQ(l.YOf(c.bottom), l.plotBottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineGraphYAxis,
    ::testing::Values(YAxisCase{"narrow", 43, 80, {}, 10, 5, 40, 80},
                      YAxisCase{"middle", 30, 130, {}, 25, 5, 25, 150},
                      YAxisCase{"wide", 12, 200, {}, 50, 10, 0, 200},
                      YAxisCase{"top_capped", 0, 254, {}, 50, 10, 0, 255},
                      YAxisCase{"flat", 50, 50, {}, 10, 5, 50, 50},
                      // A shown threshold outside the values widens the axis.
                      YAxisCase{"threshold_above", 100, 120, {true, true, 200}, 25, 5, 100, 200},
                      YAxisCase{"threshold_below", 100, 120, {false, true, 20}, 25, 5, 0, 125},
                      YAxisCase{"hidden_threshold", 100, 120, {true, false, 200}, 10, 5, 100, 120}),
    [](const auto& info) { return std::string(info.param.name); });

// x = pixel column: the profile of a horizontal line counts up.
std::uint8_t ColumnPixel(int x, int) { return std::uint8_t(x); }

class LineGraphWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CDialogBase::SetPlacementStore(&config);
    dialog = std::make_unique<RecordingToolDialog>(9101, image.Get());
    zvtest::ShowAt(*dialog, QSize(480, 400));
    graph = std::make_unique<CLineGraphWnd>(dialog.get(), &threshold);
    graph->resize(420, 300);
    graph->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graph.get(), zvtest::kPatientMs));
  }
  void TearDown() override {
    graph.reset();
    dialog.reset();
    CDialogBase::SetPlacementStore(nullptr);
  }
  void SetLine(const QPoint& start, const QPoint& end) {
    CToolImageWnd& wnd = dialog->GetImageWnd();
    wnd.m_hasLine = true;
    wnd.m_lineStart = start;
    wnd.m_lineEnd = end;
    graph->Recalculate();
  }

  CSystemConfig config;
  TestImage image{200, 100, ColumnPixel};
  CGraphThreshold threshold;
  std::unique_ptr<RecordingToolDialog> dialog;
  std::unique_ptr<CLineGraphWnd> graph;
};

TEST_F(LineGraphWindow, AsksForALineAndThenPlotsTheProfile) {
  EXPECT_EQ(graph->Describe(), QStringLiteral("Draw a line on the image"));
  SetLine(QPoint(10, 5), QPoint(110, 5));
  const QImage shot = graph->RenderClient();
  ASSERT_EQ(graph->GetProfile().size(), 101u);
  EXPECT_EQ(graph->GetProfile().front(), 10);
  EXPECT_EQ(graph->GetProfile().back(), 110);
  EXPECT_EQ(graph->GetMinimum(), 10);
  EXPECT_EQ(graph->GetMaximum(), 110);
  const CLineGraphLayout l = graph->CurrentLayout();
  EXPECT_EQ(l.xLabelStep, 50);
  EXPECT_EQ(l.xTickStep, 10);
  // The curve passes through its points.
  for (int i : {1, 50, 100}) {
    const QPoint at(l.XOf(i), l.YOf(graph->GetProfile()[size_t(i)]));
    EXPECT_EQ(shot.pixel(at), CLineGraphWnd::kProfileColour.rgb()) << i;
  }
  // The axis line below the plot.
  EXPECT_EQ(shot.pixel(l.plotLeft + 20, l.plotBottom + 2), qRgb(0, 0, 0));
  EXPECT_EQ(graph->Describe(), QStringLiteral("101 points, intensity 10 to 110"));
}

TEST_F(LineGraphWindow, WithoutAnImageSaysSo) {
  dialog->GetImageWnd().SetImage(nullptr);
  SetLine(QPoint(0, 0), QPoint(50, 0));
  EXPECT_EQ(graph->Describe(), QStringLiteral("No image"));
  graph->RenderClient();
  EXPECT_TRUE(graph->GetProfile().empty());
}

TEST_F(LineGraphWindow, TheProfileIsBuiltOnlyAfterRecalculate) {
  SetLine(QPoint(0, 0), QPoint(20, 0));
  graph->BuildProfile();
  EXPECT_EQ(graph->GetProfile().size(), 21u);
  dialog->GetImageWnd().m_lineEnd = QPoint(40, 0);
  graph->BuildProfile();
  EXPECT_EQ(graph->GetProfile().size(), 21u);
  graph->Recalculate();
  graph->BuildProfile();
  EXPECT_EQ(graph->GetProfile().size(), 41u);
}

TEST_F(LineGraphWindow, ALineKeptFromALargerImageReadsOnlyThePixelsTheImageHas) {
  SetLine(QPoint(0, 2), QPoint(150, 2));
  TestImage smaller(64, 48, ColumnPixel);
  dialog->GetImageWnd().SetImage(smaller.Get());
  graph->Recalculate();
  graph->BuildProfile();
  EXPECT_EQ(graph->GetProfile().size(), 64u);
  EXPECT_EQ(graph->GetMaximum(), 63);
  dialog->GetImageWnd().SetImage(image.Get());
}

TEST_F(LineGraphWindow, ThresholdLineAndMarkerShowWhenAsked) {
  SetLine(QPoint(10, 5), QPoint(110, 5));
  threshold = CGraphThreshold{true, true, 60};
  graph->Recalculate();
  const QImage shot = graph->RenderClient();
  const CLineGraphLayout l = graph->CurrentLayout();
  const int y = l.YOf(60);
  EXPECT_EQ(shot.pixel(l.plotLeft + 5, y), CLineGraphWnd::kThresholdColour.rgb());
  EXPECT_EQ(shot.pixel(l.plotRight + 9, y), CLineGraphWnd::kThresholdColour.rgb());  // inside the marker
  threshold.draggable = false;
  EXPECT_EQ(graph->RenderClient().pixel(l.plotRight + 9, y), qRgb(255, 255, 255));
  threshold.show = false;
  EXPECT_EQ(graph->RenderClient().pixel(l.plotLeft + 5, y), qRgb(255, 255, 255));
}

TEST_F(LineGraphWindow, DraggingTheMarkerSendsValuesWithinTheAxis) {
  SetLine(QPoint(10, 5), QPoint(110, 5));
  threshold = CGraphThreshold{true, true, 60};
  graph->Recalculate();
  const CLineGraphLayout l = graph->CurrentLayout();
  const QPoint marker(l.plotRight + 8, l.YOf(60));
  QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, marker);
  ASSERT_TRUE(graph->IsDragging());
  // Nothing moved: the tick sends nothing.
  graph->OnTimer(CLineGraphWnd::kDragTimerId);
  EXPECT_TRUE(dialog->thresholds.empty());
  // Above the plot: the axis top.
  QTest::mouseMove(graph.get(), QPoint(marker.x(), 0));
  graph->OnTimer(CLineGraphWnd::kDragTimerId);
  ASSERT_EQ(dialog->thresholds.size(), 1u);
  EXPECT_EQ(dialog->thresholds.back(), l.yTop);
  // One value per tick however often the mouse moved.
  graph->OnTimer(CLineGraphWnd::kDragTimerId);
  EXPECT_EQ(dialog->thresholds.size(), 1u);
  // Half way up the plot.
  const int middle = (l.plotTop + l.plotBottom) / 2;
  QTest::mouseMove(graph.get(), QPoint(marker.x(), middle));
  graph->OnTimer(CLineGraphWnd::kDragTimerId);
  ASSERT_EQ(dialog->thresholds.size(), 2u);
  EXPECT_EQ(dialog->thresholds.back(), int((l.plotBottom - middle) / l.yScale + l.yBottom));
  // Below the plot and released there: the axis bottom, and dragging ends.
  QTest::mouseMove(graph.get(), QPoint(marker.x(), graph->height() - 2));
  QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(marker.x(), graph->height() - 2));
  ASSERT_EQ(dialog->thresholds.size(), 3u);
  EXPECT_EQ(dialog->thresholds.back(), l.yBottom);
  EXPECT_FALSE(graph->IsDragging());
}

TEST_F(LineGraphWindow, OnlyADraggableMarkerCanBeGrabbed) {
  SetLine(QPoint(10, 5), QPoint(110, 5));
  for (const CGraphThreshold t : {CGraphThreshold{false, true, 60}, CGraphThreshold{true, false, 60}}) {
    threshold = t;
    graph->Recalculate();
    const CLineGraphLayout l = graph->CurrentLayout();
    QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(l.plotRight + 8, l.YOf(60)));
    EXPECT_FALSE(graph->IsDragging());
    QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(l.plotRight + 8, l.YOf(60)));
  }
  // Beside the marker with a draggable threshold: no drag either.
  threshold = CGraphThreshold{true, true, 60};
  const CLineGraphLayout l = graph->CurrentLayout();
  QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(l.plotRight + 8, l.YOf(60) + 20));
  EXPECT_FALSE(graph->IsDragging());
  QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(l.plotRight + 8, l.YOf(60) + 20));
  EXPECT_TRUE(dialog->thresholds.empty());
}

TEST_F(LineGraphWindow, Screenshot) {
  TestImage label(640, 480, [](int x, int y) {
    const bool ink = x >= 100 && x < 500 && y >= 200 && y < 240 && (x / 6) % 3 != 0;
    return std::uint8_t(ink ? 40 + (x * 13) % 30 : 190 + (x * 7 + y) % 25);
  });
  dialog->GetImageWnd().SetImage(label.Get());
  SetLine(QPoint(80, 220), QPoint(280, 225));
  threshold = CGraphThreshold{true, true, 120};
  graph->Recalculate();
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  ASSERT_TRUE(graph->grab().save(QDir(dir).filePath(QStringLiteral("line-graph.png"))));
  dialog->GetImageWnd().SetImage(image.Get());
}

}  // namespace

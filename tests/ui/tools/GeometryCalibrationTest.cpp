// The geometry calibration dialog: the grid's lines joining neighbouring valid nodes along
// rows and columns, node rounding, and the dialog over a pattern that the calibration
// really found: its green grid drawn on the dots, its caption and buttons, its own image
// reference, and a screenshot.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "ToolImageWndTestDialog.h"
#include "core/SystemConfig.h"
#include "ui/tools/RheDlgGeometryCalibration.h"
#include "vision/ProCalib.h"

namespace {

using zvtest::TestImage;

// A grid of the size with every node valid at (10 + 20 c, 30 + 20 r), except those listed.
CProFPointImage Grid(int columns, int rows, const std::vector<QPoint>& invalid = {}) {
  CProFPointImage grid;
  grid.Create(columns, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (std::find(invalid.begin(), invalid.end(), QPoint(c, r)) == invalid.end())
        grid.At(c, r) = CProFPoint(float(10 + 20 * c), float(30 + 20 * r));
  return grid;
}

struct GridCase {
  const char* name;
  int columns, rows;
  std::vector<QPoint> invalid;
  std::vector<QLine> lines;  // in drawing order
};

class GeometryGridLines : public ::testing::TestWithParam<GridCase> {};

TEST_P(GeometryGridLines, JoinNeighbouringValidNodes) {
  const GridCase& c = GetParam();
  const std::vector<QLine> lines = RheDlgGeometryCalibration::GridLines(Grid(c.columns, c.rows, c.invalid));
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryGridLines,
    ::testing::Values(
        // 3 x 2: two row segments in each row, one column segment in each column.
        GridCase{"three_by_two",
                 3,
                 2,
                 {},
                 {QLine(10, 30, 30, 30), QLine(30, 30, 50, 30), QLine(10, 50, 30, 50), QLine(30, 50, 50, 50),
                  QLine(10, 30, 10, 50), QLine(30, 30, 30, 50), QLine(50, 30, 50, 50)}},
        // The middle node of the first row missing: both its row segments and its column
        // segment go.
        GridCase{"middle_of_row_missing",
                 3,
                 2,
                 {QPoint(1, 0)},
                 {QLine(10, 50, 30, 50), QLine(30, 50, 50, 50), QLine(10, 30, 10, 50), QLine(50, 30, 50, 50)}},
        // An invalid node breaks the chain; the next valid node starts it again.
        GridCase{"chain_restarts",
                 5,
                 1,
                 {QPoint(2, 0)},
                 {QLine(10, 30, 30, 30), QLine(70, 30, 90, 30)}},
        GridCase{"single_node", 1, 1, {}, {}},
        GridCase{"no_valid_node", 2, 2, {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}, {}},
        GridCase{"empty_grid", 0, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundCase {
  float x, y;
  QPoint rounded;
};

class GeometryNodeRounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(GeometryNodeRounding, RoundsHalvesUp) {
  EXPECT_EQ(RheDlgGeometryCalibration::RoundNode(CProFPoint(GetParam().x, GetParam().y)), GetParam().rounded);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryNodeRounding,
                         ::testing::Values(RoundCase{10.5f, 10.49f, QPoint(11, 10)},
                                           RoundCase{10.49f, 10.5f, QPoint(10, 11)},
                                           RoundCase{0.f, 639.99f, QPoint(0, 640)},
                                           RoundCase{3.2f, 7.7f, QPoint(3, 8)}));

// A calibration pattern as the camera sees it: 15 x 11 dark dots 40 pixels apart on a
// light ground, turned by 2 degrees, drawn at 4x and reduced so the edges are smooth.
cv::Mat DotPattern() {
  constexpr int kW = 640, kH = 480, kCols = 15, kRows = 11, kSpacing = 40, f = 4;
  cv::Mat big(kH * f, kW * f, CV_8UC1, cv::Scalar(215));
  const double angle = 2.0 * CV_PI / 180.0;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i) {
      const double dx = (i - (kCols - 1) / 2.0) * kSpacing, dy = (j - (kRows - 1) / 2.0) * kSpacing;
      const double x = kW / 2.0 + std::cos(angle) * dx - std::sin(angle) * dy;
      const double y = kH / 2.0 + std::sin(angle) * dx + std::cos(angle) * dy;
      cv::circle(big, cv::Point(int(std::lround((x * f + 1.5) * 4)), int(std::lround((y * f + 1.5) * 4))), 7 * f * 4,
                 cv::Scalar(35), cv::FILLED, cv::LINE_AA, 2);
    }
  cv::Mat out;
  cv::resize(big, out, cv::Size(kW, kH), 0, 0, cv::INTER_AREA);
  return out;
}

class GeometryCalibrationDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    CDialogBase::SetPlacementStore(&config);
    pattern = DotPattern();
    CProImage view;
    ASSERT_TRUE(view.Set(pattern.cols, pattern.rows, PRO_FORMAT_GREY8, nullptr, pattern.data));
    calibration.SetPatternImage(view);
    calibration.SetPatternType(CProCalib::PATTERN_DOT_GRID);
    ASSERT_TRUE(calibration.ApplyCalibration());
    image = std::make_unique<TestImage>(pattern.cols, pattern.rows,
                                        [this](int x, int y) { return pattern.at<std::uint8_t>(y, x); });
  }
  void TearDown() override { CDialogBase::SetPlacementStore(nullptr); }

  CSystemConfig config;
  cv::Mat pattern;
  CProCalib calibration;
  std::unique_ptr<TestImage> image;
};

TEST_F(GeometryCalibrationDialog, DrawsTheFoundGridInGreenOverThePattern) {
  RheDlgGeometryCalibration dialog(image->Get());
  dialog.SetCalibration(&calibration);
  zvtest::ShowAt(dialog, QSize(760, 640));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Geometry Calibration"));

  CProFPointImage grid;
  ASSERT_TRUE(calibration.GetImageGrid(grid));
  ASSERT_EQ(grid.GetWidth(), 15);
  ASSERT_EQ(grid.GetHeight(), 11);
  // All 165 nodes valid: 11 x 14 row segments and 15 x 10 column segments.
  const CToolImageWnd& wnd = dialog.GetImageWnd();
  EXPECT_EQ(wnd.GetOverlays().size(), 11u * 14u + 15u * 10u);
  EXPECT_FALSE(wnd.m_lineMode);
  for (const auto& overlay : wnd.GetOverlays()) {
    EXPECT_TRUE(overlay->showLine);
    EXPECT_EQ(overlay->showRectangle, 0);
    EXPECT_EQ(overlay->lineColour, QColor(0, 255, 0));
  }
  EXPECT_EQ(dialog.GetNodeCount(), 165);
  EXPECT_THAT(wnd.accessibleDescription().toStdString(), ::testing::HasSubstr("304 lines"));
  EXPECT_THAT(wnd.accessibleDescription().toStdString(), ::testing::HasSubstr("165 nodes"));

  // Half way between two nodes of a row the window shows the line's green, at any zoom.
  const QPoint a = RheDlgGeometryCalibration::RoundNode(grid.At(6, 5));
  const QPoint b = RheDlgGeometryCalibration::RoundNode(grid.At(7, 5));
  for (double zoom : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(zoom);
    dialog.ApplyZoom(zoom);
    const QImage shot = dialog.GetImageWnd().RenderClient();
    const CToolImageGeometry g = dialog.GetImageWnd().ComputeGeometry();
    const QPoint wa = g.ImageToWindow(a), wb = g.ImageToWindow(b);
    // The line's pixel at the middle column of the segment (a near-horizontal line has
    // one pixel per column).
    const int mx = (wa.x() + wb.x()) / 2;
    bool green = false;
    for (int y = std::min(wa.y(), wb.y()) - 1; y <= std::max(wa.y(), wb.y()) + 1; ++y)
      green = green || shot.pixel(mx, y) == qRgb(0, 255, 0);
    EXPECT_TRUE(green);
  }
  // The grid lies on the dots: a node shows a dark dot's pixel under its line.
  EXPECT_LT(pattern.at<std::uint8_t>(a.y(), a.x()), 100);
}

TEST_F(GeometryCalibrationDialog, AcceptAndCancelCloseWithTheirResults) {
  struct Case {
    const char* button;
    int result;
  };
  for (const Case c : {Case{"Accept Calibration", QDialog::Accepted}, Case{"Cancel", QDialog::Rejected}}) {
    SCOPED_TRACE(c.button);
    RheDlgGeometryCalibration dialog(image->Get());
    dialog.SetCalibration(&calibration);
    zvtest::ShowAt(dialog, QSize(700, 600));
    QPushButton* button = QString::fromLatin1(c.button) == dialog.GetAcceptButton()->text() ? dialog.GetAcceptButton()
                                                                                            : dialog.GetCancelButton();
    ASSERT_EQ(button->text(), QString::fromLatin1(c.button));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), c.result);
  }
}

TEST_F(GeometryCalibrationDialog, WithoutValidNodesShowsTheBarePatternAndCanStillBeAccepted) {
  CProCalib empty;  // never calibrated: no grid
  RheDlgGeometryCalibration dialog(image->Get());
  dialog.SetCalibration(&empty);
  zvtest::ShowAt(dialog, QSize(700, 600));
  EXPECT_TRUE(dialog.GetImageWnd().GetOverlays().empty());
  EXPECT_EQ(dialog.GetNodeCount(), 0);
  QTest::mouseClick(dialog.GetAcceptButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(GeometryCalibrationDialog, KeepsItsOwnImageReference) {
  const int before = image->Get()->GetRefCount();
  {
    RheDlgGeometryCalibration dialog(image->Get());
    EXPECT_EQ(image->Get()->GetRefCount(), before + 1);
  }
  // The caller's reference is untouched: it gives it back itself.
  EXPECT_EQ(image->Get()->GetRefCount(), before);
}

TEST_F(GeometryCalibrationDialog, KeepsTheTextAndButtonsAlongTheBottom) {
  RheDlgGeometryCalibration dialog(image->Get());
  dialog.SetCalibration(&calibration);
  zvtest::ShowAt(dialog, QSize(700, 600));
  auto place = [&] {
    return std::vector<int>{dialog.height() - dialog.GetText()->geometry().bottom(),
                            dialog.width() - dialog.GetText()->geometry().right(),
                            dialog.GetAcceptButton()->geometry().left(),
                            dialog.height() - dialog.GetAcceptButton()->geometry().bottom(),
                            dialog.width() - dialog.GetCancelButton()->geometry().right(),
                            dialog.height() - dialog.GetCancelButton()->geometry().bottom()};
  };
  const std::vector<int> before = place();
  dialog.resize(dialog.size() + QSize(200, 100));
  QTRY_COMPARE_WITH_TIMEOUT(place(), before, zvtest::kPatientMs);
}

TEST_F(GeometryCalibrationDialog, Screenshot) {
  RheDlgGeometryCalibration dialog(image->Get());
  dialog.SetCalibration(&calibration);
  zvtest::ShowAt(dialog, QSize(720, 640));
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  ASSERT_TRUE(dialog.grab().save(QDir(dir).filePath(QStringLiteral("geometry-calibration.png"))));
}

}  // namespace

// The intensity histogram: the grey-value counts (strided rows, images past the float
// counter's exact range), the scale maximum with clipping, the bar heights of the percent
// and logarithmic views, the decade ticks, the threshold marker of each tool kind, the
// status readout, and the drawn window: one grey value filling the plot in both views,
// the clipped background, the empty window, recalculation only when asked, the hover
// readout and the context menu's view switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <memory>
#include <vector>

#include "CameraTestImages.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "core/Utilities.h"
#include "inspection/ToolKinds.h"
#include "inspection/ToolResult.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraImageWnd.h"
#include "ui/camera/HistogramWnd.h"

namespace {

using Counts = CHistogramWnd::Counts;

TEST(HistogramCounts, CountsEveryPixelOfTheRowsOnly) {
  // 5 x 3 pixels in rows of 8 bytes: the 3 padding bytes of each row (value 9) are no pixels.
  const std::vector<std::uint8_t> pixels = {0, 0, 1, 255, 255, 9, 9, 9,  //
                                            1, 1, 1, 128, 0, 9, 9, 9,    //
                                            7, 7, 7, 7, 7, 9, 9, 9};
  const Counts c = CHistogramWnd::CountGreys(pixels.data(), 5, 3, 8);
  EXPECT_EQ(c[0], 3u);
  EXPECT_EQ(c[1], 4u);
  EXPECT_EQ(c[7], 5u);
  EXPECT_EQ(c[128], 1u);
  EXPECT_EQ(c[255], 2u);
  EXPECT_EQ(c[9], 0u);
  std::uint64_t sum = 0;
  for (auto v : c) sum += v;
  EXPECT_EQ(sum, 15u);
  // Nothing to count.
  for (const Counts& empty : {CHistogramWnd::CountGreys(nullptr, 5, 3, 8), CHistogramWnd::CountGreys(pixels.data(), 0, 3, 8),
                              CHistogramWnd::CountGreys(pixels.data(), 5, 3, 4)})
    for (auto v : empty) EXPECT_EQ(v, 0u);
}

TEST(HistogramCounts, ExactBeyondTheFloatCountersRange) {
  // 4200 x 4000 = 16,800,000 pixels of one value, past 2^24 where a float count loses units.
  const int w = 4200, h = 4000;
  std::vector<std::uint8_t> pixels(size_t(w) * h, 200);
  pixels[0] = 3;
  const Counts c = CHistogramWnd::CountGreys(pixels.data(), w, h, w);
  EXPECT_EQ(c[200], std::uint32_t(w) * h - 1);
  EXPECT_EQ(c[3], 1u);
}

TEST(HistogramScale, MaximumWithClip) {
  Counts background{};
  background[10] = 100000;  // one dominant background value
  background[50] = 300;
  background[60] = 200;
  Counts single{};
  single[77] = 5;
  const struct {
    const char* what;
    Counts counts;
    int clip;
    std::uint32_t maximum;
  } cases[] = {
      {"no pixels", Counts{}, 0, 0},
      {"no pixels, clipped", Counts{}, 3, 0},
      {"largest count", background, 0, 100000},
      {"background cut at the second largest", background, 1, 300},
      {"two largest left out", background, 2, 200},
      {"clip past the non-empty bins gives at least 1", single, 1, 1},
      {"clip beyond the bins", background, 400, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CHistogramWnd::ScaleMaximum(c.counts, c.clip), c.maximum) << c.what;
}

TEST(HistogramScale, BarHeightsOfBothViews) {
  const struct {
    std::uint32_t count, maximum;
    int plotHeight;
    bool percent;
    int height;
  } cases[] = {
      {0, 100, 100, true, 0},        {0, 100, 100, false, 0},     // empty bins draw nothing
      {100, 100, 100, true, 100},    {100, 100, 100, false, 100},  // the maximum fills the plot
      {50, 100, 100, true, 50},      {10, 100, 100, false, 50},    // log10(10) / log10(100)
      {1, 1000, 90, true, 1},        {1, 1000, 90, false, 1},      // at least one pixel
      {999, 1000, 10, true, 9},                                    // truncated
      {5000, 1000, 100, true, 100},  {5000, 1000, 100, false, 100},  // above a clipped maximum
      {1, 1, 80, false, 80},         {1, 1, 80, true, 80},          // a maximum of 1 in both views
      {3, 0, 80, true, 0},           {3, 5, 0, true, 0},            // no scale, no plot
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHistogramWnd::BarHeight(c.count, c.maximum, c.plotHeight, c.percent), c.height)
        << c.count << "/" << c.maximum << " in " << c.plotHeight << (c.percent ? " percent" : " log");
}

TEST(HistogramScale, DecadeTicks) {
  EXPECT_EQ(CHistogramWnd::DecadeTicks(1000, 101, 100), (std::vector<int>{101, 68, 35, 1}));
  // 10^5.2: six ticks, the last below the top.
  EXPECT_EQ(CHistogramWnd::DecadeTicks(158489, 101, 100).size(), 6u);
  EXPECT_EQ(CHistogramWnd::DecadeTicks(10, 101, 100), (std::vector<int>{101, 1}));
  EXPECT_EQ(CHistogramWnd::DecadeTicks(1, 101, 100), (std::vector<int>{101}));
  EXPECT_TRUE(CHistogramWnd::DecadeTicks(0, 101, 100).empty());
}

TEST(HistogramReadout, Texts) {
  const QString sep = QLocale::system().groupSeparator();
  const struct {
    int grey;
    std::uint32_t count, total;
    QString text;
  } cases[] = {
      {0, 0, 307200, "Intensity:   0        # of pixels:       0        % of pixels:   0.0"},
      {128, 1234, 10000, "Intensity: 128        # of pixels:   1" + sep + "234        % of pixels:  12.3"},
      {255, 307200, 307200, "Intensity: 255        # of pixels: 307" + sep + "200        % of pixels: 100.0"},
      {7, 1234567, 10000000, "Intensity:   7        # of pixels: 1" + sep + "234" + sep + "567        % of pixels:  12.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(CHistogramWnd::ReadoutText(c.grey, c.count, c.total), c.text);
}

TEST(HistogramMarker, FollowsTheToolsThreshold) {
  CSettings settings;
  EXPECT_EQ(CHistogramWnd::MarkerOf(nullptr), -1);
  CDataMatrixTool dm(1, "DM", settings);
  dm.thresholdType = 0;
  dm.threshold = 77;
  EXPECT_EQ(CHistogramWnd::MarkerOf(&dm), 77);
  dm.thresholdType = 1;
  EXPECT_EQ(CHistogramWnd::MarkerOf(&dm), -1) << "adaptive without a result";
  CToolResult found;
  found.adaptiveThreshold = true;
  found.thresholdValue = 140;
  dm.lastResult.Assign(found);
  EXPECT_EQ(CHistogramWnd::MarkerOf(&dm), 140) << "the threshold the last read found";
  CToolResult fixedResult;
  dm.lastResult.Assign(fixedResult);
  EXPECT_EQ(CHistogramWnd::MarkerOf(&dm), -1) << "a result that carries no threshold";
  COcrTool ocr(1, "OCR", settings);
  ocr.threshold = 90;
  EXPECT_EQ(CHistogramWnd::MarkerOf(&ocr), 90);
  CLinearTool linear(1, "Lin", settings);
  linear.thresholdType = 0;
  linear.threshold = 33;
  EXPECT_EQ(CHistogramWnd::MarkerOf(&linear), 33);
  COmrTool omr(1, "OMR", settings);
  omr.thresholdType = 0;
  omr.threshold = 250;
  EXPECT_EQ(CHistogramWnd::MarkerOf(&omr), 250);
  CBlobTool blob(1, "Blob", settings);
  blob.thresholdType = 0;
  blob.threshold = 300;  // out of the grey values: no line
  EXPECT_EQ(CHistogramWnd::MarkerOf(&blob), -1);
  CLogoTool logo(1, "Logo", settings);
  EXPECT_EQ(CHistogramWnd::MarkerOf(&logo), -1);
  CExternalTool external(1, "Ext", settings);
  EXPECT_EQ(CHistogramWnd::MarkerOf(&external), -1);
}

// --- The drawn window ---------------------------------------------------------------------

class Owner : public ICameraImageOwner {
 public:
  CCamera* GetSelectedCamera() const override { return camera; }
  CTool* GetSelectedTool() const override {
    return camera && !camera->tools.empty() ? camera->tools.front().get() : nullptr;
  }
  void SelectTool(CTool*) override {}
  CSearchRectDrawing& GetDrawing() override { return drawing; }
  const CSearchRectDrawing& GetDrawing() const override { return drawing; }
  bool IsErrorStop() const override { return false; }
  void OnRectangleDrawn(bool) override {}

  CCamera* camera = nullptr;
  CSearchRectDrawing drawing;
};

const QColor kBar(0, 0, 128);
const QColor kMarker(0, 208, 0);

class HistogramWindow : public ::testing::Test {
 public:
  void SetUp() override {
    camera.number = 1;
    owner.camera = &camera;
    wnd = std::make_unique<CHistogramWnd>(&owner);
    wnd->resize(300, 160);
    SetStatusTextSink([this](const QString& text) { status << text; });
  }
  void TearDown() override {
    wnd.reset();
    SetStatusTextSink({});
  }
  QImage Grab() { return wnd->grab().toImage(); }
  CHistogramWnd::Layout Layout() const { return CHistogramWnd::ComputeLayout(wnd->size(), CHistogramWnd::IsPercentView()); }
  // The rows of column x drawn in colour.
  int ColumnHeight(const QImage& image, int x, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) n += QColor(image.pixel(x, y)) == colour;
    return n;
  }

  KovAppCore app;
  CSettings settings;
  CUsbCamera camera{settings};
  Owner owner;
  std::unique_ptr<CHistogramWnd> wnd;
  QStringList status;
};

TEST_F(HistogramWindow, OneGreyValueFillsThePlotInBothViews) {
  zvtest::GiveCameraImage(camera, [](int, int) { return std::uint8_t(90); });
  for (const bool percent : {true, false}) {
    CHistogramWnd::SetPercentView(percent);
    wnd->Recalculate();
    const QImage image = Grab();
    const auto l = Layout();
    EXPECT_EQ(wnd->GetCounts()[90], 640u * 480u);
    EXPECT_EQ(ColumnHeight(image, l.plotLeft + 90, kBar), l.plotHeight) << percent;
    EXPECT_EQ(ColumnHeight(image, l.plotLeft + 89, kBar), 0) << percent;
    EXPECT_EQ(ColumnHeight(image, l.plotLeft + 91, kBar), 0) << percent;
    // The ramp under the plot: column i in grey i.
    EXPECT_EQ(QColor(image.pixel(l.plotLeft - 1 + 200, l.plotHeight + 4)), QColor(200, 200, 200));
  }
  // The logarithmic view's frame is 3 pixels wider, centred: its plot starts 1 or 2 further right.
  const int shift = CHistogramWnd::ComputeLayout(QSize(300, 160), false).plotLeft -
                    CHistogramWnd::ComputeLayout(QSize(300, 160), true).plotLeft;
  EXPECT_TRUE(shift == 1 || shift == 2) << shift;
}

TEST_F(HistogramWindow, ClipCutsTheBackgroundAndTheRestFillsThePlot) {
  app.GetSystemConfig().IntensitiesNumClip = 1;
  CHistogramWnd::SetPercentView(true);
  // Background 200 everywhere but a block of 40 x 40 in grey 30 and one of 20 x 20 in 60.
  zvtest::GiveCameraImage(camera, [](int x, int y) {
    if (x < 40 && y < 40) return std::uint8_t(30);
    if (x >= 100 && x < 120 && y < 20) return std::uint8_t(60);
    return std::uint8_t(200);
  });
  wnd->Recalculate();
  const QImage image = Grab();
  const auto l = Layout();
  EXPECT_EQ(wnd->GetMaximum(), 1600u);
  EXPECT_EQ(ColumnHeight(image, l.plotLeft + 200, kBar), l.plotHeight) << "the background is cut at the plot's top";
  EXPECT_EQ(ColumnHeight(image, l.plotLeft + 30, kBar), l.plotHeight);
  EXPECT_EQ(ColumnHeight(image, l.plotLeft + 60, kBar), l.plotHeight * 400 / 1600);
  EXPECT_EQ(wnd->GetTotal(), 640u * 480u);
}

TEST_F(HistogramWindow, WithoutCameraOrImageOnlyLabelsAxisAndRamp) {
  owner.camera = nullptr;
  wnd->Recalculate();
  QImage image = Grab();
  for (int x = 0; x < image.width(); ++x) ASSERT_EQ(ColumnHeight(image, x, kBar), 0) << x;
  EXPECT_EQ(wnd->GetMaximum(), 0u);
  const auto l = Layout();
  EXPECT_EQ(QColor(image.pixel(l.plotLeft - 2, l.plotHeight / 2)), QColor(Qt::black)) << "the axis";
  EXPECT_TRUE(wnd->accessibleDescription().contains("no image")) << wnd->accessibleDescription().toStdString();
  // A camera without an image: the same.
  owner.camera = &camera;
  wnd->Recalculate();
  image = Grab();
  for (int x = 0; x < image.width(); ++x) ASSERT_EQ(ColumnHeight(image, x, kBar), 0) << x;
}

TEST_F(HistogramWindow, RecalculatesOnlyWhenAskedAndTheMarkerFollowsTheTool) {
  zvtest::GiveCameraImage(camera, [](int x, int) { return std::uint8_t(x < 320 ? 10 : 20); });
  auto& tool = static_cast<CDataMatrixTool&>(zvtest::AddDataMatrixTool(camera, settings, "Code"));
  tool.thresholdType = 0;
  tool.threshold = 150;
  wnd->Recalculate();
  Grab();
  EXPECT_EQ(wnd->GetCounts()[10], 320u * 480u);
  EXPECT_EQ(wnd->GetMarker(), 150);
  EXPECT_EQ(ColumnHeight(Grab(), Layout().plotLeft + 150, kMarker), Layout().plotHeight);
  // A new image and threshold: a repaint alone keeps the counts and marker.
  zvtest::GiveCameraImage(camera, [](int, int) { return std::uint8_t(240); });
  tool.threshold = 60;
  Grab();
  EXPECT_EQ(wnd->GetCounts()[10], 320u * 480u);
  EXPECT_EQ(wnd->GetMarker(), 150);
  wnd->Recalculate();
  Grab();
  EXPECT_EQ(wnd->GetCounts()[10], 0u);
  EXPECT_EQ(wnd->GetCounts()[240], 640u * 480u);
  EXPECT_EQ(wnd->GetMarker(), 60);
  EXPECT_TRUE(wnd->accessibleDescription().contains("peak at grey value 240")) << wnd->accessibleDescription().toStdString();
  EXPECT_TRUE(wnd->accessibleDescription().contains("threshold 60"));
}

TEST_F(HistogramWindow, HoverShowsTheBinOnTheStatusBarAndLeavingClearsIt) {
  CHistogramWnd::SetPercentView(false);
  zvtest::GiveCameraImage(camera, [](int x, int) { return std::uint8_t(x < 160 ? 100 : 5); });
  wnd->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get(), zvtest::kPatientMs));
  wnd->Recalculate();
  Grab();
  const auto l = Layout();
  QTest::mouseMove(wnd.get(), QPoint(l.plotLeft + 100, l.plotTop + 10));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !status.isEmpty(); }));
  EXPECT_EQ(status.last(), CHistogramWnd::ReadoutText(100, 160 * 480, 640 * 480));
  EXPECT_TRUE(status.last().endsWith(" 25.0"));
  // Outside the plot (the ramp and label below it) the readout goes.
  QTest::mouseMove(wnd.get(), QPoint(l.plotLeft + 100, wnd->height() - 3));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return status.last().isEmpty(); }));
  QTest::mouseMove(wnd.get(), QPoint(l.plotLeft + 5, l.plotTop + 10));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !status.last().isEmpty(); }));
  EXPECT_EQ(status.last(), CHistogramWnd::ReadoutText(5, 480 * 480, 640 * 480));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(wnd.get(), &leave);
  EXPECT_TRUE(status.last().isEmpty());
  EXPECT_TRUE(wnd->ReadoutAt(QPoint(l.plotLeft - 4, 20)).isEmpty()) << "left of the plot";
}

TEST_F(HistogramWindow, ContextMenuSwitchesTheSharedView) {
  CHistogramWnd::SetPercentView(false);
  EXPECT_FALSE(app.GetSystemConfig().IntensitiesPercent);
  QMenu* menu = wnd->MakeContextMenu();
  const QList<QAction*> items = menu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Percent view");
  EXPECT_EQ(items[1]->text(), "Logarithmic view");
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
  items[0]->trigger();
  EXPECT_TRUE(app.GetSystemConfig().IntensitiesPercent) << "kept in the system configuration";
  EXPECT_TRUE(wnd->accessibleDescription().startsWith("Percent view"));
  delete menu;
  menu = wnd->MakeContextMenu();
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  menu->actions()[1]->trigger();
  EXPECT_FALSE(app.GetSystemConfig().IntensitiesPercent);
  EXPECT_TRUE(wnd->accessibleDescription().startsWith("Logarithmic view"));
  delete menu;
}

}  // namespace

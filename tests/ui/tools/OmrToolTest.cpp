// The OMR page, its threshold dialog and the measure dialog, on a picture of an OMR track:
// dark bars 51 x 5 pixels centred on x = 100, one every 15 pixels down from y = 41 where
// the code "11010011000101" has a 1, beside a square too large for a bar and a dot too
// small for one. The page carries a tool's values through unchanged and refuses sizes that
// are no integer; the dialog finds the bars within the page's limits (heights and widths
// swapped for a track that runs down or up), draws the 14 expected positions from the
// first bar along the direction, red where a position's window leaves the search
// rectangle; a measured line opens the measure dialog, whose buttons write the page's
// fields and evaluate again; "*Apply Now*" reaches the tool, OK only the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/framework/PropertySpinEdit.h"
#include "ui/main/KovCameraView.h"
#include "ui/tools/RheDlgMeasure.h"
#include "ui/tools/RheDlgOmrThreshold.h"
#include "ui/tools/RheDlgToolSheet.h"
#include "ui/tools/RheToolPageOmrBarCode.h"
#include "ui/tools/ToolImageWnd.h"
#include "ui/tracking/ScreenshotPath.h"
#include "ToolViewFixture.h"
#include "../camera/CameraTestImages.h"

namespace {

using Page = RheToolPageOmrBarCode;
using Dialog = RheDlgOmrThreshold;

constexpr const char* kCode = "11010011000101";
constexpr int kTrackX = 100, kTrackTop = 41, kSpacing = 15;

std::uint8_t TrackPicture(int x, int y) {
  for (int k = 0; k < 14; ++k) {
    if (kCode[k] != '1') continue;
    const int cy = kTrackTop + kSpacing * k;
    if (x >= kTrackX - 25 && x <= kTrackX + 25 && y >= cy - 2 && y <= cy + 2) return 30;
  }
  const bool square = x >= 400 && x < 480 && y >= 200 && y < 280;
  const bool dot = x >= 300 && x < 303 && y >= 100 && y < 103;
  return square || dot ? 30 : 220;
}

// The bars of the picture: their centres.
std::vector<QPoint> Bars() {
  std::vector<QPoint> bars;
  for (int k = 0; k < 14; ++k)
    if (kCode[k] == '1') bars.emplace_back(kTrackX, kTrackTop + kSpacing * k);
  return bars;
}

class OmrTool : public ToolViewFixture {
 protected:
  void SetUp() override {
    ToolViewFixture::SetUp();
    camera = AddCamera(1);
    omr = new COmrTool(1, QStringLiteral("OMR1"), app.GetSettings());
    omr->thresholdType = 0;
    omr->threshold = 128;
    omr->direction = 0;
    omr->barHeightMin = 40;
    omr->barHeightMax = 60;
    omr->barWidthMin = 1;
    omr->barWidthMax = 10;
    omr->length = 260;
    camera->tools.emplace_back(omr);
    OpenView();
    zvtest::GiveCameraImage(*camera, TrackPicture);
    StartDecoding(*camera);
    page = std::make_unique<Page>(view.get(), *omr);
    page->LoadFromTool(*omr);
  }
  void TearDown() override {
    page.reset();
    ToolViewFixture::TearDown();
  }

  // A shown dialog on the camera's current image.
  std::unique_ptr<Dialog> Open() {
    CCameraImage* image = camera->GetCurrentImage();
    image->AddRef();
    auto dialog = std::make_unique<Dialog>(page.get(), image);
    dialog->resize(900, 800);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), zvtest::kPatientMs));
    return dialog;
  }
  // The frames drawn around blobs (no bitmap, no line).
  static std::vector<CRect> Frames(Dialog& d) {
    std::vector<CRect> frames;
    for (const auto& o : d.GetImageWnd().GetOverlays())
      if (o->bitmap.isNull() && !o->showLine && o->showRectangle) frames.push_back(o->rectangle);
    return frames;
  }
  static int Lines(Dialog& d, const QColor& colour) {
    int n = 0;
    for (const auto& o : d.GetImageWnd().GetOverlays())
      if (o->showLine && o->lineColour == colour) ++n;
    return n;
  }
  // Runs the action while the measure dialog the line opens is shown (then closes it).
  void WithMeasureDialog(Dialog& d, const QPoint& start, const QPoint& end,
                         const std::function<void(RheDlgMeasure&)>& action) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* m = qobject_cast<RheDlgMeasure*>(QApplication::activeModalWidget());
      if (!m) return;
      seen = true;
      action(*m);
      m->GetOkButton()->click();
    });
    d.GetMeasureButton()->click();
    d.OnLineDrawn(start, end);
    EXPECT_TRUE(seen) << "the measure dialog opened";
  }

  COmrTool* omr = nullptr;
  std::unique_ptr<Page> page;
};

// --- The page -------------------------------------------------------------------------------

TEST_F(OmrTool, PageShowsTheDirectionAndCarriesEveryValueThroughUnchanged) {
  const char* names[] = {"Top to bottom", "Left to right", "Bottom to top", "Right to left"};
  for (int direction = 0; direction < 4; ++direction) {
    SCOPED_TRACE(direction);
    COmrTool tool(1, "OMR7", app.GetSettings());
    tool.direction = direction;
    tool.thresholdType = direction == 1 ? 1 : 0;
    tool.threshold = 90 + direction;
    tool.barHeightMin = 31 + direction;
    tool.barHeightMax = 62;
    tool.barWidthMin = 3;
    tool.barWidthMax = 14;
    tool.length = 207;
    tool.thresholdImage = direction % 2 == 0;
    tool.logReads = direction > 1;
    tool.outlineRead = direction < 2;
    Page p(nullptr, tool);
    p.LoadFromTool(tool);
    p.EnsureCreated();
    EXPECT_EQ(p.OrientationList()->currentText(), QString::fromLatin1(names[direction]));
    EXPECT_EQ(p.FieldEdit(Page::kHeightMinId)->text(), QString::number(31 + direction));
    EXPECT_EQ(p.FieldEdit(Page::kLengthId)->text(), QStringLiteral("207"));
    EXPECT_EQ(p.ThresholdLabel()->text(), direction == 1 ? QStringLiteral("Adaptive Global")
                                                         : QStringLiteral("Fixed: %1").arg(90 + direction));
    ASSERT_TRUE(p.UpdateData(true));
    COmrTool back(1, "OMR8", app.GetSettings());
    KovCameraView::StoreOmrBarCodePage(p, back);
    EXPECT_EQ(back.direction, direction);
    EXPECT_EQ(back.thresholdType, tool.thresholdType);
    EXPECT_EQ(back.threshold, tool.threshold);
    EXPECT_EQ(back.barHeightMin, tool.barHeightMin);
    EXPECT_EQ(back.barHeightMax, 62);
    EXPECT_EQ(back.barWidthMin, 3);
    EXPECT_EQ(back.barWidthMax, 14);
    EXPECT_EQ(back.length, 207);
    EXPECT_EQ(back.thresholdImage, tool.thresholdImage);
    EXPECT_EQ(back.logReads, tool.logReads);
    EXPECT_EQ(back.outlineRead, tool.outlineRead);
  }
  EXPECT_EQ(Page::Orientations().size(), 4);
}

TEST_F(OmrTool, SizesTakeAnyIntegerAndRefuseOtherText) {
  const struct {
    int field;
    const char* text;
    bool accepted;
    int value;
  } cases[] = {
      {Page::kLengthId, "abc", false, 0},       {Page::kLengthId, "", false, 0},
      {Page::kLengthId, "1.5", false, 0},       {Page::kLengthId, " 250 ", true, 250},
      {Page::kLengthId, "-5", true, -5},        {Page::kHeightMinId, "99999", true, 99999},
      {Page::kHeightMaxId, "0", true, 0},       {Page::kWidthMinId, "2x", false, 0},
      {Page::kWidthMaxId, "12", true, 12},
  };
  page->EnsureCreated();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    page->LoadFromTool(*omr);
    page->UpdateData(false);
    const int shown = boxes.Count();
    page->FieldEdit(c.field)->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(page->UpdateData(true), c.accepted);
    if (!c.accepted) {
      ASSERT_EQ(boxes.Count(), shown + 1);
      EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter an integer."));
      EXPECT_EQ(page->m_length, 260) << "a refused field leaves the values alone";
      EXPECT_EQ(page->m_barHeightMin, 40);
      EXPECT_EQ(page->m_barWidthMin, 1);
      continue;
    }
    EXPECT_EQ(boxes.Count(), shown);
    const int values[] = {page->m_length, page->m_barHeightMin, page->m_barHeightMax, page->m_barWidthMin,
                          page->m_barWidthMax};
    const int ids[] = {Page::kLengthId, Page::kHeightMinId, Page::kHeightMaxId, Page::kWidthMinId, Page::kWidthMaxId};
    for (int i = 0; i < 5; ++i) {
      if (ids[i] == c.field) {
        EXPECT_EQ(values[i], c.value);
      }
    }
  }
}

TEST_F(OmrTool, ThresholdButtonOpensTheDialogOrSaysThereIsNoImage) {
  RheDlgToolSheet sheet(40110, omr, page.get());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
  EXPECT_EQ(sheet.windowTitle(), QStringLiteral("OMR Bar Code Tool"));
  QString caption;
  QTimer::singleShot(0, [&caption] {
    auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!d) return;
    caption = d->windowTitle();
    d->reject();
  });
  page->ThresholdButton()->click();
  EXPECT_EQ(caption, QStringLiteral("OMR Threshold"));
  EXPECT_EQ(boxes.Count(), 0);

  camera->SetCurrentImage(nullptr);
  page->ThresholdButton()->click();
  ASSERT_EQ(boxes.Count(), 1);
  EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Unable to set OMR threshold.\n\nNo image available."));
  sheet.reject();
}

// --- The rules of the threshold dialog --------------------------------------------------------

TEST(OmrThresholdRules, BarLimitsSwapForTracksThatRunDownOrUp) {
  for (int direction = 0; direction < 4; ++direction) {
    const Dialog::BlobLimits l = Dialog::LimitsFor(direction, 40, 60, 1, 10);
    if (direction == 1 || direction == 3) {
      EXPECT_EQ(std::vector<int>({l.minHeight, l.maxHeight, l.minWidth, l.maxWidth}), std::vector<int>({40, 60, 1, 10}));
    } else {
      EXPECT_EQ(std::vector<int>({l.minHeight, l.maxHeight, l.minWidth, l.maxWidth}), std::vector<int>({1, 10, 40, 60}));
    }
  }
}

TEST(OmrThresholdRules, FirstMarkIsTheFirstAlongTheDirectionAndTheFirstBlobWinsTies) {
  const std::vector<QPointF> centroids{{50, 80}, {20, 80}, {90, 30}, {90, 200}, {20, 200}};
  const int expected[4] = {2, 1, 3, 2};  // top: (90,30); left: (20,80); bottom: (90,200); right: (90,30)
  for (int direction = 0; direction < 4; ++direction)
    EXPECT_EQ(Dialog::FirstMark(direction, centroids), expected[direction]) << direction;
  EXPECT_EQ(Dialog::FirstMark(0, {}), -1);
}

TEST(OmrThresholdRules, MarksLieAlongTheDirectionWithTheirWindows) {
  const CRect image(0, 0, 640, 480);
  const struct {
    const char* name;
    int direction;
    QPointF first;
    int length;
    CRect rect;
    int k;
    QPoint centre, end1, end2;
    bool inside;
  } cases[] = {
      // Spacing 15, window 4.95.
      {"down, first after the reference", 0, {100.4, 40.6}, 195, image, 1, {100, 56}, {100, 54}, {100, 57}, true},
      {"down, last", 0, {100.4, 40.6}, 195, image, 13, {100, 236}, {100, 234}, {100, 237}, true},
      // Up: the same distances, above the first (lowest) mark.
      {"up, first after the reference", 2, {100, 400}, 195, image, 1, {100, 385}, {100, 383}, {100, 386}, true},
      {"up, last", 2, {100, 400}, 195, image, 13, {100, 205}, {100, 203}, {100, 206}, true},
      // Spacing 15.38: 15.88 rounds to 15 both ways, 200.5 to 200.
      {"up, fractional spacing", 2, {100, 400}, 200, image, 1, {100, 385}, {100, 383}, {100, 386}, true},
      {"down, fractional spacing", 0, {100, 100}, 200, image, 13, {100, 300}, {100, 298}, {100, 301}, true},
      // Spacing 20, window 6.6, across.
      {"right", 1, {50, 300}, 260, image, 1, {70, 300}, {67, 300}, {72, 300}, true},
      {"right, last", 1, {50, 300}, 260, image, 13, {310, 300}, {307, 300}, {312, 300}, true},
      {"left, last", 3, {600, 300}, 260, image, 13, {340, 300}, {337, 300}, {342, 300}, true},
      // The window's ends against the rectangle: left and top included, right and bottom not.
      {"bottom edge excluded", 0, {100, 41}, 195, CRect(0, 0, 640, 192), 10, {100, 191}, {100, 189}, {100, 192}, false},
      {"inside the bottom edge", 0, {100, 41}, 195, CRect(0, 0, 640, 193), 10, {100, 191}, {100, 189}, {100, 192}, true},
      {"one end out is out", 0, {100, 41}, 195, CRect(0, 0, 640, 191), 10, {100, 191}, {100, 189}, {100, 192}, false},
      {"top edge included", 2, {100, 400}, 195, CRect(0, 203, 640, 480), 13, {100, 205}, {100, 203}, {100, 206}, true},
      {"above the top", 2, {100, 400}, 195, CRect(0, 204, 640, 480), 13, {100, 205}, {100, 203}, {100, 206}, false},
      {"right edge excluded", 1, {50, 300}, 260, CRect(0, 0, 312, 480), 13, {310, 300}, {307, 300}, {312, 300}, false},
      {"left edge included", 3, {600, 300}, 260, CRect(337, 0, 640, 480), 13, {340, 300}, {337, 300}, {342, 300}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<COmrMarkGuide> guides = Dialog::PlaceMarks(c.direction, c.first, c.length, 0.33, c.rect);
    ASSERT_EQ(guides.size(), 14u);
    EXPECT_TRUE(guides[0].first);
    EXPECT_EQ(guides[0].centre, QPoint(int(c.first.x() + 0.5), int(c.first.y() + 0.5)));
    const COmrMarkGuide& g = guides[size_t(c.k)];
    EXPECT_FALSE(g.first);
    EXPECT_EQ(g.centre, c.centre);
    EXPECT_EQ(g.end1, c.end1);
    EXPECT_EQ(g.end2, c.end2);
    EXPECT_EQ(g.inside, c.inside);
  }
  // A damaged length does not overflow the points.
  const auto wild = Dialog::PlaceMarks(0, {10, 10}, 2147483647, 0.33, image);
  EXPECT_FALSE(wild.back().inside);
}

TEST(OmrThresholdRules, MeasuredLengthRoundsHalfUp) {
  const struct {
    QPoint start, end;
    int length;
  } cases[] = {
      {{0, 0}, {229, 17}, 230},   // 229.63
      {{0, 0}, {229, 12}, 229},   // 229.31
      {{10, 10}, {70, 90}, 100},  // 100.0
      {{5, 5}, {5, 5}, 0},
      {{300, 40}, {100, 40}, 200},
  };
  for (const auto& c : cases) EXPECT_EQ(Dialog::MeasuredLength(c.start, c.end), c.length);
}

// --- The dialog on the track picture ----------------------------------------------------------

TEST_F(OmrTool, BarsWithinThePagesLimitsAreFramedAndTheTrackIsDrawn) {
  auto d = Open();
  EXPECT_TRUE(d->GetMeasureButton() != nullptr);
  EXPECT_EQ(d->GetKindRadio(0)->isChecked(), true);
  const std::vector<QPoint> bars = Bars();
  // Only the bars: the square is too large, the dot too small.
  EXPECT_EQ(d->GetBlobCount(), int(bars.size()));
  std::vector<CRect> frames = Frames(*d);
  ASSERT_EQ(frames.size(), bars.size());
  EXPECT_EQ(frames[0], CRect(75, 39, 126, 44)) << "a frame goes one past the bar's last pixel";
  // The first bar is the cross, the other 13 positions lie 260 / 13 = 20 apart.
  const auto& guides = d->GetGuides();
  ASSERT_EQ(guides.size(), 14u);
  EXPECT_EQ(guides[0].centre, QPoint(kTrackX, kTrackTop));
  EXPECT_EQ(guides[13].centre, QPoint(kTrackX, kTrackTop + 260));
  EXPECT_EQ(Lines(*d, Dialog::kMarkColour), 2 + 13 * 3);
  EXPECT_EQ(Lines(*d, Dialog::kOutsideColour), 0);
  EXPECT_TRUE(d->GetImageWnd().Describe().contains(QStringLiteral("7 blobs, 14 marks, 0 outside")))
      << d->GetImageWnd().Describe().toStdString();

  // Bars 5 high are too thin for a minimum bar width of 6: nothing is found, nothing drawn.
  page->m_barWidthMin = 6;
  d->Evaluate();
  EXPECT_EQ(d->GetBlobCount(), 0);
  EXPECT_TRUE(d->GetGuides().empty());
  EXPECT_EQ(Lines(*d, Dialog::kMarkColour), 0);
  page->m_barWidthMin = 1;

  // Read upwards the lowest bar is the first and the positions lie above it.
  page->m_direction = 2;
  page->m_length = 195;
  d->Evaluate();
  ASSERT_EQ(d->GetGuides().size(), 14u);
  EXPECT_EQ(d->GetGuides()[0].centre, QPoint(kTrackX, kTrackTop + 13 * kSpacing));
  EXPECT_EQ(d->GetGuides()[1].centre, QPoint(kTrackX, kTrackTop + 12 * kSpacing));
  EXPECT_EQ(d->GetGuides()[13].centre, QPoint(kTrackX, kTrackTop));

  // Read left to right the same limits want bars 40 to 60 high and 1 to 10 wide: the
  // picture's bars, 5 high and 51 wide, fit no more.
  page->m_direction = 1;
  d->Evaluate();
  EXPECT_EQ(d->GetBlobCount(), 0);
  d->reject();
}

TEST_F(OmrTool, PositionsLeavingTheSearchRectangleAreRed) {
  omr->searchRectActive = true;
  omr->searchRect = CRect(40, 20, 200, 200);
  auto d = Open();
  ASSERT_TRUE(d->GetSearchRect().on);
  // Spacing 20 from y = 41, windows from 3 above to 2 below each position: position 7
  // (y 181) ends at 183, position 8 (y 201) lies beyond the rectangle's bottom 200.
  const auto& guides = d->GetGuides();
  ASSERT_EQ(guides.size(), 14u);
  for (int k = 1; k < 14; ++k) EXPECT_EQ(guides[size_t(k)].inside, k < 8) << k;
  EXPECT_EQ(Lines(*d, Dialog::kOutsideColour), 6 * 3);
  EXPECT_EQ(Lines(*d, Dialog::kMarkColour), 2 + 7 * 3);
  EXPECT_TRUE(d->GetImageWnd().Describe().contains(QStringLiteral("14 marks, 6 outside")));
  // The bars beyond the rectangle are not searched: those at y 206 and 236.
  EXPECT_EQ(d->GetBlobCount(), 5);
  // The threshold image covers the rectangle, framed.
  const auto& overlays = d->GetImageWnd().GetOverlays();
  ASSERT_FALSE(overlays.empty());
  EXPECT_FALSE(overlays[0]->bitmap.isNull());
  EXPECT_EQ(overlays[0]->rectangle, CRect(40, 20, 200, 200));
  EXPECT_EQ(overlays[0]->frameColour, QColor(0, 0, 192));
  d->reject();
}

TEST_F(OmrTool, MeasuredLineSetsThePagesFieldsAndEvaluatesAgain) {
  page->EnsureCreated();
  auto d = Open();
  // From the first bar to the last position of the track: 229.63 pixels opens with 230.
  WithMeasureDialog(*d, QPoint(100, 41), QPoint(117, 270), [&](RheDlgMeasure& m) {
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Measure"));
    EXPECT_EQ(m.GetLengthBox()->text(), QStringLiteral("230"));
    m.GetButton(1350)->click();
    EXPECT_EQ(page->m_length, 230);
    EXPECT_EQ(page->FieldEdit(Page::kLengthId)->text(), QStringLiteral("230"));
    EXPECT_EQ(d->GetGuides()[13].centre, QPoint(kTrackX, kTrackTop + 230)) << "evaluated with the new length";
    // An edited length is what the button writes.
    m.GetLengthBox()->setText(QStringLiteral("250"));
    m.GetButton(1350)->click();
    EXPECT_EQ(page->m_length, 250);
    // One measurement sets several fields: minimum and maximum width alike.
    m.GetLengthBox()->setText(QStringLiteral("7"));
    m.GetButton(1356)->click();
    m.GetButton(1355)->click();
    EXPECT_EQ(page->m_barWidthMin, 7);
    EXPECT_EQ(page->m_barWidthMax, 7);
    EXPECT_EQ(d->GetBlobCount(), 0) << "bars 5 high are below the new minimum width";
    m.GetLengthBox()->setText(QStringLiteral("45"));
    m.GetButton(1351)->click();
    m.GetLengthBox()->setText(QStringLiteral("55"));
    m.GetButton(1354)->click();
    EXPECT_EQ(page->m_barHeightMin, 45);
    EXPECT_EQ(page->m_barHeightMax, 55);
    // What is no integer is refused and writes nothing.
    const int shown = boxes.Count();
    m.GetLengthBox()->setText(QStringLiteral("long"));
    m.GetButton(1350)->click();
    EXPECT_EQ(boxes.Count(), shown + 1);
    EXPECT_EQ(boxes.Texts().back(), QStringLiteral("Please enter an integer."));
    EXPECT_EQ(page->m_length, 250);
    m.GetLengthBox()->setText(QStringLiteral("5"));
    m.GetButton(1356)->click();
    m.GetButton(1355)->click();
  });
  EXPECT_FALSE(d->IsMeasureMode());
  EXPECT_FALSE(d->GetMeasureButton()->isChecked());
  EXPECT_EQ(d->GetBlobCount(), int(Bars().size()));
  EXPECT_EQ(omr->length, 260) << "the tool gets the fields when the page is applied";
  // Outside measure mode a line only evaluates again: no dialog.
  d->OnLineDrawn(QPoint(0, 0), QPoint(50, 50));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  d->reject();
}

TEST_F(OmrTool, ApplyNowReachesTheToolAndOkOnlyThePage) {
  page->EnsureCreated();
  {
    auto d = Open();
    d->GetKindRadio(1)->click();
    const int found = d->GetValueBox()->GetText().toInt();
    EXPECT_GT(found, 30);
    EXPECT_LE(found, 220);
    d->GetApplyNowButton()->click();
    EXPECT_EQ(omr->thresholdType, 1);
    EXPECT_EQ(page->ThresholdLabel()->text(), QStringLiteral("Adaptive Global"));
    EXPECT_TRUE(d->isVisible());
    d->reject();
  }
  EXPECT_EQ(page->m_thresholdType, 1) << "Cancel keeps what Apply wrote";
  {
    auto d = Open();
    d->GetKindRadio(0)->click();
    d->GetValueBox()->SetText(QStringLiteral("100"));
    d->GetOkButton()->setFocus();
    d->GetOkButton()->click();
    EXPECT_FALSE(d->isVisible());
  }
  EXPECT_EQ(page->m_thresholdType, 0);
  EXPECT_EQ(page->m_threshold, 100);
  EXPECT_EQ(page->ThresholdLabel()->text(), QStringLiteral("Fixed: 100"));
  EXPECT_EQ(omr->thresholdType, 1) << "OK leaves the tool to the sheet's apply";
}

TEST_F(OmrTool, Screenshots) {
  omr->length = 195;
  omr->searchRectActive = true;
  omr->searchRect = CRect(40, 20, 200, 215);  // the last two positions lie beyond it
  page->LoadFromTool(*omr);
  {
    RheDlgToolSheet sheet(40110, omr, page.get());
    sheet.resize(520, 480);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, zvtest::kPatientMs));
    zvtest::ProcessEvents();
    EXPECT_TRUE(sheet.grab().save(zvtest::TrackingShot(QStringLiteral("omr-page.png"))));
    sheet.reject();
  }
  page = std::make_unique<Page>(view.get(), *omr);
  page->LoadFromTool(*omr);
  page->EnsureCreated();
  auto d = Open();
  d->resize(760, 720);
  d->GetImageWnd().SetZoom(1.0);
  zvtest::ProcessEvents();
  EXPECT_TRUE(d->grab().save(zvtest::TrackingShot(QStringLiteral("omr-threshold.png"))));
  EXPECT_EQ(Lines(*d, Dialog::kOutsideColour), 2 * 3);
  // The measure dialog over the dialog it measures for, with the line measured, as the
  // operator sees the two.
  CToolImageWnd& wnd = d->GetImageWnd();
  wnd.m_hasLine = true;
  wnd.m_lineStart = QPoint(kTrackX, kTrackTop);
  wnd.m_lineEnd = QPoint(kTrackX, kTrackTop + 13 * kSpacing);
  wnd.UpdateView(false);
  zvtest::ProcessEvents();
  const QImage under = d->grab().toImage();
  WithMeasureDialog(*d, QPoint(100, 41), QPoint(100, 236), [&](RheDlgMeasure& m) {
    zvtest::ProcessEvents();
    const QImage over = m.grab().toImage();
    QImage both = under.copy();
    QPainter p(&both);
    p.drawImage(QPoint((both.width() - over.width()) / 2, (both.height() - over.height()) / 2), over);
    p.end();
    EXPECT_TRUE(both.save(zvtest::TrackingShot(QStringLiteral("omr-measure.png"))));
    EXPECT_EQ(m.GetLengthBox()->text(), QStringLiteral("195"));
  });
  d->reject();
}

}  // namespace

// The image tool dialog base: the zoom caption, the zoom kept per dialog template across
// openings, the zoom menu's commands, the zoom button's tooltip, the Measure button's
// one-shot mode, and the image window stretching with the dialog while the zoom button
// keeps its distance from the corner.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cfloat>

#include "ToolImageWndTestDialog.h"
#include "core/SystemConfig.h"
#include "ui/framework/OwnerDrawButton.h"

namespace {

using zvtest::RecordingToolDialog;
using zvtest::TestImage;

std::uint8_t Pixel(int x, int y) { return std::uint8_t((x + 2 * y) % 256); }

struct CaptionCase {
  const char* format;
  double zoom;
  const char* caption;
};

class ZoomCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(ZoomCaption, FormatsTheWholePercent) {
  const CaptionCase& c = GetParam();
  EXPECT_EQ(CImageToolDialog::ZoomCaption(QString::fromLatin1(c.format), c.zoom), QString::fromLatin1(c.caption));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomCaption,
                         ::testing::Values(CaptionCase{"%d%%", 2.0, "200%"}, CaptionCase{"%d%%", 1.0, "100%"},
                                           CaptionCase{"%d%%", 0.5, "50%"}, CaptionCase{"%d%%", 0.25, "25%"},
                                           CaptionCase{"%d%%", 0.333, "33%"},  // the fraction is dropped
                                           CaptionCase{"", 2.0, ""}));

class ImageToolDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { CDialogBase::SetPlacementStore(&config); }
  void TearDown() override { CDialogBase::SetPlacementStore(nullptr); }

  std::unique_ptr<RecordingToolDialog> Open(int templateId) {
    auto dialog = std::make_unique<RecordingToolDialog>(templateId, image.Get());
    zvtest::ShowAt(*dialog, QSize(560, 440));
    return dialog;
  }
  QAction* MenuItem(RecordingToolDialog& dialog, const QString& caption) {
    dialog.OnZoomButton();
    QMenu* menu = dialog.GetZoomMenu();
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == caption) return action;
    return nullptr;
  }

  CSystemConfig config;
  TestImage image{640, 480, Pixel};
};

TEST_F(ImageToolDialogTest, ZoomIsKeptPerTemplate) {
  {
    auto first = Open(3001);
    EXPECT_EQ(first->GetZoomButton()->text(), QStringLiteral("100%"));  // never opened before
    first->ApplyZoom(0.5);
    first->reject();
  }
  {
    auto other = Open(3002);
    other->ApplyZoom(2.0);
    other->accept();
  }
  {
    auto again = Open(3001);
    EXPECT_EQ(again->GetImageWnd().GetZoom(), 0.5);
    EXPECT_EQ(again->GetZoomButton()->text(), QStringLiteral("50%"));
  }
  auto second = Open(3002);
  EXPECT_EQ(second->GetZoomButton()->text(), QStringLiteral("200%"));
  // A wheel zoom is kept too, also when the dialog is only destroyed.
  second->GetImageWnd().SetZoom(0.25);
  second.reset();
  double zoom = 0;
  ASSERT_TRUE(config.RestoreDialogZoom(3002, zoom));
  EXPECT_EQ(zoom, 0.25);
}

TEST_F(ImageToolDialogTest, ADialogNeverShownStoresNoZoom) {
  { RecordingToolDialog dialog(3003, image.Get()); }
  double zoom = 0;
  EXPECT_FALSE(config.RestoreDialogZoom(3003, zoom));
}

// A stored zoom within the factors the menu and the wheel give is restored; one beyond
// them (an edited or damaged state file) leaves the dialog at 100%.
TEST_F(ImageToolDialogTest, OnlyAStoredZoomWithinTheMenusFactorsIsRestored) {
  const struct {
    double stored;
    double opened;
  } cases[] = {{0.25, 0.25}, {2.0, 2.0}, {0.75, 0.75}, {2.5, 1.0}, {0.2, 1.0}, {0.0, 1.0},
               {-1.0, 1.0},  {1e300, 1.0}, {DBL_MAX, 1.0}, {-DBL_MAX, 1.0}};
  for (const auto& c : cases) {
    config.SaveDialogZoom(3004, c.stored);
    auto dialog = Open(3004);
    EXPECT_EQ(dialog->GetImageWnd().GetZoom(), c.opened) << c.stored;
    const QSize zoomed = dialog->GetImageWnd().ComputeGeometry().zoomedSize;
    EXPECT_EQ(zoomed, QSize(int(640 * c.opened), int(480 * c.opened))) << c.stored;
  }
}

struct MenuCase {
  const char* caption;
  int command;
  double zoom;
};

class ImageToolZoomMenu : public ImageToolDialogTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ImageToolZoomMenu, ItemSetsItsZoomAboutTheCentre) {
  const MenuCase& c = GetParam();
  EXPECT_EQ(CImageToolDialog::ZoomOfCommand(c.command), c.zoom);
  auto dialog = Open(3010);
  CToolImageWnd& wnd = dialog->GetImageWnd();
  wnd.SetZoom(1.0);
  wnd.horizontalScrollBar()->setValue(100);
  wnd.verticalScrollBar()->setValue(60);
  const QSize client = wnd.viewport()->size();
  const QPoint centre(client.width() / 2, client.height() / 2);
  const QPoint before = wnd.WindowToImage(centre, false);
  QAction* item = MenuItem(*dialog, QString::fromLatin1(c.caption));
  ASSERT_NE(item, nullptr);
  item->trigger();
  EXPECT_EQ(wnd.GetZoom(), c.zoom);
  EXPECT_EQ(dialog->GetZoomButton()->text(), QString::fromLatin1(c.caption));
  // Where the zoomed image is larger than the window the centre point stays (a smaller
  // image is centred instead).
  if (640 * c.zoom > client.width() && 480 * c.zoom > client.height()) {
    EXPECT_EQ(wnd.WindowToImage(centre, false), before);
  }
  dialog->GetZoomMenu()->close();
}

INSTANTIATE_TEST_SUITE_P(Items, ImageToolZoomMenu,
                         ::testing::Values(MenuCase{"200%", CImageToolDialog::kZoom200Command, 2.0},
                                           MenuCase{"100%", CImageToolDialog::kZoom100Command, 1.0},
                                           MenuCase{"50%", CImageToolDialog::kZoom50Command, 0.5},
                                           MenuCase{"25%", CImageToolDialog::kZoom25Command, 0.25}));

TEST_F(ImageToolDialogTest, UnknownZoomCommandChangesNothing) {
  auto dialog = Open(3011);
  EXPECT_FALSE(dialog->OnZoomCommand(32815));
  EXPECT_EQ(dialog->GetImageWnd().GetZoom(), 1.0);
  EXPECT_EQ(dialog->GetZoomButton()->text(), QStringLiteral("100%"));
}

TEST_F(ImageToolDialogTest, ZoomButtonOffersItsMenuWithATooltip) {
  auto dialog = Open(3012);
  EXPECT_EQ(dialog->GetZoomTip(), QStringLiteral("Click for zoom menu"));
  EXPECT_EQ(dialog->GetZoomButton()->accessibleDescription(), QStringLiteral("Click for zoom menu"));
  QTest::mouseClick(dialog->GetZoomButton(), Qt::LeftButton);
  ASSERT_NE(dialog->GetZoomMenu(), nullptr);
  EXPECT_TRUE(dialog->GetZoomMenu()->isVisible());
  QStringList captions;
  for (QAction* action : dialog->GetZoomMenu()->actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"200%", "100%", "50%", "25%"}));
  dialog->GetZoomMenu()->close();
}

TEST_F(ImageToolDialogTest, MeasureStaysArmedUntilTheDialogConsumesIt) {
  auto dialog = Open(3013);
  QPushButton* measure = dialog->GetMeasureButton();
  ASSERT_NE(measure, nullptr);
  EXPECT_FALSE(dialog->IsMeasureMode());
  QTest::mouseClick(measure, Qt::LeftButton);
  QTest::mouseClick(measure, Qt::LeftButton);
  EXPECT_TRUE(dialog->IsMeasureMode());
  EXPECT_TRUE(measure->isChecked());
  dialog->SetMeasureMode(false);
  EXPECT_FALSE(measure->isChecked());
  EXPECT_FALSE(dialog->IsMeasureMode());
  // An assistive tool toggles the button without a click: the mode follows it.
  measure->toggle();
  EXPECT_TRUE(dialog->IsMeasureMode());
  measure->toggle();
  EXPECT_FALSE(dialog->IsMeasureMode());
  // A dialog without the button has none.
  RecordingToolDialog plain(3014, image.Get(), false);
  zvtest::ShowAt(plain, QSize(400, 300));
  EXPECT_EQ(plain.GetMeasureButton(), nullptr);
}

TEST_F(ImageToolDialogTest, ResizingStretchesTheImageAndKeepsTheZoomButtonInTheCorner) {
  auto dialog = Open(3015);
  CToolImageWnd& wnd = dialog->GetImageWnd();
  QWidget* zoom = dialog->GetZoomButton();
  auto margins = [&] {
    const QRect r = zoom->geometry();
    return QPoint(dialog->width() - r.right(), dialog->height() - r.bottom());
  };
  const QSize imageBefore = wnd.size();
  const QPoint marginBefore = margins();
  dialog->resize(dialog->size() + QSize(160, 120));
  QTRY_COMPARE_WITH_TIMEOUT(wnd.size(), imageBefore + QSize(160, 120), zvtest::kPatientMs);
  EXPECT_EQ(margins(), marginBefore);
  // The size grip sits in the corner.
  ASSERT_NE(dialog->GetDialogLayout().GetGripper(), nullptr);
  const QRect grip = dialog->GetDialogLayout().GetGripper()->GetWidget()->geometry();
  EXPECT_EQ(grip.bottomRight(), dialog->rect().bottomRight());
}

}  // namespace

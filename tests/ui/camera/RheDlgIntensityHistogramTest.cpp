// The floating intensity histogram dialog opened from the camera panel's histogram: the
// "Full window" command opening and closing it, the clip trackbar's range and its effect
// on both histograms, the view radios shared with the panel, the readouts (digit grouping,
// one decimal), the minimum size, and the panel forgetting a dialog the user closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <memory>

#include "CameraTestImages.h"
#include "cameras/CameraKinds.h"
#include "core/AppCore.h"
#include "core/Settings.h"
#include "core/SystemConfig.h"
#include "core/TextUtil.h"
#include "core/Utilities.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/camera/HistogramWnd.h"
#include "ui/camera/RheDlgIntensityHistogram.h"

namespace {

class Host : public ICameraPanelHost {
 public:
  CCamera* GetSelectedCamera() const override { return camera; }
  bool IsErrorStop() const override { return false; }
  void SetJobModified() override {}
  void UpdateRunState() override {}
  void RefreshSelectedCamera() override {}
  void OnCameraTurned() override {}
  CCamera* camera = nullptr;
};

QAction* MenuItem(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

class HistogramDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    usb.number = 1;
    host.camera = &usb;
    // Background 200 (most pixels), a 40 x 40 block of 30 and a 20 x 20 block of 60.
    zvtest::GiveCameraImage(usb, [](int x, int y) {
      if (x < 40 && y < 40) return std::uint8_t(30);
      if (x >= 100 && x < 120 && y < 20) return std::uint8_t(60);
      return std::uint8_t(200);
    });
    panel = std::make_unique<CCameraPanelDlg>(&host);
    panel->resize(1000, 700);
  }
  void TearDown() override { panel.reset(); }

  // Opens the dialog through the panel histogram's context menu, as the operator does.
  RheDlgIntensityHistogram* Open() {
    std::unique_ptr<QMenu> menu(panel->GetHistogramWnd()->MakeContextMenu());
    QAction* full = MenuItem(menu.get(), "Full window");
    EXPECT_TRUE(full && !full->isChecked());
    if (full) full->trigger();
    RheDlgIntensityHistogram* dlg = panel->GetHistogramDialog();
    if (dlg) { EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg, zvtest::kPatientMs)); }
    return dlg;
  }

  KovAppCore app;
  zvtest::ScriptedMessageBox boxes;
  CUsbCamera usb{app.GetSettings()};
  Host host;
  std::unique_ptr<CCameraPanelDlg> panel;
};

TEST_F(HistogramDialog, FullWindowOpensAndClosesTheOneDialog) {
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle(), "Intensity Histogram");
  EXPECT_EQ(dlg->parentWidget(), nullptr) << "a floating window of its own";
  EXPECT_TRUE(dlg->isVisible());
  // The menu shows the check while the dialog is open; the command again closes it.
  std::unique_ptr<QMenu> menu(panel->GetHistogramWnd()->MakeContextMenu());
  QAction* full = MenuItem(menu.get(), "Full window");
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isChecked());
  QPointer<RheDlgIntensityHistogram> watch(dlg);
  full->trigger();
  EXPECT_EQ(panel->GetHistogramDialog(), nullptr);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return watch.isNull(); })) << "the closed dialog is destroyed";
  // Escape closes a newly opened one too, and the panel forgets it.
  dlg = Open();
  ASSERT_NE(dlg, nullptr);
  watch = dlg;
  QTest::keyClick(dlg, Qt::Key_Escape);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return watch.isNull(); }));
  EXPECT_EQ(panel->GetHistogramDialog(), nullptr);
  // The dialog's own histogram offers the command as well: it closes its dialog (and the
  // menu, its child, with it).
  dlg = Open();
  ASSERT_NE(dlg, nullptr);
  watch = dlg;
  QMenu* own = dlg->GetHistogramWnd()->MakeContextMenu();
  full = MenuItem(own, "Full window");
  ASSERT_TRUE(full && full->isChecked());
  full->trigger();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return watch.isNull(); }));
}

TEST_F(HistogramDialog, ClipTrackbarRangeTextAndEffectOnBothHistograms) {
  app.GetSystemConfig().IntensitiesNumClip = 0;
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  QSlider* clip = dlg->GetClipTrackbar();
  EXPECT_EQ(clip->minimum(), 0);
  EXPECT_EQ(clip->maximum(), 50);
  EXPECT_EQ(clip->tickInterval(), 10);
  EXPECT_EQ(clip->pageStep(), 5);
  EXPECT_EQ(clip->value(), 0);
  EXPECT_EQ(dlg->GetClipText()->text(), "Clip: 0");
  CHistogramWnd* mine = dlg->GetHistogramWnd();
  CHistogramWnd* panels = panel->GetHistogramWnd();
  mine->EnsureCalculated();
  panels->EnsureCalculated();
  const std::uint32_t background = 640u * 480u - 1600u - 400u;
  EXPECT_EQ(mine->GetMaximum(), background);
  EXPECT_EQ(panels->GetMaximum(), background);

  // Clip 1 leaves the background out of the scale: the 40 x 40 block fills both plots.
  clip->setValue(1);
  EXPECT_EQ(dlg->GetClipText()->text(), "Clip: 1");
  EXPECT_EQ(app.GetSystemConfig().IntensitiesNumClip, 1) << "kept in the system configuration";
  mine->EnsureCalculated();
  panels->EnsureCalculated();
  EXPECT_EQ(mine->GetMaximum(), 1600u);
  EXPECT_EQ(panels->GetMaximum(), 1600u);

  // 30 by the keyboard's page steps; the ends hold.
  const struct {
    Qt::Key key;
    int presses;
    int expected;
  } moves[] = {{Qt::Key_PageUp, 6, 30}, {Qt::Key_End, 1, 50}, {Qt::Key_PageUp, 3, 50}, {Qt::Key_Home, 1, 0}, {Qt::Key_PageDown, 2, 0}};
  clip->setValue(0);
  for (const auto& m : moves) {
    for (int i = 0; i < m.presses; ++i) QTest::keyClick(clip, m.key);
    EXPECT_EQ(clip->value(), m.expected);
    EXPECT_EQ(dlg->GetClipText()->text(), QString("Clip: %1").arg(m.expected));
    EXPECT_EQ(CHistogramWnd::GetClip(), m.expected);
  }
  // A clip past the bins with a count: the scale keeps at least 1 and nothing crashes.
  clip->setValue(30);
  mine->EnsureCalculated();
  EXPECT_EQ(mine->GetMaximum(), 1u);
  EXPECT_FALSE(mine->grab().isNull());
}

TEST_F(HistogramDialog, TheDialogStartsWithTheKeptClipAndView) {
  app.GetSystemConfig().IntensitiesNumClip = 12;
  app.GetSystemConfig().IntensitiesPercent = true;
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetClipTrackbar()->value(), 12);
  EXPECT_EQ(dlg->GetClipText()->text(), "Clip: 12");
  EXPECT_TRUE(dlg->GetPercentRadio()->isChecked());
  dlg->close();
  // A configuration file holding a clip out of range: the trackbar starts at the end.
  app.GetSystemConfig().IntensitiesNumClip = 400;
  dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetClipTrackbar()->value(), 50);
  EXPECT_EQ(dlg->GetClipText()->text(), "Clip: 50");
}

TEST_F(HistogramDialog, ViewIsSharedBothWays) {
  CHistogramWnd::SetPercentView(false);
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->GetLogarithmicRadio()->isChecked());
  // Percent chosen in the dialog: the panel's histogram shows it too.
  QTest::mouseClick(dlg->GetPercentRadio(), Qt::LeftButton);
  EXPECT_TRUE(app.GetSystemConfig().IntensitiesPercent);
  EXPECT_TRUE(panel->GetHistogramWnd()->accessibleDescription().startsWith("Percent view"))
      << panel->GetHistogramWnd()->accessibleDescription().toStdString();
  EXPECT_TRUE(dlg->GetHistogramWnd()->accessibleDescription().startsWith("Percent view"));
  // The panel's context menu back to logarithmic: the dialog's radio follows.
  std::unique_ptr<QMenu> menu(panel->GetHistogramWnd()->MakeContextMenu());
  MenuItem(menu.get(), "Logarithmic view")->trigger();
  EXPECT_TRUE(dlg->GetLogarithmicRadio()->isChecked());
  EXPECT_FALSE(dlg->GetPercentRadio()->isChecked());
  EXPECT_TRUE(dlg->GetHistogramWnd()->accessibleDescription().startsWith("Logarithmic view"));
}

TEST_F(HistogramDialog, NeverSmallerThanItsFirstSize) {
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const QSize first = dlg->GetMinimumSize();
  ASSERT_TRUE(first.isValid());
  EXPECT_EQ(dlg->minimumSize(), first);
  dlg->resize(first.width() / 2, first.height() / 2);
  EXPECT_GE(dlg->width(), first.width());
  EXPECT_GE(dlg->height(), first.height());
  // Larger is allowed, and the histogram takes the room.
  const int before = dlg->GetHistogramWnd()->height();
  dlg->resize(first.width() + 200, first.height() + 150);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dlg->GetHistogramWnd()->height() > before; }));
}

TEST_F(HistogramDialog, ReadoutsFromTheMouseAndTheirFormats) {
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  // Grouping and one decimal, whatever the histogram holds.
  dlg->ShowPointInfo(17, 1234567, 12.34);
  EXPECT_EQ(dlg->GetIntensityReadout()->text(), "17");
  const QString sep = QLocale::system().groupSeparator();
  EXPECT_EQ(dlg->GetCountReadout()->text(), QStringList({"1", "234", "567"}).join(sep));
  EXPECT_EQ(dlg->GetShareReadout()->text(), "12.3");
  dlg->ClearPointInfo();
  for (QLineEdit* l : {dlg->GetIntensityReadout(), dlg->GetCountReadout(), dlg->GetShareReadout()})
    EXPECT_TRUE(l->text().isEmpty());

  // The mouse over the 40 x 40 block's bin: the dialog's readouts, not the status bar.
  QStringList status;
  SetStatusTextSink([&](const QString& text) { status << text; });
  CHistogramWnd* wnd = dlg->GetHistogramWnd();
  wnd->EnsureCalculated();
  const auto l = CHistogramWnd::ComputeLayout(wnd->size(), CHistogramWnd::IsPercentView());
  QTest::mouseMove(wnd, QPoint(l.plotLeft + 30, l.plotTop + l.plotHeight / 2));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dlg->GetIntensityReadout()->text() == "30"; }));
  QString count;
  FormatInt(count, 1600, true);
  EXPECT_EQ(dlg->GetCountReadout()->text(), count);
  EXPECT_EQ(dlg->GetShareReadout()->text(), "0.5");
  EXPECT_EQ(dlg->GetCountReadout()->accessibleName(), "# Pixels:");
  EXPECT_TRUE(dlg->GetCountReadout()->isReadOnly());
  // Below the plot the readouts empty; leaving the window empties them too.
  QTest::mouseMove(wnd, QPoint(l.plotLeft + 30, wnd->height() - 2));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return dlg->GetIntensityReadout()->text().isEmpty(); }));
  dlg->ShowPointInfo(1, 1, 1.0);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(wnd, &leave);
  EXPECT_TRUE(dlg->GetIntensityReadout()->text().isEmpty());
  EXPECT_TRUE(status.isEmpty() || status.join("").isEmpty()) << status.join("|").toStdString();
  SetStatusTextSink({});
}

TEST_F(HistogramDialog, NewImagesAndToolChangesRebuildTheDialogsHistogram) {
  RheDlgIntensityHistogram* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->GetHistogramWnd()->EnsureCalculated();
  EXPECT_EQ(dlg->GetHistogramWnd()->GetCounts()[30], 1600u);
  zvtest::GiveCameraImage(usb, [](int, int) { return std::uint8_t(77); });
  panel->ShowImageNumber(&usb);
  dlg->GetHistogramWnd()->EnsureCalculated();
  EXPECT_EQ(dlg->GetHistogramWnd()->GetCounts()[30], 0u);
  EXPECT_EQ(dlg->GetHistogramWnd()->GetCounts()[77], 640u * 480u);
  auto& tool = static_cast<CDataMatrixTool&>(zvtest::AddDataMatrixTool(usb, app.GetSettings(), "Code"));
  tool.thresholdType = 0;
  tool.threshold = 99;
  panel->RedrawImageWindows();
  dlg->GetHistogramWnd()->EnsureCalculated();
  EXPECT_EQ(dlg->GetHistogramWnd()->GetMarker(), 99);
}

TEST_F(HistogramDialog, PanelGoingTakesTheDialogWithIt) {
  QPointer<RheDlgIntensityHistogram> dlg(Open());
  ASSERT_FALSE(dlg.isNull());
  panel.reset();
  EXPECT_TRUE(dlg.isNull());
}

}  // namespace

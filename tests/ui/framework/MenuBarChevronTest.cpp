// Alt and mnemonics reaching the menu bar's items through the band's chevron when the band
// clips them, on the running main frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "BarsFixture.h"
#include "support/OperatorLoggedIn.h"
#include "support/TestSupport.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolBarPopup.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"

namespace {

// The main frame with its menu band as wide as asked, the toolbar band beside it, active
// for the keys and with no operator login to take them.
struct ClippedFrame {
  zvtest::OperatorLoggedIn operatorIn;
  TempSettings store;
  KovMainFrame* frame = new KovMainFrame(QString());
  explicit ClippedFrame(int menuBandWidth) {
    store.settings->setValue(QStringLiteral("RebarState5/Version"), 1);
    store.settings->setValue(QStringLiteral("RebarState5/Locked"), 0);
    store.settings->setValue(QStringLiteral("RebarState5/BandStateInfo"),
                             QStringLiteral("wID=E81A,cx=%1,fStyle=000000A0\nwID=E800,cx=600,fStyle=000000A0").arg(menuBandWidth));
    frame->GetReBar()->LoadState(*store.settings, QStringLiteral("RebarState5"));
    frame->resize(1024, 600);
    frame->show();
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame, zvtest::kPatientMs));
    zvtest::ProcessEvents();
    EXPECT_FALSE(frame->GetView()->GetMainDlg()->IsLoginPending());
    EXPECT_EQ(QApplication::activeWindow(), frame);
  }
  ~ClippedFrame() {
    if (QMenu* chevron = Bar()->GetChevronMenu()) chevron->close();
    delete frame;
  }
  CMenuBar* Bar() const { return frame->GetMenuBar(); }
  QMenu* Help() const { return Bar()->actions()[4]->menu(); }
};

QStringList Titles(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

TEST(MenuBarChevron, AltAloneOpensTheChevronWhenTheFirstItemIsClipped) {
  ClippedFrame f(30);
  ASSERT_TRUE(f.Bar()->IsButtonClipped(0));
  QTest::keyClick(f.frame, Qt::Key_Alt);
  QMenu* chevron = f.Bar()->GetChevronMenu();
  ASSERT_NE(chevron, nullptr);
  EXPECT_TRUE(chevron->isVisible());
  EXPECT_EQ(Titles(chevron), (QStringList{"&File", "&Camera", "&Run", "&View", "&Help"}));
  EXPECT_EQ(f.Bar()->activeAction(), nullptr);  // no menu mode on the hidden items
  // The chevron's items open the frame's own popups.
  EXPECT_EQ(chevron->actions()[4]->menu(), f.Help());
}

TEST(MenuBarChevron, MnemonicOfAClippedItemOpensItsMenuInsideTheChevron) {
  ClippedFrame f(30);
  QTest::keyClick(f.frame, Qt::Key_H, Qt::AltModifier);
  // The menus open from the event loop: wait for them, not for a time.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return f.Bar()->GetChevronMenu() && f.Help()->isVisible(); }));
  QMenu* chevron = f.Bar()->GetChevronMenu();
  ASSERT_NE(chevron, nullptr);
  EXPECT_TRUE(chevron->isVisible());
  EXPECT_TRUE(f.Help()->isVisible());
  EXPECT_EQ(chevron->activeAction(), chevron->actions()[4]);
  // A character that no item has is left alone.
  f.Help()->close();
  chevron->close();
  zvtest::ProcessEvents();
  QTest::keyClick(f.frame, Qt::Key_Q, Qt::AltModifier);
  EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
}

TEST(MenuBarChevron, F10OpensTheChevronOrTheMenuMode) {
  {
    ClippedFrame f(30);
    QTest::keyClick(f.frame, Qt::Key_F10);
    ASSERT_NE(f.Bar()->GetChevronMenu(), nullptr);
    EXPECT_TRUE(f.Bar()->GetChevronMenu()->isVisible());
  }
  {
    ClippedFrame f(900);
    QTest::keyClick(f.frame, Qt::Key_F10);
    EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
    EXPECT_EQ(f.Bar()->activeAction(), f.Bar()->actions()[0]);  // menu mode on the first item
    EXPECT_FALSE(f.Bar()->actions()[0]->menu()->isVisible());
    QTest::keyClick(f.Bar(), Qt::Key_Escape);
    EXPECT_EQ(f.Bar()->activeAction(), nullptr);
  }
}

TEST(MenuBarChevron, ItemsTheBandShowsOpenFromTheBarItself) {
  ClippedFrame f(900);
  ASSERT_FALSE(f.Bar()->IsButtonClipped(4));
  QTest::keyClick(f.frame, Qt::Key_Alt);
  EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
  QTest::keyClick(f.frame, Qt::Key_Escape);
  QTest::keyClick(f.frame, Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return f.Help()->isVisible(); }));
  EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
  f.Help()->close();
}

// A mnemonic typed into the frame opens its item whichever window the application last took
// for the active one: the test platform makes every pop-up it shows the active window, and
// when that news comes after the pop-up has closed, the closed pop-up is taken for it. The
// keys still reach the frame, and the bar opens the item, on the bar or in the chevron.
TEST(MenuBarChevron, AMnemonicOpensItsMenuAgainAfterAPopupClosed) {
  for (const int bandWidth : {900, 30}) {
    SCOPED_TRACE(bandWidth);
    ClippedFrame f(bandWidth);
    const bool inChevron = f.Bar()->IsButtonClipped(4);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      QTest::keyClick(f.frame, Qt::Key_H, Qt::AltModifier);
      ASSERT_TRUE(zvtest::WaitUntil([&] { return f.Help()->isVisible(); }));
      EXPECT_EQ(f.Bar()->GetChevronMenu() != nullptr, inChevron);
      EXPECT_NE(f.Help()->activeAction(), nullptr);  // its first item selected
      f.Help()->close();
      if (QMenu* chevron = f.Bar()->GetChevronMenu()) chevron->close();
      zvtest::ProcessEvents();
    }
  }
}

TEST(MenuBarChevron, OnlyTheHelpItemClippedOpensTheBarForFileAndTheChevronForHelp) {
  // Wide enough for the first items only.
  BarsFixture probe;
  const int helpLeft = probe.menuBar->actionGeometry(probe.menuBar->actions()[4]).left();
  ClippedFrame f(CSizableReBar::kGripperWidth + 4 + helpLeft + CSizableReBar::kChevronWidth + 4);
  ASSERT_FALSE(f.Bar()->IsButtonClipped(0));
  ASSERT_TRUE(f.Bar()->IsButtonClipped(4));
  EXPECT_FALSE(f.Bar()->OnFrameMenuChar(QChar(u'f')));  // the bar opens File itself
  EXPECT_TRUE(f.Bar()->OnFrameMenuChar(QChar(u'h')));
  QMenu* chevron = f.Bar()->GetChevronMenu();
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(Titles(chevron), QStringList{"&Help"});
  EXPECT_TRUE(f.Help()->isVisible());
}

TEST(MenuBarChevron, MnemonicOfATextTable) {
  struct Case {
    const char* text;
    char16_t mnemonic;
  };
  const Case cases[] = {{"&File", u'F'}, {"Save && &Exit", u'E'}, {"A&&B", 0}, {"&&&X", u'X'},
                        {"None", 0},     {"End&", 0},               {"x&y&z", u'y'}};
  for (const Case& c : cases) {
    const QChar got = CMenuBar::MnemonicOf(QString::fromLatin1(c.text));
    EXPECT_EQ(got.unicode(), c.mnemonic) << c.text;
  }
}

TEST(ToolBarPopupBorder, PopupIsFramedInTheShadowColour) {
  BarsFixture f(900);
  f.rebar->SizeToHeight(1);
  f.rebar->resize(f.rebar->GetBandRect(1).left() + CSizableReBar::kGripperWidth + 90, f.rebar->sizeHint().height());
  CToolBarPopup popup(f.toolBar);
  QMenu* menu = popup.BuildMenu();
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, zvtest::kPatientMs));
  const QImage shot = menu->grab().toImage().scaled(menu->size());
  const QRgb shadow = menu->palette().color(QPalette::Dark).rgb();
  for (const QPoint& pt : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() / 2), QPoint(shot.width() / 2, shot.height() - 1)})
    EXPECT_EQ(shot.pixel(pt), shadow) << pt.x() << "," << pt.y();
  menu->close();
}

}  // namespace

namespace {

TEST(PopupSlide, DirectionFollowsWhereThePopupOpens) {
  const QRect desktop(0, 0, 800, 600);
  struct Case {
    QRect chevron;
    PopupSlide slide;
  };
  const Case cases[] = {{QRect(700, 570, 14, 22), PopupSlide::Up},    // no room below: above, sliding up
                        {QRect(10, 30, 14, 22), PopupSlide::Down},    // below, sliding down
                        {QRect(10, 300, 14, 22), PopupSlide::Down}};  // both fit, the lower wins a tie
  for (const Case& c : cases) {
    PopupSlide slide = c.slide == PopupSlide::Up ? PopupSlide::Down : PopupSlide::Up;
    const QRect r = CToolBarPopup::PositionPopup(QSize(120, 200), c.chevron.bottomLeft(), c.chevron, desktop, &slide);
    EXPECT_EQ(slide, c.slide) << c.chevron.y();
    EXPECT_EQ(slide == PopupSlide::Up ? r.bottom() : r.top(),
              slide == PopupSlide::Up ? c.chevron.top() - 1 : c.chevron.bottom() + 1);
  }
}

TEST(PopupSlide, MaskGrowsFromTheEdgeItSlidesFrom) {
  struct Case {
    PopupSlide slide;
    double progress;
    QRect mask;
  };
  const QSize size(100, 80);
  const Case cases[] = {{PopupSlide::Down, 0.0, QRect(0, 0, 100, 1)},   {PopupSlide::Down, 0.5, QRect(0, 0, 100, 40)},
                        {PopupSlide::Down, 1.0, QRect(0, 0, 100, 80)},  {PopupSlide::Up, 0.0, QRect(0, 79, 100, 1)},
                        {PopupSlide::Up, 0.25, QRect(0, 60, 100, 20)},  {PopupSlide::Up, 2.0, QRect(0, 0, 100, 80)}};
  for (const Case& c : cases)
    EXPECT_EQ(CToolBarPopup::SlideMask(size, c.slide, c.progress), c.mask) << int(c.slide) << " " << c.progress;
}

TEST(PopupSlide, MenuSlidesOpenWhileMenusAnimateAndShowsWholeAtTheEnd) {
  const bool general = QApplication::isEffectEnabled(Qt::UI_General);
  const bool animate = QApplication::isEffectEnabled(Qt::UI_AnimateMenu);
  QMenu menu;
  for (int i = 0; i < 6; ++i) menu.addAction(QStringLiteral("Item %1").arg(i));
  QApplication::setEffectEnabled(Qt::UI_General, true);
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, true);
  CToolBarPopup::OpenMenu(&menu, QPoint(50, 300), PopupSlide::Up, false);
  ASSERT_TRUE(menu.isVisible());
  const QRect start = menu.mask().boundingRect();
  EXPECT_FALSE(start.isEmpty());
  EXPECT_LT(start.height(), menu.height());
  EXPECT_EQ(start.bottom(), menu.height() - 1);  // revealed from the bottom upwards
  EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));  // the setting is left as it was
  QTRY_VERIFY_WITH_TIMEOUT(menu.mask().isEmpty(), zvtest::kPatientMs);
  menu.close();
  // Without menu animation the pop-up shows whole at once.
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
  CToolBarPopup::OpenMenu(&menu, QPoint(50, 300), PopupSlide::Up, false);
  EXPECT_TRUE(menu.mask().isEmpty());
  menu.close();
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, animate);
  QApplication::setEffectEnabled(Qt::UI_General, general);
}

}  // namespace

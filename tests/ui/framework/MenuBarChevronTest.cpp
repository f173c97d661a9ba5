// Alt and mnemonics reaching the menu bar's items through the band's chevron when the band
// clips them, on the running main frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "BarsFixture.h"
#include "support/TestSupport.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolBarPopup.h"
#include "ui/main/KovMainFrame.h"

namespace {

// The main frame with its menu band as wide as asked, the toolbar band beside it.
struct ClippedFrame {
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
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
    zvtest::ProcessEvents();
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

TEST(MenuBarChevron, ItemsTheBandShowsOpenFromTheBarItself) {
  ClippedFrame f(900);
  ASSERT_FALSE(f.Bar()->IsButtonClipped(4));
  QTest::keyClick(f.frame, Qt::Key_Alt);
  EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
  QTest::keyClick(f.frame, Qt::Key_Escape);
  QTest::keyClick(f.frame, Qt::Key_H, Qt::AltModifier);
  EXPECT_EQ(f.Bar()->GetChevronMenu(), nullptr);
  EXPECT_TRUE(f.Help()->isVisible());
  f.Help()->close();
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  const QImage shot = menu->grab().toImage().scaled(menu->size());
  const QRgb shadow = menu->palette().color(QPalette::Dark).rgb();
  for (const QPoint& pt : {QPoint(0, 0), QPoint(shot.width() - 1, shot.height() / 2), QPoint(shot.width() / 2, shot.height() - 1)})
    EXPECT_EQ(shot.pixel(pt), shadow) << pt.x() << "," << pt.y();
  menu->close();
}

}  // namespace

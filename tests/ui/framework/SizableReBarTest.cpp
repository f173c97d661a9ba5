#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "BarsFixture.h"
#include "ui/framework/ToolBarPopup.h"

namespace {

QStringList MenuTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

TEST(SizableReBar, LockRemovesGrippersAndTheSizingEdge) {
  BarsFixture f;
  const int unlockedHeight = f.rebar->sizeHint().height();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(f.rebar->GetBandStyle(i) & RBBS_GRIPPERALWAYS);
  EXPECT_FALSE(f.rebar->SetLocked(true));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(f.rebar->GetBandStyle(i) & RBBS_NOGRIPPER);
    EXPECT_FALSE(f.rebar->GetBandStyle(i) & RBBS_GRIPPERALWAYS);
  }
  EXPECT_EQ(f.rebar->sizeHint().height(), unlockedHeight - CSizableReBar::kEdgeHeight);
  EXPECT_TRUE(f.rebar->SetLocked(false));
  EXPECT_EQ(f.rebar->sizeHint().height(), unlockedHeight);
}

TEST(SizableReBar, UnlockGivesGrippersOnlyToBandsAddedWithOne) {
  CSizableReBar rebar;
  QMenu menu;
  auto* a = new CMenuBar;
  auto* b = new CMainToolBar;
  rebar.AddBar(a, 1, 0, QString(), true, false);
  rebar.AddBar(b, 2, RBBS_BREAK, QStringLiteral("B"), false, true);
  b->Init();
  rebar.SetLocked(true);
  rebar.SetLocked(false);
  EXPECT_TRUE(rebar.GetBandStyle(0) & RBBS_NOGRIPPER);
  EXPECT_TRUE(rebar.GetBandStyle(1) & RBBS_GRIPPERALWAYS);
}

TEST(SizableReBar, ContextMenuListsNamedBandsLockAndTheBandsOwnItems) {
  BarsFixture f;
  QWidget* child = nullptr;
  std::unique_ptr<QMenu> overToolbar(f.rebar->BuildContextMenu(f.rebar->GetBandRect(1).center(), &child));
  EXPECT_EQ(child, f.toolBar);
  EXPECT_EQ(MenuTexts(overToolbar.get()),
            (QStringList{QStringLiteral("&Toolbar"), QStringLiteral("-"), QStringLiteral("Lock the Toolbars"),
                         QStringLiteral("&Customize...")}));
  EXPECT_TRUE(overToolbar->actions()[0]->isChecked());
  EXPECT_TRUE(overToolbar->actions()[3]->isEnabled());

  std::unique_ptr<QMenu> overMenuBar(f.rebar->BuildContextMenu(f.rebar->GetBandRect(0).center(), &child));
  EXPECT_EQ(child, f.menuBar);
  EXPECT_EQ(MenuTexts(overMenuBar.get()).size(), 3);

  // A toolbar that may not be customised offers the item greyed.
  f.toolBar->SetAdjustable(false);
  std::unique_ptr<QMenu> fixed(f.rebar->BuildContextMenu(f.rebar->GetBandRect(1).center(), &child));
  EXPECT_FALSE(fixed->actions()[3]->isEnabled());
}

TEST(SizableReBar, BandMenuHidesAndShowsTheToolbarAndLockToggles) {
  BarsFixture f;
  const int band = f.rebar->IdToIndex(BarsFixture::kToolBarId);
  f.rebar->ExecuteContextCommand(BarsFixture::kToolBarId, nullptr);
  EXPECT_FALSE(f.rebar->IsBandShown(band));
  EXPECT_FALSE(f.toolBar->isVisibleTo(f.rebar.get()));
  EXPECT_EQ(f.rebar->GetRowCount(), 1);
  f.rebar->ExecuteContextCommand(BarsFixture::kToolBarId, nullptr);
  EXPECT_TRUE(f.rebar->IsBandShown(band));
  EXPECT_TRUE(f.toolBar->isVisibleTo(f.rebar.get()));
  f.rebar->ExecuteContextCommand(CSizableReBar::kLockCommand, nullptr);
  EXPECT_TRUE(f.rebar->IsLocked());
}

TEST(SizableReBar, DraggingTheBottomEdgeWrapsAndUnwrapsBands) {
  BarsFixture f;
  // Both bands on one row first.
  f.rebar->SizeToHeight(1);
  ASSERT_EQ(f.rebar->GetRowCount(), 1);
  const int oneRow = f.rebar->sizeHint().height();
  f.rebar->resize(f.rebar->width(), oneRow);
  const QPoint edge(50, oneRow - 2);
  QTest::mousePress(f.rebar.get(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(f.rebar.get(), edge + QPoint(0, oneRow));
  EXPECT_EQ(f.rebar->GetRowCount(), 2);
  QTest::mouseMove(f.rebar.get(), edge);
  EXPECT_EQ(f.rebar->GetRowCount(), 1);
  QTest::mouseRelease(f.rebar.get(), Qt::LeftButton, {}, edge);
  // Locked, there is no edge to drag.
  f.rebar->SetLocked(true);
  const QPoint bottom(50, f.rebar->sizeHint().height() - 1);
  f.rebar->resize(f.rebar->width(), f.rebar->sizeHint().height());
  QTest::mousePress(f.rebar.get(), Qt::LeftButton, {}, bottom);
  QTest::mouseMove(f.rebar.get(), bottom + QPoint(0, 100));
  QTest::mouseRelease(f.rebar.get(), Qt::LeftButton, {}, bottom + QPoint(0, 100));
  EXPECT_EQ(f.rebar->GetRowCount(), 1);
}

TEST(SizableReBar, StateRoundTrip) {
  BarsFixture f;
  f.rebar->SetLocked(true);
  f.rebar->MoveBand(1, 0);
  TempSettings store;
  f.rebar->SaveState(*store.settings, QStringLiteral("RebarState5"));
  EXPECT_EQ(store.settings->value(QStringLiteral("RebarState5/Version")).toInt(), 1);
  EXPECT_EQ(store.settings->value(QStringLiteral("RebarState5/Locked")).toInt(), 1);
  const QStringList lines = store.settings->value(QStringLiteral("RebarState5/BandStateInfo")).toString().split(u'\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("wID=E800,cx="))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("wID=E81A,cx="))) << lines[1].toStdString();

  BarsFixture g;
  g.rebar->LoadState(*store.settings, QStringLiteral("RebarState5"));
  EXPECT_TRUE(g.rebar->IsLocked());
  EXPECT_EQ(g.rebar->GetBandId(0), BarsFixture::kToolBarId);
  EXPECT_EQ(g.rebar->GetBandId(1), BarsFixture::kMenuBarId);
}

TEST(SizableReBar, StoredLayoutsTable) {
  struct Case {
    const char* what;
    int version;
    QString info;
    int firstId;
    bool firstBreak;
    bool toolbarShown;
  };
  const Case cases[] = {
      {"toolbar line moves its band first, keeps the break",
       1, QStringLiteral("wID=E800,cx=300,fStyle=00000021\nwID=E81A,cx=200,fStyle=00000020"), 0xE800, true, true},
      {"another version is ignored", 2, QStringLiteral("wID=E800,cx=300,fStyle=00000021"), 0xE81A, false, true},
      {"garbled lines leave the bands", 1, QStringLiteral("wID=E8\nnonsense"), 0xE81A, false, true},
      {"an unknown id moves nothing", 1, QStringLiteral("wID=1234,cx=50,fStyle=00000000"), 0xE81A, false, true},
      {"a hidden toolbar stays hidden", 1,
       QStringLiteral("wID=E81A,cx=200,fStyle=00000020\nwID=E800,cx=300,fStyle=00000029"), 0xE81A, false, false},
  };
  for (const Case& c : cases) {
    BarsFixture f;
    TempSettings store;
    store.settings->setValue(QStringLiteral("RebarState5/Version"), c.version);
    store.settings->setValue(QStringLiteral("RebarState5/Locked"), 0);
    store.settings->setValue(QStringLiteral("RebarState5/BandStateInfo"), c.info);
    f.rebar->LoadState(*store.settings, QStringLiteral("RebarState5"));
    EXPECT_EQ(f.rebar->GetBandId(0), c.firstId) << c.what;
    EXPECT_EQ(bool(f.rebar->GetBandStyle(0) & RBBS_BREAK), c.firstBreak) << c.what;
    EXPECT_EQ(f.toolBar->isVisibleTo(f.rebar.get()), c.toolbarShown) << c.what;
  }
  // The stored width of a band that is not last in its row is kept.
  BarsFixture f;
  TempSettings store;
  store.settings->setValue(QStringLiteral("RebarState5/Version"), 1);
  store.settings->setValue(QStringLiteral("RebarState5/BandStateInfo"),
                           QStringLiteral("wID=E81A,cx=300,fStyle=00000020\nwID=E800,cx=300,fStyle=00000020"));
  f.rebar->LoadState(*store.settings, QStringLiteral("RebarState5"));
  EXPECT_EQ(f.rebar->GetRowCount(), 1);
  EXPECT_EQ(f.rebar->GetBandWidth(0), 300);
}

TEST(ToolBarPopup, ChevronListsOnlyTheClippedButtons) {
  BarsFixture f(900);
  f.rebar->SizeToHeight(1);  // one row: the toolbar band gets what the menu bar leaves
  f.rebar->resize(f.rebar->width(), f.rebar->sizeHint().height());
  const int band = f.rebar->IdToIndex(BarsFixture::kToolBarId);
  // Narrow the rebar until the toolbar band clips some buttons.
  const QRect toolbarBand = f.rebar->GetBandRect(band);
  f.rebar->resize(toolbarBand.left() + CSizableReBar::kGripperWidth + 90, f.rebar->height());
  ASSERT_TRUE(f.rebar->IsBandClipped(band));
  CToolBarPopup popup(f.toolBar);
  QMenu* menu = popup.BuildMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> clipped = f.toolBar->GetClippedActions();
  ASSERT_FALSE(clipped.isEmpty());
  ASSERT_EQ(menu->actions().size(), clipped.size());  // separators left out
  EXPECT_EQ(menu->actions().last()->data().toInt(), 139);
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isSeparator());
  // Choosing a copy reaches the toolbar's own command.
  int command = 0;
  QObject::connect(f.toolBar, &CToolBarEx::CommandTriggered, [&](int c) { command = c; });
  menu->actions().last()->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(command, 139);
  // A wide band clips nothing: no pop-up.
  f.rebar->resize(1600, f.rebar->height());
  EXPECT_FALSE(f.rebar->IsBandClipped(band));
  CToolBarPopup none(f.toolBar);
  EXPECT_EQ(none.BuildMenu(), nullptr);
}

TEST(ToolBarPopup, OpensAboveTheChevronWhenBelowDoesNotFit) {
  const QRect desktop(0, 0, 800, 600);
  const QRect chevron(700, 570, 14, 22);
  const QRect r = CToolBarPopup::PositionPopup(QSize(120, 200), chevron.bottomLeft() + QPoint(0, 1), chevron, desktop);
  EXPECT_EQ(r.bottom(), chevron.top() - 1);
  EXPECT_LE(r.right(), desktop.right());
  const QRect low(10, 30, 14, 22);
  const QRect below = CToolBarPopup::PositionPopup(QSize(120, 200), low.bottomLeft(), low, desktop);
  EXPECT_EQ(below.top(), low.bottom() + 1);
}

TEST(MenuBar, ChevronMenuHoldsTheClippedTopLevelItems) {
  BarsFixture f;
  const QList<QAction*> items = f.menuBar->actions();
  f.rebar->resize(CSizableReBar::kGripperWidth + f.menuBar->actionGeometry(items[1]).right() + 8, f.rebar->height());
  ASSERT_FALSE(f.menuBar->IsButtonClipped(0));
  ASSERT_TRUE(f.menuBar->IsButtonClipped(4));
  std::unique_ptr<QMenu> chevron(f.menuBar->BuildChevronMenu());
  ASSERT_FALSE(chevron->actions().isEmpty());
  EXPECT_EQ(chevron->actions().last()->text(), QStringLiteral("&Help"));
  EXPECT_NE(chevron->actions().last()->menu(), nullptr);
}

}  // namespace

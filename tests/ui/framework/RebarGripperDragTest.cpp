// Bands dragged by their grippers: into another row, along their row (the band before them
// narrowing until its chevron shows), past each other, onto a row of their own; the layout a
// drag leaves survives a save and a load.
#include <gtest/gtest.h>

#include <QTest>

#include "BarsFixture.h"

namespace {

constexpr int kMenu = BarsFixture::kMenuBarId;
constexpr int kTool = BarsFixture::kToolBarId;

// A gripper drag with the mouse: press on the band's gripper, the moves, release.
struct GripperDrag {
  CSizableReBar* rebar;
  QPoint at;
  int offset;
  GripperDrag(CSizableReBar* r, int bandId) : rebar(r) {
    const QRect gripper = r->GetGripperRect(r->IdToIndex(bandId));
    EXPECT_FALSE(gripper.isEmpty());
    at = gripper.center();
    offset = at.x() - r->GetBandRect(r->IdToIndex(bandId)).left();
    QTest::mousePress(r, Qt::LeftButton, {}, at);
  }
  // Moves so that the band's left edge comes to x, at the height y.
  void MoveTo(int left, int y) {
    at = QPoint(left + offset, y);
    QTest::mouseMove(rebar, at);
  }
  void Release() { QTest::mouseRelease(rebar, Qt::LeftButton, {}, at); }
};

int RowY(CSizableReBar* rebar, int bandId) { return rebar->GetBandRect(rebar->IdToIndex(bandId)).center().y(); }

TEST(RebarGripperDrag, BandMovesIntoAnotherRowAndAlongIt) {
  BarsFixture f(900);
  CSizableReBar* rebar = f.rebar.get();
  ASSERT_EQ(rebar->GetRowCount(), 2);
  GripperDrag drag(rebar, kTool);
  EXPECT_TRUE(rebar->IsDraggingBand());
  // Up into the menu bar's row, left of the middle of the menu bar's band (which fills the
  // row): it still goes after the band it lands in.
  ASSERT_LT(300, rebar->GetBandRect(0).center().x());
  drag.MoveTo(300, RowY(rebar, kMenu));
  EXPECT_EQ(rebar->GetRowCount(), 1);
  EXPECT_EQ(rebar->GetBandId(1), kTool);
  EXPECT_FALSE(rebar->GetBandStyle(1) & RBBS_BREAK);
  // Along the row: the menu bar's band ends where the toolbar's begins.
  drag.MoveTo(500, RowY(rebar, kMenu));
  EXPECT_EQ(rebar->GetBandRect(1).left(), 500);
  EXPECT_EQ(rebar->GetBandRect(0).width(), 500);
  EXPECT_FALSE(rebar->IsBandClipped(0));
  // Further left the menu bar's band gets too narrow for its items: its chevron shows.
  drag.MoveTo(60, RowY(rebar, kMenu));
  EXPECT_EQ(rebar->GetBandRect(0).width(), 60);
  EXPECT_TRUE(rebar->IsBandClipped(0));
  // Back to the right, the chevron goes again.
  drag.MoveTo(600, RowY(rebar, kMenu));
  EXPECT_FALSE(rebar->IsBandClipped(0));
  drag.Release();
  EXPECT_FALSE(rebar->IsDraggingBand());
  EXPECT_EQ(rebar->GetBandRect(1).left(), 600);
}

TEST(RebarGripperDrag, BandsChangePlacesAndABandGetsARowOfItsOwn) {
  BarsFixture f(900);
  CSizableReBar* rebar = f.rebar.get();
  {
    GripperDrag drag(rebar, kTool);
    drag.MoveTo(400, RowY(rebar, kMenu));
    drag.MoveTo(400, RowY(rebar, kMenu));
    // Onto the menu bar's gripper: the toolbar goes first.
    drag.MoveTo(2, RowY(rebar, kMenu));
    EXPECT_EQ(rebar->GetBandId(0), kTool);
    EXPECT_EQ(rebar->GetBandId(1), kMenu);
    EXPECT_EQ(rebar->GetRowCount(), 1);
    drag.Release();
  }
  {
    // The menu bar below the last row: a row of its own, breaking before it.
    GripperDrag drag(rebar, kMenu);
    drag.MoveTo(0, rebar->GetBandRect(0).bottom() + 2);
    drag.Release();
    EXPECT_EQ(rebar->GetRowCount(), 2);
    EXPECT_EQ(rebar->GetBandId(1), kMenu);
    EXPECT_TRUE(rebar->GetBandStyle(1) & RBBS_BREAK);
    EXPECT_FALSE(rebar->GetBandStyle(0) & RBBS_BREAK);
    EXPECT_GT(rebar->GetBandRect(1).top(), rebar->GetBandRect(0).top());
  }
  {
    // A band alone in its row stays when dragged just below it.
    GripperDrag drag(rebar, kMenu);
    drag.MoveTo(0, rebar->GetBandRect(1).bottom() + 2);
    drag.Release();
    EXPECT_EQ(rebar->GetRowCount(), 2);
    EXPECT_EQ(rebar->GetBandId(1), kMenu);
  }
  {
    // Above the first row: the menu bar goes on top in a row of its own.
    GripperDrag drag(rebar, kMenu);
    drag.MoveTo(0, -5);
    drag.Release();
    EXPECT_EQ(rebar->GetRowCount(), 2);
    EXPECT_EQ(rebar->GetBandId(0), kMenu);
    EXPECT_TRUE(rebar->GetBandStyle(1) & RBBS_BREAK);
  }
}

TEST(RebarGripperDrag, DraggedLayoutSurvivesSaveAndLoad) {
  BarsFixture f(900);
  CSizableReBar* rebar = f.rebar.get();
  GripperDrag drag(rebar, kTool);
  drag.MoveTo(350, RowY(rebar, kMenu));
  drag.MoveTo(350, RowY(rebar, kMenu));
  drag.Release();
  TempSettings store;
  rebar->SaveState(*store.settings, QStringLiteral("RebarState5"));

  BarsFixture g(900);
  g.rebar->LoadState(*store.settings, QStringLiteral("RebarState5"));
  ASSERT_EQ(g.rebar->GetBandCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(g.rebar->GetBandId(i), rebar->GetBandId(i)) << i;
    EXPECT_EQ(g.rebar->GetBandStyle(i), rebar->GetBandStyle(i)) << i;
    EXPECT_EQ(g.rebar->GetBandRect(i), rebar->GetBandRect(i)) << i;
  }
  EXPECT_EQ(g.rebar->GetRowCount(), 1);
}

TEST(RebarGripperDrag, LockedBandsHaveNoGripperToDrag) {
  BarsFixture f(900);
  CSizableReBar* rebar = f.rebar.get();
  const QPoint gripper = rebar->GetGripperRect(1).center();
  rebar->SetLocked(true);
  EXPECT_TRUE(rebar->GetGripperRect(1).isEmpty());
  QTest::mousePress(rebar, Qt::LeftButton, {}, gripper);
  EXPECT_FALSE(rebar->IsDraggingBand());
  QTest::mouseMove(rebar, QPoint(400, RowY(rebar, kMenu)));
  QTest::mouseRelease(rebar, Qt::LeftButton, {}, QPoint(400, RowY(rebar, kMenu)));
  EXPECT_EQ(rebar->GetRowCount(), 2);
  EXPECT_EQ(rebar->GetBandId(1), kTool);
}

}  // namespace

// The balloon tooltip: placement against the desktop's edges, its shape and shadow, and
// the show/hide state machine driven by real widget events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include "UrlCatcher.h"
#include "support/TestSupport.h"
#include "ui/controls/PPToolTip.h"

using zvtest::WaitUntil;

namespace {

const CPPToolTip::Sizes kBalloon{16, 16, 12, 12, 12, 16, 16};
const CPPToolTip::Sizes kPlain{0, 0, 3, 1, 0, 0, 0};
const QRect kScreen(0, 0, 800, 600);

// Puts the cursor at the global point and sends the widget the move the platform would.
void MoveTo(QWidget* w, const QPoint& global) {
  QCursor::setPos(global);
  QMouseEvent move(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

struct Fixture {
  QWidget owner;
  QWidget* left;
  QWidget* right;
  CPPToolTip tip;
  Fixture() {
    owner.setGeometry(100, 100, 300, 200);
    left = new QWidget(&owner);
    left->setGeometry(10, 10, 100, 50);
    right = new QWidget(&owner);
    right->setGeometry(150, 10, 100, 50);
    owner.show();
    tip.Create(&owner, true);
    tip.AddTool(left, QStringLiteral("<b>Left</b> control"));
    tip.AddTool(right, QStringLiteral("Right control"));
  }
  QPoint In(QWidget* w, int dx = 20) const { return w->mapToGlobal(QPoint(dx, 20)); }
};

}  // namespace

TEST(PPToolTip, PlacementFlipsAtTheScreenEdges) {
  struct Case {
    int direction;
    QPoint cursor;
    CPPToolTip::Sizes sizes;
    int final;
    QPoint anchor;
  } cases[] = {
      {0x10, {400, 300}, kBalloon, 0x10, {16, 56}},  // above, extending right
      {0x10, {790, 300}, kBalloon, 0x11, {90, 56}},  // right edge: extends left, clamped on screen
      {0x10, {400, 10}, kBalloon, 0x00, {16, 0}},    // top edge: below the cursor
      {0x11, {5, 300}, kBalloon, 0x10, {5, 56}},     // left edge: extends right
      {0x12, {10, 300}, kBalloon, 0x10, {10, 56}},   // centred within the margin of the left edge
      {0x12, {400, 300}, kBalloon, 0x12, {50, 56}},
      {0x20, {400, 590}, kBalloon, 0x21, {0, 30}},   // right of the cursor, extending up near the bottom
      {0x30, {50, 300}, kBalloon, 0x20, {0, 16}},    // no room on the left: to the right
      {0x10, {400, 300}, kPlain, 0x10, {0, 40}},     // plain: bottom-left corner at the cursor
      {0x00, {400, 300}, kPlain, 0x00, {0, 0}},      // plain: top-left corner at the cursor
      {0x47, {400, 300}, kBalloon, 0x10, {16, 56}},  // not a direction: the default
  };
  for (const Case& c : cases) {
    const CPPToolTip::Placement p = CPPToolTip::PlaceTip(c.direction, c.cursor, QSize(100, 40), c.sizes, kScreen);
    EXPECT_EQ(p.direction, c.final) << std::hex << c.direction << " at " << c.cursor.x() << "," << c.cursor.y();
    EXPECT_EQ(p.anchor, c.anchor) << std::hex << c.direction << " at " << c.cursor.x() << "," << c.cursor.y();
    // Whatever the direction, the tip stays on the screen.
    const QRect window(c.cursor - p.anchor, p.window);
    EXPECT_TRUE(kScreen.contains(window)) << std::hex << c.direction;
  }
  const CPPToolTip::Placement below = CPPToolTip::PlaceTip(0x00, {400, 300}, QSize(100, 40), kBalloon, kScreen);
  EXPECT_EQ(below.window, QSize(100, 56));
  EXPECT_EQ(below.bodyOffset, QPoint(0, 16));
}

TEST(PPToolTip, RegionIsRoundedBodyWithAnchor) {
  const QPainterPath region = CPPToolTip::CreateTipRegion(0x10, QPoint(16, 56), QSize(100, 56), kBalloon);
  EXPECT_TRUE(region.contains(QPointF(50, 20)));
  EXPECT_TRUE(region.contains(QPointF(18, 45)));   // inside the anchor triangle
  EXPECT_FALSE(region.contains(QPointF(80, 50)));  // the anchor strip beside the triangle
  EXPECT_FALSE(region.contains(QPointF(0.5, 0.5)));  // a rounded corner
  const QPainterPath plain = CPPToolTip::CreateTipRegion(0x10, QPoint(0, 40), QSize(100, 40), kPlain);
  EXPECT_TRUE(plain.contains(QPointF(0.5, 0.5)));  // square corners
}

TEST(PPToolTip, ShowsAfterTheDelayAndHidesOnMoveInsideTheTool) {
  Fixture f;
  MoveTo(f.left, f.In(f.left));
  EXPECT_FALSE(f.tip.isVisible());  // 500 ms first
  ASSERT_TRUE(WaitUntil([&] { return f.tip.isVisible(); }));
  EXPECT_EQ(f.tip.GetState(), CPPToolTip::StateShown);
  EXPECT_EQ(f.tip.CurrentText(), QStringLiteral("<b>Left</b> control"));
  EXPECT_EQ(f.tip.CurrentTransparency(), 0);
  // Above the cursor, the anchor touching it.
  EXPECT_EQ(f.tip.FinalDirection(), 0x10);
  EXPECT_EQ(f.tip.geometry().left() + 16, f.In(f.left).x());

  MoveTo(f.left, f.In(f.left, 30));
  EXPECT_FALSE(f.tip.isVisible());
  EXPECT_EQ(f.tip.GetState(), CPPToolTip::StateHidden);
  // It does not come back while the cursor stays on the control...
  f.tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  MoveTo(f.left, f.In(f.left, 40));
  EXPECT_FALSE(f.tip.isVisible());
  // ...but does for another control.
  MoveTo(f.right, f.In(f.right));
  EXPECT_TRUE(f.tip.isVisible());
  EXPECT_EQ(f.tip.CurrentText(), QStringLiteral("Right control"));
}

TEST(PPToolTip, ClicksKeysAndAutoPopHide) {
  Fixture f;
  f.tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  MoveTo(f.left, f.In(f.left));
  ASSERT_TRUE(f.tip.isVisible());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(f.left, &key);
  EXPECT_FALSE(f.tip.isVisible());

  MoveTo(f.right, f.In(f.right));
  ASSERT_TRUE(f.tip.isVisible());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(f.In(f.right)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.right, &press);
  EXPECT_FALSE(f.tip.isVisible());

  f.tip.SetDelayTime(CPPToolTip::TTDT_AUTOPOP, 100);
  MoveTo(f.left, f.In(f.left));
  ASSERT_TRUE(f.tip.isVisible());
  EXPECT_TRUE(WaitUntil([&] { return !f.tip.isVisible(); }));
  EXPECT_EQ(f.tip.GetState(), CPPToolTip::StateHidden);
}

TEST(PPToolTip, DisabledControlsEmptyTextsAndReplacedTools) {
  Fixture f;
  f.tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  f.left->setEnabled(false);
  MoveTo(&f.owner, f.In(f.left));
  EXPECT_FALSE(f.tip.isVisible());

  f.tip.AddTool(f.right, QString());
  MoveTo(f.right, f.In(f.right));
  EXPECT_FALSE(f.tip.isVisible());

  f.tip.AddTool(f.right, QStringLiteral("second text"));
  MoveTo(&f.owner, f.owner.mapToGlobal(QPoint(280, 190)));  // off every tool
  MoveTo(f.right, f.In(f.right));
  ASSERT_TRUE(f.tip.isVisible());
  EXPECT_EQ(f.tip.CurrentText(), QStringLiteral("second text"));
}

TEST(PPToolTip, EditableComboShowsTheComboTip) {
  QWidget owner;
  owner.setGeometry(100, 100, 300, 100);
  auto* combo = new QComboBox(&owner);
  combo->setEditable(true);
  combo->setGeometry(10, 10, 150, 30);
  owner.show();
  CPPToolTip tip;
  tip.Create(&owner, true);
  tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  tip.AddTool(combo, QStringLiteral("combo tip"));
  QLineEdit* edit = combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  MoveTo(edit, edit->mapToGlobal(QPoint(5, 5)));
  ASSERT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.CurrentText(), QStringLiteral("combo tip"));
}

TEST(PPToolTip, FadesInAndFlipsNearTheRightEdge) {
  QWidget owner;
  const QRect desk = CPPToolTip::VirtualDesktop();
  owner.setGeometry(desk.right() - 120, desk.top() + 200, 100, 60);
  owner.show();
  auto* tool = new QWidget(&owner);
  tool->setGeometry(0, 0, 100, 60);
  tool->show();
  CPPToolTip tip;
  tip.Create(&owner, true);
  tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  tip.SetDelayTime(CPPToolTip::TIPDT_FADEIN, 10);
  tip.AddTool(tool, QStringLiteral("A tip that is wide enough to reach past the right edge of the desktop"));
  MoveTo(tool, tool->mapToGlobal(QPoint(90, 30)));
  EXPECT_EQ(tip.GetState(), CPPToolTip::StateAppearing);
  EXPECT_EQ(tip.CurrentTransparency(), 100);
  ASSERT_TRUE(WaitUntil([&] { return tip.GetState() == CPPToolTip::StateShown; }));
  EXPECT_EQ(tip.CurrentTransparency(), 0);
  EXPECT_EQ(tip.FinalDirection(), 0x11);
  EXPECT_LE(tip.geometry().right() - 6, desk.right());
}

TEST(PPToolTip, ShadowAndTransparencyPixels) {
  Fixture f;
  f.tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  f.tip.SetColorBk(MakeColorRef(255, 255, 0));
  f.tip.RemoveBorder();
  f.tip.SetShadow(6, 6, 100, false, 0, 0);
  MoveTo(f.left, f.In(f.left));
  ASSERT_TRUE(f.tip.isVisible());
  const QImage opaque = f.tip.ComposeTip(0);
  const QRect body = f.tip.BodyRect();
  EXPECT_EQ(opaque.size(), f.tip.size());
  // The window is 6 pixels wider and higher than the balloon.
  EXPECT_EQ(opaque.width(), body.width() + 6);
  const QPoint inside = body.center();
  EXPECT_EQ(QColor::fromRgba(opaque.pixel(inside)).rgb() & 0xFFFFFF, 0xFFFF00u);
  // Right of the body, within the offset: black shadow with darkness 100.
  const QPoint shadow(body.right() + 3, body.center().y());
  EXPECT_EQ(qAlpha(opaque.pixel(shadow)), 255);
  EXPECT_EQ(opaque.pixel(shadow) & 0xFFFFFF, 0u);
  // Fully transparent: no shadow and no body.
  const QImage clear = f.tip.ComposeTip(100);
  EXPECT_EQ(qAlpha(clear.pixel(shadow)), 0);
  EXPECT_EQ(qAlpha(clear.pixel(inside)), 0);
}

TEST(PPToolTip, LinkInTheTipShowsTheHandAndOpensOnClick) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
  Fixture f;
  f.tip.SetDelayTime(CPPToolTip::TTDT_INITIAL, 0);
  f.tip.SetBehaviour(CPPToolTip::TIPB_KEEP_OVER_TIP);
  f.tip.AddTool(f.left, QStringLiteral("See <a href=\"http://127.0.0.1/manual\">the manual</a>"));
  MoveTo(f.left, f.In(f.left));
  ASSERT_TRUE(f.tip.isVisible());
  f.tip.ComposeTip(0);  // the frame the window paints records where the link lies
  ASSERT_EQ(f.tip.Drawer().LinkAreas().size(), 1);
  const QPoint link = f.tip.Drawer().LinkAreas()[0].rect.center();

  QMouseEvent over(QEvent::MouseMove, QPointF(link), QPointF(f.tip.mapToGlobal(link)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&f.tip, &over);
  EXPECT_TRUE(f.tip.isVisible());  // kept over the tip
  EXPECT_EQ(f.tip.cursor().shape(), Qt::PointingHandCursor);

  QMouseEvent click(QEvent::MouseButtonPress, QPointF(link), QPointF(f.tip.mapToGlobal(link)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&f.tip, &click);
  EXPECT_FALSE(f.tip.isVisible());
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("http://127.0.0.1/manual")));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

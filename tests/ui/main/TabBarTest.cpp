// The main dialog's tab strip: its size and tab outlines by their formula, clicks that
// hit a tab (and those that fall between tabs), a refused tab that is grey and inert, the
// flashing of flagged tabs, and the strip as assistive technology sees it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>

#include "support/TestSupport.h"
#include "ui/framework/WindowHelpers.h"
#include "ui/main/TabBar.h"

namespace {

class RecordingOwner : public ITabBarOwner {
 public:
  void OnTabSelected(CTabBar*, int index) override { selected << index; }
  bool CanSelectTab(CTabBar*, int index) override { return !refused.contains(index); }
  QList<int> selected;
  QSet<int> refused;
};

const QString kTexts = QStringLiteral("|Camera|Log|Run|Data");

TEST(TabBar, SizeAndOutlinesFollowTheTextWidths) {
  RecordingOwner owner;
  CTabBar bar(kTexts, &owner);
  ASSERT_EQ(bar.GetTabCount(), 4);
  const QFont font = QApplication::font();
  const QStringList texts{"Camera", "Log", "Run", "Data"};
  int widths = 0, tallest = 0;
  for (int i = 0; i < 4; ++i) {
    const QSize extent = MeasureText(font, texts[i]);
    EXPECT_EQ(bar.GetTabText(i), texts[i]);
    EXPECT_EQ(bar.TabTextWidth(i), extent.width()) << i;
    widths += extent.width();
    tallest = std::max(tallest, extent.height());
  }
  const int h = tallest + 2;
  EXPECT_EQ(bar.GetStripSize(), QSize(widths + 7 * 5 + 2 * 5 * 4, h));
  // Each tab starts where the previous one's lower edge ends; the outline's top edge is
  // wider than its bottom edge by a slant on each side.
  int x = 0;
  for (int i = 0; i < 4; ++i) {
    const int w = bar.TabTextWidth(i);
    EXPECT_EQ(bar.TabLeft(i), x) << i;
    const QPolygon expected({QPoint(x, 0), QPoint(x + 7, h - 1), QPoint(x + 7 + w + 10, h - 1),
                             QPoint(x + w + 14 + 10, 0), QPoint(x, 0)});
    EXPECT_EQ(bar.TabOutline(i), expected) << i;
    x += 7 + w + 10;
  }
  // The last tab's top right corner is the strip's right edge.
  EXPECT_EQ(bar.TabOutline(3)[3].x(), bar.GetStripSize().width());
}

TEST(TabBar, ClickHitsATabOnlyWithinItsSpanAndAllowedTabsOnly) {
  RecordingOwner owner;
  CTabBar bar(kTexts, &owner);
  const int logLeft = bar.TabLeft(1);
  const int logEnd = logLeft + 7 + bar.TabTextWidth(1) + 10;  // first x past the Log span
  struct Case {
    int x;
    int expected;
  };
  const Case cases[] = {
      {0, -1},                                     // the first slant belongs to no tab
      {6, -1},
      {7, 0},                                      // the Camera span starts after the slant
      {logLeft - 1, 0},                            // the Camera span ends where Log's outline starts
      {logLeft + 6, -1},                           // the slant between two tabs belongs to neither
      {logLeft + 7, 1},
      {logEnd - 1, 1},
      {bar.GetStripSize().width() - 1, -1},        // the last tab's right slant
      {bar.GetStripSize().width() + 20, -1},       // right of the last tab
  };
  for (const Case& c : cases) EXPECT_EQ(bar.HitTest(c.x), c.expected) << c.x;
  // A click on an allowed tab tells the owner; the strip's selection stays until the owner
  // sets it.
  EXPECT_EQ(bar.ClickAt(logLeft + 8), 1);
  EXPECT_EQ(owner.selected, QList<int>{1});
  EXPECT_EQ(bar.GetCurSel(), 0);
  // A refused tab does nothing.
  owner.refused.insert(2);
  EXPECT_EQ(bar.ClickAt(bar.TabLeft(2) + 9), -1);
  EXPECT_EQ(owner.selected, QList<int>{1});
  // A real mouse press goes the same way.
  bar.show();
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.TabLeft(3) + 9, 3));
  EXPECT_EQ(owner.selected, (QList<int>{1, 3}));
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar.TabLeft(2) + 9, 3));
  EXPECT_EQ(owner.selected, (QList<int>{1, 3}));
}

// The darkest pixel inside the tab's text area.
int DarkestTextGrey(const QImage& image, const CTabBar& bar, int index) {
  int darkest = 255;
  const int left = bar.TabLeft(index) + 7 + 5;
  for (int y = 1; y < bar.GetStripSize().height() - 1; ++y)
    for (int x = left; x < left + bar.TabTextWidth(index); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

TEST(TabBar, RefusedTabIsGreyAndTheSelectedTabWhite) {
  RecordingOwner owner;
  CTabBar bar(kTexts, &owner);
  bar.SetCurSel(1);
  owner.refused.insert(2);
  const QImage shot = bar.grab().toImage();
  // The allowed unselected tab draws its text in the normal (dark) colour, the refused one
  // in the grey text colour.
  const int allowed = DarkestTextGrey(shot, bar, 3);
  const int refused = DarkestTextGrey(shot, bar, 2);
  EXPECT_LT(allowed, 80);
  EXPECT_GT(refused, allowed + 40);
  // The selected tab is white under its text.
  const int mid = bar.TabLeft(1) + 7 + 2;
  EXPECT_EQ(shot.pixelColor(mid, bar.GetStripSize().height() / 2), QColor(Qt::white));
  EXPECT_NE(shot.pixelColor(bar.TabLeft(3) + 9, 1), QColor(Qt::white));
}

TEST(TabBar, FlaggedTabsFlashUntilAcknowledged) {
  RecordingOwner owner;
  CTabBar bar(kTexts, &owner);
  EXPECT_FALSE(bar.IsFlashTimerRunning());
  bar.FlagTab(1, Qt::black, QColor(255, 0, 0));
  bar.FlagTab(2, Qt::white, Qt::blue);
  EXPECT_TRUE(bar.IsFlashTimerRunning());
  EXPECT_TRUE(bar.AnyUnacknowledged());
  // The flash shows the flag colours on every other tick.
  ASSERT_TRUE(zvtest::WaitUntil([&] { return bar.GetFlashPhase(); }, 5000));
  const QImage shot = bar.grab().toImage();
  EXPECT_EQ(shot.pixelColor(bar.TabLeft(1) + 8, bar.GetStripSize().height() - 3), QColor(255, 0, 0));
  // Selecting one flashing tab leaves the other flashing; selecting the second stops it.
  bar.SetCurSel(1);
  EXPECT_TRUE(bar.IsTabAcknowledged(1));
  EXPECT_TRUE(bar.IsFlashTimerRunning());
  bar.SetTabAcknowledged(2, true);
  EXPECT_FALSE(bar.IsFlashTimerRunning());
  EXPECT_FALSE(bar.AnyUnacknowledged());
  // Un-acknowledging starts it again.
  bar.SetTabAcknowledged(3, false);
  EXPECT_TRUE(bar.IsFlashTimerRunning());
}

TEST(TabBar, AssistiveTechnologySeesPageTabsThatPressLikeClicks) {
  RecordingOwner owner;
  owner.refused.insert(2);
  CTabBar bar(kTexts, &owner);
  bar.SetCurSel(0);
  bar.show();
  QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->role(), QAccessible::PageTabList);
  ASSERT_EQ(strip->childCount(), 4);
  const QStringList names{"Camera", "Log", "Run", "Data"};
  for (int i = 0; i < 4; ++i) {
    QAccessibleInterface* tab = strip->child(i);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), names[i]);
    EXPECT_EQ(tab->state().selected, i == 0) << i;
    EXPECT_EQ(tab->state().disabled, i == 2) << i;
    EXPECT_EQ(strip->indexOfChild(tab), i);
    EXPECT_EQ(strip->child(i), tab) << "the same interface each time";
  }
  bar.FlagTab(1, Qt::black, Qt::red);
  EXPECT_EQ(strip->child(1)->text(QAccessible::Description), "flagged");
  QAccessibleActionInterface* press = strip->child(3)->actionInterface();
  ASSERT_NE(press, nullptr);
  press->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(owner.selected, QList<int>{3});
  strip->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(owner.selected, QList<int>{3}) << "the refused tab does nothing";
  // The tab under a point.
  const QRect logRect = strip->child(1)->rect();
  EXPECT_EQ(strip->childAt(logRect.center().x(), logRect.center().y()), strip->child(1));
}

}  // namespace

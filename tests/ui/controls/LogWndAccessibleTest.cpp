// The log window on the accessibility bus: a list named "Log" of its stored lines, oldest
// first, each named by its text, selected as the line is, and off the screen when scrolled
// out of the window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "support/TestSupport.h"
#include "ui/controls/LogWnd.h"

using namespace zvtest;

namespace {

constexpr ZvRgb kBlack = ZvRGB(0, 0, 0);
constexpr ZvRgb kWhite = ZvRGB(255, 255, 255);

class LogWndAccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wnd.resize(400, 10 * 16 + 40);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd, zvtest::kPatientMs));
  }
  QAccessibleInterface* Log() { return QAccessible::queryAccessibleInterface(&wnd); }
  QStringList ItemNames() {
    QStringList out;
    QAccessibleInterface* log = Log();
    for (int i = 0; i < log->childCount(); ++i) out << log->child(i)->text(QAccessible::Name);
    return out;
  }

  ScriptedMessageBox boxes;
  CLogWnd wnd;
};

TEST_F(LogWndAccessibleTest, IsAListNamedLogWhoseItemsAreItsLines) {
  wnd.AddLine(QStringLiteral("first"), kBlack, kWhite);
  wnd.AddLine(QStringLiteral("second"), kBlack, kWhite);
  QAccessibleInterface* log = Log();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->role(), QAccessible::List);
  EXPECT_EQ(log->text(QAccessible::Name), QStringLiteral("Log"));
  EXPECT_EQ(ItemNames(), (QStringList{"first", "second"}));
  QAccessibleInterface* item = log->child(1);
  EXPECT_EQ(item->role(), QAccessible::ListItem);
  EXPECT_EQ(item->parent(), log);
  EXPECT_EQ(log->indexOfChild(item), 1);
  EXPECT_EQ(log->child(1), item);  // one interface per line
  EXPECT_EQ(log->child(2), nullptr);
  // Where the line is drawn: the point at its middle is that line.
  EXPECT_EQ(log->childAt(item->rect().center().x(), item->rect().center().y()), item);
  wnd.setAccessibleName(QStringLiteral("Run log"));
  EXPECT_EQ(log->text(QAccessible::Name), QStringLiteral("Run log"));
}

TEST_F(LogWndAccessibleTest, ItemsFollowTheRingAndGoWithClear) {
  wnd.SetMaxLines(3);
  for (int i = 0; i < 5; ++i) wnd.AddLine(QStringLiteral("line %1").arg(i), kBlack, kWhite);
  EXPECT_EQ(ItemNames(), (QStringList{"line 2", "line 3", "line 4"}));
  QAccessibleInterface* last = Log()->child(2);
  ASSERT_NE(last, nullptr);
  const QAccessible::Id id = QAccessible::uniqueId(last);
  EXPECT_TRUE(last->isValid());
  wnd.Clear();
  EXPECT_EQ(Log()->childCount(), 0);
  // The item of a line that has gone leaves the registry instead of naming nothing.
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  wnd.AddLine(QStringLiteral("after"), kBlack, kWhite);
  EXPECT_EQ(ItemNames(), (QStringList{"after"}));
}

TEST_F(LogWndAccessibleTest, ItemsAreSelectedAsTheLinesAndOffTheScreenWhenScrolledAway) {
  for (int i = 0; i < 40; ++i) wnd.AddLine(QStringLiteral("line %1").arg(i), kBlack, kWhite);
  QAccessibleInterface* log = Log();
  ASSERT_EQ(log->childCount(), 40);
  EXPECT_FALSE(log->child(39)->state().selected);
  EXPECT_TRUE(log->child(39)->state().selectable);
  wnd.SelectAll();
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(log->child(i)->state().selected) << i;
  // The view follows the newest line: the oldest is scrolled out of the window.
  EXPECT_TRUE(log->child(0)->state().offscreen);
  EXPECT_FALSE(log->child(39)->state().offscreen);
}

}  // namespace

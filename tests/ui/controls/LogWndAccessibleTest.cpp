// The log window on the accessibility bus: a list named "Log" of its stored lines, oldest
// first, each named by its text, selected as the line is, and off the screen when scrolled
// out of the window. Its children are the lines in view; every line is read by its row.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QScrollBar>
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
  QAccessibleTableInterface* rows = log->tableInterface();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->rowCount(), 40);
  EXPECT_FALSE(rows->cellAt(39, 0)->state().selected);
  EXPECT_TRUE(rows->cellAt(39, 0)->state().selectable);
  wnd.SelectAll();
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(rows->cellAt(i, 0)->state().selected) << i;
  EXPECT_EQ(rows->selectedRowCount(), 40);
  // The view follows the newest line: the oldest is scrolled out of the window.
  EXPECT_TRUE(rows->cellAt(0, 0)->state().offscreen);
  EXPECT_FALSE(rows->cellAt(39, 0)->state().offscreen);
}

// A walk of the window meets the lines in view, however many the log holds; any line is
// still read by its row, and a line in view is the same item as a child and as a row.
TEST_F(LogWndAccessibleTest, ChildrenAreTheLinesInViewAndEveryLineIsReadByItsRow) {
  const int inView = (wnd.viewport()->height() + wnd.GetLineHeight() - 1) / wnd.GetLineHeight();
  for (int lines : {50, 5000}) {
    SCOPED_TRACE(lines);
    wnd.SetMaxLines(lines);
    for (int i = 0; i < lines; ++i) wnd.AddLine(QStringLiteral("line %1").arg(i), kBlack, kWhite);
    QCoreApplication::processEvents();  // the scroll bars follow the newest line
    QAccessibleInterface* log = Log();
    QAccessibleTableInterface* rows = log->tableInterface();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->rowCount(), lines);
    EXPECT_EQ(rows->columnCount(), 1);
    ASSERT_GE(log->childCount(), inView - 1);
    ASSERT_LE(log->childCount(), inView + 1);
    // The children are the newest lines, each on the screen and the same item as its row.
    const int first = wnd.FirstVisibleLine();
    EXPECT_EQ(first + log->childCount(), lines);
    for (int i = 0; i < log->childCount(); ++i) {
      QAccessibleInterface* item = log->child(i);
      ASSERT_NE(item, nullptr) << i;
      EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("line %1").arg(first + i)) << i;
      EXPECT_FALSE(item->state().offscreen) << i;
      EXPECT_EQ(rows->cellAt(first + i, 0), item) << i;
      EXPECT_EQ(log->indexOfChild(item), i) << i;
      EXPECT_EQ(item->tableCellInterface()->rowIndex(), first + i) << i;
    }
    EXPECT_EQ(log->child(log->childCount()), nullptr);
    // The oldest line, out of view: read by its row, no child of the list.
    QAccessibleInterface* oldest = rows->cellAt(0, 0);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->text(QAccessible::Name), QStringLiteral("line 0"));
    EXPECT_EQ(oldest->role(), QAccessible::ListItem);
    EXPECT_EQ(oldest->parent(), log);
    EXPECT_TRUE(oldest->state().offscreen);
    EXPECT_EQ(log->indexOfChild(oldest), -1);
    EXPECT_EQ(rows->cellAt(lines, 0), nullptr);
    EXPECT_EQ(rows->cellAt(0, 1), nullptr);
    // Scrolled to the top, the oldest lines are the children.
    wnd.verticalScrollBar()->setValue(0);
    EXPECT_EQ(log->child(0), oldest);
    EXPECT_EQ(log->indexOfChild(oldest), 0);
    EXPECT_FALSE(oldest->state().offscreen);
    EXPECT_EQ(log->childAt(oldest->rect().center().x(), oldest->rect().center().y()), oldest);
  }
}

}  // namespace

// A drawn list on the accessibility bus: one registered item interface per position, items
// named, described, placed and selected as the window says, and an item whose position no
// longer holds anything reports itself gone and leaves the registry.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <memory>
#include <optional>
#include <set>

#include "support/TestSupport.h"
#include "ui/controls/DrawnListAccessible.h"

namespace {

constexpr int kRowHeight = 20;

// Rows drawn one under the other from the top of the widget, scrolled by `scroll` pixels.
class CRowsAccessible : public CDrawnListAccessible {
 public:
  explicit CRowsAccessible(QWidget* w) : CDrawnListAccessible(w) {}

  int ItemCount() const override { return int(names.size()); }
  QString ItemName(int position) const override { return names[size_t(position)]; }
  QRect ItemRect(int position) const override {
    const QWidget* w = static_cast<QWidget*>(object());
    return QRect(w->mapToGlobal(QPoint(0, position * kRowHeight - scroll)), QSize(w->width(), kRowHeight));
  }
  bool ItemSelected(int position) const override { return selected.count(position) > 0; }
  bool ItemMultiSelectable(int position) const override { return position != 0; }
  int ItemAt(const QPoint& global) const override {
    const QWidget* w = static_cast<QWidget*>(object());
    const QPoint local = w->mapFromGlobal(global);
    return w->rect().contains(local) ? (local.y() + scroll) / kRowHeight : -1;
  }

  std::optional<std::pair<int, int>> ItemsInView() const override { return view; }

  std::vector<QString> names;
  std::set<int> selected;
  int scroll = 0;
  std::optional<std::pair<int, int>> view;  // set: a virtual list of the items in view
};

class DrawnListAccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widget.resize(200, 3 * kRowHeight);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, zvtest::kPatientMs));
    list = std::make_unique<CRowsAccessible>(&widget);
    list->names = {"alpha", "beta", "gamma", "delta", "epsilon"};
  }

  QWidget widget;
  std::unique_ptr<CRowsAccessible> list;
};

TEST_F(DrawnListAccessibleTest, ItemsArePositionsWithOneInterfaceEach) {
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 5);
  QAccessibleInterface* beta = list->child(1);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(list->child(1), beta);
  EXPECT_EQ(beta->parent(), list.get());
  EXPECT_EQ(list->indexOfChild(beta), 1);
  EXPECT_EQ(beta->role(), QAccessible::ListItem);
  EXPECT_EQ(beta->text(QAccessible::Name), QStringLiteral("beta"));
  EXPECT_EQ(beta->text(QAccessible::Description), QString());  // none unless the window gives one
  EXPECT_EQ(QAccessible::accessibleInterface(QAccessible::uniqueId(beta)), beta);
  for (int outside : {-1, 5, 100}) EXPECT_EQ(list->child(outside), nullptr) << outside;
  EXPECT_EQ(list->indexOfChild(nullptr), -1);
  EXPECT_EQ(list->indexOfChild(list.get()), -1);  // not an item of this list
}

TEST_F(DrawnListAccessibleTest, ChildAtFindsTheItemDrawnThere) {
  QAccessibleInterface* gamma = list->child(2);
  const QPoint middle = gamma->rect().center();
  EXPECT_EQ(list->childAt(middle.x(), middle.y()), gamma);
  const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(list->childAt(origin.x() - 5, origin.y() + 5), nullptr);  // beside the window
  // A point over the window where no item is drawn any more.
  list->names.resize(1);
  EXPECT_EQ(list->childAt(middle.x(), middle.y()), nullptr);
}

TEST_F(DrawnListAccessibleTest, StateFollowsTheWindow) {
  list->selected = {0, 4};
  struct Case {
    int position;
    bool selected, multi, offscreen;
  };
  // Three rows fit; the fourth and fifth are below the window.
  for (const Case& c : {Case{0, true, false, false}, Case{1, false, true, false}, Case{2, false, true, false},
                        Case{3, false, true, true}, Case{4, true, true, true}}) {
    const QAccessible::State s = list->child(c.position)->state();
    EXPECT_TRUE(s.selectable) << c.position;
    EXPECT_EQ(bool(s.selected), c.selected) << c.position;
    EXPECT_EQ(bool(s.multiSelectable), c.multi) << c.position;
    EXPECT_EQ(bool(s.offscreen), c.offscreen) << c.position;
    EXPECT_FALSE(s.invisible) << c.position;
    EXPECT_FALSE(s.invalid) << c.position;
  }
  // Scrolled to the end: the first rows leave the screen, the last come onto it.
  list->scroll = 2 * kRowHeight;
  EXPECT_TRUE(list->child(0)->state().offscreen);
  EXPECT_FALSE(list->child(4)->state().offscreen);
  widget.hide();
  EXPECT_TRUE(list->child(2)->state().invisible);
}

TEST_F(DrawnListAccessibleTest, AnItemWhoseRowHasGoneSaysSoAndLeavesTheRegistry) {
  QAccessibleInterface* delta = list->child(3);
  const QAccessible::Id id = QAccessible::uniqueId(delta);
  list->names.resize(2);
  // Asked before the list is counted again, the item says it is gone rather than naming nothing.
  EXPECT_FALSE(delta->isValid());
  EXPECT_TRUE(delta->state().invalid);
  EXPECT_EQ(delta->role(), QAccessible::NoRole);
  EXPECT_EQ(delta->text(QAccessible::Name), QString());
  EXPECT_TRUE(delta->rect().isEmpty());
  EXPECT_EQ(list->childCount(), 2);
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  // A row that comes back at that position gets a fresh item.
  list->names = {"alpha", "beta", "gamma", "omega"};
  ASSERT_NE(list->child(3), nullptr);
  EXPECT_EQ(list->child(3)->text(QAccessible::Name), QStringLiteral("omega"));
}

TEST(DrawnListAccessible, AListWhoseWindowHasGoneHasNoItems) {
  auto widget = std::make_unique<QWidget>();
  CRowsAccessible list(widget.get());
  list.names = {"alpha", "beta"};
  QAccessibleInterface* beta = list.child(1);
  ASSERT_NE(beta, nullptr);
  widget.reset();
  EXPECT_FALSE(beta->isValid());
  EXPECT_TRUE(beta->state().invalid);
  EXPECT_EQ(list.childCount(), 0);
  EXPECT_EQ(list.child(0), nullptr);
  EXPECT_EQ(list.childAt(10, 10), nullptr);
}

// A virtual list: its children are the items in the view's range (clamped to the items
// there are), and every item is a row of its table, whether a child or not.
TEST_F(DrawnListAccessibleTest, AVirtualListHasTheItemsInViewAsChildrenAndEveryItemAsARow) {
  EXPECT_EQ(list->tableInterface(), nullptr);  // a list of every item offers no rows
  struct Case {
    std::pair<int, int> view;
    QStringList children;
  };
  for (const Case& c : {Case{{1, 3}, {"beta", "gamma"}}, Case{{3, 10}, {"delta", "epsilon"}},
                        Case{{-2, 1}, {"alpha"}}, Case{{4, 2}, {}}, Case{{0, 5}, {"alpha", "beta", "gamma", "delta", "epsilon"}}}) {
    SCOPED_TRACE(c.children.join(QLatin1Char(',')).toStdString());
    list->view = c.view;
    QStringList children;
    for (int i = 0; i < list->childCount(); ++i) {
      QAccessibleInterface* item = list->child(i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(list->indexOfChild(item), i);
      children << item->text(QAccessible::Name);
    }
    EXPECT_EQ(children, c.children);
    EXPECT_EQ(list->child(int(c.children.size())), nullptr);
    QAccessibleTableInterface* rows = list->tableInterface();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
      QAccessibleInterface* cell = rows->cellAt(row, 0);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->text(QAccessible::Name), list->names[size_t(row)]);
      EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
      EXPECT_EQ(list->indexOfChild(cell) >= 0, c.children.contains(list->names[size_t(row)])) << row;
    }
    EXPECT_EQ(rows->cellAt(5, 0), nullptr);
  }
  // Selected items are read as selected rows, in view or not.
  list->selected = {0, 4};
  EXPECT_EQ(list->tableInterface()->selectedRows(), (QList<int>{0, 4}));
  EXPECT_TRUE(list->tableInterface()->isRowSelected(4));
  EXPECT_FALSE(list->tableInterface()->isRowSelected(2));
}

}  // namespace

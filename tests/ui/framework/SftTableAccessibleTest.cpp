// The tree/grid control on the accessibility bus: a table named as the control whose
// children are its column titles and the cells of the rows in view, however many items the
// list holds (20 or 200,000, a list shown a screenful at a time); every cell of every item
// is answered for by its row, the row being the item, with its selection, caret and row
// header.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>

#include "SftTreeFixture.h"

namespace {

constexpr int kColumns = 3;

QAccessibleInterface* Table(const Grid& g) { return QAccessible::queryAccessibleInterface(g.View()); }

// The items of the cells among the table's children, after the column titles.
std::vector<int> ChildItems(QAccessibleInterface* table) {
  std::vector<int> items;
  for (int i = 0; i < table->childCount(); ++i) {
    QAccessibleInterface* child = table->child(i);
    if (child && child->role() == QAccessible::Cell) items.push_back(child->tableCellInterface()->rowIndex());
  }
  return items;
}

class SftTableAccessibleSize : public ::testing::TestWithParam<int> {};

TEST_P(SftTableAccessibleSize, ChildrenAreTheRowsInViewAndEveryItemIsAnsweredByItsRow) {
  const int count = GetParam();
  Grid g;
  g.Columns(kColumns);
  g.tree->SetAccessibleName(QStringLiteral("Data"));
  Rows rows;
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(count);
  QApplication::processEvents();
  QAccessibleInterface* table = Table(g);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Data"));

  // The titles, then a screenful of rows: no more than the rows the view can show.
  const int shown = g.tree->GetVisibleRowCount();
  ASSERT_GT(shown, 2);
  ASSERT_LT(shown, 20);
  EXPECT_GE(table->childCount(), kColumns * (1 + shown));
  EXPECT_LE(table->childCount(), kColumns * (1 + shown + 1));
  for (int c = 0; c < kColumns; ++c) {
    EXPECT_EQ(table->child(c)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(table->child(c)->text(QAccessible::Name), QString("Col %1").arg(c));
  }
  const std::vector<int> inView = ChildItems(table);
  ASSERT_FALSE(inView.empty());
  EXPECT_EQ(inView.front(), 0);
  const QRect viewport(g.View()->viewport()->mapToGlobal(QPoint(0, 0)), g.View()->viewport()->size());
  for (int i = kColumns; i < table->childCount(); ++i) {
    QAccessibleInterface* cell = table->child(i);
    EXPECT_TRUE(cell->rect().intersects(viewport)) << "child " << i << " is out of view";
    EXPECT_EQ(table->indexOfChild(cell), i);
  }

  // Any item by its row, in view or not: the model's text, its title, its place.
  QAccessibleTableInterface* cells = table->tableInterface();
  EXPECT_EQ(cells->rowCount(), count);
  EXPECT_EQ(cells->columnCount(), kColumns);
  for (const int item : {0, count / 2, count - 1}) {
    QAccessibleInterface* cell = cells->cellAt(item, 1);
    ASSERT_NE(cell, nullptr) << item;
    EXPECT_EQ(cell->text(QAccessible::Name), g.tree->GetCellText(item, 1)) << item;
    EXPECT_EQ(cell->text(QAccessible::Name), QString("r%1c1").arg(item)) << item;
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), item);
    EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name), "Col 1");
    EXPECT_EQ(cells->cellAt(item, 1), cell);  // one interface per cell
  }
  QAccessibleInterface* last = cells->cellAt(count - 1, 0);
  EXPECT_EQ(table->indexOfChild(last), -1) << "the last item is out of view";
  EXPECT_TRUE(last->state().invisible);
  EXPECT_EQ(cells->cellAt(count, 0), nullptr);
  EXPECT_EQ(cells->cellAt(0, kColumns), nullptr);

  // Scrolled to the end: the children are the last rows, the first ones are no children.
  QAccessibleInterface* first = cells->cellAt(0, 0);
  g.tree->SetTopIndex(count - 1);
  QApplication::processEvents();
  const std::vector<int> atEnd = ChildItems(table);
  ASSERT_FALSE(atEnd.empty());
  EXPECT_EQ(atEnd.back(), count - 1);
  EXPECT_LE(table->childCount(), kColumns * (1 + shown + 1));
  EXPECT_EQ(table->indexOfChild(first), -1);
  EXPECT_GE(table->indexOfChild(last), kColumns);
  EXPECT_FALSE(last->state().invisible);
}

INSTANTIATE_TEST_SUITE_P(Counts, SftTableAccessibleSize, ::testing::Values(20, 200000));

TEST(SftTableAccessible, CellsReportSelectionCaretAndRowHeadersOfAnyItem) {
  Grid g;
  g.Columns(kColumns);
  Rows rows;
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(200000);
  g.tree->SetOption457(1);  // row headers with the item's number
  g.tree->SetOption460(6);
  g.tree->SetOption464(1);
  QApplication::processEvents();
  QAccessibleInterface* table = Table(g);
  QAccessibleTableInterface* cells = table->tableInterface();
  // Each row in view is its row header and its cells.
  const int shown = g.tree->GetVisibleRowCount();
  EXPECT_LE(table->childCount(), kColumns + (shown + 1) * (kColumns + 1));
  EXPECT_EQ(table->child(kColumns)->role(), QAccessible::RowHeader);
  EXPECT_EQ(table->child(kColumns)->text(QAccessible::Name), "1");
  EXPECT_EQ(table->child(kColumns + 1)->text(QAccessible::Name), "r0c0");

  // A selection far beyond the screenful, read by its rows; the caret on item 0.
  g.tree->SelectRange(1, 150000, 150001);
  g.tree->SetCaret(0, 1);
  for (const int item : {150000, 150002, 170000}) ASSERT_NE(cells->cellAt(item, 0), nullptr) << item;
  EXPECT_TRUE(cells->cellAt(150000, 2)->state().selected);
  EXPECT_TRUE(cells->isRowSelected(150001));
  EXPECT_FALSE(cells->cellAt(150002, 0)->state().selected);
  EXPECT_EQ(cells->selectedRows(), (QList<int>{150000, 150001}));
  EXPECT_TRUE(cells->cellAt(0, 1)->state().focused);
  EXPECT_EQ(table->focusChild(), cells->cellAt(0, 1));
  EXPECT_EQ(cells->cellAt(150000, 0)->tableCellInterface()->rowHeaderCells().value(0)->text(QAccessible::Name),
            "150001");

  // A client's Toggle selects the row of a cell the view does not hold.
  cells->cellAt(170000, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(g.tree->IsItemSelected(170000));
  EXPECT_GE(table->indexOfChild(cells->cellAt(170000, 0)), kColumns) << "the toggled row brought into view";
}

}  // namespace

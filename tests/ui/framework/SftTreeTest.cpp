// The tree/grid control: stored items and callback-supplied rows, cells and titles of
// columns that do not exist, selection and caret kept in item numbers of the whole list
// (also when a long list is shown a screenful at a time), scrolling, the notifications the
// user's mouse and keys send the owner, pictures, row headers and the sharing of spare
// width.
#include <gtest/gtest.h>
#include "support/Patience.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <vector>

#include "ui/framework/SftTableView.h"
#include "ui/framework/SftTree.h"
#include "ui/framework/SftTreeModel.h"
#include "SftTreeFixture.h"

namespace {

TEST(SftTree, CellsAndTitlesOfColumnsThatDoNotExistAreEmptyAndRefused) {
  Grid g;
  g.Columns(3);
  const int item = g.tree->AddItem("first");
  ASSERT_EQ(item, 0);
  EXPECT_EQ(g.tree->AddItem("second"), 1);
  struct Case {
    int column;
    int setResult;
    QString read;
  };
  const Case cases[] = {{0, 1, "zero"}, {2, 1, "two"}, {3, 0, ""}, {-1, 0, ""}, {99, 0, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(g.tree->SetCellText(item, c.column, c.read.isEmpty() ? "x" : c.read), c.setResult) << c.column;
    EXPECT_EQ(g.tree->GetCellText(item, c.column), c.read) << c.column;
    EXPECT_EQ(g.tree->SetColumnTitle(c.column, "T"), c.setResult) << c.column;
    EXPECT_EQ(g.tree->GetColumnTitle(c.column), c.setResult ? "T" : "") << c.column;
  }
  EXPECT_EQ(g.tree->GetCellText(1, 0), "second");
  EXPECT_EQ(g.Shown(0, 2), "two");
  EXPECT_EQ(g.tree->SetCellText(5, 0, "no such item"), 0);
  CSftColumnInfo read[3];
  EXPECT_EQ(g.tree->GetColumns(read), 3);
  EXPECT_EQ(read[2].title, "T");
  g.tree->DeleteAllItems();
  EXPECT_EQ(g.tree->GetItemCount(), 0);
  EXPECT_EQ(g.tree->GetCellText(0, 0), "");
}

TEST(SftTree, AMillionCallbackRowsAreAskedForOnlyWhenShown) {
  Grid g;
  Rows rows;
  g.Columns(4);
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(1000000, 1000000, 0);
  QApplication::processEvents();
  g.View()->viewport()->repaint();
  EXPECT_EQ(g.tree->GetItemCount(), 1000000);
  EXPECT_TRUE(g.tree->IsPaged());
  // A screenful of rows is asked for, not the list: the view holds no more rows either.
  EXPECT_GT(rows.asked, 0);
  EXPECT_LT(rows.asked, 100);
  EXPECT_EQ(rows.released, rows.asked);
  EXPECT_LE(g.tree->GetModel()->rowCount(), g.tree->GetVisibleRowCount() + 1);
  EXPECT_EQ(g.Shown(0, 3), "r0c3");

  g.tree->EnsureItemVisible(999999);
  g.View()->viewport()->repaint();
  EXPECT_EQ(g.Shown(999999, 1), "r999999c1");
  EXPECT_EQ(g.tree->GetTopIndex(), 1000000 - g.tree->GetVisibleRowCount());
  EXPECT_LT(rows.asked, 200);
  // The cell colour and the row header's colour and picture of the row the owner gave.
  const int row = g.tree->GetModel()->ToRow(999999);
  EXPECT_EQ(qvariant_cast<QBrush>(g.tree->GetModel()->index(row, 0).data(Qt::BackgroundRole)).color(), QColor(255, 0, 0));
  EXPECT_EQ(qvariant_cast<QBrush>(g.tree->GetModel()->headerData(row, Qt::Vertical, Qt::BackgroundRole)).color(),
            QColor(0, 0, 255));
  // Item 999999 has a picture (every third one), item 999998 none.
  EXPECT_TRUE(g.tree->GetModel()->headerData(row, Qt::Vertical, Qt::DecorationRole).canConvert<QPixmap>());
  EXPECT_FALSE(g.tree->GetModel()->headerData(row - 1, Qt::Vertical, Qt::DecorationRole).isValid());

  g.tree->SetVirtualItemCount(0, 0, 0);
  EXPECT_EQ(g.tree->GetItemCount(), 0);
  EXPECT_EQ(g.tree->GetModel()->rowCount(), 0);
  EXPECT_FALSE(g.tree->IsPaged());
}

TEST(SftTree, CallbackColumnsShowTheEntryTheyNameAndVolatileRowsAreAskedAgain) {
  Grid g;
  Rows rows;
  std::vector<CSftColumnInfo> columns(3);
  columns[0].dataColumn = 2;
  columns[1].dataColumn = 0;
  columns[2].dataColumn = 7;  // no such entry: an empty cell
  g.tree->SetColumns(3, columns.data());
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(5);
  EXPECT_EQ(g.Shown(4, 0), "r4c2");
  EXPECT_EQ(g.Shown(4, 1), "r4c0");
  EXPECT_EQ(g.Shown(4, 2), "");
  EXPECT_EQ(g.tree->GetCellText(4, 0), "r4c2");

  // Kept rows are asked once; with option 441 every paint asks again.
  g.View()->viewport()->repaint();
  const long long kept = rows.asked;
  g.View()->viewport()->repaint();
  EXPECT_EQ(rows.asked, kept);
  g.tree->InvalidateItem(2);
  g.View()->viewport()->repaint();
  EXPECT_EQ(rows.asked, kept + 1);
  g.tree->SetOption441(1);
  g.View()->viewport()->repaint();
  EXPECT_GE(rows.asked, kept + 1 + 5);
}

TEST(SftTree, SelectionCallsKeepRangesInAscendingOrder) {
  Grid g;
  g.Columns(2);
  for (int i = 0; i < 10; ++i) g.tree->AddItem(QString::number(i));
  g.tree->SelectRange(1, 6, 3);
  g.tree->SelectItem(8, 1);
  g.tree->SelectItem(1, 1);
  EXPECT_EQ(g.Selected(), (std::vector<int>{1, 3, 4, 5, 6, 8}));
  EXPECT_EQ(g.tree->GetSelection(), 1);
  g.tree->SelectRange(0, 4, 5);
  EXPECT_EQ(g.Selected(), (std::vector<int>{1, 3, 6, 8}));
  EXPECT_TRUE(g.View()->selectionModel()->isRowSelected(3, QModelIndex()));
  EXPECT_FALSE(g.View()->selectionModel()->isRowSelected(4, QModelIndex()));
  g.tree->SelectItem(-1, 0);
  EXPECT_EQ(g.tree->GetSelectedCount(), 0);
  EXPECT_EQ(g.tree->GetSelection(), -1);
  EXPECT_TRUE(g.View()->selectionModel()->selectedIndexes().isEmpty());
  g.tree->SetSelection(7);
  EXPECT_EQ(g.Selected(), std::vector<int>{7});
  EXPECT_EQ(g.tree->GetCaretItem(), 7);
  // No notification for the owner's own calls.
  EXPECT_TRUE(g.codes.empty());
}

// The same clicks on a short list and on one shown a screenful at a time: the selection
// spans rows that were never on the screen together.
TEST(SftTree, ClicksWithShiftAndCtrlSelectItemsOfTheWholeList) {
  for (const int count : {40, 2000000}) {
    SCOPED_TRACE(count);
    Grid g;
    Rows rows;
    g.Columns(2);
    g.tree->SetVirtualCallbacks(rows.Info());
    g.tree->SetVirtualItemCount(count);
    g.tree->SetOption464(1);
    g.Click(2, 0);
    EXPECT_EQ(g.Selected(), std::vector<int>{2});
    g.tree->SetTopIndex(20);
    ASSERT_EQ(g.tree->GetTopIndex(), 20);
    g.Click(30, 1, Qt::ShiftModifier);
    std::vector<int> expected;
    for (int i = 2; i <= 30; ++i) expected.push_back(i);
    EXPECT_EQ(g.Selected(), expected);
    g.Click(28, 0, Qt::ControlModifier);
    expected.erase(expected.begin() + 26);
    EXPECT_EQ(g.Selected(), expected);
    EXPECT_EQ(g.tree->GetCaretItem(), 28);
    EXPECT_EQ(g.tree->GetCaretColumn(), 0);
    EXPECT_EQ(g.codes, (std::vector<int>{kSftSelChange, kSftSelChange, kSftSelChange}));
    // Back at the top, the first rows show the selection the control keeps.
    g.tree->SetTopIndex(0);
    EXPECT_TRUE(g.View()->selectionModel()->isRowSelected(g.tree->GetModel()->ToRow(2), QModelIndex()));
    EXPECT_FALSE(g.View()->selectionModel()->isRowSelected(g.tree->GetModel()->ToRow(1), QModelIndex()));
  }
}

TEST(SftTree, SingleSelectionListKeepsOneItem) {
  Grid g;
  g.Columns(1);
  for (int i = 0; i < 6; ++i) g.tree->AddItem(QString::number(i));
  g.Click(1, 0);
  g.Click(4, 0, Qt::ShiftModifier);
  EXPECT_EQ(g.Selected(), std::vector<int>{4});
  g.Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(g.Selected(), std::vector<int>{3});
}

TEST(SftTree, KeysMoveTheCaretThroughTheWholeList) {
  Grid g;
  Rows rows;
  g.Columns(3);
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(3000000);
  g.tree->SetOption418(0);
  g.View()->setFocus();
  g.Key(Qt::Key_Down);
  EXPECT_EQ(g.tree->GetCaretItem(), 0);
  g.Key(Qt::Key_Down);
  g.Key(Qt::Key_Right);
  EXPECT_EQ(g.tree->GetCaretItem(), 1);
  EXPECT_EQ(g.tree->GetCaretColumn(), 1);
  g.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(g.tree->GetCaretItem(), 2999999);
  EXPECT_EQ(g.Shown(2999999, 1), "r2999999c1");
  QRect rect;
  EXPECT_EQ(g.tree->GetCellRect(2999999, 1, 1, rect), 1);
  EXPECT_EQ(g.tree->GetCellRect(0, 1, 1, rect), 0);
  EXPECT_EQ(g.tree->GetEditParent(0, 1), nullptr);
  g.Key(Qt::Key_PageUp);
  EXPECT_EQ(g.tree->GetCaretItem(), 2999999 - (g.tree->GetVisibleRowCount() - 1));
  g.Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(g.tree->GetCaretItem(), 0);
  EXPECT_EQ(g.tree->GetTopIndex(), 0);
  // Only the caret cell of the selected row is highlighted when the caret moves by cell.
  EXPECT_EQ(g.View()->selectionModel()->selectedIndexes().size(), 1);
}

// Which user action sends which code, with the caret the owner reads on it.
TEST(SftTree, UserActionsNotifyTheOwner) {
  Grid g;
  g.Columns(3);
  for (int i = 0; i < 5; ++i) g.tree->AddItem(QString::number(i));
  g.tree->SetOption457(1);
  g.tree->SetOption451(2);
  g.tree->SetOption432(1);
  QApplication::processEvents();

  g.Click(1, 2);
  EXPECT_EQ(g.codes, (std::vector<int>{kSftSelChange, kSftItemClick}));
  g.codes.clear();
  g.Click(1, 2);  // the same item again: no selection change
  EXPECT_EQ(g.codes, std::vector<int>{kSftItemClick});
  g.codes.clear();
  g.DoubleClick(3, 1);
  EXPECT_NE(std::find(g.codes.begin(), g.codes.end(), kSftDoubleClick), g.codes.end());
  EXPECT_NE(std::find(g.codes.begin(), g.codes.end(), kSftEditRequest), g.codes.end());
  EXPECT_EQ(g.tree->GetCaretItem(), 3);
  EXPECT_EQ(g.tree->GetCaretColumn(), 1);
  g.codes.clear();
  g.Key(Qt::Key_F2);
  g.Key(Qt::Key_Space);
  EXPECT_EQ(g.codes, (std::vector<int>{kSftEditRequest, kSftItemClick}));
  g.codes.clear();

  // A row header click makes the row the caret and leaves the selection to the owner.
  QHeaderView* rowHeader = g.View()->verticalHeader();
  const QPoint inHeader(rowHeader->width() / 2, rowHeader->sectionViewportPosition(4) + 2);
  QTest::mouseClick(rowHeader->viewport(), Qt::LeftButton, Qt::NoModifier, inHeader);
  EXPECT_EQ(g.codes, std::vector<int>{kSftRowHeaderClick});
  EXPECT_EQ(g.tree->GetCaretItem(), 4);
  EXPECT_EQ(g.Selected(), std::vector<int>{3});
  g.codes.clear();

  // A double-click on a column divider names the column.
  QHeaderView* header = g.View()->horizontalHeader();
  const QPoint divider(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2);
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, divider);
  EXPECT_EQ(g.codes, std::vector<int>{kSftHeaderFit});
  EXPECT_EQ(g.tree->GetNotifyColumn(), 1);
  g.codes.clear();

  // Enter and Escape belong to the dialog around the list.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(g.View(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_TRUE(g.codes.empty());
}

// The owner's in-place editor: Escape cancels (14), leaving it stores (15), scrolling
// stores; nothing once the edit has ended.
TEST(SftTree, InPlaceEditEndsWithStoreOrCancel) {
  Grid g;
  g.Columns(2);
  for (int i = 0; i < 40; ++i) g.tree->AddItem(QString::number(i));
  const auto edit = [&](int item) {
    g.tree->SetOption436(2);
    QRect place;
    EXPECT_EQ(g.tree->GetCellEditRect(item, 1, place), 1);
    auto* editor = new QLineEdit(g.tree->GetEditParent(item, 1));
    editor->setGeometry(place);
    editor->show();
    editor->setFocus();
    QApplication::processEvents();
    return editor;
  };
  QLineEdit* editor = edit(1);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(g.codes, std::vector<int>{kSftEndEditCancel});
  g.tree->SetOption436(0);
  delete editor;
  g.codes.clear();

  editor = edit(2);
  g.View()->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(g.codes, std::vector<int>{kSftEndEditStore});
  g.tree->SetOption436(0);
  delete editor;
  g.codes.clear();

  editor = edit(3);
  g.tree->SetTopIndex(10);
  EXPECT_EQ(g.codes.front(), kSftEndEditStore);
  g.tree->SetOption436(0);
  g.codes.clear();
  editor->clearFocus();
  EXPECT_TRUE(g.codes.empty());
  delete editor;
}

TEST(SftTree, ItemPicturesAndTheDefaultPictureAreTheOwnersObjects) {
  Grid g;
  g.Columns(2);
  QPixmap unchecked(13, 13), checked(13, 13);
  g.tree->SetItemPicture(-1, &unchecked);
  g.tree->AddItem("a");
  g.tree->AddItem("b");
  g.tree->SetItemBitmap(1, &checked);
  EXPECT_EQ(g.tree->GetItemBitmap(0), &unchecked);
  EXPECT_EQ(g.tree->GetItemBitmap(1), &checked);
  // In the row header, or in column 0 with option 490.
  EXPECT_TRUE(g.tree->GetModel()->headerData(1, Qt::Vertical, Qt::DecorationRole).isValid());
  EXPECT_FALSE(g.tree->GetModel()->index(1, 0).data(Qt::DecorationRole).isValid());
  g.tree->SetOption490(1);
  EXPECT_FALSE(g.tree->GetModel()->headerData(1, Qt::Vertical, Qt::DecorationRole).isValid());
  EXPECT_TRUE(g.tree->GetModel()->index(1, 0).data(Qt::DecorationRole).isValid());
  // A cell picture taller than the text makes every row taller.
  QPixmap tall(1, 40);
  CSftCellInfo info;
  info.item = -1;
  info.column = 1;
  info.picture = &tall;
  info.hasPicture = true;
  g.tree->SetCellInfo(info);
  EXPECT_GE(g.View()->rowHeight(0), 40);
  CSftCellInfo read(*g.tree, 1, 1);
  EXPECT_EQ(read.picture, &tall);
}

TEST(SftTree, RowHeaderNumbersCountTheWholeList) {
  Grid g;
  Rows rows;
  g.Columns(1);
  g.tree->SetVirtualCallbacks(rows.Info());
  g.tree->SetVirtualItemCount(120000);
  g.tree->SetOption457(1);
  g.tree->SetOption460(5);
  g.tree->SetRowHeaderTitle("# ");
  g.tree->SetTopIndex(99990);
  CSftTreeModel& model = *g.tree->GetModel();
  EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "99991");
  g.tree->FitRowHeaderWidth(-1, 1);
  EXPECT_GT(g.tree->GetRowHeaderWidth(), QFontMetrics(g.View()->verticalHeader()->font()).horizontalAdvance("99991"));
  g.tree->SetOption460(6);
  EXPECT_FALSE(model.headerData(0, Qt::Vertical, Qt::DecorationRole).isValid());
}

TEST(SftTree, SpareWidthGoesToOneColumnOrIsShared) {
  Grid g;
  g.Columns(3, 50);
  const int available = g.View()->viewport()->width();
  ASSERT_GT(available, 150);
  g.tree->SetOption497(1, -1);
  EXPECT_EQ(g.tree->GetColumnWidth(0), 50);
  EXPECT_EQ(g.tree->GetColumnWidth(2), available - 100);
  g.tree->SetOption497(1, 0);
  EXPECT_EQ(g.tree->GetColumnWidth(0), available - 100);
  EXPECT_EQ(g.tree->GetColumnWidth(2), 50);
  g.tree->SetOption497(2, -1);
  EXPECT_EQ(g.tree->GetColumnWidth(0) + g.tree->GetColumnWidth(1) + g.tree->GetColumnWidth(2), available);
  EXPECT_LE(std::abs(g.tree->GetColumnWidth(0) - g.tree->GetColumnWidth(1)), 1);
  // Fitting: a long text widens its column; with flag 0 a column never narrows.
  g.tree->SetOption497(0, -1);
  g.tree->AddItem("x");
  g.tree->SetCellText(0, 1, QString(40, 'W'));
  g.tree->FitColumnWidths(-1, -1, 0);
  EXPECT_GT(g.tree->GetColumnWidth(1), QFontMetrics(g.View()->font()).horizontalAdvance(QString(40, 'W')));
  EXPECT_EQ(g.tree->GetColumnWidth(0), 50);
  g.tree->FitColumnWidths(0, -1, 1);
  EXPECT_LT(g.tree->GetColumnWidth(0), 50);
}

TEST(SftTree, SqueezedColumnsAllShowInANarrowView) {
  // Columns wider together than the view narrow in proportion to their width above the
  // minimum, so that every one shows; never below the minimum (the view scrolls then).
  Grid g;
  const int available = g.View()->viewport()->width();
  const struct {
    int count, width, minimum;
    bool fits;
  } cases[] = {{6, 120, 30, true}, {3, available, 40, true}, {4, 60, 30, true}, {20, 80, 30, false}};
  for (const auto& c : cases) {
    g.Columns(c.count, c.width);
    g.tree->SetSqueezeToFit(c.minimum);
    int sum = 0;
    for (int col = 0; col < c.count; ++col) {
      const int w = g.tree->GetColumnWidth(col);
      EXPECT_GE(w, c.minimum) << c.count << " columns of " << c.width;
      EXPECT_LE(w, c.width) << c.count << " columns of " << c.width;
      sum += w;
    }
    if (c.fits) {
      EXPECT_LE(sum, available) << c.count << " columns of " << c.width;
      // Only what does not fit is taken away.
      EXPECT_GE(sum, std::min(available, c.count * c.width) - c.count) << c.count << " columns of " << c.width;
    } else {
      EXPECT_EQ(sum, c.count * c.minimum);
    }
    g.tree->SetSqueezeToFit(0);
    EXPECT_EQ(g.tree->GetColumnWidth(0), c.width) << "the widths back without the squeeze";
  }
}

TEST(SftTree, SqueezedColumnsGiveWayInTheOrderTheyKeepTheirWidth) {
  // Four columns of the same width that keep it 0, 1, 2 and 1: the lowest gives way first,
  // down to the minimum, then the next; what is not needed is not taken.
  Grid g;
  const int available = g.View()->viewport()->width();
  const int minimum = 30;
  const int keep[4] = {0, 1, 2, 1};
  const struct {
    int width;
    const char* full;  // the columns that keep their whole width
  } cases[] = {{(available - 60) / 3, "-xxx"}, {(available - 2 * minimum) / 2, "--x-"}, {available - 2 * minimum, "----"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<CSftColumnInfo> columns(4);
    for (int col = 0; col < 4; ++col) {
      columns[size_t(col)].width = c.width;
      columns[size_t(col)].keepWidth = keep[col];
    }
    g.tree->SetColumns(4, columns.data());
    g.tree->SetSqueezeToFit(minimum);
    int sum = 0;
    for (int col = 0; col < 4; ++col) {
      const int w = g.tree->GetColumnWidth(col);
      sum += w;
      if (c.full[col] == 'x') {
        EXPECT_EQ(w, c.width) << col;
      } else {
        EXPECT_LT(w, c.width) << col;
      }
      EXPECT_GE(w, minimum) << col;
    }
    EXPECT_LE(sum, available);
    EXPECT_GE(sum, available - 4);
    // A column that keeps its width more is never the narrower.
    EXPECT_LE(g.tree->GetColumnWidth(0), g.tree->GetColumnWidth(1));
    EXPECT_LE(g.tree->GetColumnWidth(1), g.tree->GetColumnWidth(2));
    g.tree->SetSqueezeToFit(0);
  }
}

TEST(SftTree, ACellTooNarrowIsShortenedAtItsColumnsSideAndDrawnAsItTellsIt) {
  // A column's own elide mode, or the control's where the column has none: the text the
  // cell tells accessibility clients it shows is the text drawn (the style shortens it as
  // it paints; nothing is shortened twice).
  const QString text = QStringLiteral("LOT26-000147 boulevard Saint-Germain");
  const QChar ellipsis(0x2026);
  const struct {
    int columnMode;  // CSftColumnInfo::elide
    int controlMode; // SetOption414
    bool keepsEnd;
  } cases[] = {{-1, 1, false}, {0, 1, true}, {1, 0, false}, {-1, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.columnMode << ", control " << c.controlMode);
    const auto build = [](Grid& g, int mode, const QString& cellText) {
      CSftColumnInfo column;
      column.title = QStringLiteral("Read");
      column.width = 90;
      column.elide = mode;
      g.tree->SetColumns(1, &column);
      g.tree->AddItem(cellText);
    };
    Grid shortened;
    shortened.tree->SetOption414(c.controlMode);
    build(shortened, c.columnMode, text);
    const QModelIndex index = shortened.tree->GetModel()->index(0, 0);
    const QString shown = shortened.View()->ShownText(0, 0);
    ASSERT_NE(shown, text);
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), shown);
    if (c.keepsEnd) {
      EXPECT_TRUE(shown.startsWith(ellipsis) && text.endsWith(shown.mid(1))) << shown.toStdString();
    } else {
      EXPECT_TRUE(shown.endsWith(ellipsis) && text.startsWith(shown.chopped(1))) << shown.toStdString();
    }
    // The same cell holding the shortened text, not shortened again, looks the same.
    Grid whole;
    build(whole, 3, shown);
    const QRect cell = shortened.View()->CellRect(0, 0);
    ASSERT_EQ(cell, whole.View()->CellRect(0, 0));
    EXPECT_EQ(shortened.View()->viewport()->grab(cell).toImage(), whole.View()->viewport()->grab(cell).toImage());
  }
}

}  // namespace

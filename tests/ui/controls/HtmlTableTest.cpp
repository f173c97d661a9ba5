// Tables: finding their parts in the markup, the grid, spans and sizes, and drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/controls/HtmlDrawer.h"
#include "ui/controls/HtmlTable.h"

using namespace HtmlTable;

TEST(HtmlTable, FindsTheClosingTags) {
  const QString nested = QStringLiteral("<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>tail");
  EXPECT_EQ(FindTableEnd(nested, 0), nested.indexOf(QStringLiteral("</table>tail")));
  EXPECT_EQ(FindTableEnd(nested, 15), nested.indexOf(QStringLiteral("</table>")));
  const QString open = QStringLiteral("<table><tr><td>never closed");
  EXPECT_EQ(FindTableEnd(open, 0), open.size());
  EXPECT_EQ(FindTableEnd(QStringLiteral("<table"), 0), 6);

  const QString row = QStringLiteral("<tr><td><table><tr><td>in</td></tr></table></td></tr><tr>");
  EXPECT_EQ(FindRowEnd(row, 0), row.indexOf(QStringLiteral("</tr><tr>")));
  EXPECT_EQ(FindCellEnd(row, 4), row.indexOf(QStringLiteral("</td></tr><tr>")));
  EXPECT_EQ(FindRowEnd(QStringLiteral("<tr><td>x"), 0), 9);
  // "<<table" is text, not a table.
  EXPECT_EQ(FindTag(QStringLiteral("a<<table <table"), 0, 100, QStringLiteral("table")), 9);
}

TEST(HtmlTable, CountsTheGrid) {
  struct Case {
    const char* table;
    QSize grid;
  } cases[] = {
      {"<table><tr><td>a</td><td>b</td></tr><tr><td colspan=3>c</td></tr></table>", QSize(3, 2)},
      {"<table><tr><td colspan=0>a</td><td colspan=abc>b</td></tr></table>", QSize(2, 1)},
      {"<table><tr><td colspan=99999999>a</td></tr></table>", QSize(TableLayout::kMaxColumns, 1)},
      {"<table><tr><td><table><tr><td>x</td><td>y</td></tr></table></td></tr></table>", QSize(1, 1)},
      {"<table></table>", QSize(0, 0)},
      {"<table><tr><td>a<td>b", QSize(1, 1)},  // an unclosed cell runs to the row's end
  };
  for (const Case& c : cases) EXPECT_EQ(CountTableGrid(QString::fromLatin1(c.table)), c.grid) << c.table;
}

TEST(HtmlTable, AttributesAndBorderRules) {
  HtmlStyle table;
  const QSize spans = ParseTableAttributes(
      QStringLiteral("border=3 cellpadding=4 cellspacing=2 bgcolor=red align=center colspan=2 rowspan=3"), table, true);
  EXPECT_EQ(spans, QSize(2, 3));
  EXPECT_EQ(table.borderWidth, 3);
  EXPECT_EQ(table.borderStyle, 1);
  EXPECT_EQ(table.cellPadding, 4);
  EXPECT_EQ(table.cellSpacing, 2);
  EXPECT_EQ(table.backEffect, 0);
  EXPECT_EQ(table.backColour, MakeColorRef(255, 0, 0));
  EXPECT_EQ(table.hAlign, 1);

  HtmlStyle cell = table;
  ParseTableAttributes(QStringLiteral("cellpadding=9 width=40"), cell, false);
  EXPECT_EQ(cell.borderWidth, 1);  // cells draw at most 1 pixel
  EXPECT_EQ(cell.cellPadding, 4);  // only tables take padding
  EXPECT_EQ(cell.width, 40);

  HtmlStyle dotted;
  ParseTableAttributes(QStringLiteral("border=5 borderstyle=dotted"), dotted, true);
  EXPECT_EQ(dotted.borderWidth, 1);
  HtmlStyle none;
  ParseTableAttributes(QStringLiteral("borderstyle=none border=4"), none, true);
  EXPECT_EQ(none.borderStyle, 1);
  HtmlStyle zero;
  ParseTableAttributes(QStringLiteral("border=0 borderstyle=solid"), zero, true);
  EXPECT_EQ(zero.borderWidth, 1);
  EXPECT_EQ(ParseTableAttributes(QStringLiteral("colspan=0 rowspan=123456789"), zero, false),
            QSize(1, TableLayout::kMaxSpan));
}

TEST(HtmlTable, SpansShareSizesAndStayInsideTheGrid) {
  TableLayout layout(3, 3);
  // Row 0: a 2 x 2 cell, then a plain cell.
  EXPECT_EQ(layout.PlaceCell(0, 0, 2, 2), QSize(2, 2));
  EXPECT_EQ(layout.Cell(1, 1).colspan, -1);  // the whole rectangle is covered
  EXPECT_EQ(layout.PlaceCell(0, 2, 5, 9), QSize(1, 3));  // cut at the grid's edges
  EXPECT_EQ(layout.PlaceCell(2, 0, 0, 0), QSize(1, 1));
  EXPECT_EQ(layout.PlaceCell(7, 0, 1, 1), QSize(0, 0));

  TableLayout sizes(2, 2);
  sizes.PlaceCell(0, 0, 1, 1);
  sizes.Cell(0, 0).width = 10;
  sizes.Cell(0, 0).height = 10;
  sizes.PlaceCell(0, 1, 1, 2);
  sizes.Cell(0, 1).width = 20;
  sizes.Cell(0, 1).height = 31;  // two rows of 10 and 0: 21 more, the odd pixel to the first
  sizes.PlaceCell(1, 0, 1, 1);
  sizes.Cell(1, 0).width = 5;
  sizes.DistributeSizes();
  EXPECT_EQ(sizes.columnWidths, (QVector<int>{10, 20}));
  EXPECT_EQ(sizes.rowHeights, (QVector<int>{21, 10}));

  TableLayout wide(2, 2);
  wide.PlaceCell(0, 0, 1, 1);
  wide.Cell(0, 0).width = 10;
  wide.Cell(0, 0).fixed = 1;
  wide.PlaceCell(1, 0, 2, 1);
  wide.Cell(1, 0).width = 25;  // 15 more over two columns: 7 each, the odd one to the second
  wide.DistributeSizes();
  EXPECT_EQ(wide.columnWidths, (QVector<int>{17, 8}));
  EXPECT_EQ(wide.fixedColumns, (QVector<int>{1, 0}));
  wide.ShareExtraWidth(9);
  EXPECT_EQ(wide.columnWidths, (QVector<int>{17, 17}));  // only the free column grows

  TableLayout huge(100000, 100000);
  EXPECT_LE(qint64(huge.Columns()) * huge.Rows(), TableLayout::kMaxTableCells);
}

TEST(HtmlTable, MeasuredWidthFollowsColumnsSpacingAndBorder) {
  // Columns of 40 and 60 (38 and 58 plus the 1-pixel cell border each side), spacing 2,
  // border 1: 40 + 60 + 3 x 2 + 1 + 2 = 109.
  CHtmlDrawer d;
  QSize size;
  d.MeasureMarkup(nullptr,
                  QStringLiteral("<table border=1 cellspacing=2 cellpadding=0><tr><td width=38></td>"
                                 "<td width=58></td></tr></table>"),
                  &size);
  ASSERT_EQ(d.Tables().size(), 1);
  EXPECT_EQ(d.Tables()[0].columnWidths, (QVector<int>{40, 60}));
  EXPECT_EQ(size.width(), 110);
}

TEST(HtmlTable, DrawsBackgroundsBordersAndExtraWidth) {
  CHtmlDrawer d;
  const QString text = QStringLiteral(
      "<table border=2 bordercolor=blue cellspacing=0 cellpadding=3><tr bgcolor=#00ff00><td width=20></td><td></td></tr>"
      "<tr><td colspan=2 bgcolor=red>x</td></tr></table>");
  QSize size;
  d.MeasureMarkup(nullptr, text, &size);
  QImage img(200, size.height() + 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  d.DrawMeasuredMarkup(p, QRect(0, 0, 200, size.height()));
  p.end();
  const TableLayout& t = d.Tables()[0];
  // The table is stretched to the rectangle; the free column took the extra width.
  EXPECT_EQ(t.TableWidth(0, 2, 1), 200);
  EXPECT_EQ(t.columnWidths[0], 28);
  EXPECT_EQ(img.pixel(0, 5) & 0xFFFFFF, 0x0000FFu);    // table border
  EXPECT_EQ(img.pixel(199, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(img.pixel(10, 6) & 0xFFFFFF, 0x00FF00u);   // the row's colour in its first cell
  EXPECT_EQ(img.pixel(100, 6) & 0xFFFFFF, 0x00FF00u);  // and its second
  const int secondRow = 2 + t.rowHeights[0] + 1 + 3;
  EXPECT_EQ(img.pixel(150, secondRow) & 0xFFFFFF, 0xFF0000u);
}

#pragma once
// Tables of the rich text drawer, without fonts or painting: finding a table, its rows and
// cells in the markup, counting its grid, reading table, row and cell attributes, and
// sharing column widths and row heights among spanning cells. The drawer measures the
// cells and draws them; everything here is plain arithmetic on the text and the sizes.
//
// Limits that keep any markup bounded: a span is at most kMaxSpan, a grid at most
// kMaxColumns columns and kMaxTableCells cells (rows past that are not laid out), and a
// span that reaches past the grid is cut at its edge.
#include <QSize>
#include <QString>
#include <QStringView>
#include <QVector>

#include "HtmlStyle.h"

struct TableCell {
  int colspan = 0;  // -1: covered by another cell
  int rowspan = 0;
  int contentWidth = 0;
  int contentHeight = 0;
  int width = 0;
  int height = 0;
  int fixed = 0;
};

class TableLayout {
 public:
  static constexpr int kMaxSpan = 1024;
  static constexpr int kMaxColumns = 1024;
  static constexpr int kMaxTableCells = 1 << 17;

  TableLayout() = default;
  TableLayout(int columns, int rows);

  int Columns() const { return m_columns; }
  int Rows() const { return m_rows; }
  TableCell& Cell(int row, int column) { return m_cells[qsizetype(row) * m_columns + column]; }
  const TableCell& Cell(int row, int column) const { return m_cells[qsizetype(row) * m_columns + column]; }
  bool Contains(int row, int column) const { return row >= 0 && column >= 0 && row < m_rows && column < m_columns; }

  // Sets the cell's spans, cut at the grid's edges, and marks every other grid position
  // of its rectangle as covered. Returns the spans used.
  QSize PlaceCell(int row, int column, int colspan, int rowspan);
  // Column widths and row heights from the measured cells: one-column cells first, then
  // wider spans, each span sharing what its columns lack (the last column takes the odd
  // pixels; for rows the first).
  void DistributeSizes();
  // The draw pass's share of extra width among the columns without a fixed width.
  void ShareExtraWidth(int extra);

  // Outer size: (n - 1) + spacing + sum(size + spacing), plus the border on both sides.
  int TableWidth(int cellSpacing, int borderWidth, int borderStyle) const;
  int TableHeight(int cellSpacing, int borderWidth, int borderStyle) const;

  QVector<int> columnWidths;
  QVector<int> rowHeights;
  QVector<int> fixedColumns;

 private:
  int m_columns = 0;
  int m_rows = 0;
  QVector<TableCell> m_cells;
};

namespace HtmlTable {

// Position of "<" + name in text between from and limit (a literal "<<" is skipped), or -1.
qsizetype FindTag(QStringView text, qsizetype from, qsizetype limit, QStringView name);
// Position of the "</table" closing the "<table" at pos (the text's length when it is
// not closed).
qsizetype FindTableEnd(QStringView text, qsizetype pos);
// Position of the "</tr" closing the "<tr" at pos (the text's length when none).
qsizetype FindRowEnd(QStringView text, qsizetype pos);
// Position of the "</td" closing the "<td" at pos, nested tables skipped (the text's
// length when none).
qsizetype FindCellEnd(QStringView text, qsizetype pos);

// Reads the attributes of a table, row or cell tag into the style; returns (colspan,
// rowspan), each at least 1 and at most TableLayout::kMaxSpan.
QSize ParseTableAttributes(const QString& params, HtmlStyle& style, bool tableFlag,
                           const LengthContext& ctx = LengthContext());
// (columns, rows) of the table text, within the layout's limits.
QSize CountTableGrid(QStringView table);
// The content of the tag that starts at pos ("<td ...>"): its parameters after the name.
QString TagParameters(QStringView text, qsizetype pos, qsizetype* contentStart);

}  // namespace HtmlTable

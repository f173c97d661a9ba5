// Table layout without fonts: any markup finds its closing tags inside the text and
// counts a grid within the limits; any spans placed on a grid stay inside it, and the
// shared column widths and row heights cover every cell.
#include "FuzzSupport.h"
#include "ui/controls/HtmlTable.h"

using namespace HtmlTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  zvfuzz::Pieces pieces(data, size);
  const QString text = QString::fromUtf8(pieces.Next());

  // Closing tags lie after the opening one and inside the text.
  for (qsizetype pos = FindTag(text, 0, text.size(), u"table"); pos >= 0;
       pos = FindTag(text, pos + 1, text.size(), u"table")) {
    const qsizetype end = FindTableEnd(text, pos);
    if (end <= pos || end > text.size()) zvfuzz::Fail("TableLayout", "table end out of range");
  }
  for (qsizetype pos = FindTag(text, 0, text.size(), u"tr"); pos >= 0; pos = FindTag(text, pos + 1, text.size(), u"tr")) {
    const qsizetype row = FindRowEnd(text, pos), cell = FindCellEnd(text, pos);
    if (row <= pos || row > text.size() || cell <= pos || cell > text.size())
      zvfuzz::Fail("TableLayout", "row or cell end out of range");
  }
  const QSize grid = CountTableGrid(text);
  if (grid.width() < 0 || grid.width() > TableLayout::kMaxColumns || grid.height() < 0)
    zvfuzz::Fail("TableLayout", "grid out of bounds");

  // A grid of the next bytes' size, filled with cells of the following bytes.
  const int columns = 1 + pieces.Byte() % 12, rows = 1 + pieces.Byte() % 12;
  TableLayout layout(columns, rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (layout.Cell(r, c).colspan == -1) continue;
      const int colspan = int(int8_t(pieces.Byte())), rowspan = int(int8_t(pieces.Byte()));
      const QSize used = layout.PlaceCell(r, c, colspan, rowspan);
      if (used.width() < 1 || c + used.width() > columns || used.height() < 1 || r + used.height() > rows)
        zvfuzz::Fail("TableLayout", "span reaches past the grid");
      TableCell& cell = layout.Cell(r, c);
      cell.width = pieces.Byte() * 7;
      cell.height = pieces.Byte() * 3;
      cell.fixed = pieces.Byte() & 1;
    }
  }
  layout.DistributeSizes();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const TableCell& cell = layout.Cell(r, c);
      if (cell.colspan <= 0) continue;
      long long w = 0, h = 0;
      for (int k = c; k < c + cell.colspan; ++k) w += layout.columnWidths[k];
      for (int k = r; k < r + cell.rowspan; ++k) h += layout.rowHeights[k];
      if (w < cell.width || h < cell.height) zvfuzz::Fail("TableLayout", "a cell is larger than its columns or rows");
    }
  }
  const int before = layout.TableWidth(2, 1, 1);
  layout.ShareExtraWidth(pieces.Byte() * 5);
  if (layout.TableWidth(2, 1, 1) < before) zvfuzz::Fail("TableLayout", "sharing extra width made the table narrower");
  return 0;
}

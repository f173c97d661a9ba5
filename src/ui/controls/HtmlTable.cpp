#include "HtmlTable.h"

#include <algorithm>

#include "HtmlMarkup.h"

TableLayout::TableLayout(int columns, int rows) {
  m_columns = std::clamp(columns, 0, kMaxColumns);
  m_rows = std::max(rows, 0);
  if (m_columns > 0 && qint64(m_rows) * m_columns > kMaxTableCells) m_rows = kMaxTableCells / m_columns;
  if (m_columns == 0) m_rows = std::min(m_rows, kMaxTableCells);
  m_cells.resize(qsizetype(m_rows) * m_columns);
  columnWidths.fill(0, m_columns);
  fixedColumns.fill(0, m_columns);
  rowHeights.fill(0, m_rows);
}

QSize TableLayout::PlaceCell(int row, int column, int colspan, int rowspan) {
  if (!Contains(row, column)) return QSize(0, 0);
  colspan = std::clamp(colspan, 1, m_columns - column);
  rowspan = std::clamp(rowspan, 1, m_rows - row);
  for (int r = row; r < row + rowspan; ++r) {
    for (int c = column; c < column + colspan; ++c) {
      if (r == row && c == column) continue;
      TableCell& covered = Cell(r, c);
      covered.colspan = -1;
      covered.rowspan = -1;
    }
  }
  TableCell& cell = Cell(row, column);
  cell.colspan = colspan;
  cell.rowspan = rowspan;
  return QSize(colspan, rowspan);
}

void TableLayout::DistributeSizes() {
  struct Placed {
    int span, row, column;
  };
  QVector<Placed> byColumns, byRows;
  for (int r = 0; r < m_rows; ++r) {
    for (int c = 0; c < m_columns; ++c) {
      const TableCell& cell = Cell(r, c);
      if (cell.colspan <= 0 || cell.rowspan <= 0) continue;
      byColumns.append({cell.colspan, r, c});
      byRows.append({cell.rowspan, r, c});
    }
  }
  auto bySpan = [](const Placed& a, const Placed& b) { return a.span < b.span; };
  std::stable_sort(byColumns.begin(), byColumns.end(), bySpan);
  std::stable_sort(byRows.begin(), byRows.end(), bySpan);

  for (const Placed& p : byColumns) {
    const TableCell& cell = Cell(p.row, p.column);
    if (p.span == 1) {
      columnWidths[p.column] = std::max(columnWidths[p.column], cell.width);
      if (cell.fixed) fixedColumns[p.column] = 1;
      continue;
    }
    long long sum = 0;
    for (int c = p.column; c < p.column + p.span; ++c) {
      if (cell.fixed) fixedColumns[c] = 1;
      sum += columnWidths[c];
    }
    if (sum < cell.width) {
      const long long lack = cell.width - sum;
      for (int c = p.column; c < p.column + p.span; ++c) columnWidths[c] += int(lack / p.span);
      columnWidths[p.column + p.span - 1] += int(lack % p.span);
    }
  }
  for (const Placed& p : byRows) {
    const TableCell& cell = Cell(p.row, p.column);
    if (p.span == 1) {
      rowHeights[p.row] = std::max(rowHeights[p.row], cell.height);
      continue;
    }
    long long sum = 0;
    for (int r = p.row; r < p.row + p.span; ++r) sum += rowHeights[r];
    if (sum < cell.height) {
      const long long lack = cell.height - sum;
      for (int r = p.row; r < p.row + p.span; ++r) rowHeights[r] += int(lack / p.span);
      rowHeights[p.row] += int(lack % p.span);
    }
  }
}

void TableLayout::ShareExtraWidth(int extra) {
  if (extra <= 0) return;
  int count = 0;
  for (int f : fixedColumns) count += f ? 0 : 1;
  for (int c = 0; c < m_columns && count > 0; ++c) {
    if (fixedColumns[c]) continue;
    const int share = extra / count;
    columnWidths[c] += share;
    extra -= share;
    --count;
  }
}

namespace {

int BorderAdd(int borderWidth, int borderStyle) { return borderStyle == PEN_DOUBLE ? 6 * borderWidth : 2 * borderWidth; }

int SumSizes(const QVector<int>& sizes, int spacing, int border) {
  if (sizes.isEmpty()) return spacing + border;
  long long total = (sizes.size() - 1) + spacing;
  for (int s : sizes) total += s + spacing;
  total += border;
  return int(std::clamp<long long>(total, 0, 1 << 28));
}

}  // namespace

int TableLayout::TableWidth(int cellSpacing, int borderWidth, int borderStyle) const {
  return SumSizes(columnWidths, cellSpacing, BorderAdd(borderWidth, borderStyle));
}

int TableLayout::TableHeight(int cellSpacing, int borderWidth, int borderStyle) const {
  return SumSizes(rowHeights, cellSpacing, BorderAdd(borderWidth, borderStyle));
}

namespace HtmlTable {

qsizetype FindTag(QStringView text, qsizetype from, qsizetype limit, QStringView name) {
  limit = std::min(limit, text.size());
  if (from < 0) from = 0;
  const QStringView window = text.first(limit);
  while (from < limit) {
    const qsizetype hit = window.indexOf(QLatin1Char('<'), from);
    if (hit < 0) return -1;
    if (hit > 0 && text[hit - 1] == QLatin1Char('<')) {
      from = hit + 1;
      continue;
    }
    if (window.sliced(hit + 1).startsWith(name)) {
      // "<<" followed by the name is a literal "<" and the name as text.
      return hit;
    }
    from = hit + 1;
  }
  return -1;
}

namespace {
const QString kTable = QStringLiteral("table");
const QString kTableEnd = QStringLiteral("/table");
const QString kRow = QStringLiteral("tr");
const QString kRowEnd = QStringLiteral("/tr");
const QString kCell = QStringLiteral("td");
const QString kCellEnd = QStringLiteral("/td");
}  // namespace

qsizetype FindTableEnd(QStringView text, qsizetype pos) {
  // The next opening and closing tags are remembered until the search passes them, so
  // deep nesting costs one sweep over the text.
  int depth = 1;
  qsizetype from = pos + 7;
  const qsizetype n = text.size();
  qsizetype open = -2, close = -2;
  while (depth > 0 && from < n) {
    if (close != -1 && close < from) close = FindTag(text, from, n, kTableEnd);
    if (open != -1 && open < from) open = FindTag(text, from, n, kTable);
    if (open >= 0 && (close < 0 || open < close)) {
      ++depth;
      from = open + 7;
    } else if (close >= 0) {
      --depth;
      if (depth == 0) return close;
      from = close + 8;
    } else {
      break;
    }
  }
  return n;
}

qsizetype FindRowEnd(QStringView text, qsizetype pos) {
  int depth = 1;
  qsizetype from = pos + 4;
  const qsizetype n = text.size();
  qsizetype open = -2, close = -2, table = -2;
  while (depth > 0 && from < n) {
    if (close != -1 && close < from) close = FindTag(text, from, n, kRowEnd);
    if (open != -1 && open < from) open = FindTag(text, from, n, kRow);
    if (table != -1 && table < from) table = FindTag(text, from, n, kTable);
    const qsizetype first = std::min(open < 0 ? n : open, close < 0 ? n : close);
    if (table >= 0 && table < first) {
      from = std::max(FindTableEnd(text, table) + 6, table + 1);
    } else if (open >= 0 && (close < 0 || open < close)) {
      ++depth;
      from = open + 4;
    } else if (close >= 0) {
      --depth;
      if (depth == 0) return close;
      from = close + 5;
    } else {
      break;
    }
  }
  return n;
}

qsizetype FindCellEnd(QStringView text, qsizetype pos) {
  qsizetype from = pos + 4;
  const qsizetype n = text.size();
  while (from < n) {
    const qsizetype close = FindTag(text, from, n, kCellEnd);
    const qsizetype table = FindTag(text, from, close < 0 ? n : close, kTable);
    if (table < 0) return close < 0 ? n : close;
    from = std::max(FindTableEnd(text, table) + 6, table + 1);
  }
  return n;
}

QSize ParseTableAttributes(const QString& params, HtmlStyle& style, bool tableFlag, const LengthContext& ctx) {
  using namespace HtmlValues;
  int colspan = 1, rowspan = 1;
  qsizetype pos = 0;
  while (pos < params.size()) {
    QString name;
    const qsizetype before = pos;
    const QString value = HtmlMarkup::GetNextAttribute(params, pos, name);
    if (name.isEmpty() && pos == before) break;
    if (name.isEmpty()) continue;
    if (tableFlag && name == QLatin1String("cellpadding")) {
      style.cellPadding = ParseLength(value, style.cellPadding, false, ctx);
    } else if (tableFlag && name == QLatin1String("cellspacing")) {
      style.cellSpacing = ParseLength(value, style.cellSpacing, false, ctx);
    } else if (tableFlag && name == QLatin1String("background")) {
      style.backImage = value;
    } else if (name == QLatin1String("rowspan")) {
      rowspan = ParseLength(value, 1, false, ctx);
    } else if (name == QLatin1String("colspan")) {
      colspan = ParseLength(value, 1, false, ctx);
    } else if (name == QLatin1String("border")) {
      style.borderWidth = ParseLength(value, style.borderWidth, false, ctx);
      if (style.borderWidth == 0)
        style.borderStyle = 0;
      else if (style.borderStyle == 0)
        style.borderStyle = 1;
    } else if (name == QLatin1String("borderstyle")) {
      style.borderStyle = ParseBorderStyleKeyword(value, style.borderStyle);
      if (style.borderStyle != 0 && style.borderWidth == 0) style.borderWidth = 1;
    } else if (name == QLatin1String("bordercolor")) {
      style.borderLight = style.borderDark = ParseColor(value, style.borderLight);
    } else if (name == QLatin1String("bordercolorlight")) {
      style.borderLight = ParseColor(value, style.borderLight);
    } else if (name == QLatin1String("bordercolordark")) {
      style.borderDark = ParseColor(value, style.borderDark);
    } else if (name == QLatin1String("bgcolor")) {
      style.backColour = ParseColor(value, style.backColour);
      if (style.backEffect == -1) style.backEffect = 0;
    } else if (name == QLatin1String("bgmidcolor")) {
      style.backMidColour = ParseColor(value, style.backMidColour);
    } else if (name == QLatin1String("bgendcolor")) {
      style.backEndColour = ParseColor(value, style.backEndColour);
    } else if (name == QLatin1String("bgeffect")) {
      style.backEffect = ParseBackgroundEffectKeyword(value, style.backEffect, ctx);
    } else if (name == QLatin1String("align")) {
      style.hAlign = ParseTextAlignKeyword(value, style.hAlign);
    } else if (name == QLatin1String("valign")) {
      style.vAlign = ParseVerticalAlignKeyword(value, style.vAlign);
    } else if (name == QLatin1String("width")) {
      style.width = ParseLength(value, style.width, false, ctx);
    } else if (name == QLatin1String("height")) {
      style.height = ParseLength(value, style.height, false, ctx);
    }
  }
  // Border rule: no style means no width and the reverse; only solid borders keep a
  // width above 1, and cells draw at most 1 pixel.
  if (style.borderWidth < 0) style.borderWidth = 0;
  if (style.borderStyle == 0) style.borderWidth = 0;
  if (style.borderWidth == 0) style.borderStyle = 0;
  if (style.borderStyle != 0 && style.borderStyle != 1) style.borderWidth = 1;
  if (!tableFlag && style.borderWidth > 0) style.borderWidth = 1;
  style.cellPadding = std::clamp(style.cellPadding, 0, 4096);
  style.cellSpacing = std::clamp(style.cellSpacing, 0, 4096);
  style.borderWidth = std::min(style.borderWidth, 4096);
  style.width = std::clamp(style.width, 0, 1 << 20);
  style.height = std::clamp(style.height, 0, 1 << 20);
  return QSize(std::clamp(colspan, 1, TableLayout::kMaxSpan), std::clamp(rowspan, 1, TableLayout::kMaxSpan));
}

QString TagParameters(QStringView text, qsizetype pos, qsizetype* contentStart) {
  const qsizetype gt = text.indexOf(QLatin1Char('>'), pos);
  if (gt < 0) {
    if (contentStart) *contentStart = text.size();
    return QString();
  }
  if (contentStart) *contentStart = gt + 1;
  QString tag = text.sliced(pos + 1, gt - pos - 1).toString();
  return HtmlMarkup::SplitTagName(tag);
}

QSize CountTableGrid(QStringView table) {
  qsizetype pos = 0;
  long long rows = 0;
  int columns = 0;
  const qsizetype n = table.size();
  while (pos < n) {
    const qsizetype rowStart = FindTag(table, pos, n, kRow);
    if (rowStart < 0) break;
    const qsizetype rowEnd = FindRowEnd(table, rowStart);
    ++rows;
    long long count = 0;
    qsizetype cpos = rowStart + 3;
    while (cpos < rowEnd) {
      const qsizetype cell = FindTag(table, cpos, rowEnd, kCell);
      if (cell < 0) break;
      HtmlStyle scratch;
      count += ParseTableAttributes(TagParameters(table.first(rowEnd), cell, nullptr), scratch, false).width();
      cpos = std::max(FindCellEnd(table.first(rowEnd), cell), cell + 1);
    }
    columns = int(std::min<long long>(std::max<long long>(columns, count), TableLayout::kMaxColumns));
    pos = std::max(rowEnd + 5, rowStart + 1);
  }
  return QSize(columns, int(std::min<long long>(rows, TableLayout::kMaxTableCells)));
}

}  // namespace HtmlTable

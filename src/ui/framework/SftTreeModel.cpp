#include "SftTreeModel.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace {
// Rows kept from the owner's callback before the store is emptied; a screen shows far
// fewer, so a list of any length keeps at most this many.
constexpr size_t kMaxCachedRows = 2048;

QVariant Brush(ZvColorRef color) {
  const QColor c = SftColorToQColor(color);
  return c.isValid() ? QVariant(QBrush(c)) : QVariant();
}

ZvColorRef FirstSet(ZvColorRef a, ZvColorRef b) { return a != kSftDefaultColor ? a : b; }
}  // namespace

QColor SftColorToQColor(ZvColorRef color) {
  if (color == kSftDefaultColor) return QColor();
  if (color & 0x80000000u) {
    // System colours are the application palette's where it has them.
    const QPalette palette = QGuiApplication::palette();
    switch (color & 0xFF) {
      case 5: return palette.color(QPalette::Base);
      case 8: return palette.color(QPalette::Text);
      case 13: return palette.color(QPalette::Highlight);
      case 14: return palette.color(QPalette::HighlightedText);
      case 15: return palette.color(QPalette::Button);
      case 16: return palette.color(QPalette::Mid);
      case 18: return palette.color(QPalette::ButtonText);
      case 20: return palette.color(QPalette::Light);
      default: color = ZvGetSysColor(int(color & 0xFF)); break;
    }
  }
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

CSftTreeModel::CSftTreeModel(QObject* parent) : QAbstractTableModel(parent) {}

CSftTreeModel::~CSftTreeModel() = default;

int CSftTreeModel::AddItem(const QString& text) {
  if (IsCallbackSupplied()) return -1;
  StoredItem item;
  item.cells.resize(1);
  item.cells[0].text = text;
  m_items.push_back(std::move(item));
  return int(m_items.size()) - 1;
}

void CSftTreeModel::DeleteAllItems() {
  m_items.clear();
  m_virtualCount = 0;
  m_cache.clear();
}

void CSftTreeModel::SetVirtualCallbacks(const CSftCallbackInfo& info) {
  m_callbacks = info;
  m_textCallback.callback = info.itemCallback ? m_textCallback.callback : nullptr;
  m_items.clear();
  m_virtualCount = 0;
  m_cache.clear();
}

void CSftTreeModel::SetVirtualItemCount(int count) {
  if (!IsCallbackSupplied()) return;
  m_virtualCount = std::max(0, count);
  m_cache.clear();
}

QString CSftTreeModel::GetCallbackText(int kind, int item) const {
  QString text;
  if (m_textCallback.callback && ValidItem(item)) m_textCallback.callback(m_textCallback.owner, text, kind, item);
  return text;
}

const CSftTreeModel::FetchedRow* CSftTreeModel::Fetch(int item) const {
  if (!IsCallbackSupplied() || !ValidItem(item)) return nullptr;
  const auto found = m_cache.find(item);
  if (found != m_cache.end()) return &found->second;
  if (m_cache.size() >= kMaxCachedRows) m_cache.clear();
  const int columns = int(m_columns.size());
  CSftItemRecord* record = nullptr;
  CSftItemRecord* returned = m_callbacks.itemCallback(m_callbacks.owner, columns, item, &record);
  if (!record) record = returned;
  ++m_fetchCount;
  FetchedRow row;
  row.texts.resize(size_t(columns));
  row.cells.resize(size_t(columns));
  if (record) {
    for (int c = 0; c < columns; ++c) {
      if (record->texts) row.texts[size_t(c)] = record->texts[c];
      if (record->cellAttrs) row.cells[size_t(c)] = record->cellAttrs[c];
    }
    if (record->itemAttr) {
      row.hasItemAttr = true;
      row.itemAttr = *record->itemAttr;
    }
  }
  if (m_callbacks.releaseCallback) m_callbacks.releaseCallback(m_callbacks.owner, columns, item, &record);
  return &m_cache.emplace(item, std::move(row)).first->second;
}

bool CSftTreeModel::SetCellText(int item, int column, const QString& text) {
  if (IsCallbackSupplied() || !ValidItem(item) || !ValidColumn(column)) return false;
  StoredItem& it = m_items[size_t(item)];
  if (it.cells.size() <= size_t(column)) it.cells.resize(size_t(column) + 1);
  it.cells[size_t(column)].text = text;
  return true;
}

QString CSftTreeModel::GetCellText(int item, int column) const {
  // Column 0 of a stored item holds the item's own text, whatever the columns are.
  if (!ValidItem(item) || (!ValidColumn(column) && !(column == 0 && !IsCallbackSupplied()))) return QString();
  return GetCell(item, column).text;
}

CSftTreeModel::CellLook CSftTreeModel::GetCell(int item, int column, bool withItemPicture) const {
  CellLook look;
  if (!ValidItem(item) || column < 0) return look;
  const StoredCell* defaults = ValidColumn(column) ? &m_columnDefaults[size_t(column)] : nullptr;
  if (defaults) {
    look.background = defaults->background;
    look.textColor = defaults->textColor;
    if (defaults->hasPicture) look.picture = defaults->picture;
  }
  if (ValidColumn(column)) {
    const CSftColumnInfo& info = m_columns[size_t(column)];
    look.background = FirstSet(look.background, info.colors[0]);
    look.textColor = FirstSet(look.textColor, info.colors[1]);
  }
  if (IsCallbackSupplied()) {
    const FetchedRow* row = Fetch(item);
    if (!row || !ValidColumn(column)) return look;
    const int entry = m_columns[size_t(column)].dataColumn;
    if (entry < 0 || entry >= int(row->texts.size())) return look;
    look.text = row->texts[size_t(entry)];
    const CSftCellAttr& attr = row->cells[size_t(entry)];
    look.background = FirstSet(attr.colors[0], look.background);
    look.textColor = FirstSet(attr.colors[1], look.textColor);
    look.selectedBackground = attr.colors[2];
    look.selectedText = attr.colors[3];
  } else {
    const StoredItem& it = m_items[size_t(item)];
    if (size_t(column) < it.cells.size()) {
      const StoredCell& cell = it.cells[size_t(column)];
      look.text = cell.text;
      look.background = FirstSet(cell.background, look.background);
      look.textColor = FirstSet(cell.textColor, look.textColor);
      if (cell.hasPicture) look.picture = cell.picture;
    }
  }
  if (withItemPicture && column == 0 && m_picturesInColumn0 && !look.picture) look.picture = GetItemPicture(item);
  return look;
}

bool CSftTreeModel::SetCellInfo(const CSftCellInfo& info) {
  if (!ValidColumn(info.column)) return false;
  StoredCell* cell = nullptr;
  if (info.item == -1) {
    cell = &m_columnDefaults[size_t(info.column)];
  } else {
    if (IsCallbackSupplied() || !ValidItem(info.item)) return false;
    StoredItem& it = m_items[size_t(info.item)];
    if (it.cells.size() <= size_t(info.column)) it.cells.resize(size_t(info.column) + 1);
    cell = &it.cells[size_t(info.column)];
  }
  cell->background = info.background;
  cell->textColor = info.text;
  cell->hasPicture = info.hasPicture;
  cell->picture = info.hasPicture ? info.picture : nullptr;
  if (info.hasPicture) TrackPicture(info.picture);
  m_cache.clear();
  return true;
}

bool CSftTreeModel::GetCellInfo(CSftCellInfo& info) const {
  if (!ValidColumn(info.column)) return false;
  if (info.item == -1) {
    const StoredCell& cell = m_columnDefaults[size_t(info.column)];
    info.background = cell.background;
    info.text = cell.textColor;
    info.picture = cell.picture;
    info.hasPicture = cell.hasPicture;
    return true;
  }
  if (!ValidItem(info.item)) return false;
  // What the cell shows, whether its own or its column's (the item's picture is the item's).
  const CellLook look = GetCell(info.item, info.column, false);
  info.background = look.background;
  info.text = look.textColor;
  info.picture = look.picture;
  info.hasPicture = look.picture != nullptr;
  return true;
}

bool CSftTreeModel::SetItemData(int item, quintptr data) {
  if (IsCallbackSupplied() || !ValidItem(item)) return false;
  m_items[size_t(item)].data = data;
  return true;
}

quintptr CSftTreeModel::GetItemData(int item) const {
  return !IsCallbackSupplied() && ValidItem(item) ? m_items[size_t(item)].data : 0;
}

bool CSftTreeModel::SetItemPicture(int item, const QPixmap* picture) {
  if (item == -1) {
    m_defaultPicture = picture;
  } else {
    if (IsCallbackSupplied() || !ValidItem(item)) return false;
    m_items[size_t(item)].picture = picture;
  }
  TrackPicture(picture);
  return true;
}

const QPixmap* CSftTreeModel::GetItemPicture(int item) const {
  if (item == -1) return m_defaultPicture;
  if (!ValidItem(item)) return nullptr;
  if (IsCallbackSupplied()) {
    const FetchedRow* row = Fetch(item);
    if (row && row->hasItemAttr) return row->itemAttr.picture;
    return m_defaultPicture;
  }
  const StoredItem& it = m_items[size_t(item)];
  return it.picture ? *it.picture : m_defaultPicture;
}

ZvColorRef CSftTreeModel::GetRowHeaderColor(int item, bool selected, bool text) const {
  ZvColorRef color = kSftDefaultColor;
  if (IsCallbackSupplied()) {
    const FetchedRow* row = Fetch(item);
    if (row && row->hasItemAttr) {
      const ZvColorRef* c = row->itemAttr.colors;
      color = selected ? FirstSet(c[text ? 3 : 2], c[text ? 1 : 0]) : c[text ? 1 : 0];
    }
  }
  if (!text) color = FirstSet(color, m_colors.words[CSftColors::kRowHeader]);
  return color;
}

void CSftTreeModel::TrackPicture(const QPixmap* picture) {
  if (picture) m_tallestPicture = std::max(m_tallestPicture, picture->height());
}

int CSftTreeModel::GetTallestPicture() const { return m_tallestPicture; }

void CSftTreeModel::SetColumns(const std::vector<CSftColumnInfo>& columns) {
  beginResetModel();
  m_columns = columns;
  m_columnDefaults.assign(columns.size(), StoredCell());
  m_cache.clear();
  m_tallestPicture = 0;
  TrackPicture(m_defaultPicture);
  for (const StoredItem& it : m_items) {
    if (it.picture) TrackPicture(*it.picture);
    for (const StoredCell& c : it.cells)
      if (c.hasPicture) TrackPicture(c.picture);
  }
  endResetModel();
}

bool CSftTreeModel::SetColumnTitle(int column, const QString& title) {
  if (!ValidColumn(column)) return false;
  m_columns[size_t(column)].title = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
  return true;
}

QString CSftTreeModel::GetColumnTitle(int column) const {
  return ValidColumn(column) ? m_columns[size_t(column)].title : QString();
}

void CSftTreeModel::SetColors(const CSftColors& colors) {
  m_colors = colors;
  EmitWindowChanged();
  if (!m_columns.empty()) emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void CSftTreeModel::SetItemPicturesInColumn0(bool on) {
  m_picturesInColumn0 = on;
  EmitWindowChanged();
}

void CSftTreeModel::SetRowHeaderContent(int mode) {
  m_rowHeaderContent = mode;
  EmitWindowChanged();
}

void CSftTreeModel::SetTextAlignment(int alignment) {
  m_alignment = alignment;
  EmitWindowChanged();
}

void CSftTreeModel::SetWindow(int offset, int rows) {
  offset = std::max(0, offset);
  rows = std::max(0, rows);
  if (rows > m_windowRows) {
    beginInsertRows(QModelIndex(), m_windowRows, rows - 1);
    m_windowRows = rows;
    endInsertRows();
  } else if (rows < m_windowRows) {
    beginRemoveRows(QModelIndex(), rows, m_windowRows - 1);
    m_windowRows = rows;
    endRemoveRows();
  }
  if (offset != m_offset) {
    m_offset = offset;
    EmitWindowChanged();
  }
}

int CSftTreeModel::ToRow(int item) const {
  const int row = item - m_offset;
  return item >= 0 && row >= 0 && row < m_windowRows ? row : -1;
}

void CSftTreeModel::InvalidateItem(int item) {
  m_cache.erase(item);
  const int row = ToRow(item);
  // The cells only, as InvalidateAll.
  if (row >= 0 && !m_columns.empty()) emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void CSftTreeModel::InvalidateAll() {
  m_cache.clear();
  // The cells only: the control repaints its row header itself. A change of header data
  // would have the view lay every row out again after the repaint, and so paint twice.
  if (m_windowRows > 0 && !m_columns.empty())
    emit dataChanged(index(0, 0), index(m_windowRows - 1, int(m_columns.size()) - 1));
}

void CSftTreeModel::BeginPaint() {
  if (m_volatileRows) m_cache.clear();
}

void CSftTreeModel::EmitWindowChanged() {
  if (m_windowRows <= 0) return;
  if (!m_columns.empty()) emit dataChanged(index(0, 0), index(m_windowRows - 1, int(m_columns.size()) - 1));
  emit headerDataChanged(Qt::Vertical, 0, m_windowRows - 1);
}

int CSftTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_windowRows; }

int CSftTreeModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant CSftTreeModel::data(const QModelIndex& index, int role) const {
  return index.isValid() ? ItemData(ToItem(index.row()), index.column(), role) : QVariant();
}

QVariant CSftTreeModel::ItemData(int item, int column, int role) const {
  if (!ValidItem(item) || !ValidColumn(column)) return QVariant();
  switch (role) {
    case Qt::DisplayRole: return GetCell(item, column).text;
    case Qt::DecorationRole: {
      const QPixmap* picture = GetCell(item, column).picture;
      return picture ? QVariant(*picture) : QVariant();
    }
    case Qt::BackgroundRole: {
      const CellLook look = GetCell(item, column);
      const bool selected = m_isSelected && m_isSelected(item);
      return Brush(selected ? FirstSet(look.selectedBackground, look.background) : look.background);
    }
    case Qt::ForegroundRole: {
      const CellLook look = GetCell(item, column);
      const bool selected = m_isSelected && m_isSelected(item);
      return Brush(FirstSet(selected ? FirstSet(look.selectedText, look.textColor) : look.textColor,
                            m_colors.words[CSftColors::kText]));
    }
    case Qt::TextAlignmentRole: {
      if (m_columns[size_t(column)].centred) return int(Qt::AlignCenter);
      const Qt::Alignment h = m_alignment == 1 ? Qt::AlignHCenter : m_alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
      return int(h | Qt::AlignVCenter);
    }
    case Qt::ToolTipRole: {
      const QString text = GetCallbackText(2, item);
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::CheckStateRole: {
      const int state = m_checkState ? m_checkState(item, column) : -1;
      if (state < 0) return QVariant();
      return int(state ? Qt::Checked : Qt::Unchecked);
    }
    case Qt::AccessibleTextRole: {
      // A check box drawn without text is named for screen readers and scripts.
      if (m_checkBoxName.isEmpty() || !m_checkState || m_checkState(item, column) < 0) return QVariant();
      const QString text = GetCell(item, column).text;
      return text.isEmpty() ? QVariant(m_checkBoxName) : QVariant();
    }
    case Qt::AccessibleDescriptionRole: {
      // A text shortened to its column: what the cell shows, beside its whole text (its name).
      // Only a row of the model's window has a drawn form; an item beyond it has none.
      const int row = ToRow(item);
      if (!m_shownText || row < 0) return QVariant();
      const QString shown = m_shownText(row, column);
      return shown != GetCell(item, column).text ? QVariant(shown) : QVariant();
    }
    default: return QVariant();
  }
}

bool CSftTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
  // Only an accessibility client toggling a check state gets here; the owner hears it
  // as a click on the item.
  if (role != Qt::CheckStateRole || !index.isValid() || !m_toggle) return false;
  const int item = ToItem(index.row());
  if (!m_checkState || m_checkState(item, index.column()) < 0) return false;
  m_toggle(item);
  return true;
}

QVariant CSftTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (!ValidColumn(section)) return QVariant();
    const CSftColumnInfo& column = m_columns[size_t(section)];
    switch (role) {
      case Qt::DisplayRole: return column.title;
      case Qt::TextAlignmentRole: {
        const Qt::Alignment h = column.headerStyle == 2   ? Qt::AlignHCenter
                                : column.headerStyle == 1 ? Qt::AlignRight
                                                          : Qt::AlignLeft;
        return int(h | Qt::AlignVCenter);
      }
      case Qt::BackgroundRole: return Brush(FirstSet(column.colors[2], m_colors.words[CSftColors::kColumnHeader]));
      case Qt::ForegroundRole: return Brush(column.colors[3]);
      default: return QVariant();
    }
  }
  return ItemHeaderData(ToItem(section), role);
}

QVariant CSftTreeModel::ItemHeaderData(int item, int role) const {
  if (!ValidItem(item)) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      return m_rowHeaderContent == 5 || m_rowHeaderContent == 6 ? QVariant(QString::number(item + 1)) : QVariant(QString());
    case Qt::DecorationRole: {
      if (m_picturesInColumn0 || m_rowHeaderContent == 6) return QVariant();
      const QPixmap* picture = GetItemPicture(item);
      return picture ? QVariant(*picture) : QVariant();
    }
    case Qt::BackgroundRole: return Brush(GetRowHeaderColor(item, m_isSelected && m_isSelected(item), false));
    case Qt::ForegroundRole: return Brush(GetRowHeaderColor(item, m_isSelected && m_isSelected(item), true));
    default: return QVariant();
  }
}

Qt::ItemFlags CSftTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? ItemFlags(ToItem(index.row()), index.column()) : Qt::NoItemFlags;
}

Qt::ItemFlags CSftTreeModel::ItemFlags(int item, int column) const {
  if (!ValidItem(item) || !ValidColumn(column)) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (m_checkState && m_checkState(item, column) >= 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

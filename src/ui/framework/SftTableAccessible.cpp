#include "SftTableAccessible.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "SftTableView.h"
#include "SftTree.h"
#include "SftTreeModel.h"

namespace {

// Beyond this many interfaces the cache keeps only those of the places in view (a client
// that reads a long list row by row does not grow it without end).
constexpr int kMaxCachedParts = 8192;

quint64 PartKey(int kind, int item, int column) {
  return (quint64(kind) << 60) | (quint64(quint32(item)) << 20) | quint64(quint32(column) & 0xFFFFFu);
}

}  // namespace

// A cell, a column's title or an item's row header of the table.
class CSftTablePart : public CTableCellAccessible, public QAccessibleActionInterface {
 public:
  enum Kind { kCell, kColumnHeader, kRowHeader };
  CSftTablePart(const CSftTableAccessible* table, Kind kind, int item, int column)
      : CTableCellAccessible(table), m_table(table), m_kind(kind), m_item(item), m_column(column) {}

  Kind PartKind() const { return m_kind; }
  int Item() const { return m_item; }
  int Column() const { return m_column; }
  const CSftTableAccessible* Table() const { return m_table; }

  bool isValid() const override {
    if (!m_table->View()) return false;
    const CSftTreeModel* model = m_table->Model();
    const bool item = m_item >= 0 && m_item < model->GetItemCount();
    const bool column = m_column >= 0 && m_column < model->GetColumnCount();
    return m_kind == kCell ? item && column : m_kind == kColumnHeader ? column : item;
  }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const CSftTreeModel* model = m_table->Model();
    const auto read = [&](int role) {
      switch (m_kind) {
        case kCell: return model->ItemData(m_item, m_column, role).toString();
        case kColumnHeader: return model->headerData(m_column, Qt::Horizontal, role).toString();
        case kRowHeader: return model->ItemHeaderData(m_item, role).toString();
      }
      return QString();
    };
    if (t == QAccessible::Name) {
      const QString name = read(Qt::AccessibleTextRole);
      return name.isEmpty() ? read(Qt::DisplayRole) : name;
    }
    if (t == QAccessible::Description) return read(Qt::AccessibleDescriptionRole);
    return QString();
  }

  QAccessible::Role role() const override {
    switch (m_kind) {
      case kCell: return QAccessible::Cell;
      case kColumnHeader: return QAccessible::ColumnHeader;
      case kRowHeader: return QAccessible::RowHeader;
    }
    return QAccessible::NoRole;
  }

  QRect rect() const override {
    if (!isValid()) return QRect();
    const CSftTableView* view = m_table->View();
    if (m_kind == kColumnHeader) {
      const QHeaderView* header = view->horizontalHeader();
      const QPoint zero = header->mapToGlobal(QPoint(0, 0));
      return QRect(zero.x() + header->sectionViewportPosition(m_column), zero.y(), header->sectionSize(m_column),
                   header->height());
    }
    const auto [top, height] = m_table->RowSpan(m_item);
    if (m_kind == kRowHeader) {
      const QHeaderView* header = view->verticalHeader();
      return QRect(header->mapToGlobal(QPoint(0, 0)).x(), top, header->width(), height);
    }
    const QModelIndex index = m_table->IndexOf(m_item, m_column);
    if (index.isValid()) {
      const QRect r = view->visualRect(index);
      return r.isNull() ? r : r.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    // A row the view does not hold (a long list shows a screenful): where it would be.
    const QHeaderView* columns = view->horizontalHeader();
    const int grid = view->showGrid() ? 1 : 0;
    return QRect(view->viewport()->mapToGlobal(QPoint(columns->sectionViewportPosition(m_column), 0)).x(), top,
                 columns->sectionSize(m_column) - grid, height - grid);
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const CSftTableView* view = m_table->View();
    if (m_kind != kCell) {
      const QHeaderView* header = m_kind == kColumnHeader ? view->horizontalHeader() : view->verticalHeader();
      s.invisible = !header->testAttribute(Qt::WA_WState_Visible);
      s.disabled = !header->isEnabled();
      return s;
    }
    // Outside the view's rectangle (scrolled away): not on the screen.
    if (!QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).intersects(rect())) s.invisible = true;
    s.selected = m_table->IsCellSelected(m_item, m_column);
    const QModelIndex index = m_table->IndexOf(m_item, m_column);
    s.focused = index.isValid() && view->selectionModel() && view->selectionModel()->currentIndex() == index;
    const CSftTreeModel* model = m_table->Model();
    const QVariant check = model->ItemData(m_item, m_column, Qt::CheckStateRole);
    s.checked = check.isValid() && check.toInt() == Qt::Checked;
    const Qt::ItemFlags flags = model->ItemFlags(m_item, m_column);
    s.checkable = (flags & Qt::ItemIsUserCheckable) && check.isValid();
    if (flags & Qt::ItemIsSelectable) {
      s.selectable = true;
      s.focusable = true;
      s.multiSelectable = view->selectionMode() == QAbstractItemView::MultiSelection;
      s.extSelectable = view->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    s.editable = (flags & Qt::ItemIsEditable) != 0;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (m_kind != kCell) return nullptr;
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface (cells only).
  bool isSelected() const override { return isValid() && m_table->IsCellSelected(m_item, m_column); }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* header = m_table->ColumnHeader(m_column);
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    QAccessibleInterface* header = m_table->RowHeadersShown() ? m_table->RowHeader(m_item) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
  }
  int columnIndex() const override { return m_column; }
  int rowIndex() const override { return m_item; }

  // QAccessibleActionInterface: Toggle selects the cell's row or clears it.
  QStringList actionNames() const override { return {toggleAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& action) override {
    if (action != toggleAction() || !isValid()) return;
    auto* table = const_cast<CSftTableAccessible*>(m_table);
    if (isSelected())
      table->unselectRow(m_item);
    else
      table->selectRow(m_item);
  }

 private:
  const CSftTableAccessible* m_table;
  Kind m_kind;
  int m_item;
  int m_column;
};

CSftTableAccessible::CSftTableAccessible(CSftTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}

CSftTableAccessible::~CSftTableAccessible() {
  for (QAccessible::Id id : std::as_const(m_parts)) QAccessible::deleteAccessibleInterface(id);
}

void CSftTableAccessible::InstallFactory() { InstallAccessibleFactory<CSftTableView, CSftTableAccessible>(); }

CSftTableView* CSftTableAccessible::View() const { return static_cast<CSftTableView*>(widget()); }

CSftTreeModel* CSftTableAccessible::Model() const { return View()->Tree().GetModel(); }

void* CSftTableAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface && widget()) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QString CSftTableAccessible::text(QAccessible::Text t) const {
  // The view's own name and description only: a grid is not named by a label near it.
  if (!widget()) return QString();
  if (t == QAccessible::Name) return widget()->accessibleName();
  if (t == QAccessible::Description) return widget()->accessibleDescription();
  return QAccessibleWidget::text(t);
}

bool CSftTableAccessible::RowHeadersShown() const { return widget() && !View()->verticalHeader()->isHidden(); }

std::pair<int, int> CSftTableAccessible::ItemsInView() const {
  if (!widget()) return {0, 0};
  const CSftTableView* view = View();
  const CSftTreeModel* model = Model();
  const int rows = model->GetWindowRows();
  if (rows <= 0 || model->GetColumnCount() <= 0) return {0, 0};
  const int first = view->rowAt(0);
  if (first < 0) return {0, 0};
  int last = view->rowAt(std::max(0, view->viewport()->height() - 1));
  if (last < 0) last = rows - 1;
  return {model->ToItem(first), model->ToItem(last) + 1};
}

std::pair<int, int> CSftTableAccessible::RowSpan(int item) const {
  const CSftTableView* view = View();
  const QHeaderView* rows = view->verticalHeader();
  // Every row has the same height: a row the view does not hold lies where its place in
  // the list puts it.
  const int height = rows->defaultSectionSize();
  const int top = view->viewport()->mapToGlobal(QPoint(0, 0)).y() +
                  (item - Model()->GetWindowOffset()) * height - rows->offset();
  return {top, height};
}

QModelIndex CSftTableAccessible::IndexOf(int item, int column) const {
  const CSftTreeModel* model = Model();
  const int row = model->ToRow(item);
  return row >= 0 ? model->index(row, column) : QModelIndex();
}

bool CSftTableAccessible::IsCellSelected(int item, int column) const {
  const CSftTableView* view = View();
  const QModelIndex index = IndexOf(item, column);
  if (index.isValid()) return view->selectionModel() && view->selectionModel()->isSelected(index);
  // A row the view does not hold: as the view would show it.
  const CSftTree& tree = view->Tree();
  if (!tree.IsItemSelected(item)) return false;
  return tree.IsWholeRowSelection() ||
         (item == tree.GetCaretItem() &&
          column == std::clamp(tree.GetCaretColumn(), 0, std::max(0, Model()->GetColumnCount() - 1)));
}

// --- Children: the column headers, then the rows in view --------------------------------

int CSftTableAccessible::childCount() const {
  if (!widget()) return 0;
  DropGoneParts();
  const int columns = Model()->GetColumnCount();
  const auto [first, end] = ItemsInView();
  return columns + (end - first) * ((RowHeadersShown() ? 1 : 0) + columns);
}

QAccessibleInterface* CSftTableAccessible::child(int index) const {
  if (!widget() || index < 0) return nullptr;
  const int columns = Model()->GetColumnCount();
  if (index < columns) return ColumnHeader(index);
  const int headers = RowHeadersShown() ? 1 : 0;
  const int perRow = headers + columns;
  if (perRow == 0) return nullptr;
  const auto [first, end] = ItemsInView();
  const int item = first + (index - columns) / perRow;
  const int place = (index - columns) % perRow;
  if (item >= end) return nullptr;
  return headers && place == 0 ? RowHeader(item) : Cell(item, place - headers);
}

int CSftTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* part = dynamic_cast<const CSftTablePart*>(child);
  if (!part || part->Table() != this || !widget() || !part->isValid()) return -1;
  const int columns = Model()->GetColumnCount();
  if (part->PartKind() == CSftTablePart::kColumnHeader) return part->Column();
  const int headers = RowHeadersShown() ? 1 : 0;
  if (part->PartKind() == CSftTablePart::kRowHeader && !headers) return -1;
  // A place out of view is no child.
  const auto [first, end] = ItemsInView();
  if (part->Item() < first || part->Item() >= end) return -1;
  const int row = columns + (part->Item() - first) * (headers + columns);
  return part->PartKind() == CSftTablePart::kRowHeader ? row : row + headers + part->Column();
}

QAccessibleInterface* CSftTableAccessible::childAt(int x, int y) const {
  if (!widget()) return nullptr;
  const CSftTableView* view = View();
  const QPoint global(x, y);
  const QHeaderView* columns = view->horizontalHeader();
  const QPoint inColumns = columns->mapFromGlobal(global);
  if (columns->isVisible() && columns->rect().contains(inColumns)) return ColumnHeader(columns->logicalIndexAt(inColumns));
  const QHeaderView* rows = view->verticalHeader();
  const QPoint inRows = rows->mapFromGlobal(global);
  if (rows->isVisible() && rows->rect().contains(inRows)) {
    const int row = rows->logicalIndexAt(inRows);
    return row >= 0 ? RowHeader(Model()->ToItem(row)) : nullptr;
  }
  const QPoint inView = view->viewport()->mapFromGlobal(global);
  if (!view->viewport()->rect().contains(inView)) return nullptr;
  const QModelIndex index = view->indexAt(inView);
  return index.isValid() ? Cell(Model()->ToItem(index.row()), index.column()) : nullptr;
}

QAccessibleInterface* CSftTableAccessible::focusChild() const {
  if (!widget() || !View()->selectionModel()) return nullptr;
  const QModelIndex current = View()->selectionModel()->currentIndex();
  return current.isValid() ? Cell(Model()->ToItem(current.row()), current.column()) : nullptr;
}

// --- The parts' interfaces ----------------------------------------------------------------

bool CSftTableAccessible::Holds(Kind kind, int item, int column) const {
  const CSftTreeModel* model = Model();
  const bool hasItem = item >= 0 && item < model->GetItemCount();
  const bool hasColumn = column >= 0 && column < model->GetColumnCount();
  return kind == kCell ? hasItem && hasColumn : kind == kColumnHeader ? hasColumn : hasItem;
}

QAccessibleInterface* CSftTableAccessible::Part(Kind kind, int item, int column) const {
  if (!widget() || !Holds(kind, item, column)) return nullptr;
  const quint64 key = PartKey(kind, item, column);
  if (const auto found = m_parts.constFind(key); found != m_parts.constEnd())
    return QAccessible::accessibleInterface(*found);
  if (m_parts.size() >= kMaxCachedParts) DropGoneParts();
  QAccessibleInterface* part = new CSftTablePart(this, CSftTablePart::Kind(kind), item, column);
  m_parts.insert(key, QAccessible::registerAccessibleInterface(part));
  return part;
}

QAccessibleInterface* CSftTableAccessible::Cell(int item, int column) const { return Part(kCell, item, column); }

QAccessibleInterface* CSftTableAccessible::ColumnHeader(int column) const { return Part(kColumnHeader, 0, column); }

QAccessibleInterface* CSftTableAccessible::RowHeader(int item) const { return Part(kRowHeader, item, 0); }

void CSftTableAccessible::DropGoneParts() const {
  if (!widget()) return;
  const bool crowded = m_parts.size() >= kMaxCachedParts;
  const auto [first, end] = ItemsInView();
  for (auto it = m_parts.begin(); it != m_parts.end();) {
    const auto* part = static_cast<const CSftTablePart*>(QAccessible::accessibleInterface(it.value()));
    const bool inView = part && (part->PartKind() == CSftTablePart::kColumnHeader ||
                                 (part->Item() >= first && part->Item() < end));
    if (!part || !part->isValid() || (crowded && !inView)) {
      if (part) QAccessible::deleteAccessibleInterface(it.value());
      it = m_parts.erase(it);
    } else {
      ++it;
    }
  }
}

// --- The table: a row per item ------------------------------------------------------------

int CSftTableAccessible::columnCount() const { return widget() ? Model()->GetColumnCount() : 0; }

int CSftTableAccessible::rowCount() const { return widget() ? Model()->GetItemCount() : 0; }

QAccessibleInterface* CSftTableAccessible::cellAt(int row, int column) const { return Cell(row, column); }

QString CSftTableAccessible::columnDescription(int column) const {
  return widget() ? Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

QString CSftTableAccessible::rowDescription(int row) const {
  return widget() ? Model()->ItemHeaderData(row, Qt::DisplayRole).toString() : QString();
}

bool CSftTableAccessible::isRowSelected(int row) const {
  if (!widget() || row < 0 || row >= rowCount()) return false;
  const int columns = columnCount();
  if (columns == 0) return false;
  for (int column = 0; column < columns; ++column)
    if (!IsCellSelected(row, column)) return false;
  return true;
}

QList<int> CSftTableAccessible::selectedRows() const {
  QList<int> rows;
  if (!widget() || columnCount() == 0) return rows;
  const CSftTree& tree = View()->Tree();
  const int count = tree.GetSelectedCount();
  std::vector<int> items(size_t(std::max(0, count)));
  items.resize(size_t(tree.GetSelectedItems(count, items.data())));
  for (int item : items)
    if (isRowSelected(item)) rows << item;
  return rows;
}

QList<QAccessibleInterface*> CSftTableAccessible::selectedCells() const {
  // The selected cells of the rows in view: a selection of millions of rows is not made
  // into millions of interfaces.
  QList<QAccessibleInterface*> cells;
  if (!widget()) return cells;
  const auto [first, end] = ItemsInView();
  const int columns = columnCount();
  for (int item = first; item < end; ++item)
    for (int column = 0; column < columns; ++column)
      if (IsCellSelected(item, column)) cells << Cell(item, column);
  return cells;
}

int CSftTableAccessible::selectedCellCount() const { return int(selectedCells().size()); }

QModelIndex CSftTableAccessible::HeldRow(int row) const {
  if (!widget() || row < 0 || row >= rowCount() || columnCount() == 0 || !View()->selectionModel()) return {};
  // The view selects among the rows it holds: a row of a long list is brought in first.
  if (!IndexOf(row, 0).isValid()) View()->Tree().EnsureItemVisible(row);
  return IndexOf(row, 0);
}

bool CSftTableAccessible::selectRow(int row) {
  const QModelIndex index = HeldRow(row);
  CSftTableView* view = View();
  if (!index.isValid() || view->selectionMode() == QAbstractItemView::NoSelection) return false;
  if (view->selectionMode() == QAbstractItemView::SingleSelection) view->clearSelection();
  view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  return true;
}

bool CSftTableAccessible::unselectRow(int row) {
  const QModelIndex index = HeldRow(row);
  if (!index.isValid()) return false;
  View()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  return true;
}

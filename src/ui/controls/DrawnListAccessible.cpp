#include "DrawnListAccessible.h"

#include <QWidget>
#include <algorithm>

namespace {

// One drawn item. It stands for a position in the list: when the window's items change,
// the position names whatever item is there now, as it does on the screen. In a list that
// offers its items as a table it is also the cell of its row.
class CDrawnItemAccessible : public CTableCellAccessible {
 public:
  CDrawnItemAccessible(const CDrawnListAccessible* list, int position)
      : CTableCellAccessible(list), m_list(list), m_position(position) {}

  bool isValid() const override { return m_list->HasItem(m_position); }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    if (t == QAccessible::Name) return m_list->ItemName(m_position);
    if (t == QAccessible::Description) return m_list->ItemDescription(m_position);
    return QString();
  }
  QRect rect() const override { return isValid() ? m_list->ItemRect(m_position) : QRect(); }
  QAccessible::Role role() const override { return isValid() ? QAccessible::ListItem : QAccessible::NoRole; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.multiSelectable = m_list->ItemMultiSelectable(m_position);
    s.selected = m_list->ItemSelected(m_position);
    if (!static_cast<const QWidget*>(m_list->object())->isVisible()) s.invisible = true;
    // Scrolled out of the window: there, but not on the screen.
    const QWidget* area = m_list->ItemArea();
    if (!rect().intersects(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()))) s.offscreen = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableCellInterface && m_list->IsVirtualList())
      return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
  }

  // QAccessibleTableCellInterface: the cell of the item's row in the list's one column.
  bool isSelected() const override { return isValid() && m_list->ItemSelected(m_position); }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return 0; }
  int rowIndex() const override { return m_position; }

 private:
  const CDrawnListAccessible* m_list;
  int m_position;
};

}  // namespace

CDrawnListAccessible::CDrawnListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}

CDrawnListAccessible::~CDrawnListAccessible() {
  for (QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
}

void* CDrawnListAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface && widget() && IsVirtualList())
    return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

bool CDrawnListAccessible::HasItem(int position) const {
  return widget() && position >= 0 && position < ItemCount();
}

std::pair<int, int> CDrawnListAccessible::ChildRange(int count) const {
  const std::optional<std::pair<int, int>> view = ItemsInView();
  if (!view) return {0, count};
  const int first = std::clamp(view->first, 0, count);
  return {first, std::clamp(view->second, first, count)};
}

int CDrawnListAccessible::childCount() const {
  const int count = widget() ? ItemCount() : 0;
  DropGoneItems(count);
  if (count == 0) return 0;
  const auto [first, end] = ChildRange(count);
  return end - first;
}

QAccessibleInterface* CDrawnListAccessible::child(int index) const {
  const int count = widget() ? ItemCount() : 0;
  if (index < 0 || index >= count) return nullptr;
  const auto [first, end] = ChildRange(count);
  return index < end - first ? Item(first + index) : nullptr;
}

QAccessibleInterface* CDrawnListAccessible::Item(int position) const {
  const int count = widget() ? ItemCount() : 0;
  DropGoneItems(count);
  if (position < 0 || position >= count) return nullptr;
  if (const auto found = m_items.constFind(position); found != m_items.constEnd())
    return QAccessible::accessibleInterface(*found);
  QAccessibleInterface* item = new CDrawnItemAccessible(this, position);
  m_items.insert(position, QAccessible::registerAccessibleInterface(item));
  return item;
}

int CDrawnListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this || !widget()) return -1;
  for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
    if (QAccessible::accessibleInterface(it.value()) != child) continue;
    // An item out of view is no child of a list that lists the items in view only.
    const auto [first, end] = ChildRange(ItemCount());
    return it.key() >= first && it.key() < end ? it.key() - first : -1;
  }
  return -1;
}

QAccessibleInterface* CDrawnListAccessible::childAt(int x, int y) const {
  if (!widget()) return nullptr;
  const int position = ItemAt(QPoint(x, y));
  if (position < 0) return nullptr;
  const auto [first, end] = ChildRange(ItemCount());
  return position >= first && position < end ? Item(position) : nullptr;
}

void CDrawnListAccessible::DropGoneItems(int count) const {
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (it.key() >= count) {
      QAccessible::deleteAccessibleInterface(it.value());
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
}

// --- The items by position, as a table of one column -------------------------------------

int CDrawnListAccessible::columnCount() const { return 1; }

int CDrawnListAccessible::rowCount() const { return widget() ? ItemCount() : 0; }

QAccessibleInterface* CDrawnListAccessible::cellAt(int row, int column) const {
  return column == 0 ? Item(row) : nullptr;
}

QList<int> CDrawnListAccessible::selectedRows() const {
  QList<int> rows;
  const int count = rowCount();
  for (int position = 0; position < count; ++position)
    if (ItemSelected(position)) rows << position;
  return rows;
}

int CDrawnListAccessible::selectedCellCount() const { return selectedRowCount(); }

QList<QAccessibleInterface*> CDrawnListAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows()) cells << Item(row);
  return cells;
}

bool CDrawnListAccessible::isRowSelected(int row) const { return row >= 0 && row < rowCount() && ItemSelected(row); }

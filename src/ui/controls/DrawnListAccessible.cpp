#include "DrawnListAccessible.h"

#include <QWidget>

namespace {

// One drawn item. It stands for a position in the list: when the window's items change,
// the position names whatever item is there now, as it does on the screen.
class CDrawnItemAccessible : public QAccessibleInterface {
 public:
  CDrawnItemAccessible(const CDrawnListAccessible* list, int position) : m_list(list), m_position(position) {}

  bool isValid() const override { return m_list->HasItem(m_position); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list->window(); }
  QAccessibleInterface* parent() const override { return const_cast<CDrawnListAccessible*>(m_list); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    if (t == QAccessible::Name) return m_list->ItemName(m_position);
    if (t == QAccessible::Description) return m_list->ItemDescription(m_position);
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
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

 private:
  const CDrawnListAccessible* m_list;
  int m_position;
};

}  // namespace

CDrawnListAccessible::CDrawnListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}

CDrawnListAccessible::~CDrawnListAccessible() {
  for (QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
}

bool CDrawnListAccessible::HasItem(int position) const {
  return widget() && position >= 0 && position < ItemCount();
}

int CDrawnListAccessible::childCount() const {
  const int count = widget() ? ItemCount() : 0;
  DropGoneItems(count);
  return count;
}

QAccessibleInterface* CDrawnListAccessible::child(int index) const {
  const int count = childCount();
  if (index < 0 || index >= count) return nullptr;
  if (const auto found = m_items.constFind(index); found != m_items.constEnd())
    return QAccessible::accessibleInterface(*found);
  QAccessibleInterface* item = new CDrawnItemAccessible(this, index);
  m_items.insert(index, QAccessible::registerAccessibleInterface(item));
  return item;
}

int CDrawnListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
    if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
  return -1;
}

QAccessibleInterface* CDrawnListAccessible::childAt(int x, int y) const {
  if (!widget()) return nullptr;
  const int position = ItemAt(QPoint(x, y));
  return position < 0 ? nullptr : child(position);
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

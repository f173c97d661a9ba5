#include "SlotCanvasAccessible.h"

#include <algorithm>

#include "SlotDisplayDlg.h"

namespace {

// One drawn element. It stands for a position in the element list: after a rebuild the
// position names whatever element is there now.
class CSlotElementAccessible : public QAccessibleInterface {
 public:
  CSlotElementAccessible(const CSlotCanvasAccessible* list, int position) : m_list(list), m_position(position) {}

  bool isValid() const override { return m_list->ElementAt(m_position) != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list->window(); }
  QAccessibleInterface* parent() const override { return const_cast<CSlotCanvasAccessible*>(m_list); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const CSlotDisplayElement* element = m_list->ElementAt(m_position);
    const CSlotDisplayDlg* display = m_list->Display();
    if (!element || !display) return QString();
    if (t == QAccessible::Name) return display->GetElementName(element);
    if (t == QAccessible::Description) return display->GetStatusText(element);
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const CSlotDisplayElement* element = m_list->ElementAt(m_position);
    const CSlotCanvasWnd* canvas = m_list->Canvas();
    if (!element || !canvas) return QRect();
    const QRect r = m_list->Display()->CanvasRect(element);
    return QRect(canvas->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    const CSlotDisplayElement* element = m_list->ElementAt(m_position);
    return element ? QAccessible::ListItem : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const CSlotDisplayElement* element = m_list->ElementAt(m_position);
    const CSlotCanvasWnd* canvas = m_list->Canvas();
    if (!element || !canvas) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.multiSelectable = element->m_kind == CSlotDisplayElement::kSlot;
    s.selected = element->m_selected;
    if (!canvas->isVisible()) s.invisible = true;
    // Scrolled out of the canvas: there, but not on the screen.
    if (!m_list->Display()->CanvasRect(element).intersects(canvas->rect())) s.offscreen = true;
    return s;
  }

 private:
  const CSlotCanvasAccessible* m_list;
  int m_position;
};

QAccessibleInterface* SlotCanvasFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("CSlotCanvasWnd") && object && object->isWidgetType())
    return new CSlotCanvasAccessible(static_cast<CSlotCanvasWnd*>(object));
  return nullptr;
}

}  // namespace

CSlotCanvasAccessible::CSlotCanvasAccessible(CSlotCanvasWnd* canvas) : QAccessibleWidget(canvas, QAccessible::List) {}

CSlotCanvasAccessible::~CSlotCanvasAccessible() {
  for (QAccessible::Id id : std::as_const(m_items)) QAccessible::deleteAccessibleInterface(id);
}

void CSlotCanvasAccessible::InstallFactory() {
  static const bool installed = (QAccessible::installFactory(&SlotCanvasFactory), true);
  Q_UNUSED(installed)
}

CSlotCanvasWnd* CSlotCanvasAccessible::Canvas() const { return static_cast<CSlotCanvasWnd*>(widget()); }

CSlotDisplayDlg* CSlotCanvasAccessible::Display() const {
  const CSlotCanvasWnd* canvas = Canvas();
  return canvas ? canvas->GetOwner() : nullptr;
}

CSlotDisplayElement* CSlotCanvasAccessible::ElementAt(int position) const {
  const CSlotDisplayDlg* display = Display();
  if (!display || position < 0) return nullptr;
  const std::vector<CSlotDisplayElement*> elements = display->GetElements();
  return position < int(elements.size()) ? elements[size_t(position)] : nullptr;
}

int CSlotCanvasAccessible::childCount() const {
  const CSlotDisplayDlg* display = Display();
  const int count = display ? int(display->GetElements().size()) : 0;
  DropGoneItems(count);
  return count;
}

QAccessibleInterface* CSlotCanvasAccessible::child(int index) const {
  const int count = childCount();
  if (index < 0 || index >= count) return nullptr;
  if (const auto found = m_items.constFind(index); found != m_items.constEnd())
    return QAccessible::accessibleInterface(*found);
  QAccessibleInterface* item = new CSlotElementAccessible(this, index);
  m_items.insert(index, QAccessible::registerAccessibleInterface(item));
  return item;
}

int CSlotCanvasAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
    if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
  return -1;
}

QAccessibleInterface* CSlotCanvasAccessible::childAt(int x, int y) const {
  const CSlotCanvasWnd* canvas = Canvas();
  const CSlotDisplayDlg* display = Display();
  if (!canvas || !display) return nullptr;
  const QPoint local = canvas->mapFromGlobal(QPoint(x, y));
  if (!canvas->rect().contains(local)) return nullptr;
  const CSlotDisplayElement* hit = display->HitTest(local + QPoint(display->GetScrollPos(), 0));
  if (!hit) return nullptr;
  const std::vector<CSlotDisplayElement*> elements = display->GetElements();
  const auto at = std::find(elements.begin(), elements.end(), hit);
  return at == elements.end() ? nullptr : child(int(at - elements.begin()));
}

void CSlotCanvasAccessible::DropGoneItems(int count) const {
  for (auto it = m_items.begin(); it != m_items.end();) {
    if (it.key() >= count) {
      QAccessible::deleteAccessibleInterface(it.value());
      it = m_items.erase(it);
    } else {
      ++it;
    }
  }
}

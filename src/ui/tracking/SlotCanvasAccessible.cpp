#include "SlotCanvasAccessible.h"

#include <algorithm>

#include "SlotDisplayDlg.h"

CSlotCanvasAccessible::CSlotCanvasAccessible(CSlotCanvasWnd* canvas) : CDrawnListAccessible(canvas) {}

void CSlotCanvasAccessible::InstallFactory() { InstallAccessibleFactory<CSlotCanvasWnd, CSlotCanvasAccessible>(); }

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

int CSlotCanvasAccessible::ItemCount() const {
  const CSlotDisplayDlg* display = Display();
  return display ? int(display->GetElements().size()) : 0;
}

QString CSlotCanvasAccessible::ItemName(int position) const { return Display()->GetElementName(ElementAt(position)); }

QString CSlotCanvasAccessible::ItemDescription(int position) const {
  return Display()->GetStatusText(ElementAt(position));
}

QRect CSlotCanvasAccessible::ItemRect(int position) const {
  const QRect r = Display()->CanvasRect(ElementAt(position));
  return QRect(Canvas()->mapToGlobal(r.topLeft()), r.size());
}

bool CSlotCanvasAccessible::ItemSelected(int position) const { return ElementAt(position)->m_selected; }

bool CSlotCanvasAccessible::ItemMultiSelectable(int position) const {
  return ElementAt(position)->m_kind == CSlotDisplayElement::kSlot;
}

int CSlotCanvasAccessible::ItemAt(const QPoint& global) const {
  const CSlotCanvasWnd* canvas = Canvas();
  const CSlotDisplayDlg* display = Display();
  if (!display) return -1;
  const QPoint local = canvas->mapFromGlobal(global);
  if (!canvas->rect().contains(local)) return -1;
  const CSlotDisplayElement* hit = display->HitTest(local + QPoint(display->GetScrollPos(), 0));
  if (!hit) return -1;
  const std::vector<CSlotDisplayElement*> elements = display->GetElements();
  const auto at = std::find(elements.begin(), elements.end(), hit);
  return at == elements.end() ? -1 : int(at - elements.begin());
}

#pragma once
// The slot display's canvas on the accessibility bus: a list named "Slot Display" whose
// items are the drawn elements in the order the mouse finds them (the cycle marker, each
// slot followed by its devices, then the controllers). Each item is named as the operator
// reads the element ("Slot 3", "Diverter", "Camera 1", "Controller 1"), described by the
// text the status bar shows for it, placed where it is drawn, and selected as its slot is.
#include <QAccessibleWidget>
#include <QHash>

class CSlotCanvasWnd;
class CSlotDisplayDlg;
class CSlotDisplayElement;

class CSlotCanvasAccessible : public QAccessibleWidget {
 public:
  explicit CSlotCanvasAccessible(CSlotCanvasWnd* canvas);
  ~CSlotCanvasAccessible() override;

  // Makes Qt use this interface for every slot display canvas (once per process).
  static void InstallFactory();

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  CSlotCanvasWnd* Canvas() const;
  CSlotDisplayDlg* Display() const;
  // The element at that position of the list now (null when there is none).
  CSlotDisplayElement* ElementAt(int position) const;

 private:
  // Interfaces of positions beyond the element count leave the cache.
  void DropGoneItems(int count) const;

  mutable QHash<int, QAccessible::Id> m_items;  // position -> registered interface
};

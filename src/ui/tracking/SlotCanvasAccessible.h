#pragma once
// The slot display's canvas on the accessibility bus: a list named "Slot Display" whose
// items are the drawn elements in the order the mouse finds them (the cycle marker, each
// slot followed by its devices, then the controllers). Each item is named as the operator
// reads the element ("Slot 3", "Diverter", "Camera 1", "Controller 1"), described by the
// text the status bar shows for it, placed where it is drawn, and selected as its slot is.
// An item stands for a position in the element list: after a rebuild the position names
// whatever element is there now.
#include "ui/controls/DrawnListAccessible.h"

class CSlotCanvasWnd;
class CSlotDisplayDlg;
class CSlotDisplayElement;

class CSlotCanvasAccessible : public CDrawnListAccessible {
 public:
  explicit CSlotCanvasAccessible(CSlotCanvasWnd* canvas);

  // Makes Qt use this interface for every slot display canvas (once per process).
  static void InstallFactory();

  int ItemCount() const override;
  QString ItemName(int position) const override;
  QString ItemDescription(int position) const override;
  QRect ItemRect(int position) const override;
  bool ItemSelected(int position) const override;
  // Only slots are selected together; a device or controller is selected alone.
  bool ItemMultiSelectable(int position) const override;
  int ItemAt(const QPoint& global) const override;

  CSlotCanvasWnd* Canvas() const;
  CSlotDisplayDlg* Display() const;
  // The element at that position of the list now (null when there is none).
  CSlotDisplayElement* ElementAt(int position) const;
};

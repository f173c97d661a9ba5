#pragma once
// The chevron drop-down of the toolbar band: a menu-like pop-up listing a copy of every
// button that the band clips (separators and hidden buttons left out). It is built on QMenu,
// which gives the menu behaviour: no activation, the hot item under the mouse, Up/Down with
// wrapping, Return, Escape and Alt, and closing on a click elsewhere. A chosen button's
// command goes to the toolbar as if its own button had been clicked.
#include <QPointer>
#include <QRect>

class CToolBarEx;
class QMenu;

class CToolBarPopup {
 public:
  explicit CToolBarPopup(CToolBarEx* owner);
  ~CToolBarPopup();

  // Builds the pop-up's menu (null when the band clips no button). The menu stays owned
  // by this object.
  QMenu* BuildMenu();
  // Shows the pop-up at the point (its top-left), kept clear of the exclusion rectangle,
  // and returns after it closed; false when there was nothing to show.
  bool ShowPopup(const QPoint& point, const QRect& exclusion);

  // Where a pop-up of the size opens: top-left at the point, moved inside the desktop and,
  // when it then overlaps the exclusion rectangle, below it or, when that does not fit,
  // above it (the smaller move wins when both fit, the lower one on a tie).
  static QRect PositionPopup(const QSize& size, const QPoint& point, const QRect& exclusion, const QRect& desktop);

 private:
  CToolBarEx* m_owner;
  QMenu* m_menu = nullptr;
};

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

// The way a chevron pop-up opens: sliding downwards when it stands below its chevron, upwards
// when it had to go above it.
enum class PopupSlide { Down, Up };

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
  // slide, when given, receives the direction the pop-up opens in.
  static QRect PositionPopup(const QSize& size, const QPoint& point, const QRect& exclusion, const QRect& desktop,
                             PopupSlide* slide = nullptr);
  // The part of a pop-up of the size that shows at the progress (0 to 1) of its slide: a band
  // along the edge it slides from (the top for a downward slide, the bottom for an upward one).
  static QRect SlideMask(const QSize& size, PopupSlide slide, double progress);
  // Opens the menu at the point. While the desktop animates menus, the pop-up slides open in
  // the direction over 200 ms (or fades in while menus fade); otherwise it shows at once.
  // Modal: returns after the menu closed.
  static void OpenMenu(QMenu* menu, const QPoint& at, PopupSlide slide, bool modal);

 private:
  CToolBarEx* m_owner;
  QMenu* m_menu = nullptr;
};

#pragma once
// The main frame's menu as a band of the rebar: one button per top-level item of the frame's
// menu (QMenuBar gives the keyboard menu mode, Alt and F10, mnemonics and moving between
// pop-ups). The band may clip the bar; the band's chevron then opens a pop-up holding the
// clipped items.
#include <QMenuBar>
#include <QPointer>

#include "SizableReBar.h"

class CMenuBar : public QMenuBar, public IReBarBandChild {
  Q_OBJECT
 public:
  static constexpr int kFirstPopupCommand = 65001;

  explicit CMenuBar(QWidget* parent = nullptr);

  // Shows the top-level items of the menu (its actions: popups, commands and separators).
  bool SetMenu(QMenu* menu);
  QMenu* GetMenu() const { return m_menu; }
  // Whether the item at the position lies (partly) outside the band's visible width.
  bool IsButtonClipped(int position) const;
  // The chevron pop-up's menu: the clipped top-level items, no leading separator.
  QMenu* BuildChevronMenu(QWidget* parent = nullptr) const;

  // IReBarBandChild
  void OnReBarChevronPushed(const QRect& chevronRect, int value) override;
  int IdealWidth() const override;
  int MinimumBandHeight() const override;

 private:
  QPointer<QMenu> m_menu;
};

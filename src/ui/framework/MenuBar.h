#pragma once
// The main frame's menu as a band of the rebar: one button per top-level item of the frame's
// menu (QMenuBar gives the keyboard menu mode and moving between pop-ups; Alt, F10 and the
// items' mnemonics typed in the frame are followed here). The band may clip the bar; the
// band's chevron then opens a pop-up holding the clipped items.
#include <QMenuBar>
#include <QPointer>

#include "SizableReBar.h"

class CMenuBar : public QMenuBar, public IReBarBandChild {
  Q_OBJECT
 public:
  static constexpr int kFirstPopupCommand = 65001;

  explicit CMenuBar(QWidget* parent = nullptr);
  ~CMenuBar() override;

  // Shows the top-level items of the menu (its actions: popups, commands and separators).
  bool SetMenu(QMenu* menu);
  QMenu* GetMenu() const { return m_menu; }
  // Whether the item at the position lies (partly) outside the band's visible width.
  bool IsButtonClipped(int position) const;
  // The chevron pop-up's menu: the clipped top-level items, no leading separator.
  QMenu* BuildChevronMenu(QWidget* parent = nullptr) const;

  // Alt (or F10) pressed and released alone: when the band clips the first item, the chevron
  // pop-up opens instead of the keyboard menu mode; true then. False leaves the key to the
  // bar's own menu mode.
  bool OnFrameSysCommand();
  // Alt with a character: when the item with that mnemonic is clipped, the chevron pop-up
  // opens with that item's submenu open inside it; true then. False leaves the key to the bar.
  bool OnFrameMenuChar(QChar character);
  // Alt with a character typed in the bar's window: the item with that mnemonic opens with
  // its first item selected, inside the chevron pop-up when the band clips it; true then.
  // False (no such item, or one without a submenu) leaves the key to the application.
  bool OnFrameMnemonic(QChar character);
  // Opens the chevron pop-up of the bar's band; index: the item whose submenu opens inside it
  // at once (-1 none).
  void PushChevron(int index);
  // Shows the chevron pop-up below the exclusion rectangle (global coordinates).
  void ShowChevronMenu(const QRect& exclusion, int index);
  // The chevron pop-up while it is open.
  QMenu* GetChevronMenu() const { return m_chevron; }
  // Position of the item whose text has the character as mnemonic (-1 none), and the
  // mnemonic of a text: the character after the first single '&' ("&&" is a plain '&').
  int FindMnemonicItem(QChar character) const;
  static QChar MnemonicOf(const QString& text);

  // IReBarBandChild
  void OnReBarChevronPushed(const QRect& chevronRect, int value) override;
  int IdealWidth() const override;
  int MinimumBandHeight() const override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  bool event(QEvent* event) override;

 private:
  friend class CMenuBarKeyWatcher;
  void AddClippedItems(QMenu* popup) const;
  // The keyboard menu mode: the first item hot, the keys moving between the items.
  void EnterMenuMode();
  // Follows the frame's keys for a lone Alt, F10 and Alt with a mnemonic; true when the key
  // was used here.
  bool HandleFrameKey(QObject* watched, QEvent* event);

  QPointer<QMenu> m_menu;
  QPointer<QMenu> m_chevron;
  QObject* m_keyWatcher;
  bool m_altAlone = false;
  int m_usedMnemonicKey = 0;  // the key of a mnemonic used here, whose key press follows
};

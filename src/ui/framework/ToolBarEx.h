#pragma once
// The toolbar of the main frame's toolbar band: a stored list of every available button
// (each initially visible or not), three image sets (normal, hot, disabled) in a small and a
// large size, three text options and two icon options, customisation with Reset, tooltips
// only where no text is shown, a chevron pop-up for the buttons the band clips, and the
// button layout with both options saved as one binary value.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QToolBar>

#include "SizableReBar.h"

class QAction;
class QMenu;
class QSettings;
class QToolButton;
class CCustomizeDialog;

// Button style bits of a definition.
enum : quint8 { BTNS_BUTTON = 0, BTNS_SEP = 0x1, BTNS_DROPDOWN = 0x8 };

struct ToolBarButtonDef {
  int image = -1;      // image index in the strips
  int command = 0;     // 0 for a separator
  quint8 style = BTNS_BUTTON;
  bool initiallyVisible = true;
  bool IsSeparator() const { return style & BTNS_SEP; }
};

class CToolBarEx : public QToolBar, public IReBarBandChild {
  Q_OBJECT
 public:
  static constexpr int kCustomizeCommand = 33001;
  static constexpr int kMaxTextButtonWidth = 76;

  explicit CToolBarEx(QWidget* parent = nullptr);
  ~CToolBarEx() override;

  // Bitmap ids of the small normal/hot/disabled and large normal/hot/disabled strips
  // (-1 = none for a hot or disabled set), then the default icon option.
  void SetBitmaps(int smallNormal, int smallHot, int smallDisabled, int largeNormal, int largeHot,
                  int largeDisabled, int defaultIconOption, quint32 maskColour);
  void SetButtons(const QList<ToolBarButtonDef>& definitions, int defaultTextOption);
  void SetTextOptions(int option, bool apply = true);
  int GetTextOptions() const { return m_textOption; }
  void SetIconOptions(int option, bool apply = true);
  int GetIconOptions() const { return m_iconOption; }
  QSize GetImageSize() const { return m_iconOption == 0 ? QSize(16, 16) : QSize(24, 24); }

  const QList<ToolBarButtonDef>& GetDefinitions() const { return m_defs; }
  // The command's button has a drop-down arrow.
  bool HasDropDown(int command) const;
  // The current buttons: definition indexes in toolbar order (separators included).
  const QList<int>& GetCurrentButtons() const { return m_current; }
  // Replaces the current buttons (customisation); indexes outside the definitions are dropped.
  void SetCurrentButtons(const QList<int>& definitionIndexes);
  // Back to the initially visible buttons and the default options (the dialog's Reset).
  void ResetToDefaults();

  virtual void Init() {}
  virtual bool HasTextOnRight(int command) const { Q_UNUSED(command) return true; }
  virtual bool ShouldShowTooltip(int command) const;
  virtual QString GetButtonText(int command) const;
  virtual QString GetButtonTip(int command) const { return GetButtonText(command); }
  virtual bool IsTextOptionAvailable(int option) const { Q_UNUSED(option) return true; }
  virtual bool IsIconOptionAvailable(int option) const { Q_UNUSED(option) return true; }

  // Icon of a definition's image in the current size (normal, hot = active, disabled).
  QIcon GetButtonIcon(int image) const;
  // The action of a command (null when the command has no definition).
  QAction* GetCommandAction(int command) const { return m_actions.value(command); }
  // The drop-down menu shown by a drop-down button's arrow.
  void SetDropDownMenu(int command, QMenu* menu);

  // Saved state: 8 bytes (text option, icon option, 32-bit little-endian), then one
  // 32-bit little-endian command id per current button, -1 for a separator.
  QByteArray SaveStateData() const;
  // Applies a saved value. A value shorter than 8 bytes, not a whole number of records or
  // with a text option outside 0..2 is refused (false, nothing changed, a log line).
  bool RestoreStateData(const QByteArray& data);
  void LoadState(QSettings& settings, const QString& section);
  void SaveState(QSettings& settings, const QString& section) const;

  // Opens the customisation dialog (modal) and returns when it closes.
  void Customize();
  CCustomizeDialog* GetOpenCustomizeDialog() const { return m_customizeDialog; }
  bool IsAdjustable() const { return m_adjustable; }
  void SetAdjustable(bool adjustable) { m_adjustable = adjustable; }

  // The buttons the band clips (their actions, in order, without separators).
  QList<QAction*> GetClippedActions() const;

  // The prompt a button passed on to the status bar as the pointer came onto it, while
  // that button may still be under the pointer (empty otherwise).
  QString GetShownButtonTip() const { return m_shownTip; }
  // Says ButtonTipGone when the button whose prompt was passed on is no longer under the
  // pointer: hidden, gone, moved or shrunk away from it, its window blocked by a modal
  // window or covered by a pop-up, or the pointer elsewhere. Qt takes the prompt back only
  // when a Leave reaches the button, and a pointer that left while a pop-up or a grab had
  // it never sends one; the frame calls this as it updates its commands.
  void CheckButtonTip();

  // IReBarBandChild
  void OnReBarChevronPushed(const QRect& chevronRect, int value) override;
  void OnReBarContextMenu(QMenu* menu) override;
  void OnReBarCommand(int command) override;
  int IdealWidth() const override;
  int MinimumBandHeight() const override;

 signals:
  void CommandTriggered(int command);
  void ToolbarChanged();
  // A button passed its prompt on to the status bar (the pointer came onto it).
  void ButtonTipShown(const QString& tip);
  // The button whose prompt was passed on is no longer under the pointer.
  void ButtonTipGone(const QString& tip);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReloadButtons();
  void UpdateBandSize();
  QImage StripFor(int id) const;
  // Follows the status-tip events passing through a button (see CheckButtonTip).
  void FollowButtonTip(QToolButton* button, const QString& tip);
  bool IsUnderPointer(const QToolButton* button) const;

  QList<ToolBarButtonDef> m_defs;
  QList<int> m_current;
  QHash<int, QAction*> m_actions;
  QHash<int, QMenu*> m_dropDownMenus;
  int m_textOption = -1;
  int m_iconOption = -1;
  int m_defaultTextOption = 1;
  int m_defaultIconOption = 0;
  int m_bitmaps[6] = {-1, -1, -1, -1, -1, -1};
  quint32 m_maskColour = 0xFF00FF;
  bool m_adjustable = false;
  CCustomizeDialog* m_customizeDialog = nullptr;
  // The button whose prompt was passed on, and the prompt.
  QPointer<QToolButton> m_tipButton;
  QString m_shownTip;
};

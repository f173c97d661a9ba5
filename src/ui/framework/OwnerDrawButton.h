#pragma once
// The program's own push button: an icon and a caption, a flat look that lights up under the
// mouse, six state colours, an optional check-box behaviour, an optional drop-down owner-drawn
// menu and an optional link opened on click.
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>

#include "OwnerDrawnMenu.h"

enum {
  ODB_OK = 0,
  ODB_ERR_RESOURCE = 1,
  ODB_ERR_INDEX = 3,
  ODB_ERR_POSITION = 4,
  ODB_ERR_SHADE = 5,
  ODB_ERR_PUSH_STYLE = 6,
};
enum { ODB_COLOR_HOT_BK, ODB_COLOR_HOT_TEXT, ODB_COLOR_IDLE_BK, ODB_COLOR_IDLE_TEXT, ODB_COLOR_FOCUS_BK, ODB_COLOR_FOCUS_TEXT };
// Second-icon kinds made from the first icon.
enum { ODB_ICON_NONE = 0, ODB_ICON_GREY = -2, ODB_ICON_DIMMED = -3 };

class COwnerDrawButton : public QPushButton {
  Q_OBJECT
 public:
  explicit COwnerDrawButton(const QString& caption = QString(), QWidget* parent = nullptr);
  ~COwnerDrawButton() override;

  // The first icon shows while hovered, pressed or checked; the second otherwise. The
  // second may be ODB_ICON_GREY or ODB_ICON_DIMMED (made from the first) or none.
  int SetIcons(const QPixmap& first, const QPixmap& second = QPixmap(), int secondKind = ODB_ICON_NONE);
  int SetFlat(bool flat, bool repaint = true);
  int SetDrawBorder(bool draw, bool repaint = true);
  int SetImagePosition(int position, bool repaint = true);  // 0 left, 1 above, 2 right, 3 unplaced
  int GetImagePosition() const { return m_imagePosition; }
  int SetPushOffset(int style, bool repaint = true);
  QPoint GetPushOffset() const { return m_pushOffset; }
  void ResetColors(bool repaint = true);
  int ShiftStateColor(int index, int shade, bool repaint = true);
  QRgb GetStateColor(int index) const { return index >= 0 && index < 6 ? m_colours[index] : 0; }
  void SetCheckBoxMode(bool on) { m_checkBoxMode = on; }
  void SetChecked(bool checked, bool repaint = true);
  bool IsChecked() const { return m_checked; }
  void SetTooltipText(const QString& text, bool activate = true);
  void SetLink(const QString& link);
  QString GetLink() const { return m_link; }
  // Attaches the owner-drawn menu of the template id (its first popup drops down), with the
  // images of the toolbar id (0 = none). Failure leaves no menu attached.
  int SetDropDownMenu(int menuId, int drawStyle, int toolbarId, int iconWidth, int iconHeight, QRgb maskColour,
                      bool repaint = true);
  // Called with the popup just before it opens (so the owner can enable or grey items).
  void SetDropDownCallback(std::function<void(QMenu*)> callback) { m_dropDownCallback = std::move(callback); }
  BCMenu* GetDropDownMenu() const { return m_menu.get(); }
  void SizeToContent();

  bool IsHovering() const { return m_hover; }
  bool IsMenuShowing() const { return m_menuShowing; }
  // The icon painted in the current state.
  QPixmap CurrentIcon() const;
  // Where the image goes in a rectangle, and the caption rectangle left for the text.
  QRect LayoutImage(bool hasCaption, const QRect& item, QRect& caption, bool pressed, QSize image) const;

  // Only web and mail links are opened; anything else (a program, a local file) is refused.
  static bool IsSafeLink(const QString& link);
  // Opens a link (replaceable in tests); the default opens it with the desktop's handler.
  static void SetLinkOpener(std::function<bool(const QUrl&)> opener);

  static QPixmap MakeGreyIcon(const QPixmap& icon);
  static QPixmap MakeDimmedIcon(const QPixmap& icon);

 signals:
  // A command chosen from the drop-down menu, delivered after the menu closed.
  void MenuCommand(int command);

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void changeEvent(QEvent*) override;
  void nextCheckState() override {}

 private:
  void OnClicked();
  void EndHover();
  bool DrawnPressed() const;

  QMargins m_margin{3, 3, 3, 3};
  QPoint m_pushOffset{1, 1};
  bool m_flat = true;
  bool m_hover = false;
  bool m_checkBoxMode = false;
  int m_imagePosition = 0;
  bool m_drawBorder = true;
  QRgb m_colours[6];
  bool m_menuShowing = false;
  std::unique_ptr<BCMenu> m_menu;
  bool m_checked = false;
  QString m_link;
  QPixmap m_first;
  QPixmap m_second;
  std::function<void(QMenu*)> m_dropDownCallback;
};

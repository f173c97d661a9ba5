#pragma once
// Owner-drawn pop-up menus built from the program's menu templates. Every item carries a
// record with its label, its icon and its flags; a menu is drawn in one of two styles (a
// classic style and a style with a shaded icon gutter) by a proxy style that measures and
// paints each item from its record in the menu's own font. Icons come from toolbar strips:
// each command's image is kept in an image list shared by every menu of the class, as one
// image, or, in the gutter style, as three (normal, faded, shadow).
//
// BCMenu and SefMenu are one design with separate class-wide state (images, popups, draw
// styles): images stored through one class are never seen by the other.
#include <QColor>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QSize>
#include <QString>

class QKeyEvent;
class QMenu;
class QPainter;

// Item flags kept in the records.
enum : quint32 {
  MF_BYPOSITION = 0x400,
  MF_POPUP = 0x10,
  MF_SEPARATOR = 0x800,
  MF_OWNERDRAW = 0x100,
  MF_END = 0x80,
  MF_GRAYED = 0x1,
  MF_CHECKED = 0x8,
};

struct MenuItemRecord {
  QString label;  // with "&" mnemonics and an optional tab and accelerator text
  int imageIndex = -1;
  quint32 flags = 0;
  quint32 commandId = 0;  // 0 for a separator or a popup
  QPointer<QMenu> popup;  // the menu a popup item opens
  bool synced = false;    // matched during ResyncItems
};

// Item states passed to the drawing. ODS_RADIO: the check mark of a checked item is a dot
// (the item is one of an exclusive group) rather than a tick.
enum : unsigned { ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_CHECKED = 0x8, ODS_RADIO = 0x1000 };

// The answer of FindMnemonicItem for a match: the position in the low word, "execute" above.
constexpr quint32 MNC_EXECUTE_RESULT = 0x20000;

// One item of a menu template.
struct MenuTemplateItem {
  QString label;
  quint32 command = 0;  // 0 = separator (when not a popup)
  bool popup = false;
  QList<MenuTemplateItem> children;
};

// Parses a menu template: lines `POPUP "text"` ... `END`, `MENUITEM "text", id` and
// `MENUITEM SEPARATOR`; "#" starts a comment line; "\t" in a text is a tab, "\"" a quote.
// False (with the line number in error) for a malformed template.
bool ParseMenuTemplate(const QString& text, QList<MenuTemplateItem>& items, QString* error = nullptr);

// Each channel moved toward white by the factor (0 < factor <= 1); other factors leave it.
QRgb BlendTowardWhite(QRgb colour, double factor);

// The image drawn at w x h over the button face colour (what a disabled item embosses).
QImage RenderListImage(const QImage& image, int w, int h);
// Draws the source's w x h area (from sx, sy) embossed at (x, y): its glyph (every pixel that
// is neither the button face nor the highlight colour) in the shadow colour over a copy in
// the highlight colour one pixel down and right, on the background colour.
void DrawEmbossed(QPainter& painter, int x, int y, int w, int h, const QImage& source, int sx, int sy,
                  const QColor& background);
// The tick (7 pixels wide, 3 thick, its low point at x + 2) and the radio dot (6 x 6 at x, y).
void DrawTick(QPainter& painter, int x, int y, const QColor& colour);
void DrawDot(QPainter& painter, int x, int y, const QColor& colour);

// The interface the drawing style uses to reach the menu object of a QMenu.
class IOwnerDrawnMenu {
 public:
  virtual ~IOwnerDrawnMenu() = default;
  virtual QSize MeasureItem(const MenuItemRecord& record, const QFont& font) const = 0;
  virtual void DrawItem(QPainter& painter, const QRect& rect, const MenuItemRecord& record, unsigned state,
                        const QFont& font) const = 0;
};

// Routes the measuring and painting of menu items whose QMenu belongs to an owner-drawn
// menu object to that object; everything else goes to the base style.
class COwnerDrawnMenuStyle : public QProxyStyle {
 public:
  COwnerDrawnMenuStyle();
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  static COwnerDrawnMenuStyle* Instance();
};

struct OwnerDrawnClassState {
  QList<QImage> images;      // every item icon of every menu of the class
  QList<quint32> commands;   // entry i: the command of image i
  QList<QMenu*> popups;      // every popup appended to a menu of the class
  int xpThemeStyle = 1;
  int otherStyle = 0;
  QSize imageSize;           // set by the first stored image
};

class COwnerDrawnMenuBase : public IOwnerDrawnMenu {
 public:
  COwnerDrawnMenuBase(const COwnerDrawnMenuBase&) = delete;
  COwnerDrawnMenuBase& operator=(const COwnerDrawnMenuBase&) = delete;
  ~COwnerDrawnMenuBase() override;

  // Builds the menu from the template resource ":/framework/menus/<id>.mnu" (or a path).
  bool LoadMenu(int resourceId);
  bool LoadMenu(const QString& path);
  bool LoadMenuText(const QString& templateText);
  void DestroyMenu();
  QMenu* GetMenu() const { return m_menu; }
  // The popup at a position (a menu object of the same class), null for a command.
  COwnerDrawnMenuBase* GetSubMenu(int position) const;

  const QList<MenuItemRecord*>& Items() const { return m_items; }
  bool GetItemLabel(quint32 idOrPosition, QString& label, quint32 flags) const;
  // The menu object (this or a popup below) holding the command and its position.
  COwnerDrawnMenuBase* LocateCommand(quint32 command, int& position);
  bool IsLoadedFromResource() const { return m_loadedFromResource; }

  // Appends an owner-drawn item with its record: a command (id), a separator (id 0, no
  // popup) or a popup (the popup menu given). True when the item was added.
  bool AppendOwnerDrawnItem(const QString& label, quint32 flags, quint32 command, QMenu* popup = nullptr);
  // Rebuilds the records so that record i belongs to the item at position i again: items
  // that other code inserted get records with their texts (and no icon), records whose
  // item has gone are deleted, and state bits (greyed, checked) are copied from the items.
  void ResyncItems();
  // A new record (no icon) for the item at the position, attached to it when owner-drawn.
  MenuItemRecord* ReattachRecord(int position, quint32 flags, quint32 command, const QString& label,
                                 QMenu* popup = nullptr);
  // How many items something else has put in front of the items LoadMenu built (0 when the
  // menu was not loaded or nothing matches).
  int LoadedItemOffset() const;
  // Gives the top-level popup items after the loaded-item offset their record labels again.
  void ResetTopLevelPopups();

  // The text of an item with the label (what an operator reads, and the item's accessible
  // name): the label up to its tab, without the padding that lines up the accelerators.
  // The record keeps the whole label, which is what is measured and drawn.
  static QString ItemText(const QString& label);
  // The menu object behind a QMenu of any owner-drawn class (null for another menu).
  static COwnerDrawnMenuBase* FromMenu(const QMenu* menu);
  // The keyboard answer for a character typed in the menu: the position of the first item
  // whose label holds "&" and the character (any case) | MNC_EXECUTE_RESULT; 0 for no match,
  // a null menu or flags without MF_POPUP. Resyncs the records first when they are out of step.
  static quint32 FindMnemonicItem(QChar character, quint32 flags, COwnerDrawnMenuBase* menu);
  // Resyncs the records of a popup that is about to open.
  static void RefreshPopup(COwnerDrawnMenuBase* menu);

  void SetIconSize(int width, int height) { m_iconWidth = width; m_iconHeight = height; }
  QSize GetIconSize() const { return {m_iconWidth, m_iconHeight}; }
  void SetImageMaskColour(QRgb colour) { m_maskColour = colour; m_useMaskColour = true; }
  // Gives every command of the toolbar resource that is in the menu tree its image.
  bool LoadToolbarImages(int toolbarId);
  // Gives every item of the command in the tree the image (stored in the class image list).
  // False when the command is nowhere in the tree or the image is null.
  bool SetCommandImage(quint32 command, const QImage& image);
  // The icon cells of this menu and every popup below it grow to at least w x h.
  void GrowIconCells(int w, int h);
  // Stores the image under the command in the class image list; its index or -1.
  int StoreClassImage(const QImage& image, quint32 command);
  int ClassImageIndex(quint32 command) const;
  bool HasImageTriple(int index) const;
  QImage ClassImage(int index) const;
  int ClassImageCount() const { return int(m_state.images.size()); }
  bool IsOwnPopup(const QMenu* menu) const { return menu && m_state.popups.contains(const_cast<QMenu*>(menu)); }
  bool UsesXpStyle() const;

  QSize MeasureItem(const MenuItemRecord& record, const QFont& font) const override;
  void DrawItem(QPainter& painter, const QRect& rect, const MenuItemRecord& record, unsigned state,
                const QFont& font) const override;

  // Faded and shadow copies of an icon (pixels other than transparent ones change).
  static QImage FadeImage(const QImage& image);
  static QImage ShadowImage(const QImage& image);

 protected:
  explicit COwnerDrawnMenuBase(OwnerDrawnClassState& state);
  virtual COwnerDrawnMenuBase* NewOfSameClass() const = 0;

 private:
  void PadAcceleratorLabels();
  void BuildLevel(const QList<MenuTemplateItem>& items);
  void AttachMenu(QMenu* menu);
  QAction* ActionAt(int position) const;
  MenuItemRecord* TakeUnsyncedRecord(bool popup, bool separator, quint32 command, const QMenu* popupMenu);
  // Carries out the item that FindMnemonicItem found for a key typed in the menu.
  bool HandleMnemonicKey(QKeyEvent* event);
  friend class COwnerDrawnMenuFilter;

  OwnerDrawnClassState& m_state;
  QPointer<QMenu> m_menu;
  QList<MenuItemRecord*> m_items;
  QList<COwnerDrawnMenuBase*> m_popups;  // owned, parallel to the popup items
  int m_iconWidth = 16;
  int m_iconHeight = 15;
  QRgb m_maskColour = qRgb(192, 192, 192);
  bool m_useMaskColour = false;
  bool m_loadedFromResource = false;
};

template <class Derived>
class COwnerDrawnMenuClass : public COwnerDrawnMenuBase {
 public:
  COwnerDrawnMenuClass() : COwnerDrawnMenuBase(ClassState()) {}
  static OwnerDrawnClassState& ClassState() {
    static OwnerDrawnClassState state;
    return state;
  }
  // Sets both draw styles of the class (1 = the gutter style, other values classic).
  static void SetDrawStyle(int style) {
    ClassState().xpThemeStyle = style;
    ClassState().otherStyle = style;
  }

 protected:
  COwnerDrawnMenuBase* NewOfSameClass() const override { return new Derived; }
};

class BCMenu : public COwnerDrawnMenuClass<BCMenu> {};
class SefMenu : public COwnerDrawnMenuClass<SefMenu> {};

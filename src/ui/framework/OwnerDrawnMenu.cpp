#include "OwnerDrawnMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "MenuBar.h"
#include "ToolbarResources.h"
#include "WindowHelpers.h"

#include <optional>

static void ZvInitFrameworkResources() { Q_INIT_RESOURCE(framework); }

namespace {

const char* const kRecordProperty = "zvMenuRecord";
const char* const kObjectProperty = "zvMenuObject";
constexpr int kSubmenuArrowRoom = 14;
// The width of a menu check mark, which the menu adds to every owner-drawn item.
constexpr int kCheckMarkRoom = 16;

// Reads a quoted text starting at pos (at the opening quote); false when unterminated.
bool ReadQuoted(const QString& line, int& pos, QString& out) {
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    const QChar c = line[pos];
    if (c == QLatin1Char('"')) {
      ++pos;
      return true;
    }
    if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
      const QChar n = line[++pos];
      out += n == QLatin1Char('t') ? QChar(u'\t') : n;
    } else {
      out += c;
    }
  }
  return false;
}

QColor Sys(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
  return QApplication::palette().color(group, role);
}

}  // namespace

bool ParseMenuTemplate(const QString& text, QList<MenuTemplateItem>& items, QString* error) {
  QList<QList<MenuTemplateItem>*> stack{&items};
  QList<MenuTemplateItem> parsed;
  stack[0] = &parsed;
  const QStringList lines = text.split(QLatin1Char('\n'));
  auto fail = [&](int n, const char* what) {
    if (error) *error = QStringLiteral("line %1: %2").arg(n + 1).arg(QLatin1String(what));
    return false;
  };
  for (int n = 0; n < lines.size(); ++n) {
    const QString line = lines[n].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line == QLatin1String("END")) {
      if (stack.size() < 2) return fail(n, "END without POPUP");
      stack.removeLast();
      continue;
    }
    MenuTemplateItem item;
    int pos;
    if (line.startsWith(QLatin1String("POPUP "))) {
      pos = line.indexOf(QLatin1Char('"'));
      if (pos < 0 || !ReadQuoted(line, pos, item.label) || !line.mid(pos).trimmed().isEmpty())
        return fail(n, "bad POPUP");
      item.popup = true;
      stack.last()->append(item);
      stack.append(&stack.last()->last().children);
      continue;
    }
    if (line == QLatin1String("MENUITEM SEPARATOR")) {
      stack.last()->append(item);
      continue;
    }
    if (!line.startsWith(QLatin1String("MENUITEM "))) return fail(n, "unknown statement");
    pos = line.indexOf(QLatin1Char('"'));
    if (pos < 0 || !ReadQuoted(line, pos, item.label)) return fail(n, "bad MENUITEM text");
    QString rest = line.mid(pos).trimmed();
    if (!rest.startsWith(QLatin1Char(','))) return fail(n, "MENUITEM without command");
    bool ok = false;
    const uint id = rest.mid(1).trimmed().toUInt(&ok, 0);
    if (!ok || id == 0 || id > 0xFFFF) return fail(n, "bad command id");
    item.command = id;
    stack.last()->append(item);
  }
  if (stack.size() != 1) return fail(int(lines.size()) - 1, "POPUP without END");
  items = parsed;
  return true;
}

QRgb BlendTowardWhite(QRgb colour, double factor) {
  if (!(factor > 0.0 && factor <= 1.0)) return colour;
  auto ch = [factor](int c) { return int(c + (255 - c) * factor); };
  return qRgb(ch(qRed(colour)), ch(qGreen(colour)), ch(qBlue(colour)));
}

// --- The drawing style ---------------------------------------------------------------

COwnerDrawnMenuStyle::COwnerDrawnMenuStyle() : QProxyStyle() {}

COwnerDrawnMenuStyle* COwnerDrawnMenuStyle::Instance() {
  static QPointer<COwnerDrawnMenuStyle> style;
  if (!style) {
    style = new COwnerDrawnMenuStyle;
    style->setParent(qApp);
  }
  return style;
}

namespace {
// The record and menu object behind a menu item option (by the item's rectangle or text).
bool FindRecord(const QStyleOption* option, const QWidget* widget, const MenuItemRecord*& record,
                const IOwnerDrawnMenu*& object) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!menu || !item) return false;
  object = COwnerDrawnMenuBase::FromMenu(menu);
  if (!object) return false;
  QAction* action = option->rect.isValid() ? menu->actionAt(option->rect.center()) : nullptr;
  if (!action)
    for (QAction* a : menu->actions())
      if (a->isSeparator() ? item->menuItemType == QStyleOptionMenuItem::Separator : a->text() == item->text) {
        action = a;
        break;
      }
  record = action ? static_cast<const MenuItemRecord*>(action->property(kRecordProperty).value<void*>()) : nullptr;
  // An item keeps the address of a record that a resync may have deleted since (the item was
  // taken out of the menu and put back): only a record the menu object holds is used.
  const auto* owner = static_cast<const COwnerDrawnMenuBase*>(object);
  if (record && !owner->Items().contains(const_cast<MenuItemRecord*>(record))) record = nullptr;
  return record != nullptr;
}
}  // namespace

void COwnerDrawnMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
  const MenuItemRecord* record = nullptr;
  const IOwnerDrawnMenu* object = nullptr;
  if (element == CE_MenuItem && FindRecord(option, widget, record, object)) {
    unsigned state = 0;
    if (option->state & State_Selected) state |= ODS_SELECTED;
    if (!(option->state & State_Enabled)) state |= ODS_GRAYED;
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (item && item->checked) state |= ODS_CHECKED;
    if (item && item->checkType == QStyleOptionMenuItem::Exclusive) state |= ODS_RADIO;
    object->DrawItem(*painter, option->rect, *record, state, widget->font());
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QSize COwnerDrawnMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                             const QWidget* widget) const {
  const MenuItemRecord* record = nullptr;
  const IOwnerDrawnMenu* object = nullptr;
  if (type == CT_MenuItem && FindRecord(option, widget, record, object)) {
    // As a menu adds the room of a check mark to an owner-drawn item's measured width,
    // the label never runs into the menu's right edge.
    QSize measured = object->MeasureItem(*record, widget->font());
    if (!(record->flags & MF_SEPARATOR)) measured.rwidth() += kCheckMarkRoom;
    return measured;
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// --- The menu object ---------------------------------------------------------------

COwnerDrawnMenuBase::COwnerDrawnMenuBase(OwnerDrawnClassState& state) : m_state(state) {}

COwnerDrawnMenuBase::~COwnerDrawnMenuBase() { DestroyMenu(); }

bool COwnerDrawnMenuBase::LoadMenu(int resourceId) {
  return LoadMenu(QStringLiteral(":/framework/menus/%1.mnu").arg(resourceId));
}

bool COwnerDrawnMenuBase::LoadMenu(const QString& path) {
  static const bool resourcesReady = (ZvInitFrameworkResources(), true);
  Q_UNUSED(resourcesReady)
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  return LoadMenuText(QString::fromUtf8(file.readAll()));
}

bool COwnerDrawnMenuBase::LoadMenuText(const QString& templateText) {
  QList<MenuTemplateItem> items;
  if (!ParseMenuTemplate(templateText, items)) return false;
  DestroyMenu();
  AttachMenu(new QMenu());
  BuildLevel(items);
  // The top level holds plain items.
  for (MenuItemRecord* r : m_items) r->flags = (r->flags & MF_POPUP) | MF_BYPOSITION;
  m_loadedFromResource = true;
  return true;
}

// Keys typed in an open popup of an owner-drawn menu go to FindMnemonicItem, as an owner
// window answers the menu's character messages.
class COwnerDrawnMenuFilter : public QObject {
 public:
  static COwnerDrawnMenuFilter* Instance() {
    static QPointer<COwnerDrawnMenuFilter> filter;
    if (!filter) {
      filter = new COwnerDrawnMenuFilter;
      filter->setParent(qApp);
    }
    return filter;
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* menu = qobject_cast<QMenu*>(watched);
    COwnerDrawnMenuBase* object = menu ? COwnerDrawnMenuBase::FromMenu(menu) : nullptr;
    return object && object->IsOwnPopup(menu) && object->HandleMnemonicKey(static_cast<QKeyEvent*>(event));
  }
};

void COwnerDrawnMenuBase::AttachMenu(QMenu* menu) {
  m_menu = menu;
  m_menu->setProperty(kObjectProperty, QVariant::fromValue(static_cast<void*>(this)));
  m_menu->setStyle(COwnerDrawnMenuStyle::Instance());
  m_menu->installEventFilter(COwnerDrawnMenuFilter::Instance());
  // A popup about to open gets records for whatever other code put into it meanwhile.
  QObject::connect(m_menu, &QMenu::aboutToShow, m_menu, [menu] {
    COwnerDrawnMenuBase* object = FromMenu(menu);
    if (object && object->IsOwnPopup(menu)) RefreshPopup(object);
  });
}

COwnerDrawnMenuBase* COwnerDrawnMenuBase::FromMenu(const QMenu* menu) {
  return menu ? static_cast<COwnerDrawnMenuBase*>(menu->property(kObjectProperty).value<void*>()) : nullptr;
}

void COwnerDrawnMenuBase::BuildLevel(const QList<MenuTemplateItem>& items) {
  for (const MenuTemplateItem& item : items) {
    if (item.popup) {
      COwnerDrawnMenuBase* sub = NewOfSameClass();  // constructor defaults, icon size included
      sub->AttachMenu(new QMenu(item.label));
      sub->BuildLevel(item.children);
      m_popups.append(sub);
      AppendOwnerDrawnItem(item.label, MF_POPUP, 0, sub->m_menu);
    } else {
      AppendOwnerDrawnItem(item.label, 0, item.command);
    }
  }
  PadAcceleratorLabels();
}

bool COwnerDrawnMenuBase::AppendOwnerDrawnItem(const QString& label, quint32 flags, quint32 command, QMenu* popup) {
  if (!m_menu) return false;
  if (popup) flags |= MF_POPUP;
  if (!(flags & MF_POPUP) && command == 0)
    flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
  else
    flags |= MF_OWNERDRAW;
  if ((flags & MF_POPUP) && !popup) return false;
  auto* record = new MenuItemRecord;
  record->label = label;
  record->flags = flags;
  QAction* action;
  if (flags & MF_POPUP) {
    m_state.popups.append(popup);
    record->popup = popup;
    popup->setTitle(label);
    action = m_menu->addMenu(popup);
  } else if (flags & MF_SEPARATOR) {
    action = m_menu->addSeparator();
  } else {
    record->commandId = command;
    record->imageIndex = ClassImageIndex(command);
    action = m_menu->addAction(ItemText(label));
    action->setData(command);
  }
  action->setProperty(kRecordProperty, QVariant::fromValue(static_cast<void*>(record)));
  m_items.append(record);
  if (m_loadedFromResource) ResetTopLevelPopups();
  return true;
}

int COwnerDrawnMenuBase::LoadedItemOffset() const {
  if (!m_loadedFromResource || !m_menu) return 0;
  const QList<QAction*> actions = m_menu->actions();
  for (int p = 0; p < actions.size(); ++p) {
    const QString text = actions[p]->text();
    if (text.isEmpty()) continue;
    for (int j = 0; j < m_items.size(); ++j)
      if (m_items[j]->label == text) return p >= j ? p - j : 0;
  }
  return 0;
}

void COwnerDrawnMenuBase::ResetTopLevelPopups() {
  if (!m_menu) return;
  const QList<QAction*> actions = m_menu->actions();
  for (int p = LoadedItemOffset(), i = 0; p < actions.size(); ++p, ++i) {
    if (i < m_items.size() && actions[p]->menu()) {
      m_items[i]->flags = MF_POPUP | MF_BYPOSITION;
      actions[p]->setText(m_items[i]->label);
    }
  }
}

MenuItemRecord* COwnerDrawnMenuBase::TakeUnsyncedRecord(bool popup, bool separator, quint32 command,
                                                          const QMenu* popupMenu) {
  for (MenuItemRecord* r : m_items) {
    if (r->synced) continue;
    const bool match = popup       ? (r->flags & MF_POPUP) && r->popup == popupMenu
                       : separator ? (r->flags & MF_SEPARATOR) != 0
                                   : !(r->flags & (MF_POPUP | MF_SEPARATOR)) && r->commandId == command;
    if (match) {
      r->synced = true;
      return r;
    }
  }
  return nullptr;
}

MenuItemRecord* COwnerDrawnMenuBase::ReattachRecord(int position, quint32 flags, quint32 command, const QString& label,
                                                    QMenu* popup) {
  auto* record = new MenuItemRecord;
  record->label = label;
  record->flags = flags;
  record->commandId = command;
  record->popup = popup;
  if (flags & MF_OWNERDRAW)
    if (QAction* a = ActionAt(position)) a->setProperty(kRecordProperty, QVariant::fromValue(static_cast<void*>(record)));
  return record;
}

void COwnerDrawnMenuBase::ResyncItems() {
  if (!m_menu) return;
  for (MenuItemRecord* r : m_items) r->synced = false;
  QList<MenuItemRecord*> matched;
  const QList<QAction*> actions = m_menu->actions();
  for (int i = 0; i < actions.size(); ++i) {
    QAction* a = actions[i];
    quint32 state = 0;
    if (!a->isEnabled()) state |= MF_GRAYED;
    if (a->isChecked()) state |= MF_CHECKED;
    MenuItemRecord* record;
    if (QMenu* popup = a->menu()) {
      record = TakeUnsyncedRecord(true, false, 0, popup);
      if (!record)
        record = ReattachRecord(i, state | MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, 0, a->text(), popup);
      else if (!a->text().isEmpty())
        record->label = a->text();
    } else if (a->isSeparator()) {
      record = TakeUnsyncedRecord(false, true, 0, nullptr);
      if (!record) record = ReattachRecord(i, state | MF_BYPOSITION | MF_SEPARATOR | MF_OWNERDRAW, 0, QString());
    } else {
      const quint32 id = a->data().toUInt();
      record = TakeUnsyncedRecord(false, false, id, nullptr);
      if (!record) {
        record = ReattachRecord(i, state | MF_BYPOSITION | MF_OWNERDRAW, id, a->text());
      } else {
        record->flags = state | MF_BYPOSITION | MF_OWNERDRAW;
        // A text that other code gave the item replaces the label; the item's own text
        // (the label without its accelerator) leaves the label as it is.
        if (!a->text().isEmpty() && a->text() != ItemText(record->label)) record->label = a->text();
      }
      // The item keeps the text an operator reads; the record keeps what is drawn.
      if (a->text() != ItemText(a->text())) a->setText(ItemText(a->text()));
    }
    record->synced = true;
    a->setProperty(kRecordProperty, QVariant::fromValue(static_cast<void*>(record)));
    matched.append(record);
  }
  // Records taken in this pass are marked; the others belong to items that have gone.
  for (MenuItemRecord* r : m_items)
    if (!matched.contains(r)) delete r;
  m_items = matched;
}

void COwnerDrawnMenuBase::RefreshPopup(COwnerDrawnMenuBase* menu) {
  if (menu) menu->ResyncItems();
}

quint32 COwnerDrawnMenuBase::FindMnemonicItem(QChar character, quint32 flags, COwnerDrawnMenuBase* menu) {
  if (!menu || !menu->m_menu || !(flags & MF_POPUP)) return 0;
  const QChar key = character.toLower();
  if (menu->m_menu->actions().size() != menu->m_items.size()) menu->ResyncItems();
  for (int position = 0; position < menu->m_items.size(); ++position) {
    QString label;
    // The label's mnemonic ("&&" is a plain ampersand, not one).
    if (menu->GetItemLabel(quint32(position), label, MF_BYPOSITION) && !key.isNull() &&
        CMenuBar::MnemonicOf(label).toLower() == key)
      return quint32(position) | MNC_EXECUTE_RESULT;
  }
  return 0;
}

bool COwnerDrawnMenuBase::HandleMnemonicKey(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  if (text.size() != 1 || !text[0].isPrint() || text[0].isSpace()) return false;
  const quint32 result = FindMnemonicItem(text[0], MF_POPUP, this);
  if (!(result & MNC_EXECUTE_RESULT)) return false;
  QAction* action = ActionAt(int(result & 0xFFFF));
  if (!action) return false;
  if (action->isEnabled()) {
    // As if the item had been chosen with the keyboard: a command runs and the menus close,
    // a popup opens with its first item selected.
    m_menu->setActiveAction(action);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_menu, &enter);
  }
  return true;
}

void COwnerDrawnMenuBase::PadAcceleratorLabels() {
  // Measured in the font the items are drawn in.
  const QFontMetrics fm(m_menu->font());
  int w = 0;
  for (const MenuItemRecord* r : m_items) {
    const int tab = r->label.indexOf(QLatin1Char('\t'));
    w = qMax(w, fm.horizontalAdvance((tab >= 0 ? r->label.left(tab) : r->label) + QLatin1Char(' ')));
  }
  for (int i = 0; i < m_items.size(); ++i) {
    MenuItemRecord* r = m_items[i];
    const int tab = r->label.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    QString head = r->label.left(tab);
    while (fm.horizontalAdvance(head) < w) head += QLatin1Char(' ');
    r->label = head + r->label.mid(tab);
  }
}

QString COwnerDrawnMenuBase::ItemText(const QString& label) {
  const int tab = label.indexOf(QLatin1Char('\t'));
  QString text = tab >= 0 ? label.left(tab) : label;
  while (text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

QAction* COwnerDrawnMenuBase::ActionAt(int position) const {
  const QList<QAction*> actions = m_menu ? m_menu->actions() : QList<QAction*>();
  return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

void COwnerDrawnMenuBase::DestroyMenu() {
  if (m_menu) m_state.popups.removeAll(m_menu.data());
  for (int i = int(m_popups.size()) - 1; i >= 0; --i) {
    if (m_popups[i]->m_menu) m_state.popups.removeAll(m_popups[i]->m_menu.data());
    delete m_popups[i];
  }
  m_popups.clear();
  // Popups that other code appended are not this menu's; they leave the class list.
  for (MenuItemRecord* r : m_items)
    if (r->popup) m_state.popups.removeAll(r->popup.data());
  qDeleteAll(m_items);
  m_items.clear();
  delete m_menu.data();
  m_menu = nullptr;
}

COwnerDrawnMenuBase* COwnerDrawnMenuBase::GetSubMenu(int position) const {
  QAction* action = ActionAt(position);
  QMenu* popup = action ? action->menu() : nullptr;
  if (!popup) return nullptr;
  for (COwnerDrawnMenuBase* sub : m_popups)
    if (sub->m_menu == popup) return sub;
  return nullptr;
}

bool COwnerDrawnMenuBase::GetItemLabel(quint32 idOrPosition, QString& label, quint32 flags) const {
  if (flags & MF_BYPOSITION) {
    if (idOrPosition >= quint32(m_items.size())) return false;
    label = m_items[int(idOrPosition)]->label;
    return true;
  }
  int position = -1;
  auto* self = const_cast<COwnerDrawnMenuBase*>(this);
  COwnerDrawnMenuBase* holder = self->LocateCommand(idOrPosition, position);
  if (!holder) return false;
  return holder->GetItemLabel(quint32(position), label, MF_BYPOSITION);
}

COwnerDrawnMenuBase* COwnerDrawnMenuBase::LocateCommand(quint32 command, int& position) {
  position = -1;
  if (command == 0 || !m_menu) return nullptr;
  const QList<QAction*> actions = m_menu->actions();
  for (int i = 0; i < actions.size(); ++i) {
    if (actions[i]->menu()) {
      if (COwnerDrawnMenuBase* sub = GetSubMenu(i))
        if (COwnerDrawnMenuBase* found = sub->LocateCommand(command, position)) return found;
    } else if (!actions[i]->isSeparator() && actions[i]->data().toUInt() == command) {
      position = i;
      return this;
    }
  }
  position = -1;
  return nullptr;
}

// --- Icons -----------------------------------------------------------------------

bool COwnerDrawnMenuBase::UsesXpStyle() const {
  // The desktop's theme counts as the visual theme, so the theme style is in force.
  return m_state.xpThemeStyle == 1;
}

int COwnerDrawnMenuBase::ClassImageIndex(quint32 command) const { return int(m_state.commands.indexOf(command)); }

bool COwnerDrawnMenuBase::HasImageTriple(int index) const {
  const auto& c = m_state.commands;
  return index >= 0 && index + 2 < c.size() && c[index] == c[index + 1] && c[index] == c[index + 2];
}

QImage COwnerDrawnMenuBase::ClassImage(int index) const {
  return index >= 0 && index < m_state.images.size() ? m_state.images[index] : QImage();
}

QImage COwnerDrawnMenuBase::FadeImage(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (qAlpha(line[x]) != 0) line[x] = (BlendTowardWhite(line[x], 0.3) & 0xFFFFFF) | (line[x] & 0xFF000000u);
  }
  return out;
}

QImage COwnerDrawnMenuBase::ShadowImage(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb shadow = Sys(QPalette::Dark).rgb();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (qAlpha(line[x]) != 0) line[x] = (shadow & 0xFFFFFF) | (line[x] & 0xFF000000u);
  }
  return out;
}

int COwnerDrawnMenuBase::StoreClassImage(const QImage& image, quint32 command) {
  if (image.isNull()) return -1;
  if (m_state.imageSize.isEmpty()) m_state.imageSize = QSize(m_iconWidth, m_iconHeight);
  const QImage icon = image.convertToFormat(QImage::Format_ARGB32);
  const bool xp = UsesXpStyle();
  const int n = int(m_state.commands.size());
  const int pos = int(m_state.commands.indexOf(command));
  if (pos < 0) {
    m_state.images.append(icon);
    m_state.commands.append(command);
    if (xp) {
      m_state.images.append(FadeImage(icon));
      m_state.images.append(ShadowImage(icon));
      m_state.commands.append(command);
      m_state.commands.append(command);
    }
    return n;
  }
  m_state.images[pos] = icon;
  if (xp && HasImageTriple(pos)) {
    m_state.images[pos + 1] = FadeImage(icon);
    m_state.images[pos + 2] = ShadowImage(icon);
  }
  return pos;
}

void COwnerDrawnMenuBase::GrowIconCells(int w, int h) {
  QList<COwnerDrawnMenuBase*> levels{this};
  for (int k = 0; k < levels.size(); ++k) {
    COwnerDrawnMenuBase* m = levels[k];
    m->m_iconWidth = qMax(m->m_iconWidth, w);
    m->m_iconHeight = qMax(m->m_iconHeight, h);
    levels += m->m_popups;
  }
}

bool COwnerDrawnMenuBase::SetCommandImage(quint32 command, const QImage& image) {
  int position = -1;
  if (image.isNull() || !LocateCommand(command, position)) return false;
  const int index = StoreClassImage(image, command);
  // Every record of the command in the tree takes the image.
  QList<COwnerDrawnMenuBase*> pending{this};
  while (!pending.isEmpty()) {
    COwnerDrawnMenuBase* m = pending.takeFirst();
    for (int i = 0; i < m->m_items.size(); ++i) {
      MenuItemRecord* r = m->m_items[i];
      if (r->flags & MF_POPUP) {
        if (COwnerDrawnMenuBase* sub = m->GetSubMenu(i)) pending.append(sub);
      } else if (!(r->flags & MF_SEPARATOR) && r->commandId == command) {
        r->imageIndex = index;
        r->flags = (r->flags & ~quint32(MF_BYPOSITION)) | MF_OWNERDRAW;
        if (QAction* a = m->ActionAt(i)) a->setIcon(QIcon(QPixmap::fromImage(ClassImage(index))));
      }
    }
  }
  return true;
}

bool COwnerDrawnMenuBase::LoadToolbarImages(int toolbarId) {
  ToolbarResource res;
  if (!LoadToolbarResource(toolbarId, res)) return false;
  // The icon cells of this menu and of every popup below it grow to the images, so that the
  // items are measured and drawn at the size of the icons they show.
  GrowIconCells(qMax(m_iconWidth, res.width), qMax(m_iconHeight, res.height));
  QImage strip = LoadToolbarBitmap(toolbarId);
  if (strip.isNull()) return false;
  strip = ApplyMaskColour(strip, m_useMaskColour ? m_maskColour : Sys(QPalette::Button).rgb());
  int image = 0;
  for (quint32 command : res.commands) {
    if (command == 0) continue;
    const int cell = image++;
    // A toolbar command that is not in the menu is passed over.
    SetCommandImage(command, StripCell(strip, res.width, cell));
  }
  return true;
}

// --- Measuring and drawing -----------------------------------------------------------

QSize COwnerDrawnMenuBase::MeasureItem(const MenuItemRecord& record, const QFont& font) const {
  const bool xp = UsesXpStyle();
  const int pad = xp ? 7 : 4;
  const QFontMetrics fm(font);
  const int menuHeight = fm.height() + 4;  // the height of a plain text menu line in this font
  // A separator asks for no width; it is given 1 pixel, as a menu leaves out items of no width.
  if (record.flags & MF_SEPARATOR) return {1, qMax(menuHeight / 2, (m_iconHeight + pad) / 2)};
  QString shown = record.label;
  shown.remove(QLatin1Char('&'));
  const int cx = fm.horizontalAdvance(shown.replace(QLatin1Char('\t'), QLatin1String("    ")));
  int w = xp ? m_iconWidth + pad + cx + 8 : cx + 2 * m_iconWidth + 1;
  // Room for the arrow of an item that opens a submenu.
  if (record.flags & MF_POPUP) w += kSubmenuArrowRoom;
  return {w, qMax(menuHeight, m_iconHeight + pad)};
}

QImage RenderListImage(const QImage& image, int w, int h) {
  QImage out(qMax(0, w), qMax(0, h), QImage::Format_ARGB32);
  out.fill(Sys(QPalette::Button));
  QPainter p(&out);
  p.drawImage(QRect(0, 0, w, h), image);
  return out;
}

void DrawEmbossed(QPainter& painter, int x, int y, int w, int h, const QImage& source, int sx, int sy,
                  const QColor& background) {
  if (w <= 0 || h <= 0) return;
  const QRgb face = Sys(QPalette::Button).rgb() & 0xFFFFFF;
  const QRgb light = Sys(QPalette::Light).rgb() & 0xFFFFFF;
  const QRgb shadow = Sys(QPalette::Dark).rgb();
  const QRgb highlight = Sys(QPalette::Light).rgb();
  // The mask: set on the glyph, clear where the source shows the face or the highlight colour.
  QList<bool> glyph(qsizetype(w) * h, false);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      const int px = sx + xx, py = sy + yy;
      if (px < 0 || py < 0 || px >= source.width() || py >= source.height()) continue;
      const QRgb c = source.pixel(px, py) & 0xFFFFFF;
      glyph[yy * w + xx] = c != face && c != light;
    }
  QImage buffer(w, h, QImage::Format_RGB32);
  buffer.fill(background);
  for (int i = 0; i < glyph.size(); ++i)
    if (glyph[i]) buffer.setPixel(i % w, i / w, highlight);
  // The highlight copy one pixel down and right, then the shadow glyph over the highlight
  // glyph shifted by one pixel, at the place itself.
  painter.drawImage(x + 1, y + 1, buffer);
  for (int yy = 0; yy + 1 < h; ++yy)
    for (int xx = 0; xx + 1 < w; ++xx)
      if (glyph[yy * w + xx]) buffer.setPixel(xx + 1, yy + 1, highlight);
  for (int i = 0; i < glyph.size(); ++i)
    if (glyph[i]) buffer.setPixel(i % w, i / w, shadow);
  painter.drawImage(x, y, buffer);
}

void DrawTick(QPainter& p, int x, int y, const QColor& c) {
  static const int a[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int k = 0; k < 7; ++k) p.fillRect(x + k, y + a[k], 1, 3, c);
}

void DrawDot(QPainter& p, int x, int y, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c, 0));
  p.setBrush(c);
  p.drawEllipse(QRectF(x, y, 5, 5));
  p.restore();
}

namespace {
// The arrow of an item that opens a submenu, pointing right, at the item's right end.
void DrawSubmenuArrow(QPainter& p, const QRect& item, const QColor& colour) {
  const int x = item.right() - kSubmenuArrowRoom / 2 - 1, y = item.center().y();
  for (int k = 0; k < 4; ++k) p.fillRect(x + k, y - 3 + k, 1, 7 - 2 * k, colour);
}
void Frame(QPainter& p, const QRect& r, const QColor& c) {
  p.setPen(c);
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}
void SunkenEdge(QPainter& p, const QRect& r) {
  p.setPen(Sys(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(Sys(QPalette::Light));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}
void DrawLabel(QPainter& p, QRect textRect, const QString& label, int w, const QColor& colour) {
  const int tab = label.indexOf(QLatin1Char('\t'));
  const QString head = tab >= 0 ? label.left(tab).trimmed() : label;
  p.setPen(colour);
  if (tab >= 0) {
    textRect.setRight(textRect.right() - w);
    p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label.mid(tab + 1));
  }
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, head);
}
// The classic check cell: a sunken cell on the menu colour (lighter when not selected) with
// the tick, or the dot for a radio item.
void DrawClassicCheckBox(QPainter& p, const QRect& cell, bool selected, bool radio, const QColor& bg) {
  p.fillRect(cell, selected ? bg : QColor::fromRgb(BlendTowardWhite(bg.rgb(), 0.6)));
  SunkenEdge(p, cell);
  if (radio)
    DrawDot(p, cell.left() + 5, cell.top() + 4, Sys(QPalette::WindowText));
  else
    DrawTick(p, cell.left() + 4, cell.top() + 4, Sys(QPalette::WindowText));
}
void DrawXpCheckBox(QPainter& p, const QRect& box, bool radio, const QColor& select) {
  p.fillRect(box, QColor::fromRgb(BlendTowardWhite(select.rgb(), 0.85)));
  Frame(p, box, select);
  if (radio)
    DrawDot(p, box.left() + 5, box.top() + 4, Sys(QPalette::WindowText));
  else
    DrawTick(p, box.left() + 5, box.top() + 4, Sys(QPalette::WindowText));
}

// An item drawn off-screen and put on the target in one piece when the buffer goes.
class CItemBackBuffer {
 public:
  CItemBackBuffer(QPainter& target, const QRect& rect)
      : m_target(target), m_rect(rect), m_image(rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
    m_image.fill(Qt::transparent);
    m_painter.begin(&m_image);
    m_painter.translate(-rect.topLeft());
    m_painter.setFont(target.font());
  }
  ~CItemBackBuffer() {
    m_painter.end();
    m_target.drawImage(m_rect.topLeft(), m_image);
  }
  QPainter& Painter() { return m_painter; }

 private:
  QPainter& m_target;
  QRect m_rect;
  QImage m_image;
  QPainter m_painter;
};
}  // namespace

void COwnerDrawnMenuBase::DrawItem(QPainter& target, const QRect& r, const MenuItemRecord& record, unsigned state,
                                   const QFont& font) const {
  CSaveDC saved(target);
  target.setFont(font);
  // A greyed item of the gutter style is drawn off-screen and copied in one piece.
  std::optional<CItemBackBuffer> buffer;
  if (UsesXpStyle() && (state & ODS_GRAYED)) buffer.emplace(target, r);
  QPainter& p = buffer ? buffer->Painter() : target;
  const int w = m_iconWidth, h = m_iconHeight;
  const int L = r.left(), T = r.top(), H = r.height();
  const bool hasIcon = record.imageIndex >= 0 && record.imageIndex < m_state.images.size();
  const bool checked = state & ODS_CHECKED;
  const bool radio = state & ODS_RADIO;
  if (UsesXpStyle()) {
    if (state & ODS_GRAYED) state &= ~ODS_SELECTED;
    const int G = w + 7;
    const QColor crWin = Sys(QPalette::Base);
    const QColor crGut = QColor::fromRgb(BlendTowardWhite(Sys(QPalette::Button).rgb(), 0.25));
    const QColor crSel = Sys(QPalette::Highlight);
    const QColor crFill = QColor::fromRgb(BlendTowardWhite(crSel.rgb(), 0.85));
    const QRect gutter(L, T, G, H);
    if (record.flags & MF_SEPARATOR) {
      p.fillRect(r, crWin);
      p.fillRect(gutter, crGut);
      p.setPen(Sys(QPalette::Mid));
      p.drawLine(L + G + 7, T + H / 2, r.right(), T + H / 2);
      p.setPen(Sys(QPalette::Light));
      p.drawLine(L + G + 7, T + H / 2 + 1, r.right(), T + H / 2 + 1);
      return;
    }
    if (state & ODS_SELECTED) {
      p.fillRect(r, crFill);
      Frame(p, r, crSel);
    } else {
      p.fillRect(r, crWin);
      p.fillRect(gutter, crGut);
    }
    const int dy = qMax(0, int((H - h) / 2.0 + 0.5));
    const int dx = qMax(0, int((G - w) / 2.0 + 0.5));
    const QRect cell(L + 1, T + 1, G - 2, H - 2);
    QPoint at(L + dx, T + dy);
    if (hasIcon) {
      const QImage normal = m_state.images[record.imageIndex];
      const bool triple = HasImageTriple(record.imageIndex);
      if (state & ODS_GRAYED) {
        DrawEmbossed(p, at.x(), at.y(), w, h, RenderListImage(normal, w, h), 0, 0, crGut);
      } else if (state & ODS_SELECTED) {
        p.fillRect(cell, crFill);
        if (checked) {
          Frame(p, cell, crSel);
          at -= QPoint(1, 1);
        }
        if (triple && !checked) {
          p.drawImage(at + QPoint(1, 1), m_state.images[record.imageIndex + 2]);
          p.drawImage(at - QPoint(1, 1), normal);
        } else {
          p.drawImage(at, normal);
        }
      } else if (checked) {
        p.fillRect(cell, QColor::fromRgb(BlendTowardWhite(crSel.rgb(), 0.85)));
        Frame(p, cell, crSel);
        p.drawImage(at - QPoint(1, 1), normal);
      } else {
        p.drawImage(at, triple ? m_state.images[record.imageIndex + 1] : normal);
      }
    } else if (checked) {
      const QRect box(L + qMax(0, int((G - 16) / 2.0 + 0.5)), T + qMax(0, int((H - 16) / 2.0 + 0.5)), 16, 16);
      DrawXpCheckBox(p, box, radio, crSel);
    }
    const QColor text = (state & ODS_GRAYED) ? QColor::fromRgb(BlendTowardWhite(Sys(QPalette::WindowText, QPalette::Disabled).rgb(), 0.4))
                                             : Sys(QPalette::WindowText);
    DrawLabel(p, QRect(L + G + 8, T - 1, r.right() - (L + G + 8), H), record.label, w, text);
    if (record.flags & MF_POPUP) DrawSubmenuArrow(p, r, text);
  } else {
    const QColor bg = Sys(QPalette::Window);
    if (record.flags & MF_SEPARATOR) {
      p.fillRect(r, bg);
      p.setPen(Sys(QPalette::Mid));
      p.drawLine(L, T + H / 2, r.right(), T + H / 2);
      p.setPen(Sys(QPalette::Light));
      p.drawLine(L, T + H / 2 + 1, r.right(), T + H / 2 + 1);
      return;
    }
    QColor text = Sys(QPalette::WindowText);
    if (state & ODS_SELECTED) {
      p.fillRect((hasIcon || checked) ? QRect(L + w + 5, T, r.right() - (L + w + 5) + 1, H) : r, Sys(QPalette::Highlight));
      text = Sys(QPalette::HighlightedText);
    } else {
      p.fillRect(r, bg);
    }
    const int dy = qMax(0, (H - 4 - h) / 2);
    const QPoint at(L + 2, T + dy + 2);
    if (hasIcon) {
      const QRect c1(L + 1, T + dy + 1, w + 2, h + 2);
      const QRect c2(L, T + dy, w + 4, h + 4);
      const QImage& image = m_state.images[record.imageIndex];
      if (state & ODS_GRAYED) {
        Frame(p, c2, bg);
        DrawEmbossed(p, at.x(), at.y(), w, h, RenderListImage(image, w, h), 0, 0, bg);
      } else {
        if (checked && !(state & ODS_SELECTED)) p.fillRect(c1, QColor::fromRgb(BlendTowardWhite(bg.rgb(), 0.6)));
        if (checked || (state & ODS_SELECTED)) {
          // Sunken for a checked item, raised for a selected one.
          p.setPen(checked ? Sys(QPalette::Dark) : Sys(QPalette::Light));
          p.drawLine(c2.topLeft(), c2.topRight());
          p.drawLine(c2.topLeft(), c2.bottomLeft());
          p.setPen(checked ? Sys(QPalette::Light) : Sys(QPalette::Dark));
          p.drawLine(c2.bottomLeft(), c2.bottomRight());
          p.drawLine(c2.topRight(), c2.bottomRight());
        }
        p.drawImage(at, image);
      }
    } else if (checked) {
      DrawClassicCheckBox(p, QRect(L + 1, T + dy + 2, w, h), state & ODS_SELECTED, radio, bg);
    }
    const QRect textRect(L + w + 9, T - 1, r.right() - (L + w + 9), H);
    if (!(state & ODS_GRAYED)) {
      DrawLabel(p, textRect, record.label, w, text);
    } else if (!(state & ODS_SELECTED)) {
      DrawLabel(p, textRect.translated(1, 1), record.label, w, Sys(QPalette::Light));
      DrawLabel(p, textRect, record.label, w, Sys(QPalette::WindowText, QPalette::Disabled));
    } else {
      DrawLabel(p, textRect, record.label, w, bg);
    }
    if (record.flags & MF_POPUP) DrawSubmenuArrow(p, r, (state & ODS_GRAYED) ? Sys(QPalette::WindowText, QPalette::Disabled) : text);
  }
}

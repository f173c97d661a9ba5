#include "MenuBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QShortcutEvent>
#include <utility>

#include "ToolBarPopup.h"
#include "WindowHelpers.h"

// Sees the application's key events before they reach their widgets, so that a lone Alt or
// F10 in the bar's window is noticed wherever the focus is.
class CMenuBarKeyWatcher : public QObject {
 public:
  explicit CMenuBarKeyWatcher(CMenuBar* bar) : QObject(bar), m_bar(bar) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override { return m_bar->HandleFrameKey(watched, event); }

 private:
  CMenuBar* m_bar;
};

CMenuBar::CMenuBar(QWidget* parent) : QMenuBar(parent), m_keyWatcher(new CMenuBarKeyWatcher(this)) {
  setNativeMenuBar(false);
  setObjectName(QStringLiteral("MenuBar"));
}

// The watcher goes before the bar's own destruction begins, so that no key reaches a bar
// that is no longer whole.
CMenuBar::~CMenuBar() { delete m_keyWatcher; }

bool CMenuBar::SetMenu(QMenu* menu) {
  clear();
  m_menu = menu;
  if (menu)
    for (QAction* a : menu->actions()) addAction(a);
  adjustSize();
  if (CSizableReBar* rebar = CSizableReBar::OfChild(this)) rebar->RecalcLayout();
  return true;
}

bool CMenuBar::IsButtonClipped(int position) const {
  const QList<QAction*> list = actions();
  if (position < 0 || position >= list.size()) return false;
  const int visible = parentWidget() ? parentWidget()->width() : width();
  return actionGeometry(list[position]).right() >= visible;
}

QMenu* CMenuBar::BuildChevronMenu(QWidget* parent) const {
  auto* popup = new QMenu(parent);
  AddClippedItems(popup);
  return popup;
}

void CMenuBar::AddClippedItems(QMenu* popup) const {
  const QList<QAction*> list = actions();
  for (int i = 0; i < list.size(); ++i) {
    if (!IsButtonClipped(i)) continue;
    if (list[i]->isSeparator() && popup->actions().isEmpty()) continue;
    popup->addAction(list[i]);  // shared: the submenus stay the frame's
  }
}

void CMenuBar::OnReBarChevronPushed(const QRect& chevronRect, int value) { ShowChevronMenu(chevronRect, value - 1); }

QChar CMenuBar::MnemonicOf(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;  // a doubled ampersand is a plain one
      continue;
    }
    return text[i + 1];
  }
  return {};
}

int CMenuBar::FindMnemonicItem(QChar character) const {
  const QList<QAction*> list = actions();
  for (int i = 0; i < list.size(); ++i) {
    if (list[i]->isSeparator() || !list[i]->isVisible()) continue;
    const QChar mnemonic = MnemonicOf(list[i]->text());
    if (!mnemonic.isNull() && mnemonic.toLower() == character.toLower()) return i;
  }
  return -1;
}

bool CMenuBar::OnFrameSysCommand() {
  if (!isVisible() || actions().isEmpty()) return false;
  int first = 0;
  while (first < actions().size() && actions()[first]->isSeparator()) ++first;
  if (!IsButtonClipped(first)) return false;
  PushChevron(-1);
  return true;
}

bool CMenuBar::OnFrameMenuChar(QChar character) {
  if (!isVisible()) return false;
  const int index = FindMnemonicItem(character);
  if (index < 0 || !IsButtonClipped(index)) return false;
  PushChevron(index);
  return true;
}

bool CMenuBar::OnFrameMnemonic(QChar character) {
  if (OnFrameMenuChar(character)) return true;
  if (!isVisible()) return false;
  const int index = FindMnemonicItem(character);
  QAction* item = index >= 0 ? actions()[index] : nullptr;
  QMenu* menu = item ? item->menu() : nullptr;
  if (!menu || !item->isEnabled()) return false;
  // As the item's mnemonic opens it: its pop-up with the first item selected.
  setActiveAction(item);
  if (!menu->isVisible()) return false;
  for (QAction* a : menu->actions()) {
    if (a->isVisible() && !a->isSeparator() && a->isEnabled()) {
      menu->setActiveAction(a);
      break;
    }
  }
  return true;
}

void CMenuBar::PushChevron(int index) {
  if (m_chevron) m_chevron->close();
  setActiveAction(nullptr);
  CSizableReBar* rebar = CSizableReBar::OfChild(this);
  if (rebar)
    rebar->PushChevron(rebar->BandIndexOfChild(this), index + 1);
  else
    ShowChevronMenu(QRect(mapToGlobal(rect().bottomRight()), QSize(1, 1)), index);
}

void CMenuBar::ShowChevronMenu(const QRect& exclusion, int index) {
  if (!m_menu) return;
  // The pop-up takes the class, style and font of the bar's own pop-ups.
  auto* popup = new QMenu;
  QMenu* own = nullptr;
  for (QAction* a : actions())
    if ((own = a->menu())) break;
  if (own) {
    const QFont font = own->font();
    CloneControl(own, 0, &font, this, popup);
  } else {
    popup->setParent(this, Qt::Popup);
  }
  AddClippedItems(popup);
  if (popup->actions().isEmpty()) {
    delete popup;
    return;
  }
  popup->setObjectName(QStringLiteral("MenuBarChevron"));
  popup->setAttribute(Qt::WA_DeleteOnClose);
  m_chevron = popup;
  const QRect desktop = window()->screen() ? window()->screen()->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  PopupSlide slide;
  const QRect at = CToolBarPopup::PositionPopup(popup->sizeHint(), exclusion.bottomLeft(), exclusion, desktop, &slide);
  CToolBarPopup::OpenMenu(popup, at.topLeft(), slide, false);
  // The clipped item opens inside the pop-up at once, with its first item selected, as its
  // mnemonic typed into the pop-up would open it.
  const QList<QAction*> list = actions();
  QAction* item = index >= 0 && index < list.size() ? list[index] : nullptr;
  if (item && item->menu() && popup->actions().contains(item)) {
    popup->setActiveAction(item);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(popup, &enter);
  }
}

bool CMenuBar::HandleFrameKey(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
      type != QEvent::MouseButtonPress)
    return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  const bool here = widget && widget->window() == window() && isVisible();
  if (type == QEvent::KeyPress && m_usedMnemonicKey != 0) {
    // The key press that follows a mnemonic used here is used with it.
    const int used = std::exchange(m_usedMnemonicKey, 0);
    if (here && static_cast<QKeyEvent*>(event)->key() == used) return true;
  }
  if (!here) return false;
  if (type == QEvent::MouseButtonPress) {
    m_altAlone = false;
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat()) return false;
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  // Any other key (a shortcut's included, which never arrives as a key press) makes Alt
  // part of a combination.
  if (type == QEvent::ShortcutOverride) {
    if (key->key() != Qt::Key_Alt) m_altAlone = false;
    // Alt with a mnemonic opens the bar's item here, for the key that reached the bar's
    // window, as Alt and F10 do. The application's shortcuts would first ask which window
    // is active, and a pop-up shown and closed a moment ago can still be taken for it: the
    // key would then open nothing.
    const int code = key->key();
    const bool character = (code >= Qt::Key_0 && code <= Qt::Key_9) || (code >= Qt::Key_A && code <= Qt::Key_Z);
    if (mods == Qt::AltModifier && character && OnFrameMnemonic(QChar(char16_t(code)))) {
      key->accept();
      m_usedMnemonicKey = code;
      return true;
    }
    return false;
  }
  if (type == QEvent::KeyPress) {
    if (key->key() == Qt::Key_Alt) {
      m_altAlone = mods == Qt::AltModifier || mods == Qt::NoModifier;
      return false;
    }
    m_altAlone = false;
    if (key->key() == Qt::Key_F10 && mods == Qt::NoModifier) {
      // F10 does what a lone Alt does: the chevron, or else the bar's keyboard menu mode.
      if (!OnFrameSysCommand()) EnterMenuMode();
      return true;
    }
    return false;
  }
  if (key->key() == Qt::Key_Alt && m_altAlone) {
    m_altAlone = false;
    return OnFrameSysCommand();
  }
  return false;
}

void CMenuBar::EnterMenuMode() {
  if (!isVisible() || activeAction()) return;
  // The bar's own Alt handling enters the mode: Alt pressed and released alone. (A modifier
  // key's event reports its own modifier toggled: this press reports Alt held.)
  QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QMenuBar::eventFilter(window(), &press);
  QMenuBar::eventFilter(window(), &release);
}

bool CMenuBar::eventFilter(QObject* watched, QEvent* event) {
  // The bar's own Alt handling sees the keys only after the chevron had its chance.
  if (HandleFrameKey(watched, event)) return true;
  return QMenuBar::eventFilter(watched, event);
}

bool CMenuBar::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    const QKeySequence sequence = static_cast<QShortcutEvent*>(event)->key();
    if (sequence.count() == 1 && (sequence[0].keyboardModifiers() & Qt::AltModifier)) {
      const QChar character(char16_t(sequence[0].key()));
      if (OnFrameMenuChar(character)) return true;
    }
  }
  return QMenuBar::event(event);
}

int CMenuBar::IdealWidth() const {
  int w = 0;
  for (QAction* a : actions()) w = qMax(w, actionGeometry(a).right() + 1);
  return qMax(w, sizeHint().width());
}

int CMenuBar::MinimumBandHeight() const { return sizeHint().height(); }

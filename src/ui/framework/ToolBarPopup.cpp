#include "ToolBarPopup.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QVariantAnimation>
#include <QMenu>
#include <QScreen>

#include "ToolBarEx.h"
#include "WindowHelpers.h"

namespace {
// The pop-up's flat border: after the menu painted itself, its outermost pixel ring is drawn
// in the shadow colour, as flat menus show it.
class FlatBorder : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::Paint) return false;
    static_cast<QObject*>(menu)->event(event);
    CAttachedDC dc(menu);
    if (dc.IsValid()) {
      dc->setPen(menu->palette().color(QPalette::Dark));
      dc->setBrush(Qt::NoBrush);
      dc->drawRect(menu->rect().adjusted(0, 0, -1, -1));
    }
    return true;
  }
};
}  // namespace

CToolBarPopup::CToolBarPopup(CToolBarEx* owner) : m_owner(owner) {}

CToolBarPopup::~CToolBarPopup() { delete m_menu; }

QMenu* CToolBarPopup::BuildMenu() {
  delete m_menu;
  m_menu = nullptr;
  const QList<QAction*> clipped = m_owner->GetClippedActions();
  if (clipped.isEmpty()) return nullptr;
  m_menu = new QMenu();
  m_menu->setObjectName(QStringLiteral("ToolBarPopup"));
  m_menu->setToolTipsVisible(true);
  m_menu->installEventFilter(new FlatBorder(m_menu));
  const bool textMode = m_owner->GetTextOptions() == 0 || m_owner->GetTextOptions() == 1;
  CToolBarEx* owner = m_owner;
  for (QAction* source : clipped) {
    const int command = source->data().toInt();
    QAction* copy = m_menu->addAction(source->icon(), textMode ? source->text() : QString());
    copy->setData(command);
    copy->setEnabled(source->isEnabled());
    copy->setCheckable(source->isCheckable());
    copy->setChecked(source->isChecked());
    if (!textMode) copy->setToolTip(owner->GetButtonTip(command));
    // The command reaches the toolbar once the pop-up has closed.
    QObject::connect(copy, &QAction::triggered, owner, [owner, command] {
      QMetaObject::invokeMethod(owner, [owner, command] {
        if (QAction* a = owner->GetCommandAction(command)) a->trigger();
      }, Qt::QueuedConnection);
    });
  }
  return m_menu;
}

QRect CToolBarPopup::PositionPopup(const QSize& size, const QPoint& point, const QRect& exclusion, const QRect& desktop,
                                   PopupSlide* slide) {
  if (slide) *slide = PopupSlide::Down;
  QRect r(point, size);
  if (r.right() > desktop.right()) r.moveRight(desktop.right());
  if (r.bottom() > desktop.bottom()) r.moveBottom(desktop.bottom());
  if (r.left() < desktop.left()) r.moveLeft(desktop.left());
  if (r.top() < desktop.top()) r.moveTop(desktop.top());
  if (!exclusion.isEmpty() && r.intersects(exclusion)) {
    QRect up = r, down = r;
    up.moveBottom(exclusion.top() - 1);
    down.moveTop(exclusion.bottom() + 1);
    const bool upFits = up.top() >= desktop.top();
    const bool downFits = down.bottom() <= desktop.bottom();
    if (upFits && downFits)
      r = (r.top() - up.top()) < (down.top() - r.top()) ? up : down;
    else
      r = upFits ? up : down;
    if (slide && r == up) *slide = PopupSlide::Up;
  }
  return r;
}

QRect CToolBarPopup::SlideMask(const QSize& size, PopupSlide slide, double progress) {
  const int h = qBound(1, int(size.height() * qBound(0.0, progress, 1.0) + 0.5), qMax(1, size.height()));
  return slide == PopupSlide::Down ? QRect(0, 0, size.width(), h) : QRect(0, size.height() - h, size.width(), h);
}

void CToolBarPopup::OpenMenu(QMenu* menu, const QPoint& at, PopupSlide slide, bool modal) {
  const bool animate = QApplication::isEffectEnabled(Qt::UI_AnimateMenu);
  const bool fade = animate && QApplication::isEffectEnabled(Qt::UI_FadeMenu);
  if (animate) {
    // The menu's own effect guesses its direction from the mouse; this pop-up knows it.
    auto* run = new QVariantAnimation(menu);
    run->setDuration(200);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    QPointer<QMenu> target = menu;
    QObject::connect(run, &QVariantAnimation::valueChanged, menu, [target, slide, fade](const QVariant& v) {
      if (!target) return;
      if (fade)
        target->setWindowOpacity(v.toDouble());
      else
        target->setMask(SlideMask(target->size(), slide, v.toDouble()));
    });
    QObject::connect(run, &QVariantAnimation::finished, menu, [target, fade] {
      if (!target) return;
      if (fade)
        target->setWindowOpacity(1.0);
      else
        target->clearMask();
    });
    QObject::connect(menu, &QMenu::aboutToHide, run, &QObject::deleteLater);
    if (fade)
      menu->setWindowOpacity(0.0);
    else
      menu->setMask(SlideMask(menu->sizeHint(), slide, 0.0));
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    menu->popup(at);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, true);
    run->start();
  } else {
    menu->popup(at);
  }
  if (modal && menu->isVisible()) {
    QEventLoop loop;
    QObject::connect(menu, &QMenu::aboutToHide, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

bool CToolBarPopup::ShowPopup(const QPoint& point, const QRect& exclusion) {
  QMenu* menu = BuildMenu();
  if (!menu) return false;
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  PopupSlide slide;
  const QRect at = PositionPopup(menu->sizeHint(), point, exclusion, desktop, &slide);
  OpenMenu(menu, at.topLeft(), slide, true);
  return true;
}

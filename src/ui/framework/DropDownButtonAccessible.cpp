#include "DropDownButtonAccessible.h"

#include <QAccessible>
#include <QMenu>
#include <QToolButton>
#include <QVariant>

namespace {
const char* const kDropDownProperty = "zvDropDownAccessible";

QAccessibleInterface* MarkedButtonFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QToolButton") || !object || !object->property(kDropDownProperty).toBool()) return nullptr;
  return new CDropDownButtonAccessible(static_cast<QToolButton*>(object));
}
}  // namespace

CDropDownButtonAccessible::CDropDownButtonAccessible(QToolButton* button)
    : QAccessibleWidget(button, QAccessible::PushButton) {}

QToolButton* CDropDownButtonAccessible::Button() const { return static_cast<QToolButton*>(widget()); }

QMenu* CDropDownButtonAccessible::ShownMenu() const {
  return Button()->menu() && Button()->menu()->isVisible() ? Button()->menu() : nullptr;
}

QString CDropDownButtonAccessible::text(QAccessible::Text t) const {
  QString text = QAccessibleWidget::text(t);
  if (t == QAccessible::Name && text.isEmpty()) {
    text = Button()->text();
    text.remove(QLatin1Char('&'));
  }
  return text;
}

QAccessible::State CDropDownButtonAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.pressed = Button()->isDown();
  s.hasPopup = Button()->menu() != nullptr;
  return s;
}

int CDropDownButtonAccessible::childCount() const { return ShownMenu() ? 1 : 0; }

QAccessibleInterface* CDropDownButtonAccessible::child(int index) const {
  return index == 0 && ShownMenu() ? QAccessible::queryAccessibleInterface(ShownMenu()) : nullptr;
}

int CDropDownButtonAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return child && ShownMenu() && child->object() == ShownMenu() ? 0 : -1;
}

QStringList CDropDownButtonAccessible::actionNames() const {
  QStringList names;
  if (!widget()->isEnabled()) return names;
  names << pressAction();
  if (Button()->menu()) names << showMenuAction();
  return names;
}

void CDropDownButtonAccessible::doAction(const QString& action) {
  if (!widget()->isEnabled()) return;
  if (action == pressAction())
    Button()->click();
  else if (action == showMenuAction() && Button()->menu()) {
    Button()->setDown(true);
    Button()->showMenu();
  }
}

void MakeDropDownAccessible(QToolButton* button) {
  static const bool installed = [] {
    QAccessible::installFactory(&MarkedButtonFactory);
    return true;
  }();
  Q_UNUSED(installed);
  if (button) button->setProperty(kDropDownProperty, true);
}

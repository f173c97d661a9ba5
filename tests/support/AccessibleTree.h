#pragma once
// The accessible tree as a screen reader walks it: from a window's interface down through
// each interface's children. A control that this walk does not reach is not on the
// accessibility bus, whatever its widget parent.
#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zvtest {

// The first shown interface below root (depth first, root itself excluded; hidden
// subtrees skipped as a screen reader skips them) with the role and, when name is not
// null, that name; null when the walk does not reach one.
inline QAccessibleInterface* FindAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name = QString(), int depth = 0) {
  if (!root || depth > 64) return nullptr;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (!child || child->state().invisible) continue;
    if (child->role() == role && (name.isNull() || child->text(QAccessible::Name) == name)) return child;
    if (QAccessibleInterface* found = FindAccessible(child, role, name, depth + 1)) return found;
  }
  return nullptr;
}

inline QAccessibleInterface* FindAccessible(QWidget* window, QAccessible::Role role, const QString& name = QString()) {
  return FindAccessible(QAccessible::queryAccessibleInterface(window), role, name);
}

// Toggles a check box or radio button as a screen reader does, through its accessible
// toggle action: the button changes without a click. False when it offers no such action
// (hidden, disabled, or not a checkable button).
inline bool ToggleAccessibly(QWidget* button) {
  QAccessibleInterface* iface = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
  QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
  const QString toggle = QAccessibleActionInterface::toggleAction();
  if (!actions || !actions->actionNames().contains(toggle)) return false;
  actions->doAction(toggle);
  return true;
}

// The names of the interface's ancestors up to its window, the window first, each checked
// to list the one below it as a child (an ancestor that does not list it breaks the path:
// "<not a child>" takes the place of the rest).
inline QStringList AccessiblePath(QAccessibleInterface* iface) {
  QStringList path;
  for (QAccessibleInterface* node = iface; node && node->object();) {
    QAccessibleInterface* up = node->parent();
    if (!up || !up->object() || up->role() == QAccessible::Application) break;
    if (up->indexOfChild(node) < 0 || up->child(up->indexOfChild(node)) != node) {
      path.prepend(QStringLiteral("<not a child>"));
      break;
    }
    path.prepend(up->text(QAccessible::Name));
    node = up;
  }
  return path;
}

}  // namespace zvtest

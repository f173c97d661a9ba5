#pragma once
// A button with a drop-down menu, as assistive technology sees it: a push button that can
// be pressed (its command) and can show its menu; while the menu shows it is the button's
// child, which is where tools look for it. (Qt's own view of such a button offers only the
// menu, twice, so the command could not be given that way.) The toolbars' drop-down
// buttons use it; MakeDropDownAccessible gives it to any other button with a menu.
#include <QAccessibleWidget>

class QMenu;
class QToolButton;

class CDropDownButtonAccessible : public QAccessibleWidget {
 public:
  explicit CDropDownButtonAccessible(QToolButton* button);

  QToolButton* Button() const;
  QMenu* ShownMenu() const;

  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QStringList actionNames() const override;
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// The button is seen through CDropDownButtonAccessible (call it before the button is first
// shown).
void MakeDropDownAccessible(QToolButton* button);

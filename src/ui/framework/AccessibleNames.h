#pragma once
// Accessible names from the texts an operator reads. A control that a label names (the
// label's buddy) takes the label's text as its accessible name when it has none: Qt takes
// the name of some controls (item views among them) only from their accessible name, so
// without it a list under "Available toolbar buttons:" would have no name on the bus.
#include <QObject>
#include <QString>

class QWidget;

// The text without its mnemonic markers: "&Open" is "Open", "&&" a plain "&".
QString TextWithoutMnemonics(const QString& text);

class CAccessibleNames : public QObject {
 public:
  // Watches the application: every label with a buddy names its buddy as it shows. Safe to
  // call more than once.
  static void Install();
  // Names the buddies of the labels below the widget (the widget's own too) now.
  static void NameLabelledControls(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};

#pragma once
// A drop-down list whose entries can be disabled: bit 0 of an entry's item data
// (setItemData with the default role) is 1 for an enabled entry and 0 for a disabled one;
// an index at or beyond the entry count counts as enabled. Disabled entries are drawn grey
// and cannot be chosen: a click on one leaves the list open, typing its first letter
// selects nothing, and an arrow key or Enter that lands on one puts the previous entry
// back (the owner sees currentIndexChanged again and follows it back).
#include <QComboBox>

class CDisabledItemComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit CDisabledItemComboBox(QWidget* parent = nullptr);
  virtual bool IsItemEnabled(int index) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Typing in the closed combo or its open list: the entry the text finds, unless it is
  // disabled. True when the keystroke was used.
  bool SearchByTyping(const QString& text, bool listOpen);
  void CheckSelection();

  // The entry before the last change, and the current one.
  int m_previousIndex = -1;
  int m_currentIndex = -1;
  bool m_restoring = false;
};

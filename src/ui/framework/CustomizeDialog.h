#pragma once
// The toolbar's customisation dialog: the available and the current buttons as two lists
// drawn with the buttons' images and texts at the toolbar's button height, Add, Remove,
// Move Up, Move Down and Reset, and below them the text and icon option combos, which change
// the toolbar at once. Every edit is applied to the toolbar as it is made.
#include <QDialog>

class CToolBarEx;
class QComboBox;
class QListWidget;
class QPushButton;

class CCustomizeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CCustomizeDialog(CToolBarEx* toolbar, QWidget* parent = nullptr);

  // With onlyInDialog the combo only shows the option; otherwise the toolbar takes it.
  void SetTextOptions(int option, bool onlyInDialog);
  void SetIconOptions(int option, bool onlyInDialog);
  QSize GetButtonSize() const;

  QListWidget* AvailableList() const { return m_available; }
  QListWidget* CurrentList() const { return m_current; }
  QComboBox* TextCombo() const { return m_textCombo; }
  QComboBox* IconCombo() const { return m_iconCombo; }

  // The dialog's buttons' actions (also what the buttons do).
  void AddSelected();
  void RemoveSelected();
  void MoveSelected(int delta);
  void Reset();

 private:
  void Refill();
  void ApplyCurrent();
  void UpdateButtons();

  CToolBarEx* m_toolbar;
  QListWidget* m_available;
  QListWidget* m_current;
  QComboBox* m_textCombo;
  QComboBox* m_iconCombo;
  QPushButton* m_add;
  QPushButton* m_remove;
  QPushButton* m_up;
  QPushButton* m_down;
};

#pragma once
// The in-place line edit of one cell of a CSftTree grid: a dialog opens it on the grid's
// edit request, stores it on the grid's end-of-edit notice (Enter, leaving the edit),
// drops it on cancel (Escape). While it is open the grid shows the cell as being edited;
// the edit is a child of the grid, focused, with the column's title as its accessible
// name (a screen reader finds it as a text named so below the grid) and the grid's font.
#include <QPointer>
#include <QString>
#include <functional>

class CSftTree;
class QLineEdit;

class CSftCellEditor {
 public:
  // Called with the edited cell and the text typed when the edit is stored.
  using StoreFn = std::function<void(int item, int column, const QString& text)>;

  CSftCellEditor(CSftTree* grid, int controlId, StoreFn store);
  ~CSftCellEditor();
  CSftCellEditor(const CSftCellEditor&) = delete;
  CSftCellEditor& operator=(const CSftCellEditor&) = delete;

  // Opens the edit on the cell with the cell's text selected; nothing when an edit is
  // open already, the item is outside the grid or the cell cannot be shown.
  void Begin(int item, int column);
  // Stores the text through the store function and closes the edit.
  void Commit();
  // Closes the edit without storing.
  void Cancel();
  // Closes the edit without storing and without touching the grid's edit state (the
  // dialog goes away).
  void Destroy();

  QLineEdit* Editor() const { return m_editor; }
  bool IsOpen() const { return m_editor != nullptr; }

 private:
  CSftTree* m_grid;
  int m_controlId;
  StoreFn m_store;
  QPointer<QLineEdit> m_editor;
  int m_item = -1;
  int m_column = -1;
};

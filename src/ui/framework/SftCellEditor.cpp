#include "SftCellEditor.h"

#include <QLineEdit>
#include <QRect>

#include "SftTree.h"
#include "WindowHelpers.h"

CSftCellEditor::CSftCellEditor(CSftTree* grid, int controlId, StoreFn store)
    : m_grid(grid), m_controlId(controlId), m_store(std::move(store)) {}

CSftCellEditor::~CSftCellEditor() { Destroy(); }

void CSftCellEditor::Begin(int item, int column) {
  if (m_editor || !m_grid || item < 0 || item >= m_grid->GetItemCount()) return;
  m_grid->EnsureCellVisible(item, column);
  QRect cell;
  if (!m_grid->GetCellRect(item, column, 1, cell)) return;
  m_item = item;
  m_column = column;
  m_grid->SetOption436(2);
  m_grid->InvalidateItem(item);
  QRect place;
  m_grid->GetCellEditRect(item, column, place);
  auto* editor = new QLineEdit(m_grid->GetEditParent(item, column));
  SetControlId(editor, m_controlId);
  editor->setAccessibleName(m_grid->GetColumnTitle(column));
  editor->setFont(m_grid->GetListFont());
  editor->setText(m_grid->GetCellText(item, column));
  editor->selectAll();
  editor->setGeometry(place);
  m_editor = editor;
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
}

void CSftCellEditor::Commit() {
  if (!m_editor) return;
  const QString text = m_editor->text();
  const int item = m_item;
  const int column = m_column;
  Destroy();
  if (m_store) m_store(item, column, text);
  m_grid->InvalidateItem(item);
  m_grid->SetOption436(0);
}

void CSftCellEditor::Cancel() {
  if (!m_editor) return;
  Destroy();
  m_grid->SetOption436(0);
}

void CSftCellEditor::Destroy() {
  QLineEdit* editor = m_editor;
  if (!editor) return;
  m_editor = nullptr;
  const bool hadFocus = editor->hasFocus();
  m_item = -1;
  m_column = -1;
  // The editor may be the one whose event brought us here: it goes once that is done.
  editor->hide();
  editor->deleteLater();
  if (hadFocus && m_grid) m_grid->setFocus(Qt::OtherFocusReason);
}

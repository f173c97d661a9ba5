#pragma once
// "Edit Piece:": the operator corrects the tool results of one tracked piece. One row per
// tool of the job with the tool's read, "MISREAD" or "NOT READ"; the result cell is edited
// in place (double-click or F2), Enter stores the edit and keeps the dialog open, a second
// Enter closes it; "Copy Key to All" gives every tool that reported the key tool's read.
// The dialog works on a copy of the piece's tool status; the caller applies the copy when
// the dialog ends with OK.
#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "ui/framework/SftCellEditor.h"
#include "ui/framework/SftTreeTypes.h"

class CPiece;
class CSftTree;
class CToolStatus;
class CZentrova;
class QLineEdit;
class QPushButton;

class RheDlgEditPiece : public QDialog {
  Q_OBJECT
 public:
  // status: the copy being edited (owned by the caller).
  explicit RheDlgEditPiece(CToolStatus& status, QWidget* parent = nullptr);
  ~RheDlgEditPiece() override;

  // The run screen's Edit Piece of a piece on the line: nothing happens without a
  // connected camera, for a piece already sent to a printer or for one no tool has
  // reported for yet; otherwise the dialog runs on a copy of the piece's reads and, when
  // it ends with OK, the engine takes the edits and checks the piece again. True when
  // the edits were applied.
  static bool EditPiece(CZentrova& engine, CPiece* piece, QWidget* parent);

  CSftTree& GetList() const { return *m_list; }
  QPushButton* GetCopyKeyButton() const { return m_copyKey; }
  // The in-place editor while a result is edited, else null.
  QLineEdit* GetEditor() const { return m_editor.Editor(); }
  void BeginEdit(int item, int column);
  void CommitEdit();
  void CancelEdit();

 public slots:
  // OK: while a result is still edited (OK pressed without taking the focus) the edit is
  // stored and the dialog stays open.
  void accept() override;
  void OnCopyKeyToAll();

 private:
  static CSftItemRecord* GetItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  static void ReleaseItem(void* owner, int columnCount, int item, CSftItemRecord** record);
  void OnListNotify(int code);

  CToolStatus& m_status;
  CSftTree* m_list;
  QPushButton* m_copyKey;
  QStringList m_labels;
  QPixmap m_rowHeight;
  ZvColorRef m_buttonFace;
  CSftCellEditor m_editor;
  CSftItemRecord m_record;
  std::unique_ptr<QString[]> m_texts;
  std::unique_ptr<CSftCellAttr[]> m_cells;
};

#pragma once
// "Tool Stop Event(s) Occurred:": the modal dialog the tracking engine shows when tool
// results of a piece stop the line (a mismatch, a misread, a failed rule or a sequence
// error on a tool whose stop setting asks for it). One row per event with its tool, reason
// and details on the reason's colour; the box at the left of a row, toggled by a click or
// the space bar, asks to ignore every repeating error of that kind on that tool until it
// clears. The ignores are registered however the dialog closes (OK, Cancel, the close box).
#include <QDialog>
#include <QPixmap>
#include <vector>

#include "tracking/Piece.h"  // CToolStopEvent with the types its header needs
#include "ui/framework/SftTree.h"

class QLabel;

// The events' list: a tree/grid control whose item pictures are check boxes.
class CMisreadTree : public CSftTree {
  Q_OBJECT
 public:
  explicit CMisreadTree(QWidget* parent = nullptr, int controlId = 0);
  const QPixmap& GetCheckedBitmap() const { return m_checked; }
  const QPixmap& GetUncheckedBitmap() const { return m_unchecked; }
  // The item shows the checked box.
  bool IsChecked(int item) const;

 protected:
  bool OnNotify(int code) override;
  int GetCellCheckState(int item, int column) const override;

 private:
  // A click on an item: its box and its event's ignore flag change over.
  void OnItemClick();

  QPixmap m_checked;
  QPixmap m_unchecked;
};

class CDialogMisread : public QDialog {
  Q_OBJECT
 public:
  // events: the engine's record of this stop, which the dialog marks (ignore flags).
  explicit CDialogMisread(std::vector<CToolStopEvent>& events, QWidget* parent = nullptr);

  // What the engine runs when tool stop events stop the line.
  static void Run(std::vector<CToolStopEvent>& events);

  CMisreadTree& GetList() const { return *m_list; }
  // Every ticked event's kind added to its tool's ignore flags (once per dialog).
  void ApplyIgnores();
  void done(int result) override;

  static const char* const kHelpText;

 private:
  void InitList();
  void AddEvent(CToolStopEvent& event);

  std::vector<CToolStopEvent>& m_events;
  CMisreadTree* m_list;
  QLabel* m_help;
  QFont m_listFont;
  QFont m_headerFont;
  bool m_applied = false;
};

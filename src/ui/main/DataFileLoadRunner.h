#pragma once
// Runs a data-file load behind the two-bar progress dialog: the load works on the
// dialog's worker, reports its status, range and position to the dialog, and Cancel asks
// it to stop. The dialog ends only when the load has finished.
#include "datafile/DataFileLoad.h"

class QWidget;

class CProgressDialogLoadRunner : public IDataFileLoadRunner {
 public:
  explicit CProgressDialogLoadRunner(QWidget* parent = nullptr) : m_parent(parent) {}
  void RunModal(const QString& title, CDataFileLoadJob& job) override;

 private:
  QWidget* m_parent;
};

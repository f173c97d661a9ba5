#pragma once
// Shared by the data-file window tests: a loaded data file behind a pane host whose
// answers the test sets (commands usable, processed records, thumbnails).
#include <QApplication>
#include <set>

#include "core/FileDataTypeSettings.h"
#include "datafile/DataFileFront.h"
#include "support/TestSupport.h"
#include "ui/datafile/DataFilePane.h"

namespace zvtest {

class PaneHost : public IDataFilePaneHost {
 public:
  PaneHost() : front(nullptr, &runner) { front.SetCurrentDefinition(&definition); }
  CDataFileFront& GetDataFileFront() override { return front; }
  bool CanUseDataFileCommands() const override { return canUse && front.IsLoaded(); }
  int GetRecordState(int record) const override { return processed.count(record) ? 2 : 1; }
  void ShowCameraThumbnails(bool shown) override { thumbnails.push_back(shown); }

  // Writes the text as the file and loads it; true when it loaded.
  bool Load(const QByteArray& text, const QString& name = QStringLiteral("records.csv")) {
    folder.Write(name, text);
    return front.OpenDataFile(folder.File(name), false) == CDataFileFront::Loaded;
  }

  TempProgramFolder folder;
  CSynchronousLoadRunner runner;
  CDataFileDefinition definition = CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::CSV);
  CDataFileFront front;
  bool canUse = true;
  std::set<int> processed;
  std::vector<bool> thumbnails;
};

// n records "K<i>,Name <i>,Town <i>" (i from 1).
inline QByteArray Records(int n) {
  QByteArray text;
  for (int i = 1; i <= n; ++i) text += "K" + QByteArray::number(i) + ",Name " + QByteArray::number(i) + ",Town " +
                                      QByteArray::number(i) + "\r\n";
  return text;
}

}  // namespace zvtest

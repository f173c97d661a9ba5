#pragma once
// The loaded data file's page (CRecordText::Loaded, which the screens and the engine take
// a record's and a read's characters from) set for a test's scope, and put back to "no
// data file loaded" (CRecordText::WithoutDataFile) when the scope ends, whichever way it
// ends.
#include "datafile/RecordText.h"

namespace zvtest {

class LoadedRecordPage {
 public:
  // page: a code page (1252, 1251, 0xFFFF ...); 0 for no data file.
  explicit LoadedRecordPage(int page) {
    CRecordText::SetLoaded(page ? CRecordText(page) : CRecordText::WithoutDataFile());
  }
  ~LoadedRecordPage() { CRecordText::SetLoaded(CRecordText::WithoutDataFile()); }
  LoadedRecordPage(const LoadedRecordPage&) = delete;
  LoadedRecordPage& operator=(const LoadedRecordPage&) = delete;
};

}  // namespace zvtest

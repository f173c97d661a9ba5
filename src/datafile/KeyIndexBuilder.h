#pragma once
// Builds the key index of a data source: every record's key field is read, the first
// record of each key is entered and the later ones are listed as duplicates (the first
// few, in file order).
//
// A source whose readers are independent (text and variable-record files) is read on
// several threads at once, a block of records per thread, twice: the first time the
// keys' room in the index is counted, the second time they are placed there; then the
// index's parts are freed of repeated keys on as many threads. The result is the same as
// reading the records one after the other. Other sources are read once on the calling
// thread and their keys kept until all are read.
#include <vector>

class CDataSource;
class CDataSourceReader;
class CRecordKeyIndex;
class IDataFileProgress;

class CKeyIndexBuilder {
 public:
  // Records read per block by one thread.
  static constexpr int kBlockRecords = 16384;

  // Fills index with the key field (from 1; a record too short has the empty key) of
  // every record, read through reader and, for independent readers, further readers of
  // the source. Lists at most maxDuplicates duplicates. Progress (when given) receives
  // the records done and is asked whether to stop: false (the index left empty) when it
  // was cancelled or the keys pass what the index can hold.
  // threads: 0 for DataWorkThreadCount.
  static bool Build(CDataSource& source, CDataSourceReader& reader, int keyField, CRecordKeyIndex& index,
                    std::vector<int>& duplicates, int maxDuplicates, IDataFileProgress* progress, int threads = 0);
};

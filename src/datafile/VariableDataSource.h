#pragma once
// The data source of variable-record files: every record is one line, or a fixed number
// of characters, the first VarSkip records are skipped, and the fields are slices
// (field index, start, length) cut out of each record. The index keeps only the part of
// each record the fields cover (the field span), so a record is read back with one
// seek and one read; fixed records of UTF-16 and single-byte files need no index.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "CachedFile.h"
#include "CodePage.h"
#include "DataSource.h"

class CVariableDataSource;

// What the front hands to Create and StartIndex, and what comes back.
struct CVariableOpenRequest {
  ~CVariableOpenRequest();
  QString path;
  CDataFileDefinition definition;
  bool interactive = true;  // questions may be asked; StartIndex runs on a thread
  // Progress (byte position, file size), at most every 0.2 s; (-1, -1) when indexing ends.
  std::function<void(int64_t position, int64_t size)> progress;
  // Polled while indexing; true stops the index (result -1).
  std::function<bool()> cancelled;
  std::unique_ptr<CVariableDataSource> source;
  int result = 0;
  int64_t fileSize = 0;
  std::thread indexThread;  // StartIndex's thread when interactive
  // Waits for StartIndex's thread.
  void Wait();
};

class CVariableDataSource : public CDataSource {
 public:
  enum Result { Ok = 0, CannotOpen = 1, Refused = 2, ReadFailed = 3, FileChanged = 7 };

  explicit CVariableDataSource(const CDataFileDefinition& definition);
  ~CVariableDataSource() override;

  // Creates the source into the request and opens it: 0, 1 (file not opened) or 2 (a
  // check failed or the operator refused). The result is also stored in the request.
  static int Create(CVariableOpenRequest& request);
  // Runs BuildIndex: on a thread of its own when the request is interactive.
  static void StartIndex(CVariableOpenRequest& request);
  // Builds the index; stores the result in the request (0, 3, 7 or -1 when cancelled).
  int BuildIndex(CVariableOpenRequest& request);

  int GetRecordCount() const override;
  int GetRecordFieldCount(int) const override { return m_outputFields; }
  CDataSourceReader* CreateReader() override;
  int ReadRecord(int record, QStringList& fields) override;
  bool HasIndependentReaders() const override { return true; }

  uint32_t NulCount() const { return m_nulCount; }
  uint32_t ReservedCount() const { return m_reservedCount; }
  int OutputFieldCount() const { return m_outputFields; }
  int SmallestStart() const { return m_smallestStart; }
  int FieldSpan() const { return m_fieldSpan; }
  int TotalOutputSize() const { return m_totalOutput; }

  struct SpanEntry {
    int64_t offset;
    int32_t bytes;
    int32_t chars;
  };

 private:
  friend class CVariableDataSourceReader;
  int Open(const CVariableOpenRequest& request);
  void ComputeLayout();
  bool Append(const SpanEntry& e);
  void CheckSlices(const char16_t* span, int chars);
  // Reads record i's span as characters into out; false when nothing could be read.
  void ReadSpan(CCachedFile& file, int record, std::vector<char16_t>& out, std::vector<uint8_t>& raw) const;
  void FillRecord(int record, CCachedFile& file, CParsedRecord& parsed, std::vector<char16_t>& chars,
                  std::vector<uint8_t>& raw) const;

  QString m_path;
  CCodePage m_page;
  int m_outputFields = 0;
  int m_smallestStart = 0;
  int m_fieldSpan = 0;
  int m_totalOutput = 0;
  bool m_mark = false;  // UTF-16 file beginning with U+FEFF
  bool m_fixedArithmetic = false;
  int m_fixedCount = 0;
  std::vector<std::unique_ptr<SpanEntry[]>> m_blocks;
  int m_count = 0;
  uint32_t m_nulCount = 0;
  uint32_t m_reservedCount = 0;
  int64_t m_openSize = -1;
  int64_t m_openMtime = 0;
  class CVariableDataSourceReader* m_internal = nullptr;
};

class CVariableDataSourceReader : public CDataSourceReader {
 public:
  explicit CVariableDataSourceReader(CVariableDataSource* source) : m_var(source) {}
  bool OpenFile(const QString& path) { return m_file.Open(path); }
  // 0; 1 for a record outside the source.
  int ReadRecord(int record) override;

 private:
  friend class CVariableDataSource;
  CVariableDataSource* m_var;
  CCachedFile m_file;
  std::vector<char16_t> m_chars;
  std::vector<uint8_t> m_raw;
};

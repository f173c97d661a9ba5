#pragma once
// The data source of text data files (custom, 1upformat, text1, text2, csv, scitex):
// opening examines the start of the file, then a record index (byte offset, length and
// field count of every record) is built in slices of at most 0.1 s so that a progress
// display can run between them. Records are read back by seeking to their offset,
// decoding them in the file's code page and parsing them by the record and line rules.
#include <QString>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "CachedFile.h"
#include "CodePage.h"
#include "DataSource.h"

class CCodePageTextStream;
struct CSecondHalf;
struct CFusedRules;
struct CCutRules;

// One record of the index. Offsets are 64-bit so files over 2 GiB work.
struct RecordIndexEntry {
  int64_t offset = 0;   // byte offset of the record's first character
  int32_t length = 0;   // characters, delimiters counted as the index build says
  int32_t fieldCount = 0;
};

// Entries in blocks of 1024, so growing never copies entries. An index can take over
// the entries of another one after its own (Join, once): those blocks then follow as a
// second part, so that no entry moves.
class CRecordIndex {
 public:
  static constexpr int kBlock = 1024;
  void Append(const RecordIndexEntry& e) {
    (m_secondStart == INT_MAX ? m_first : m_second).Append(e);
    ++m_count;
  }
  int Count() const { return m_count; }
  const RecordIndexEntry& At(int i) const { return i < m_secondStart ? m_first.At(i) : m_second.At(i - m_secondStart); }
  size_t MemoryBytes() const { return m_first.MemoryBytes() + m_second.MemoryBytes(); }
  // Appends the entries of tail, which is left empty. False (nothing changed) when this
  // index was joined already, tail was, or the count would pass INT_MAX.
  bool Join(CRecordIndex&& tail) {
    if (m_secondStart != INT_MAX || tail.m_secondStart != INT_MAX || tail.m_count > INT_MAX - m_count) return false;
    if (tail.m_count == 0) return true;
    m_secondStart = m_count;
    m_second = std::move(tail.m_first);
    m_count += tail.m_count;
    tail.m_first = Part();
    tail.m_count = 0;
    return true;
  }

 private:
  struct Part {
    void Append(const RecordIndexEntry& e) {
      if (count % kBlock == 0) blocks.emplace_back(new RecordIndexEntry[kBlock]);
      blocks.back()[size_t(count) % kBlock] = e;
      ++count;
    }
    const RecordIndexEntry& At(int i) const { return blocks[size_t(i) / kBlock][size_t(i) % kBlock]; }
    size_t MemoryBytes() const { return blocks.size() * kBlock * sizeof(RecordIndexEntry); }
    std::vector<std::unique_ptr<RecordIndexEntry[]>> blocks;
    int count = 0;
  };
  Part m_first;
  Part m_second;
  int m_count = 0;
  int m_secondStart = INT_MAX;
};

// Rules computed from the definition at construction.
class CDelimitedDataSource : public CDataSource {
 public:
  explicit CDelimitedDataSource(const CDataFileDefinition& definition);

 protected:
  bool m_recordIsCrLf;
  char16_t m_recordMark;
  bool m_lineIsCrLf;
  char16_t m_lineMark;
};

// Handed out by Open while the index is incomplete; deleted by BuildIndex when the index
// is complete or has failed.
struct CIndexBuildState {
  ~CIndexBuildState();
  int64_t fileSize = 0;
  int64_t position = 0;  // bytes read so far
  int fd = -1;
  std::unique_ptr<CCodePageTextStream> stream;
  // A large single-byte file: its second half, indexed on a thread of its own.
  std::unique_ptr<CSecondHalf> second;
  bool splitChecked = false;
};

class CTextDataSource : public CDelimitedDataSource {
 public:
  // Open results (BuildIndex gives 0, 4, 5, 6 or 7).
  enum Result {
    Ok = 0,
    CannotOpen = 1,
    Refused = 2,
    FieldTooLong = 4,
    RecordTooLong = 5,
    TooManyFields = 6,
    FileChanged = 7,   // the file changed size or could not be read while it was indexed
    TooManyRecords = 8  // more records than a record number can count
  };

  explicit CTextDataSource(const CDataFileDefinition& definition);
  ~CTextDataSource() override;

  // Opens the file, asks the byte-order and marker questions (through the message-box
  // service) and runs the first index slice. state is non-null while the index is
  // incomplete; the caller then calls BuildIndex until it is null.
  int Open(const QString& path, std::unique_ptr<CIndexBuildState>& state);
  // Indexes for at most about 0.1 s. Resets state when the index is complete or failed.
  int BuildIndex(std::unique_ptr<CIndexBuildState>& state);

  int GetRecordCount() const override { return m_index.Count(); }
  int GetRecordFieldCount(int record) const override;
  bool HasIndependentReaders() const override { return true; }
  // Single-byte code pages only: the search text folded as the search compares it, and
  // every byte's character as a field shows it, folded the same way.
  std::unique_ptr<CRecordProbe> CreateProbe(const QString& text, bool matchCase) const override;
  CDataSourceReader* CreateReader() override;
  int ReadRecord(int record, QStringList& fields) override;

  // Reads and parses one record with the given file; 0 (an unreadable record gives an
  // empty parsed text).
  int ReadRecordText(CCachedFile& file, const RecordIndexEntry& entry, QString& parsed) const;
  // Cuts a raw record text into the parsed form: every field ends with the separator.
  void ParseRecordText(QStringView raw, QString& parsed) const;
  // The same for the field method "End-Of-Line marker": n characters in, the parsed text
  // into out (room for n + 1 characters); returns its length.
  qsizetype CutRecord(const char16_t* in, qsizetype n, char16_t* out) const;
  // The stops and field-mark handling CutRecord applies, from the definition.
  CCutRules CutRules() const;
  // Single-byte code pages: every byte's character as a record reads it (NUL and U+FFFE
  // as the replacement character); false for other pages.
  bool ByteChars(std::array<char16_t, 256>& chars) const;
  // Reads record i's raw characters (decoded, NUL and U+FFFE replaced) into out; false
  // when they could not be read.
  bool ReadRawChars(CCachedFile& file, const RecordIndexEntry& entry, std::vector<char16_t>& out) const;
  // Fields of a raw record text as the index counts them.
  int CountFields(const char16_t* text, int length) const;
  // The same on the bytes of a stream in byte mode.
  int CountFieldsBytes(const uint8_t* bytes, int length, const CCodePageTextStream& stream) const;

  const QString& Path() const { return m_path; }
  uint32_t NulCount() const { return m_nulCount; }
  uint32_t ReservedCount() const { return m_reservedCount; }
  // A UTF-16 file of odd size: its last byte was ignored.
  bool OddTrailingByte() const { return m_oddByte; }
  const CRecordIndex& Index() const { return m_index; }
  // The last index build ran its second half on a thread of its own.
  bool IndexedInTwoHalves() const { return m_twoHalves; }

  // Slice length of BuildIndex in seconds (tests shorten it to see several slices).
  double m_sliceSeconds = 0.1;
  // Single-byte files whose record and field marks are plain bytes are indexed a window
  // at a time (CCodePageTextStream::ScanRecords); tests turn it off to compare with the
  // record-by-record scan.
  bool m_bulkScan = true;
  static constexpr int kBulkBatch = 4096;
  // Such files of at least this many bytes are indexed in two halves on two threads,
  // where the machine has two processors (-1: never; tests lower it).
  int64_t m_splitBytes = DefaultSplitBytes();
  static int64_t DefaultSplitBytes();

 private:
  int BuildEor(CIndexBuildState& state, double deadline);
  int BuildFused(CIndexBuildState& state, const CFusedRules& rules, double deadline);
  int BuildFixed(CIndexBuildState& state, double deadline);
  int BuildLines(CIndexBuildState& state, double deadline);
  bool Append(int64_t offset, int length, int fieldCount);

  QString m_path;
  CCodePage m_page;
  CRecordIndex m_index;
  uint32_t m_nulCount = 0;
  uint32_t m_reservedCount = 0;
  bool m_oddByte = false;
  int64_t m_openSize = -1;
  int64_t m_openMtime = 0;
  bool m_done = false;  // the build loop met the end of the file
  bool m_twoHalves = false;
  int m_limitResult = 0;
};

class CTextDataSourceReader : public CDataSourceReader {
 public:
  explicit CTextDataSourceReader(CTextDataSource* source);
  bool OpenFile(const QString& path) { return m_file.Open(path); }
  // 0; the record must lie in 0..count-1 (1 outside).
  int ReadRecord(int record) override;
  // Cuts only the key field out of the record's text.
  void ReadKey(int record, int keyField, std::string& key) override;
  // Single-byte files: the bytes of the run of records in one piece, each key cut from
  // them.
  void ReadKeys(int first, int last, int keyField, IKeySink& sink) override;
  bool ReadsKeysQuickly() const override;
  // Reads the records' bytes in one piece, drops every character that parsing removes or
  // turns into a field boundary (delimiters, line ends, CSV quotes) and looks for the
  // probe's text in what is left of each record.
  bool FilterRecords(int first, int last, const CRecordProbe& probe, std::vector<int>& candidates) override;
  // Search texts at least this long are looked for by the runs of bytes that may hold
  // them; shorter ones in every record's text.
  static constexpr size_t kRunScanLength = 4;

 private:
  // The bytes [from, to) of the file that records first .. last - 1 span (records lie in
  // file order; to < from only for an index that does not fit the file).
  std::pair<int64_t, int64_t> ByteSpan(int first, int last) const;
  CTextDataSource* m_text;
  CCachedFile m_file;
  // Single-byte files: the character of every byte, so that a key is cut straight from
  // the bytes.
  bool m_byteMode = false;
  std::array<char16_t, 256> m_byteChars{};
};

#pragma once
// The opened data file shared by every file kind (text, variable-record, database), the
// per-user cursor that reads one record at a time, and the common tail of record
// parsing: cutting a parsed record text into fields and trimming them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RecordText.h"
#include "core/DataFileDefinition.h"

// Separates the fields of a parsed record text. Never found inside a field: every
// U+FFFE read from a file has already been replaced by the replacement character.
inline constexpr char16_t kFieldSeparator = 0xFFFE;

// One record as fields: spans into the record text.
class CParsedRecord {
 public:
  struct Span {
    int start = -1;  // -1: absent
    int length = 0;
  };

  // Room for MaximumNumFields fields (the program-wide limit at construction).
  CParsedRecord();
  explicit CParsedRecord(int maxFields);

  int FieldCount() const { return m_fieldCount; }
  void SetFieldCount(int n) { m_fieldCount = n; }
  int MaxFields() const { return int(m_fields.size()); }

  QString& Text() { return m_text; }
  const QString& Text() const { return m_text; }

  // Field i (0-based); an absent field reads as empty.
  bool HasField(int i) const { return i >= 0 && i < MaxFields() && m_fields[i].start >= 0; }
  QStringView Field(int i) const;
  // Sets field i to a span of the text (kinds that fill the fields themselves).
  void SetField(int i, int start, int length);
  void ClearFields();

 private:
  friend class CDataSource;
  int m_fieldCount = -1;  // -1 until a record was read
  std::vector<Span> m_fields;
  QString m_text;
};

class CDataSource;

// A text being searched for, prepared by a source for its quick record filter
// (CDataSourceReader::FilterRecords). Each source kind derives its own.
class CRecordProbe {
 public:
  virtual ~CRecordProbe() = default;
};

// Receives keys read in a row (CDataSourceReader::ReadKeys); the key's bytes are valid
// during the call only.
class IKeySink {
 public:
  virtual ~IKeySink() = default;
  virtual void Key(int record, std::string_view key) = 0;
};

// A cursor through which one user on one thread reads records.
class CDataSourceReader {
 public:
  virtual ~CDataSourceReader();
  // Reads one record into the parsed record; 0 on success.
  virtual int ReadRecord(int record) = 0;
  // The field keyField (from 1) of a record as 8-bit text: exactly field keyField - 1 of
  // CDataSource::ReadRecordAsText, empty when the record has fewer fields. The base
  // reads the whole record; kinds that can cut the one field out cheaper do so.
  virtual void ReadKey(int record, int keyField, std::string& key);
  // Hands sink the key (as ReadKey gives it) of every record of [first, last), in
  // record order. The base reads them one by one; kinds that can read a run of records
  // at once do so.
  virtual void ReadKeys(int first, int last, int keyField, IKeySink& sink);
  // Whether ReadKeys costs little next to entering the keys into the key index, so that
  // reading them twice is cheaper than keeping them.
  virtual bool ReadsKeysQuickly() const { return false; }
  // Appends to candidates, in ascending order, the records of [first, last) whose raw
  // text may hold a field that contains the probe's text; every record left out holds
  // none. False when the reader cannot tell (every record is then a candidate).
  virtual bool FilterRecords(int first, int last, const CRecordProbe& probe, std::vector<int>& candidates) {
    (void)first, (void)last, (void)probe, (void)candidates;
    return false;
  }

  CParsedRecord* Record() { return m_record.get(); }
  CDataSource* Source() { return m_source; }

 private:
  friend class CDataSource;
  std::unique_ptr<CParsedRecord> m_record;
  CDataSource* m_source = nullptr;
};

class CDataSource {
 public:
  explicit CDataSource(const CDataFileDefinition& definition);
  // Deletes every reader still registered, then the definition copy.
  virtual ~CDataSource();
  CDataSource(const CDataSource&) = delete;
  CDataSource& operator=(const CDataSource&) = delete;

  virtual int GetRecordCount() const = 0;
  // Fields of one record; the base answers the largest field count.
  virtual int GetRecordFieldCount(int record) const { return m_maxFieldCount; }
  // A new reader of the source's kind, registered with the source; null on failure.
  virtual CDataSourceReader* CreateReader() = 0;
  // The fields of one record as texts; 0 on success.
  virtual int ReadRecord(int record, QStringList& fields) = 0;

  // Whether readers of this source may be used on several threads at once, each reader
  // on one thread (each has its own file). Database cursors may not.
  virtual bool HasIndependentReaders() const { return false; }
  // A probe for the quick filter of a search for text (letter case counting or not);
  // null when this source has no quick filter for it.
  virtual std::unique_ptr<CRecordProbe> CreateProbe(const QString& text, bool matchCase) const {
    (void)text, (void)matchCase;
    return nullptr;
  }

  // Reads record i as 8-bit texts, one per field (the source's field count for a
  // database, else the record's own), each as RecordText() writes it; a missing field is
  // the empty text.
  static void ReadRecordAsText(CDataSource& source, CDataSourceReader& reader, int record, QList<QByteArray>& fields);
  // One field's text as ReadRecordAsText gives it.
  void FieldAsText(QStringView field, std::string& out) const { m_recordText.ToBytes(field, out); }
  // How this source's records are written as 8-bit text: in the file's code page when
  // that is an 8-bit one; a database's text, like a UTF-16 file's, by the Latin-1 rule.
  const CRecordText& RecordText() const { return m_recordText; }

  int GetFieldCount() const { return m_maxFieldCount; }
  const CDataFileDefinition& Definition() const { return m_definition; }
  CDataSourceReader* OwnReader() const { return m_ownReader; }
  int ReaderCount() const { return int(m_readers.size()); }

  void RegisterReader(CDataSourceReader* reader);
  void UnregisterReader(CDataSourceReader* reader);

  // Cuts a record text whose fields each end with the field separator into at most
  // MaxFields() fields; text beyond the last one is dropped.
  static void SplitRecord(CParsedRecord& record);
  // Removes trailing blanks (U+0020 only) of every present field; a field left empty
  // becomes absent.
  static void CompleteRecord(CParsedRecord& record);
  // Makes every field absent; with clearText also empties the text and resets the count.
  static void ClearRecord(CParsedRecord& record, bool clearText);

 protected:
  CDataFileDefinition m_definition;
  CRecordText m_recordText;
  std::vector<CDataSourceReader*> m_readers;
  CDataSourceReader* m_ownReader = nullptr;
  int m_maxFieldCount = 0;
};

#pragma once
// Where a piece's data record comes from. Only what the engine core needs is here:
// the record count of the bound data file and the fields of its first record; the
// local source takes both from the application's loaded data file.
#include <QString>

class IZentrovaHost;
class CZentrova;

class CRecordSource {
 public:
  virtual ~CRecordSource() = default;
  // Number of records of the bound data file; 0 when none is known.
  virtual int GetRecordCount() const = 0;
  // Field fieldNumber (from 1) of record 0; empty when there is none.
  virtual QString GetFirstRecordField(int fieldNumber) const = 0;
};

// Records from the data file the application has loaded.
class CLocalRecordSource : public CRecordSource {
 public:
  CLocalRecordSource(CZentrova* engine, IZentrovaHost* host) : m_engine(engine), m_host(host) {}
  int GetRecordCount() const override { return m_recordCount; }
  QString GetFirstRecordField(int fieldNumber) const override;
  // Reads the application's data file again and reports to the engine
  // (CZentrova::OnDataFileChanged).
  void ReadDataFile();

 private:
  CZentrova* m_engine;
  IZentrovaHost* m_host;
  int m_recordCount = 0;
};

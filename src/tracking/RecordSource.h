#pragma once
// Where a piece's data record comes from: the data file the application has loaded
// (answers at once), a printer's own data file or the record server (answer later,
// when the reply arrives). Every answer, found or not, reaches the engine as one
// DataRecord through Deliver. A source learns how many records its data file has and
// keeps a copy of record 0, from which the job's column names may be taken.
#include <QString>
#include <QTimer>
#include <memory>

#include "DataRecord.h"

class IZentrovaHost;
class CZentrova;

class CRecordSource {
 public:
  explicit CRecordSource(CZentrova* engine) : m_engine(engine) {}
  virtual ~CRecordSource() = default;
  CRecordSource(const CRecordSource&) = delete;
  CRecordSource& operator=(const CRecordSource&) = delete;

  virtual void Start() {}
  virtual void Stop() {}
  // Asks for a record; true when the request was made (local: when the record was read).
  virtual bool RequestByIndex(int tag, int recordIndex) = 0;
  virtual bool RequestByKey(int tag, const QString& key) = 0;

  // Hands a record to the engine (which takes it); record 0 is kept as the first record.
  void Deliver(std::unique_ptr<DataRecord> record);
  // Field fieldIndex (from 0) of the kept record 0; empty without one or out of range.
  QString GetFirstRecordField(int fieldIndex) const;
  int GetRecordCount() const { return m_recordCount; }
  // Forgets record 0 and the count.
  void Reset();

 protected:
  CZentrova* m_engine;
  std::unique_ptr<DataRecord> m_firstRecord;
  int m_recordCount = 0;
};

// Records from the data file the application has loaded.
class CLocalRecordSource : public CRecordSource {
 public:
  CLocalRecordSource(CZentrova* engine, IZentrovaHost* host) : CRecordSource(engine), m_host(host) {}
  // Takes the count and record 0 of the application's data file again and tells the
  // engine (CZentrova::OnDataFileChanged).
  void Refresh();
  bool RequestByIndex(int tag, int recordIndex) override;
  bool RequestByKey(int tag, const QString& key) override;

 private:
  IZentrovaHost* m_host;
};

// What the printer and record-server sources share: a timer that runs while the source
// waits for its data file's count, and the taking of a count (a positive one stops the
// timer, asks for record 0 and tells the engine of the data file).
class CRemoteRecordSource : public CRecordSource {
 public:
  explicit CRemoteRecordSource(CZentrova* engine) : CRecordSource(engine) {}
  void Start() override { m_timer.start(); }
  void Stop() override;
  virtual void SetRecordCount(int count);
  bool IsWaitingForCount() const { return m_timer.isActive(); }

 protected:
  QTimer m_timer;
};

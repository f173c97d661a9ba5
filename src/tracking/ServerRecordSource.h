#pragma once
// Records from the record server. The server never tells how many records it holds:
// one second after it connects the source takes 1000 as the count and asks for
// record 0; a record beyond the count makes the count grow to it (and the engine's
// processed-record map with it), so duplicates are caught past the first 1000. A record
// number beyond any sane data file (kMaxRecordCount records) is refused with a trace
// line and answered as not found: one wrong reply must not inflate the job's map for
// good.
#include <QTimer>

#include "RecordSource.h"
#include "ZvServer.h"

class CServerRecordSource : public CRemoteRecordSource, public IServerRecordSink {
 public:
  static constexpr int kAssumedRecordCount = 1000;
  static constexpr int kStartDelayMs = 1000;
  // The most records a record server's data file is taken to hold (a map of 1.25 MB).
  static constexpr int kMaxRecordCount = 10000000;

  explicit CServerRecordSource(CZentrova* engine);
  ~CServerRecordSource() override;

  // Binds the source to the server client (null: none); starts at once when connected.
  void SetServer(CZvServer* server);
  CZvServer* GetServer() const { return m_server; }

  void Start() override { CRemoteRecordSource::Start(); }
  void Stop() override { CRemoteRecordSource::Stop(); }
  void Deliver(std::unique_ptr<DataRecord> record) override;
  bool RequestByIndex(int tag, int recordIndex) override;
  bool RequestByKey(int tag, const QString& key) override;

 private:
  CZvServer* m_server = nullptr;  // not owned
};

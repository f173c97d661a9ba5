#pragma once
// Records from the record server. The server never tells how many records it holds:
// one second after it connects the source takes 1000 as the count and asks for
// record 0; a record beyond the count makes the count grow to it (and the engine's
// processed-record map with it), so duplicates are caught past the first 1000. A record
// number beyond any sane data file (kMaxRecordCount records) is refused with a trace
// line and answered as not found: one wrong reply must not inflate the job's map for
// good.
//
// The source keeps the requests the server has not answered yet. Only a reply to one of
// them is taken: a reply whose tag no request waits for is dropped with a trace line. A
// reply to a request by index must carry the record asked for; a reply to a request by
// key may name a record at most kMaxCountStep beyond the count. Anything else is
// answered to the piece that asked as a record not found, and the count does not grow.
#include <QTimer>
#include <deque>

#include "RecordSource.h"
#include "ZvServer.h"

class CServerRecordSource : public CRemoteRecordSource, public IServerRecordSink {
 public:
  static constexpr int kAssumedRecordCount = 1000;
  static constexpr int kStartDelayMs = 1000;
  // The most records a record server's data file is taken to hold (a map of 1.25 MB).
  static constexpr int kMaxRecordCount = 10000000;
  // How far one reply to a request by key may grow the count (a map of 125 KB more).
  static constexpr int kMaxCountStep = 1000000;
  // The most unanswered requests kept; the oldest is forgotten beyond it.
  static constexpr int kMaxWaitingRequests = 4096;

  explicit CServerRecordSource(CZentrova* engine);
  ~CServerRecordSource() override;

  // Binds the source to the server client (null: none); starts at once when connected.
  void SetServer(CZvServer* server);
  CZvServer* GetServer() const { return m_server; }

  // A new connection: requests sent on an earlier one are answered no more.
  void Start() override;
  void Stop() override { CRemoteRecordSource::Stop(); }
  void Deliver(std::unique_ptr<DataRecord> record) override;
  bool RequestByIndex(int tag, int recordIndex) override;
  bool RequestByKey(int tag, const QString& key) override;
  // Requests sent and not answered yet.
  int GetWaitingCount() const { return int(m_waiting.size()); }

 private:
  struct Waiting {
    int tag;
    int recordIndex;  // -1 for a request by key
  };
  void Remember(int tag, int recordIndex);

  CZvServer* m_server = nullptr;  // not owned
  std::deque<Waiting> m_waiting;  // oldest first
};

#include "ServerRecordSource.h"

#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "datafile/DataFileSettings.h"

CServerRecordSource::CServerRecordSource(CZentrova* engine) : CRemoteRecordSource(engine) {
  m_timer.setSingleShot(true);
  m_timer.setInterval(kStartDelayMs);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { SetRecordCount(kAssumedRecordCount); });
}

CServerRecordSource::~CServerRecordSource() { SetServer(nullptr); }

void CServerRecordSource::SetServer(CZvServer* server) {
  if (m_server && m_server != server) m_server->SetRecordSource(nullptr);
  m_timer.stop();
  m_server = server;
  if (!server) return;
  server->SetRecordSource(this);
  if (server->IsConnected()) Start();
}

void CServerRecordSource::Start() {
  m_waiting.clear();
  CRemoteRecordSource::Start();
}

void CServerRecordSource::Remember(int tag, int recordIndex) {
  if (int(m_waiting.size()) >= kMaxWaitingRequests) {
    ZvTracef(ZV_TRACE_ERROR, "Record server: request tag=%d forgotten: %d requests are waiting for replies.",
             m_waiting.front().tag, kMaxWaitingRequests);
    m_waiting.pop_front();
  }
  m_waiting.push_back({tag, recordIndex});
}

void CServerRecordSource::Deliver(std::unique_ptr<DataRecord> record) {
  if (!record) return;
  // The reply belongs to the oldest waiting request with its tag (for requests by index,
  // preferably the one that asked for this record).
  auto match = m_waiting.end();
  for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
    if (it->tag != record->tag) continue;
    if (match == m_waiting.end()) match = it;
    if (it->recordIndex == record->index) {
      match = it;
      break;
    }
  }
  if (match == m_waiting.end()) {
    ZvTracef(ZV_TRACE_ERROR, "Record server: reply with record %d (tag=%d) dropped: no request with this tag is waiting.",
             record->index, record->tag);
    return;
  }
  const Waiting asked = *match;
  m_waiting.erase(match);
  if (record->index != -1 && asked.recordIndex != -1 && record->index != asked.recordIndex) {
    ZvTracef(ZV_TRACE_ERROR, "Record server: record %d (tag=%d) refused: record %d was asked for.", record->index,
             record->tag, asked.recordIndex);
    record->index = -1;
    record->fields.clear();
  }
  if (record->index < -1 || record->index >= kMaxRecordCount) {
    // No data file has such a record: the reply is answered as a record not found, so
    // that neither the count nor the processed-record map grows for it.
    ZvTracef(ZV_TRACE_ERROR, "Record server: record %d (tag=%d) refused: record numbers go from 0 to %d.",
             record->index, record->tag, kMaxRecordCount - 1);
    record->index = -1;
    record->fields.clear();
  }
  if (asked.recordIndex == -1 && m_recordCount > 0 && record->index >= m_recordCount &&
      record->index - m_recordCount >= kMaxCountStep) {
    // A request by key: the server may hold more records than counted so far, but one
    // reply grows the count (and the job's map) by a bounded step only.
    ZvTracef(ZV_TRACE_ERROR, "Record server: record %d (tag=%d) refused: the count %d grows by at most %d records "
             "at a time.", record->index, record->tag, m_recordCount, kMaxCountStep);
    record->index = -1;
    record->fields.clear();
  }
  if (record->index >= m_recordCount && m_recordCount > 0) {
    const int count = record->index + 1;
    ZvTracef(ZV_TRACE_RECORD_SOURCE, "Record server: record %d beyond the count %d; count now %d.", record->index,
             m_recordCount, count);
    m_recordCount = count;
    if (m_engine) m_engine->OnRecordCountGrown(count);
  }
  CRecordSource::Deliver(std::move(record));
}

bool CServerRecordSource::RequestByIndex(int tag, int recordIndex) {
  if (!m_server || !m_server->RequestRecordIndex(tag, recordIndex)) return false;
  Remember(tag, recordIndex);
  return true;
}

bool CServerRecordSource::RequestByKey(int tag, const QString& key) {
  if (!m_server || !m_server->RequestRecordKey(tag, key)) return false;
  Remember(tag, -1);
  return true;
}

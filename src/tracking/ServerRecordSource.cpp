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

void CServerRecordSource::Deliver(std::unique_ptr<DataRecord> record) {
  if (record && (record->index < -1 || record->index >= kMaxRecordCount)) {
    // No data file has such a record: the reply is answered as a record not found, so
    // that neither the count nor the processed-record map grows for it.
    ZvTracef(ZV_TRACE_ERROR, "Record server: record %d (tag=%d) refused: record numbers go from 0 to %d.",
             record->index, record->tag, kMaxRecordCount - 1);
    record->index = -1;
    record->fields.clear();
  }
  if (record && record->index >= m_recordCount && m_recordCount > 0) {
    const int count = record->index + 1;
    ZvTracef(ZV_TRACE_RECORD_SOURCE, "Record server: record %d beyond the count %d; count now %d.", record->index,
             m_recordCount, count);
    m_recordCount = count;
    if (m_engine) m_engine->OnRecordCountGrown(count);
  }
  CRecordSource::Deliver(std::move(record));
}

bool CServerRecordSource::RequestByIndex(int tag, int recordIndex) {
  return m_server && m_server->RequestRecordIndex(tag, recordIndex);
}

bool CServerRecordSource::RequestByKey(int tag, const QString& key) {
  return m_server && m_server->RequestRecordKey(tag, key);
}

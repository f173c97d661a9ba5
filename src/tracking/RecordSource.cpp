#include "RecordSource.h"

#include <QStringList>

#include "Zentrova.h"
#include "ZentrovaHost.h"
#include "core/DebugTrace.h"
#include "datafile/DataFileSettings.h"

void CRecordSource::Deliver(std::unique_ptr<DataRecord> record) {
  if (!record) return;
  if (record->index == 0) {
    m_firstRecord = std::make_unique<DataRecord>(*record);
    if (m_engine && CDataFileSettings::Get().m_namesInFirstRecord) m_engine->OnDataFileChanged();
  }
  if (m_engine) m_engine->HandleDataRecord(std::move(record));
}

QString CRecordSource::GetFirstRecordField(int fieldIndex) const {
  if (!m_firstRecord || fieldIndex < 0 || fieldIndex >= m_firstRecord->fields.size()) return {};
  return m_firstRecord->fields[fieldIndex];
}

void CRecordSource::Reset() {
  m_firstRecord.reset();
  m_recordCount = 0;
}

// --- Local data file ---------------------------------------------------------------------

void CLocalRecordSource::Refresh() {
  const int count = m_host ? std::max(0, m_host->GetDataFileRecordCount()) : 0;
  if (count > 0) {
    m_recordCount = count;
    RequestByIndex(0, 0);
    if (!CDataFileSettings::Get().m_namesInFirstRecord && m_engine) m_engine->OnDataFileChanged();
  } else {
    Reset();
    if (m_engine) m_engine->OnDataFileChanged();
  }
}

bool CLocalRecordSource::RequestByIndex(int tag, int recordIndex) {
  ZvTracef(ZV_TRACE_RECORD_SOURCE, "Requesting record data (tag=%d, index=%d)\n", tag, recordIndex);
  auto record = std::make_unique<DataRecord>();
  record->tag = tag;
  record->index = -1;
  bool read = false;
  if (m_host && m_host->GetDataFileRecordCount() > 0 && recordIndex != -1) {
    QStringList fields;
    if (m_host->GetRecordFields(recordIndex, fields)) {
      record->index = recordIndex;
      record->fields = fields;
      read = true;
    }
  }
  if (!read) ZvTracef(ZV_TRACE_ERROR, "GetRecordIndex(%d) failed.", recordIndex);
  Deliver(std::move(record));
  return read;
}

bool CLocalRecordSource::RequestByKey(int tag, const QString& key) {
  ZvTracef(ZV_TRACE_RECORD_SOURCE, "Requesting record key (tag=%d, key=%s)\n", tag, CZentrova::TracedName(key).constData());
  if (!m_host || m_host->GetDataFileRecordCount() <= 0) return false;
  return RequestByIndex(tag, m_host->FindRecordByKey(key));
}

void CRemoteRecordSource::Stop() {
  m_timer.stop();
  if (m_engine) m_engine->OnDataFileLost();
}

void CRemoteRecordSource::SetRecordCount(int count) {
  if (count <= 0) {
    // The waiting goes on: only a positive count ends it.
    Reset();
    if (m_engine) m_engine->OnDataFileChanged();
    return;
  }
  m_timer.stop();
  m_recordCount = count;
  RequestByIndex(0, 0);
  // The engine learns of the data file now: otherwise, unless the column names come from
  // record 0, it would never open the processed-record map.
  if (m_engine && !CDataFileSettings::Get().m_namesInFirstRecord) m_engine->OnDataFileChanged();
}

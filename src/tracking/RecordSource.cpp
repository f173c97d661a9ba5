#include "RecordSource.h"

#include <QStringList>

#include "Zentrova.h"
#include "ZentrovaHost.h"

QString CLocalRecordSource::GetFirstRecordField(int fieldNumber) const {
  QStringList fields;
  if (!m_host || m_recordCount <= 0 || !m_host->GetRecordFields(0, fields)) return {};
  if (fieldNumber < 1 || fieldNumber > fields.size()) return {};
  return fields[fieldNumber - 1];
}

void CLocalRecordSource::ReadDataFile() {
  m_recordCount = m_host ? std::max(0, m_host->GetDataFileRecordCount()) : 0;
  if (m_engine) m_engine->OnDataFileChanged();
}

#include "DatabaseDataSource.h"

#include <algorithm>

CDatabaseDataSource::CDatabaseDataSource(const CDataFileDefinition& definition) : CDataSource(definition) {}

CDatabaseDataSource::~CDatabaseDataSource() {
  // Readers first (they share the recordset's rows), then the recordset and connection.
  while (!m_readers.empty()) delete m_readers.back();
  m_recordset.reset();
  m_connection.reset();
}

bool CDatabaseDataSource::SplitPath(const QString& path, QString& directory, QString& fileName, QString& baseName,
                                    QString& extension) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  if (slash < 0) return false;
  fileName = path.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  directory = path.left(slash + 1);
  baseName = fileName.left(dot);
  extension = fileName.mid(dot + 1);
  return true;
}

QString CDatabaseDataSource::BuildConnectionString(const CDatabaseExtension& entry, const QString& path) {
  QString directory, fileName, baseName, extension;
  SplitPath(path, directory, fileName, baseName, extension);
  QString value;
  switch (entry.connectReplacement) {
    case CDatabaseExtension::FullPath: value = path; break;
    case CDatabaseExtension::Directory: value = directory; break;
    case CDatabaseExtension::FileNameAndExtension: value = fileName; break;
    case CDatabaseExtension::FileNameOnly: value = baseName; break;
    default: return entry.connectString;
  }
  QString out = entry.connectString;
  const qsizetype at = out.indexOf(QLatin1String("%s"));
  if (at >= 0) out.replace(at, 2, value);
  return out;
}

QString CDatabaseDataSource::DefaultQuery(const CDatabaseExtension& entry, const QString& table) {
  if (entry.defaultSelect == CDatabaseExtension::SelectStatement)
    return QStringLiteral("Select * from [") + table + QLatin1Char(']');
  return QLatin1Char('[') + table + QLatin1Char(']');
}

int CDatabaseDataSource::Open(const QString& path) {
  QString directory, fileName, baseName, extension;
  if (!SplitPath(path, directory, fileName, baseName, extension)) return BadFileName;
  m_connection = std::make_unique<CAdoConnection>();
  const CDatabaseExtension* entry = nullptr;
  for (const CDatabaseExtension& e : DatabaseExtensions())
    if (e.extension.compare(extension, Qt::CaseInsensitive) == 0) {
      entry = &e;
      break;
    }
  if (!entry) return UnknownExtension;
  if (!m_connection->Open(BuildConnectionString(*entry, path))) {
    m_error = m_connection->GetLastError();
    return OpenFailed;
  }
  QString query = m_definition.SelectStatement;
  if (query.isEmpty()) {
    QString table;
    switch (entry->defaultTable) {
      case CDatabaseExtension::TableFileNameAndExtension: table = fileName; break;
      case CDatabaseExtension::TableFileNameOnly: table = baseName; break;
      default:
        if (!m_connection->FirstTableName(table)) {
          m_error = m_connection->GetLastError();
          return OpenFailed;
        }
    }
    query = DefaultQuery(*entry, table);
  }
  m_query = query;
  m_recordset = std::make_unique<CAdoRecordset>(m_connection.get());
  if (!m_recordset->Open(query, 0)) {
    m_error = m_recordset->GetLastError();
    return OpenFailed;
  }
  m_rowCount = 0;
  for (m_recordset->MoveFirst(); !m_recordset->IsEOF(); m_recordset->MoveNext()) ++m_rowCount;
  m_currentRow = -1;
  const int columns = std::min(m_recordset->GetFieldCount(), DataFileLimits().MaximumNumFields);
  m_maxFieldCount = columns;
  m_columnNames.clear();
  for (int i = 0; i < columns; ++i) {
    CAdoFieldInfo info;
    m_recordset->GetFieldInfo(i, info);
    m_columnNames.append(info.name);
  }
  m_ownReader = CreateReader();
  return Ok;
}

void CDatabaseDataSource::MoveTo(CAdoRecordset& rs, long* current, int record) {
  if (*current == record) return;
  if (*current == -1) {
    rs.MoveFirst();
    if (record > 0) rs.Move(record);
  } else {
    rs.Move(long(record) - *current);
  }
  *current = record;
}

CDataSourceReader* CDatabaseDataSource::CreateReader() {
  if (!m_recordset) return nullptr;
  auto* reader = new CDatabaseDataSourceReader(this);
  if (!m_recordset->Clone(reader->m_recordset)) {
    delete reader;
    return nullptr;
  }
  RegisterReader(reader);
  return reader;
}

int CDatabaseDataSource::ReadRecord(int record, QStringList& fields) {
  fields.clear();
  if (!m_recordset || record < 0 || record >= m_rowCount) return 1;
  MoveTo(*m_recordset, &m_currentRow, record);
  QString text;
  for (int i = 0; i < m_maxFieldCount; ++i) {
    m_recordset->GetFieldText(i, text);
    fields.append(text);
  }
  return 0;
}

int CDatabaseDataSourceReader::ReadRecord(int record) {
  CParsedRecord& r = *Record();
  if (!m_db || record < 0 || record >= m_db->GetRecordCount()) {
    CDataSource::ClearRecord(r, true);
    return 1;
  }
  CDatabaseDataSource::MoveTo(m_recordset, &m_currentRow, record);
  CDataSource::ClearRecord(r, false);
  QString& text = r.Text();
  text.clear();
  const int columns = m_db->GetFieldCount();
  std::vector<std::pair<int, int>> spans(size_t(columns), {0, 0});
  QString value;
  for (int i = 0; i < columns; ++i) {
    m_recordset.GetFieldText(i, value);
    spans[size_t(i)] = {int(text.size()), int(value.size())};
    text.append(value);
    text.append(QChar(kFieldSeparator));
  }
  for (int i = 0; i < columns; ++i) r.SetField(i, spans[size_t(i)].first, spans[size_t(i)].second);
  CDataSource::CompleteRecord(r);
  return 0;
}

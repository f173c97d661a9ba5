#include "DataSource.h"

#include <algorithm>

#include "core/DataFileLimits.h"

CParsedRecord::CParsedRecord() : CParsedRecord(DataFileLimits().MaximumNumFields) {}

CParsedRecord::CParsedRecord(int maxFields) : m_fields(size_t(std::max(1, maxFields))) {}

QStringView CParsedRecord::Field(int i) const {
  if (!HasField(i)) return {};
  return QStringView(m_text).mid(m_fields[i].start, m_fields[i].length);
}

void CParsedRecord::SetField(int i, int start, int length) {
  if (i < 0 || i >= MaxFields()) return;
  start = std::clamp(start, 0, int(m_text.size()));
  length = std::clamp(length, 0, int(m_text.size()) - start);
  m_fields[i] = {start, length};
}

void CParsedRecord::ClearFields() {
  std::fill(m_fields.begin(), m_fields.end(), Span{});
}

CDataSourceReader::~CDataSourceReader() {
  if (m_source) m_source->UnregisterReader(this);
}

CDataSource::CDataSource(const CDataFileDefinition& definition)
    : m_definition(definition),
      m_recordText(definition.Type == CDataFileDefinition::Database ? CRecordText()
                                                                    : CRecordText(definition.CodePage)) {}

CDataSource::~CDataSource() {
  // Each reader's destructor unregisters itself, which shrinks the list.
  while (!m_readers.empty()) delete m_readers.back();
  m_ownReader = nullptr;
}

void CDataSource::RegisterReader(CDataSourceReader* reader) {
  if (!reader) return;
  reader->m_source = this;
  if (!reader->m_record) reader->m_record = std::make_unique<CParsedRecord>();
  m_readers.push_back(reader);
}

void CDataSource::UnregisterReader(CDataSourceReader* reader) {
  auto it = std::find(m_readers.begin(), m_readers.end(), reader);
  if (it != m_readers.end()) m_readers.erase(it);
  if (reader == m_ownReader) m_ownReader = nullptr;
  if (reader) reader->m_source = nullptr;
}

void CDataSource::SplitRecord(CParsedRecord& record) {
  record.ClearFields();
  const QString& text = record.m_text;
  const int maxFields = record.MaxFields();
  int start = 0;
  int n = 0;
  while (true) {
    const int sep = int(text.indexOf(QChar(kFieldSeparator), start));
    const int end = sep < 0 ? int(text.size()) : sep;
    record.m_fields[n] = {start, end - start};
    ++n;
    if (sep < 0 || n == maxFields) break;
    start = sep + 1;
    if (start >= int(text.size())) break;  // the separator ended the last field
  }
}

void CDataSource::CompleteRecord(CParsedRecord& record) {
  for (auto& f : record.m_fields) {
    if (f.start < 0) continue;
    while (f.length > 0 && record.m_text.at(f.start + f.length - 1) == u' ') --f.length;
    if (f.length == 0) f = CParsedRecord::Span{};
  }
}

void CDataSource::ClearRecord(CParsedRecord& record, bool clearText) {
  record.ClearFields();
  if (clearText) {
    record.m_text.clear();
    record.m_fieldCount = -1;
  }
}

void CDataSource::ReadRecordAsText(CDataSource& source, CDataSourceReader& reader, int record,
                                   QList<QByteArray>& fields) {
  reader.ReadRecord(record);
  const CParsedRecord& r = *reader.Record();
  const int count = source.Definition().Type == CDataFileDefinition::Database ? source.GetFieldCount()
                                                                              : std::max(0, r.FieldCount());
  fields.resize(count);
  for (int i = 0; i < count; ++i) {
    source.RecordText().ToBytes(r.Field(i), fields[i]);
  }
}

void CDataSourceReader::ReadKeys(int first, int last, int keyField, IKeySink& sink) {
  std::string key;
  for (int i = first; i < last; ++i) {
    ReadKey(i, keyField, key);
    sink.Key(i, key);
  }
}

void CDataSourceReader::ReadKey(int record, int keyField, std::string& key) {
  key.clear();
  if (!m_source) return;
  QList<QByteArray> fields;
  CDataSource::ReadRecordAsText(*m_source, *this, record, fields);
  if (keyField >= 1 && fields.size() >= keyField) key.assign(fields[keyField - 1].constData(), size_t(fields[keyField - 1].size()));
}

#include "DataFileSettings.h"

#include "RecordText.h"

#include "core/Settings.h"

namespace {
CDataFileSettings::FirstRecordFieldReader& Reader() {
  static CDataFileSettings::FirstRecordFieldReader reader;
  return reader;
}
}  // namespace

CDataFileSettings::CDataFileSettings() {
  for (int i = 0; i < 4; ++i) {
    m_columnNames[size_t(i)] = QStringLiteral("Field%1").arg(i + 1);
    m_configuredNames[size_t(i)] = m_columnNames[size_t(i)];
  }
}

void CDataFileSettings::InitFromDefaults(const CDataFileColumnDefaults& defaults) {
  for (int i = 0; i < 4; ++i) {
    m_columnFields[size_t(i)] = defaults.FieldNum[i];
    m_columnNames[size_t(i)] = defaults.FieldName[i];
    m_configuredNames[size_t(i)] = defaults.FieldName[i];
  }
  m_namesInFirstRecord = defaults.FirstRecHasFieldNames;
}

QString CDataFileSettings::GetColumnName(int column) const {
  if (column < 0 || column > 3) return {};
  if (m_namesInFirstRecord) {
    const auto& reader = Reader();
    return reader ? reader(m_columnFields[size_t(column)]) : QString();
  }
  return m_columnNames[size_t(column)];
}

QString CDataFileSettings::GetColumnTitle(int column) const {
  const QString name = GetColumnName(column);
  return m_namesInFirstRecord ? CRecordText::Loaded().ToChars(name) : name;
}

void CDataFileSettings::SetFirstRecordFieldReader(FirstRecordFieldReader reader) { Reader() = std::move(reader); }

CDataFileSettings& CDataFileSettings::Get() {
  static CDataFileSettings settings;
  return settings;
}

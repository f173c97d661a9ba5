#include "DataFileSettings.h"

namespace {
CDataFileSettings::FirstRecordFieldReader& Reader() {
  static CDataFileSettings::FirstRecordFieldReader reader;
  return reader;
}
}  // namespace

QString CDataFileSettings::GetColumnName(int column) const {
  if (column < 0 || column > 3) return {};
  if (m_namesInFirstRecord) {
    const auto& reader = Reader();
    return reader ? reader(m_columnFields[size_t(column)]) : QString();
  }
  return m_columnNames[size_t(column)];
}

void CDataFileSettings::SetFirstRecordFieldReader(FirstRecordFieldReader reader) { Reader() = std::move(reader); }

CDataFileSettings& CDataFileSettings::Get() {
  static CDataFileSettings settings;
  return settings;
}

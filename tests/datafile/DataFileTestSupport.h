#pragma once
// Shared by the data-file tests: file bytes in a code page, a definition of a built-in
// type, records read back as lists of fields.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/DataSource.h"

namespace dftest {

// The text as bytes of the code page: 0xFFFF / 0xFFFE UTF-16 (with a mark when asked),
// anything else Latin-1 (tests use ASCII and give other pages' bytes literally).
inline QByteArray Encode(const QString& text, int codePage, bool mark = false) {
  QByteArray out;
  if (codePage == 0xFFFF || codePage == 0xFFFE) {
    const bool be = codePage == 0xFFFE;
    QString t = mark ? QString(QChar(0xFEFF)) + text : text;
    for (QChar c : t) {
      const char16_t u = c.unicode();
      if (be) {
        out.append(char(u >> 8));
        out.append(char(u & 0xFF));
      } else {
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
      }
    }
    return out;
  }
  return text.toLatin1();
}

inline CDataFileDefinition Layout(int type, int codePage = 1252) {
  CDataFileDefinition d = CFileDataTypeSettings::BuiltInLayout(type);
  d.CodePage = codePage;
  return d;
}

// Every record of the source through a new reader, fields as texts (absent: empty).
inline std::vector<QStringList> AllRecords(CDataSource& source) {
  std::vector<QStringList> out;
  CDataSourceReader* reader = source.CreateReader();
  if (!reader) return out;
  for (int i = 0; i < source.GetRecordCount(); ++i) {
    reader->ReadRecord(i);
    const CParsedRecord& r = *reader->Record();
    QStringList fields;
    const int n = std::max(r.FieldCount(), source.GetFieldCount());
    for (int f = 0; f < std::min(n, r.MaxFields()); ++f) fields.append(r.Field(f).toString());
    while (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
    out.push_back(fields);
  }
  delete reader;
  return out;
}

// Restores the program-wide limits at the end of a test.
class LimitsGuard {
 public:
  LimitsGuard() : m_saved(DataFileLimits()) {}
  ~LimitsGuard() { DataFileLimits() = m_saved; }

 private:
  CDataFileLimits m_saved;
};

}  // namespace dftest

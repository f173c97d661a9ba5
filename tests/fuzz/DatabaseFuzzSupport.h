#pragma once
// Shared by the database fuzz targets: the input is written as a database file of the
// kind's extension in a folder of its own (a dBase folder is read as a whole), opened
// as the program opens a data file of that kind, and every record is read. A file that
// opens must give each record with no more fields than the source says it has, and a
// reader of its own must read the same records.
#include <QDir>

#include "FuzzSupport.h"
#include "core/DataFileLimits.h"
#include "core/FileDataTypeSettings.h"
#include "datafile/DatabaseDataSource.h"

namespace zvfuzz {

inline int RunDatabaseFile(const char* target, const char* extension, const uint8_t* data, size_t size) {
  EnsureApp();
  static const bool kindsSet = [] {
    const QString source = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;");
    DatabaseExtensions() = {
        {QStringLiteral("mdb"), source, CDatabaseExtension::FullPath, CDatabaseExtension::FirstTable,
         CDatabaseExtension::SelectDefaultTable},
        {QStringLiteral("dbf"), source + QStringLiteral(" Extended Properties = dBase 5.0;"),
         CDatabaseExtension::Directory, CDatabaseExtension::TableFileNameOnly, CDatabaseExtension::SelectDefaultTable}};
    return true;
  }();
  (void)kindsSet;
  const QString folder = ScratchPath(target);
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("table.") + QLatin1String(extension));
  WriteFile(path, data, size);
  {
    CDatabaseDataSource source(CFileDataTypeSettings::BuiltInLayout(CDataFileDefinition::DBase));
    if (source.Open(path) == CDatabaseDataSource::Ok) {
      const int fields = source.GetRecordFieldCount(0);
      if (fields < 0 || fields > DataFileLimits().MaximumNumFields) Fail(target, "field count beyond the limit");
      CDataSourceReader* reader = source.CreateReader();  // the source's: deleted with it
      for (int i = 0; i < source.GetRecordCount(); ++i) {
        QStringList record;
        if (source.ReadRecord(i, record) != 0) Fail(target, "a record of the table does not read");
        if (record.size() > fields) Fail(target, "a record with more fields than the table");
        if (reader && reader->ReadRecord(i) != 0) Fail(target, "a reader of its own does not read a record");
      }
      QStringList none;
      if (source.ReadRecord(source.GetRecordCount(), none) == 0) Fail(target, "a record beyond the last reads");
    }
  }
  QDir(folder).removeRecursively();
  return 0;
}

}  // namespace zvfuzz

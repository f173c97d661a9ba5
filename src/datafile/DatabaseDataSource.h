#pragma once
// The data source of databases (.mdb, .dbf, or any extension listed in the settings'
// database-extension list): the extension's connection template with its replacement
// gives the connection string, the definition's SelectStatement (or a default query on
// a table) gives the recordset; every row is a record and every column a field.
#include <QString>
#include <QStringList>
#include <memory>

#include "AdoRecordset.h"
#include "DataSource.h"
#include "core/DataFileLimits.h"

class CDatabaseDataSource : public CDataSource {
 public:
  enum Result { Ok = 0, OpenFailed = 1, BadFileName = 2, UnknownExtension = 3 };

  explicit CDatabaseDataSource(const CDataFileDefinition& definition);
  ~CDatabaseDataSource() override;

  // 0 opened; 1 the connection or the query failed (ErrorText says why); 2 the path has
  // no folder separator or its file name no "."; 3 no database kind has the extension.
  int Open(const QString& path);

  int GetRecordCount() const override { return m_rowCount; }
  int GetRecordFieldCount(int) const override { return m_maxFieldCount; }
  CDataSourceReader* CreateReader() override;
  int ReadRecord(int record, QStringList& fields) override;

  const QString& ErrorText() const { return m_error; }
  const QStringList& ColumnNames() const { return m_columnNames; }
  const QString& ConnectionString() const { return m_connection ? m_connection->ConnectionString() : m_empty; }
  const QString& Query() const { return m_query; }

  // The connection string of an extension entry for a path (the replacements).
  static QString BuildConnectionString(const CDatabaseExtension& entry, const QString& path);
  // The query for an entry when the definition's select statement is empty.
  static QString DefaultQuery(const CDatabaseExtension& entry, const QString& table);
  // Splits a path at its last "/" or "\": false without a separator or without a "."
  // in the file name.
  static bool SplitPath(const QString& path, QString& directory, QString& fileName, QString& baseName,
                        QString& extension);
  // Moves a cursor whose current row is *current to the record.
  static void MoveTo(CAdoRecordset& recordset, long* current, int record);

 private:
  friend class CDatabaseDataSourceReader;
  std::unique_ptr<CAdoConnection> m_connection;
  std::unique_ptr<CAdoRecordset> m_recordset;
  long m_currentRow = -1;
  int m_rowCount = 0;
  QStringList m_columnNames;
  QString m_error;
  QString m_query;
  QString m_empty;
};

class CDatabaseDataSourceReader : public CDataSourceReader {
 public:
  explicit CDatabaseDataSourceReader(CDatabaseDataSource* source) : m_db(source), m_recordset(nullptr) {}
  // 0; 1 for a record outside the rows.
  int ReadRecord(int record) override;

 private:
  friend class CDatabaseDataSource;
  CDatabaseDataSource* m_db;
  CAdoRecordset m_recordset;
  long m_currentRow = -1;
};

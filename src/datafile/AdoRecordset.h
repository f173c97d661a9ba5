#pragma once
// The database connection and the recordset of a query, read-only. The connection
// string keeps its stored form ("Provider=...;Data Source=...;Extended Properties=...")
// and its values choose the reader: a dBase provider ("Extended Properties" naming dBase)
// reads the .dbf tables of the folder in Data Source through shapelib; a Jet provider
// reads the .mdb file in Data Source through mdbtools. A recordset holds its rows on
// the client side (as a client cursor does), so moving costs nothing and every clone
// shares the rows with its own cursor. Failures are results with a readable error text.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct CAdoFieldInfo {
  QString name;  // at most 29 characters
  int type = 0;
  long actualSize = 0;
  long definedSize = 0;
  long attributes = 0;
};

class CAdoConnection {
 public:
  enum Kind { None, Jet, DBase };
  ~CAdoConnection();

  // Closes an open connection, keeps a non-empty string and opens; true on success.
  bool Open(const QString& connectionString);
  bool IsOpen() const { return m_open; }
  void Close();
  // The first user table of the database (the table schema's first row); false when
  // the schema cannot be read. Tables come in the database's own order.
  bool FirstTableName(QString& name);
  const QString& GetLastError() const { return m_error; }
  unsigned long GetLastErrorCode() const { return m_errorCode; }
  const QString& ConnectionString() const { return m_connection; }
  Kind GetKind() const { return m_kind; }
  const QString& DataSource() const { return m_dataSource; }

  // The value of a key of a connection string, keys compared without case.
  static QString ConnectionValue(const QString& connection, const QString& key);

 private:
  friend class CAdoRecordset;
  void SetError(unsigned long code, const QString& meaning, const QString& source, const QString& description);

  QString m_connection;
  QString m_dataSource;
  Kind m_kind = None;
  bool m_open = false;
  QString m_error;
  unsigned long m_errorCode = 0;
};

class CAdoRecordset {
 public:
  explicit CAdoRecordset(CAdoConnection* connection) : m_connection(connection) {}

  // Runs the query: "[table]", a bare table name, or a select statement (.mdb: any
  // statement mdbtools' SQL reads; .dbf: "select * from" one table). True on success.
  bool Open(const QString& query, int mode = 0);
  bool IsOpen() const { return m_rows != nullptr; }
  void Close();
  bool IsEOF() const { return !m_rows || m_row >= m_rows->count; }
  void MoveFirst() { m_row = 0; }
  void MoveNext() { ++m_row; }
  void Move(long rows) { m_row += rows; }
  int GetFieldCount() const { return m_rows ? int(m_rows->names.size()) : 0; }
  // The column's text in the current row; false (empty text) outside the rows.
  bool GetFieldText(int column, QString& text) const;
  bool GetFieldTextByName(const QString& name, QString& text) const;
  bool GetFieldInfo(int column, CAdoFieldInfo& info) const;
  // A read-only clone sharing the rows, with its own cursor at the first row.
  bool Clone(CAdoRecordset& out) const;
  const QString& GetLastError() const { return m_error; }
  const QString& Query() const { return m_query; }

  struct Rows {
    QStringList names;
    std::vector<int> types;
    std::vector<long> sizes;
    std::vector<QString> cells;  // row by row
    std::vector<bool> nulls;
    long count = 0;
  };

 private:
  bool OpenJet(const QString& query);
  bool OpenDBase(const QString& query);
  void SetError(unsigned long code, const QString& meaning, const QString& source, const QString& description);

  CAdoConnection* m_connection;
  std::shared_ptr<const Rows> m_rows;
  long m_row = 0;
  QString m_query;
  QString m_error;
};

#pragma once
// Writes a minimal Jet 4 database file (4 KiB pages, no indexes) with one user table,
// for the tests of the database reader: mdbtools reads but cannot write such files.
//
// Layout: page 0 the database header (its key area RC4-encrypted as Jet 4 stores it,
// holding a zero page key), page 1 empty, page 2 the definition of the system table
// MSysObjects, page 3 the usage maps, page 4 the MSysObjects rows, page 5 the user
// table's definition, pages 6 and on its rows. Rows use the Jet 4 row layout: column
// count, fixed columns, variable columns, the variable-column offset table stored
// backwards, the variable-column count and the null mask (a set bit: value present).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace jettest {

struct Column {
  enum Type { Long = 0x04, Text = 0x0A };
  QString name;
  Type type;
};

// One cell: a value, or null when isNull.
struct Cell {
  QString text;
  bool isNull = false;
};

QByteArray MakeJetFile(const QString& table, const std::vector<Column>& columns,
                       const std::vector<std::vector<Cell>>& rows);

}  // namespace jettest

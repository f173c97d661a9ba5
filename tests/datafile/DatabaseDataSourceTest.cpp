// Database sources: connection templates, default queries, dBase tables written with
// shapelib, cursor moves, and the errors of damaged or unsupported files.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "JetTestFile.h"

#include "DataFileTestSupport.h"
#include "datafile/DatabaseDataSource.h"
#include "support/TestSupport.h"

namespace {
using D = CDataFileDefinition;
using E = CDatabaseExtension;

const QString kJet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;");
const QString kDBase = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s; Extended Properties = dBase 5.0;");

// The settings' two database kinds for the test's lifetime.
class ExtensionsGuard {
 public:
  ExtensionsGuard() : m_saved(DatabaseExtensions()) {
    DatabaseExtensions() = {{QStringLiteral("mdb"), kJet, E::FullPath, E::FirstTable, E::SelectDefaultTable},
                            {QStringLiteral("dbf"), kDBase, E::Directory, E::TableFileNameOnly, E::SelectDefaultTable}};
  }
  ~ExtensionsGuard() { DatabaseExtensions() = m_saved; }

 private:
  std::vector<CDatabaseExtension> m_saved;
};

// A dBase table: columns of text, rows of values ("<null>" writes a null).
void WriteDbf(const QString& path, const QStringList& columns, const std::vector<QStringList>& rows) {
  DBFHandle h = DBFCreate(QFile::encodeName(path).constData());
  ASSERT_NE(h, nullptr);
  for (const QString& c : columns) ASSERT_GE(DBFAddField(h, c.toLatin1().constData(), FTString, 20, 0), 0);
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == "<null>")
        DBFWriteNULLAttribute(h, int(r), c);
      else
        DBFWriteStringAttribute(h, int(r), c, rows[r][c].toLatin1().constData());
    }
  DBFClose(h);
}

TEST(DatabaseDataSource, ConnectionStringReplacements) {
  const QString path = QStringLiteral("/data/list.mdb");
  struct Case {
    int replacement;
    QString expected;
  } cases[] = {
      {E::FullPath, "Source=/data/list.mdb;"},
      {E::Directory, "Source=/data/;"},
      {E::FileNameAndExtension, "Source=list.mdb;"},
      {E::FileNameOnly, "Source=list;"},
      {E::NoReplacement, "Source=%s;"},
  };
  for (const Case& c : cases) {
    E entry{QStringLiteral("mdb"), QStringLiteral("Data Source=%s;"), c.replacement, E::FirstTable, E::SelectDefaultTable};
    EXPECT_EQ(CDatabaseDataSource::BuildConnectionString(entry, path), QStringLiteral("Data ") + c.expected);
  }
  // Paths written on Windows keep their separators.
  E dir{QStringLiteral("dbf"), kDBase, E::Directory, E::TableFileNameOnly, E::SelectDefaultTable};
  EXPECT_EQ(CDatabaseDataSource::BuildConnectionString(dir, QStringLiteral("C:\\data\\list.dbf")),
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data\\; Extended Properties = dBase 5.0;"));
  EXPECT_EQ(CAdoConnection::ConnectionValue(kDBase, QStringLiteral("extended properties")), QStringLiteral("dBase 5.0"));
}

TEST(DatabaseDataSource, DefaultQueries) {
  E entry{QStringLiteral("mdb"), kJet, E::FullPath, E::FirstTable, E::SelectDefaultTable};
  EXPECT_EQ(CDatabaseDataSource::DefaultQuery(entry, QStringLiteral("Addr")), QStringLiteral("[Addr]"));
  entry.defaultSelect = E::SelectStatement;
  EXPECT_EQ(CDatabaseDataSource::DefaultQuery(entry, QStringLiteral("Addr")), QStringLiteral("Select * from [Addr]"));
}

TEST(DatabaseDataSource, PathAndExtensionErrors) {
  ExtensionsGuard guard;
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {"list.mdb", CDatabaseDataSource::BadFileName},    // no folder separator
      {"/data/list", CDatabaseDataSource::BadFileName},  // no extension
      {"/data/list.xls", CDatabaseDataSource::UnknownExtension},
      {"/nonexistent/list.MDB", CDatabaseDataSource::OpenFailed},  // found in other letter case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CDatabaseDataSource s(dftest::Layout(D::DBase));
    EXPECT_EQ(s.Open(QString::fromLatin1(c.path)), c.result);
  }
}

TEST(DatabaseDataSource, DBaseTableRowsAndCursor) {
  ExtensionsGuard guard;
  zvtest::TempProgramFolder dir;
  std::vector<QStringList> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({QStringLiteral("K%1").arg(i), QStringLiteral("Name %1").arg(i), "x  "});
  rows[3][2] = "<null>";
  WriteDbf(dir.File("addr.dbf"), {"KEY", "NAME", "NOTE"}, rows);

  CDatabaseDataSource s(dftest::Layout(D::DBase));
  ASSERT_EQ(s.Open(dir.File("addr.dbf")), 0) << s.ErrorText().toStdString();
  EXPECT_EQ(s.Query(), QStringLiteral("[addr]"));
  EXPECT_EQ(s.GetRecordCount(), 10);
  EXPECT_EQ(s.GetFieldCount(), 3);
  EXPECT_EQ(s.ColumnNames(), (QStringList{"KEY", "NAME", "NOTE"}));
  EXPECT_TRUE(s.ConnectionString().contains(QStringLiteral("Data Source=") + dir.Path() + "/;"));

  CDataSourceReader* reader = s.CreateReader();
  ASSERT_NE(reader, nullptr);
  for (int i : {5, 6, 2, 9, 0}) {
    ASSERT_EQ(reader->ReadRecord(i), 0);
    EXPECT_EQ(reader->Record()->Field(0).toString(), QStringLiteral("K%1").arg(i));
    EXPECT_EQ(reader->Record()->Field(1).toString(), QStringLiteral("Name %1").arg(i));
  }
  reader->ReadRecord(3);
  EXPECT_FALSE(reader->Record()->HasField(2));  // null column: absent
  EXPECT_EQ(reader->ReadRecord(10), 1);
  QStringList fields;
  EXPECT_EQ(s.ReadRecord(7, fields), 0);
  EXPECT_EQ(fields, (QStringList{"K7", "Name 7", "x"}));
}

// A Jet database of 500 rows over several data pages, with nulls and numbers.
QByteArray AddressDatabase() {
  using namespace jettest;
  std::vector<std::vector<Cell>> rows;
  for (int i = 0; i < 500; ++i)
    rows.push_back({{QStringLiteral("K%1").arg(i)},
                    {i == 3 ? QString() : QStringLiteral("Name %1").arg(i), i == 3},
                    {QString::number(i * 10 - 7), i == 4}});
  return MakeJetFile(QStringLiteral("Addresses"),
                     {{"KEY", Column::Text}, {"NAME", Column::Text}, {"NUM", Column::Long}}, rows);
}

TEST(DatabaseDataSource, JetDatabaseReadsBackThroughMdbtoolsAndTheSource) {
  ExtensionsGuard guard;
  zvtest::TempProgramFolder dir;
  dir.Write("addr.mdb", AddressDatabase());

  // mdbtools' own exporter reads the generated file as we expect it to be.
  const QString exporter = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
  if (!exporter.isEmpty()) {
    QProcess p;
    p.start(exporter, {dir.File("addr.mdb"), QStringLiteral("Addresses")});
    ASSERT_TRUE(p.waitForFinished(zvtest::kPatientMs));
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), 501);
    EXPECT_EQ(lines[0], "KEY,NAME,NUM");
    EXPECT_EQ(lines[1], "\"K0\",\"Name 0\",-7");
    EXPECT_EQ(lines[4], "\"K3\",,23");
    EXPECT_EQ(lines[5], "\"K4\",\"Name 4\",");
    EXPECT_EQ(lines[500], "\"K499\",\"Name 499\",4983");
  } else {
    ADD_FAILURE() << "mdb-export (package mdbtools) is not installed";
  }

  CDatabaseDataSource s(dftest::Layout(D::DBase));
  ASSERT_EQ(s.Open(dir.File("addr.mdb")), 0) << s.ErrorText().toStdString();
  EXPECT_EQ(s.Query(), QStringLiteral("[Addresses]"));  // the first table
  EXPECT_EQ(s.GetRecordCount(), 500);
  EXPECT_EQ(s.ColumnNames(), (QStringList{"KEY", "NAME", "NUM"}));
  CDataSourceReader* reader = s.CreateReader();
  ASSERT_NE(reader, nullptr);
  for (int i : {5, 6, 2, 499, 0, 250}) {
    ASSERT_EQ(reader->ReadRecord(i), 0);
    EXPECT_EQ(reader->Record()->Field(0).toString(), QStringLiteral("K%1").arg(i));
    EXPECT_EQ(reader->Record()->Field(2).toString(), QString::number(i * 10 - 7));
  }
  reader->ReadRecord(3);
  EXPECT_FALSE(reader->Record()->HasField(1));
  reader->ReadRecord(4);
  EXPECT_FALSE(reader->Record()->HasField(2));

  // A select statement of the definition runs through mdbtools' SQL.
  D selected = dftest::Layout(D::DBase);
  selected.SelectStatement = QStringLiteral("select KEY, NUM from Addresses where KEY like 'K49%'");
  CDatabaseDataSource q(selected);
  ASSERT_EQ(q.Open(dir.File("addr.mdb")), 0) << q.ErrorText().toStdString();
  EXPECT_EQ(q.GetRecordCount(), 11);  // K49, K490 to K499
  EXPECT_EQ(q.GetFieldCount(), 2);
  QStringList fields;
  q.ReadRecord(1, fields);
  EXPECT_EQ(fields, (QStringList{"K490", "4893"}));

  // A query on a table that does not exist fails with the query in the error text.
  D missing = dftest::Layout(D::DBase);
  missing.SelectStatement = QStringLiteral("[Nothing]");
  CDatabaseDataSource m(missing);
  EXPECT_EQ(m.Open(dir.File("addr.mdb")), CDatabaseDataSource::OpenFailed);
  EXPECT_TRUE(m.ErrorText().startsWith(QStringLiteral("Query = [Nothing]\nADO Database Error"))) << m.ErrorText().toStdString();
}

TEST(DatabaseDataSource, DamagedJetFilesAreRefused) {
  ExtensionsGuard guard;
  zvtest::TempProgramFolder dir;
  const QByteArray good = AddressDatabase();
  QByteArray badVersion = good;
  badVersion[0x14] = 9;  // unknown Jet version
  QByteArray cut = good.left(4096 * 3);  // the table pages are gone
  QByteArray badCatalog = good;
  badCatalog[2 * 4096] = 0x07;  // the catalog's definition page is no definition
  // Row pointers that lead off their pages make mdbtools itself crash: the catalog's
  // usage map, and the user table's.
  QByteArray catalogMap = good;
  catalogMap[2 * 4096 + 55] = char(0xDB);
  QByteArray tableMap = good;
  tableMap[5 * 4096 + 55] = char(0xE7);
  const std::pair<const char*, QByteArray> files[] = {{"version.mdb", badVersion}, {"cut.mdb", cut},
                                                       {"catalog.mdb", badCatalog}, {"catalogmap.mdb", catalogMap},
                                                       {"tablemap.mdb", tableMap}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    dir.Write(name, bytes);
    CDatabaseDataSource s(dftest::Layout(D::DBase));
    EXPECT_EQ(s.Open(dir.File(name)), CDatabaseDataSource::OpenFailed);
    EXPECT_TRUE(s.ErrorText().contains(QLatin1String("Source = Jet"))) << s.ErrorText().toStdString();
    if (QByteArray(name).endsWith("map.mdb")) {
      EXPECT_TRUE(s.ErrorText().contains(QLatin1String("damaged"))) << s.ErrorText().toStdString();
    }
  }
}

TEST(DatabaseDataSource, CursorMovesAreRelative) {
  CAdoConnection c;
  CAdoRecordset rs(&c);
  long current = -1;
  // Without rows the moves still follow the rule: from the first row, then relative.
  CDatabaseDataSource::MoveTo(rs, &current, 5);
  EXPECT_EQ(current, 5);
  CDatabaseDataSource::MoveTo(rs, &current, 6);
  CDatabaseDataSource::MoveTo(rs, &current, 2);
  EXPECT_EQ(current, 2);
}

TEST(DatabaseDataSource, WideTablesKeepTheFieldLimit) {
  ExtensionsGuard guard;
  zvtest::TempProgramFolder dir;
  QStringList columns;
  QStringList row;
  for (int i = 0; i < 150; ++i) {
    columns << QStringLiteral("C%1").arg(i);
    row << QString::number(i);
  }
  WriteDbf(dir.File("wide.dbf"), columns, {row});
  CDatabaseDataSource s(dftest::Layout(D::DBase));
  ASSERT_EQ(s.Open(dir.File("wide.dbf")), 0) << s.ErrorText().toStdString();
  EXPECT_EQ(s.GetFieldCount(), DataFileLimits().MaximumNumFields);
  QStringList fields;
  s.ReadRecord(0, fields);
  EXPECT_EQ(fields.size(), DataFileLimits().MaximumNumFields);
  EXPECT_EQ(fields.last(), QString::number(DataFileLimits().MaximumNumFields - 1));
}

TEST(DatabaseDataSource, DamagedAndUnsupportedFilesGiveErrorTexts) {
  ExtensionsGuard guard;
  zvtest::TempProgramFolder dir;
  WriteDbf(dir.File("good.dbf"), {"A"}, {{"1"}, {"2"}, {"3"}});
  QByteArray bytes = dir.Read("good.dbf");
  QByteArray claimsMore = bytes;
  claimsMore[4] = char(0xFF);  // record count far beyond the file
  claimsMore[5] = char(0xFF);
  dir.Write("more.dbf", claimsMore);
  dir.Write("short.dbf", bytes.left(10));
  dir.Write("garbage.mdb", QByteArray(4096, '\x5a'));
  dir.Write("empty.mdb", QByteArray());
  D custom = dftest::Layout(D::DBase);
  custom.SelectStatement = QStringLiteral("select NAME from [good] where A > 1");
  struct Case {
    const char* name;
    const char* file;
    D def;
    const char* words;  // part of the error text
  } cases[] = {
      {"header claims more records", "more.dbf", dftest::Layout(D::DBase), "damaged"},
      {"truncated header", "short.dbf", dftest::Layout(D::DBase), "not a dBase table"},
      {"not a Jet file", "garbage.mdb", dftest::Layout(D::DBase), "not a database file"},
      {"empty Jet file", "empty.mdb", dftest::Layout(D::DBase), "Source = Jet"},
      {"query a dBase folder cannot run", "good.dbf", custom, "Only a whole table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDatabaseDataSource s(c.def);
    EXPECT_EQ(s.Open(dir.File(c.file)), CDatabaseDataSource::OpenFailed);
    EXPECT_TRUE(s.ErrorText().contains(QLatin1String(c.words))) << s.ErrorText().toStdString();
    EXPECT_TRUE(s.ErrorText().contains(QLatin1String("ADO Database Error\n\tCode = 80004005"))) << s.ErrorText().toStdString();
  }
}

}  // namespace

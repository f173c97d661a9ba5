#include "AdoRecordset.h"

#include <mdbsql.h>
#include <mdbtools.h>
#include <shapefil.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>

#include "CodePage.h"
#include "core/StringTable.h"

namespace {
constexpr unsigned long kFail = 0x80004005ul;  // unspecified failure
const QString kMeaning = QStringLiteral("Unspecified error");

QByteArray LocalName(const QString& path) { return QFile::encodeName(path); }

// mdbtools can crash on some damaged Jet files (a row pointer that leads off its page).
// Before the program's own process reads such a file, mdbtools' own tool reads the same
// thing in a child process: when that child dies of a signal (or never ends), the file
// is refused with an error instead of taking the program down. Without the tools the
// check is skipped. Returns false with the reason when the file must be refused.
bool JetReadSurvives(const QString& tool, const QStringList& arguments, const QByteArray& input, QString& why) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return true;
  QProcess child;
  child.setStandardOutputFile(QProcess::nullDevice());
  child.setStandardErrorFile(QProcess::nullDevice());
  child.start(program, arguments);
  if (!child.waitForStarted(10000)) return true;
  if (!input.isEmpty()) child.write(input);
  child.closeWriteChannel();
  if (!child.waitForFinished(300000)) {
    child.kill();
    child.waitForFinished(5000);
    why = QStringLiteral("Reading the database did not finish within 5 minutes; the file may be damaged.");
    return false;
  }
  if (child.exitStatus() == QProcess::CrashExit) {
    why = QStringLiteral("The database file is damaged: reading it stopped the reader.");
    return false;
  }
  return true;
}

// The table a query reads: "[t]", "t", or "select * from [t]" / "select * from t".
bool SimpleTable(const QString& query, QString& table) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*(?:select\\s+\\*\\s+from\\s+)?(?:\\[([^\\]]+)\\]|([^\\s\\[\\];]+))\\s*;?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(query);
  if (!m.hasMatch()) return false;
  table = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
  return !table.isEmpty();
}
}  // namespace

CAdoConnection::~CAdoConnection() { Close(); }

QString CAdoConnection::ConnectionValue(const QString& connection, const QString& key) {
  for (const QString& piece : connection.split(QLatin1Char(';'))) {
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    if (piece.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return piece.mid(eq + 1).trimmed();
  }
  return {};
}

void CAdoConnection::SetError(unsigned long code, const QString& meaning, const QString& source,
                              const QString& description) {
  QString detail;
  FormatResString(detail, 40052, code, meaning, source, description);
  m_error = QStringLiteral("Connection String = ") + m_connection + QLatin1Char('\n') + detail;
  m_errorCode = code;
}

void CAdoConnection::Close() { m_open = false; }

bool CAdoConnection::Open(const QString& connectionString) {
  Close();
  if (!connectionString.isEmpty()) m_connection = connectionString;
  m_error.clear();
  m_errorCode = 0;
  const QString provider = ConnectionValue(m_connection, QStringLiteral("Provider"));
  const QString properties = ConnectionValue(m_connection, QStringLiteral("Extended Properties"));
  m_dataSource = ConnectionValue(m_connection, QStringLiteral("Data Source"));
  if (properties.contains(QLatin1String("dBase"), Qt::CaseInsensitive)) {
    m_kind = DBase;
  } else if (provider.contains(QLatin1String("Jet"), Qt::CaseInsensitive) ||
             provider.contains(QLatin1String("ACE"), Qt::CaseInsensitive)) {
    m_kind = Jet;
  } else {
    m_kind = None;
    SetError(kFail, kMeaning, QStringLiteral("Provider"),
             QStringLiteral("The provider \"%1\" is not supported.").arg(provider));
    return false;
  }
  if (m_kind == DBase) {
    if (!QFileInfo(m_dataSource).isDir()) {
      SetError(kFail, kMeaning, QStringLiteral("dBase"),
               QStringLiteral("The folder \"%1\" does not exist.").arg(m_dataSource));
      return false;
    }
  } else {
    QByteArray name = LocalName(m_dataSource);
    MdbHandle* mdb = QFileInfo(m_dataSource).isFile() ? mdb_open(name.constData(), MDB_NOFLAGS) : nullptr;
    if (!mdb) {
      SetError(kFail, kMeaning, QStringLiteral("Jet"),
               QStringLiteral("\"%1\" is not a database file that can be read.").arg(m_dataSource));
      return false;
    }
    mdb_close(mdb);
    QString why;
    if (!JetReadSurvives(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), m_dataSource}, QByteArray(), why)) {
      SetError(kFail, kMeaning, QStringLiteral("Jet"), why);
      return false;
    }
  }
  m_open = true;
  return true;
}

bool CAdoConnection::FirstTableName(QString& name) {
  name.clear();
  if (!m_open) return false;
  if (m_kind == DBase) {
    QDir dir(m_dataSource);
    const QStringList files = dir.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
      SetError(kFail, kMeaning, QStringLiteral("dBase"), QStringLiteral("The folder holds no table."));
      return false;
    }
    name = QFileInfo(files.first()).completeBaseName();
    return true;
  }
  QByteArray file = LocalName(m_dataSource);
  MdbHandle* mdb = mdb_open(file.constData(), MDB_NOFLAGS);
  if (!mdb || !mdb_read_catalog(mdb, MDB_TABLE)) {
    if (mdb) mdb_close(mdb);
    SetError(kFail, kMeaning, QStringLiteral("Jet"), QStringLiteral("The table list cannot be read."));
    return false;
  }
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry)) {
      name = QString::fromUtf8(entry->object_name);
      break;
    }
  }
  mdb_close(mdb);
  if (name.isEmpty()) {
    SetError(kFail, kMeaning, QStringLiteral("Jet"), QStringLiteral("The database holds no table."));
    return false;
  }
  return true;
}

void CAdoRecordset::SetError(unsigned long code, const QString& meaning, const QString& source,
                             const QString& description) {
  QString detail;
  FormatResString(detail, 40054, code, meaning, source, description);
  m_error = QStringLiteral("Query = ") + m_query + QLatin1Char('\n') + detail;
}

void CAdoRecordset::Close() {
  m_rows.reset();
  m_row = 0;
}

bool CAdoRecordset::Open(const QString& query, int mode) {
  (void)mode;
  Close();
  if (!query.isEmpty()) m_query = query;
  m_query = m_query.trimmed();
  m_error.clear();
  if (!m_connection || !m_connection->IsOpen()) {
    SetError(kFail, kMeaning, QStringLiteral("Recordset"), QStringLiteral("The connection is not open."));
    return false;
  }
  return m_connection->GetKind() == CAdoConnection::DBase ? OpenDBase(m_query) : OpenJet(m_query);
}

bool CAdoRecordset::OpenJet(const QString& query) {
  QString table;
  QString statement = query;
  if (SimpleTable(query, table)) statement = QStringLiteral("select * from [%1]").arg(table);
  QString why;
  if (!JetReadSurvives(QStringLiteral("mdb-sql"),
                       {QStringLiteral("-H"), QStringLiteral("-F"), QStringLiteral("-P"), m_connection->DataSource()},
                       statement.toUtf8() + "\ngo\n", why)) {
    SetError(kFail, kMeaning, QStringLiteral("Jet"), why);
    return false;
  }
  MdbSQL* sql = mdb_sql_init();
  QByteArray file = LocalName(m_connection->DataSource());
  if (!mdb_sql_open(sql, file.data())) {
    const QString why = QString::fromUtf8(sql->error_msg);
    mdb_sql_exit(sql);
    SetError(kFail, kMeaning, QStringLiteral("Jet"), why.isEmpty() ? QStringLiteral("The database cannot be opened.") : why);
    return false;
  }
  const QByteArray text = statement.toUtf8();
  mdb_sql_run_query(sql, text.constData());
  if (mdb_sql_has_error(sql) || !sql->cur_table) {
    const QString why = QString::fromUtf8(sql->error_msg);
    mdb_sql_reset(sql);
    mdb_sql_exit(sql);
    SetError(kFail, kMeaning, QStringLiteral("Jet"), why.isEmpty() ? QStringLiteral("The query failed.") : why);
    return false;
  }
  auto rows = std::make_shared<Rows>();
  for (unsigned j = 0; j < sql->num_columns; ++j) {
    auto* col = static_cast<MdbSQLColumn*>(g_ptr_array_index(sql->columns, j));
    rows->names.append(QString::fromUtf8(col->name));
    rows->types.push_back(0);
    rows->sizes.push_back(col->disp_size);
  }
  while (mdb_sql_fetch_row(sql, sql->cur_table)) {
    for (unsigned j = 0; j < sql->num_columns; ++j) {
      const char* v = static_cast<const char*>(g_ptr_array_index(sql->bound_values, j));
      rows->cells.push_back(v ? QString::fromUtf8(v) : QString());
      rows->nulls.push_back(!v || !*v);
    }
    ++rows->count;
  }
  // mdbtools' reset leaves the condition tree of a WHERE clause on the table: free it
  // here (and clear the pointer, so a reset that frees it too finds nothing).
  if (sql->cur_table && sql->cur_table->sarg_tree) {
    mdb_sql_free_tree(sql->cur_table->sarg_tree);
    sql->cur_table->sarg_tree = nullptr;
  }
  mdb_sql_reset(sql);
  mdb_sql_exit(sql);
  m_rows = std::move(rows);
  m_row = 0;
  return true;
}

bool CAdoRecordset::OpenDBase(const QString& query) {
  QString table;
  if (!SimpleTable(query, table)) {
    SetError(kFail, kMeaning, QStringLiteral("dBase"),
             QStringLiteral("Only a whole table can be read from a dBase folder."));
    return false;
  }
  const QDir dir(m_connection->DataSource());
  QString path;
  for (const QString& name : {table + QStringLiteral(".dbf"), table + QStringLiteral(".DBF"), table}) {
    if (QFileInfo(dir.filePath(name)).isFile()) {
      path = dir.filePath(name);
      break;
    }
  }
  if (path.isEmpty()) {
    SetError(kFail, kMeaning, QStringLiteral("dBase"), QStringLiteral("The table \"%1\" does not exist.").arg(table));
    return false;
  }
  const QByteArray name = LocalName(path);
  DBFHandle dbf = DBFOpen(name.constData(), "rb");
  if (!dbf) {
    SetError(kFail, kMeaning, QStringLiteral("dBase"),
             QStringLiteral("\"%1\" is not a dBase table that can be read.").arg(path));
    return false;
  }
  // A damaged header can claim more records than the file holds: refuse it before any
  // record is read.
  const qint64 size = QFileInfo(path).size();
  if (dbf->nRecords < 0 || dbf->nRecordLength <= 0 || dbf->nHeaderLength < 32 ||
      qint64(dbf->nHeaderLength) + qint64(dbf->nRecords) * dbf->nRecordLength > size) {
    DBFClose(dbf);
    SetError(kFail, kMeaning, QStringLiteral("dBase"),
             QStringLiteral("The header of \"%1\" does not match the file; the table is damaged.").arg(path));
    return false;
  }
  const char* cpg = DBFGetCodePage(dbf);
  const bool utf8 = cpg && (QByteArray(cpg).contains("UTF-8") || QByteArray(cpg).contains("65001"));
  static const CCodePage ansi(1252);
  auto decode = [&](const char* s) {
    if (!s) return QString();
    if (utf8) return QString::fromUtf8(s);
    const QByteArray b(s);
    QString out(b.size(), Qt::Uninitialized);
    ansi.DecodeSingle(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()),
                      reinterpret_cast<char16_t*>(out.data()));
    return out;
  };
  auto rows = std::make_shared<Rows>();
  const int fields = DBFGetFieldCount(dbf);
  for (int j = 0; j < fields; ++j) {
    char fieldName[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    const DBFFieldType type = DBFGetFieldInfo(dbf, j, fieldName, &width, &decimals);
    rows->names.append(decode(fieldName));
    rows->types.push_back(int(type));
    rows->sizes.push_back(width);
  }
  const int records = DBFGetRecordCount(dbf);
  for (int i = 0; i < records; ++i) {
    if (DBFIsRecordDeleted(dbf, i)) continue;
    for (int j = 0; j < fields; ++j) {
      const bool null = DBFIsAttributeNULL(dbf, i, j);
      rows->cells.push_back(null ? QString() : decode(DBFReadStringAttribute(dbf, i, j)).trimmed());
      rows->nulls.push_back(null);
    }
    ++rows->count;
  }
  DBFClose(dbf);
  m_rows = std::move(rows);
  m_row = 0;
  return true;
}

bool CAdoRecordset::GetFieldText(int column, QString& text) const {
  text.clear();
  if (!m_rows || m_row < 0 || m_row >= m_rows->count || column < 0 || column >= GetFieldCount()) return false;
  text = m_rows->cells[size_t(m_row) * m_rows->names.size() + size_t(column)];
  return true;
}

bool CAdoRecordset::GetFieldTextByName(const QString& name, QString& text) const {
  text.clear();
  if (!m_rows) return false;
  const qsizetype column = m_rows->names.indexOf(name);
  if (column < 0) return false;
  return GetFieldText(int(column), text);
}

bool CAdoRecordset::GetFieldInfo(int column, CAdoFieldInfo& info) const {
  if (!m_rows || column < 0 || column >= GetFieldCount()) return false;
  info.name = m_rows->names[column].left(29);
  info.type = m_rows->types[size_t(column)];
  info.definedSize = m_rows->sizes[size_t(column)];
  info.actualSize = 0;
  QString text;
  if (!IsEOF() && GetFieldText(column, text)) info.actualSize = long(text.size());
  info.attributes = 0;
  return true;
}

bool CAdoRecordset::Clone(CAdoRecordset& out) const {
  if (!m_rows) return false;
  out.m_connection = m_connection;
  out.m_rows = m_rows;
  out.m_row = 0;
  out.m_query = m_query;
  return true;
}

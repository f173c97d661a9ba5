#include "Log.h"

#include <QByteArrayMatcher>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "Piece.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/FileVersionInfo.h"
#include "core/MessageBoxService.h"
#include "core/EightBitText.h"
#include "core/TextUtil.h"
#include "datafile/DataFileSettings.h"
#include "datafile/RecordText.h"

namespace {
std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}
}  // namespace

namespace ZvLogClock {
std::time_t Now() { return Clock() ? Clock()() : std::time(nullptr); }
void Set(std::function<std::time_t()> clock) { Clock() = std::move(clock); }

QString Format(const QString& format, std::time_t when) {
  if (format.isEmpty()) return {};
  std::tm local{};
  localtime_r(&when, &local);
  // A leading blank makes an empty expansion distinguishable from a too-small buffer.
  const QByteArray fmt = " " + format.toUtf8();
  std::vector<char> buffer(256);
  for (;;) {
    const size_t n = std::strftime(buffer.data(), buffer.size(), fmt.constData(), &local);
    if (n > 0) return QString::fromUtf8(buffer.data() + 1, qsizetype(n - 1));
    if (buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 4);
  }
}
}  // namespace ZvLogClock

QByteArray LogLineBytes(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) out += QStringLiteral("\r\n");
    else out += c;
  }
  if (!out.endsWith(QLatin1Char('\n'))) out += QStringLiteral("\r\n");
  return LogText(out);
}

QString TabFieldText(QString field) {
  for (QChar& c : field) {
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
  }
  return field;
}

QString TabSeparatedLine(const QStringList& fields) {
  QStringList kept;
  kept.reserve(fields.size());
  for (const QString& field : fields) kept << TabFieldText(field);
  return kept.join(QLatin1Char('\t'));
}

QByteArray LogFieldsBytes(const QStringList& fields, unsigned recordFields, const CRecordText& recordText) {
  QByteArray out;
  QByteArray field;
  for (int i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '\t';
    const QString kept = TabFieldText(fields[i]);
    if (i < 32 && (recordFields & (1u << i)))
      recordText.LogBytes(kept, field);
    else
      LogText(kept, field);
    out += field;
  }
  return out;
}

qint64 WriteLogLine(QFile& file, const QString& text) {
  const QByteArray bytes = LogLineBytes(text);
  const qint64 written = file.write(bytes);
  file.flush();
  return written == bytes.size() ? written : -1;
}

bool CUnwrittenLines::Write(QFile& file, const QByteArray& bytes) {
  m_lines.push_back(bytes);
  return Flush(file);
}

bool AppendWhole(QFile& file, const QByteArray& bytes, QString* error) {
  const qint64 at = file.size();
  qint64 written = file.write(bytes);
  // A short write (the disk filled during it) is followed by one more, which tells why.
  if (written >= 0 && written < bytes.size()) {
    const qint64 more = file.write(bytes.constData() + written, bytes.size() - written);
    if (more > 0) written += more;
  }
  file.flush();
  if (written == bytes.size()) return true;
  if (error) *error = file.errorString();
  if (file.size() != at) file.resize(at);
  file.unsetError();
  return false;
}

bool CUnwrittenLines::Flush(QFile& file) {
  if (m_lines.empty()) return true;
  QByteArray bytes;
  for (const QByteArray& line : m_lines) bytes += line;
  if (!AppendWhole(file, bytes, &m_error)) return false;
  m_lines.clear();
  return true;
}

namespace {
// The fixed start of the run log's column line; no other line of the log starts so (a
// piece line's third field is "Health=...").
constexpr char kColumnLineStart[] = "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t";

// What an existing run log holds, read before lines are appended to it: whether a line
// of it is the column line, and whether its last line is whole. Only the first size bytes
// are read. A file that cannot be read counts as holding both.
struct CExistingRunLog {
  bool holdsColumnLine = true;
  bool endsWithLineEnd = true;
};

CExistingRunLog ReadExistingRunLog(const QString& path, qint64 size) {
  CExistingRunLog found;
  QFile in(path);
  // A file that cannot be read is taken as complete: nothing is added to it.
  if (size <= 0 || !in.open(QIODevice::ReadOnly)) return found;
  found.holdsColumnLine = false;
  // The last byte (within the size seen at the open: the file may be a device).
  char last = 0;
  found.endsWithLineEnd = in.seek(size - 1) && in.getChar(&last) ? last == '\n' : true;
  if (!in.seek(0)) {
    found.holdsColumnLine = true;
    return found;
  }
  // A line start is the file's start or the byte after a line feed; the file is read
  // in pieces, each searched with the end of the piece before it in front.
  const QByteArray pattern = '\n' + QByteArray(kColumnLineStart);
  const QByteArrayMatcher matcher(pattern);
  constexpr qint64 kPiece = qint64(1) << 20;
  QByteArray window = "\n";
  for (qint64 left = size; left > 0;) {
    const QByteArray piece = in.read(std::min(left, kPiece));
    if (piece.isEmpty()) break;
    left -= piece.size();
    window += piece;
    if (matcher.indexIn(window) >= 0) {
      found.holdsColumnLine = true;
      break;
    }
    window = window.right(pattern.size() - 1);
  }
  return found;
}
}  // namespace

CLog* CLog::s_log = nullptr;

CLog::CLog() { s_log = this; }

CLog::~CLog() {
  Close();
  if (s_log == this) s_log = nullptr;
}

void CLog::Close() {
  m_file.reset();
  m_unwritten = CUnwrittenLines();  // they belong to the file that was open
}

bool CLog::Flush() { return !m_file || m_unwritten.Flush(*m_file); }

void CLog::WriteLine(const QString& text) { WriteBytes(LogLineBytes(text)); }

void CLog::WriteBytes(const QByteArray& bytes) {
  if (m_unwritten.Write(*m_file, bytes)) return;
  // The engine raises the E-stop that names the file; the trace tells each line.
  ZvTracef(ZV_TRACE_ERROR, "Run Log: writing to \"%s\" failed: %s (%d lines kept to be written later)",
           ZvTraceText(m_file->fileName()).constData(), m_unwritten.GetErrorText().toUtf8().constData(), m_unwritten.Count());
}

bool CLog::Open(const QString& logFolder, const QString& jobName) {
  CZentrova* engine = CZentrova::Get();
  const bool appendMode = engine ? engine->GetLogSettings().appendMode : true;
  QString path = logFolder + jobName + QStringLiteral(".log");
  ZvTracef(ZV_TRACE_INFO, "Log File Path: %s", ZvTraceText(path).constData());
  QString error;
  bool isNew = false;
  if (appendMode) {
    Close();
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
      const qint64 size = file->size();
      isNew = size == 0;
      // A file whose header went out before the column names were known (the log is
      // opened again as the job is set up, a program killed before its first piece)
      // still waits for its column line; one that holds it never gets a second.
      const CExistingRunLog existing = isNew ? CExistingRunLog() : ReadExistingRunLog(path, size);
      m_columnLinePending = isNew || !existing.holdsColumnLine;
      m_file = std::move(file);
      // A last line cut short (a power loss, a file from elsewhere) is ended, so that
      // the lines written now start lines of their own.
      if (!isNew && !existing.endsWithLineEnd) WriteBytes(QByteArrayLiteral("\r\n"));
    } else {
      FormatString(error, "Error Creating Log File: %s\n\n%s", path, file->errorString());
    }
  } else {
    QString chosen;
    for (int n = 1; n <= 1000; ++n) {
      QString candidate;
      FormatString(candidate, "%s-%d.log", jobName, n);
      candidate = logFolder + candidate;
      if (!QFileInfo::exists(candidate)) {
        chosen = candidate;
        break;
      }
    }
    if (chosen.isEmpty()) {
      FormatString(error, "Error Creating Log File: %s\n\n1,000 Log files already exist with same name...", path);
    } else {
      Close();
      path = chosen;
      auto file = std::make_unique<QFile>(path);
      if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        isNew = true;
        m_columnLinePending = true;
        m_file = std::move(file);
      } else {
        FormatString(error, "Error Creating Log File: %s\n\n%s", path, file->errorString());
      }
    }
  }
  if (!error.isEmpty()) {
    ZvMessageBox(error, QStringLiteral("File Error:"), ZV_MB_OK);
    return false;
  }
  m_path = path;
  m_jobName = jobName;
  ZvTracef(ZV_TRACE_INFO, "Log File: \"%s\" opened successfully.\n", ZvTraceText(path).constData());
  if (isNew) WriteHeader();
  return true;
}

void CLog::WriteHeader() {
  CZentrova* engine = CZentrova::Get();
  QString version;
  CFileVersionInfo info;
  info.ReadFromModule();
  info.GetProductVersion(version);
  version.replace(QStringLiteral(", "), QStringLiteral("."));
  const std::time_t now = ZvLogClock::Now();
  const CZentrova::CLogSettings settings = engine ? engine->GetLogSettings() : CZentrova::CLogSettings();
  QString line;
  WriteLine(QStringLiteral("Zentrova Run Log\n\n"));
  FormatString(line, "ZV Version:  %s\n", version);
  WriteLine(line);
  FormatString(line, "File Path:   %s\n", m_path);
  WriteLine(line);
  FormatString(line, "Create Date: %s\n", ZvLogClock::Format(QStringLiteral("%x"), now));
  WriteLine(line);
  FormatString(line, "Create Time: %s\n\n", ZvLogClock::Format(QStringLiteral("%X"), now));
  WriteLine(line);
  FormatString(line, "Job Name:    %s\n", m_jobName);
  WriteLine(line);
  FormatString(line, "Machine Id:  %s\n", settings.machineId);
  WriteLine(line);
  FormatString(line, "Operator:    %s\n\n", settings.operatorName);
  WriteLine(line);
  if (!m_columnNames.isEmpty()) {
    m_columnLinePending = false;
    WriteColumnLine();
  }
}

QString CLog::ColumnLineText(const QString& names) const {
  QString text = QString::fromLatin1(kColumnLineStart);
  if (!m_columnNames.isEmpty()) {
    text += names;
  } else {
    for (int i = 1; i <= 4; ++i) text += QString::asprintf("<Field%d>\t", i);
  }
  text += QStringLiteral("Machine-Id\tOperator\tJob-Name\n");
  return text;
}

bool CLog::WriteColumnLine() {
  // Names taken from record 0 are record text: the file keeps their bytes, the trace shows
  // them as the loaded data file's characters, as it shows the records of piece lines.
  ZvTracef(ZV_TRACE_RUNLOG, "%s", ColumnLineText(m_columnTitles).toUtf8().constData());
  if (!m_file) return false;
  WriteLine(ColumnLineText(m_columnNames));
  return true;
}

void CLog::SetColumnNames() {
  if (!m_columnLinePending) return;
  m_columnLinePending = false;
  const CDataFileSettings& settings = CDataFileSettings::Get();
  m_columnNames.clear();
  m_columnTitles.clear();
  for (int i = 0; i < 4; ++i) {
    m_columnNames += TabFieldText(settings.GetColumnName(i)) + QLatin1Char('\t');
    m_columnTitles += TabFieldText(settings.GetColumnTitle(i)) + QLatin1Char('\t');
  }
  if (m_file) WriteColumnLine();
}

QString CLog::WritePieceLine(CPiece* piece, bool good, const QString& report, int health) {
  if (!piece) return {};
  if (m_columnLinePending) {
    m_columnLinePending = false;
    WriteColumnLine();
  }
  CZentrova* engine = CZentrova::Get();
  const CZentrova::CLogSettings settings = engine ? engine->GetLogSettings() : CZentrova::CLogSettings();
  const std::time_t now = ZvLogClock::Now();
  QStringList fields;
  fields << ZvLogClock::Format(settings.dateFormat, now) << ZvLogClock::Format(settings.timeFormat, now)
         << QString::asprintf("Health=%d", health) << piece->GetKeyText()
         << QString::asprintf("Slot=%d", piece->m_slotIndex + 1)
         << (good ? QStringLiteral("PIECE OK") : QStringLiteral("PIECE FAIL")) << (good ? QString() : report)
         << piece->m_removeText;
  const bool withRecord = engine && engine->IsDataFilePresent() && piece->m_dataRecord;
  for (int c = 0; c < 4; ++c) fields << (withRecord ? engine->GetPieceColumnText(c, piece) : QString());
  fields << settings.machineId << settings.operatorName << m_jobName;
  const QString line = TabSeparatedLine(fields);
  // The fields that hold a record's or a read's text (the key, the report with its reads,
  // the four columns) are written in the loaded data file's page and show in the trace as
  // its characters.
  constexpr unsigned kRecordFields = (1u << 3) | (1u << 6) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11);
  const CRecordText recordText = CRecordText::Loaded();
  if (m_file) WriteBytes(LogFieldsBytes(fields, kRecordFields, recordText) + "\r\n");
  QStringList traced = fields;
  for (int i = 0; i < traced.size(); ++i)
    if (kRecordFields & (1u << i)) traced[i] = recordText.ToChars(QStringView(fields[i]));
  ZvTracef(ZV_TRACE_RUNLOG, "%s", TabSeparatedLine(traced).toUtf8().constData());
  return line;
}

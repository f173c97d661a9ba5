#include "Log.h"

#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Piece.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/FileSyncer.h"
#include "core/ThreadNews.h"
#include "core/FileVersionInfo.h"
#include "core/InputFile.h"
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

namespace {
// A sync a test put in place of the system's (null: the system's).
std::atomic<CFileSyncer::SyncFunction> g_logSyncFunction{nullptr};
}  // namespace

CUnwrittenLines::CUnwrittenLines() {
  CFileSyncer::CSettings settings;
  settings.gapNs = qint64(kSyncGapMs) * 1000000;
  settings.sync = &g_logSyncFunction;
  settings.threadName = "zv-log-sync";
  // After a failure nothing counts as synced until what was kept is written again.
  settings.holdAfterError = true;
  m_syncNews = std::make_unique<CThreadNews>([this] {
    if (m_syncHandler) m_syncHandler();
  });
  // News of a failure, and of the first sync that went well after one.
  m_syncer = std::make_unique<CFileSyncer>(settings, [this](quint64, int error) {
    if (m_syncFailed.exchange(error != 0) || error != 0) m_syncNews->Post();
  });
}

CUnwrittenLines::~CUnwrittenLines() {
  SyncWritten();
  // The sync thread ends before what it tells of goes.
  m_syncer.reset();
  if (m_keptFd >= 0) ::close(m_keptFd);
}

void CUnwrittenLines::Clear() {
  m_lines.clear();
  m_error.clear();
  // What was written to the file goes to the disk before the file is let go.
  SyncWritten();
  ForgetFile();
  m_fileError = 0;
}

void CUnwrittenLines::ForgetFile() {
  DropSynced();
  if (!m_unsynced.empty()) {
    qint64 bytes = 0;
    for (const CKeptWrite& w : m_unsynced) bytes += w.bytes.size();
    ZvTracef(ZV_TRACE_ERROR, "Log: %lld bytes written to a log could not be synced to the disk (%s); a power cut may take them.",
             bytes, qUtf8Printable(GetSyncError()));
  }
  m_unsynced.clear();
  m_syncer->SetFile(-1);
  if (m_keptFd >= 0) ::close(m_keptFd);
  m_keptFd = -1;
  m_syncedFile = nullptr;
  m_syncedHandle = -1;
}

void CUnwrittenLines::DropSynced() {
  const quint64 durable = m_syncer->GetDurableMark();
  while (!m_unsynced.empty() && m_unsynced.front().mark <= durable) m_unsynced.pop_front();
}

bool CUnwrittenLines::WriteKeptAgain() {
  DropSynced();
  m_rewriteError = 0;
  if (m_unsynced.empty()) return true;
  if (m_keptFd < 0) {
    m_rewriteError = EBADF;
    return false;
  }
  // The file is appended to: each write goes to its place only without O_APPEND (which
  // would put it at the end), so that is taken off for as long as they take. Only this
  // thread writes the file.
  const int flags = ::fcntl(m_keptFd, F_GETFL);
  if (flags < 0 || ::fcntl(m_keptFd, F_SETFL, flags & ~O_APPEND) != 0) {
    m_rewriteError = errno;
    return false;
  }
  for (const CKeptWrite& w : m_unsynced) {
    qsizetype done = 0;
    while (done < w.bytes.size()) {
      const ssize_t n = ::pwrite(m_keptFd, w.bytes.constData() + done, size_t(w.bytes.size() - done), off_t(w.offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        m_rewriteError = n < 0 ? errno : ENOSPC;
        break;
      }
      done += n;
    }
    if (m_rewriteError != 0) break;
  }
  ::fcntl(m_keptFd, F_SETFL, flags);
  return m_rewriteError == 0;
}

bool CUnwrittenLines::SyncWritten() {
  if (m_syncer->SyncNow()) return true;
  if (m_syncer->GetError() == 0 || !WriteKeptAgain()) return false;
  m_syncer->Retry();
  return m_syncer->SyncNow();
}

void CUnwrittenLines::SetSyncFunction(SyncFunction function) { g_logSyncFunction = function; }

QString CUnwrittenLines::GetSyncError() const {
  const int error = m_fileError != 0 ? m_fileError : m_rewriteError != 0 ? m_rewriteError : m_syncer->GetError();
  return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

void CUnwrittenLines::RetrySync() {
  // Nothing counts as synced before what the failed sync may have lost is in the file again.
  if (m_syncer->GetError() == 0 || !WriteKeptAgain()) return;
  m_syncer->Retry();
}

bool CUnwrittenLines::Write(QFile& file, const QByteArray& bytes) {
  m_lines.push_back(bytes);
  return Flush(file);
}

bool AppendWhole(QFile& file, const QByteArray& bytes, QString* error, qint64* offset) {
  const qint64 at = file.size();
  if (offset) *offset = at;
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
  qint64 at = 0;
  if (!AppendWhole(file, bytes, &m_error, &at)) return false;
  m_lines.clear();
  // The sync thread makes the lines durable (a file opened anew is its file from now on;
  // a log opens its new file while the one before is still open).
  if (&file != m_syncedFile || file.handle() != m_syncedHandle) {
    // What the file before holds is synced before it is let go.
    if (m_syncedFile) {
      SyncWritten();
      ForgetFile();
    }
    const int kept = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (kept >= 0 && m_syncer->SetFile(file.handle())) {
      m_syncedFile = &file;
      m_syncedHandle = file.handle();
      m_keptFd = kept;
      m_fileError = 0;
    } else {
      const int error = errno;
      if (kept >= 0) ::close(kept);
      // Its lines cannot be synced: told as a failed sync is (the next write tries again).
      if (m_fileError == 0) {
        m_fileError = error;
        m_syncNews->Post();
      }
    }
  }
  if (&file == m_syncedFile && file.handle() == m_syncedHandle) {
    DropSynced();
    ++m_writes;
    // A write that follows the last one kept joins it, up to a chunk, so that keeping
    // what was written costs no allocation of its own per line (a chunk goes once its last
    // write is durable).
    CKeptWrite* last = m_unsynced.empty() ? nullptr : &m_unsynced.back();
    if (last && last->offset + last->bytes.size() == at && last->bytes.size() < kKeptChunkBytes) {
      last->bytes += bytes;
      last->mark = m_writes;
    } else {
      m_unsynced.push_back({m_writes, at, bytes});
    }
    m_syncer->Request(m_writes);
  }
  return true;
}

namespace {
// The fixed start and end of the run log's column line: no other line of the log starts
// so (a piece line's third field is "Health=..."), and one cut short (a kill, a power
// loss) lacks the end.
constexpr char kColumnLineStart[] = "Date\tTime\tHealth\tPiece\tSlot\tStatus\tReport\tRemove-Method\t";
constexpr char kColumnLineEnd[] = "Machine-Id\tOperator\tJob-Name";

// How much of an existing run log is read when it is opened again, whatever its size:
// its start (the header, then the column line or the first piece line) and its end.
constexpr qint64 kHeadBytes = 16 * 1024;
constexpr qint64 kTailBytes = 32 * 1024;

enum class RunLogLine { Other, Column, Piece };

// What a line of a run log is (without its line end): the column line, whole; a piece
// line (date, time, "Health=...", key, "Slot=...", "PIECE OK" or "PIECE FAIL", ...); or
// another line (the header's, a cut one, one from elsewhere).
RunLogLine KindOfLine(QByteArrayView line) {
  if (line.startsWith(kColumnLineStart)) return line.endsWith(kColumnLineEnd) ? RunLogLine::Column : RunLogLine::Other;
  QByteArrayView fields[6];
  qsizetype start = 0;
  for (QByteArrayView& field : fields) {
    if (start > line.size()) return RunLogLine::Other;
    const qsizetype tab = line.indexOf('\t', start);
    const qsizetype end = tab < 0 ? line.size() : tab;
    field = line.sliced(start, end - start);
    start = end + 1;
  }
  const bool piece = fields[2].startsWith("Health=") && fields[4].startsWith("Slot=") &&
                     (fields[5] == QByteArrayView("PIECE OK") || fields[5] == QByteArrayView("PIECE FAIL"));
  return piece ? RunLogLine::Piece : RunLogLine::Other;
}

// The first column line or piece line among the whole lines of bytes, a part of the file:
// a line runs from a line start (the file's start, or the byte after a line feed) to its
// line feed, or to the end of the file when the part reaches it (a last line cut short is
// ended before anything is appended). atLineStart: the part begins a line.
RunLogLine FirstLogLine(QByteArrayView bytes, bool atLineStart, bool reachesFileEnd) {
  qsizetype start = 0;
  if (!atLineStart) {
    start = bytes.indexOf('\n');
    if (start < 0) return RunLogLine::Other;
    ++start;
  }
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0 && !reachesFileEnd) break;
    if (end < 0) end = bytes.size();
    QByteArrayView line = bytes.sliced(start, end - start);
    // Its line end: LF, CR LF, or CR CR LF (a line cut short after its CR that was then
    // ended with a whole CR LF).
    while (line.endsWith('\r')) line.chop(1);
    if (const RunLogLine kind = KindOfLine(line); kind != RunLogLine::Other) return kind;
    start = end + 1;
  }
  return RunLogLine::Other;
}

// Up to count bytes of the file at offset (fewer at its end; none when a read failed).
QByteArray ReadAt(int fd, qint64 offset, qint64 count) {
  QByteArray bytes(qsizetype(count), Qt::Uninitialized);
  bytes.truncate(qsizetype(std::max<qint64>(0, ZvInputFile::ReadAt(fd, offset, bytes.data(), count))));
  return bytes;
}

// What an existing run log needs before lines are appended to it, judged from its first
// and last bytes alone, so that opening it costs the same whatever it holds.
struct CExistingRunLog {
  // The column line is still to come: no line of the file is the column line or a piece
  // line. The column line goes before the first piece line of a file, once: a file whose
  // piece lines came first (written by a version that could lose its column line) gets
  // none later, which would stand after lines it does not head.
  bool columnLinePending = false;
  // What ends its last line when that was cut short: CR LF, or LF after a CR.
  QByteArray missingLineEnd;
};

CExistingRunLog ReadExistingRunLog(const QString& path, qint64 size) {
  // Only a regular file is read, without waiting; one that cannot be read is taken as
  // complete: nothing is added to it.
  const int fd = size > 0 ? ZvInputFile::Open(path, ZvInputFile::kAnySize) : -1;
  if (fd < 0) return {};
  // The head: the header, then the column line, or the first piece line of a file whose
  // column line was lost.
  const QByteArray head = ReadAt(fd, 0, std::min(size, kHeadBytes));
  RunLogLine first = FirstLogLine(head, true, head.size() == size);
  QByteArray tail = head;
  if (!head.isEmpty() && head.size() < size) {
    if (first == RunLogLine::Other) {
      // The end, when the head did not tell (a header longer than the head, a file from
      // elsewhere): the column line written at the file's end, and the piece lines after
      // it, are found there. Its lines are those after the head's last whole line, as far
      // as they lie within the last kTailBytes; one byte before them tells whether they
      // begin a line.
      const qint64 start = std::max(qint64(head.lastIndexOf('\n')) + 1, size - kTailBytes);
      const qint64 from = std::max(start - 1, qint64(0));
      tail = ReadAt(fd, from, size - from);
      const bool atLineStart = start == 0 || tail.startsWith('\n');
      const QByteArrayView lines = QByteArrayView(tail).sliced(std::min(qsizetype(start - from), tail.size()));
      first = FirstLogLine(lines, atLineStart, true);
    } else {
      tail = ReadAt(fd, size - 1, 1);  // only the last byte
    }
  }
  ::close(fd);
  CExistingRunLog found;
  if (tail.isEmpty()) return found;
  found.columnLinePending = first == RunLogLine::Other;
  if (tail.endsWith('\r')) found.missingLineEnd = QByteArrayLiteral("\n");
  else if (!tail.endsWith('\n')) found.missingLineEnd = QByteArrayLiteral("\r\n");
  return found;
}
}  // namespace

namespace {
// How far from its end a log opened again is looked at for the zeros a power cut leaves.
constexpr qint64 kZeroTailBytes = 1024 * 1024;

// A power cut can leave a log longer than what reached the disk of it: the file system
// kept the file's new size but not the lines last written into it, which read as zero
// bytes at its end. A log's last byte is the end of its last line (or a byte of a line cut
// short), never a zero, so those are cut off as the log is opened (fd: opened to write
// it), and the lines written now follow the last line kept (a last line cut short is
// ended by the run log's open). Zeros running further back than kZeroTailBytes are no
// power cut's: the file is left as it is, and the trace says so. The file is read through a descriptor of its
// own, and only where that is the file opened (what took the path's place meanwhile never
// decides where the log is cut).
void CutZeroTail(int fd, const QString& path) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_size <= 0) return;
  const qint64 size = qint64(opened.st_size);
  const int in = ZvInputFile::Open(path, ZvInputFile::kAnySize);
  if (in < 0) return;
  struct stat read {};
  // Only the file opened, and only where it ends in a zero, is looked at further.
  if (::fstat(in, &read) != 0 || read.st_dev != opened.st_dev || read.st_ino != opened.st_ino ||
      ReadAt(in, size - 1, 1) != QByteArray(1, '\0')) {
    ::close(in);
    return;
  }
  qint64 end = size;  // the zeros found run from end to size
  // Down to the byte before the last kZeroTailBytes: a run of zeros that long still ends
  // at a line's byte.
  const qint64 lowest = std::max<qint64>(0, size - kZeroTailBytes - 1);
  bool found = false;
  while (end > lowest && !found) {
    const qint64 from = std::max(lowest, end - 64 * 1024);
    const QByteArray block = ReadAt(in, from, end - from);
    if (block.size() != end - from) break;
    qsizetype i = block.size();
    while (i > 0 && block[i - 1] == '\0') --i;
    end = from + i;
    found = i > 0;
  }
  ::close(in);
  if (end == size) return;
  if (!found && end > 0) {
    // Kept, but not silently: somebody looks at the file before the lines after it count.
    ZvTracef(ZV_TRACE_ERROR,
             "Log file \"%s\" ends in more than %lld zero bytes, more than a power cut leaves; they are left as they "
             "are and the lines written now follow them.",
             ZvTraceText(path).constData(), kZeroTailBytes);
    return;
  }
  if (::ftruncate(fd, end) != 0) {
    ZvTracef(ZV_TRACE_ERROR, "Log file \"%s\" ends in %lld zero bytes, which cannot be cut off: %s",
             ZvTraceText(path).constData(), size - end, std::strerror(errno));
    return;
  }
  ZvTracef(ZV_TRACE_ERROR,
           "Log file \"%s\" ended in %lld zero bytes (lines a power cut kept no data of); they are cut off.",
           ZvTraceText(path).constData(), size - end);
}
}  // namespace

std::unique_ptr<QFile> OpenLogFile(const QString& path, int createFlags, QString* error) {
  QString why;
  bool refused = false;
  // Never through a link: the lines would go to the file it leads to, wherever that lies.
  const int fd = ZvInputFile::OpenToWrite(path, O_WRONLY | O_APPEND | O_NOFOLLOW | createFlags, &why, &refused);
  if (fd >= 0) CutZeroTail(fd, path);
  auto file = std::make_unique<QFile>(path);
  if (fd >= 0 && file->open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                            QFileDevice::AutoCloseHandle))
    return file;
  if (fd >= 0) {
    ::close(fd);
    why = file->errorString();
  }
  if (error) FormatString(*error, "Error Creating Log File: %s\n\n%s", path, refused ? ZvInputFile::RefusalSentence(why) : why);
  return nullptr;
}

void TraceLogFileError(const QString& error) {
  // On one line (a path holds what its folder's names hold).
  ZvTracef(ZV_TRACE_ERROR, "%s", ZvTraceText(QString(error).replace(QStringLiteral("\n\n"), QStringLiteral(": "))).constData());
}

void ShowLogFileError(const QString& error) {
  TraceLogFileError(error);
  ZvMessageBox(error, QStringLiteral("File Error:"), ZV_MB_OK);
}

CLog* CLog::s_log = nullptr;

CLog::CLog() { s_log = this; }

CLog::~CLog() {
  Close();
  if (s_log == this) s_log = nullptr;
}

void CLog::Close() {
  m_file.reset();
  m_unwritten.Clear();  // they belong to the file that was open
}

bool CLog::Flush() { return !m_file || m_unwritten.Flush(*m_file); }

void CLog::WriteLine(const QString& text) { WriteBytes(LogLineBytes(text)); }

void CLog::WriteBytes(const QByteArray& bytes) {
  if (m_unwritten.Write(*m_file, bytes)) return;
  // The engine raises the E-stop that names the file; the trace tells each line.
  ZvTracef(ZV_TRACE_ERROR, "Run Log: writing to \"%s\" failed: %s (%d lines kept to be written later)",
           ZvTraceText(m_path).constData(), m_unwritten.GetErrorText().toUtf8().constData(), m_unwritten.Count());
}

bool CLog::Open(const QString& logFolder, const QString& jobName, QString* openError) {
  CZentrova* engine = CZentrova::Get();
  const bool appendMode = engine ? engine->GetLogSettings().appendMode : true;
  QString path = logFolder + jobName + QStringLiteral(".log");
  ZvTracef(ZV_TRACE_INFO, "Log File Path: %s", ZvTraceText(path).constData());
  QString error;
  bool isNew = false;
  if (appendMode) {
    Close();
    if (auto file = OpenLogFile(path, O_CREAT, &error)) {
      m_path = path;
      const qint64 size = file->size();
      isNew = size == 0;
      // A file whose header went out before the column names were known (the log is
      // opened again as the job is set up, a program killed before its first piece)
      // still waits for its column line; one that holds it never gets a second, one whose
      // piece lines came without it gets none after them.
      const CExistingRunLog existing = isNew ? CExistingRunLog() : ReadExistingRunLog(path, size);
      m_columnLinePending = isNew || existing.columnLinePending;
      m_file = std::move(file);
      // A last line cut short (a power loss, a file from elsewhere) is ended, so that
      // the lines written now start lines of their own.
      if (!existing.missingLineEnd.isEmpty()) WriteBytes(existing.missingLineEnd);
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
      if (auto file = OpenLogFile(path, O_CREAT | O_EXCL, &error)) {
        isNew = true;
        m_columnLinePending = true;
        m_file = std::move(file);
      }
    }
  }
  if (!error.isEmpty()) {
    if (openError) {
      TraceLogFileError(error);
      *openError = error;
    } else {
      ShowLogFileError(error);
    }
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

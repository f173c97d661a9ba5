#pragma once
// The per-job run log (job name + ".log": header, column line, one line per piece) and
// its line writer. Lines end with CR LF, are flushed one by one and are never cut; a
// line that cannot be written now is kept and written later, in order. What a log's
// writer wrote is synced to the disk by a thread of its own, at most a second behind
// (CUnwrittenLines): a kill or crash of the program loses no line written, a power cut at
// most the lines of the last second or so (and those written while a sync fails).
#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>

class CFileSyncer;
class CPiece;
class CThreadNews;
class CRecordText;

// The clock of the log files (local time); tests install a fixed one.
namespace ZvLogClock {
std::time_t Now();
void Set(std::function<std::time_t()> clock);  // empty: the system clock
// strftime of the time in local time with the given format (any length).
QString Format(const QString& format, std::time_t when);
}  // namespace ZvLogClock

// The text of a log line as written: every CR and every LF turned into CR LF, and a
// final CR LF added when the text does not end with a line feed; the program's own texts
// in code page 1252, a record's and a read's 8-bit text as its own bytes (LogText).
QByteArray LogLineBytes(const QString& text);
// Writes text as LogLineBytes makes it. Returns the number of bytes written, -1 when
// the write failed.
qint64 WriteLogLine(QFile& file, const QString& text);

// A field of a tab-separated file kept to one column: every tab, CR and LF in it
// becomes a blank, so a field never moves the fields after it or splits its line.
QString TabFieldText(QString field);
// The fields kept to one column each (TabFieldText), joined with tabs.
QString TabSeparatedLine(const QStringList& fields);
// The bytes of such a line (without its line end) as the logs write it: field i written
// in the records' page (CRecordText::LogBytes) when bit i of recordFields is set (a key,
// a report that quotes reads, a record's column), else as the program's own text
// (LogText, code page 1252).
QByteArray LogFieldsBytes(const QStringList& fields, unsigned recordFields, const CRecordText& recordText);

// Writes bytes at the end of an open file, whole or not at all: what a write that fails
// part-way put in is cut off again. False, with the reason, when they are not written;
// at (when given) is set to the offset they were written at.
bool AppendWhole(QFile& file, const QByteArray& bytes, QString* error, qint64* at = nullptr);

// Opens the log file at path to append to it (createFlags: O_CREAT, or O_CREAT | O_EXCL
// for a file that must be new) through the guarded open (ZvInputFile::OpenToWrite): what
// stands at the path that is no regular file (a FIFO, a device, a folder, a link wherever
// it leads or a link that leads nowhere) is refused by its kind and left as it is, and the
// open never waits. A log is never written through a link: its lines would go to a file
// elsewhere (a dangling link would create one there). Null when it cannot be
// opened, with error set to the text that says so: "Error Creating Log File: <path>\n\n"
// and the system's text for the failure, or the refusal ("The file is a FIFO (named
// pipe), not a regular file."). The file is opened from its descriptor and knows no name
// of its own: the caller keeps the path.
std::unique_ptr<QFile> OpenLogFile(const QString& path, int createFlags, QString* error);
// Traces that text (on one line).
void TraceLogFileError(const QString& error);
// Traces that text and shows it in a box titled "File Error:".
void ShowLogFileError(const QString& error);

// The lines of a log file that could not be written yet (disk full, file too large,
// file no longer writable). A line goes to the file only after the lines kept before
// it, all of them in one write; a write that fails part-way is cut off the file again,
// so the file never holds a torn line. Kept lines wait for the next write or Flush.
// What was written is synced to the disk by a thread of its own, no more often than
// every kSyncGapMs: the writer never waits for the disk, and a power cut takes at most
// the lines written since the last sync began.
//
// A sync that fails may have lost what was written since the last good one (the system
// tells a failed write-back once and takes the pages as written: a later sync of the same
// file succeeds without them). So what was written since the last good sync is kept, with
// its place in the file, until a sync makes it durable; after a failure no sync counts
// until RetrySync has written it all again in place.
class CUnwrittenLines {
 public:
  static constexpr int kSyncGapMs = 1000;
  CUnwrittenLines();
  ~CUnwrittenLines();  // what was written is synced first
  CUnwrittenLines(const CUnwrittenLines&) = delete;
  CUnwrittenLines& operator=(const CUnwrittenLines&) = delete;
  // Writes bytes (after the kept lines); true when everything is in the file.
  bool Write(QFile& file, const QByteArray& bytes);
  // Writes the kept lines; true when none is left.
  bool Flush(QFile& file);
  bool IsEmpty() const { return m_lines.empty(); }
  int Count() const { return int(m_lines.size()); }
  // Drops the kept lines (the file they were for is let go), once what was written to it
  // is synced.
  void Clear();
  // Why the last write failed.
  const QString& GetErrorText() const { return m_error; }
  // Why the last sync of what was written failed (empty after one that did not).
  QString GetSyncError() const;
  // After a failed sync: what was written since the last good one is written again in
  // place, then synced (by the thread). The sync error stays until a sync after that
  // went well.
  void RetrySync();
  // Called on the thread that made the lines when a sync failed, and when one succeeded
  // after a failure.
  void SetSyncHandler(std::function<void()> handler) { m_syncHandler = std::move(handler); }
  // The system call that makes what was written durable (fdatasync); tests put one in.
  using SyncFunction = int (*)(int fd);
  static void SetSyncFunction(SyncFunction function);

 private:
  std::deque<QByteArray> m_lines;
  QString m_error;
  std::function<void()> m_syncHandler;
  std::atomic<bool> m_syncFailed{false};
  std::unique_ptr<CThreadNews> m_syncNews;  // the sync thread's news, on the owner's thread
  std::unique_ptr<CFileSyncer> m_syncer;
  const QFile* m_syncedFile = nullptr;  // the file synced, and its descriptor
  int m_syncedHandle = -1;
  // What was written to it since the last good sync: the syncer's mark, where, what.
  struct CKeptWrite {
    quint64 mark;
    qint64 offset;
    QByteArray bytes;
  };
  std::deque<CKeptWrite> m_unsynced;
  // The most bytes consecutive writes share one kept entry with (its mark is its last
  // write's).
  static constexpr qsizetype kKeptChunkBytes = 16 * 1024;
  int m_keptFd = -1;        // a copy of the synced file's descriptor, to write them again
  int m_rewriteError = 0;   // writing them again failed (errno)
  // Drops what a good sync made durable.
  void DropSynced();
  // Writes what is kept again at its place; false (m_rewriteError set) when that failed.
  bool WriteKeptAgain();
  // Syncs what was written, writing it again first after a failed sync; true when durable.
  bool SyncWritten();
  void ForgetFile();
  int m_fileError = 0;  // the file written could not be given to the sync thread (errno)
  quint64 m_writes = 0;     // appends made (the syncer's marks)
};

class CLog {
 public:
  CLog();
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Opens logFolder + jobName + ".log" (append mode) or the first free
  // jobName + "-%d.log" (1..1000); writes the header to a new file. An appended file that
  // holds neither the column line nor a piece line yet keeps the column line pending; its
  // last line, when cut short, is ended. Of an appended file only a few kilobytes of its
  // start and end are read, whatever its size. True when open. A file that cannot be
  // opened is traced and shown in a box; with error given it is traced and its text handed
  // back instead, for the caller to show.
  bool Open(const QString& logFolder, const QString& jobName, QString* error = nullptr);
  // Takes the column names from the job's data-file settings while the column line is
  // pending, and writes the column line.
  void SetColumnNames();
  bool WriteColumnLine();
  // Writes the piece's line (with the column line first while pending); returns the
  // line's text, empty without a piece.
  QString WritePieceLine(CPiece* piece, bool good, const QString& report, int health);
  void Close();

  bool IsOpen() const { return m_file != nullptr; }
  const QString& GetPath() const { return m_path; }
  // Lines of the open file that could not be written yet, and why; Flush writes them
  // (true when none is left).
  bool HasUnwrittenLines() const { return !m_unwritten.IsEmpty(); }
  int UnwrittenLineCount() const { return m_unwritten.Count(); }
  const QString& GetWriteError() const { return m_unwritten.GetErrorText(); }
  bool Flush();
  // Why the last sync of the file failed (empty after one that did not); RetrySync tries
  // it again.
  QString GetSyncError() const { return m_unwritten.GetSyncError(); }
  void RetrySync() { m_unwritten.RetrySync(); }
  void SetSyncHandler(std::function<void()> handler) { m_unwritten.SetSyncHandler(std::move(handler)); }

  // The program-wide run log (the last one constructed), null when none.
  static CLog* Get() { return s_log; }

 private:
  void WriteHeader();
  // The column line with the given column names (m_columnNames or m_columnTitles).
  QString ColumnLineText(const QString& names) const;
  void WriteLine(const QString& text);
  void WriteBytes(const QByteArray& bytes);

  bool m_columnLinePending = true;
  std::unique_ptr<QFile> m_file;
  QString m_path;
  QString m_jobName;
  QString m_columnNames;
  QString m_columnTitles;  // the same as the screens show them (for the trace)
  CUnwrittenLines m_unwritten;

  static CLog* s_log;
};

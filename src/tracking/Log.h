#pragma once
// The per-job run log (job name + ".log": header, column line, one line per piece) and
// its line writer. Lines end with CR LF, are flushed one by one and are never cut.
#include <QFile>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>

class CPiece;

// The clock of the log files (local time); tests install a fixed one.
namespace ZvLogClock {
std::time_t Now();
void Set(std::function<std::time_t()> clock);  // empty: the system clock
// strftime of the time in local time with the given format (any length).
QString Format(const QString& format, std::time_t when);
}  // namespace ZvLogClock

// Writes text with every CR and every LF turned into CR LF and a final CR LF added when
// the text does not end with a line feed. Returns the number of bytes written, -1 when
// the write failed.
qint64 WriteLogLine(QFile& file, const QString& text);

class CLog {
 public:
  CLog();
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Opens logFolder + jobName + ".log" (append mode) or the first free
  // jobName + "-%d.log" (1..1000); writes the header to a new file. True when open.
  bool Open(const QString& logFolder, const QString& jobName);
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

  // The program-wide run log (the last one constructed), null when none.
  static CLog* Get() { return s_log; }

 private:
  void WriteHeader();
  QString ColumnLineText() const;

  bool m_columnLinePending = true;
  std::unique_ptr<QFile> m_file;
  QString m_path;
  QString m_jobName;
  QString m_columnNames;

  static CLog* s_log;
};

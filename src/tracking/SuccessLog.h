#pragma once
// The per-job success log (job name + ".oks"): one tab-separated line per good piece,
// ending with a bare line feed, appended; no header.
#include <QFile>
#include <QString>
#include <memory>

#include "Log.h"

class CPiece;
class CZentrova;

class CSuccessLog {
 public:
  CSuccessLog(const QString& logFolder, const QString& jobName, const QString& dateTimeFormat);
  ~CSuccessLog();
  CSuccessLog(const CSuccessLog&) = delete;
  CSuccessLog& operator=(const CSuccessLog&) = delete;

  // Opens (creating or appending) logFolder + jobName + ".oks"; nothing for an empty job
  // name. True when open. A file that cannot be opened is traced and shown in a box; with
  // error given it is traced and its text handed back instead, for the caller to show.
  bool Open(QString* error = nullptr);
  // Writes the piece's line; true when written. A line that cannot be written now is
  // kept and written, in order, by the next write or Flush.
  bool WritePiece(CPiece* piece, CZentrova* engine);
  bool IsOpen() const { return m_file != nullptr; }
  QString GetPath() const { return m_file ? m_path : QString(); }
  bool HasUnwrittenLines() const { return !m_unwritten.IsEmpty(); }
  int UnwrittenLineCount() const { return m_unwritten.Count(); }
  const QString& GetWriteError() const { return m_unwritten.GetErrorText(); }
  // Writes the kept lines; true when none is left.
  bool Flush();
  // Why the last sync of the file failed (empty after one that did not); RetrySync tries
  // it again.
  QString GetSyncError() const { return m_unwritten.GetSyncError(); }
  void RetrySync() { m_unwritten.RetrySync(); }
  void SetSyncHandler(std::function<void()> handler) { m_unwritten.SetSyncHandler(std::move(handler)); }

 private:
  QString m_logFolder;
  QString m_jobName;
  QString m_dateTimeFormat;
  std::unique_ptr<QFile> m_file;
  QString m_path;  // of the open file
  CUnwrittenLines m_unwritten;
};

#include "SuccessLog.h"

#include <fcntl.h>
#include <unistd.h>

#include "Log.h"
#include "Piece.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/EightBitText.h"
#include "core/TextUtil.h"
#include "datafile/RecordText.h"

CSuccessLog::CSuccessLog(const QString& logFolder, const QString& jobName, const QString& dateTimeFormat)
    : m_logFolder(logFolder), m_jobName(jobName), m_dateTimeFormat(dateTimeFormat) {}

CSuccessLog::~CSuccessLog() = default;

bool CSuccessLog::Open(QString* openError) {
  if (m_jobName.isEmpty()) return false;
  const QString path = m_logFolder + m_jobName + QStringLiteral(".oks");
  QString error;
  if (m_file) {
    m_file.reset();
    m_unwritten.Clear();  // they belong to the file that was open
  }
  m_file = OpenLogFile(path, O_CREAT, &error);
  if (!m_file && openError) {
    TraceLogFileError(error);
    *openError = error;
  } else if (!m_file) {
    ShowLogFileError(error);
  }
  m_path = path;
  if (!m_file) return false;
  // A last line a power cut left short (without zeros) is ended, so that the next line
  // starts a line of its own instead of being glued to it.
  const qint64 size = m_file->size();
  if (size > 0) {
    const int in = ZvInputFile::Open(path, ZvInputFile::kAnySize);
    char last = '\n';
    if (in >= 0) {
      if (ZvInputFile::ReadAt(in, size - 1, &last, 1) != 1) last = '\n';
      ::close(in);
    }
    if (last != '\n' && !m_unwritten.Write(*m_file, QByteArrayLiteral("\n")))
      ZvTracef(ZV_TRACE_ERROR, "Success Log: writing to \"%s\" failed: %s (%d lines kept to be written later)",
               ZvTraceText(m_path).constData(), m_unwritten.GetErrorText().toUtf8().constData(), m_unwritten.Count());
  }
  return true;
}

bool CSuccessLog::WritePiece(CPiece* piece, CZentrova* engine) {
  if (!m_file || !piece) return false;
  QStringList fields;
  fields << piece->GetKeyText() << QString::asprintf("%d", engine ? engine->GetPieceRecordNumber(piece) : 0);
  for (int c = 0; c < 4; ++c) fields << (engine ? engine->GetPieceColumnText(c, piece) : QString());
  // The date and time are the program's own two columns (their format holds the tab
  // between them); the fields after them are kept to one column each, the key and the
  // record's columns in the loaded data file's page.
  constexpr unsigned kRecordFields = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
  const QByteArray bytes = LogText(ZvLogClock::Format(m_dateTimeFormat, ZvLogClock::Now())) + '\t' +
                           LogFieldsBytes(fields, kRecordFields, CRecordText::Loaded()) + '\n';
  if (m_unwritten.Write(*m_file, bytes)) return true;
  // The engine raises the E-stop that names the file; the trace tells each line.
  ZvTracef(ZV_TRACE_ERROR, "Success Log: writing to \"%s\" failed: %s (%d lines kept to be written later)",
           ZvTraceText(m_path).constData(), m_unwritten.GetErrorText().toUtf8().constData(), m_unwritten.Count());
  return false;
}

bool CSuccessLog::Flush() { return !m_file || m_unwritten.Flush(*m_file); }

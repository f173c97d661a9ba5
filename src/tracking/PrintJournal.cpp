#include "PrintJournal.h"

#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

#include "Log.h"
#include "core/DebugTrace.h"
#include "core/InputFile.h"

namespace {
// The longest line of a journal: the sign, ten digits and the CR of a CR LF line end.
constexpr qsizetype kMaxLineBytes = 12;

// "+123" or "-123": the sign and the record index; false for anything else. A line
// whose line end was made CR LF (a copy, an editor) is the same line.
bool ParseLine(const QByteArray& line, int& delta, int& index) {
  const qsizetype size = line.endsWith('\r') ? line.size() - 1 : line.size();
  if (size < 2 || size > kMaxLineBytes - 1 || (line[0] != '+' && line[0] != '-')) return false;
  qint64 value = 0;
  for (qsizetype i = 1; i < size; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  if (value > 0x7FFFFFFF) return false;
  delta = line[0] == '+' ? 1 : -1;
  index = int(value);
  return true;
}

// A last line without its line end is what a write cut by a kill leaves: the start of
// a journal's line. Anything else there is damage like any other line.
bool IsCutLine(const QByteArray& line) {
  int delta = 0, index = 0;
  return line.isEmpty() || line == "+" || line == "-" || ParseLine(line, delta, index);
}

QByteArray Line(char sign, int index) { return sign + QByteArray::number(index) + '\n'; }
}  // namespace

CPrintJournal::CPrintJournal(const QString& path) : m_path(path) {
  Load();
  Open();
}

CPrintJournal::~CPrintJournal() = default;

int CPrintJournal::GetSentCount(int index) const {
  const auto it = m_sent.find(index);
  return it == m_sent.end() ? 0 : it->second;
}

void CPrintJournal::Load() {
  // Through the guarded open, with a bound: a FIFO or a device at the path is refused by
  // its kind, and a file far larger than any journal (a damaged or foreign one) by its
  // size, before a byte of it is read.
  QString why;
  const int fd = ZvInputFile::Open(m_path, kMaxBytes, &why);
  QFile file;
  if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    why = QStringLiteral("cannot be opened: ") + file.errorString();
  }
  if (!file.isOpen()) {
    if (QFileInfo::exists(m_path)) Refuse(why);
    return;
  }
  // The lines are taken as they are read, a block at a time: nothing holds the file.
  // Every line must be a journal's; only a last line without its line end, cut by a
  // kill, is dropped. Any other line is damage: what the journal holds is not known.
  QByteArray line;  // the line being read, while it may still be one (kMaxLineBytes)
  qint64 lineNumber = 1;
  qint64 read = 0;
  qint64 lastLineEnd = 0;
  const auto damaged = [&] {
    Refuse(QStringLiteral("is damaged (line %1 is not a line of a journal)").arg(lineNumber));
  };
  char block[16 * 1024];
  for (;;) {
    const qint64 got = file.read(block, qint64(sizeof block));
    if (got < 0) {
      Refuse(QStringLiteral("could not be read: ") + file.errorString());
      return;
    }
    if (got == 0) break;
    if (read + got > kMaxBytes) {
      Refuse(QStringLiteral("grew past the %1 a journal may hold while it was read")
                 .arg(ZvInputFile::SizeText(kMaxBytes)));
      return;
    }
    for (qint64 i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        if (line.size() == kMaxLineBytes) return damaged();
        line += block[i];
        continue;
      }
      int delta = 0, index = 0;
      if (!ParseLine(line, delta, index)) return damaged();
      m_sent[index] += delta;
      line.clear();
      ++lineNumber;
      lastLineEnd = read + i + 1;
    }
    read += got;
  }
  if (!IsCutLine(line)) return damaged();
  file.close();
  for (auto it = m_sent.begin(); it != m_sent.end();) {
    if (it->second <= 0) it = m_sent.erase(it);
    else ++it;
  }
  m_loadedCount = int(m_sent.size());
  // Written anew with what is in flight; where that cannot be done the cut line goes, so
  // that the next line does not join it.
  if (Compact()) return;
  if (lastLineEnd < read) {
    QFile cut(m_path);
    if (cut.open(QIODevice::ReadWrite)) cut.resize(lastLineEnd);
  }
}

void CPrintJournal::Refuse(const QString& why) {
  // Nothing of it is taken: the file is kept aside and a new journal is begun. Which
  // records it left in flight is not known, so the operator is told before the line
  // runs on (the engine stops the line with the message).
  m_sent.clear();
  const QString aside = ZvInputFile::KeepAside(m_path);
  ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" %s; it is %s and a new journal is begun.",
           ZvTraceText(m_path).constData(), qUtf8Printable(why),
           aside.isEmpty() ? "not read" : qUtf8Printable(QStringLiteral("kept aside as \"%1\"").arg(ZvQuotedText(aside))));
  m_message = QStringLiteral("The journal of records sent to the printers \"%1\" %2; it is not read%3.\n"
                             "Records that were sent to a printer for pieces that were never logged are not known: "
                             "such a record is not taken as a duplicate. Check the pieces printed last before "
                             "the line runs on.")
                  .arg(ZvQuotedText(m_path), why,
                       aside.isEmpty() ? QString() : QStringLiteral(" and kept aside as \"%1\"").arg(ZvQuotedText(aside)));
}

bool CPrintJournal::Compact() {
  QSaveFile compact(m_path);
  QByteArray text;
  for (const auto& [index, count] : m_sent)
    for (int k = 0; k < count; ++k) text += Line('+', index);
  return compact.open(QIODevice::WriteOnly) && compact.write(text) == text.size() && compact.commit();
}

bool CPrintJournal::Open() {
  if (m_file) return true;
  // A FIFO at the path would hold the open until a reader came; a device is no journal.
  if (QString why = ZvInputFile::Refusal(m_path, ZvInputFile::kAnySize); !why.isEmpty()) {
    m_error = why;
    return false;
  }
  auto file = std::make_unique<QFile>(m_path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    m_error = file->errorString();
    return false;
  }
  m_file = std::move(file);
  return true;
}

bool CPrintJournal::Append(const QByteArray& line) {
  if (!Open()) return false;
  // A line written in part is taken back: no torn line stays in the file.
  if (AppendWhole(*m_file, line, &m_error)) return true;
  // The file is opened again at the next write (it may have been replaced meanwhile).
  m_file.reset();
  return false;
}

bool CPrintJournal::NoteSent(int index) {
  if (!Append(Line('+', index))) return false;
  ++m_sent[index];
  // Pieces whose logged note waits for the processed-record map add lines here only.
  CompactWhenLong();
  return true;
}

bool CPrintJournal::NoteLogged(int index) {
  const auto it = m_sent.find(index);
  if (it == m_sent.end()) return Flush();
  if (--it->second <= 0) m_sent.erase(it);
  m_unwritten.push_back(Line('-', index));
  return Flush();
}

bool CPrintJournal::Flush() {
  if (m_unwritten.empty()) return true;
  QByteArray lines;
  for (const QByteArray& l : m_unwritten) lines += l;
  if (!Append(lines)) return false;
  m_unwritten.clear();
  CompactWhenLong();
  return true;
}

void CPrintJournal::CompactWhenLong() {
  // Only with every line on the disk: the records in flight are then the whole journal.
  if (m_file && m_unwritten.empty() && m_file->size() > kCompactBytes && Compact()) m_file.reset();
}

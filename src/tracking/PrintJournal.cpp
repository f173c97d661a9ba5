#include "PrintJournal.h"

#include <QSaveFile>

#include "Log.h"
#include "core/DebugTrace.h"
#include "core/InputFile.h"

namespace {
// The journal is written anew (with the records in flight only) once it has grown this
// much, so that it stays small however long a job runs.
constexpr qint64 kCompactBytes = 256 * 1024;

// "+123" or "-123": the sign and the record index; false for anything else.
bool ParseLine(const QByteArray& line, int& delta, int& index) {
  if (line.size() < 2 || line.size() > 11 || (line[0] != '+' && line[0] != '-')) return false;
  qint64 value = 0;
  for (qsizetype i = 1; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  if (value > 0x7FFFFFFF) return false;
  delta = line[0] == '+' ? 1 : -1;
  index = int(value);
  return true;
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
  // Through the guarded open: a FIFO or a device at the path is refused by its kind
  // (the journal is the program's own file, so a regular one is read whatever its size).
  bool exists = false;
  ZvInputFile::Refusal(m_path, ZvInputFile::kAnySize, &exists);
  if (!exists) return;
  QByteArray bytes;
  if (!ZvInputFile::ReadAll(m_path, ZvInputFile::kAnySize, bytes, &m_error)) {
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" %s; it is not read.", qUtf8Printable(m_path),
             qUtf8Printable(m_error));
    return;
  }
  // Only whole lines count: a last line without its line end was cut by a kill.
  const qsizetype end = bytes.lastIndexOf('\n') + 1;
  for (const QByteArray& line : bytes.left(end).split('\n')) {
    int delta = 0, index = 0;
    if (!ParseLine(line, delta, index)) continue;
    m_sent[index] += delta;
  }
  for (auto it = m_sent.begin(); it != m_sent.end();) {
    if (it->second <= 0) it = m_sent.erase(it);
    else ++it;
  }
  m_loadedCount = int(m_sent.size());
  // Written anew with what is in flight; where that cannot be done the cut line goes, so
  // that the next line does not join it.
  QSaveFile compact(m_path);
  QByteArray text;
  for (const auto& [index, count] : m_sent)
    for (int k = 0; k < count; ++k) text += Line('+', index);
  if (compact.open(QIODevice::WriteOnly) && compact.write(text) == text.size() && compact.commit()) return;
  if (end < bytes.size()) {
    QFile cut(m_path);
    if (cut.open(QIODevice::ReadWrite)) cut.resize(end);
  }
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
  if (m_file && m_file->size() > kCompactBytes) {
    // Everything is on the disk: the records in flight are the whole journal.
    QSaveFile compact(m_path);
    QByteArray text;
    for (const auto& [index, count] : m_sent)
      for (int k = 0; k < count; ++k) text += Line('+', index);
    if (compact.open(QIODevice::WriteOnly) && compact.write(text) == text.size() && compact.commit()) m_file.reset();
  }
  return true;
}

#include "PrintJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DebugTrace.h"
#include "core/DurableFile.h"
#include "core/FileSyncer.h"
#include "core/SaveLeftovers.h"
#include "core/InputFile.h"
#include "core/ThreadNews.h"

namespace {
// Why the journal at path is not written, naming it: anything there but a regular file
// (a link too, whatever it leads to). Empty when it may be (nothing there among it).
QString WriteRefusal(const QString& path) {
  const QString why = ZvDurableFile::WriteRefusal(path);
  return why.isEmpty() ? why : QStringLiteral("\"%1\" %2").arg(ZvQuotedText(path), why);
}

// The mark of the program's last note, over every journal.
std::atomic<quint64> g_lastMark{0};
// A sync a test put in place of the system's (null: the system's).
std::atomic<CFileSyncer::SyncFunction> g_syncFunction{nullptr};

// The longest line of a record: the sign, ten digits and the CR of a CR LF line end.
constexpr qsizetype kMaxRecordLineBytes = 12;
// The most characters a boot line's id may have (the system's has 36).
constexpr qsizetype kMaxBootChars = 64;
// The longest line of a journal: a boot line with its '@' and a CR.
constexpr qsizetype kMaxLineBytes = kMaxBootChars + 2;
const QByteArray kUnknownBoot = QByteArrayLiteral("unknown");

bool IsBootChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// One line of a journal (its LF taken off; a line end made CR LF by a copy or an editor
// is the same line): the sign ('@' for a boot line) and the record index or the boot's
// id. False for anything else.
struct CLine {
  char sign = 0;
  int index = 0;
  QByteArray boot;
};
bool ParseLine(const QByteArray& line, CLine& out) {
  const qsizetype size = line.endsWith('\r') ? line.size() - 1 : line.size();
  if (size < 2) return false;
  out.sign = line[0];
  if (out.sign == '@') {
    if (size - 1 > kMaxBootChars) return false;
    for (qsizetype i = 1; i < size; ++i)
      if (!IsBootChar(line[i])) return false;
    out.boot = line.mid(1, size - 1);
    return true;
  }
  if (size > kMaxRecordLineBytes - 1 || (out.sign != '+' && out.sign != '-' && out.sign != '>' && out.sign != '~'))
    return false;
  qint64 value = 0;
  for (qsizetype i = 1; i < size; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  if (value > 0x7FFFFFFF) return false;
  out.index = int(value);
  return true;
}

// A last line without its line end is what a write cut by a kill leaves: the start of
// a journal's line. Anything else there is damage like any other line.
bool IsCutLine(const QByteArray& line) {
  CLine parsed;
  return line.size() < 2 ? line.isEmpty() || QByteArrayLiteral("+->~@").contains(line[0]) : ParseLine(line, parsed);
}

QByteArray Line(char sign, int index) { return sign + QByteArray::number(index) + '\n'; }

// Every note still open is taken as handed over, its hand-over not known: the lines
// before were written under another boot of the machine (or by an earlier version).
void TakeOpenNotesAsUnsure(std::unordered_map<int, CPrintJournal::CNotes>& notes) {
  for (auto& [index, n] : notes) {
    n.unsure += n.noted;
    n.noted = 0;
  }
}

// The lines before the first boot line (an earlier version's journal, or the notes of
// another boot a journal written anew puts first) are counted as that version counted
// them: a record noted more often than closed is in flight, its hand-over not known.
void TakeEarlierVersionNotes(const std::unordered_map<int, int>& balance,
                             std::unordered_map<int, CPrintJournal::CNotes>& notes) {
  for (const auto& [index, count] : balance)
    if (count > 0) notes[index].unsure += count;
}

// A line's effect on the open notes of its record, in the lines of a boot.
void Replay(const CLine& line, std::unordered_map<int, CPrintJournal::CNotes>& notes) {
  CPrintJournal::CNotes& n = notes[line.index];
  switch (line.sign) {
    case '+': ++n.noted; break;
    case '>':
      if (n.noted > 0) {
        --n.noted;
        ++n.handed;
      }
      break;
    case '-':
      // A handed-over note; in an earlier version's lines every note is one.
      if (n.handed > 0) --n.handed;
      else if (n.unsure > 0) --n.unsure;
      else if (n.noted > 0) --n.noted;
      break;
    case '~':
      if (n.noted > 0) --n.noted;
      break;
    default: break;
  }
}

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// Writes bytes as the whole new content of the regular file at path, through the durable
// whole-file write (each sync checked: the system forgets a failed write-back once it
// told it; nothing is renamed unless the new file is on the disk). Both syncs are whole
// (fsync) unless a test put in its own. Where the rename was done, fd is the new file,
// opened to be written.
CPrintJournal::CWrittenAnew CPrintJournal::WriteFileAnew(const QString& path, const QByteArray& bytes,
                                                         SyncFunction sync) {
  CWrittenAnew out;
  // Only a regular file is written anew: a rename would replace a link, not the file it
  // leads to, and the folder synced is the one the rename happened in.
  if (QString why = WriteRefusal(path); !why.isEmpty()) {
    out.error = why;
    return out;
  }
  ZvDurableFile::CWrite how;
  how.sync = sync ? sync : &::fsync;
  how.keepOpen = true;
  ZvDurableFile::CWritten written;
  QString why;
  ZvDurableFile::Write(path, bytes, how, &why, &written);
  out.fd = written.fd;
  out.renamed = written.renamed;
  out.folderSynced = written.folderSynced;
  if (!out.folderSynced) out.error = out.renamed ? QStringLiteral("its folder cannot be synced to the disk: ") + why : why;
  return out;
}

namespace {
std::mutex g_bootLock;
QString g_bootFile;  // empty: the system's

QByteArray ReadBootId(const QString& path) {
  QFile f(path);
  QByteArray text = f.open(QIODevice::ReadOnly) ? f.read(kMaxBootChars + 2).trimmed() : QByteArray();
  bool valid = !text.isEmpty() && text.size() <= kMaxBootChars && text != kUnknownBoot;
  for (char c : text) valid = valid && IsBootChar(c);
  return valid ? text : kUnknownBoot;
}
}  // namespace

QByteArray CPrintJournal::BootId() {
  static const QByteArray system = ReadBootId(QStringLiteral("/proc/sys/kernel/random/boot_id"));
  std::lock_guard<std::mutex> lock(g_bootLock);
  return g_bootFile.isEmpty() ? system : ReadBootId(g_bootFile);
}

void CPrintJournal::SetBootIdFile(const QString& path) {
  std::lock_guard<std::mutex> lock(g_bootLock);
  g_bootFile = path;
}

bool CPrintJournal::IsBootKnown() const { return m_boot != kUnknownBoot; }

CPrintJournal::CPrintJournal(const QString& path, const Settled& settled)
    : m_path(path), m_boot(BootId()), m_notice(path), m_syncNews(std::make_unique<CThreadNews>([this] { OnSynced(); })) {
  // Above normal where the system permits it: a record whose piece reaches its printer
  // before the note is on the disk goes early, so the sooner the notes are synced the
  // fewer do.
  CFileSyncer::CSettings settings;
  settings.nice = -5;
  settings.sync = &g_syncFunction;
  settings.threadName = "zv-journal-sync";
  // After a failed sync the system may have dropped what it could not write and tells
  // it no more: no note counts as durable again until the journal is written anew.
  settings.holdAfterError = true;
  m_syncer = std::make_unique<CFileSyncer>(
      settings, [this](quint64, int error) { OnSyncedThere(error); }, [this] { return PrepareThere(); });
  // Every mark before this journal's first note belongs to an earlier journal.
  m_lastMark = g_lastMark.load();
  m_writtenMark = m_lastMark;
  m_syncer->RaiseDurableMark(m_lastMark);
  // A journal being written anew when the program was killed leaves its file beside.
  ZvSaveLeftovers::Remove(m_path);
  Load(settled);
  std::lock_guard<std::mutex> lock(m_fileLock);
  Open();
  QStringList texts = m_notice.GetTexts();
  if (!m_notNoted.isEmpty()) texts << m_notNoted;
  m_message = texts.join(QStringLiteral("\n\n"));
}

CPrintJournal::~CPrintJournal() {
  {
    // A compaction the sync thread runs ends first; one it has not begun is dropped.
    std::unique_lock<std::mutex> lock(m_fileLock);
    m_compactionEnded.wait(lock, [&] { return !m_compaction || !m_compaction->taken || m_compaction->done; });
    if (m_compaction && !m_compaction->taken) {
      m_compaction.reset();
      m_since.clear();
    }
    TakeCompaction();
  }
  // What was written and not synced yet (the closing lines too) reaches the disk before
  // the journal goes: written anew where a sync failed.
  Flush();
  if (!SyncAll())
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\": the last lines could not be synced to the disk: %s",
             ZvTraceText(m_path).constData(), qUtf8Printable(GetSyncError()));
  // The sync thread ends before what it tells of goes.
  m_syncer.reset();
  std::lock_guard<std::mutex> lock(m_fileLock);
  CloseFile();
  m_syncNews.reset();
}

CPrintJournal::CNotes CPrintJournal::GetNotes(int index) const {
  const auto it = m_notes.find(index);
  return it == m_notes.end() ? CNotes() : it->second;
}

QString CPrintJournal::ReadLines(QIODevice& device, const QByteArray& boot, std::unordered_map<int, CNotes>& notes,
                                 qint64* lastLineEnd, qint64* bytesRead) {
  // The lines are taken as they are read, a block at a time: nothing holds the file.
  // Every line must be a journal's; only a last line without its line end, cut by a
  // kill, is dropped, and after a boot line zeros end the journal (the room allocated
  // ahead). Any other line is damage: what the journal holds is not known.
  notes.clear();
  QByteArray line;  // the line being read, while it may still be one (kMaxLineBytes)
  QByteArray section;  // the boot the lines read were written under
  std::unordered_map<int, int> balance;  // notes less closings of the lines before a boot line
  bool booted = false;  // a boot line was read
  bool zeros = false;   // the zeros after the last line are being read
  qint64 lineNumber = 1;
  qint64 read = 0;
  qint64 lineEnd = 0;
  QString why;
  const auto damaged = [&] {
    return QStringLiteral("is damaged (line %1 is not a line of a journal)").arg(lineNumber);
  };
  char block[16 * 1024];
  for (;;) {
    const qint64 got = device.read(block, qint64(sizeof block));
    if (got < 0) {
      why = QStringLiteral("could not be read: ") + device.errorString();
      break;
    }
    if (got == 0) break;
    if (read + got > kMaxBytes) {
      why = QStringLiteral("grew past the %1 a journal may hold while it was read").arg(ZvInputFile::SizeText(kMaxBytes));
      break;
    }
    for (qint64 i = 0; i < got && why.isEmpty(); ++i) {
      const char c = block[i];
      if (zeros) {
        if (c != '\0') why = damaged();
        continue;
      }
      if (c == '\0') {
        // The room allocated ahead: what stands before the zeros on this line is a line
        // cut short, and nothing but zeros may follow.
        if (!booted || !IsCutLine(line)) why = damaged();
        zeros = true;
        continue;
      }
      if (c != '\n') {
        if (line.size() == kMaxLineBytes) why = damaged();
        else line += c;
        continue;
      }
      CLine parsed;
      if (!ParseLine(line, parsed)) {
        why = damaged();
        break;
      }
      if (parsed.sign == '@') {
        // Lines of another boot (or of an earlier version) before: their open notes may
        // have been handed over without the journal knowing it.
        if (!booted) TakeEarlierVersionNotes(balance, notes);
        else if (parsed.boot != section) TakeOpenNotesAsUnsure(notes);
        section = parsed.boot;
        booted = true;
      } else if (!booted) {
        balance[parsed.index] += parsed.sign == '+' ? 1 : parsed.sign == '>' ? 0 : -1;
      } else {
        Replay(parsed, notes);
      }
      line.clear();
      ++lineNumber;
      lineEnd = read + i + 1;
    }
    if (!why.isEmpty()) break;
    read += got;
  }
  if (why.isEmpty() && !zeros && !IsCutLine(line)) why = damaged();
  if (!why.isEmpty()) {
    notes.clear();
    return why;
  }
  // Only the running boot's own lines tell which notes were never handed over.
  if (!booted) TakeEarlierVersionNotes(balance, notes);
  else if (section != boot || boot == kUnknownBoot) TakeOpenNotesAsUnsure(notes);
  for (auto it = notes.begin(); it != notes.end();) {
    if (it->second.Open() <= 0) it = notes.erase(it);
    else ++it;
  }
  if (lastLineEnd) *lastLineEnd = lineEnd;
  if (bytesRead) *bytesRead = read;
  return QString();
}

void CPrintJournal::Load(const Settled& settled) {
  // Through the guarded open, with a bound: a FIFO or a device at the path is refused by
  // its kind, and a file far larger than any journal (a damaged or foreign one) by its
  // size, before a byte of it is read. A link that leads nowhere or to itself is no
  // journal either: it is refused, not taken for a missing journal.
  QString why;
  const int fd = ZvInputFile::Open(m_path, kMaxBytes, &why);
  QFile file;
  if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    why = QStringLiteral("cannot be opened: ") + file.errorString();
  }
  if (!file.isOpen()) {
    if (ZvInputFile::Present(m_path)) Refuse(why);
    else m_loaded = true;
    return;
  }
  qint64 lastLineEnd = 0;
  qint64 read = 0;
  std::unordered_map<int, CNotes> stored;
  why = ReadLines(file, m_boot, stored, &lastLineEnd, &read);
  file.close();
  if (!why.isEmpty()) return Refuse(why);
  m_loaded = true;
  m_end = lastLineEnd;
  m_allocated = read;
  // A note never handed to a printer under this boot is not in flight: its record may be
  // printed when its key comes again.
  // A record kept from being printed again by other means leaves the journal.
  for (const auto& [index, n] : stored) {
    m_droppedNotes += n.noted;
    if (n.InFlight() <= 0) continue;
    if (settled && settled(index)) {
      ++m_settledCount;
      continue;
    }
    m_notes[index] = {0, n.handed, n.unsure};
    ++m_loadedCount;
    if (n.handed > 0) ++m_loadedHanded;
    else ++m_loadedUnsure;
  }
}

void CPrintJournal::Refuse(const QString& why) {
  // Nothing of it is taken: the file is kept aside and a new journal is begun. Which
  // records it left in flight is not known, so the operator is told before the line
  // runs on (the engine stops the line with the message); the stop is noted first, so
  // that every start makes it again until the operator has acknowledged it.
  m_notes.clear();
  const auto text = [&](const QString& aside) {
    return QStringLiteral("The %1 \"%2\" %3; it is not read%4. "
                          "Records that were handed to a printer for pieces that were never logged are not known: "
                          "such a record is not taken as a duplicate. Check the pieces printed last before "
                          "the line runs on.")
        .arg(kWhat, ZvQuotedText(m_path), why,
             aside.isEmpty() ? QString() : QStringLiteral(" and kept aside as \"%1\"").arg(ZvQuotedText(aside)));
  };
  const QString aside = m_notice.NoteAndKeepAside(text, &m_notNoted);
  ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" %s; it is %s and a new journal is begun.",
           ZvTraceText(m_path).constData(), qUtf8Printable(why),
           aside.isEmpty() ? "not read" : qUtf8Printable(QStringLiteral("kept aside as \"%1\"").arg(ZvQuotedText(aside))));
}

std::unique_ptr<CPrintJournal::CCompaction> CPrintJournal::NewCompaction() const {
  // The notes whose hand-over is not known come first, before the boot line, as lines of
  // an earlier boot, so that a later start takes them so again; then this boot's notes.
  auto c = std::make_unique<CCompaction>();
  QByteArray& text = c->text;
  for (const auto& [index, n] : m_notes)
    for (int k = 0; k < n.unsure; ++k) text += Line('+', index);
  text += '@' + m_boot + '\n';
  for (const auto& [index, n] : m_notes) {
    for (int k = 0; k < n.noted; ++k) text += Line('+', index);
    for (int k = 0; k < n.handed; ++k) text += Line('+', index) + Line('>', index);
  }
  c->textSize = text.size();
  c->mark = m_lastMark;
  return c;
}

void CPrintJournal::RunCompaction(CCompaction& c) {
  // Its room is written ahead as zeros (blocks merely allocated would still need the file
  // system's own journal when first written).
  const qint64 allocated = std::max(kAllocatedBytes, CompactionSize(c.textSize) + kSlackBytes);
  c.text += QByteArray(int(allocated - c.textSize), '\0');
  c.allocated = allocated;
  c.written = WriteFileAnew(m_path, c.text, g_syncFunction.load());
  c.text.clear();
}

bool CPrintJournal::TakeCompaction() {
  if (!m_compaction || !m_compaction->done) return false;
  const std::unique_ptr<CCompaction> c = std::move(m_compaction);
  std::deque<QByteArray> since;
  since.swap(m_since);
  if (!c->written.renamed) {
    // The journal stays as it was, and is tried again after more lines, each failure
    // waiting twice as long (a full disk).
    m_error = c->written.error;
    m_compactRetryEnd = m_end + m_compactRetryBytes;
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" could not be written anew (%s); it is tried again after %lld more bytes.",
             ZvTraceText(m_path).constData(), qUtf8Printable(m_error), m_compactRetryBytes);
    m_compactRetryBytes = std::min(2 * m_compactRetryBytes, kSlackBytes);
    return false;
  }
  // The new file is the journal now, whatever follows: the lines kept since it was taken
  // follow in it (those kept before are in it as notes, or closed), and what the old file
  // holds beyond them goes with it.
  m_compactRetryEnd = 0;
  m_compactRetryBytes = kCompactRetryBytes;
  m_waiting = std::move(since);
  m_writeFailed = !m_waiting.empty();
  if (!TakeFile(c->written.fd)) {
    CloseFile();
    return false;
  }
  m_end = m_compactedEnd = c->textSize;
  m_allocated = c->allocated;
  if (!c->written.folderSynced) {
    // Synced, but its name may not be on the disk yet: no note counts before the folder is.
    m_error = c->written.error;
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" was written anew, but %s", ZvTraceText(m_path).constData(),
             qUtf8Printable(m_error));
    m_syncer->RequestFolderSync(m_path);
  }
  if (m_waiting.empty()) m_writtenMark = m_lastMark;
  else WriteWaiting();
  // Every note up to the compaction's is on the disk in it, whatever a sync of the old
  // file did; the notes after it are synced in the new file.
  if (c->written.folderSynced) m_syncer->RaiseDurableMark(c->mark);
  m_syncer->Request(m_lastMark);
  if (m_syncer->IsDurable(m_lastMark) && m_syncFailed.exchange(false)) m_syncNews->Post();
  return true;
}

bool CPrintJournal::Compact() {
  if (m_compaction) return false;
  m_compaction = NewCompaction();
  m_compaction->taken = true;
  RunCompaction(*m_compaction);
  m_compaction->done = true;
  return TakeCompaction();
}

bool CPrintJournal::StartCompaction() {
  if (m_compaction || m_fd < 0) return false;
  m_compaction = NewCompaction();
  m_since.clear();
  return true;
}

bool CPrintJournal::TakeFile(int fd) {
  // The sync thread syncs a copy of the descriptor, so that the file may be opened anew
  // while a sync of this one runs.
  if (!m_syncer->SetFile(fd)) {
    m_error = ErrorText(errno);
    ::close(fd);
    return false;
  }
  CloseFile();
  m_fd = fd;
  m_inMemory = m_syncer->IsInMemory();
  return true;
}

void CPrintJournal::CloseFile() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CPrintJournal::Open() {
  if (m_fd >= 0) return true;
  // Written anew: with what is open (what a stored journal left in flight, at the start),
  // its room allocated, its name on the disk. Where that cannot be done, the lines go
  // after those of the file read at the start.
  if (!m_compaction && Compact()) return true;
  const QString why = WriteRefusal(m_path);
  if (!m_loaded || !why.isEmpty()) {
    // A FIFO at the path would hold the open until a reader came; a device is no journal;
    // a journal not read cannot be written on (why it could not be written anew is told).
    if (!why.isEmpty()) m_error = why;
    return false;
  }
  const bool created = !ZvInputFile::Present(m_path);
  const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        0644);
  if (fd < 0) {
    m_error = ErrorText(errno);
    return false;
  }
  // A new journal's name reaches the disk with the folder, or its notes would be synced
  // into a file a power cut could leave without a name.
  if (created && !ZvInputFile::SyncFolderOf(m_path))
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\": its folder cannot be synced to the disk.", ZvTraceText(m_path).constData());
  if (!TakeFile(fd)) return false;
  if (created) m_end = m_allocated = 0;
  // A line cut short at the end goes: zeroed in the room allocated ahead, else cut off.
  struct stat st {};
  const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : m_end;
  if (size > m_end && m_allocated == size) {
    const QByteArray zeros(int(std::min<qint64>(kMaxLineBytes, size - m_end)), '\0');
    if (::pwrite(fd, zeros.constData(), size_t(zeros.size()), off_t(m_end)) != zeros.size()) (void)::ftruncate(fd, off_t(m_end));
  } else if (size != m_end) {
    (void)::ftruncate(fd, off_t(m_end));
  }
  m_allocated = ::fstat(fd, &st) == 0 ? std::max(qint64(st.st_size), m_end) : m_end;
  m_compactedEnd = m_end;
  // The lines that follow are this boot's.
  if (!Append('@' + m_boot + '\n')) {
    CloseFile();
    return false;
  }
  return true;
}

bool CPrintJournal::Append(const QByteArray& line) {
  if (!Open()) return false;
  qint64 written = 0;
  while (written < line.size()) {
    const ssize_t n = ::pwrite(m_fd, line.constData() + written, size_t(line.size() - written), off_t(m_end + written));
    if (n > 0) {
      written += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    m_error = ErrorText(n < 0 ? errno : ENOSPC);
    // A line written in part is taken back: no torn line stays in the file.
    TakeBack(written);
    return false;
  }
  m_end += written;
  m_allocated = std::max(m_allocated, m_end);
  return true;
}

void CPrintJournal::TakeBack(qint64 written) {
  if (written <= 0) return;
  // Zeroed where the room was allocated ahead (the file keeps its size), cut off beyond.
  const qint64 end = m_end + written;
  if (end > m_allocated) (void)::ftruncate(m_fd, off_t(std::max(m_end, m_allocated)));
  const qint64 zeroed = std::min(end, m_allocated) - m_end;
  if (zeroed > 0) {
    const QByteArray zeros(int(zeroed), '\0');
    (void)::pwrite(m_fd, zeros.constData(), size_t(zeroed), off_t(m_end));
  }
}

bool CPrintJournal::WriteWaiting(const QByteArray& line) {
  QByteArray lines;
  for (const QByteArray& waiting : m_waiting) lines += waiting;
  lines += line;
  if (lines.isEmpty()) return true;
  if (!Append(lines)) {
    m_writeFailed = true;
    return false;
  }
  if (m_compaction && !line.isEmpty()) m_since.push_back(line);
  m_waiting.clear();
  m_writtenMark = m_lastMark;
  m_writeFailed = false;
  return true;
}

void CPrintJournal::Keep(const QByteArray& line) {
  m_waiting.push_back(line);
  if (m_compaction) m_since.push_back(line);
}

bool CPrintJournal::NoteRecord(int index) {
  const CCallTimer timer(m_longestCallNs);
  {
    // Written here, into the system's cache (the room written ahead needs no block of the
    // disk): the sync thread only syncs, and never holds this lock across a write or a
    // sync. A journal that fails tells at once that the note cannot be written (nothing
    // is kept then).
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
    const quint64 last = m_lastMark;
    m_lastMark = ++g_lastMark;
    if (!WriteWaiting(Line('+', index))) {
      m_lastMark = last;
      return false;
    }
  }
  ++m_notes[index].noted;
  CompactWhenLong();
  RequestSync();
  return true;
}

bool CPrintJournal::NoteHandedOver(int index) {
  const CCallTimer timer(m_longestCallNs);
  {
    // In the file before the record's bytes go, after the lines still waiting.
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
    if (!WriteWaiting(Line('>', index))) return false;
  }
  CNotes& n = m_notes[index];
  if (n.noted > 0) {
    --n.noted;
    ++n.handed;
  }
  CompactWhenLong();
  return true;
}

bool CPrintJournal::NoteClosed(int index, bool handedOver) {
  const CCallTimer timer(m_longestCallNs);
  const auto it = m_notes.find(index);
  if (it == m_notes.end()) return Flush();
  int& count = handedOver ? it->second.handed : it->second.noted;
  if (count <= 0) return Flush();
  --count;
  if (it->second.Open() <= 0) m_notes.erase(it);
  bool written = false;
  {
    // Kept where it cannot be written now (the engine hears of the failure); synced with
    // the next note, or as the journal goes.
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
    Keep(Line(handedOver ? '-' : '~', index));
    written = WriteWaiting();
  }
  CompactWhenLong();
  return written;
}

bool CPrintJournal::Flush() {
  bool written = false;
  {
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
    if (m_waiting.empty()) return true;
    written = WriteWaiting();
  }
  CompactWhenLong();
  return written;
}

bool CPrintJournal::HasUnwrittenLines() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  return m_writeFailed && !m_waiting.empty();
}

int CPrintJournal::UnwrittenLineCount() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  return m_writeFailed ? int(m_waiting.size()) : 0;
}

QString CPrintJournal::GetErrorText() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  return m_error;
}

quint64 CPrintJournal::PrepareThere() {
  // A compaction asked for runs here, off the engine's thread: its write and syncs hold
  // no lock the engine's thread takes; that thread takes the new file at its next line.
  CCompaction* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_fileLock);
    if (m_compaction && !m_compaction->taken) {
      job = m_compaction.get();
      job->taken = true;
    }
  }
  if (job) {
    RunCompaction(*job);
    {
      std::lock_guard<std::mutex> lock(m_fileLock);
      job->done = true;
    }
    m_compactionEnded.notify_all();
    // The journal's thread takes the new file at once, even with no line to write.
    m_syncNews->Post();
  }
  return m_writtenMark.load();
}

void CPrintJournal::CompactWhenLong() {
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(m_fileLock);
    if (m_fd < 0 || m_end <= CompactionSize(m_compactedEnd) || m_end < m_compactRetryEnd) return;
    started = StartCompaction();
  }
  if (started) m_syncer->Poke();
}

bool CPrintJournal::SyncAll() {
  {
    // The closing lines have no mark of their own: one is taken for them.
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_lastMark = ++g_lastMark;
    if (m_waiting.empty()) m_writtenMark = m_lastMark;
  }
  RequestSync();
  // After a failed sync what was written since the last good one is written anew first.
  if (m_syncer->GetError() != 0) {
    std::lock_guard<std::mutex> lock(m_fileLock);
    Compact();
  }
  return SyncNow();
}

bool CPrintJournal::IsWritingAnew() const {
  std::lock_guard<std::mutex> lock(m_fileLock);
  return m_compaction != nullptr;
}

qint64 CPrintJournal::TakeLongestCallNs() {
  const qint64 longest = m_longestCallNs;
  m_longestCallNs = 0;
  return longest;
}

CPrintJournal::CCallTimer::CCallTimer(qint64& longest)
    : m_longest(longest), m_start(std::chrono::steady_clock::now().time_since_epoch().count()) {}

CPrintJournal::CCallTimer::~CCallTimer() {
  const qint64 ns = std::chrono::steady_clock::now().time_since_epoch().count() - m_start;
  if (ns > m_longest) m_longest = ns;
}

// --- The notes on the disk -----------------------------------------------------------------

void CPrintJournal::SetSyncFunction(SyncFunction function) { g_syncFunction = function; }

bool CPrintJournal::IsDurable(quint64 mark) const { return m_syncer->IsDurable(mark); }

quint64 CPrintJournal::GetDurableMark() const { return m_syncer->GetDurableMark(); }

QString CPrintJournal::GetSyncError() const {
  const int error = m_syncer->GetError();
  return error == 0 ? QString() : ErrorText(error);
}

void CPrintJournal::RequestSync() { m_syncer->Request(m_lastMark); }

void CPrintJournal::RetrySync() {
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
    // The system may have dropped what a failed sync could not write, and a later sync
    // of the same file proves nothing: the journal is written anew, from the notes the
    // program holds, before any sync counts again.
    if (m_syncer->GetError() != 0) started = StartCompaction();
  }
  if (started) m_syncer->Poke();
  else if (m_syncer->GetError() == 0) m_syncer->Retry();
}

bool CPrintJournal::SyncNow() { return m_syncer->SyncNow(); }

void CPrintJournal::OnSyncedThere(int error) {
  // News only of a failure, and of the first sync that went well after one: a line whose
  // notes reach the disk in time needs none.
  const bool failedBefore = m_syncFailed.exchange(error != 0);
  if (error != 0 || failedBefore) m_syncNews->Post();
}

void CPrintJournal::OnSynced() {
  {
    std::lock_guard<std::mutex> lock(m_fileLock);
    TakeCompaction();
  }
  if (m_syncHandler) m_syncHandler(GetSyncError());
}

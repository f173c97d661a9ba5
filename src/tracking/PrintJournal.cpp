#include "PrintJournal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The mark of the program's last note, over every journal.
std::atomic<quint64> g_lastMark{0};
std::atomic<CPrintJournal::SyncFunction> g_syncFunction{&::fdatasync};
}  // namespace

// The sync thread's side of the journal. The thread syncs the journal file's descriptor
// (a copy, shared while a sync runs, so that the journal may open its file anew
// meanwhile) for every note written up to the moment it begins.
struct CPrintJournal::CSync {
  struct Descriptor {
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() { ::close(fd); }
    int fd;
  };
  std::mutex lock;
  std::condition_variable wake;
  std::shared_ptr<Descriptor> file;
  quint64 requested = 0;  // the last mark noted, to be synced
  quint64 attempted = 0;  // the last mark a sync was begun for
  std::atomic<quint64> durable{0};
  int error = 0;  // of the last sync (errno); 0 when it went well
  bool stop = false;
  std::thread thread;
};

// Tells the journal's thread that notes reached the disk (or a sync failed), ahead of the
// ordinary events as the controllers' sensor events are: a record held for its note goes
// out as soon as it may. One piece of news waits at a time; it reads the latest state.
class CPrintJournal::CSyncNews : public QObject {
 public:
  explicit CSyncNews(CPrintJournal* journal) : m_journal(journal) {}
  // From any thread.
  void Post() {
    if (!m_waiting.exchange(true)) QCoreApplication::postEvent(this, new QEvent(Type()), Qt::HighEventPriority);
  }
  bool event(QEvent* e) override {
    if (e->type() != Type()) return QObject::event(e);
    m_waiting = false;
    m_journal->OnSynced();
    return true;
  }

 private:
  static QEvent::Type Type() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  CPrintJournal* m_journal;
  std::atomic<bool> m_waiting{false};
};

CPrintJournal::CPrintJournal(const QString& path)
    : m_path(path), m_notice(path), m_sync(std::make_unique<CSync>()), m_syncNews(std::make_unique<CSyncNews>(this)) {
  // Every mark before this journal's first note belongs to an earlier journal.
  const quint64 earlier = g_lastMark.load();
  m_sync->requested = m_sync->attempted = earlier;
  m_sync->durable = earlier;
  Load();
  Open();
  QStringList texts = m_notice.GetTexts();
  if (!m_notNoted.isEmpty()) texts << m_notNoted;
  m_message = texts.join(QStringLiteral("\n\n"));
  m_sync->thread = std::thread([this] { SyncLoop(); });
}

CPrintJournal::~CPrintJournal() {
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    m_sync->stop = true;
  }
  m_sync->wake.notify_all();
  m_sync->thread.join();
  // What was noted and not synced yet reaches the disk before the journal goes.
  if (!SyncNow())
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\": the last notes could not be synced to the disk: %s",
             ZvTraceText(m_path).constData(), qUtf8Printable(GetSyncError()));
  // News of the sync thread not delivered yet goes with the journal.
  m_syncNews.reset();
}

int CPrintJournal::GetSentCount(int index) const {
  const auto it = m_sent.find(index);
  return it == m_sent.end() ? 0 : it->second;
}

QString CPrintJournal::ReadLines(QIODevice& device, std::unordered_map<int, int>& inFlight, qint64* lastLineEnd,
                                 qint64* bytesRead) {
  // The lines are taken as they are read, a block at a time: nothing holds the file.
  // Every line must be a journal's; only a last line without its line end, cut by a
  // kill, is dropped. Any other line is damage: what the journal holds is not known.
  inFlight.clear();
  QByteArray line;  // the line being read, while it may still be one (kMaxLineBytes)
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
      if (block[i] != '\n') {
        if (line.size() == kMaxLineBytes) why = damaged();
        else line += block[i];
        continue;
      }
      int delta = 0, index = 0;
      if (!ParseLine(line, delta, index)) {
        why = damaged();
        break;
      }
      inFlight[index] += delta;
      line.clear();
      ++lineNumber;
      lineEnd = read + i + 1;
    }
    if (!why.isEmpty()) break;
    read += got;
  }
  if (why.isEmpty() && !IsCutLine(line)) why = damaged();
  if (!why.isEmpty()) {
    inFlight.clear();
    return why;
  }
  for (auto it = inFlight.begin(); it != inFlight.end();) {
    if (it->second <= 0) it = inFlight.erase(it);
    else ++it;
  }
  if (lastLineEnd) *lastLineEnd = lineEnd;
  if (bytesRead) *bytesRead = read;
  return QString();
}

void CPrintJournal::Load() {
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
    return;
  }
  qint64 lastLineEnd = 0;
  qint64 read = 0;
  why = ReadLines(file, m_sent, &lastLineEnd, &read);
  file.close();
  if (!why.isEmpty()) return Refuse(why);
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
  // runs on (the engine stops the line with the message); the stop is noted first, so
  // that every start makes it again until the operator has acknowledged it.
  m_sent.clear();
  const auto text = [&](const QString& aside) {
    return QStringLiteral("The journal of records sent to the printers \"%1\" %2; it is not read%3. "
                          "Records that were sent to a printer for pieces that were never logged are not known: "
                          "such a record is not taken as a duplicate. Check the pieces printed last before "
                          "the line runs on.")
        .arg(ZvQuotedText(m_path), why,
             aside.isEmpty() ? QString() : QStringLiteral(" and kept aside as \"%1\"").arg(ZvQuotedText(aside)));
  };
  const QString aside = m_notice.NoteAndKeepAside(text, &m_notNoted);
  ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\" %s; it is %s and a new journal is begun.",
           ZvTraceText(m_path).constData(), qUtf8Printable(why),
           aside.isEmpty() ? "not read" : qUtf8Printable(QStringLiteral("kept aside as \"%1\"").arg(ZvQuotedText(aside))));
}

bool CPrintJournal::Compact() {
  // The save file's commit syncs the new file; its name in the folder is synced after.
  QSaveFile compact(m_path);
  QByteArray text;
  for (const auto& [index, count] : m_sent)
    for (int k = 0; k < count; ++k) text += Line('+', index);
  return compact.open(QIODevice::WriteOnly) && compact.write(text) == text.size() && compact.commit() &&
         ZvInputFile::SyncFolderOf(m_path);
}

bool CPrintJournal::Open() {
  if (m_file) return true;
  // A FIFO at the path would hold the open until a reader came; a device is no journal.
  if (QString why = ZvInputFile::Refusal(m_path, ZvInputFile::kAnySize); !why.isEmpty()) {
    m_error = why;
    return false;
  }
  const bool created = !ZvInputFile::Present(m_path);
  auto file = std::make_unique<QFile>(m_path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    m_error = file->errorString();
    return false;
  }
  // A new journal's name reaches the disk with the folder, or its notes would be synced
  // into a file a power cut could leave without a name.
  if (created && !ZvInputFile::SyncFolderOf(m_path))
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\": its folder cannot be synced to the disk.", ZvTraceText(m_path).constData());
  // The sync thread syncs this file from now on.
  const int copy = ::fcntl(file->handle(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    m_sync->file = std::make_shared<CSync::Descriptor>(copy);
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
  m_lastMark = ++g_lastMark;
  // Pieces whose logged note waits for the processed-record map add lines here only.
  CompactWhenLong();
  RequestSync();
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
  if (!m_file || !m_unwritten.empty() || m_file->size() <= kCompactBytes || !Compact()) return;
  m_file.reset();
  // The new file holds every record in flight, synced: every note is on the disk.
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    if (m_sync->durable.load() < m_lastMark) m_sync->durable = m_lastMark;
    m_sync->error = 0;
  }
  m_syncNews->Post();
}

// --- The notes on the disk -----------------------------------------------------------------

void CPrintJournal::SetSyncFunction(SyncFunction function) { g_syncFunction = function ? function : &::fdatasync; }

bool CPrintJournal::IsDurable(quint64 mark) const { return mark <= m_sync->durable.load(); }

quint64 CPrintJournal::GetDurableMark() const { return m_sync->durable.load(); }

QString CPrintJournal::GetSyncError() const {
  std::lock_guard<std::mutex> lock(m_sync->lock);
  return m_sync->error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(m_sync->error));
}

void CPrintJournal::RequestSync() {
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    m_sync->requested = std::max(m_sync->requested, m_lastMark);
  }
  m_sync->wake.notify_one();
}

void CPrintJournal::RetrySync() {
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    m_sync->attempted = std::min(m_sync->attempted, m_sync->durable.load());
  }
  RequestSync();
}

bool CPrintJournal::SyncNow() {
  std::shared_ptr<CSync::Descriptor> file;
  {
    std::lock_guard<std::mutex> lock(m_sync->lock);
    if (m_sync->durable.load() >= m_lastMark) return true;
    file = m_sync->file;
  }
  const int error = !file || g_syncFunction.load()(file->fd) == 0 ? 0 : errno;
  std::lock_guard<std::mutex> lock(m_sync->lock);
  m_sync->error = error;
  if (error == 0 && m_sync->durable.load() < m_lastMark) m_sync->durable = m_lastMark;
  return error == 0;
}

void CPrintJournal::SyncLoop() {
  // Above normal where the system permits it (the records held for the notes wait for this
  // thread); otherwise the thread runs as it is.
  const id_t thread = id_t(::syscall(SYS_gettid));
  for (int nice = -5; nice < 0; ++nice)
    if (::setpriority(PRIO_PROCESS, thread, nice) == 0) break;
  CSync& s = *m_sync;
  std::unique_lock<std::mutex> lock(s.lock);
  for (;;) {
    s.wake.wait(lock, [&] { return s.stop || s.requested > s.attempted; });
    if (s.stop) return;
    // Every note written so far is synced at once.
    const quint64 target = s.requested;
    s.attempted = target;
    const std::shared_ptr<CSync::Descriptor> file = s.file;
    lock.unlock();
    const int error = !file || g_syncFunction.load()(file->fd) == 0 ? 0 : errno;
    lock.lock();
    s.error = error;
    if (error == 0 && s.durable.load() < target) s.durable = target;
    m_syncNews->Post();
  }
}

void CPrintJournal::OnSynced() {
  if (!m_syncHandler) return;
  const quint64 durable = GetDurableMark();
  m_syncHandler(durable, GetSyncError());
}

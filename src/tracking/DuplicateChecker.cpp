#include "DuplicateChecker.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MissedRecordReport.h"
#include "RefusalNotice.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/DurableFile.h"
#include "core/FileSyncer.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/SaveLeftovers.h"
#include "core/TextUtil.h"
#include "core/ThreadNews.h"

namespace {
// A sync a test put in place of the system's (null: the system's).
std::atomic<CFileSyncer::SyncFunction> g_syncFunction{nullptr};

size_t BytesFor(int count) { return count > 0 ? size_t(count + 7) / 8 : 0; }

// The stored count of a header: eight decimal digits, CR, LF; -1 when it is not one.
int ParseHeader(const QByteArray& header) {
  if (header.size() != CDuplicateChecker::kHeaderSize || header[8] != '\r' || header[9] != '\n') return -1;
  int value = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = header[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

CDuplicateChecker::CDuplicateChecker(const QString& folder, const QString& jobName, int recordCount)
    : m_folder(folder),
      m_jobName(jobName),
      m_notice(GetMapPath()),
      m_syncNews(std::make_unique<CThreadNews>([this] { OnSynced(); })) {
  CFileSyncer::CSettings settings;
  settings.gapNs = qint64(kSyncGapMs) * 1000000;
  settings.holdAfterError = true;
  settings.sync = &g_syncFunction;
  settings.threadName = "zv-map-sync";
  m_syncer = std::make_unique<CFileSyncer>(settings, [this](quint64, int) { m_syncNews->Post(); });
  // Through the guarded open: a FIFO or a device at the map's path is refused instead of
  // holding the job's load.
  QString refusal;
  const int fd = ZvInputFile::Open(GetMapPath(), ZvInputFile::kAnySize, &refusal);
  QFile file;
  if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    refusal = QStringLiteral("cannot be opened: ") + file.errorString();
  }
  bool loaded = false;
  if (file.isOpen()) {
    Load(file, recordCount);
    // The marks read are on the disk once the file and its name are: a program killed
    // or stopped before its marks were synced left them in the system's cache only.
    loaded = m_unread.isEmpty() && m_syncer->SetFile(file.handle());
    if (loaded) {
      // The folder that holds the file read (behind a link, the link's target's).
      const QString read = QFileInfo(GetMapPath()).canonicalFilePath();
      m_syncer->RequestFolderSync(read.isEmpty() ? GetMapPath() : read);
      m_syncer->Request(kLoadedMark);
      // A failure is told as the thread's are (the map is then written whole).
      if (!m_syncer->SyncNow()) m_syncNews->Post();
    }
    file.close();
  } else {
    const int count = std::clamp(recordCount, 0, kMaxRecordCount);
    m_bitmap.assign(BytesFor(count), 0);
    m_recordCount = count;
    m_processedCount = 0;
    m_hasBitmap = true;
    if (ZvInputFile::Present(GetMapPath())) m_unread = refusal;
  }
  // No mark was read: none to sync.
  if (!loaded) m_syncer->RaiseDurableMark(kLoadedMark);
  // The texts the operator must read: the refusals not acknowledged yet (this one among
  // them), then a map of another data file.
  const QString mismatch = m_unread.isEmpty() ? m_message : QString();
  QString notNoted;
  if (!m_unread.isEmpty()) RefuseStoredMap(&notNoted);
  QStringList texts = m_notice.GetTexts();
  if (!notNoted.isEmpty()) texts << notNoted;
  if (!mismatch.isEmpty()) texts << mismatch;
  m_message = texts.join(QStringLiteral("\n\n"));
}

void CDuplicateChecker::RefuseStoredMap(QString* notNoted) {
  // A map that cannot be read or is damaged is kept aside for inspection before an empty
  // one replaces it. The marks it held are lost to this run: the line is stopped (the
  // engine raises the message) so that nobody prints on as if nothing had been processed,
  // and the stop is noted first, so that every start makes it again until the operator
  // has acknowledged it, whenever the program ends.
  const QString aside = m_notice.NoteAndKeepAside([this](const QString& a) { return UnreadMessage(a); }, notNoted);
  ZvTracef(ZV_TRACE_ERROR, "Processed-record map \"%s\" %s; it is %s and an empty map replaces it.",
           ZvTraceText(GetMapPath()).constData(), qUtf8Printable(m_unread),
           aside.isEmpty() ? "not read" : qUtf8Printable(QStringLiteral("kept aside as \"%1\"").arg(ZvQuotedText(aside))));
}

QString CDuplicateChecker::UnreadMessage(const QString& aside) const {
  return QStringLiteral("The processed-record map \"%1\" %2; it is not read%3, and an empty map replaces it. "
                        "The records processed before are not known: a record processed before is not taken as a "
                        "duplicate. Check which records were processed before the line runs on.")
      .arg(ZvQuotedText(GetMapPath()), m_unread,
           aside.isEmpty() ? QString() : QStringLiteral(" and kept aside as \"%1\"").arg(ZvQuotedText(aside)));
}

CDuplicateChecker::~CDuplicateChecker() {
  // A report still running ends here (its partial file is dropped) before the map goes.
  m_report.reset();
  // Every mark reaches the disk before the map goes.
  if (m_hasBitmap && !SyncNow())
    ZvTracef(ZV_TRACE_ERROR, "Dupes: the marks of %s could not be made durable: %s", ZvTraceText(GetMapPath()).constData(),
             qUtf8Printable(GetWriteError()));
  // The sync thread ends before what it tells of goes.
  m_syncer.reset();
  m_syncNews.reset();
  CloseMarkFile();
}

void CDuplicateChecker::Load(QIODevice& device, int dataCount) {
  const int current = std::clamp(dataCount, 0, kMaxRecordCount);
  const qint64 size = device.size();
  const QByteArray header = device.read(kHeaderSize);
  int stored = ParseHeader(header);
  // A file too short for the count of its header is damaged, whatever the count: the marks
  // it lost are not known (read as "not processed" they would have their records printed
  // again), and a garbled header never sizes the map.
  const QString tooShort = QStringLiteral("is damaged (it is too short for the %1 records of its header)").arg(stored);
  std::lock_guard<std::mutex> lock(m_lock);
  m_hasBitmap = true;
  m_dirty = false;
  m_unfiledByte.reset();
  m_unread.clear();
  // A damaged file says nothing about the records it marked: an empty map for the data
  // file, whose records processed before are not known.
  const auto refuse = [&](const QString& damage) {
    m_unread = damage;
    m_message = UnreadMessage(QString());
    m_recordCount = current;
    m_bitmap.assign(BytesFor(current), 0);
    m_processedCount = 0;
    m_dirty = true;
  };
  if (stored < 0) return refuse(QStringLiteral("is damaged (its header is not a record count)"));
  if (size - kHeaderSize < qint64(BytesFor(stored))) return refuse(tooShort);
  if (current != 0 && current != stored) {
    FormatString(m_message,
                 "The current Data-File has %d records.  This job (%s) was already run with a Data-File having %d "
                 "records!\nThe duplicate checking and missed record logs may be invalid.",
                 current, ZvQuotedText(m_jobName), stored);
  }
  m_recordCount = stored;
  m_bitmap.assign(BytesFor(stored), 0);
  // The file holds every byte (a shorter one was refused above); one that shrank while it
  // was read is damaged like a short one.
  const qint64 got = device.read(reinterpret_cast<char*>(m_bitmap.data()), qint64(m_bitmap.size()));
  if (got != qint64(m_bitmap.size())) return refuse(tooShort);
  // Bits beyond the count are no records: they are neither counted nor kept.
  if (stored % 8 != 0 && !m_bitmap.empty()) m_bitmap.back() &= std::uint8_t((1u << (stored % 8)) - 1);
  m_processedCount = CountBits();
}

int CDuplicateChecker::CountBits() const {
  int n = 0;
  for (std::uint8_t b : m_bitmap) n += std::popcount(unsigned(b));
  return n;
}

int CDuplicateChecker::MarkProcessed(int index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hasBitmap && index >= 0 && index < m_recordCount) {
    std::uint8_t& byte = m_bitmap[size_t(index) / 8];
    const std::uint8_t bit = std::uint8_t(1u << (index % 8));
    if (!(byte & bit)) {
      byte |= bit;
      ZvTracef(ZV_TRACE_INFO, "Dupes: Record %d processed.", index);
      ++m_processedCount;
      ++m_lastMark;
      const size_t at = size_t(index) / 8;
      if (!m_unfiledByte) m_unfiledByte = at;
      else if (*m_unfiledByte != at) m_dirty = true;
    }
  }
  return m_processedCount;
}

bool CDuplicateChecker::IsProcessed(int index) const {
  if (!HasMark(index)) return false;
  ZvTracef(ZV_TRACE_INFO, "Duplicate Record Detected! %d", index);
  return true;
}

bool CDuplicateChecker::HasMark(int index) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_hasBitmap && index >= 0 && index < m_recordCount && (m_bitmap[size_t(index) / 8] & (1u << (index % 8)));
}

int CDuplicateChecker::GetProcessedCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_processedCount;
}

int CDuplicateChecker::GetRecordCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_recordCount;
}

bool CDuplicateChecker::IsDirty() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return IsDirtyLocked();
}

bool CDuplicateChecker::Grow(int count) {
  if (count > kMaxRecordCount) {
    ZvTracef(ZV_TRACE_ERROR, "Dupes: record count %d is above the largest map (%d); records beyond are not checked.",
             count, kMaxRecordCount);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_hasBitmap || count <= m_recordCount) return true;
  m_recordCount = count;
  m_bitmap.resize(BytesFor(count), 0);
  m_dirty = true;
  return true;
}

QByteArray CDuplicateChecker::Encode() const {
  std::lock_guard<std::mutex> lock(m_lock);
  QByteArray bytes = QString::asprintf("%08d\r\n", m_recordCount).toLatin1();
  bytes.append(reinterpret_cast<const char*>(m_bitmap.data()), qsizetype(m_bitmap.size()));
  return bytes;
}

bool CDuplicateChecker::Save() {
  if (!m_hasBitmap) return false;
  quint64 mark = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!IsDirtyLocked() && QFile::exists(GetMapPath())) return true;
    m_dirty = false;
    m_unfiledByte.reset();
    mark = m_lastMark;
  }
  const QByteArray bytes = Encode();
  // The file patched in place is replaced.
  CloseMarkFile();
  // The map takes the place of a regular file only: what else was put at its path (a FIFO,
  // a device, a folder, a link wherever it leads) is left as it is. The new file is
  // synced and the sync's result checked: one that failed leaves the map to be written
  // whole again, as a failed write does.
  QString error = ZvDurableFile::WriteRefusal(GetMapPath());
  bool ok = false;
  if (!error.isEmpty()) {
    error.prepend(QStringLiteral("it "));
  } else {
    ZvSaveLeftovers::Remove(GetMapPath());
    ZvDurableFile::CWrite how;
    how.sync = g_syncFunction.load();
    how.syncFolder = false;  // on the sync thread, before its marks count
    ok = ZvDurableFile::Write(GetMapPath(), bytes, how, &error);
  }
  if (!ok) {
    // The map stays in memory; the next save tries again.
    ZvTracef(ZV_TRACE_ERROR, "Dupes: cannot write %s: %s", ZvTraceText(GetMapPath()).constData(), qUtf8Printable(error));
    std::lock_guard<std::mutex> lock(m_lock);
    m_dirty = true;
    m_writeError = error;
    return false;
  }
  // The save synced the new file; its name reaches the disk with its folder, on the sync
  // thread, before its marks count as on the disk (a failure before is forgotten: the
  // file is a new one).
  m_syncer->Retry();
  m_syncer->RequestFolderSync(GetMapPath());
  m_syncer->Request(mark);
  return true;
}

bool CDuplicateChecker::WriteMark(int index) {
  QByteArray header;
  std::uint8_t byte = 0;
  qint64 needed = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasBitmap || index < 0 || index >= m_recordCount) return false;
    header = QString::asprintf("%08d\r\n", m_recordCount).toLatin1();
    byte = m_bitmap[size_t(index) / 8];
    needed = kHeaderSize + qint64(m_bitmap.size());
  }
  const auto failed = [&](const QString& why) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_writeError = why;
    return false;
  };
  // Only a map file of this count, whole, is patched; a missing or other file is rewritten
  // whole (what is no regular file is refused by the save). A file that cannot be opened
  // or written is left to the delayed save, which reports it: a whole save tried on every
  // good item would only repeat the failure. The file patched stays open while it is the
  // one at the map's path.
  const QByteArray path = QFile::encodeName(GetMapPath());
  struct stat st {};
  // A link at the map's path is not written through (the save refuses it).
  if (::lstat(path.constData(), &st) != 0) {
    const int error = errno;
    CloseMarkFile();
    return error == ENOENT ? Save() : failed(QString::fromLocal8Bit(std::strerror(error)));
  }
  if (!S_ISREG(st.st_mode) || qint64(st.st_size) != needed) {
    CloseMarkFile();
    return Save();
  }
  if (m_markFd < 0 || st.st_dev != m_markFile.first || st.st_ino != m_markFile.second) {
    CloseMarkFile();
    // Through the guarded open: what took the file's place meanwhile is not written.
    QString why;
    bool refused = false;
    const int fd = ZvInputFile::OpenToWrite(GetMapPath(), O_RDWR | O_NOFOLLOW, &why, &refused);
    if (fd < 0) return refused ? Save() : failed(why);
    struct stat opened {};
    char stored[kHeaderSize];
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        ZvInputFile::ReadAt(fd, 0, stored, kHeaderSize) != kHeaderSize || QByteArray(stored, kHeaderSize) != header ||
        !m_syncer->SetFile(fd)) {
      ::close(fd);
      return Save();
    }
    m_markFd = fd;
    m_markFile = {st.st_dev, st.st_ino};
  }
  if (::pwrite(m_markFd, &byte, 1, off_t(kHeaderSize + index / 8)) != 1)
    return failed(QString::fromLocal8Bit(std::strerror(errno)));
  // Every mark is in the file now (unless one could not be written, or the file is to be
  // written whole): the sync thread makes them durable.
  quint64 mark = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_unfiledByte == size_t(index) / 8) m_unfiledByte.reset();
    if (!IsDirtyLocked()) mark = m_lastMark;
  }
  if (mark > 0) m_syncer->Request(mark);
  return true;
}

void CDuplicateChecker::CloseMarkFile() {
  if (m_markFd >= 0) ::close(m_markFd);
  m_markFd = -1;
  m_markFile = {0, 0};
}

quint64 CDuplicateChecker::GetLastMark() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_lastMark;
}

quint64 CDuplicateChecker::GetDurableMark() const { return m_syncer->GetDurableMark(); }

void CDuplicateChecker::SetSyncFunction(SyncFunction function) { g_syncFunction = function; }

void CDuplicateChecker::OnSynced() {
  const int error = m_syncer->GetError();
  QString text;
  if (error != 0) {
    // What was written may be lost: the map is written whole (the retries do that).
    text = QString::fromLocal8Bit(std::strerror(error));
    std::lock_guard<std::mutex> lock(m_lock);
    m_dirty = true;
    m_writeError = text;
  }
  if (m_syncHandler) m_syncHandler(text);
}

bool CDuplicateChecker::SyncNow() {
  if (!m_hasBitmap) return false;
  if (m_syncer->GetError() != 0) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_dirty = true;
  }
  if (!Save()) return false;
  if (!m_syncer->SyncNow()) {
    const int error = m_syncer->GetError();
    std::lock_guard<std::mutex> lock(m_lock);
    if (error != 0) m_writeError = QString::fromLocal8Bit(std::strerror(error));
    return false;
  }
  return IsDurable(GetLastMark());
}

QString CDuplicateChecker::GetWriteError() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_writeError;
}

// --- Missed-record report ------------------------------------------------------------------

void CDuplicateChecker::ReportMissed(CZentrova* engine) {
  if (m_report) return;  // one report at a time
  const QString path = GetReportPath();
  if (!m_hasBitmap) {
    ZvMessageBox(QStringLiteral("Logging disabled or Job information incomplete... Misses not being recorded!"),
                 QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    return;
  }
  const int count = GetRecordCount();
  const int missed = count - GetProcessedCount();
  IMissedRecordsUi* ui = CMissedRecordReport::Ui();
  if (ui && !ui->ConfirmReport(m_jobName, path, count, missed)) return;

  CRecordLineFormat format = engine ? engine->GetRecordLineFormat() : CRecordLineFormat();
  auto report = std::make_unique<CMissedRecordReport>(path, missed, format);
  if (!report->Open()) return;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastReported = -1;
    m_reportedCount = 0;
    m_missedTotal = missed;
    m_report = std::move(report);
  }
  if (!engine || engine->IsLocalRecordSource()) {
    m_report->StartWorker(this, engine ? engine->CreateRecordReader() : nullptr);
  } else {
    const int first = NextMissed();
    if (first != -1) {
      m_report->ExpectAnswers();
      if (!engine->RequestRecordByIndex(int(unsigned(first) | 0x80000000u), first))
        m_report->Fail(QStringLiteral("record %1 could not be requested").arg(first));
    }
  }
  const bool completed = ui ? ui->RunProgress(*m_report) : m_report->WaitFinished();
  if (!completed) m_report->Cancel();
  m_report.reset();
}

int CDuplicateChecker::NextMissed() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_report || !m_report->IsRunning()) return -1;
  for (int i = m_lastReported + 1; i < m_recordCount; ++i) {
    if (!(m_bitmap[size_t(i) / 8] & (1u << (i % 8)))) {
      m_lastReported = i;
      ++m_reportedCount;
      m_report->NoteProgress(m_reportedCount);
      return i;
    }
  }
  m_report->NoteProgress(std::max(m_reportedCount, m_missedTotal));
  m_lastReported = -1;
  m_reportedCount = 0;
  m_missedTotal = 0;
  m_report->Complete();
  return -1;
}

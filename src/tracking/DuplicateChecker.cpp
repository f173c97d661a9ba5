#include "DuplicateChecker.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <bit>

#include <fcntl.h>
#include <unistd.h>

#include "MissedRecordReport.h"
#include "RefusalNotice.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/SaveLeftovers.h"
#include "core/TextUtil.h"

namespace {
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
    : m_folder(folder), m_jobName(jobName), m_notice(GetMapPath()) {
  // Through the guarded open: a FIFO or a device at the map's path is refused instead of
  // holding the job's load.
  QString refusal;
  const int fd = ZvInputFile::Open(GetMapPath(), ZvInputFile::kAnySize, &refusal);
  QFile file;
  if (fd >= 0 && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    refusal = QStringLiteral("cannot be opened: ") + file.errorString();
  }
  if (file.isOpen()) {
    Load(file, recordCount);
    file.close();
  } else {
    const int count = std::clamp(recordCount, 0, kMaxRecordCount);
    m_bitmap.assign(BytesFor(count), 0);
    m_recordCount = count;
    m_processedCount = 0;
    m_hasBitmap = true;
    if (ZvInputFile::Present(GetMapPath())) m_unread = refusal;
  }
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
  if (m_hasBitmap) Save();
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
      m_dirty = true;
    }
  }
  return m_processedCount;
}

bool CDuplicateChecker::IsProcessed(int index) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_hasBitmap || index < 0 || index >= m_recordCount) return false;
  if (m_bitmap[size_t(index) / 8] & (1u << (index % 8))) {
    ZvTracef(ZV_TRACE_INFO, "Duplicate Record Detected! %d", index);
    return true;
  }
  return false;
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
  return m_dirty;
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
  QByteArray bytes;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_dirty && QFile::exists(GetMapPath())) return true;
    m_dirty = false;
  }
  bytes = Encode();
  // The map takes the place of a regular file only: what else was put at its path (a FIFO,
  // a link to a device, whose file the save would replace, a folder) is left as it is.
  QString error = ZvInputFile::Refusal(GetMapPath(), ZvInputFile::kAnySize);
  bool ok = false;
  if (!error.isEmpty()) {
    error.prepend(QStringLiteral("it "));
  } else {
    ZvSaveLeftovers::Remove(GetMapPath());
    QSaveFile file(GetMapPath());
    ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok) error = file.errorString();
  }
  if (!ok) {
    // The map stays in memory; the next save tries again.
    ZvTracef(ZV_TRACE_ERROR, "Dupes: cannot write %s: %s", ZvTraceText(GetMapPath()).constData(), qUtf8Printable(error));
    std::lock_guard<std::mutex> lock(m_lock);
    m_dirty = true;
    m_writeError = error;
  }
  return ok;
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
  // Only a map file of this count, whole, is patched; a missing or other file is rewritten
  // whole. A file that cannot be opened or written is left to the delayed save, which
  // reports it: a whole save tried on every good item would only repeat the failure.
  // Through the guarded open: a FIFO put at the path would hold the read below for ever.
  QString why;
  bool refused = false;
  const int fd = ZvInputFile::OpenToWrite(GetMapPath(), O_RDWR, &why, &refused);
  QFile file;
  const auto failed = [&] {
    std::lock_guard<std::mutex> lock(m_lock);
    m_writeError = why.isEmpty() ? file.errorString() : why;
    return false;
  };
  if (fd < 0) return refused || !ZvInputFile::Present(GetMapPath()) ? Save() : failed();
  if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return failed();
  }
  if (file.size() != needed) {
    file.close();
    return Save();
  }
  if (file.read(kHeaderSize) != header) {
    file.close();
    return Save();
  }
  if (!file.seek(kHeaderSize + index / 8) || file.write(reinterpret_cast<const char*>(&byte), 1) != 1) return failed();
  return true;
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

#include "MissedRecordReport.h"

#include <QEventLoop>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "DuplicateChecker.h"
#include "Log.h"
#include "ZentrovaHost.h"
#include "core/AppCore.h"
#include "core/DebugTrace.h"
#include "core/DurableFile.h"
#include "core/EightBitText.h"
#include "core/InputFile.h"

namespace {
IMissedRecordsUi* g_ui = nullptr;
int g_noAnswerTimeoutMs = CMissedRecordReport::kNoAnswerTimeoutMs;
}  // namespace

// --- Lines -------------------------------------------------------------------------------

int CRecordLineFormat::Number(int index) const {
  if (index == -1) return 0;
  if (!hasSource) return index;
  return namesInFirstRecord ? index : index + 1;
}

QString CRecordLineFormat::ColumnText(int column, const DataRecord& record) const {
  if (!hasSource || column < 0 || column > 3) return {};
  const int field = columnFields[size_t(column)];
  if (field < 1 || field > record.fields.size()) return {};
  return record.fields[field - 1];
}

QByteArray CRecordLineFormat::Line(const DataRecord& record) const {
  if (record.index == 0 && hasSource && namesInFirstRecord) return {};
  QByteArray line = QByteArray::number(Number(record.index));
  for (int c = 0; c < 4; ++c) line += '\t' + EightBitText(TabFieldText(ColumnText(c, record)));
  line += "\r\n";
  return line;
}

// --- Report ------------------------------------------------------------------------------

CMissedRecordReport::CMissedRecordReport(const QString& path, int total, const CRecordLineFormat& format)
    : m_path(path), m_total(total), m_format(format), m_file(path) {
  m_answerTimer.setSingleShot(true);
  connect(&m_answerTimer, &QTimer::timeout, this, [this] {
    Fail(QStringLiteral("no answer from the record source for %1 ms").arg(g_noAnswerTimeoutMs));
  });
}

CMissedRecordReport::~CMissedRecordReport() {
  StopWorker();
  if (m_state.load() == kRunning) End(kCancelled);
}

void CMissedRecordReport::SetUi(IMissedRecordsUi* ui) { g_ui = ui; }
IMissedRecordsUi* CMissedRecordReport::Ui() { return g_ui; }

bool CMissedRecordReport::Open() {
  // The report takes the place of a regular file only: what else stands at its path (a
  // FIFO, a device, a folder, a link wherever it leads, whose file the save would
  // replace) is left as it is.
  QString why = ZvDurableFile::WriteRefusal(m_path);
  if (why.isEmpty()) {
    m_opened = m_file.open(QIODevice::WriteOnly);
    if (!m_opened) why = m_file.errorString();
  } else {
    why = QStringLiteral("it ") + why;
  }
  if (!m_opened) {
    ZvTracef(ZV_TRACE_ERROR, "Missed-record report: cannot create %s: %s", ZvTraceText(m_path).constData(),
             qUtf8Printable(why));
    m_state = kFailed;
  }
  return m_opened;
}

bool CMissedRecordReport::WriteRecord(const DataRecord& record) {
  if (m_state.load() != kRunning || !m_opened) return false;
  const QByteArray line = m_format.Line(record);
  if (line.isEmpty()) return true;
  if (m_file.write(line) != line.size()) {
    Fail(QStringLiteral("write error: %1").arg(m_file.errorString()));
    return false;
  }
  return true;
}

void CMissedRecordReport::NoteProgress(int reported) {
  m_reported = reported;
  QMetaObject::invokeMethod(
      this,
      [this, reported] {
        if (m_answerTimer.isActive()) m_answerTimer.start(g_noAnswerTimeoutMs);
        emit Progress(reported, m_total);
      },
      Qt::QueuedConnection);
}

void CMissedRecordReport::Complete() { End(kCompleted); }

void CMissedRecordReport::Fail(const QString& reason) {
  if (m_state.load() != kRunning) return;
  const QString text = QStringLiteral("Missed-record report %1 not written: %2").arg(ZvQuotedText(m_path), reason);
  ZvTracef(ZV_TRACE_ERROR, "%s", qUtf8Printable(text));
  if (KovAppCore* app = GetAppCore()) app->LogErrorF("%s", qUtf8Printable(text));
  End(kFailed);
}

void CMissedRecordReport::Cancel() {
  StopWorker();
  End(kCancelled);
  if (m_state.load() == kCancelled) QFile::remove(m_path);
}

void CMissedRecordReport::End(int state) {
  int expected = kRunning;
  if (!m_state.compare_exchange_strong(expected, state)) return;
  bool completed = false;
  if (state == kCompleted) {
    completed = m_opened && m_file.commit();
    if (!completed) {
      m_state = kFailed;
      ZvTracef(ZV_TRACE_ERROR, "Missed-record report: %s could not be written: %s", ZvTraceText(m_path).constData(),
               qUtf8Printable(m_file.errorString()));
    } else if (!ZvDurableFile::SyncFolder(m_path)) {
      // Its new name reaches the disk with the folder that holds it.
      ZvTracef(ZV_TRACE_ERROR, "Missed-record report: the folder of %s cannot be synced to the disk: %s",
               ZvTraceText(m_path).constData(), std::strerror(errno));
    }
  } else if (m_opened) {
    m_file.cancelWriting();
    m_file.commit();  // only closes: nothing replaces the old file after a cancel
  }
  QMetaObject::invokeMethod(
      this,
      [this, completed] {
        m_answerTimer.stop();
        emit Finished(completed);
      },
      Qt::QueuedConnection);
}

void CMissedRecordReport::ExpectAnswers() { m_answerTimer.start(g_noAnswerTimeoutMs); }

void CMissedRecordReport::SetNoAnswerTimeout(int ms) { g_noAnswerTimeoutMs = ms > 0 ? ms : kNoAnswerTimeoutMs; }
int CMissedRecordReport::GetNoAnswerTimeout() { return g_noAnswerTimeoutMs; }

void CMissedRecordReport::StartWorker(CDuplicateChecker* checker, std::unique_ptr<IRecordReader> reader) {
  StopWorker();
  m_reader = std::move(reader);
  m_stopRequest = false;
  m_worker = std::thread([this, checker, r = m_reader.get()] { RunWorker(checker, r); });
}

void CMissedRecordReport::StopWorker() {
  m_stopRequest = true;
  if (m_worker.joinable()) m_worker.join();
  m_reader.reset();
}

void CMissedRecordReport::RunWorker(CDuplicateChecker* checker, IRecordReader* reader) {
  DataRecord record;
  record.tag = 0;
  int written = 0;
  while (!m_stopRequest.load()) {
    const int index = checker->NextMissed();
    if (index < 0) break;
    record.index = index;
    record.fields.clear();
    if (!reader || !reader->ReadRecord(index, record.fields)) {
      Fail(QStringLiteral("record %1 could not be read from the data file").arg(index));
      break;
    }
    if (!WriteRecord(record)) break;
    if (++written % 256 == 0) std::this_thread::yield();
  }
}

bool CMissedRecordReport::WaitFinished() {
  if (m_state.load() == kRunning) {
    QEventLoop loop;
    connect(this, &CMissedRecordReport::Finished, &loop, &QEventLoop::quit);
    // The end may have been posted already: the loop takes it.
    QMetaObject::invokeMethod(
        &loop, [this, &loop] { if (m_state.load() != kRunning) loop.quit(); }, Qt::QueuedConnection);
    loop.exec();
  }
  return m_state.load() == kCompleted;
}

#include "DataFileFront.h"

#include <QElapsedTimer>
#include <algorithm>

#include "DatabaseDataSource.h"
#include "KeyIndexBuilder.h"
#include "TextDataSource.h"
#include "VariableDataSource.h"
#include "core/AppCore.h"
#include "core/DataFileLimits.h"
#include "core/DebugOutput.h"
#include "core/MessageBoxService.h"
#include "core/StringTable.h"

using D = CDataFileDefinition;

namespace {

IDataFileFrontHost& DefaultHost() {
  static IDataFileFrontHost host;
  return host;
}

const QString kExamining = QStringLiteral("Examining file...");
const QString kBuilding = QStringLiteral("Building index...");
constexpr int kCancelledResult = -1;

// Text files: index slices, then (for local records) the key index.
class CTextIndexJob : public CDataFileLoadJob {
 public:
  CTextIndexJob(CTextDataSource& source, std::unique_ptr<CIndexBuildState>& state, bool local, int keyField)
      : m_source(source), m_state(state), m_local(local), m_keyField(keyField) {}
  void Run(IDataFileProgress& p) override {
    p.PostStatusText(kExamining);
    p.PostProgressRange(m_state ? m_state->fileSize : 1);
    p.PostSubProgressRange(2);
    if (!m_local) p.PostSubProgressPos(1);
    while (m_state) {
      if (p.IsCancelled()) {
        m_state.reset();
        m_result = kCancelledResult;
        return;
      }
      p.PostProgressPos(m_state->position);
      m_result = m_source.BuildIndex(m_state);
    }
    int indexed = 0;
    if (m_result == 0 && m_local) {
      QElapsedTimer timer;
      timer.start();
      const int count = m_source.GetRecordCount();
      p.PostStatusText(kBuilding);
      p.PostProgressRange(count);
      p.PostSubProgressPos(1);
      std::unique_ptr<CDataSourceReader> reader(m_source.CreateReader());
      if (!reader) {
        m_result = CTextDataSource::CannotOpen;
        return;
      }
      m_index = std::make_unique<CRecordKeyIndex>();
      if (!CDataFileFront::BuildKeyIndex(m_source, *reader, m_keyField, *m_index, m_duplicates, &p)) {
        // Not cancelled: the file changed between the index's readings.
        m_result = p.IsCancelled() ? kCancelledResult : int(CTextDataSource::FileChanged);
        return;
      }
      indexed = count;
      ZvDebug::Output(QString::asprintf("Time: %lf\n", double(timer.nsecsElapsed()) / 1e9));
    }
    ZvDebug::Output(QString::asprintf("---Done: %d\n", indexed));
  }
  CTextDataSource& m_source;
  std::unique_ptr<CIndexBuildState>& m_state;
  bool m_local;
  int m_keyField;
  int m_result = 0;
  std::unique_ptr<CRecordKeyIndex> m_index;
  std::vector<int> m_duplicates;
};

// Variable-record files: the field-span index, then (for local records) the key index.
class CVariableIndexJob : public CDataFileLoadJob {
 public:
  CVariableIndexJob(CVariableOpenRequest& request, bool local, int keyField)
      : m_request(request), m_local(local), m_keyField(keyField) {}
  Kind GetKind() const override { return VariableFile; }
  void Run(IDataFileProgress& p) override {
    CVariableDataSource& source = *m_request.source;
    p.PostStatusText(kExamining);
    m_request.progress = [&p](int64_t position, int64_t size) {
      if (position < 0) return;
      p.PostProgressRange(size);
      p.PostProgressPos(position);
    };
    m_request.cancelled = [&p] { return p.IsCancelled(); };
    source.BuildIndex(m_request);
    m_request.progress = nullptr;
    m_request.cancelled = nullptr;
    if (m_request.result != 0 || !m_local) return;
    const int count = source.GetRecordCount();
    p.PostStatusText(kBuilding);
    p.PostProgressRange(count);
    p.PostProgressPos(0);
    std::unique_ptr<CDataSourceReader> reader(source.CreateReader());
    if (!reader) {
      m_request.result = CVariableDataSource::ReadFailed;
      return;
    }
    m_index = std::make_unique<CRecordKeyIndex>();
    if (!CDataFileFront::BuildKeyIndex(source, *reader, m_keyField, *m_index, m_duplicates, &p))
      m_request.result = p.IsCancelled() ? kCancelledResult : int(CVariableDataSource::FileChanged);
  }
  CVariableOpenRequest& m_request;
  bool m_local;
  int m_keyField;
  std::unique_ptr<CRecordKeyIndex> m_index;
  std::vector<int> m_duplicates;
};

// Databases: open, then always the key index.
class CDatabaseLoadJob : public CDataFileLoadJob {
 public:
  CDatabaseLoadJob(const QString& path, const D& definition) : m_path(path), m_definition(definition) {}
  Kind GetKind() const override { return Database; }
  void Run(IDataFileProgress& p) override {
    p.PostStatusText(kExamining);
    p.PostStartAnimation();
    p.PostSubProgressRange(2);
    m_source = std::make_unique<CDatabaseDataSource>(m_definition);
    m_result = m_source->Open(m_path);
    if (m_result != 0) return;
    const int count = m_source->GetRecordCount();
    std::unique_ptr<CDataSourceReader> reader(m_source->CreateReader());
    if (!reader) {
      m_result = 1;
      return;
    }
    p.PostStatusText(kBuilding);
    p.PostProgressRange(count);
    p.PostSubProgressPos(1);
    m_index = std::make_unique<CRecordKeyIndex>();
    if (!CDataFileFront::BuildKeyIndex(*m_source, *reader, m_definition.KeyField, *m_index, m_duplicates, &p))
      m_result = kCancelledResult;
  }
  QString m_path;
  const D& m_definition;
  int m_result = 0;
  std::unique_ptr<CDatabaseDataSource> m_source;
  std::unique_ptr<CRecordKeyIndex> m_index;
  std::vector<int> m_duplicates;
};

}  // namespace

void IDataFileFrontHost::LogWarning(const QString& text) {
  if (KovAppCore* app = GetAppCore())
    app->LogTyped(LOG_WARNING, text);
  else
    ZvDebug::Output(text + QLatin1Char('\n'));
}

void IDataFileFrontHost::ShowDataFileMessage(const QString& text) {
  ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
}

CDataFileFront::CDataFileFront(IDataFileFrontHost* host, IDataFileLoadRunner* runner) : m_host(host), m_runner(runner) {}

CDataFileFront::~CDataFileFront() {
  if (m_deleter.joinable()) m_deleter.join();
  m_reader = nullptr;
  if (m_source) CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  m_source.reset();
  m_keyIndex.reset();
}

IDataFileFrontHost& CDataFileFront::Host() const { return m_host ? *m_host : DefaultHost(); }

QString CDataFileFront::TextResultMessage(int code, const QString& path) {
  const CDataFileLimits& limits = DataFileLimits();
  QString text;
  switch (code) {
    case 3:
      FormatString(text, "Error reading from file.\n\nFile: '%s' \n", path);
      break;
    case 4:
      FormatResString(text, 40069, path, limits.MaximumFieldSize);
      break;
    case 5:
      FormatResString(text, 40068, path, limits.MaximumRecordSize);
      break;
    case 6:
      FormatResString(text, 40070, limits.MaximumNumFields, path);
      break;
    case CTextDataSource::FileChanged:
      FormatString(text, "The data file changed while it was being read.\n\nFile: '%s' \n", path);
      break;
    case CTextDataSource::TooManyRecords:
      FormatString(text, "The data file holds more records than can be counted.\n\nFile: '%s' \n", path);
      break;
    default:
      FormatResString(text, 40066, path);
      break;
  }
  return text;
}

CDataFileFront::Outcome CDataFileFront::OpenDataFile(const QString& path, bool notify) {
  const D definition = m_current ? *m_current : D();
  IDataFileLoadRunner* runner = m_runner;
  if (!runner) {
    if (!m_defaultRunner) m_defaultRunner = std::make_unique<CWorkerThreadLoadRunner>();
    runner = m_defaultRunner.get();
  }
  const bool local = Host().UsesLocalDataFile();

  if (definition.Type == D::Database) {
    CDatabaseLoadJob job(path, definition);
    runner->RunModal(QStringLiteral("Opening Database"), job);
    if (job.m_result == kCancelledResult) return Cancelled;
    if (job.m_result == 0) {
      Install(path, std::move(job.m_source), std::move(job.m_index), job.m_duplicates, notify);
      return Loaded;
    }
    QString error = job.m_source ? job.m_source->ErrorText() : QString();
    if (job.m_result == 2) error = QStringLiteral("Invalid database file name.");
    if (job.m_result == 3) error = QStringLiteral("The database file extension is not supported.");
    Fail(path, QStringLiteral("Unable to open database.") + QStringLiteral("\n\n") + error, notify);
    return Failed;
  }

  if (definition.Type == D::Variable) {
    CVariableOpenRequest request;
    request.path = path;
    request.definition = definition;
    request.interactive = true;
    if (CVariableDataSource::Create(request) != 0) {
      Fail(path, TextResultMessage(request.result == 3 ? 3 : 2, path), notify);
      return Failed;
    }
    CVariableIndexJob job(request, local, definition.KeyField);
    runner->RunModal(QStringLiteral("Variable File Open"), job);
    if (request.result == kCancelledResult) return Cancelled;
    if (request.result == 0) {
      Install(path, std::move(request.source), std::move(job.m_index), job.m_duplicates, notify);
      return Loaded;
    }
    QString text;
    if (request.result == 4)
      FormatResString(text, 40068, path, DataFileLimits().MaximumRecordSize);
    else
      text = TextResultMessage(request.result == CVariableDataSource::FileChanged ? int(CTextDataSource::FileChanged) : 3,
                               path);
    Fail(path, text, notify);
    return Failed;
  }

  auto source = std::make_unique<CTextDataSource>(definition);
  std::unique_ptr<CIndexBuildState> state;
  const int opened = source->Open(path, state);
  if (opened != 0) {
    Fail(path, TextResultMessage(opened, path), notify);
    return Failed;
  }
  CTextIndexJob job(*source, state, local, definition.KeyField);
  runner->RunModal(QStringLiteral("Opening File"), job);
  if (job.m_result == kCancelledResult) return Cancelled;
  if (job.m_result != 0) {
    Fail(path, TextResultMessage(job.m_result, path), notify);
    return Failed;
  }
  if (source->OddTrailingByte())
    Host().LogWarning(QStringLiteral("The data file ends in the middle of a character; its last byte was ignored."));
  Install(path, std::move(source), local ? std::move(job.m_index) : nullptr, job.m_duplicates, notify);
  return Loaded;
}

void CDataFileFront::Install(const QString& path, std::unique_ptr<CDataSource> source,
                             std::unique_ptr<CRecordKeyIndex> index, const std::vector<int>& duplicates, bool notify) {
  uint32_t nul = 0, reserved = 0;
  if (auto* text = dynamic_cast<CTextDataSource*>(source.get())) {
    nul = text->NulCount();
    reserved = text->ReservedCount();
  } else if (auto* var = dynamic_cast<CVariableDataSource*>(source.get())) {
    nul = var->NulCount();
    reserved = var->ReservedCount();
  }
  QString line;
  if (nul) {
    FormatResString(line, 40071, int(nul));
    Host().LogWarning(line);
  }
  if (reserved) {
    FormatResString(line, 40072, int(reserved));
    Host().LogWarning(line);
  }
  if (!duplicates.empty()) {
    FormatString(line, "Duplicate keys detected (only the first %d are reported).\n   File: ", kMaxDuplicatesListed);
    Host().LogWarning(line + QLatin1Char('"') + path + QLatin1Char('"'));
    for (int record : duplicates) {
      FormatString(line, "   Record: %d", record + 1);
      Host().LogWarning(line);
    }
  }
  if (m_source) {
    DeleteInBackground(std::move(m_keyIndex));
    m_reader = nullptr;
    m_source.reset();
  }
  m_path = path;
  m_source = std::move(source);
  m_reader = m_source->CreateReader();
  m_keyIndex = std::move(index);
  CRecordText::SetLoaded(m_source->RecordText());
  if (notify) Host().OnLocalDataFileChanged();
  Host().RefreshDataPane();
}

void CDataFileFront::Fail(const QString& path, const QString& message, bool notify) {
  Host().ShowDataFileMessage(message);
  m_reader = nullptr;
  m_source.reset();
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  DeleteInBackground(std::move(m_keyIndex));
  m_path = path;
  if (notify) Host().OnLocalDataFileChanged();
  Host().RefreshDataPane();
  Host().DestroyDataFileDialogs();
}

void CDataFileFront::ReleaseDataFile() {
  m_reader = nullptr;
  m_source.reset();
  CRecordText::SetLoaded(CRecordText::WithoutDataFile());
  DeleteInBackground(std::move(m_keyIndex));
}

void CDataFileFront::OpenDialogText(const QString& databaseFilter, QString& title, QString& filter) const {
  if (m_current && m_current->Type == D::Database) {
    title = QStringLiteral("Open Database");
    filter = databaseFilter;
  } else {
    title = QStringLiteral("Open Data File");
    filter = QStringLiteral("Data Files (*.csv;*.txt)|*.csv; *.txt|All Files (*.*)|*.*");
  }
}

bool CDataFileFront::OpenChosenDataFile(const QString& path) {
  const QString old = m_path;
  OpenDataFile(path, true);
  return m_path != old;
}

bool CDataFileFront::ApplyDataFileOptions(bool reloadChecked) {
  m_reloadOnOptions = reloadChecked;
  if (!reloadChecked || !IsLoaded()) return false;
  OpenDataFile(m_path, true);
  return true;
}

void CDataFileFront::DeleteInBackground(std::unique_ptr<CRecordKeyIndex> index) {
  if (!index) return;
  if (m_deleter.joinable()) m_deleter.join();
  m_deleter = std::thread([victim = index.release()] { delete victim; });
}

int CDataFileFront::FindRecordByKey(const QByteArray& key) const {
  if (!m_keyIndex) return -1;
  return m_keyIndex->Find(key);
}

int CDataFileFront::FindRecordByKeyText(QStringView key) const {
  const std::optional<QByteArray> bytes = RecordText().KeyBytes(key);
  return bytes ? FindRecordByKey(*bytes) : -1;
}

int CDataFileFront::FindRecordByReadKey(QStringView key) const {
  const std::optional<QByteArray> bytes = RecordText().ReadKeyBytes(key);
  return bytes ? FindRecordByKey(*bytes) : -1;
}

int CDataFileFront::GetRecordFields(int record, QList<QByteArray>& fields) {
  if (!m_source || !m_reader || record < 0 || record >= m_source->GetRecordCount()) return 1;
  ReadRecordAsText(*m_source, *m_reader, record, fields);
  return 0;
}

int CDataFileFront::ReadRecordFields(CDataSourceReader* reader, int record, QList<QByteArray>& fields) const {
  if (!m_source || !reader || record < 0 || record >= m_source->GetRecordCount()) return 1;
  ReadRecordAsText(*m_source, *reader, record, fields);
  return 0;
}

bool CDataFileFront::BuildKeyIndex(CDataSource& source, CDataSourceReader& reader, int keyField,
                                   CRecordKeyIndex& index, std::vector<int>& duplicates, IDataFileProgress* progress) {
  return CKeyIndexBuilder::Build(source, reader, keyField, index, duplicates, kMaxDuplicatesListed, progress);
}

bool CDataFileFront::MatchRead(const COcrAddressMatch& read, const QList<QByteArray>& expected,
                               const COcrMatchRules& rules) {
  QByteArray want;
  for (int f : rules.dataFields)
    if (f >= 0 && f < expected.size()) want += expected[f];
  return MatchText(want, read.m_read, rules).matched;
}

COcrMatchOutcome CDataFileFront::MatchText(const QByteArray& want, const QByteArray& got, const COcrMatchRules& rules) {
  qsizetype e = 0, r = 0;
  int counted = 0;
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  for (;;) {
    while (e < want.size() && want[e] == ' ') ++e;
    if (e >= want.size() || r >= got.size()) break;
    const char ec = want[e], rc = got[r];
    if (rc == '?') {
      ++e;
      ++r;
      continue;
    }
    ++counted;
    const bool same = rules.caseSensitive ? ec == rc : upper(ec) == upper(rc);
    if (same || (rules.commonSubs && rules.lookAlike && rules.lookAlike(ec, rc))) {
      ++e;
      ++r;
      continue;
    }
    break;
  }
  COcrMatchOutcome outcome;
  outcome.position = e;
  outcome.matched = e >= want.size() && r >= got.size();
  if (got.isEmpty()) {
    outcome.matched = false;
    outcome.passRateFailed = true;
  } else if (outcome.matched && double(counted) / double(got.size()) < double(rules.passRate) / 100.0 - 0.0001) {
    outcome.matched = false;
    outcome.passRateFailed = true;
  }
  return outcome;
}

#include "Zentrova.h"

#include <QFileInfo>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include "DuplicateChecker.h"
#include "Log.h"
#include "PrinterRecordSource.h"
#include "RecordSource.h"
#include "RunScreen.h"
#include "SuccessLog.h"
#include "TimingHistory.h"
#include "OutputChecker.h"
#include "PrintJournal.h"
#include "TavrinPrinter.h"
#include "ToolErrorRegistry.h"
#include "ZentrovaHost.h"
#include "core/AppCore.h"
#include "core/DebugTrace.h"
#include "core/InputFile.h"
#include "core/MessageBoxService.h"
#include "core/PrivateProfile.h"
#include "core/TextUtil.h"
#include "datafile/DataFileSettings.h"
#include "datafile/RecordText.h"

CZentrova* CZentrova::s_engine = nullptr;

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }
}  // namespace

CZentrova::CZentrova(bool sequentialRecordMode, IZentrovaHost* host, QObject* parent)
    : QObject(parent),
      m_healthMeter(std::make_unique<CHealthMeter>()),
      m_sequentialRecordMode(sequentialRecordMode),
      m_pieceStopwatch(std::make_unique<CStopwatch>()),
      m_host(host) {
  s_engine = this;
  // The tool settings reach the job's tool list and its refresh through the registry.
  SetToolErrorRegistryHook(&CToolErrorRegistry::Get());
  for (int i = 0; i < kMaxDevices; ++i) {
    m_setupTimers[size_t(i)].setSingleShot(true);
    connect(&m_setupTimers[size_t(i)], &QTimer::timeout, this, [this, i] { OnControllerSetupTimer(i); });
  }
  m_estopTimer.setSingleShot(true);
  m_estopTimer.setInterval(0);
  connect(&m_estopTimer, &QTimer::timeout, this, &CZentrova::OnEStopAckTimer);
  m_cameraChangeTimer.setSingleShot(true);
  m_cameraChangeTimer.setInterval(100);
  connect(&m_cameraChangeTimer, &QTimer::timeout, this, &CZentrova::OnCameraChangeTimer);
  connect(&m_pingTimer, &QTimer::timeout, this, [this] { PingControllers(); });
  connect(&m_zombieTimer, &QTimer::timeout, this, &CZentrova::OnZombieTimeout);
  m_mapSaveTimer.setSingleShot(true);
  connect(&m_mapSaveTimer, &QTimer::timeout, this, &CZentrova::SaveProcessedRecordMap);
  m_writeRetryTimer.setInterval(kWriteRetryMs);
  connect(&m_writeRetryTimer, &QTimer::timeout, this, [this] { RetryUnwrittenFiles(); });
  CDataFileSettings::SetFirstRecordFieldReader([](int field) {
    CZentrova* engine = CZentrova::Get();
    return engine && engine->m_recordSource ? engine->m_recordSource->GetFirstRecordField(field - 1) : QString();
  });
}

CZentrova::~CZentrova() {
  // The diverters go first so that the final clear switches none of them.
  for (auto& d : m_diverters) d.reset();
  ClearAll(true);
  ResetCameraQueues();
  // The printer source lets its printer go before the printers are deleted.
  if (auto* source = dynamic_cast<CPrinterRecordSource*>(m_recordSource.get())) source->SetPrinter(nullptr);
  for (auto& p : m_printers) p.reset();
  if (GetToolErrorRegistryHook() == &CToolErrorRegistry::Get()) SetToolErrorRegistryHook(nullptr);
  if (m_estopOutputsOn) SetEStopOutputs(false);
  ReleaseJobFiles(true);
  CDebugTrace::DeleteProgramTrace();
  m_pieceStopwatch.reset();
  m_healthMeter.reset();
  for (auto& c : m_controllers) c.reset();
  m_timing.reset();
  if (s_engine == this) s_engine = nullptr;
  m_recordSource.reset();
  for (CSlot* slot : m_slots) {
    delete slot->m_piece;
    delete slot;
  }
  m_slots.clear();
  CDataFileSettings::SetFirstRecordFieldReader({});
}

int CZentrova::OnCreate() {
  if (m_created) return -1;
  m_created = true;
  ::GetProgramFolder(m_programFolder);
  if (m_host) {
    m_settingsPath = m_host->GetLineSettingsPath();
    m_ioSetupPath = m_host->GetIoSetupPath();
  } else if (KovAppCore* app = GetAppCore(); app && !app->m_lineSettingsPath.isEmpty()) {
    m_settingsPath = app->m_lineSettingsPath;
    m_ioSetupPath = app->m_ioSetupPath;
  } else {
    m_settingsPath = m_programFolder + QStringLiteral("Settings.ini");
    m_ioSetupPath = m_programFolder + QStringLiteral("IoSetup.ini");
  }
  const bool settingsExisted = LoadLineSettings();
  m_outputChecker.reset();
  if (m_outputTracker.enabled)
    m_outputChecker = std::make_unique<COutputChecker>(m_outputTracker.sensor1Id, m_outputTracker.sensor2Id,
                                                       m_outputTracker.variance, m_outputTracker.clearTimeout,
                                                       m_outputTracker.useStopwatch);
  LoadSlots();
  bool ioSetupExisted = true;
  if (!QFileInfo::exists(m_ioSetupPath)) {
    WriteDefaultIoSetupIni();
    ioSetupExisted = false;
  }
  m_timing = std::make_unique<CTimingHistory>(GetSlotCount());
  if (m_debug.enabled) {
    CDebugTrace::CreateProgramTrace(m_debug.mask, m_debug.showTimestamps, m_debug.folder, m_debug.filename);
  }
  if (!m_slotClampNote.isEmpty()) ZvTracef(ZV_TRACE_ERROR, "%s", U8(m_slotClampNote).constData());
  m_runLog = std::make_unique<CLog>();
  m_successLog.reset();
  if (m_passiveMode) ZvTracef(ZV_TRACE_INFO, "### ZENTROVA PASSIVE MODE ENABLED!");
  // Only a default file that was written is announced: a failed write has shown its own
  // error already and must not be reported as created.
  const bool settingsCreated = !settingsExisted && QFileInfo::exists(m_settingsPath);
  const bool ioSetupCreated = !ioSetupExisted && QFileInfo::exists(m_ioSetupPath);
  if (settingsCreated || ioSetupCreated) {
    QString text, part;
    if (settingsCreated) {
      FormatString(part, "Settings.ini file not found!\nDefault Settings.ini created: %s\n\n", m_settingsPath);
      text += part;
    }
    if (ioSetupCreated) {
      FormatString(part, "IoSetup.ini file not found!\nDefault IoSetup.ini created: %s\n\n", m_ioSetupPath);
      text += part;
    }
    ZvMessageBox(text, QString(), ZV_MB_OK);
  }
  // A line file that is there but cannot be read (a FIFO, a device, far too large, not
  // 8-bit text) leaves the line on its defaults: the operator is told which and why.
  for (const QString& path : {m_settingsPath, m_ioSetupPath}) {
    const QString why = ZvProfile::ReadRefusal(path);
    if (why.isEmpty()) continue;
    const QString line = QStringLiteral("Line file \"%1\" %2; its settings are not read.").arg(path, why);
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(line).constData());
    if (KovAppCore* app = GetAppCore()) app->LogError(line);
  }
  LoadLineDevices();
  return 0;
}

void CZentrova::OnDestroy() { m_estopTimer.stop(); }

void CZentrova::ReleaseOutputs() {
  for (auto& d : m_diverters)
    if (d) d->Activate(false);
  SetEStopOutputs(false);
  // Gives the controllers time to send the output commands before the frame closes.
  QThread::msleep(50);
}

// --- Job and operator -----------------------------------------------------------------

void CZentrova::SetJob(const QString& jobPath, bool savedUnderNewName) {
  m_jobPath = jobPath;
  ReleaseJobFiles(false);
  IZentrovaRunScreen* screen = ZvRunScreen::Get();
  if (jobPath.isEmpty()) {
    if (screen) screen->SetLoggingActive(false, QString());
  } else {
    const CPathParts parts(jobPath);
    QString title;
    parts.GetTitle(title);
    const QString logFolder = m_log.folder.isEmpty() ? parts.m_folder : m_log.folder;
    const bool logFolderRefused = CheckJobFolders(parts.m_folder, logFolder);
    // A log that cannot be opened is told once the job is bound (its data file too): the
    // line runs on meanwhile and its pieces are tracked as usual, only not logged.
    QString runLogError, successError;
    m_runLog = std::make_unique<CLog>();
    const bool runLogOpen = m_runLog->Open(logFolder, title, &runLogError);
    QString dateTime;
    FormatString(dateTime, "%s\t%s", m_log.dateFormat, m_log.timeFormat);
    m_successLog = std::make_unique<CSuccessLog>(logFolder, title, dateTime);
    const bool successOpen = m_successLog->Open(&successError);
    // A log that cannot be synced stops the line (its sync thread tells).
    m_runLog->SetSyncHandler([this] { CheckLogFiles(); });
    m_successLog->SetSyncHandler([this] { CheckLogFiles(); });
    if ((screen = ZvRunScreen::Get())) {
      if (runLogOpen && successOpen) screen->SetLoggingActive(true, logFolder);
      else screen->SetLoggingActive(false, QString());
    }
    // A log that is not there because its folder cannot be written has that cause told by
    // the folder's stop already; what stands at a log's path and is refused is a cause of
    // its own.
    const auto ownCause = [&](const QString& error, const char* suffix) {
      if (error.isEmpty()) return false;
      const QFileInfo at(logFolder + title + QLatin1String(suffix));
      return !logFolderRefused || at.exists() || at.isSymLink();
    };
    QStringList logErrors;
    if (ownCause(runLogError, ".log")) logErrors << runLogError;
    if (ownCause(successError, ".oks")) logErrors << successError;
    ShowLogFileErrorsSoon(logErrors);
    CheckLogFiles();  // the run log's header
    if (m_recordLocation != 0) OnDataFileChanged();
  }
  if (m_recordLocation == 0) {
    if (auto* local = dynamic_cast<CLocalRecordSource*>(m_recordSource.get())) local->Refresh();
  }
  for (auto& p : m_printers)
    if (p) SetPrinterEnabled(p->GetId(), ZvRunScreen::GetPrinterEnabled(p->GetId()));
  for (auto& d : m_diverters)
    if (d) SetDiverterEnabled(d->m_id, ZvRunScreen::GetDiverterEnabled(d->m_id));
  for (auto& cam : m_cameras) {
    cam.inUse = false;
    cam.slot = -1;
  }
  if (m_host) {
    const std::vector<CJobCameraInfo> cameras = m_host->GetJobCameras();
    int taken = 0;
    for (const CJobCameraInfo& cam : cameras) {
      if (taken++ >= kMaxCameras) break;
      const int index = cam.number - 1;
      if (!ValidCamera(index)) continue;
      m_cameras[size_t(index)].inUse = true;
      SetCameraSlot(index, cam.slotIndex);
      SetCameraTriggerDelay(index, cam.triggerDelay);
    }
  }
  // The job's cameras given their slots again clear the line; after a save under a new
  // name that clear empties a running line, and the operator is told why.
  if (savedUnderNewName && IsCameraChangePending())
    m_cameraChangeClearCauses << QStringLiteral("the job was saved under a new name");
  CToolErrorRegistry::Get().Refresh();
}

void CZentrova::SetOperator(const QString& name) {
  m_log.operatorName = name.isEmpty() ? QStringLiteral("<None>") : name;
  ZvTracef(ZV_TRACE_INFO, "New Operator: %s", ZvTraceText(name).constData());
}

// --- Data file ---------------------------------------------------------------------------

bool CZentrova::IsDataFilePresent() const { return m_recordSource && m_recordSource->GetRecordCount() != 0; }

void CZentrova::OnDataFileChanged() {
  IZentrovaRunScreen* screen = ZvRunScreen::Get();
  if (!IsDataFilePresent()) {
    if (screen) screen->SetDataFileMode(false, 0);
    return;
  }
  const int count = m_recordSource->GetRecordCount();
  if (m_runLog) m_runLog->SetColumnNames();
  CheckLogFiles();
  if ((screen = ZvRunScreen::Get())) screen->SetDataFileMode(true, count);
  OpenProcessedRecordMap();
}

void CZentrova::OnDataFileLost() {
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetDataFileMode(false, 0);
}

void CZentrova::OnLocalDataFileOpened() {
  if (m_recordLocation != 0) return;
  if (auto* local = dynamic_cast<CLocalRecordSource*>(m_recordSource.get())) local->Refresh();
}


void CZentrova::SetDataFileSettings(const CDataFileSettings& settings) {
  CDataFileSettings& current = CDataFileSettings::Get();
  bool renamed = false;
  bool fieldChanged = false;
  for (size_t i = 0; i < 4; ++i) {
    if (current.m_columnFields[i] != settings.m_columnFields[i]) fieldChanged = true;
    if (current.m_columnNames[i] != settings.m_columnNames[i]) renamed = true;
  }
  const bool flagChanged = current.m_namesInFirstRecord != settings.m_namesInFirstRecord;
  QStringList causes;
  if (renamed) causes << QStringLiteral("a data column was renamed");
  if (fieldChanged) causes << QStringLiteral("a data column was given another field");
  if (flagChanged)
    causes << (settings.m_namesInFirstRecord
                   ? QStringLiteral("the data columns now take their names from the data file's first record")
                   : QStringLiteral("the data columns no longer take their names from the data file's first record"));
  current = settings;
  if (!causes.isEmpty()) {
    TellLineCleared(causes);
    ClearAll(false);
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) {
    screen->BuildGridColumns();
    screen->RebuildSlotDisplay();
  }
}

// --- Camera table ------------------------------------------------------------------------

void CZentrova::StartCameraChangeTimer() {
  if (m_created) m_cameraChangeTimer.start(100);
}

void CZentrova::SetCameraConnected(int cameraIndex, bool connected, bool external) {
  if (!ValidCamera(cameraIndex)) return;
  ZvTracef(ZV_TRACE_INFO, "### CAM%d %s.", cameraIndex + 1, connected ? "Connected" : "Disconnected");
  CCameraEntry& cam = m_cameras[size_t(cameraIndex)];
  cam.connected = connected;
  cam.external = external;
  if (connected) cam.inUse = true;
  StartCameraChangeTimer();
}

void CZentrova::RemoveCamera(int cameraIndex) {
  if (!ValidCamera(cameraIndex)) return;
  ZvTracef(ZV_TRACE_INFO, "### CAM%d Removed from system", cameraIndex + 1);
  m_cameras[size_t(cameraIndex)].connected = false;
  m_cameras[size_t(cameraIndex)].inUse = false;
  StartCameraChangeTimer();
}

int CZentrova::GetCameraSlot(int cameraIndex) const {
  if (!ValidCamera(cameraIndex)) return -1;
  const int slot = m_cameras[size_t(cameraIndex)].slot;
  if (slot != -1) return slot;
  CPrivateProfile profile(m_settingsPath, false);
  profile.SetSection(QString::asprintf("Camera %d", cameraIndex + 1));
  int value = profile.GetInt(QStringLiteral("Default Slot Num"), cameraIndex + 1) - 1;
  return std::min(value, GetSlotCount() - 1);
}

void CZentrova::SetCameraSlot(int cameraIndex, int slotIndex) {
  if (!ValidCamera(cameraIndex)) return;
  CCameraEntry& cam = m_cameras[size_t(cameraIndex)];
  if (cam.slot == slotIndex) return;
  // A job camera that moves clears the line; its first slot, given as the job is bound,
  // is no move.
  if (cam.inUse && cam.slot != -1) cam.slotChanged = true;
  cam.slot = slotIndex;
  CPrivateProfile profile(m_settingsPath, false);
  profile.SetSection(QString::asprintf("Camera %d", cameraIndex + 1));
  profile.WriteInt(QStringLiteral("Default Slot Num"), slotIndex + 1);
  StartCameraChangeTimer();
}

int CZentrova::GetCameraTriggerDelay(int cameraIndex) const {
  if (cameraIndex >= kMaxCameras || cameraIndex < 0) return 0;
  return ReadTriggerDelay(cameraIndex);
}

void CZentrova::SetCameraTriggerDelay(int cameraIndex, int value) {
  if (cameraIndex < 0 || cameraIndex >= kMaxCameras) return;
  WriteTriggerDelay(cameraIndex, value);
  ResetTriggerSequence(cameraIndex);
}

int CZentrova::GetFirstCameraInUse() const {
  for (int i = 0; i < kMaxCameras; ++i)
    if (m_cameras[size_t(i)].inUse) return i;
  return -1;
}

bool CZentrova::IsCameraSlot(int slotIndex) const {
  for (const CCameraEntry& cam : m_cameras)
    if (cam.connected && cam.slot == slotIndex) return true;
  return false;
}

bool CZentrova::NoCameraConnected() const {
  for (const CCameraEntry& cam : m_cameras)
    if (cam.connected) return false;
  return true;
}

void CZentrova::RefreshDisplaysSoon() { StartCameraChangeTimer(); }

void CZentrova::OnCameraChangeTimer() {
  // The tools are numbered again first; the rebuild's own display refresh is this one.
  CToolErrorRegistry::Get().Rebuild();
  m_cameraChangeTimer.stop();
  // The run screen's own clear asks first; a clear for a moved camera or a job saved under
  // a new name says in the Log window why the pieces went.
  QStringList moved;
  for (int a = 0; a < kMaxCameras; ++a) {
    CCameraEntry& cam = m_cameras[size_t(a)];
    if (!cam.slotChanged) continue;
    cam.slotChanged = false;
    moved << QString::asprintf("camera %d (now slot %d)", a + 1, cam.slot + 1);
  }
  QStringList causes;
  causes.swap(m_cameraChangeClearCauses);
  if (!moved.isEmpty()) causes << QStringLiteral("a camera's slot changed: ") + moved.join(QStringLiteral(", "));
  TellLineCleared(causes);
  ClearAll(false);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) {
    screen->RebuildSlotDisplay();
    screen->BuildGridColumns();
  }
}

void CZentrova::TellLineCleared(const QStringList& causes) {
  if (causes.isEmpty()) return;
  const QString text = QStringLiteral("The line was cleared because ") + causes.join(QStringLiteral(" and "));
  ZvTracef(ZV_TRACE_INFO, "%s", U8(text).constData());
  if (KovAppCore* app = GetAppCore()) app->LogTyped(LOG_NOTICE, text);
}

bool CZentrova::IsTimerActive(int id) const {
  if (id >= kTimerControllerSetup && id < kTimerControllerSetup + kMaxDevices)
    return m_setupTimers[size_t(id - kTimerControllerSetup)].isActive();
  switch (id) {
    case kTimerEStopAck: return m_estopTimer.isActive();
    case kTimerCameraChange: return m_cameraChangeTimer.isActive();
    case kTimerPing: return m_pingTimer.isActive();
    case kTimerZombie: return m_zombieTimer.isActive();
    default: return false;
  }
}

// --- Slots and pieces ----------------------------------------------------------------------

CSlot* CZentrova::GetSlot(int slotIndex) const {
  return slotIndex >= 0 && slotIndex < GetSlotCount() ? m_slots[size_t(slotIndex)] : nullptr;
}

CPiece* CZentrova::GetSlotPiece(int slotIndex) const {
  CSlot* slot = GetSlot(slotIndex);
  return slot ? slot->m_piece : nullptr;
}

CPiece** CZentrova::GetSlotPieceRef(int slotIndex) {
  CSlot* slot = GetSlot(slotIndex);
  return slot ? &slot->m_piece : nullptr;
}

void CZentrova::SetSlotPiece(int slotIndex, CPiece* piece) {
  if (CSlot* slot = GetSlot(slotIndex)) slot->m_piece = piece;
}

std::uint32_t CZentrova::GetPieceColor(CPiece* piece) const { return piece ? piece->GetColor() : 0xE0FFFF; }

QString CZentrova::GetPieceName(const CPiece* piece) const {
  return piece ? piece->GetKeyText() : QStringLiteral("NULL/Phantom");
}

QString CZentrova::QuotedName(const QString& name) {
  return CRecordText::Loaded().QuotedText(name);
}

QByteArray CZentrova::TracedName(const QString& name) { return CRecordText::Loaded().TraceText(name); }

QString CZentrova::GetRecordColumnText(int column, const DataRecord* record) const {
  if (!m_recordSource || column < 0 || column > 3 || !record) return {};
  const int field = CDataFileSettings::Get().m_columnFields[size_t(column)];
  if (field < 1 || field > record->fields.size()) return {};
  return record->fields[field - 1];
}

QString CZentrova::GetPieceColumnText(int column, const CPiece* piece) const {
  return piece ? GetRecordColumnText(column, piece->m_dataRecord.get()) : QString();
}

int CZentrova::GetRecordNumber(const DataRecord* record) const { return record ? RecordIndexToNumber(record->index) : 0; }

int CZentrova::GetPieceRecordNumber(const CPiece* piece) const {
  if (!piece || !piece->m_dataRecord || piece->m_dataRecord->index == -1) return 0;
  return GetRecordNumber(piece->m_dataRecord.get());
}

void CZentrova::LogPiece(CPiece* piece, int slotIndex) {
  if (piece && piece->m_logged) return;
  const QString name = GetPieceName(piece);
  QString status;
  const bool passed = piece ? piece->GetLogStatus(slotIndex, &status) : false;
  // The logs first, then the mark of the record, then the journal's note that the piece
  // is done: a program killed anywhere in between leaves the record marked or still in
  // the journal, so it is never printed again, and a marked record always has its lines.
  if (passed && m_successLog) m_successLog->WritePiece(piece, this);
  if (piece) {
    if (m_healthMeter && m_healthMeter->m_enabled) m_healthMeter->AddPiece(*piece, passed);
    if (m_runLog) m_runLog->WritePieceLine(piece, passed, status, m_healthMeter ? m_healthMeter->GetPassPercent() : 100);
  }
  // The mark a good piece's journal note waits for (0: none, the map cannot hold the record).
  quint64 mark = 0;
  if (passed && m_duplicateChecker && piece && piece->m_dataRecord) {
    const int index = piece->m_dataRecord->index;
    const int before = m_duplicateChecker->GetProcessedCount();
    const int processed = m_duplicateChecker->MarkProcessed(index);
    // A new mark reaches the file at once, so a program killed now does not print the
    // record again after its restart; the map's sync thread then makes it durable.
    if (processed != before && !m_duplicateChecker->WriteMark(index))
      OnFileWriteFailed(m_duplicateChecker->GetMapPath(), QStringLiteral("processed-record map"),
                        m_duplicateChecker->GetWriteError());
    if (!m_mapSaveTimer.isActive()) m_mapSaveTimer.start(kMapSaveDelayMs);
    if (m_duplicateChecker->HasBitmap() && index >= 0 && index < m_duplicateChecker->GetRecordCount())
      mark = m_duplicateChecker->GetLastMark();
    if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetRecordsProcessed(processed);
    if (m_host) m_host->CenterRecordInDataPane(index);
  }
  if (passed) {
    if (slotIndex != -1) ZvTracef(ZV_TRACE_ENGINE2, "Piece in slot %d logged ok: \"%s\"", slotIndex + 1, TracedName(name).constData());
    else ZvTracef(ZV_TRACE_ENGINE2, "Piece in slot ?? logged ok: \"%s\"", TracedName(name).constData());
  } else {
    if (slotIndex != -1)
      ZvTracef(ZV_TRACE_ENGINE2, "Piece in slot %d logged as failed: \"%s\"", slotIndex + 1, TracedName(name).constData());
    else ZvTracef(ZV_TRACE_ENGINE2, "Piece in slot ?? logged as failed: \"%s\"", TracedName(name).constData());
  }
  if (piece) {
    // A good piece's record leaves the journal only once its mark is on the disk (synced,
    // and the map file's name with its folder): until then the journal is what keeps a
    // program started after a kill or a power cut from printing it again.
    if (mark > 0 && m_printJournal && piece->m_journalHanded && piece->m_journalIndex == piece->m_dataRecord->index &&
        !m_duplicateChecker->IsDurable(mark))
      m_journalAwaitingMap.push_back({mark, piece->m_journalIndex});
    else
      CloseJournalNote(piece);
    piece->m_journalIndex = -1;
    piece->m_journalHanded = false;
    piece->m_logPending = false;
    piece->m_logged = true;
    if (m_server) m_server->ReportPiece(passed, piece->GetKeyText(), status);
  }
  CheckLogFiles();
}

// --- Files of the job that cannot be written --------------------------------------------------

void CZentrova::OnFileWriteFailed(const QString& path, const QString& what, const QString& reason) {
  QString consequence;
  if (m_printJournal && path == m_printJournal->GetPath())
    consequence = QStringLiteral("No record is sent to a printer until it can be written again.");
  else if (m_duplicateChecker && path == m_duplicateChecker->GetMapPath())
    consequence = QStringLiteral("The records logged good are kept and written as soon as it can be written again.");
  else
    consequence = QStringLiteral("Its lines are kept and written as soon as it can be written again.");
  ReportFileFault(path, what, QStringLiteral("written"), reason, consequence);
}

void CZentrova::ReportFileFault(const QString& path, const QString& what, const QString& done, const QString& reason,
                                const QString& consequence) {
  if (!m_writeRetryTimer.isActive()) m_writeRetryTimer.start();
  if (m_faultFiles.contains(path)) return;  // stopped for once; what fails meanwhile is kept
  m_faultFiles << path;
  QString text;
  FormatString(text, "The %s \"%s\" cannot be %s: %s\n%s", what, ZvQuotedText(path), done, reason, consequence);
  ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
  // The operator reads every file that needs room (the other log of the same piece, as a
  // rule, fails while the first one's E-stop is pending).
  EStopShown(text, m_fileFaultsNotShown);
}

void CZentrova::EStopShown(const QString& shownText, QStringList& notShown) {
  // Each paragraph once: one that the pending E-stop's box shows (or shows already), or
  // that waits for a box of its own, is not added again (a job's files opened twice at a
  // start give the same texts twice).
  static const QString kParagraphs = QStringLiteral("\n\n");
  QStringList waiting = m_estopActive ? m_estopMessage.split(kParagraphs) : QStringList();
  for (const QString& t : m_estopTextsNotShown + m_fileFaultsNotShown) waiting += t.split(kParagraphs);
  QStringList fresh;
  for (const QString& paragraph : shownText.split(kParagraphs))
    if (!waiting.contains(paragraph) && !fresh.contains(paragraph)) fresh << paragraph;
  if (fresh.isEmpty()) return;
  const QString text = fresh.join(kParagraphs);
  if (!m_estopActive) {
    EStop(text, false, 0);
    return;
  }
  // With the pending E-stop's box not shown yet its text takes this one too; a box on
  // screen, or stop events shown in their dialog instead of the text, leave it to an
  // E-stop of its own as soon as the one pending is acknowledged.
  if (m_estopTimer.isActive() && !m_stopEvents) {
    m_estopMessage += QStringLiteral("\n\n") + text;
    ZvTracef(ZV_TRACE_ERROR, "EStop, added: %s", U8(text).constData());
  } else {
    notShown << text;  // traced by its raiser
  }
}

void CZentrova::ClearFileFault(const QString& path) {
  if (m_faultFiles.removeAll(path) == 0) return;
  ZvTracef(ZV_TRACE_ERROR, "\"%s\" is written again: what was kept for it is in it now.", ZvTraceText(path).constData());
  // The marks written whole may be on the disk: their records leave the journal.
  if (m_duplicateChecker && path == m_duplicateChecker->GetMapPath()) CloseNotesOfDurableMarks();
}

void CZentrova::CloseNotesOfDurableMarks() {
  if (!m_duplicateChecker || !m_printJournal) return;
  const quint64 durable = m_duplicateChecker->GetDurableMark();
  while (!m_journalAwaitingMap.empty() && m_journalAwaitingMap.front().mark <= durable) {
    const int index = m_journalAwaitingMap.front().index;
    m_journalAwaitingMap.pop_front();
    if (!m_printJournal->NoteClosed(index, true))
      OnFileWriteFailed(m_printJournal->GetPath(), CPrintJournal::kWhat, m_printJournal->GetErrorText());
  }
}

void CZentrova::ShowLogFileErrorsSoon(const QStringList& errors) {
  // Each text once while its box waits or is on the screen: a start binds the job twice,
  // and the second bind meets the same files.
  QStringList fresh;
  for (const QString& text : errors) {
    if (m_logErrorsTold.contains(text)) continue;
    m_logErrorsTold << text;
    fresh << text;
  }
  if (fresh.isEmpty()) return;
  QTimer::singleShot(0, this, [this, fresh] {
    // A box runs the event loop: the program may end (a stop signal closes the window and
    // the engine goes) while one is up, and nothing of the engine is touched after that.
    const QPointer<CZentrova> alive(this);
    for (const QString& text : fresh) {
      ZvMessageBox(text, QStringLiteral("File Error:"), ZV_MB_OK);
      if (!alive) return;
      m_logErrorsTold.removeAll(text);
    }
  });
}

bool CZentrova::CheckJobFolders(const QString& jobFolder, const QString& logFolder) {
  // Said before the logs are opened: the stop names the folder, which is the cause of every
  // log that cannot be made there, and the line must not run on as if the job's files were
  // kept.
  struct Folder {
    QString path;
    const char* what;
    const char* files;
  };
  std::vector<Folder> folders;
  if (logFolder == jobFolder) {
    folders.push_back({jobFolder, "job's files",
                       "The job's run log and success log, its processed-record map and its journal of records sent to "
                       "the printers are written there."});
  } else {
    folders.push_back({jobFolder, "job's files",
                       "The job's processed-record map and its journal of records sent to the printers are written "
                       "there."});
    folders.push_back({logFolder, "job's logs", "The job's run log and success log are written there."});
  }
  bool logFolderRefused = false;
  for (const Folder& folder : folders) {
    const QString why = ZvInputFile::FolderWriteRefusal(folder.path.isEmpty() ? QStringLiteral(".") : folder.path);
    if (why.isEmpty()) continue;
    if (folder.path == logFolder) logFolderRefused = true;
    QString text;
    FormatString(text, "The folder of the %s \"%s\" cannot be written: %s\n%s", QString::fromLatin1(folder.what),
                 ZvQuotedText(folder.path), why, QString::fromLatin1(folder.files));
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
    EStopShown(text, m_estopTextsNotShown);
  }
  return logFolderRefused;
}

void CZentrova::OnProcessedRecordMapSynced(const QString& error) {
  if (!m_duplicateChecker) return;
  if (!error.isEmpty()) {
    ReportFileFault(m_duplicateChecker->GetMapPath(), QStringLiteral("processed-record map"),
                    QStringLiteral("synced to the disk"), error,
                    QStringLiteral("It is written anew as soon as it can be; until then the records logged good stay in "
                                   "the journal of records sent to the printers, which keeps them from being printed "
                                   "again."));
    return;
  }
  CloseNotesOfDurableMarks();
}

void CZentrova::SettleProcessedRecordMap() {
  if (m_duplicateChecker) {
    m_mapSaveTimer.stop();
    if (!m_duplicateChecker->SyncNow())
      ZvTracef(ZV_TRACE_ERROR,
               "Processed-record map \"%s\": its last marks cannot be made durable (%s); their records stay in the "
               "journal of records sent to the printers.",
               ZvTraceText(m_duplicateChecker->GetMapPath()).constData(),
               U8(m_duplicateChecker->GetWriteError()).constData());
    CloseNotesOfDurableMarks();
  }
  // Those left stay open in the journal: a restarted program takes their records as in
  // flight.
  m_journalAwaitingMap.clear();
}

void CZentrova::CheckLogFiles() {
  if (m_runLog && m_runLog->HasUnwrittenLines())
    OnFileWriteFailed(m_runLog->GetPath(), QStringLiteral("run log"), m_runLog->GetWriteError());
  if (m_successLog && m_successLog->HasUnwrittenLines())
    OnFileWriteFailed(m_successLog->GetPath(), QStringLiteral("success log"), m_successLog->GetWriteError());
  // A log whose lines cannot be synced: a power cut may take more of it than the last
  // second's lines.
  const auto unsynced = [this](const QString& path, const QString& what, const QString& error) {
    if (!error.isEmpty())
      ReportFileFault(path, what, QStringLiteral("synced to the disk"), error,
                      QStringLiteral("Its lines may be lost to a power cut until it can be synced again."));
  };
  if (m_runLog) unsynced(m_runLog->GetPath(), QStringLiteral("run log"), m_runLog->GetSyncError());
  if (m_successLog) unsynced(m_successLog->GetPath(), QStringLiteral("success log"), m_successLog->GetSyncError());
}

int CZentrova::CHeldJobFile::LineCount() const {
  if (runLog) return runLog->UnwrittenLineCount();
  if (successLog) return successLog->UnwrittenLineCount();
  return journal ? journal->UnwrittenLineCount() : 0;
}

bool CZentrova::CHeldJobFile::Flush() {
  if (runLog) return runLog->Flush();
  if (successLog) return successLog->Flush();
  return !journal || journal->Flush();
}

int CZentrova::GetHeldLineCount() const {
  int count = 0;
  for (const CHeldJobFile& held : m_heldFiles) count += held.LineCount();
  return count;
}

bool CZentrova::RetryUnwrittenFiles() {
  bool left = false;
  const auto settle = [&](bool written, const QString& path) {
    if (written) ClearFileFault(path);
    else left = true;
  };
  // An earlier job's files first: their lines were logged before the current job's.
  for (auto it = m_heldFiles.begin(); it != m_heldFiles.end();) {
    if (it->Flush()) {
      const QString path = it->path;
      it = m_heldFiles.erase(it);
      ClearFileFault(path);
    } else {
      left = true;
      ++it;
    }
  }
  if (m_runLog && m_runLog->HasUnwrittenLines()) settle(m_runLog->Flush(), m_runLog->GetPath());
  if (m_successLog && m_successLog->HasUnwrittenLines()) settle(m_successLog->Flush(), m_successLog->GetPath());
  // A log that could not be synced is synced again (by its thread); its fault goes once a
  // sync went well and no line waits.
  const auto resync = [&](auto* log) {
    if (!log || log->HasUnwrittenLines() || !HasFileFault(log->GetPath())) return;
    if (log->GetSyncError().isEmpty()) return ClearFileFault(log->GetPath());
    log->RetrySync();
    left = true;
  };
  resync(m_runLog.get());
  resync(m_successLog.get());
  if (m_duplicateChecker && HasFileFault(m_duplicateChecker->GetMapPath())) {
    m_mapSaveTimer.stop();
    settle(m_duplicateChecker->Save(), m_duplicateChecker->GetMapPath());
  }
  if (m_printJournal && m_printJournal->HasUnwrittenLines()) settle(m_printJournal->Flush(), m_printJournal->GetPath());
  // Notes that could not be synced are synced again (the result comes from the journal).
  if (m_printJournal && m_journalSyncFailed) {
    m_printJournal->RetrySync();
    left = true;
  }
  // A journal that refused a record keeps its fault until the next record is noted.
  if (!left) m_writeRetryTimer.stop();
  return !left;
}

void CZentrova::ReleaseJobFiles(bool final) {
  RetryUnwrittenFiles();
  // The map's marks first: the notes waiting for them are closed in the journal before
  // it is settled.
  SettleProcessedRecordMap();
  SettlePrintJournal();
  m_mapSaveTimer.stop();
  // The files that still hold lines are kept (not at the end of the program): the
  // retries write their lines once there is room, and their faults stay raised.
  std::vector<CHeldJobFile> files;
  if (m_runLog && m_runLog->HasUnwrittenLines())
    files.push_back({QStringLiteral("run log"), m_runLog->GetPath(), std::move(m_runLog), nullptr, nullptr});
  if (m_successLog && m_successLog->HasUnwrittenLines())
    files.push_back({QStringLiteral("success log"), m_successLog->GetPath(), nullptr, std::move(m_successLog), nullptr});
  if (m_printJournal && m_printJournal->HasUnwrittenLines())
    files.push_back({QStringLiteral("print journal"), m_printJournal->GetPath(), nullptr, nullptr, std::move(m_printJournal)});
  for (CHeldJobFile& held : files) m_heldFiles.push_back(std::move(held));
  QStringList heldPaths;
  for (const CHeldJobFile& held : m_heldFiles) heldPaths << held.path;
  if (final && !m_heldFiles.empty()) {
    QString text;
    for (const CHeldJobFile& held : m_heldFiles) {
      QString line;
      FormatString(line, "The %s \"%s\" could not take %d lines before the program ended; they are lost.", held.what,
                   ZvQuotedText(held.path), held.LineCount());
      ZvTracef(ZV_TRACE_ERROR, "%s", U8(line).constData());
      text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + line;
    }
    ZvMessageBox(text, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    m_heldFiles.clear();
    heldPaths.clear();
  } else if (!m_heldFiles.empty()) {
    ZvTracef(ZV_TRACE_ERROR, "%d lines of the earlier job's logs wait for room; they are written when there is.",
             GetHeldLineCount());
  }
  // Faults and their texts not shown yet stay for the files kept.
  QStringList notShown;
  for (const QString& text : m_fileFaultsNotShown)
    for (const QString& path : heldPaths)
      if (text.contains(QLatin1Char('"') + ZvQuotedText(path) + QLatin1Char('"'))) {
        notShown << text;
        break;
      }
  m_fileFaultsNotShown = notShown;
  QStringList faults;
  for (const QString& path : m_faultFiles)
    if (heldPaths.contains(path)) faults << path;
  m_faultFiles = faults;
  if (m_heldFiles.empty()) m_writeRetryTimer.stop();
  m_duplicateChecker.reset();  // saves the map (a failure is traced)
  m_printJournal.reset();
  m_successLog.reset();
  m_runLog.reset();
}

void CZentrova::DeletePieces(std::list<CPiece*>& pieces) {
  while (!pieces.empty()) {
    CloseUnsentNote(pieces.front());
    delete pieces.front();
    pieces.pop_front();
  }
}

void CZentrova::ClearAll(bool final) {
  ZvTracef(ZV_TRACE_PRINTER, "Zentrova::ClearAll()");
  IZentrovaRunScreen* screen = ZvRunScreen::Get();
  for (auto& d : m_diverters) {
    if (!d || !d->m_enabled) continue;
    d->Activate(true);
    if ((screen = ZvRunScreen::Get())) screen->ShowDiverterState(d->m_id);
  }
  SetEStopOutputs(false);
  if ((screen = ZvRunScreen::Get())) screen->SetRowCount(0);
  int firstCameraSlot = -1;
  for (int i = 0; i < GetSlotCount(); ++i) {
    if (firstCameraSlot == -1 && IsCameraSlot(i)) firstCameraSlot = i;
    CSlot* slot = m_slots[size_t(i)];
    if (CPiece* piece = slot->m_piece) {
      // A placeholder the previous clear left before the cameras, and no shift has moved
      // since, stands for no piece a sensor saw: it goes without a log line.
      if (firstCameraSlot != -1 && !piece->m_diverted && !piece->m_placeholder) {
        piece->m_removed = true;
        piece->m_removeText = QStringLiteral("Software Cleared");
        LogPiece(piece, i);
      }
      delete piece;
      slot->m_piece = nullptr;
    }
  }
  const bool jamListChanged = !m_jamList.empty();
  DeletePieces(m_jamList);
  DeletePieces(m_zombieList);
  // The recovery dialog follows every change of the jam list; an empty list ends it.
  if (!final && jamListChanged && m_jamRecoveryDialog) m_jamRecoveryDialog->SetPieceCount(0);
  m_tagCounter = 0;
  if (!final) {
    for (int i = 0; i < firstCameraSlot && i < GetSlotCount(); ++i) {
      auto* piece = new CPiece;
      piece->m_placeholder = true;
      piece->m_tag = firstCameraSlot - m_tagCounter;
      ++m_tagCounter;
      m_slots[size_t(i)]->m_piece = piece;
    }
    if ((screen = ZvRunScreen::Get())) screen->SetRowCount(GetSlotCount());
  }
  ZvTracef(ZV_TRACE_INFO, "Clearing camReadQ and targetCycleQ\n");
  ResetCameraQueues();
  if (m_healthMeter) m_healthMeter->Reset();
  CToolErrorRegistry::Get().ResetCounts(true);
  StopPrintingPrinters();
  if (!final) ClearControllers();
  if (m_timing) m_timing->ClearEvents();
}

// --- Diverters and lookups -------------------------------------------------------------------

CDiverter* CZentrova::FindDiverter(int id) const {
  for (const auto& d : m_diverters)
    if (d && d->m_id == id) return d.get();
  return nullptr;
}

CDiverter* CZentrova::GetDiverter(int index) const {
  return index >= 0 && index < kMaxDevices ? m_diverters[size_t(index)].get() : nullptr;
}

void CZentrova::SetDiverterEnabled(int diverterId, bool enabled) {
  if (CDiverter* d = FindDiverter(diverterId)) {
    d->m_enabled = enabled;
    if (!enabled) d->Activate(false);
  }
  ZvRunScreen::SetDiverterEnabled(diverterId, enabled);
}

int CZentrova::GetRecordState(int recordIndex) const {
  return m_duplicateChecker && m_duplicateChecker->IsProcessed(recordIndex) ? 2 : 1;
}

bool CZentrova::IsDuplicateRecord(const CPiece* piece) const { return DuplicateReason(piece) != 0; }

int CZentrova::DuplicateReason(const CPiece* piece) const {
  if (!piece || !piece->m_dataRecord) return 0;
  const int index = piece->m_dataRecord->index;
  if (m_duplicateChecker && m_duplicateChecker->IsProcessed(index)) return 1;
  for (CSlot* slot : m_slots) {
    const CPiece* other = slot->m_piece;
    if (other && other != piece && other->m_dataRecord && other->m_dataRecord->index == index) return 1;
  }
  // A record handed to a printer for a piece that was never logged may be on paper; one
  // noted before the machine restarted may have been; one noted for another piece not
  // logged yet may still go to a printer.
  if (m_printJournal && index >= 0) {
    CPrintJournal::CNotes notes = m_printJournal->GetNotes(index);
    if (piece->m_journalIndex == index) --(piece->m_journalHanded ? notes.handed : notes.noted);
    if (notes.handed > 0) return 2;
    if (notes.unsure > 0) return 3;
    if (notes.noted > 0) return 4;
  }
  return 0;
}

// --- E-stop ----------------------------------------------------------------------------------

void CZentrova::EStop(const QString& text, bool clearAll, quint32 printersToPurge) {
  ZvTracef(ZV_TRACE_ERROR, "############## E-STOP! #########################################################");
  if (m_estopActive) {
    // The first E-stop's text is the one the operator sees; the options of the later
    // ones are kept, so that a clear or a purge they need is still done after the
    // acknowledgement instead of being lost.
    m_clearAllAfterEStop = m_clearAllAfterEStop || clearAll;
    m_printersToPurge |= printersToPurge;
    ZvTracef(ZV_TRACE_ERROR, "EStop while another is pending: %s", U8(text).constData());
    return;
  }
  m_estopActive = true;
  m_clearAllAfterEStop = clearAll;
  m_printersToPurge = printersToPurge;
  m_estopMessage = text;
  ZvTracef(ZV_TRACE_ERROR, "EStop: %s", U8(text).constData());
  m_estopTimer.start(0);
}

void CZentrova::OnEStopAckTimer() {
  m_estopTimer.stop();
  SetEStopOutputs(true);
  if (m_estopOutputsOn) m_estopOutputsReason = m_estopMessage;
  QString shown;  // the text of the box the operator answered
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Invalidate();
  if (m_stopEvents) {
    // The pending stop events are this E-stop's own; E-stops raised while the operator
    // answers make none of their own.
    const std::unique_ptr<CEStopEvents> events = std::move(m_stopEvents);
    if (events->kind == CEStopEvents::kJam) {
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->FitGridColumns();
      if (!m_jamRecoveryDialog) m_jamRecoveryDialog = CreateJamRecoveryDialog();
      if (!m_jamRecoveryDialog) {
        // No dialog can be shown: the operator acknowledges the jam and the recovery
        // ends at once (the jammed pieces are logged as jammed, the outputs released).
        ZvMessageBox(m_estopMessage, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
        shown = m_estopMessage;
        EndJamRecovery();
      }
      // With the dialog the E-stop outputs stay on until the recovery ends.
    } else {
      // The operator sees every event and may ignore repeating ones; the outputs are
      // released when the dialog returns, whichever way it was closed.
      const ToolStopEventsDialog& dialog = ToolStopDialog();
      if (dialog) {
        dialog(events->toolEvents);
      } else {
        ZvMessageBox(m_estopMessage, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
        shown = m_estopMessage;
      }
      SetEStopOutputs(false);
    }
  } else {
    ZvMessageBox(m_estopMessage, QString(), ZV_MB_OK | ZV_MB_ICONWARNING);
    shown = m_estopMessage;
    SetEStopOutputs(false);
  }
  // A box the operator answered: the refusals it showed are acknowledged. One closed
  // because the program is told to stop was read by nobody: its refusals are noted still.
  if (!shown.isEmpty() && !ZvStopRequested()) AcknowledgeRefusals(shown);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Invalidate();
  m_estopActive = false;
  m_estopMessage.clear();
  if (m_clearAllAfterEStop) {
    m_clearAllAfterEStop = false;
    m_printersToPurge = 0;
    ClearAll(false);
  } else if (m_printersToPurge != 0) {
    const quint32 purge = m_printersToPurge;
    m_printersToPurge = 0;
    for (int j = 0; j < kMaxDevices; ++j)
      if (purge & (1u << j)) StopPrinter(j);
  }
  if (!m_estopActive && !(m_fileFaultsNotShown.isEmpty() && m_estopTextsNotShown.isEmpty())) {
    const QString text = (m_estopTextsNotShown + m_fileFaultsNotShown).join(QStringLiteral("\n\n"));
    m_estopTextsNotShown.clear();
    m_fileFaultsNotShown.clear();
    EStop(text, false, 0);
  }
  // Tool stop events raised while the operator answered (the line's reads go on while a
  // dialog is open) found an E-stop pending and started none: they stop the line now,
  // instead of lying pending and swallowing every later stop event.
  if (m_stopEvents && !m_estopActive)
    EStop(QString::asprintf("ToolStatus CheckPiece: %u tools have errors\n", unsigned(m_stopEvents->toolEvents.size())),
          false, 0);
  if (!ZvStopRequested()) RaiseRefusalsNotShown();
}

// --- Refusals not acknowledged yet -------------------------------------------------------------

void CZentrova::TakeRefusalNotice(const CRefusalNotice& notice) {
  if (!notice.IsPending()) return;
  for (CRefusalNotice& held : m_refusalNotices)
    if (held.GetPath() == notice.GetPath()) {
      held = notice;
      return;
    }
  m_refusalNotices.push_back(notice);
}

void CZentrova::AcknowledgeRefusals(const QString& shown) {
  const QStringList paragraphs = shown.split(QStringLiteral("\n\n"));
  for (auto it = m_refusalNotices.begin(); it != m_refusalNotices.end();) {
    bool all = true;
    for (const QString& text : it->GetTexts()) all = all && paragraphs.contains(text);
    if (!all) {
      ++it;
      continue;
    }
    // Once removed, no later start makes the stop again; one that cannot be removed is
    // made again at the next start.
    QString why;
    if (it->Remove(&why))
      ZvTracef(ZV_TRACE_INFO, "The refusal noted in \"%s\" was acknowledged.", ZvTraceText(it->GetPath()).constData());
    else
      ZvTracef(ZV_TRACE_ERROR, "The refusal noted in \"%s\" was acknowledged, but its note cannot be removed: %s",
               ZvTraceText(it->GetPath()).constData(), U8(why).constData());
    it = m_refusalNotices.erase(it);
  }
}

void CZentrova::RaiseRefusalsNotShown() {
  for (const CRefusalNotice& notice : m_refusalNotices) EStopShown(notice.GetText(), m_estopTextsNotShown);
}

void CZentrova::SetEStopOutputs(bool on) {
  if (!on) m_estopOutputsReason.clear();
  CIoController* controller = GetController(0);
  if (!controller) return;
  for (int output : m_estopOutputs)
    if (output != 0) controller->SetOutputLevel(output, on ? 0 : 1);
  m_estopOutputsOn = on;
}

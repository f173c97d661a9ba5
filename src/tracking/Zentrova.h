#pragma once
// The tracking engine: one object on the UI thread that follows every piece of the line
// from slot to slot, holds the line's configuration (Settings.ini, IoSetup.ini), its
// slots, cameras, controllers and diverters, and writes the per-job run and success
// logs. Reached everywhere through CZentrova::Get() (null when there is none).
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "Diverter.h"
#include "HealthMeter.h"
#include "IoController.h"
#include "IoSetup.h"
#include "MissedRecordReport.h"
#include "Piece.h"
#include "RefusalNotice.h"
#include "Slot.h"
#include "ToolStatus.h"
#include "ZentrovaHost.h"
#include "core/Utilities.h"

class CLog;
class CSuccessLog;
class CPrintJournal;
class CTavrinPrinter;
class CRecordSource;
class CDuplicateChecker;
class IRecordReader;
class CDataFileSettings;
class IZentrovaHost;
class COutputChecker;
class CTimingHistory;

// One trigger of a camera, waiting for its read. The piece is named by its id, never by
// its address: a late read must not reach a new piece that reuses a deleted one's memory.
struct CCameraTrigger {
  int sequenceNumber = 0;  // 0: first of a sequence, or made for a read that brings its own
  int interval = 0;        // controller ticks since the camera's previous trigger
  std::uint64_t pieceId = 0;  // 0: no piece was in the camera's slot
};

// One "Controller %d" section of Settings.ini.
struct CControllerEntry {
  QString interfaceText;  // "serial", "tcpip" or empty
  QString tcpAddress;
  int serialPort = 0;
  int baudRate = 0;
  quint32 invertMask = 0;
  quint32 polarityMask = 0;
};

// One "Jam Detect %d" section of IoSetup.ini as the engine remembers it.
struct CJamDetectEntry {
  int id = 0;
  QString message;
};

// The pending stop events of an E-stop: kind 1 are the tool stop events of a camera
// read, kind 3 a jam. At most one exists at a time; the E-stop acknowledgement ends it.
struct CEStopEvents {
  static constexpr int kToolStops = 1;
  static constexpr int kJam = 3;
  int kind = 0;
  // The tool stop events of kind 1, in the order they occurred.
  std::vector<CToolStopEvent> toolEvents;
};

// The dialogs that take the controllers' replies while they are open: the I/O test
// dialog (versions and encoder counts) and the controller information dialog
// (versions). Each sets itself on the engine while open and clears itself when closed.
class IControllerReplyDialog {
 public:
  virtual ~IControllerReplyDialog() = default;
  virtual void OnVersionReply(int controllerIndex, quint32 firmwareVersion) = 0;
  virtual void OnCpldVersionReply(int controllerIndex, int cpldVersion) = 0;
  virtual void OnEncoderCountReply(bool encoder1Running, qint32 count1, int inCycle1, bool encoder2Running,
                                   qint32 count2, int inCycle2) {}
};

// The modeless jam recovery dialog as the engine sees it. The engine creates it through
// the installed factory when a jam E-stop is acknowledged and tells it the jam list's
// length whenever the list changes; a length of 0 ends it as its OK does. When it goes
// away it calls CZentrova::OnJamRecoveryDialogGone.
class IJamRecoveryDialog {
 public:
  virtual ~IJamRecoveryDialog() = default;
  virtual void SetPieceCount(int count) = 0;
};

class CZentrova : public QObject, public IIoControllerEngine, public IPrinterEvents {
  Q_OBJECT
 public:
  static constexpr int kMaxCameras = 12;
  static constexpr int kMaxDevices = 8;
  static constexpr int kMaxEStopOutputs = 15;
  static constexpr int kMaxJamDetects = 16;
  // Largest "Num Slots" taken; a larger value is limited to it (with a trace line).
  static constexpr int kMaxSlots = 1000;
  // Timer ids, as the timer table of the engine names them.
  enum : int {
    kTimerControllerSetup = 100,  // + controller index
    kTimerEStopAck = 201,
    kTimerCameraChange = 212,
    kTimerPing = 213,
    kTimerZombie = 214,
  };

  struct CLogSettings {
    bool appendMode = true;
    QString machineId = QStringLiteral("<Machine-Id>");
    QString operatorName = QStringLiteral("<None>");
    QString folder;
    QString dateFormat = QStringLiteral("%m%d%y");
    QString timeFormat = QStringLiteral("%H%M%S");
  };
  struct CDebugSettings {
    bool enabled = true;
    bool showTimestamps = true;
    QString filename;
    QString folder;
    unsigned mask = 0xFFFFFFFFu;
  };
  struct CSelectiveInsertingSettings {
    bool enabled = false;
    int cameraIndex = 0;
    int cycleOffset = 1;
    int targetTick = 90;
    int maxTick = 325;
    bool sendAck = false;
    bool verifyAck = false;
    bool send0s = true;
    bool testMode = false;
    std::array<int, 6> rawSequence{};
    std::array<int, 25> feederNums{};
    int feederCount = 0;
    std::array<std::pair<quint32, quint32>, 25> feederReassigns{};
  };
  struct COutputTrackerSettings {
    bool enabled = false;
    int sensor1Id = 0;
    int sensor2Id = 0;
    double variance = 0.5;
    int clearTimeout = 10;
    bool useStopwatch = false;
  };

  // Builds the empty engine and publishes it. host (not owned) may be null.
  explicit CZentrova(bool sequentialRecordMode, IZentrovaHost* host = nullptr, QObject* parent = nullptr);
  ~CZentrova() override;

  static CZentrova* Get() { return s_engine; }

  // Window creation: loads the line files (writing missing ones from their templates,
  // with one message), builds slots, trace, run log and devices. 0, or -1 on failure.
  int OnCreate();
  bool IsCreated() const { return m_created; }
  void OnDestroy();
  void ReleaseOutputs();

  // Job and operator. savedUnderNewName: the job document was just saved under this path
  // (Save As), so the clear that the rebinding brings is told as that save's.
  void SetJob(const QString& jobPath, bool savedUnderNewName = false);
  void SetOperator(const QString& name);
  void SetReadsEnabled(bool enabled) { m_readsEnabled = enabled; }
  bool GetReadsEnabled() const { return m_readsEnabled; }
  const QString& GetJobPath() const { return m_jobPath; }
  // Whether the job is ready to run (the application's run state); stored only.
  void SetReadyToRun(bool ready) { m_readyToRun = ready; }
  bool IsReadyToRun() const { return m_readyToRun; }

  // Data file.
  bool IsDataFilePresent() const;
  void OnDataFileChanged();
  void OnDataFileLost();
  void OnLocalDataFileOpened();
  void OpenProcessedRecordMap();
  void SetDataFileSettings(const CDataFileSettings& settings);

  // Camera table (index = camera number - 1).
  void SetCameraConnected(int cameraIndex, bool connected, bool external);
  void RemoveCamera(int cameraIndex);
  int GetCameraSlot(int cameraIndex) const;
  void SetCameraSlot(int cameraIndex, int slotIndex);
  int GetCameraTriggerDelay(int cameraIndex) const;
  void SetCameraTriggerDelay(int cameraIndex, int value);
  int GetFirstCameraInUse() const;
  bool IsCameraSlot(int slotIndex) const;
  bool NoCameraConnected() const;
  void RefreshDisplaysSoon();
  bool IsCameraConnected(int cameraIndex) const { return ValidCamera(cameraIndex) && m_cameras[size_t(cameraIndex)].connected; }
  bool IsCameraInUse(int cameraIndex) const { return ValidCamera(cameraIndex) && m_cameras[size_t(cameraIndex)].inUse; }
  bool IsCameraExternal(int cameraIndex) const { return ValidCamera(cameraIndex) && m_cameras[size_t(cameraIndex)].external; }
  // The slot held in the camera entry (-1 until known), without the file fallback.
  int GetCameraEntrySlot(int cameraIndex) const { return ValidCamera(cameraIndex) ? m_cameras[size_t(cameraIndex)].slot : -1; }
  int GetCameraTriggerId(int cameraIndex) const { return ValidCamera(cameraIndex) ? m_cameras[size_t(cameraIndex)].triggerId : 0; }

  // Slots.
  int GetSlotCount() const { return int(m_slots.size()); }
  CSlot* GetSlot(int slotIndex) const;
  CPiece* GetSlotPiece(int slotIndex) const;
  CPiece** GetSlotPieceRef(int slotIndex);
  void SetSlotPiece(int slotIndex, CPiece* piece);

  // Pieces.
  std::uint32_t GetPieceColor(CPiece* piece) const;
  QString GetPieceName(const CPiece* piece) const;
  // A key, read or piece name (8-bit text) as the operator reads it inside a text of the
  // program's own (an E-stop's): the loaded data file's characters (a 1252 file's 0x80 is
  // the euro sign), its line ends and invisible characters written out (ZvQuotedText).
  static QString QuotedName(const QString& name);
  // The same as a trace line takes it (a record's text, a key, a read): the loaded data
  // file's characters, escaped where they are controls or invisible (ZvTraceText).
  static QByteArray TracedName(const QString& name);
  QString GetRecordColumnText(int column, const DataRecord* record) const;
  QString GetPieceColumnText(int column, const CPiece* piece) const;
  int GetRecordNumber(const DataRecord* record) const;
  int GetPieceRecordNumber(const CPiece* piece) const;
  void LogPiece(CPiece* piece, int slotIndex);
  void ClearAll(bool final);

  // Line configuration.
  bool LoadLineSettings();
  void WriteDefaultSettingsIni();
  void WriteDefaultIoSetupIni();
  void LoadSlots();
  // Writes every slot's keys to its "Slot %d" section of Settings.ini in one replacement
  // of the file; false (traced) when the file could not be written.
  bool SaveSlots();
  CDiverter* FindDiverter(int id) const;
  CDiverter* GetDiverter(int index) const;
  void SetDiverterEnabled(int diverterId, bool enabled);
  bool IsLocalRecordSource() const { return m_recordLocation == 0; }
  int GetRecordState(int recordIndex) const;
  bool IsDuplicateRecord(const CPiece* piece) const;

  // Devices.
  void LoadLineDevices();
  void CreateControllerConnection(int index);
  void SetupController(int index) { SendControllerSetup(index); }
  void SendControllerSetup(int index);
  int ReadTriggerDelay(int cameraIndex) const;
  bool WriteTriggerDelay(int cameraIndex, int value);
  CIoController* GetController(int index) const;
  int GetControllerCount() const;
  bool IsControllerConnected(int index) const;
  int GetControllerLinkKind(int index) const;
  unsigned GetRequiredFirmwareVersion() const;
  void ClearControllers();
  int PingControllers();

  // Printers and zombies.
  CTavrinPrinter* GetPrinter(int index) const;
  CTavrinPrinter* FindPrinter(int id) const;
  void SendRecordToPrinter(CPiece* piece, int printerIndex);
  void SendBlankToPrinter(CPiece* piece, int printerIndex);
  void HandlePrintAck(int printerIndex, int tag, bool printed);
  void ResendToPrinter(int printerIndex);
  void StopPrinter(int printerIndex);
  void StartStopPrinters(bool start);
  int GetPrinterQueueLength(int printerId) const;
  void SetPrinterEnabled(int printerId, bool enabled);
  // Stops every enabled printer that prints, so that it drops its queue (a clear).
  void StopPrintingPrinters();
  // Printer events (IPrinterEvents).
  void OnPrinterConnected(int printerId) override;
  void OnPrinterDisconnected(int printerId) override;
  void OnPrinterStatus(int printerId, int printing) override;
  void OnPrintAck(int printerId, int tag) override;
  void OnPrintNak(int printerId, int tag) override;
  void OnPrinterError(int printerId, int code) override;
  void OnPrinterQueueOverflow(int printerId, int queueLength, int maximum) override;
  void OnPrinterLinkFault(int printerId, const QString& why) override;
  // The zombie list, newest first: a piece that left the slots with its work not done
  // goes to the front (and the zombie timeout starts again); the timeout clears it.
  const std::list<CPiece*>& GetZombieList() const { return m_zombieList; }
  void PutOnZombieList(CPiece* piece);
  void OnZombieTimeout();

  // E-stop.
  void EStop(const QString& text, bool clearAll, quint32 printersToPurge);
  void SetEStopOutputs(bool on);
  bool IsEStopActive() const { return m_estopActive; }
  // A change of the cameras is waiting for its timer (which clears the line).
  bool IsCameraChangePending() const { return m_cameraChangeTimer.isActive(); }
  bool AreEStopOutputsOn() const { return m_estopOutputsOn; }
  const QString& GetEStopMessage() const { return m_estopMessage; }
  // The reason of the E-stop the line stands in: the pending one's text, else the text
  // of the E-stop whose outputs are still on (a jam keeps them on through its recovery
  // dialog after the E-stop itself is answered). Empty when the stop has no reason.
  const QString& GetEStopReason() const { return m_estopActive ? m_estopMessage : m_estopOutputsReason; }

  // Controller events (IIoControllerEngine).
  void OnControllerMessage(int controllerIndex, const CIoMessage& msg) override;
  void OnControllerConnection(int controllerIndex, bool connected) override;
  void OnPingTimeout(int controllerIndex) override;
  void OnSerialInterfaceError(const QString& errorText) override;
  void OnRestartUnanswered(int controllerIndex) override;
  void OnControllerLinkFault(int controllerIndex, const QString& why) override;
  void OnControllerPingLost(int controllerIndex);

  // Settings as loaded.
  const CLogSettings& GetLogSettings() const { return m_log; }
  const CDebugSettings& GetDebugSettings() const { return m_debug; }
  const CSelectiveInsertingSettings& GetSelectiveInserting() const { return m_selIns; }
  const COutputTrackerSettings& GetOutputTrackerSettings() const { return m_outputTracker; }
  const CControllerEntry& GetControllerEntry(int index) const { return m_controllerEntries[size_t(index)]; }
  const CJamDetectEntry& GetJamDetectEntry(int index) const { return m_jamDetects[size_t(index)]; }
  const std::array<int, kMaxEStopOutputs>& GetEStopOutputList() const { return m_estopOutputs; }
  int GetAutoPrintMode() const { return m_autoPrintMode; }
  double GetCamReadVariance() const { return m_camReadVariance; }
  int GetPingPeriod() const { return m_pingPeriod; }
  int GetMaxCamReadQueue() const { return m_maxCamReadQueue; }
  int GetMaxCamTriggerQueue() const { return m_maxCamTriggerQueue; }
  int GetSequentialIncrement() const { return m_sequentialIncrement; }
  bool GetAllowJamRecovery() const { return m_allowJamRecovery; }
  bool GetShowZombies() const { return m_showZombies; }
  int GetZombieTimeout() const { return m_zombieTimeout; }
  bool GetPassiveMode() const { return m_passiveMode; }
  bool GetAllowPrintPends() const { return m_allowPrintPends; }
  int GetRecordLocation() const { return m_recordLocation; }
  bool GetClearOutputButton() const { return m_clearOutputButton; }
  QList<int> GetExcludeIds() const { return m_excludeIds; }
  CHealthMeter* GetHealthMeter() const { return m_healthMeter.get(); }
  CLog* GetRunLog() const { return m_runLog.get(); }
  CSuccessLog* GetSuccessLog() const { return m_successLog.get(); }
  const QString& GetSettingsPath() const { return m_settingsPath; }
  const QString& GetIoSetupPath() const { return m_ioSetupPath; }
  const QString& GetProgramFolder() const { return m_programFolder; }
  bool IsSequentialRecordMode() const { return m_sequentialRecordMode; }
  int GetTagCounter() const { return m_tagCounter; }
  bool IsTimerActive(int id) const;

  // --- Controller events, E-stop acknowledgement and timers --------------------------
  // Runs what the expiry of the engine timer with that id runs.
  void OnTimer(int timerId);
  bool OnSensorTriggered(int controllerIndex, const CIoMessage& msg, int sensorId, int tick);
  int QueryEncoders();
  // Link rates of the 8 controllers since the last call (-1: no controller); resets them.
  void TakeControllerByteCounts(int* counts);
  // The line's timing (controller events and slot phase fractions) that the timing dialog
  // shows; made when the engine's window is created, null before.
  CTimingHistory* GetTimingHistory() const { return m_timing.get(); }
  void SetIoTestDialog(IControllerReplyDialog* dialog) { m_ioTestDialog = dialog; }
  void SetControllerInfoDialog(IControllerReplyDialog* dialog) { m_controllerInfoDialog = dialog; }
  IControllerReplyDialog* GetIoTestDialog() const { return m_ioTestDialog; }
  IControllerReplyDialog* GetControllerInfoDialog() const { return m_controllerInfoDialog; }
  // A camera trigger output fired for camera cameraIndex (message 0x2008).
  void OnCameraTrigger(int cameraIndex, int tick, int triggerCount);
  const CEStopEvents* GetPendingStopEvents() const { return m_stopEvents.get(); }
  // Messages refused before any handling: an impossible controller index, or a
  // controller that does not exist or is not connected.
  int GetRejectedMessageCount() const { return m_rejectedMessages; }
  // Message ids below 0x1000 that the engine does not know.
  int GetUnrecognizedMessageCount() const { return m_unrecognizedMessages; }
  long long GetSensorEventCount() const { return m_sensorEventCount; }
  // Makes the jam recovery dialog (null: none can be shown; the jam is then
  // acknowledged in a message box and the recovery ends at once).
  using JamRecoveryDialogFactory = std::function<IJamRecoveryDialog*(CZentrova&)>;
  static void SetJamRecoveryDialogFactory(JamRecoveryDialogFactory factory);
  void OnJamRecoveryDialogGone() { m_jamRecoveryDialog = nullptr; }
  // Shows the tool stop events of an E-stop (modal) and sets the ignore flag of each event
  // the operator ticked; the E-stop outputs stay on until it returns. Without one the
  // E-stop's text is shown in a message box.
  using ToolStopEventsDialog = std::function<void(std::vector<CToolStopEvent>& events)>;
  static void SetToolStopEventsDialog(ToolStopEventsDialog dialog);
  // The operator's corrections of a piece's reads (an edited copy of its tool status):
  // the piece, found again by its id, loses its invalid-record and duplicate flags, takes
  // the edited reads and is checked again. False, with a trace line, when the piece has
  // left the line or been sent to a printer since the copy was made.
  bool ApplyPieceEdits(std::uint64_t pieceId, const CToolStatus& edited);
  IJamRecoveryDialog* GetJamRecoveryDialog() const { return m_jamRecoveryDialog; }

  // --- Piece cycle ----------------------------------------------------------------------
  void ProcessSensorEvent(int sensorId, int tick);
  bool CheckLineReady();
  // The rate traced for a new piece: 3600 / seconds since the previous one, truncated.
  static int PiecesPerHour(double elapsedSeconds);

  // Sends the print command to printer index printerIndex (automatic print modes).
  void SendPrintCommand(int printerIndex);


  // --- Records: requests and answers, the processed-record map, missed records --------
  // Asks the record source for the piece's record by its key (or, for a piece with a
  // sequential-record marker, by the next sequential index).
  void RequestPieceRecord(CPiece* piece, int tag, const QString& key);
  // Every record or failed lookup of the record source (the engine takes it).
  void HandleDataRecord(std::unique_ptr<DataRecord> record);
  bool RequestRecordByIndex(int tag, int recordIndex);
  // "Missed Records...": the report of the records not processed yet.
  void ReportMissedRecords();
  // The record's line of the missed-record report, written to the report (no line for
  // the header record).
  void WriteProcessedRecordLine(const DataRecord* record, CMissedRecordReport* report);
  int RecordIndexToNumber(int recordIndex) const;
  void SetNextSequentialRecord(int recordIndex) { m_nextSequentialRecord = recordIndex; }
  int GetNextSequentialRecord() const { return m_nextSequentialRecord; }
  CRecordSource* GetRecordSource() const { return m_recordSource.get(); }
  CDuplicateChecker* GetDuplicateChecker() const { return m_duplicateChecker.get(); }
  // How records become report lines now (column bindings, header record).
  CRecordLineFormat GetRecordLineFormat() const;
  // A reader of the local data file for the report's worker; null without one.
  std::unique_ptr<IRecordReader> CreateRecordReader();
  // The record source learnt of records up to count - 1: the map makes room for them.
  void OnRecordCountGrown(int count);
  // Marks are written to the map file this long after the last unsaved one, so that a
  // crash loses at most that much; the map is written in full when it is deleted.
  static constexpr int kMapSaveDelayMs = 1000;
  void SaveProcessedRecordMap();
  // The map's marks reached the disk (the journal notes of their records are closed), or
  // a sync of the map failed (error: the line stops naming the map, which is written anew
  // by the retries).
  void OnProcessedRecordMapSynced(const QString& error);
  // The journal of records sent to the printers (null without a job and data file).
  CPrintJournal* GetPrintJournal() const { return m_printJournal.get(); }
  // Prints that went to a printer before their record's journal note was on the disk,
  // since the engine was made.
  qint64 GetPrintsBeforeNoteDurable() const { return m_printsBeforeNoteDurable; }

  // --- Files of the job that cannot be written -------------------------------------
  // A write to one of the job's files (run log, success log, processed-record map, print
  // journal) failed. The first failure of a file raises an E-stop that names it; later
  // ones only trace until the file was written again. What could not be written is kept
  // and written every kWriteRetryMs until the file takes it.
  void OnFileWriteFailed(const QString& path, const QString& what, const QString& reason);
  // The same for any failure of the file (done: "written", "synced to the disk"), with
  // what follows from it for the line.
  void ReportFileFault(const QString& path, const QString& what, const QString& done, const QString& reason,
                       const QString& consequence);
  static constexpr int kWriteRetryMs = 1000;
  // Writes what the job's files could not take yet; true when nothing is left.
  bool RetryUnwrittenFiles();
  bool HasFileFault(const QString& path) const { return m_faultFiles.contains(path); }
  // Lines of an earlier job's logs and journal that wait for room (the job changed while
  // they could not be written); they are written by the same retries.
  int GetHeldLineCount() const;

  // --- Clearing and jam recovery --------------------------------------------------------
  void ClearSelected(int count, const int* rows);
  bool AddToJamList(CPiece* piece, int slotIndex);
  CPiece* TakeFromJamList();
  void ResumeAfterJam();
  void DeleteJamListPieces(int count, const int* positions);
  void EndJamRecovery();
  bool IsJamRecoveryInProgress() const { return m_jamRecoveryInProgress; }
  const std::list<CPiece*>& GetJamList() const { return m_jamList; }

  // --- Camera triggers and reads, selective inserting, output checker -----------------
  // A camera read prepared by the tool-error registry (CToolErrorRegistry::SubmitRead).
  void OnCameraRead(const CCameraRead& read);
  // Pairs the camera's oldest read with its oldest trigger; the text says what happened
  // (empty when no read waits).
  QString ReconcileCameraRead(int cameraIndex);
  // Applies the read (or, without one, re-checks the piece); returns the stop text.
  QString ApplyCameraRead(CPiece* piece, int cameraIndex, CPiece* nextPiece, const CCameraRead* read, int cameraSlot);
  void LogPassiveRead(const CCameraRead& read);
  void TriggerCameraManually(int cameraIndex);
  void SendSelectiveInsert(CPiece* piece);
  static int FeederCharToValue(char c);
  static char FeederValueToChar(int value);
  const std::deque<CCameraTrigger>& GetTriggerQueue(int cameraIndex) const { return m_triggerQueues[size_t(cameraIndex)]; }
  const std::deque<CCameraRead>& GetReadQueue(int cameraIndex) const { return m_readQueues[size_t(cameraIndex)]; }
  // The piece with that id in the slots from firstSlot on, or on the zombie list.
  CPiece* FindPieceById(std::uint64_t id, int firstSlot, int* slotIndex, bool* onZombieList);
  IZentrovaHost* GetHost() const { return m_host; }
  // Null unless [Output Tracker] is enabled.
  COutputChecker* GetOutputChecker() const { return m_outputChecker.get(); }
  // -------------------------------------------------------------------------------------

 private:
  // Every camera's queues emptied and its sequences restarted.
  void ResetCameraQueues();
  void ResetTriggerSequence(int cameraIndex);
  std::array<std::deque<CCameraTrigger>, kMaxCameras> m_triggerQueues;
  std::array<bool, kMaxCameras> m_triggerSequenceStarted{};
  std::array<bool, kMaxCameras> m_readSequenceStarted{};
  std::unique_ptr<COutputChecker> m_outputChecker;
  std::unique_ptr<CTimingHistory> m_timing;

  IJamRecoveryDialog* CreateJamRecoveryDialog();
  static ToolStopEventsDialog& ToolStopDialog();
  void ShiftRole(int i, CPiece*& piece);
  void DivertRole(int i, CPiece*& piece);
  void PrintRole(int i, CPiece*& piece);
  void RemoveRole(int i, CPiece*& piece);
  // Takes the piece out of slot i (the slot is left empty) and returns it.
  CPiece* TakeSlotPiece(int i);
  // Marks the piece removed with the text and logs it.
  void RemoveAndLog(CPiece* piece, const QString& removeText, int slotIndex);

  IControllerReplyDialog* m_ioTestDialog = nullptr;
  IControllerReplyDialog* m_controllerInfoDialog = nullptr;
  std::unique_ptr<CEStopEvents> m_stopEvents;
  IJamRecoveryDialog* m_jamRecoveryDialog = nullptr;
  int m_rejectedMessages = 0;
  int m_unrecognizedMessages = 0;
  long long m_sensorEventCount = 0;

  struct CCameraEntry {
    bool inUse = false;
    bool external = false;
    bool connected = false;
    int slot = -1;
    int triggerId = 0;
    // The slot of this job camera changed since the line was last cleared for a camera.
    bool slotChanged = false;
  };
  static bool ValidCamera(int index) { return index >= 0 && index < kMaxCameras; }
  void StartCameraChangeTimer();
  void OnCameraChangeTimer();
  // Tells the operator in the Log window (and the trace) why the line is being cleared:
  // "The line was cleared because " and the causes; nothing when there are none.
  void TellLineCleared(const QStringList& causes);
  void OnEStopAckTimer();
  // An E-stop whose text the operator must read even when another one is pending (a job
  // file that cannot be read or written): the pending one's box takes it when it is not
  // shown yet; otherwise it is kept in notShown and shown in an E-stop of its own after
  // the acknowledgement. Each paragraph (texts are joined by a blank line) once: one that
  // the pending box shows or that waits for a box already is left out.
  void EStopShown(const QString& text, QStringList& notShown);
  void OnControllerSetupTimer(int index);
  void WriteDefaultFile(const QString& path, const QString& resource);
  void DeletePieces(std::list<CPiece*>& pieces);
  // 0: not a duplicate; 1: processed already or on another piece of the line; 2: handed
  // to a printer for a piece that was never logged (before a stop of the program, or a
  // piece taken off the line unlogged); 3: noted for a piece that was never logged before
  // the machine restarted (or in an earlier version's journal), which may have been
  // handed to a printer; 4: noted for another piece not logged yet, not handed over.
  int DuplicateReason(const CPiece* piece) const;
  // Notes the piece's record in the print journal before it goes to the printer (unless
  // it was noted when the piece got it); false (with the E-stop of the journal) when it
  // could not be noted.
  bool NoteRecordSent(CPiece* piece);
  // Just before the piece's noted record goes to printer j: the hand-over is written in
  // the journal (once; the record goes at once, whether its note is on the disk yet or
  // not, and is counted when it is not). False (the piece failed for the journal, with
  // its E-stop) when it could not be written: the record must not go.
  bool HandOverRecord(CPiece* piece, int j);
  // A print of the piece's record goes to printer j: counted when its note is not on the
  // disk yet.
  void CountPrintBeforeNoteDurable(CPiece* piece, int j);
  // The piece has its record: on a line that prints, the record is noted now, so that the
  // note's sync runs while the piece travels to its printer.
  void NoteRecordAhead(CPiece* piece);
  // The piece goes without a log line or takes another record: the note of a record that
  // was never handed to a printer is closed.
  void CloseUnsentNote(CPiece* piece);
  // Closes the piece's note as its hand-over tells (after its log line).
  void CloseJournalNote(CPiece* piece);
  // Closes the journal notes of good pieces whose marks are on the disk now.
  void CloseNotesOfDurableMarks();
  // Before the map goes: its marks are made durable here and the notes that waited for
  // them are closed (where they cannot be, the notes stay open: their records stay in the
  // journal, which keeps them from being printed again).
  void SettleProcessedRecordMap();
  // A sync of the print journal failed (error: the line stops naming the journal), or one
  // succeeded after a failure (the stop's fault is cleared once every note is on the disk).
  void OnPrintJournalSynced(const QString& error);
  // Before the print journal goes: no more news of its syncs; the notes of records the
  // pieces never handed to a printer are closed in it, and the pieces take their notes
  // in the next journal. (The journal syncs what it noted as it goes.)
  void SettlePrintJournal();
  // A refusal of the job's map or journal that the operator has not acknowledged yet:
  // kept until a stop that showed its texts is acknowledged.
  void TakeRefusalNotice(const CRefusalNotice& notice);
  // The operator acknowledged a box that showed the text: the notes of the refusals it
  // held go.
  void AcknowledgeRefusals(const QString& shown);
  // Refusals neither acknowledged nor waiting in a box (the box of their stop showed the
  // tool stop events instead) stop the line again.
  void RaiseRefusalsNotShown();
  // Raises the E-stops of the log files that hold lines they could not write.
  void CheckLogFiles();
  // Stops the line, naming the folder, when the folder of the job's files or of its logs
  // cannot be written; true when the logs' folder cannot.
  bool CheckJobFolders(const QString& jobFolder, const QString& logFolder);
  // Shows each text in a box titled "File Error:" once the program is back in its event
  // loop; a text whose box waits or is on the screen is not shown again.
  void ShowLogFileErrorsSoon(const QStringList& errors);
  void ClearFileFault(const QString& path);
  // Writes what is left and lets the job's files go. A log or journal that still holds
  // lines is kept until they are written (its E-stop has told the operator); at the end
  // of the program (final) they are lost, and the operator is told so.
  void ReleaseJobFiles(bool final);

  // Fields in the order the engine keeps them.
  std::array<CControllerEntry, kMaxDevices> m_controllerEntries;
  int m_autoPrintMode = 2;
  double m_camReadVariance = 0.05;
  int m_pingPeriod = 0;
  int m_maxCamReadQueue = 5;
  int m_maxCamTriggerQueue = 5;
  int m_sequentialIncrement = 1;
  bool m_allowJamRecovery = false;
  bool m_showZombies = true;
  int m_zombieTimeout = 0;
  bool m_passiveMode = false;
  bool m_allowPrintPends = false;
  std::array<CCameraEntry, kMaxCameras> m_cameras;
  int m_recordLocation = 0;
  std::array<int, kMaxEStopOutputs> m_estopOutputs{};
  std::array<CJamDetectEntry, kMaxJamDetects> m_jamDetects;
  CSelectiveInsertingSettings m_selIns;
  CLogSettings m_log;
  CDebugSettings m_debug;
  COutputTrackerSettings m_outputTracker;
  bool m_clearOutputButton = false;
  QList<int> m_excludeIds;
  QString m_programFolder;
  QString m_settingsPath;
  QString m_ioSetupPath;
  QString m_jobPath;
  bool m_estopOutputsOn = false;
  bool m_estopActive = false;
  bool m_clearAllAfterEStop = false;
  quint32 m_printersToPurge = 0;
  bool m_readsEnabled = false;
  bool m_jamRecoveryInProgress = false;
  std::list<CPiece*> m_jamList;
  std::list<CPiece*> m_zombieList;
  std::vector<CSlot*> m_slots;
  std::array<std::deque<CCameraRead>, kMaxCameras> m_readQueues;
  std::unique_ptr<CHealthMeter> m_healthMeter;
  std::array<std::unique_ptr<CDiverter>, kMaxDevices> m_diverters;
  bool m_sequentialRecordMode;
  int m_nextSequentialRecord = 0;
  QString m_estopMessage;
  QString m_estopOutputsReason;
  std::array<int, kMaxCameras> m_lastReadSequence{};
  std::array<int, kMaxCameras> m_lastTriggerSequence{};
  std::array<int, kMaxCameras> m_lastTriggerTick{};
  std::unique_ptr<CStopwatch> m_pieceStopwatch;
  int m_tagCounter = 0;
  std::array<std::unique_ptr<CIoController>, kMaxDevices> m_controllers;
  // Printers from IoSetup.ini's "Printer n" sections and the record-server client.
  CIoSetup::PrinterTable m_printers;
  std::unique_ptr<CZvServer> m_server;
  std::unique_ptr<CRecordSource> m_recordSource;
  std::unique_ptr<CDuplicateChecker> m_duplicateChecker;
  QTimer m_mapSaveTimer;
  std::unique_ptr<CPrintJournal> m_printJournal;
  QStringList m_faultFiles;  // files whose write failure raised an E-stop
  QStringList m_logErrorsTold;  // logs' open failures whose boxes wait or are on the screen
  QStringList m_fileFaultsNotShown;  // their texts, while another E-stop was on screen
  QStringList m_estopTextsNotShown;  // other texts the operator must read (EStopShown)
  std::vector<CRefusalNotice> m_refusalNotices;  // refusals not acknowledged yet
  bool m_journalSyncFailed = false;  // the print journal's last sync failed
  qint64 m_printsBeforeNoteDurable = 0;
  // Records of good pieces whose marks are not on the disk yet, each with its mark: their
  // journal notes are closed once the map's marks are on the disk up to it.
  struct CAwaitedMark {
    quint64 mark;
    int index;
  };
  std::deque<CAwaitedMark> m_journalAwaitingMap;
  QTimer m_writeRetryTimer;
  std::unique_ptr<CLog> m_runLog;
  std::unique_ptr<CSuccessLog> m_successLog;
  // A log or journal of an earlier job that holds lines it could not write yet.
  struct CHeldJobFile {
    QString what;
    QString path;
    std::unique_ptr<CLog> runLog;
    std::unique_ptr<CSuccessLog> successLog;
    std::unique_ptr<CPrintJournal> journal;
    int LineCount() const;
    bool Flush();  // true when no line is left
  };
  std::vector<CHeldJobFile> m_heldFiles;

  IZentrovaHost* m_host;
  bool m_readyToRun = false;
  bool m_created = false;
  QString m_slotClampNote;  // traced once the trace exists
  std::array<QTimer, kMaxDevices> m_setupTimers;
  QTimer m_estopTimer;
  QTimer m_cameraChangeTimer;
  // Why the camera-change timer's clear comes, beside moved cameras (told when it comes).
  QStringList m_cameraChangeClearCauses;
  QTimer m_pingTimer;
  QTimer m_zombieTimer;

  static CZentrova* s_engine;
};

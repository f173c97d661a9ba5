#pragma once

#include <memory>
#include <vector>

#include "cameras/CameraEvents.h"
#include "cameras/ImageDispatcher.h"
#include "cameras/usb/UsbProbeThread.h"
// What start-up and shut-down call of the subsystems the application object owns: the
// camera and inspection services, the tracking engine, the result outputs, the data
// file and the window pieces the main window does not build itself. The application
// calls every step through this interface in its fixed order; the program uses
// CAppSubsystems, tests install a recorder.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

#include "JobFile.h"
#include "KovCameraDoc.h"
#include "core/BackgroundJobRunner.h"
#include "core/ImageSaver.h"
#include "datafile/DataFileFront.h"
#include "datafile/DataSource.h"
#include "ui/main/DataFileLoadRunner.h"
#include "ui/main/MainDlg.h"
#include "inspection/MasterToolProperties.h"
#include "inspection/ResultOutputs.h"
#include "tracking/ZentrovaHost.h"
#include "ui/main/AboutDialog.h"

class QWidget;
class QMainWindow;
class CGigEManager;
class IMissedRecordsUi;

// The settings values that start-up itself reads.
struct CStartupSettings {
  int maximumNumFields = 99;          // File.MaximumNumFields
  bool sequentialRecordMode = false;  // SequentialRecordMode
  int decodeThreads = 0;              // Decode.Threads of [System]
  bool loadLastJob = true;            // LoadLastJob
  QString lastJob;                    // the system configuration's last job
  bool lastOperatorLogin = false;     // LastOperatorLogin
  QStringList operators;              // the system configuration's operator list
  std::array<int, 4> decodingLibrary{{0, 0, 0, 0}};  // DecodingLibrary of [Versions]
  int initialTab = 1;                 // InitialTab
  bool serialResultsEnabled = false;
  bool tcpResultsEnabled = false;
};

class IAppSubsystems {
 public:
  virtual ~IAppSubsystems() = default;

  // --- Start-up, stage 10 ----------------------------------------------------------------
  virtual void StartImageDispatcher() = 0;
  virtual void StartImageSaver() = 0;
  // Shared LED image strip and the defaults of every LED window (off 0, on 1, 250).
  virtual void SetLedDefaults(int offImage, int onImage, int third) = 0;
  virtual void SetVisionErrorMode(int mode) = 0;
  // Reads ZVSystem.cfg and ZentrovaSettings.cfg into the configuration models, copies
  // the camera drivers' image-sleep value, sets the image saver's folder and selects the
  // current data-file type.
  virtual void ReadConfiguration(const QString& systemConfigPath, const QString& settingsPath) = 0;
  virtual CStartupSettings GetStartupSettings() = 0;
  // --- Stage 20 -------------------------------------------------------------------------
  virtual void FillOcrEnginePool() = 0;
  virtual void SetVisionThreadCount(int count) = 0;
  virtual void ApplyFineExposureCutoff() = 0;
  // --- Stage 30 -------------------------------------------------------------------------
  virtual void RegisterCameraCallbacks() = 0;
  virtual void StartUsbProbe() = 0;
  virtual void CreateDeviceNotificationWindow() = 0;
  virtual void QueueUsbProbes() = 0;
  virtual void SetupSerialResults() = 0;
  virtual void SetupTcpResults() = 0;
  // Creates the tracking engine with its invisible window under the main window.
  virtual void CreateEngine(bool sequentialRecordMode, QWidget* mainWindow) = 0;
  virtual QString GetEngineMachineId() = 0;
  virtual void SetMachineIdLabel(const QString& text) = 0;
  virtual void StartNetworkDiscovery() = 0;
  virtual void SetEngineOperator(const QString& name) = 0;
  // The decoding library's version (major, minor, build, revision); false when unreadable.
  virtual bool GetDecodingLibraryVersion(std::array<int, 4>& version) = 0;
  virtual void OpenJob(const QString& path) = 0;
  virtual void BindJobCameraRoutes() = 0;
  // Every job camera prepares decoding (called under the application lock).
  virtual void PrepareJobCamerasDecoding() = 0;
  virtual void ShowTab(int tab) = 0;
  virtual QString GetJobPath() = 0;
  virtual void SetEngineJob(const QString& path) = 0;
  virtual void UpdateRunState() = 0;

  // --- Keyboard short-cuts of the application (Ctrl+Alt+3, Ctrl+Alt+4 on release) ----------
  // The modeless Debug dialog: created on first use and shown, later brought to the top.
  virtual void ShowDebugDialog() = 0;
  // The modeless slot configuration dialog, the same way.
  virtual void ShowSlotConfigDialog() = 0;

  // --- Shut-down, stage-guarded part ------------------------------------------------------
  virtual void DeleteEngine() = 0;
  virtual void DestroyDeviceNotificationWindow() = 0;
  // Job cameras then available cameras detach their devices; all are deleted.
  virtual void DeleteCameras() = 0;
  virtual void SaveSettings() = 0;
  virtual void SaveSystemConfig() = 0;
  virtual void DeleteResultOutputs() = 0;
  virtual void DeleteDataFileTypes() = 0;
  // --- Shut-down, always -------------------------------------------------------------------
  virtual void StopNetworkDiscovery() = 0;
  virtual void StopImageDispatcher() = 0;
  virtual void StopUsbProbe() = 0;
  // Queues the stop command at the front of the saver's queue; true once it has stopped.
  virtual void PostImageSaverStop() = 0;
  virtual bool IsImageSaverStopped() = 0;
  virtual void ReleaseDataFile() = 0;
  virtual int GetBackgroundJobCount() = 0;

  // --- The main window -------------------------------------------------------------------
  // The main window exists (it shows the job's title).
  virtual void OnMainWindowCreated(QMainWindow*) {}
  // The main window is about to close: false keeps it open (unsaved snapshots or job).
  virtual bool CanCloseMainWindow() { return true; }
};

// The program's subsystems. Each step does what the subsystem built so far provides;
// the steps of subsystems that do not exist yet do nothing.
class CZentrova;
class CCamera;
class CDataFileCommands;
class CAppDataCommandHost;
class CCameraImage;
class CAppDecodeResultHost;
class CAppCameraCommandHost;
class CDecodeResultRouter;

class KovCameraView;
class RheDlgDebug;
class CAppDebugDialogHost;

class CAppSubsystems : public IAppSubsystems, public IImageDispatcherHost, public ICameraEventHost,
                       public IMainDialogHost {
 public:
  CAppSubsystems();
  ~CAppSubsystems() override;
  void StartImageDispatcher() override;
  void StartImageSaver() override;
  void SetLedDefaults(int offImage, int onImage, int time) override;
  void SetVisionErrorMode(int mode) override;
  void ReadConfiguration(const QString& systemConfigPath, const QString& settingsPath) override;
  CStartupSettings GetStartupSettings() override;
  void FillOcrEnginePool() override;
  void SetVisionThreadCount(int count) override;
  void ApplyFineExposureCutoff() override;
  void RegisterCameraCallbacks() override;
  void StartUsbProbe() override;
  void CreateDeviceNotificationWindow() override;
  void QueueUsbProbes() override;
  void SetupSerialResults() override;
  void SetupTcpResults() override;
  void CreateEngine(bool sequentialRecordMode, QWidget* mainWindow) override;
  QString GetEngineMachineId() override;
  void SetMachineIdLabel(const QString& text) override;
  void StartNetworkDiscovery() override;
  void SetEngineOperator(const QString& name) override;
  bool GetDecodingLibraryVersion(std::array<int, 4>& version) override;
  void OpenJob(const QString& path) override;
  void BindJobCameraRoutes() override;
  void PrepareJobCamerasDecoding() override;
  void ShowTab(int tab) override;
  QString GetJobPath() override;
  void SetEngineJob(const QString& path) override;
  void UpdateRunState() override;
  void ShowDebugDialog() override;
  void ShowSlotConfigDialog() override;
  void DeleteEngine() override;
  void DestroyDeviceNotificationWindow() override;
  void DeleteCameras() override;
  void SaveSettings() override;
  void SaveSystemConfig() override;
  void DeleteResultOutputs() override;
  void DeleteDataFileTypes() override;
  void StopNetworkDiscovery() override;
  void StopImageDispatcher() override;
  void StopUsbProbe() override;
  void PostImageSaverStop() override;
  bool IsImageSaverStopped() override;
  void ReleaseDataFile() override { ReleaseDataFile(false); }
  int GetBackgroundJobCount() override { return m_jobRunner.GetRunningCount(); }
  void OnMainWindowCreated(QMainWindow* window) override;
  // The data-file commands and windows for the main window.
  void CreateDataFileCommands(QMainWindow* window);
  // Puts the data pane in the main window's view and lets the frame's menus enable the
  // data-file commands.
  void PlaceDataPane(QMainWindow* window);
  bool CanCloseMainWindow() override { return m_document->CanCloseFrame(); }

  // The serial and TCP result outputs of the run.
  CResultOutputs& GetResultOutputs() { return m_resultOutputs; }
  // The tracking engine while it exists (between CreateEngine and DeleteEngine).
  CZentrova* GetEngine() { return m_engine.get(); }

  // The job's cameras in job order (owned). Changed only under the application lock,
  // because the image dispatcher looks cameras up under it.
  std::vector<CCamera*>& GetJobCameras() { return m_jobCameras; }
  CImageDispatcher& GetImageDispatcher() { return m_dispatcher; }
  // Connected cameras that are not in the job (owned), kept in their sort order.
  std::vector<CCamera*>& GetAvailableCameras() { return m_availableCameras; }

  // --- The job ---------------------------------------------------------------------------
  KovCameraDoc& GetDocument() { return *m_document; }
  CMasterToolProperties& GetMasterTool() { return m_masterTool; }
  // The program-wide device enable lists, which the job saves and an opened job rebuilds.
  std::vector<CJobDeviceEntry>& GetDiverterList() { return ZvRunScreen::GetDiverterList(); }
  std::vector<CJobDeviceEntry>& GetPrinterList() { return ZvRunScreen::GetPrinterList(); }
  // A name no tool of any job camera has: the base followed by 1, 2, 3 ...
  QString MakeUniqueToolName(const QString& base) const;
  // Marks the job modified.
  void SetJobModified() override;

  // --- Run state -------------------------------------------------------------------------
  // 0 before the first evaluation, 1 ready, 2 not ready.
  int GetRunState() const { return m_runState; }
  bool IsReadyToRun() const;
  bool IsResultRouteReady(const CCamera& camera) const;
  bool IsSerialResultRouteReady(const CCamera& camera) const;
  // Whether geometry calibrations are being loaded (the job is then not ready).
  void SetLoadingGeoCalibrations(bool loading) { m_loadingGeoCalibrations = loading; }

  // --- Decode results --------------------------------------------------------------------
  // The road of every inspection result to the outputs, the engine, the log and the
  // snapshots (the view hands it its records); it loads the geometry calibrations too.
  CDecodeResultRouter& GetDecodeResultRouter() { return *m_router; }
  // The main window's menu and toolbar commands that reach the job, the engine and the
  // decode results.
  static constexpr int kCommandFileNew = 57600;
  static constexpr int kCommandFileOpen = 57601;
  static constexpr int kCommandFileSave = 57603;
  static constexpr int kCommandFileSaveAs = 57604;
  static constexpr int kCommandMissedRecords = 32777;
  static constexpr int kCommandIoTiming = 174;
  static constexpr int kCommandIoTest = 32774;
  static constexpr int kCommandStopOnError = 188;
  static constexpr int kCommandClearStopError = 189;
  static constexpr int kCommandAbout = 57664;
  static constexpr int kCommandClearLog = 158;
  static constexpr int kCommandOptions = 32787;
  static constexpr int kCommandImageFolder = 32786;
  static constexpr int kCommandFirstRecentFile = 57616;
  static constexpr int kCommandAddCamera = 129;
  static constexpr int kCommandRemoveCamera = 138;
  static constexpr int kCommandRun = 139;
  void OnFrameCommand(QMainWindow* window, int command);
  // The numbers the About dialog shows.
  CAboutVersions GetAboutVersions();
  // The view of the main window (null while there is none).
  static KovCameraView* GetView();

  // --- Camera lookups and list upkeep ----------------------------------------------------
  int IndexOfCameraByInstance(int instance) const;
  CCamera* FindAvailableCameraByInstance(int instance) const;
  int IndexOfCameraByNumber(int number) const;
  // Job cameras turned by a quarter (90 or 270 degrees) in turned, the others in upright.
  void CountCamerasByOrientation(int& upright, int& turned) const;
  // The camera leaves the job: the engine is told, the camera closed; with a device it
  // joins the available list, without one it is deleted. The caller takes it out of the
  // job list.
  void RemoveJobCamera(CCamera* camera, bool sort, bool remove);
  void RemoveAllJobCameras();
  // USB first, then network area-scan, network line-scan, the rest; by serial number.
  void SortAvailableCameras();
  // A connected camera that is not in the job (owned from now on).
  void AddAvailableCamera(CCamera* camera);
  void GetCameraSlotSettings(int cameraIndex, int& triggerValue, int& slot);
  // The camera driver's version text is read by reader (false: unreadable) and compared
  // with [Versions] CameraDriver; once per run.
  void CheckCameraDriverVersion(const std::function<bool(QString&)>& reader);
  bool IsDriverVersionTested() const { return m_driverVersionTested; }

  // --- Batch decoding of saved image files -----------------------------------------------
  void QueueDecodeFiles(const QStringList& files) { m_pendingDecodeFiles += files; }
  const QStringList& GetPendingDecodeFiles() const { return m_pendingDecodeFiles; }
  // Takes the next pending file and submits it to the selected camera (null: none).
  // True when an image was submitted (its decode result will ask for the next one).
  bool DecodeNextImageFile(CCamera* selected);

  // --- Snapshots -------------------------------------------------------------------------
  CImageSaver& GetImageSaver() { return m_imageSaver; }
  // Queues the camera's image with its read text for saving.
  void QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText);
  // True when nothing waits to be saved or the operator agrees to exit anyway.
  bool ConfirmUnsavedImages();
  // The Image Folder command: the saver takes the folder at its next wake.
  void SetImageFolder(const QString& folder);
  CBackgroundJobRunner& GetJobRunner() { return m_jobRunner; }

  // --- Data file --------------------------------------------------------------------------
  // The data file loads through the data-file front (progress dialog, key index); the
  // front's key index serves the engine, the pane and the dialogs alike.
  bool IsLocalRecordSource() const override;
  bool UsesLocalDataFile() const { return IsLocalRecordSource(); }
  // IMainDialogHost: the operator's name for the engine's run log.
  bool PassOperatorToEngine(const QString& name) override;
  void ShowDataFileDialogs(bool shown) override;
  // Opens the file with the definition (a copy is kept as the one in effect); the loaded
  // file is replaced only after a complete load; a failed load leaves no data file.
  // notifyEngine: the engine is told of the new file.
  bool OpenDataFile(const QString& path, const CDataFileDefinition& definition, bool notifyEngine);
  // Unloads the data file (its key index freed on another thread); the data-file dialogs
  // close and, with refresh, the data pane shows no file.
  void ReleaseDataFile(bool refresh);
  CDataFileDefinition* FindDataFileType(int type) const;
  CDataSource* GetDataSource() const { return m_dataFront.Source(); }
  CDataFileFront& GetDataFileFront() { return m_dataFront; }
  // The fields of a record of the loaded data file (record texts as the front reads them).
  bool GetRecordFields(int index, QStringList& fields);
  const QString& GetDataFilePath() const { return m_dataFront.Path(); }
  IZentrovaHost& GetEngineHost() { return *m_engineHost; }
  // The data pane scrolls the record to its middle (the engine's piece logging).
  void CenterRecordInDataPane(int record);
  // An OCR address-block read against a record's fields: the read's camera must be a job
  // camera with exactly one tool, an OCR address tool, whose data fields, case, look-alike
  // and pass-rate rules decide (otherwise a notice is logged and the answer is false).
  bool MatchRead(const COcrAddressMatch& read, const QList<QByteArray>& expected);
  // The data-file commands and windows (the data pane, its dialogs); null before the main
  // window exists.
  CDataFileCommands* GetDataFileCommands() const { return m_dataCommands.get(); }
  // The definition of the last open (the current data-file type's when none was given).
  const CDataFileDefinition& GetDataDefinition() const { return m_dataDefinition; }

  // The image dispatcher's view of the application.
  CCamera* FindCameraByInstance(int instance) override;
  bool IsClosing() override { return m_closing.load(); }
  bool IsThrottleInternalDecodes() override;

  // The connected cameras that are not in the job (owned), sorted: USB first, then by
  // serial number. Changed only under the application lock.
  // Camera listeners: called with each camera added to or taken out of the available
  // list (a camera taken out is deleted right after the call).
  using CameraListener = std::function<void(CCamera*)>;
  int AddCameraListener(CameraListener listener);
  void RemoveCameraListener(int id);
  CUsbProbeThread& GetUsbProbe() { return m_usbProbe; }
  // The network camera manager while it runs (null otherwise).
  CGigEManager* GetGigEManager() const { return m_gigeManager.get(); }
  // The Debug dialog while it is open (null otherwise).
  RheDlgDebug* GetDebugDialog() const;

  // The camera events' view of the application.
  std::vector<CCamera*>& JobCameras() override { return m_jobCameras; }
  std::vector<CCamera*>& AvailableCameras() override { return m_availableCameras; }
  CImageDispatcher* Dispatcher() override { return &m_dispatcher; }
  const CSettings& Settings() override;
  void SetCameraConnected(int cameraIndex, bool connected, bool external) override;
  void RefreshCamera(int jobIndex) override;
  void AvailableCamerasChanged(CCamera* camera) override;
  CUsbProbeThread* ProbeThread() override { return &m_usbProbe; }

 private:
  CResultOutputs m_resultOutputs;
  std::unique_ptr<CAppDecodeResultHost> m_decodeHost;
  std::unique_ptr<CDecodeResultRouter> m_router;
  std::unique_ptr<CAppCameraCommandHost> m_cameraCommandHost;
  std::unique_ptr<CZentrova> m_engine;
  std::vector<CCamera*> m_jobCameras;
  std::vector<CCamera*> m_availableCameras;
  std::vector<std::pair<int, CameraListener>> m_cameraListeners;
  int m_nextListenerId = 1;
  CImageDispatcher m_dispatcher;
  CUsbProbeThread m_usbProbe;
  std::unique_ptr<CGigEManager> m_gigeManager;
  CMasterToolProperties m_masterTool;
  std::unique_ptr<KovCameraDoc> m_document;
  std::unique_ptr<IZentrovaHost> m_engineHost;
  // The missed-record report's dialogs, installed for the engine's life.
  std::unique_ptr<IMissedRecordsUi> m_missedRecordsUi;
  CImageSaver m_imageSaver;
  CBackgroundJobRunner m_jobRunner;
  // The modeless slot configuration dialog while it is open (it deletes itself).
  QPointer<QDialog> m_slotConfigDialog;
  // The Debug dialog while it is open (it deletes itself) and what it asks of the program.
  QPointer<QDialog> m_debugDialog;
  std::unique_ptr<CAppDebugDialogHost> m_debugDialogHost;
  // What the data-file front asks of the application.
  class DataFrontHost : public IDataFileFrontHost {
   public:
    explicit DataFrontHost(CAppSubsystems& app) : m_app(app) {}
    bool UsesLocalDataFile() const override { return m_app.IsLocalRecordSource(); }
    void OnLocalDataFileChanged() override;
    void RefreshDataPane() override;
    void DestroyDataFileDialogs() override;

   private:
    CAppSubsystems& m_app;
  };
  DataFrontHost m_dataFrontHost{*this};
  CProgressDialogLoadRunner m_loadRunner;
  CDataFileFront m_dataFront{&m_dataFrontHost, &m_loadRunner};
  CDataFileDefinition m_dataDefinition;
  std::unique_ptr<CAppDataCommandHost> m_dataCommandHost;
  std::unique_ptr<CDataFileCommands> m_dataCommands;
  int m_runState = 0;
  bool m_loadingGeoCalibrations = false;
  bool m_driverVersionTested = false;
  QStringList m_pendingDecodeFiles;
  // Set on the user-interface thread, read by the image dispatcher thread.
  std::atomic<bool> m_closing{false};
};

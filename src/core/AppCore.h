#pragma once
// The widget-free part of the application object: what engine-side code needs of the
// application (the view it posts records to, the typed application log, the start-up
// stage, the program folder and the configuration paths). The application object of the
// program (KovCameraApp) derives from it; engine code reaches it through GetAppCore().
// Everything here runs on the user-interface thread except PostToView, GetStage and
// HasView, which any thread may call.
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "PerfTime.h"
#include "PostedMsg.h"
#include "Settings.h"
#include "SystemConfig.h"

// Log line types.
enum ZvLogType : int { LOG_PLAIN = 0, LOG_NOTICE = 1, LOG_WARNING = 2, LOG_ERROR = 3 };

// The log window of the main dialog and its tab, as the log needs them.
class IAppLogWindow {
 public:
  virtual ~IAppLogWindow() = default;
  // Appends one line with its colours.
  virtual void AddLine(const QString& text, ZvRgb textColour, ZvRgb backColour) = 0;
  // Marks the Log tab with the type's tab colours when the tab is not showing.
  virtual void FlagLogTab(int type) = 0;
};

// The Debug dialog's switches, as ApplyDebugOptions takes them over.
struct CDebugOptions {
  bool timestampLog = false;
  bool enable = false;
  bool toLog = true;
  bool images = false;
  bool decodes = false;
  bool showSlotAttributes = false;
  bool toFile = false;
  bool saveImages = false;
};

class KovAppCore : public QObject {
  Q_OBJECT
 public:
  // Trace category bits of the debug switches.
  enum : unsigned { TRACE_IMAGES = 1, TRACE_DECODES = 2, TRACE_SLOT_ATTRIBUTES = 4 };
  // File name of the debug log file, in the program folder.
  static constexpr const char* kDebugLogFileName = "ZentrovaLogFile.txt";

  KovAppCore();
  ~KovAppCore() override;

  // --- Program folder and configuration paths ---------------------------------------
  // The program folder, ending in '/'.
  QString GetProgramFolder() const { return m_programFolder; }
  void SetProgramFolder(const QString& folder);
  QString m_settingsPath;      // ZentrovaSettings.cfg
  QString m_systemConfigPath;  // ZVSystem.cfg
  QString m_lineSettingsPath;  // Settings.ini
  QString m_ioSetupPath;       // IoSetup.ini

  // --- Start-up stage: 0, 10, 20, 30 or 40 -------------------------------------------
  int GetStage() const { return m_stage.load(); }
  void SetStage(int stage) { m_stage.store(stage); }

  // --- The view ------------------------------------------------------------------------
  // The view publishes itself when it is created and withdraws when it is destroyed
  // (before its QObject part goes, so no record is posted to a dying object).
  void PublishView(QObject* view);
  void WithdrawView(QObject* view);
  bool HasView() const;
  QObject* GetView() const;
  // Posts the record to the view under the message number. When no view is published the
  // record is deleted here. Returns whether it was posted. Any thread.
  bool PostToView(int message, CPostedMsg* record);

  // The log window (null while it does not exist).
  void SetLogWindow(IAppLogWindow* window);
  IAppLogWindow* GetLogWindow() const { return m_logWindow; }

  // --- Application log (user-interface thread only) --------------------------------
  void Log(const QString& text);
  void LogTyped(int type, const QString& text);
  void LogTypedF(int type, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(3, 4);
  void LogStampedF(int type, const CPerfTime& stamp, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(4, 5);
  void LogError(const QString& text);
  void LogF(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
  void LogNoticeF(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
  void LogWarningF(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
  void LogErrorF(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
  // A warning whose format is the whole string-table entry.
  void LogWarningResF(int stringId, ...);
  void LogColoredF(ZvRgb backColour, bool markTab, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(4, 5);
  void LogStamped(int type, const CPerfTime& stamp, const QString& text);

  static void GetLogLineColors(int type, ZvRgb& textColour, ZvRgb& backColour);
  static void GetLogTabColors(int type, ZvRgb& textColour, ZvRgb& backColour);

  void AddLogLine(int type, const CPerfTime& stamp, bool markTab, ZvRgb textColour, ZvRgb backColour,
                  const QString& text);
  void ShowLogLine(int type, const CPerfTime& stamp, bool markTab, ZvRgb textColour, ZvRgb backColour,
                   bool writtenToFile, const QString& text);
  // Shows and deletes every queued line, oldest first.
  void FlushPendingLog();
  // Deletes every queued line without showing it (shut-down).
  void EmptyLogQueue();
  int PendingLogCount() const { return int(m_logQueue.size()); }

  // --- Debug switches --------------------------------------------------------------------
  // Takes over the Debug dialog's switches. Returns the state the "To file" box must
  // show: false when the file was asked for but could not be opened.
  bool ApplyDebugOptions(const CDebugOptions& options);
  bool IsTimestampLog() const { return m_timestampLog; }
  bool IsDebugEnabled() const { return m_debugEnabled; }
  bool IsDebugToLog() const { return m_debugToLog; }
  unsigned GetTraceMask() const { return m_traceMask; }
  bool IsSaveDebugImages() const { return m_saveDebugImages; }
  bool IsDebugLogFileOpen() const { return m_debugLogFile != nullptr; }
  QString GetDebugLogFilePath() const { return m_programFolder + QLatin1String(kDebugLogFileName); }
  // Called when the slot-attributes bit changes (the run screen rebuilds its slots).
  void SetSlotDisplayRebuilder(std::function<void()> rebuild) { m_rebuildSlotDisplay = std::move(rebuild); }

  const CPerfTime& GetStartStamp() const { return m_startStamp; }

  // --- The operator ------------------------------------------------------------------------
  // The operator who runs the line: set by the operator login (and start-up's automatic
  // login), emptied by the logout. The engine-informed flag tells whether the tracking
  // engine has been given the name.
  QString GetOperator() const { return m_operator; }
  bool IsOperatorLoggedIn() const { return m_operatorLoggedIn; }
  bool IsOperatorPassedToEngine() const { return m_operatorPassedToEngine; }
  void SetOperator(const QString& name) { m_operator = name; }
  void SetOperatorLoggedIn(bool loggedIn) { m_operatorLoggedIn = loggedIn; }
  void SetOperatorPassedToEngine(bool passed) { m_operatorPassedToEngine = passed; }

  // --- Configuration: ZentrovaSettings.cfg and ZVSystem.cfg --------------------------------
  CSettings& GetSettings() { return m_settings; }
  CSystemConfig& GetSystemConfig() { return m_systemConfig; }

 private:
  void WriteToDebugFile(const QString& piece, const CPerfTime& stamp);
  QString Prefixed(const QString& piece, const CPerfTime& stamp) const;
  void LogTypedV(int type, const CPerfTime& stamp, const char* format, va_list args);

  QString m_programFolder;
  CSettings m_settings;
  CSystemConfig m_systemConfig;
  std::atomic<int> m_stage{0};

  mutable std::mutex m_viewMutex;
  QObject* m_view = nullptr;
  IAppLogWindow* m_logWindow = nullptr;

  CPerfTime m_startStamp;
  std::deque<std::unique_ptr<CLogEntry>> m_logQueue;
  std::unique_ptr<QFile> m_debugLogFile;

  bool m_timestampLog = false;
  bool m_debugEnabled = false;
  bool m_debugToLog = true;
  unsigned m_traceMask = 0;
  bool m_saveDebugImages = false;
  std::function<void()> m_rebuildSlotDisplay;
  QString m_operator;
  bool m_operatorLoggedIn = false;
  bool m_operatorPassedToEngine = false;
};

// The application's core part; null before the application object is built.
KovAppCore* GetAppCore();

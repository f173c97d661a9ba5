#pragma once
// The run screen: the operator's view of the tracking engine while a job runs, the page of
// the main window's Run tab.
//
//   +------------------------------------------------------------------------------+
//   | slot display: the line with its pieces and devices (SlotDisplayDlg.h)         |
//   +----------------------------------------------------------------+-+-----------+
//   | [E-STOP banner, only while the line is stopped by an E-stop]   | |  gauge    |
//   | [Print] [Clear All] [Clear Selected] [Next Record...] [Clear Output]  (o) E-Stop |
//   | (o) Logging Active      /path/of/the/run/log                   | |  Health   |
//   | (o) Data-File Present   [progress====    ] 12 of 1,000 Records..| | +-------+ |
//   | +------------------------------------------------------------+ | | |list   | |
//   | | slot/piece grid: one row per slot (and per zombie piece)   | | | |       | |
//   | +------------------------------------------------------------+ | | +-------+ |
//   +----------------------------------------------------------------+-+-----------+
//
// There is one run screen. It publishes itself as the program-wide run screen while it
// exists (tracking/RunScreen.h); the engine and the rest of the program reach it only
// through that pointer and test it first, so the engine runs the same without it.
//
// The grid stores no texts: it asks the run screen for each row it shows, and the run
// screen reads the row from the engine's slots, pieces and tool statuses at that moment.
// The engine's calls mark what changed; the window repaints at most every kRefreshMs
// milliseconds, however many pieces move in between, so that a fast line does not spend its
// time redrawing. The health gauge and list follow the engine's health meter every second.
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "tracking/RunScreen.h"
#include "ui/framework/SftTree.h"

class CDialGauge;
class CPiece;
class CSlotDisplayDlg;
class CSlot;
class CTextWindow;
class CZentrova;
class LumLEDWnd;
class QBoxLayout;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// One row of the health list: a failure category and its share (0 to 100), drawn as a bar;
// or, apart from the failures, a count of good pieces (those printed before their journal
// note was on the disk) as their share of the kept pieces.
struct CHealthRow {
  QString name;
  double value = 0;
  bool goodPieces = false;
};

// The health column at the run screen's right: the gauge, its label and the list.
struct CHealthPanel {
  std::vector<CHealthRow> rows;
  CDialGauge* gauge = nullptr;
  QFrame* separator = nullptr;
  QFont labelFont;
  QLabel* label = nullptr;
  QTreeWidget* list = nullptr;
};

class CZentrovaDialog : public QWidget, public IZentrovaRunScreen {
  Q_OBJECT
 public:
  // Control ids, as the other windows and the tests name the controls.
  enum : int {
    IDC_GRID = 1000,
    IDC_PRINT_STOP = 1004,
    IDC_CLEAR_ALL = 1017,
    IDC_LOGGING_LED = 1028,
    IDC_CLEAR_SELECTED = 1212,
    IDC_NEXT_RECORD = 1213,
    IDC_CLEAR_OUTPUT = 1214,
    IDC_LOG_PATH = 1227,
    IDC_PROGRESS = 1228,
    IDC_JOB_PROGRESS = 1229,
    IDC_DATAFILE_LED = 1230,
    IDC_GAUGE = 1329,
    IDC_HEALTH_LIST = 1330,
    IDC_HEALTH_LABEL = 1331,
    IDC_SEPARATOR = 1332,
  };
  static constexpr int kHealthTimer = 1000;
  static constexpr int kHealthPeriodMs = 1000;
  // The window repaints what the engine changed at most this often.
  static constexpr int kRefreshMs = 100;
  // The grid carries at most this many columns.
  static constexpr int kMaxColumns = 48;
  // The narrowest a column is squeezed to when the grid is narrower than its columns.
  static constexpr int kSqueezedColumnWidth = 40;
  // Appends a column as the line's grids draw them (the title fitted with a margin, the
  // header's style), unless the list holds maxColumns already.
  static void AddGridColumn(std::vector<CSftColumnInfo>& columns, const QString& title, int maxColumns);
  // The gauge's scale minimum until the line configuration gives its own.
  static constexpr int kDefaultGaugeMinimum = 50;

  explicit CZentrovaDialog(QWidget* parent = nullptr);
  ~CZentrovaDialog() override;

  // --- The device enable lists (they need no run screen) ------------------------------
  static bool GetDiverterEnabled(int diverterId) { return ZvRunScreen::GetDiverterEnabled(diverterId); }
  static bool GetPrinterEnabled(int printerId) { return ZvRunScreen::GetPrinterEnabled(printerId); }

  // --- What the engine calls (IZentrovaRunScreen) -------------------------------------
  void Redraw(bool updateNow) override;
  void UpdateRowCount() override;
  void SetRowCount(int count) override;
  void BuildGridColumns() override;
  void RebuildSlotDisplay() override;
  void SetDataFileMode(bool present, int recordCount) override;
  void SetRecordsProcessed(int count) override;
  void SetLoggingActive(bool on, const QString& logFolder) override;
  void ShowDiverterState(int diverterId) override;
  void RedrawPrinter(int printerId) override;
  void ShowClearOutputButton(bool show) override;
  void ShowNextRecordButton(bool show) override;
  void SetGaugeMinimum(int minimum) override;
  void FitGridColumns() override;
  void Invalidate() override;
  void OnPrinterEnabledChanged(int printerId, bool enabled) override;
  void OnDiverterEnabledChanged(int diverterId, bool enabled) override;
  void ShowPrintState(bool printing) override;
  // The slot display's feedback, forwarded to it.
  void SetPrinterOnline(int printerId, bool online) override;
  void FlashPrinter(int printerId) override;
  void FlashCamera(int cameraIndex) override;
  void FlashSensor(int sensorId) override;
  void BlinkController(int controllerIndex) override;

  // --- Health ----------------------------------------------------------------------------
  // The gauge and the list from the engine's health meter (every second).
  void UpdateHealth();
  void FitHealthColumns();
  // The health column's width (gauge, label and list): wide enough for the list's names
  // whole beside readable bars (up to a third of the screen), narrower where the grid
  // needs the room to show the tools' reads whole or the buttons above it need theirs.
  void LayOutHealthColumn();
  // The name a health row shows in a names column that wide: whole, or elided at its end.
  static QString ShownHealthName(const QWidget& list, const QString& name, int columnWidth);
  const std::vector<CHealthRow>& GetHealthRows() const { return m_health.rows; }
  void OnTimer(int id);

  // --- Grid selection (the slot display keeps in step with it) --------------------------
  void GetSelectedRange(int& first, int& last) const;
  void SelectRows(int first, int last);
  void OnGridSelChange();

  // --- Commands ----------------------------------------------------------------------------
  void OnPrintStop();
  void OnClearAll();
  void OnClearSelected();
  void OnClearOutput();
  void OnNextRecord();
  void OnEditPiece();

  // --- What an operator reads (tests look) -----------------------------------------------
  CSftTree& GetGrid() const { return *m_grid; }
  CSlotDisplayDlg& GetSlotDisplay() const { return *m_slotDisplay; }
  CDialGauge& GetGauge() const { return *m_health.gauge; }
  QTreeWidget& GetHealthList() const { return *m_health.list; }
  QPushButton* GetPrintStopButton() const { return m_printStop; }
  QPushButton* GetClearOutputButton() const { return m_clearOutput; }
  QPushButton* GetNextRecordButton() const { return m_nextRecord; }
  LumLEDWnd& GetLoggingLed() const { return *m_loggingLed; }
  LumLEDWnd& GetDataFileLed() const { return *m_dataFileLed; }
  LumLEDWnd& GetEStopLed() const { return *m_estopLed; }
  CTextWindow& GetEStopBanner() const { return *m_estopBanner; }
  // Where the run screen tells why the line stopped, on the screen: the line's drawing and
  // the E-stop banner below it (the banner's room also while it is hidden).
  QRect StopReasonArea() const;
  QProgressBar& GetProgressBar() const { return *m_progress; }
  QLabel& GetRecordsText() const { return *m_recordsText; }
  QLabel& GetLogPathLabel() const { return *m_logPath; }
  const QString& GetLogPath() const { return m_logPathText; }
  int GetRowCount() const { return m_rowCount; }
  // The row pictures: a printer, a diverter (a waste bin), a camera.
  // The 16 x 16 picture of a row's device from the program's icons: 'p' a printer, 'd' a
  // diverter, else a camera.
  static QPixmap DrawRowPicture(char kind);
  const QPixmap& GetPrinterPicture() const { return m_printerPicture; }
  const QPixmap& GetDiverterPicture() const { return m_diverterPicture; }
  const QPixmap& GetCameraPicture() const { return m_cameraPicture; }
  // Whether changes wait for the next refresh.
  bool IsRefreshPending() const { return m_refreshTimer.isActive(); }
  // Carries out what waits for the refresh at once (the refresh timer's work).
  void Refresh();
  // How many refreshes have run (the benchmark counts them).
  long long GetRefreshCount() const { return m_refreshCount; }

  // The grid's row callbacks (the control calls them with the run screen as owner).
  static CSftItemRecord* RowCallback(void* owner, int columnCount, int item, CSftItemRecord** record);
  static void RowTextCallback(void* owner, QString& text, int kind, int item);
  // One row's cells, colours and picture as the grid shows it.
  CSftItemRecord* SupplyRow(int columnCount, int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetUpGrid();
  void SetUpHealth();
  void OnGridNotify(int code);
  void ScheduleRefresh();
  void UpdateEStopState();
  void ShowLogPath();
  // Column 1 of the health list takes what column 0 leaves of the list's width.
  void FitHealthBarColumn();
  // The width of the widest health row's name in the list's font.
  int WidestHealthName() const;
  // The tools' read columns grown to the widest read shown (they never shrink here).
  void FitReadColumns();
  // The grid's width with every read column whole and the other columns at their narrowest.
  int GridWidthForReads() const;
  // Picks up an engine made before the run screen (its line configuration and slots).
  void CatchUpWithEngine();

  // Controls.
  CSlotDisplayDlg* m_slotDisplay;
  CTextWindow* m_estopBanner;
  QPushButton* m_printStop;
  QPushButton* m_clearAll;
  QPushButton* m_clearSelected;
  QPushButton* m_nextRecord;
  QPushButton* m_clearOutput;
  LumLEDWnd* m_estopLed;
  QLabel* m_estopLabel;
  LumLEDWnd* m_loggingLed;
  LumLEDWnd* m_dataFileLed;
  QLabel* m_logPath;
  QString m_logPathText;
  QProgressBar* m_progress;
  QLabel* m_recordsText;
  CSftTree* m_grid;
  CHealthPanel m_health;
  // The row of the grid's column, the separator and the health column.
  QBoxLayout* m_columns = nullptr;
  // The grid's column: the buttons, the lamps and the grid.
  QBoxLayout* m_leftColumn = nullptr;

  // Grid.
  QFont m_gridFont;
  int m_rowCount = 0;
  CSftItemRecord m_record;
  CSftItemAttr m_itemAttr;
  std::unique_ptr<CSftCellAttr[]> m_cellAttrs;
  std::unique_ptr<QString[]> m_texts;
  QPixmap m_printerPicture;
  QPixmap m_diverterPicture;
  QPixmap m_cameraPicture;
  // The tools' read columns: the first one's index and how many there are.
  int m_firstReadColumn = 0;
  int m_readColumnCount = 0;

  // What waits for the next refresh.
  QTimer m_refreshTimer;
  bool m_gridDirty = false;
  bool m_slotsDirty = false;
  bool m_clearSelection = false;
  bool m_fitColumns = false;
  bool m_rowCountDirty = false;
  bool m_recordsDirty = false;
  bool m_estopDirty = false;
  int m_pendingRecords = 0;
  long long m_refreshCount = 0;

  QTimer m_healthTimer;
};

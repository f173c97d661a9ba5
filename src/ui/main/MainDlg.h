#pragma once
// The main dialog: everything the operator sees in the main window's client area.
//
//   +--------------------------------------------+-+--------------------------+
//   |                                            | | [op] Operator name       |
//   |  page of the current tab                   | |      Machine Id: ...     |
//   |  (camera panel, log window, run screen,    | | +----------------------+ |
//   |   data-file pane)                          | | | thumbnails        |^| |
//   |                                            | | |  one per job       | | |
//   |                                            | | |  camera            |v| |
//   |                                            | | +----------------------+ |
//   |                                            | | N cameras available      |
//   +--------------------------------------------+-+--------------------------+
//   \Camera/\Log/\Run/\Data/
//
// The tabs are Camera (0), Log (1), Run (2) and Data (3). The Run tab is refused while a
// result output's DisableRunTab is on (serial results first; TCP results when serial
// results are off); the Data tab only while records come from the local data file. A
// refused tab is grey and clicking it does nothing. The Log tab flashes in the colours of
// a line's type when a line that marks it arrives while another tab shows; a higher type
// replaces the flag, a lower one does not.
//
// The right-hand column holds the operator button and name, the machine id, the strip of
// camera thumbnails with its scroll bar and the count of available cameras. Thumbnail i
// shows job camera i; they are stacked 2 pixels apart, a camera turned by a quarter sits 40
// pixels in, and while at least one camera is turned the column is 80 pixels wider. The
// strip scrolls over all of them: its arrows by 20 pixels, its trough by the strip's
// height, the wheel over the strip or a thumbnail as over the scroll bar. A camera added
// is scrolled into view. On the Data tab the column follows the data pane's Show/Hide
// Camera Thumbnails choice.
//
// Each tab's page is a plain widget with an empty vertical layout: the Log tab's holds the
// log window; the camera panel with its image window, the run screen and the data-file pane
// add themselves to the Camera, Run and Data pages (GetCameraPage, GetRunPage,
// GetDataPage) when they are built.
//
// Timers: every second every job camera's busy flag is cleared (the image dispatcher's
// throttle of free-running cameras); every 3 seconds the USB camera watchdog looks at the
// cameras whose driver reported that they did not answer: those still present are named
// in one message. 500 ms after start the Operator Login dialog opens unless start-up
// logged the last operator in; it waits while the application is still starting up or a
// box is up, so that it comes after every box of start-up.
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "DlgOperatorLogin.h"
#include "TabBar.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/camera/CameraThumbWnd.h"

class CCamera;
class CLogWnd;
class COwnerDrawButton;
class KovCameraView;
class QLabel;
class QFrame;
class QScrollBar;
class QStackedWidget;

// What the main dialog needs of the application beyond the settings and the cameras.
class IMainDialogHost {
 public:
  virtual ~IMainDialogHost() = default;
  // Records come from the local data file (the Data tab is allowed only then).
  virtual bool IsLocalRecordSource() const = 0;
  // Gives the tracking engine the operator's name (empty: none); false without an engine.
  virtual bool PassOperatorToEngine(const QString& name) = 0;
  // Shows or hides the open data-file dialogs (Lookup Key, Search File, Go To Record):
  // they work on the data pane and are shown only while the Data tab is.
  virtual void ShowDataFileDialogs(bool shown) = 0;
  // The job holds unsaved changes (the camera panel changed a camera or a tool).
  virtual void SetJobModified() = 0;
  // The job's readiness to run is to be computed again.
  virtual void UpdateRunState() = 0;
};

class CMainDlg : public QWidget, public ITabBarOwner, public IThumbnailOwner, public ICameraPanelHost {
  Q_OBJECT
 public:
  enum Tab : int { TAB_CAMERA = 0, TAB_LOG = 1, TAB_RUN = 2, TAB_DATA = 3 };
  // The column grows by this much while a camera is turned by a quarter.
  static constexpr int kWideStripExtra = 80;
  // A turned camera's thumbnail sits this far in.
  static constexpr int kTurnedIndent = 40;
  static constexpr int kThumbnailGap = 2;
  // What one step of the strip's scroll arrows moves (the wheel moves three steps).
  static constexpr int kScrollLineStep = 20;
  static constexpr int kBusyTimerMs = 1000;
  static constexpr int kWatchdogTimerMs = 3000;
  static constexpr int kLoginDelayMs = 500;
  // A silence report is acted on once it is older than this.
  static constexpr double kWatchdogAgeSeconds = 3.0;

  explicit CMainDlg(KovCameraView* view, QWidget* parent = nullptr);
  ~CMainDlg() override;

  void SetHost(IMainDialogHost* host) { m_host = host; }

  // --- Tabs ----------------------------------------------------------------------------
  // Selects the tab and shows its page (nothing beyond the selection for another value).
  void ShowTab(int tab);
  bool CanSelectTab(int tab) const;
  int GetCurrentTab() const;
  CTabBar* GetTabBar() const { return m_tabBar; }
  // Marks the Log tab in the type's tab colours (see the class comment).
  void FlagLogTab(int type);
  void ResetLogTabFlag();
  int GetLogTabFlagLevel() const { return m_logTabFlagLevel; }

  // --- Pages ---------------------------------------------------------------------------
  CLogWnd* GetLogWnd() const { return m_log; }
  QWidget* GetCameraPage() const { return m_cameraPage; }
  // The camera panel on the Camera page, with the camera image window.
  CCameraPanelDlg* GetCameraPanel() const { return m_cameraPanel; }
  QWidget* GetRunPage() const { return m_runPage; }
  QWidget* GetDataPage() const { return m_dataPage; }
  QWidget* GetCurrentPage() const;
  // The data pane's Show/Hide Camera Thumbnails choice (the column on the Data tab).
  void SetDataPaneShowsThumbnails(bool shown);
  bool IsCameraStripShown() const;

  // --- Cameras and thumbnails --------------------------------------------------------------
  // Makes the job camera the selected one and redraws the thumbnails.
  void SelectCamera(int index);
  // One thumbnail per job camera, made anew.
  void RebuildThumbnails();
  // After a camera was inserted at the view's selected index.
  void AddThumbnail();
  // After a camera was removed (thumbnails follow list positions, not cameras).
  void RemoveLastThumbnail();
  // Moves the thumbnails to their places (moveOnly) or places them anew with their
  // orientation, widening or narrowing the column as the cameras need; the scroll range
  // follows the thumbnails' heights first.
  void LayoutThumbnails(bool moveOnly);
  // The scroll range: the strip's total height less the strip's visible height.
  void UpdateScrollInfo();
  void RedrawThumbnails();
  void RedrawThumbnail(int index);
  void UpdateCamerasAvailableText();
  // Shows or hides the right-hand column as the current tab wants it.
  void UpdateCameraStrip();

  int GetThumbnailCount() const { return int(m_thumbnails.size()); }
  CCameraThumbWnd* GetThumbnail(int index) const;
  bool IsWideStrip() const { return m_wideStrip; }
  int GetStripTotalHeight() const;
  // Where thumbnail i sits in the strip's client area at scroll position 0.
  QPoint ThumbnailPosition(int index) const;
  QScrollBar* GetScrollBar() const { return m_scrollBar; }
  QWidget* GetColumn() const { return m_column; }
  QLabel* GetCameraCountLabel() const { return m_cameraCount; }

  // --- Header ----------------------------------------------------------------------------
  void SetMachineIdText(const QString& text);
  QString GetMachineIdText() const;
  QString GetOperatorNameText() const;
  COwnerDrawButton* GetOperatorButton() const { return m_operatorButton; }

  // --- Operator --------------------------------------------------------------------------
  // Opens the Operator Login dialog; its name becomes the operator (see the class comment).
  void LogIn();
  // The operator button: asks to log out, then logs the operator out and opens the login.
  void OnOperatorButton();
  // The login dialog while it is open; null otherwise.
  RheDlgOperatorLogin* GetLoginDialog() const { return m_loginDialog; }
  bool IsLoginPending() const { return m_loginTimer.isActive(); }

  // --- Timers ----------------------------------------------------------------------------
  // The USB camera watchdog (every 3 seconds).
  void CheckCameraWatchdog();
  // Clears every job camera's busy flag (every second).
  void ClearCameraBusyFlags();

  // ITabBarOwner
  void OnTabSelected(CTabBar* bar, int index) override;
  bool CanSelectTab(CTabBar* bar, int index) override { return CanSelectTab(index); }

  // IThumbnailOwner
  CCamera* GetThumbnailCamera(int index) const override;
  bool IsThumbnailSelected(int index) const override;
  bool IsErrorStop() const override;
  void OnThumbnailClicked(int index) override;

  // ICameraPanelHost (IsErrorStop above serves both)
  CCamera* GetSelectedCamera() const override;
  void SetJobModified() override;
  void UpdateRunState() override;
  void RefreshSelectedCamera() override;
  void OnCameraTurned() override;
  KovCameraView* GetView() const { return m_view; }
  IToolPageHost* GetToolPageHost() const override;
  QString MakeUniqueToolName(const QString& base) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const std::vector<CCamera*>& JobCameras() const;
  void OnLoginFinished(int result);
  void SetColumnWidth();
  int ThumbnailHeight(int index) const;
  // A thumbnail of the strip for the camera at the index, not yet shown.
  CCameraThumbWnd* MakeThumbnail(int index, bool portrait);
  void OnScroll(int value);

  KovCameraView* m_view;
  IMainDialogHost* m_host = nullptr;
  CLogWnd* m_log;
  QStackedWidget* m_pages;
  QWidget* m_cameraPage;
  CCameraPanelDlg* m_cameraPanel;
  QWidget* m_runPage;
  QWidget* m_dataPage;
  CTabBar* m_tabBar;
  bool m_wideStrip = false;
  int m_logTabFlagLevel = 4;
  bool m_dataPaneShowsThumbnails = true;
  QFont m_operatorFont;
  QFrame* m_divider;
  QWidget* m_column;
  COwnerDrawButton* m_operatorButton;
  QLabel* m_operatorName;
  QLabel* m_machineId;
  QLabel* m_cameraCount;
  QFrame* m_stripContainer;
  QWidget* m_stripClient;
  QScrollBar* m_scrollBar;
  std::vector<CCameraThumbWnd*> m_thumbnails;
  QTimer m_busyTimer;
  QTimer m_watchdogTimer;
  QTimer m_loginTimer;
  bool m_inWatchdog = false;
  // The keys have been put on the tab strip at the window's first activation.
  bool m_keysPlaced = false;
  QPointer<RheDlgOperatorLogin> m_loginDialog;
};

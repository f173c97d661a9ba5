#pragma once
// The main window: the frame around the view, with the rebar holding the menu bar and the
// main toolbar, and the status bar. The bars' layout is restored at creation (unless the
// command line holds -NoLoadToolbars or the saved layout is of an older version) and saved
// when the frame goes; so is the window's place (ZVSystem.cfg, window id 1). The window
// cannot be made smaller than 1024 x 768, unless the screen's available area cannot hold
// that with the window's frame: then the smallest size is what the area holds, and the
// window, maximised or restored, fits the area.
//
// Commands: the frame carries out its own (toolbar and status bar on and off, toolbar
// customisation, camera zoom, exit) and passes every other one on (Command). Ctrl+N,
// Ctrl+O and Ctrl+S give New, Open and Save. The Open button's arrow and the File menu
// list the recent jobs (commands 57616 and on). A command whose window is not part of the
// program yet stays greyed. The status bar's first pane shows each command's prompt while
// the mouse (or the keyboard, in a menu) is on it and the program's status texts
// (SetStatusText), and "Ready" while there is none; the pane's accessible name is what it
// shows, so a screen reader hears each change.
//
// The Run button and menu item show the ready image while the job can run and the
// not-ready image otherwise; the frame asks the readiness query as it updates its commands.
#include <QIcon>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class BCMenu;
class KovCameraView;
class CSizableReBar;
class CMenuBar;
class CMainToolBar;
class CLockIndicators;
class QLabel;
class QMenu;
class QScreen;
class QSettings;
struct MenuTemplateItem;

class KovMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kReBarId = 0xE8FE;
  static constexpr int kMenuBarId = 0xE81A;
  static constexpr int kToolBarId = 0xE800;
  static constexpr int kCustomizeToolbarCommand = 134;
  static constexpr int kMainFrameWindowId = 1;
  static constexpr int kFirstRecentFileCommand = 57616;
  static constexpr int kRunCommand = 139;
  static constexpr int kRunReadyImage = 6;
  static constexpr int kRunNotReadyImage = 8;
  static constexpr int kMinimumWidth = 1024;
  static constexpr int kMinimumHeight = 768;
  // How often the commands' states are brought up to date.
  static constexpr int kCommandUpdateMs = 250;

  // commandLine: the program's command line as one text (for -NoLoadToolbars).
  explicit KovMainFrame(const QString& commandLine = QString());
  ~KovMainFrame() override;
  KovCameraView* GetView() const { return m_view; }
  CSizableReBar* GetReBar() const { return m_rebar; }
  CMenuBar* GetMenuBar() const { return m_menuBar; }
  CMainToolBar* GetToolBar() const { return m_toolBar; }
  // The frame's menu: an owner-drawn menu built from the main menu template, its command
  // items showing the images of the main toolbar strip.
  QMenu* GetFrameMenu() const;
  // The Open button's drop-down menu (the recent jobs).
  QMenu* GetRecentMenu() const { return m_recentMenu; }
  // The camera image zoom in force (the command 272 to 277): chosen in View/Camera Zoom or
  // with the wheel over the camera image.
  int GetCameraZoomCommand() const;
  // The zoom index of a zoom command (272 25% -> 3, 273 50% -> 0, 274 100% -> 1, 275 200%
  // -> 2, 276 400% -> 4, 277 800% -> 5; anything else 2) and back.
  static int ZoomIndexOfCommand(int command);
  static int ZoomCommandOfIndex(int index);

  // The bars' layout under the sections "ToolbarState5" and "RebarState5".
  void LoadBarState(QSettings& settings);
  void SaveBarState(QSettings& settings) const;
  // Whether the command line asks to skip the saved layout ("-NoLoadToolbars", any case).
  static bool SkipsToolbarLoad(const QString& commandLine);

  // Whether the job can run now (the Run images); without a query the job counts as ready.
  void SetReadinessQuery(std::function<bool()> query) { m_readinessQuery = std::move(query); }
  bool IsRunShownReady() const { return m_runShownReady; }
  // Brings the toolbar's and the menus' enabled and checked states and the Run images up
  // to date (also done every kCommandUpdateMs).
  void UpdateCommandUi();
  // Whether a command can be used now (the same rules the menus and the toolbar show).
  bool IsCommandEnabled(int command) const;
  // The recent jobs (most recent first) with the icons of their file type; the menus ask
  // for them as they open. Command kFirstRecentFileCommand + i opens entry i.
  struct RecentFile {
    QString path;
    QIcon icon;
  };
  void SetRecentFilesQuery(std::function<QList<RecentFile>()> query) { m_recentFilesQuery = std::move(query); }
  // The recent jobs in the menus, rebuilt from the list.
  void UpdateRecentFileMenus();
  // The passing text of the status bar's first pane (a command's prompt, a status text);
  // empty while the pane shows "Ready".
  QString GetStatusMessage() const { return m_statusMessage; }
  QLabel* GetMessagePane() const { return m_messagePane; }

 signals:
  // A command of the menus, the toolbar or the keyboard that the frame does not carry out
  // itself.
  void Command(int command);

 protected:
  bool event(QEvent* event) override;

 private:
  // The smallest size yields to the available area of the window's screen (less the
  // frame); a restored window larger than that area is made smaller, and one reaching
  // beyond it is moved inside.
  void FitToScreen();
  // The frame the window manager put around the window; none while it has not framed it.
  QMargins FrameMargins() const;
  // Follows the screen the window is on (its available area may change too).
  void WatchScreen();
  void OnCommand(int command);
  void BuildMenu(QMenu* menu, const QList<MenuTemplateItem>& items);
  // Loads the frame's menu and connects its commands and command updates.
  void LoadFrameMenu();
  // Enables, checks and marks the items of a popup about to open from the frame's state.
  void UpdateMenuItems(QMenu* popup);
  bool IsCommandChecked(int command) const;
  void SetRunImages(bool ready);
  void ShowCommandPrompt(QAction* action);
  // Shows a passing text in the status bar's first pane ("Ready" again for the empty text).
  void ShowStatusMessage(const QString& text);
  QList<RecentFile> RecentFiles() const;

  KovCameraView* m_view = nullptr;
  CSizableReBar* m_rebar;
  CMenuBar* m_menuBar;
  CMainToolBar* m_toolBar;
  std::unique_ptr<BCMenu> m_frameMenu;
  QMenu* m_recentMenu;
  // The status bar's first pane and the passing text it shows.
  QLabel* m_messagePane = nullptr;
  QString m_statusMessage;
  // Caps, Num and Scroll Lock at the status bar's right end.
  CLockIndicators* m_lockIndicators = nullptr;
  int m_zoomCommand = 274;  // 100%
  std::function<bool()> m_readinessQuery;
  std::function<QList<RecentFile>()> m_recentFilesQuery;
  // The Run images shown: the ready image at first, as the strip has it.
  bool m_runShownReady = true;
  QTimer m_commandUpdate;
  // The window is fitted to its screen once its frame has settled (the frame seen at the
  // last check of the commands' timer).
  bool m_fitPending = false;
  QMargins m_lastMargins;
  QPointer<QScreen> m_watchedScreen;
  // The status bar shows the prompt of the toolbar button last under the pointer (nothing
  // else was shown since).
  bool m_toolbarTipShown = false;
};

#pragma once
// The main window: the frame around the view, with the rebar holding the menu bar and the
// main toolbar, and the status bar. The bars' layout is restored at creation (unless the
// command line holds -NoLoadToolbars or the saved layout is of an older version) and saved
// when the frame goes.
#include <QMainWindow>
#include <memory>

class BCMenu;
class KovCameraView;
class CSizableReBar;
class CMenuBar;
class CMainToolBar;
class QMenu;
class QSettings;
struct MenuTemplateItem;

class KovMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kReBarId = 0xE8FE;
  static constexpr int kMenuBarId = 0xE81A;
  static constexpr int kToolBarId = 0xE800;
  static constexpr int kCustomizeToolbarCommand = 134;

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
  // The camera image zoom chosen in View/Camera Zoom (the command 272 to 277).
  int GetCameraZoomCommand() const { return m_zoomCommand; }

  // The bars' layout under the sections "ToolbarState5" and "RebarState5".
  void LoadBarState(QSettings& settings);
  void SaveBarState(QSettings& settings) const;
  // Whether the command line asks to skip the saved layout ("-NoLoadToolbars", any case).
  static bool SkipsToolbarLoad(const QString& commandLine);

 signals:
  // A command of the menus or the toolbar that the frame does not carry out itself.
  void Command(int command);

 private:
  void OnCommand(int command);
  void BuildMenu(QMenu* menu, const QList<MenuTemplateItem>& items);
  // Loads the frame's menu and connects its commands and command updates.
  void LoadFrameMenu();
  // Enables, checks and marks the items of a popup about to open from the frame's state.
  void UpdateMenuItems(QMenu* popup);

  KovCameraView* m_view = nullptr;
  CSizableReBar* m_rebar;
  CMenuBar* m_menuBar;
  CMainToolBar* m_toolBar;
  std::unique_ptr<BCMenu> m_frameMenu;
  QMenu* m_recentMenu;
  int m_zoomCommand = 274;  // 100%
};

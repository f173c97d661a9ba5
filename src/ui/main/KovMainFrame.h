#pragma once
// The main window: the frame around the view, with the rebar holding the menu bar and the
// main toolbar, and the status bar. The bars' layout is restored at creation (unless the
// command line holds -NoLoadToolbars or the saved layout is of an older version) and saved
// when the frame goes.
#include <QMainWindow>
#include <memory>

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
  QMenu* GetFrameMenu() const { return m_frameMenu; }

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

  KovCameraView* m_view;
  CSizableReBar* m_rebar;
  CMenuBar* m_menuBar;
  CMainToolBar* m_toolBar;
  QMenu* m_frameMenu;
  QMenu* m_recentMenu;
};

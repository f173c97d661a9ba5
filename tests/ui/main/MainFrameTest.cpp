// The main frame: its minimum size, its place kept between runs, the accelerators, the
// commands greyed by their rules, the Run images that follow the job's readiness, the status
// bar's prompts and texts, and the recent jobs in the Open button's menu.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include "core/AppCore.h"
#include "core/Utilities.h"
#include "support/OperatorLoggedIn.h"
#include "support/TestSupport.h"
#include "core/SystemConfig.h"
#include "ui/camera/CameraImageWnd.h"
#include "ui/camera/CameraPanelDlg.h"
#include "ui/camera/HistogramWnd.h"
#include "ui/main/KovCameraView.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainDlg.h"
#include "ui/main/MainToolBar.h"
#include "ui/framework/FreePlacement.h"
#include "ui/framework/SizableReBar.h"

namespace {

QImage IconImage(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(MainFrame, MinimumSizeAndPlaceKeptBetweenRuns) {
  KovAppCore app;
  // The smallest size is 1024 x 768, or what the screen's available area holds with room
  // for a frame where it is smaller (as the test platform's screen is).
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QRect place;
  {
    KovMainFrame frame;
    const QRect framed = FrameRectOf(&frame);
    const QMargins margins(frame.x() - framed.x(), frame.y() - framed.y(), framed.right() - frame.geometry().right(),
                           framed.bottom() - frame.geometry().bottom());
    const QSize least = QSize(1024, 768).boundedTo(area.marginsRemoved(margins).size());
    EXPECT_EQ(frame.minimumSize(), least);
    frame.resize(600, 400);
    EXPECT_GE(frame.width(), least.width());
    EXPECT_GE(frame.height(), least.height());
    place = QRect(area.topLeft() + QPoint(margins.left(), margins.top()), least);
    frame.setGeometry(place);
  }
  const CWindowPlacement* saved = app.GetSystemConfig().FindWindowPlacement(1);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Rect(), place);
  KovMainFrame next;
  EXPECT_EQ(next.geometry(), place);
}

TEST(MainFrame, PlaceOfALargerScreenFitsThisOne) {
  // A place kept from a run on a larger screen, normal or behind a maximised window, comes
  // back inside this screen's available area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  for (const bool maximized : {false, true}) {
    KovAppCore app;
    app.GetSystemConfig().SaveWindowPlacement(1, QRect(area.right() - 100, area.top() + 30, area.width() + 300, area.height() + 200),
                                              0, maximized);
    KovMainFrame frame;
    EXPECT_EQ(frame.isMaximized(), maximized);
    const QRect normal = maximized ? frame.normalGeometry() : frame.geometry();
    EXPECT_TRUE(area.contains(normal)) << maximized << " " << normal.x() << "," << normal.y() << " " << normal.width()
                                       << "x" << normal.height();
  }
}

TEST(MainFrame, AcceleratorsGiveNewOpenAndSave) {
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog to take the keys
  KovMainFrame frame;
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, zvtest::kPatientMs));
  QSignalSpy commands(&frame, &KovMainFrame::Command);
  QTest::keyClick(&frame, Qt::Key_N, Qt::ControlModifier);
  QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(commands.size(), 3);
  EXPECT_EQ(commands[0][0].toInt(), 57600);
  EXPECT_EQ(commands[1][0].toInt(), 57601);
  EXPECT_EQ(commands[2][0].toInt(), 57603);
}

TEST(MainFrame, CommandsGreyedByTheirRulesDoNothing) {
  KovMainFrame frame;
  QSignalSpy commands(&frame, &KovMainFrame::Command);
  // Without a selected camera: Remove Camera, Properties and Reset Pass/Fail Counts are
  // greyed on the toolbar and in the menus, and silent when they come another way.
  for (int command : {138, 155, 175}) {
    EXPECT_FALSE(frame.IsCommandEnabled(command)) << command;
    if (QAction* a = frame.GetToolBar()->GetCommandAction(command)) { EXPECT_FALSE(a->isEnabled()) << command; }
  }
  EXPECT_TRUE(frame.GetToolBar()->GetCommandAction(57600)->isEnabled());
  emit frame.GetToolBar()->CommandTriggered(155);
  EXPECT_EQ(commands.size(), 0);
  // Those the program carries out.
  for (int command : {57600, 57601, 57603, 32777, 32774, 32786, 158, 32787, 188, 57664, 134, 59392, 59393, 174, 129, 139})
    EXPECT_TRUE(frame.IsCommandEnabled(command)) << command;
  EXPECT_FALSE(frame.IsCommandEnabled(189)) << "Clear Stop Error only while a stop error is pending";
  // Decode Image follows the tab (its refusals are its own boxes), its toolbar button too.
  QAction* decode = frame.GetToolBar()->GetCommandAction(190);
  ASSERT_NE(decode, nullptr);
  const struct {
    int tab;
    bool enabled;
  } tabs[] = {{CMainDlg::TAB_RUN, false}, {CMainDlg::TAB_CAMERA, true}, {CMainDlg::TAB_DATA, false}, {CMainDlg::TAB_LOG, true}};
  for (const auto& t : tabs) {
    frame.GetView()->GetMainDlg()->ShowTab(t.tab);
    frame.UpdateCommandUi();
    EXPECT_EQ(frame.IsCommandEnabled(190), t.enabled) << t.tab;
    EXPECT_EQ(decode->isEnabled(), t.enabled) << t.tab;
  }
}

TEST(MainFrame, RunImagesFollowTheJobsReadiness) {
  KovMainFrame frame;
  bool ready = true;
  frame.SetReadinessQuery([&ready] { return ready; });
  QAction* run = frame.GetToolBar()->GetCommandAction(139);
  ASSERT_NE(run, nullptr);
  const QImage readyImage = IconImage(frame.GetToolBar()->GetButtonIcon(KovMainFrame::kRunReadyImage));
  const QImage notReadyImage = IconImage(frame.GetToolBar()->GetButtonIcon(KovMainFrame::kRunNotReadyImage));
  ASSERT_NE(readyImage, notReadyImage);
  frame.UpdateCommandUi();
  EXPECT_EQ(IconImage(run->icon()), readyImage);
  ready = false;
  ASSERT_TRUE(zvtest::WaitUntil([&] { return !frame.IsRunShownReady(); })) << "the frame asks by itself";
  EXPECT_EQ(IconImage(run->icon()), notReadyImage);
  // A toolbar reloaded (another icon size) keeps the image of the current readiness.
  frame.GetToolBar()->SetIconOptions(1);
  EXPECT_EQ(run->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32),
            frame.GetToolBar()->GetButtonIcon(KovMainFrame::kRunNotReadyImage).pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32));
  ready = true;
  frame.UpdateCommandUi();
  EXPECT_TRUE(frame.IsRunShownReady());
}

TEST(MainFrame, StatusBarShowsPromptsAndStatusTexts) {
  KovMainFrame frame;
  frame.show();
  QAction* open = frame.GetToolBar()->GetCommandAction(57601);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->statusTip(), "Open an existing job");
  SetStatusText(QStringLiteral("Point: 120, 80     Intenisty=143"));
  ASSERT_TRUE(zvtest::WaitUntil([&] { return frame.GetStatusMessage() == "Point: 120, 80     Intenisty=143"; }));
  SetStatusText(QString());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return frame.GetStatusMessage().isEmpty(); }));
}

// The frame shown with the pointer resting off its toolbar, and its Add Camera button.
struct ToolbarPromptFixture {
  static constexpr int kAddCamera = 129;
  static inline const QString kPrompt = QStringLiteral("Add a camera to the job");
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame
  KovMainFrame frame;
  QPoint away;
  ToolbarPromptFixture() {
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    away = frame.statusBar()->mapToGlobal(frame.statusBar()->rect().center());
    MovePointer(away);
  }
  QToolButton* Button() const {
    CMainToolBar* bar = frame.GetToolBar();
    return qobject_cast<QToolButton*>(bar->widgetForAction(bar->GetCommandAction(kAddCamera)));
  }
  QString Message() const { return frame.GetStatusMessage(); }
  static void MovePointer(const QPoint& at) {
    QCursor::setPos(at);
    QCoreApplication::processEvents();
  }
  // The pointer comes onto the button and its prompt shows.
  bool PointerOntoButton() {
    MovePointer(Button()->mapToGlobal(Button()->rect().center()));
    return zvtest::WaitUntil([&] { return Message() == kPrompt; });
  }
  // The rebar lays its bands out anew with the toolbar's band first: the button moves from
  // under the pointer, which does not move (Qt tells the button nothing).
  void ButtonMovesFromUnderThePointer() {
    CSizableReBar* rebar = frame.GetReBar();
    const QRect before(Button()->mapToGlobal(QPoint()), Button()->size());
    rebar->MoveBand(rebar->IdToIndex(KovMainFrame::kToolBarId), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(QRect(Button()->mapToGlobal(QPoint()), Button()->size()).contains(QCursor::pos()))
        << "the button moved away from the pointer at " << before.x() << "," << before.y();
  }
};

// The button's prompt goes once the button is no longer under the pointer, though Qt
// never tells the button the pointer left it; back on the button, it shows again.
TEST(MainFrame, ToolbarPromptGoesWhenTheButtonMovesFromUnderThePointer) {
  ToolbarPromptFixture f;
  ASSERT_TRUE(f.PointerOntoButton());
  f.ButtonMovesFromUnderThePointer();
  EXPECT_TRUE(zvtest::WaitUntil([&] { return f.Message().isEmpty(); })) << "still shown: " << f.Message().toStdString();
  f.MovePointer(f.away);
  EXPECT_TRUE(f.PointerOntoButton());
}

// Only the button's own prompt goes: a text shown after it (the camera image's point
// readout) or a menu item's prompt in the same words stays.
TEST(MainFrame, ToolbarPromptGoingLeavesOtherTextsShown) {
  const QString readout = QStringLiteral("Point: 120, 80     Intenisty=143");
  {
    ToolbarPromptFixture f;
    ASSERT_TRUE(f.PointerOntoButton());
    SetStatusText(readout);
    ASSERT_TRUE(zvtest::WaitUntil([&] { return f.Message() == readout; }));
    f.ButtonMovesFromUnderThePointer();
    f.frame.UpdateCommandUi();
    EXPECT_EQ(f.Message(), readout);
    SetStatusText(QString());
  }
  {
    ToolbarPromptFixture f;
    ASSERT_TRUE(f.PointerOntoButton());
    QMenu* camera = nullptr;
    QAction* item = nullptr;
    for (QAction* a : f.frame.GetFrameMenu()->actions())
      if (QMenu* sub = a->menu())
        for (QAction* inner : sub->actions())
          if (inner->data().toInt() == ToolbarPromptFixture::kAddCamera) camera = sub, item = inner;
    ASSERT_NE(item, nullptr);
    // The keyboard took the menu to its Add Camera item, the pointer still on the button.
    emit camera->hovered(item);
    ASSERT_EQ(f.Message(), ToolbarPromptFixture::kPrompt);
    f.ButtonMovesFromUnderThePointer();
    f.frame.UpdateCommandUi();
    EXPECT_EQ(f.Message(), ToolbarPromptFixture::kPrompt) << "the menu's prompt stays";
  }
}

// The status bar's first pane is what a screen reader reads: its accessible name is the
// text it shows (a toolbar button's prompt, a menu item's, a status text, "Ready" again),
// and the pane stays on the screen with it. (That each change reaches the bus as a name
// change is proven with a listener on the bus, in the status bar prompt scenario.)
TEST(MainFrame, StatusBarPaneSaysWhatItShows) {
  ToolbarPromptFixture f;
  QLabel* pane = f.frame.GetMessagePane();
  ASSERT_NE(pane, nullptr);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
  ASSERT_NE(iface, nullptr);
  const auto says = [&](const QString& text) {
    return zvtest::WaitUntil(
        [&] { return pane->isVisible() && pane->text() == text && iface->text(QAccessible::Name) == text; });
  };
  QAction* item = nullptr;
  QMenu* menu = nullptr;
  for (QAction* a : f.frame.GetFrameMenu()->actions())
    if (QMenu* sub = a->menu())
      for (QAction* inner : sub->actions())
        if (inner->data().toInt() == 57603) menu = sub, item = inner;  // File/Save
  ASSERT_NE(item, nullptr);
  ASSERT_FALSE(item->statusTip().isEmpty());
  EXPECT_TRUE(says("Ready"));
  ASSERT_TRUE(f.PointerOntoButton());
  EXPECT_TRUE(says(ToolbarPromptFixture::kPrompt)) << iface->text(QAccessible::Name).toStdString();
  f.MovePointer(f.away);
  EXPECT_TRUE(says("Ready")) << iface->text(QAccessible::Name).toStdString();
  emit menu->hovered(item);
  EXPECT_TRUE(says(item->statusTip())) << iface->text(QAccessible::Name).toStdString();
  emit menu->aboutToHide();
  EXPECT_TRUE(says("Ready")) << iface->text(QAccessible::Name).toStdString();
  // A text with an ampersand reads as it shows.
  const QString readout = QStringLiteral("Slot: Slot 3 & 4,   Piece: None");
  SetStatusText(readout);
  EXPECT_TRUE(says(readout)) << iface->text(QAccessible::Name).toStdString();
  EXPECT_EQ(f.Message(), readout);
  SetStatusText(QString());
  EXPECT_TRUE(says("Ready")) << iface->text(QAccessible::Name).toStdString();
  EXPECT_EQ(f.Message(), QString());
}

TEST(MainFrame, OpenButtonMenuListsTheRecentJobs) {
  KovMainFrame frame;
  QSignalSpy commands(&frame, &KovMainFrame::Command);
  QList<KovMainFrame::RecentFile> files;
  frame.SetRecentFilesQuery([&files] { return files; });
  QMenu* menu = frame.GetRecentMenu();
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Recent File");
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "greyed while there is none";
  files = {{"/jobs/line 3.cjb", QIcon()}, {"/jobs/line 1.cjb", QIcon()}};
  emit menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "&1 /jobs/line 3.cjb");
  EXPECT_EQ(menu->actions()[1]->text(), "&2 /jobs/line 1.cjb");
  menu->actions()[1]->trigger();
  // The command follows once the menu is done with its item; the list may be filled anew
  // (its items deleted) before then.
  EXPECT_EQ(commands.size(), 0);
  emit menu->aboutToShow();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return commands.size() == 1; }));
  EXPECT_EQ(commands[0][0].toInt(), KovMainFrame::kFirstRecentFileCommand + 1);
}

}  // namespace

namespace {

// Assistive technology presses the Open button for its command and opens its arrow's menu,
// each by its own action.
TEST(MainFrame, OpenButtonIsPressedAndShowsItsMenuForAssistiveTechnology) {
  QAccessible::setActive(true);
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menu
  KovMainFrame frame;
  frame.show();
  QSignalSpy commands(&frame, &KovMainFrame::Command);
  CMainToolBar* bar = frame.GetToolBar();
  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(bar->GetCommandAction(CMainToolBar::kFileOpen)));
  ASSERT_NE(button, nullptr);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::PushButton);
  EXPECT_EQ(iface->text(QAccessible::Name), "Open");
  QAccessibleActionInterface* actions = iface->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(),
            QStringList({QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}));
  actions->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(zvtest::WaitUntil([&] { return commands.size() == 1; }));
  EXPECT_EQ(commands[0][0].toInt(), int(CMainToolBar::kFileOpen));
  bool shown = false;
  QTimer::singleShot(0, [&] {
    // Shown, the menu is the button's child for the tools that look for it there.
    shown = QApplication::activePopupWidget() == frame.GetRecentMenu() && iface->childCount() == 1 &&
            iface->child(0) && iface->child(0)->object() == frame.GetRecentMenu();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(shown) << "the recent jobs' menu shows";
  EXPECT_EQ(iface->childCount(), 0) << "closed, the menu is no child";
  // The other buttons keep Qt's own view: one action, Press.
  QAccessibleInterface* save =
      QAccessible::queryAccessibleInterface(bar->widgetForAction(bar->GetCommandAction(57603)));
  ASSERT_NE(save, nullptr);
  ASSERT_NE(save->actionInterface(), nullptr);
  EXPECT_EQ(save->actionInterface()->actionNames(), QStringList({QAccessibleActionInterface::pressAction()}));
}

TEST(MainFrame, CameraZoomCommandsZoomTheCameraImageAndFollowTheWheel) {
  KovAppCore app;
  KovMainFrame frame;
  CCameraImageWnd* image = frame.GetView()->GetMainDlg()->GetCameraPanel()->GetImageWnd();
  std::function<QAction*(QMenu*, int)> find = [&find](QMenu* menu, int command) -> QAction* {
    for (QAction* a : menu->actions()) {
      if (a->menu())
        if (QAction* inner = find(a->menu(), command)) return inner;
      if (a->data().toInt() == command) return a;
    }
    return nullptr;
  };
  const std::pair<int, int> commands[] = {{272, 3}, {276, 4}, {273, 0}, {274, 1}};
  for (const auto& [command, index] : commands) {
    QAction* item = find(frame.GetFrameMenu(), command);
    ASSERT_NE(item, nullptr) << command;
    item->trigger();
    EXPECT_EQ(app.GetSystemConfig().CameraZoom, index) << command;
    EXPECT_EQ(frame.GetCameraZoomCommand(), command);
  }
  // The wheel over the image moves the menu's mark with it.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(image->viewport(), &wheel);
  EXPECT_EQ(app.GetSystemConfig().CameraZoom, 2);
  EXPECT_EQ(frame.GetCameraZoomCommand(), 275);
}

TEST(MainFrame, IntensityHistogramCommandTogglesThePanelsHistogram) {
  KovAppCore app;
  KovMainFrame frame;
  CCameraPanelDlg* panel = frame.GetView()->GetMainDlg()->GetCameraPanel();
  QMenu* view = nullptr;
  QAction* item = nullptr;
  for (QAction* a : frame.GetFrameMenu()->actions())
    if (a->menu())
      for (QAction* inner : a->menu()->actions())
        if (inner->data().toInt() == 165) {
          view = a->menu();
          item = inner;
        }
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isCheckable());
  auto opened = [&] {
    emit view->aboutToShow();  // the menu's command update
    return item;
  };
  ASSERT_TRUE(panel->IsIntensityGraphShown()) << "the graph starts visible";
  EXPECT_TRUE(opened()->isEnabled());
  EXPECT_TRUE(opened()->isChecked());
  item->trigger();
  EXPECT_FALSE(panel->IsIntensityGraphShown());
  EXPECT_FALSE(panel->GetHistogramWnd()->isEnabled());
  EXPECT_FALSE(opened()->isChecked());
  EXPECT_FALSE(app.GetSystemConfig().IntensitiesShown) << "the choice is kept for the next start";
  item->trigger();
  EXPECT_TRUE(panel->IsIntensityGraphShown());
  EXPECT_TRUE(opened()->isChecked());
  EXPECT_TRUE(app.GetSystemConfig().IntensitiesShown);
  // Only on the Camera tab, where the panel is.
  frame.GetView()->GetMainDlg()->ShowTab(CMainDlg::TAB_LOG);
  EXPECT_FALSE(frame.IsCommandEnabled(165));
  EXPECT_FALSE(opened()->isEnabled());
  item->trigger();
  EXPECT_TRUE(panel->IsIntensityGraphShown()) << "a greyed command does nothing";
}

TEST(MainFrame, PanelStartsWithItsHistogramHiddenWhenTheConfigurationSaysSo) {
  KovAppCore app;
  app.GetSystemConfig().IntensitiesShown = false;
  KovMainFrame frame;
  EXPECT_FALSE(frame.GetView()->GetMainDlg()->GetCameraPanel()->IsIntensityGraphShown());
}

}  // namespace

TEST(MainFrame, DecodeOnToolUpdateIsCheckedWhileOnAndInvertedByItsCommand) {
  KovAppCore app;
  app.GetSettings().System.DecodeOnToolUpdate = true;
  KovMainFrame frame;
  QMenu* camera = nullptr;
  QAction* item = nullptr;
  for (QAction* a : frame.GetFrameMenu()->actions())
    if (a->menu())
      for (QAction* inner : a->menu()->actions())
        if (inner->data().toInt() == 191) {
          camera = a->menu();
          item = inner;
        }
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isCheckable());
  auto opened = [&] {
    emit camera->aboutToShow();
    return item;
  };
  EXPECT_TRUE(opened()->isEnabled());
  EXPECT_TRUE(opened()->isChecked());
  item->trigger();
  EXPECT_FALSE(app.GetSettings().System.DecodeOnToolUpdate);
  EXPECT_FALSE(opened()->isChecked());
  item->trigger();
  EXPECT_TRUE(app.GetSettings().System.DecodeOnToolUpdate);
  // Only on the Camera tab.
  frame.GetView()->GetMainDlg()->ShowTab(CMainDlg::TAB_LOG);
  EXPECT_FALSE(opened()->isEnabled());
  EXPECT_FALSE(frame.IsCommandEnabled(191));
}

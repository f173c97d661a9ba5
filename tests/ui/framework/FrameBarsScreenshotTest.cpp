// Test aid: pictures of the main frame's bars saved as PNGs under the build folder
// (screenshots/main-frame-bars.png, main-frame-chevron.png, customize-toolbar.png,
// owner-drawn-menu.png, frame-menus.png, frame-menus-classic.png, menu-bar-chevron.png,
// rebar-gripper-drag.png) for a person to look at. Under Xvfb (QT_QPA_PLATFORM=xcb with
// DISPLAY set) the pictures are the real windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "support/OperatorLoggedIn.h"
#include "support/TestSupport.h"
#include "ui/framework/CustomizeDialog.h"
#include "ui/framework/MenuBar.h"
#include "ui/framework/OwnerDrawnMenu.h"
#include "ui/framework/SizableReBar.h"
#include "ui/framework/ToolBarPopup.h"
#include "ui/main/KovMainFrame.h"
#include "ui/main/MainToolBar.h"

namespace {

QString ShotPath(const char* name) {
  const QString dir = QDir(QStringLiteral(ZV_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(QString::fromLatin1(name));
}

// The window with the pop-up painted over it where it stands on the screen.
QImage Compose(QWidget* window, QWidget* popup) {
  QImage image = window->grab().toImage();
  QPainter p(&image);
  p.drawPixmap(window->mapFromGlobal(popup->pos()), popup->grab());
  return image;
}

TEST(FrameBarsScreenshot, MainFrameChevronCustomiseAndMenu) {
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menus
  auto* frame = new KovMainFrame(QString());
  frame->resize(1024, 500);
  frame->show();
  zvtest::ProcessEvents();
  EXPECT_TRUE(frame->grab().save(ShotPath("main-frame-bars.png")));

  // Every button with its text, on the menu bar's row: the toolbar band clips its last
  // buttons behind the chevron.
  CSizableReBar* rebar = frame->GetReBar();
  const int band = rebar->IdToIndex(KovMainFrame::kToolBarId);
  CMainToolBar* toolBar = frame->GetToolBar();
  QList<int> all;
  for (int i = 0; i < toolBar->GetDefinitions().size(); ++i) all << (toolBar->GetDefinitions()[i].IsSeparator() ? -1 : i);
  toolBar->SetCurrentButtons(all);
  toolBar->SetTextOptions(0);
  rebar->SizeToHeight(1);
  // Narrower than the main window may be made by hand, so that the band clips (without
  // the view, whose pages want most of the main window's least width).
  frame->setMinimumSize(0, 0);
  frame->centralWidget()->hide();
  frame->resize(800, 500);
  zvtest::ProcessEvents();
  ASSERT_TRUE(rebar->IsBandClipped(band)) << frame->width() << " " << toolBar->IdealWidth();
  CToolBarPopup popup(frame->GetToolBar());
  QMenu* menu = popup.BuildMenu();
  ASSERT_NE(menu, nullptr);
  const QRect chevron = rebar->GetBandRect(band);
  const QRect chevronRect(rebar->mapToGlobal(QPoint(chevron.right() - CSizableReBar::kChevronWidth, chevron.top())),
                          QSize(CSizableReBar::kChevronWidth, chevron.height()));
  // Placed as on a desktop as large as the frame, so that the picture holds all of it.
  const QRect desktop(frame->mapToGlobal(QPoint(0, 0)), frame->size());
  menu->popup(CToolBarPopup::PositionPopup(menu->sizeHint(), chevronRect.bottomLeft(), chevronRect, desktop).topLeft());
  zvtest::ProcessEvents();
  EXPECT_TRUE(Compose(frame, menu).save(ShotPath("main-frame-chevron.png")));
  menu->close();

  {
    CCustomizeDialog dialog(frame->GetToolBar());
    dialog.show();
    zvtest::ProcessEvents();
    EXPECT_TRUE(dialog.grab().save(ShotPath("customize-toolbar.png")));
  }

  // The camera panel's add-tool menu in the gutter style, with its 32 x 32 icons.
  SefMenu addTool;
  ASSERT_TRUE(addTool.LoadMenu(267));
  addTool.SetIconSize(32, 32);
  ASSERT_TRUE(addTool.LoadToolbarImages(268));
  QMenu* tools = addTool.GetSubMenu(0)->GetMenu();
  tools->popup(frame->mapToGlobal(QPoint(40, 80)));
  zvtest::ProcessEvents();
  tools->setActiveAction(tools->actions()[1]);
  zvtest::ProcessEvents();
  EXPECT_TRUE(tools->grab().save(ShotPath("owner-drawn-menu.png")));
  tools->close();
  delete frame;
}

QAction* CommandAction(QMenu* menu, int command) {
  for (QAction* a : menu->actions())
    if (!a->menu() && a->data().toInt() == command) return a;
  return nullptr;
}

// The frame's own menus: Camera with its commands greyed (their windows are not part of the
// program yet), their images embossed; View with its check marks and the Camera Zoom submenu,
// whose chosen zoom carries the radio dot. Both styles.
TEST(FrameBarsScreenshot, FrameMenusWithDisabledImagesAndRadioItems) {
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menus
  for (int style : {1, 0}) {
    BCMenu::SetDrawStyle(style);
    auto* frame = new KovMainFrame(QString());
    frame->resize(1024, 520);
    frame->show();
    zvtest::ProcessEvents();
    CMenuBar* bar = frame->GetMenuBar();
    QImage image = frame->grab().toImage();
    QPainter p(&image);
    auto place = [&](QMenu* menu, const QPoint& at) {
      menu->popup(frame->mapToGlobal(at));
      EXPECT_TRUE(QTest::qWaitForWindowExposed(menu, zvtest::kPatientMs));
      zvtest::ProcessEvents();
      p.drawPixmap(at, menu->grab());
      const QSize size = menu->size();
      menu->close();
      return size;
    };
    auto below = [&](int item) {
      const QRect r = bar->actionGeometry(bar->actions()[item]);
      return frame->mapFromGlobal(bar->mapToGlobal(r.bottomLeft())) + QPoint(0, 1);
    };
    // Camera, with Add Camera under the mouse.
    QMenu* camera = bar->actions()[1]->menu();
    camera->popup(frame->mapToGlobal(below(1)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(camera, zvtest::kPatientMs));
    camera->setActiveAction(CommandAction(camera, 129));
    zvtest::ProcessEvents();
    p.drawPixmap(below(1), camera->grab());
    const int cameraRight = below(1).x() + camera->width();
    camera->close();
    // View and its zoom submenu beside it, 200% chosen; set apart from Camera's pop-up.
    QMenu* view = bar->actions()[3]->menu();
    QMenu* zoom = nullptr;
    for (QAction* a : view->actions())
      if (a->menu() && a->text().contains(QStringLiteral("Zoom"))) zoom = a->menu();
    ASSERT_NE(zoom, nullptr);
    CommandAction(zoom, 275)->trigger();
    const QPoint viewAt(qMax(below(3).x(), cameraRight + 40), below(3).y());
    const QSize viewSize = place(view, viewAt);
    place(zoom, viewAt + QPoint(viewSize.width() - 2, viewSize.height() / 2));
    p.end();
    EXPECT_TRUE(image.save(ShotPath(style == 1 ? "frame-menus.png" : "frame-menus-classic.png")));
    delete frame;
  }
  BCMenu::SetDrawStyle(1);
}

// The menu band narrowed until it clips its first items: Alt opens its chevron, and the
// mnemonic of a clipped item (Alt+H) opens that item's menu inside the chevron.
TEST(FrameBarsScreenshot, MenuBarChevronOpenedByAMnemonic) {
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menus
  QSettings store(profile.filePath(QStringLiteral("bars.ini")), QSettings::IniFormat);
  store.setValue(QStringLiteral("RebarState5/Version"), 1);
  store.setValue(QStringLiteral("RebarState5/BandStateInfo"),
                 QStringLiteral("wID=E81A,cx=120,fStyle=000000A0\nwID=E800,cx=600,fStyle=000000A0"));
  auto* frame = new KovMainFrame(QString());
  frame->GetReBar()->LoadState(store, QStringLiteral("RebarState5"));
  frame->resize(1024, 420);
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame, zvtest::kPatientMs));
  zvtest::ProcessEvents();
  QTest::keyClick(frame, Qt::Key_H, Qt::AltModifier);
  CMenuBar* bar = frame->GetMenuBar();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return bar->GetChevronMenu() && bar->actions()[4]->menu()->isVisible(); }));
  QMenu* chevron = bar->GetChevronMenu();
  ASSERT_NE(chevron, nullptr);
  QMenu* help = bar->actions()[4]->menu();
  QImage image = frame->grab().toImage();
  {
    QPainter p(&image);
    p.drawPixmap(frame->mapFromGlobal(chevron->pos()), chevron->grab());
    if (help->isVisible()) p.drawPixmap(frame->mapFromGlobal(help->pos()), help->grab());
  }
  EXPECT_TRUE(image.save(ShotPath("menu-bar-chevron.png")));
  help->close();
  chevron->close();
  delete frame;
}

}  // namespace

namespace {

// The toolbar dragged by its gripper up into the menu bar's row and on to the left: the menu
// band narrows until its chevron shows.
TEST(FrameBarsScreenshot, ToolbarDraggedIntoTheMenuRow) {
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  zvtest::OperatorLoggedIn operatorIn;  // no login dialog over the frame and its menus
  auto* frame = new KovMainFrame(QString());
  frame->resize(1024, 300);
  frame->show();
  zvtest::ProcessEvents();
  CSizableReBar* rebar = frame->GetReBar();
  const int toolbar = rebar->IdToIndex(KovMainFrame::kToolBarId);
  const QPoint grip = rebar->GetGripperRect(toolbar).center();
  const int menuRowY = rebar->GetBandRect(rebar->IdToIndex(KovMainFrame::kMenuBarId)).center().y();
  // The drag's steps as the mouse moves give them (a real pointer's moves arrive late under X).
  const int offset = grip.x() - rebar->GetBandRect(toolbar).left();
  rebar->DragBand(toolbar, QPoint(400, menuRowY), offset);
  rebar->DragBand(rebar->IdToIndex(KovMainFrame::kToolBarId), QPoint(150, menuRowY), offset);
  zvtest::ProcessEvents();
  EXPECT_TRUE(rebar->IsBandClipped(rebar->IdToIndex(KovMainFrame::kMenuBarId)));
  EXPECT_TRUE(frame->grab().save(ShotPath("rebar-gripper-drag.png")));
  delete frame;
}

}  // namespace

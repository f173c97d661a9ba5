// Test aid: pictures of the main frame's bars saved as PNGs under the build folder
// (screenshots/main-frame-bars.png, main-frame-chevron.png, customize-toolbar.png,
// owner-drawn-menu.png) for a person to look at. Under Xvfb (QT_QPA_PLATFORM=xcb with
// DISPLAY set) the pictures are the real windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include "support/TestSupport.h"
#include "ui/framework/CustomizeDialog.h"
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

}  // namespace

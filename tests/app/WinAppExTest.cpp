// The application base: the system kind table, the recent-file list in the profile and
// the images beside menu commands.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include "app/WinAppEx.h"

namespace {

TEST(WinAppExTest, SystemKindFromPlatformAndVersion) {
  struct Case {
    CWinAppEx::Platform platform;
    int major, minor, kind;
  };
  const Case cases[] = {
      {CWinAppEx::Platform9x, 4, 0, 0},  {CWinAppEx::Platform9x, 4, 10, 1}, {CWinAppEx::Platform9x, 5, 0, 1},
      {CWinAppEx::PlatformNT, 4, 0, 2},  {CWinAppEx::PlatformNT, 5, 0, 3},  {CWinAppEx::PlatformNT, 5, 1, 4},
      {CWinAppEx::PlatformNT, 5, 2, 4},  {CWinAppEx::PlatformNT, 6, 0, 4},  {CWinAppEx::PlatformNT, 6, 1, 4},
      {CWinAppEx::PlatformOther, 6, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
    EXPECT_EQ(CWinAppEx::DetermineWindowsKind(c.platform, c.major, c.minor), c.kind);
  }
  CWinAppEx app;
  EXPECT_EQ(app.GetWindowsKind(), CWinAppEx::OtherPlatform);
  EXPECT_FALSE(app.IsWin2000Plus());
  EXPECT_FALSE(app.IsFlatMenu());
  EXPECT_FALSE(app.IsMenuAnimation());
}

class RecentFiles : public ::testing::Test {
 protected:
  void SetUp() override { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_profile.path()); }
  QTemporaryDir m_profile;
};

TEST_F(RecentFiles, MostRecentFirstAtMostFourAndKeptInTheProfile) {
  {
    CWinAppEx app;
    app.LoadStdProfileSettings(4);
    CRecentFileListEx* list = app.GetRecentFileList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 4);
    for (const char* f : {"/j/a.cjb", "/j/b.cjb", "/j/c.cjb", "/j/d.cjb", "/j/e.cjb", "/j/c.cjb"}) list->Add(f);
    EXPECT_EQ((*list)[0], "/j/c.cjb");
    EXPECT_EQ((*list)[1], "/j/e.cjb");
    EXPECT_EQ((*list)[2], "/j/d.cjb");
    EXPECT_EQ((*list)[3], "/j/b.cjb");
    app.SaveStdProfileSettings();
  }
  QSettings profile("Orlun", "Zentrova");
  EXPECT_EQ(profile.value("Recent File List/File1").toString(), "/j/c.cjb");
  EXPECT_EQ(profile.value("Recent File List/File4").toString(), "/j/b.cjb");
  CWinAppEx again;
  again.LoadStdProfileSettings(4);
  EXPECT_EQ((*again.GetRecentFileList())[3], "/j/b.cjb");
  EXPECT_EQ((*again.GetRecentFileList())[4], "");
}

TEST_F(RecentFiles, MenuItemsCarryTheIconOfTheirFileTypeSharedPerType) {
  CWinAppEx app;
  app.LoadStdProfileSettings(4);
  CRecentFileListEx* list = app.GetRecentFileList();
  list->Add("/j/missing-one.cjb");
  list->Add("/j/missing-two.cjb");
  QMenu menu;
  menu.addAction("Open")->setData(100);
  list->UpdateMenu(&menu);
  list->UpdateMenu(&menu);  // rebuilding replaces the items
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[1]->text(), "&1 /j/missing-two.cjb");
  const int first = app.GetMenuImageIndex(list->GetFirstCommandId());
  const int second = app.GetMenuImageIndex(list->GetFirstCommandId() + 1);
  ASSERT_GE(first, 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(app.GetMenuImageList().size(), 1);
  EXPECT_FALSE(actions[1]->icon().isNull());
}

TEST(MenuImagesTest, StripImagesGoToTheirCommandsOneSubMenuLevelDeep) {
  CWinAppEx app;
  QPixmap strip(48, 16);
  strip.fill(Qt::magenta);
  {
    QPainter p(&strip);
    p.fillRect(20, 4, 8, 8, Qt::blue);
  }
  app.AddMenuImages({{10, 0}, {11, 1}, {12, 2}, {13, 5}}, strip, Qt::magenta);
  EXPECT_EQ(app.GetMenuImageIndex(11), 1);
  EXPECT_EQ(app.GetMenuImageIndex(13), -1);  // beyond the strip
  app.RemoveMenuImage(12);
  EXPECT_EQ(app.GetMenuImageIndex(12), -1);

  QMenu top;
  top.addAction("ten")->setData(10);
  QMenu* sub = top.addMenu("sub");
  sub->addAction("eleven")->setData(11);
  QMenu* subsub = sub->addMenu("subsub");
  subsub->addAction("ten again")->setData(10);
  top.addSeparator();
  top.addAction("none")->setData(99);
  app.ApplyMenuImages(&top, true);
  EXPECT_FALSE(top.actions()[0]->icon().isNull());
  EXPECT_FALSE(sub->actions()[0]->icon().isNull());
  EXPECT_TRUE(subsub->actions()[0]->icon().isNull());
  EXPECT_TRUE(top.actions().last()->icon().isNull());
}

}  // namespace

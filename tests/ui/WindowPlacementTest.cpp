// Window placements applied to widgets.
#include <gtest/gtest.h>

#include <QWidget>

#include "ui/framework/WindowPlacement.h"

TEST(WindowPlacement, SavedGeometryComesBackOnlyWithTheSameTag) {
  CSystemConfig config;
  QWidget a;
  a.setGeometry(40, 50, 320, 240);
  SaveWindowPlacement(config, 205, a, 3);
  ASSERT_NE(config.FindWindowPlacement(205), nullptr);
  EXPECT_EQ(config.FindWindowPlacement(205)->Rect(), QRect(40, 50, 320, 240));

  QWidget b;
  b.setGeometry(0, 0, 100, 80);
  EXPECT_FALSE(RestoreWindowPlacement(config, 205, true, b, 4));
  EXPECT_EQ(b.geometry(), QRect(0, 0, 100, 80));
  EXPECT_TRUE(RestoreWindowPlacement(config, 205, false, b, 3));
  EXPECT_EQ(b.geometry(), QRect(40, 50, 100, 80));
  EXPECT_TRUE(RestoreWindowPlacement(config, 205, true, b, 3));
  EXPECT_EQ(b.geometry(), QRect(40, 50, 320, 240));
  EXPECT_FALSE(RestoreWindowPlacement(config, 1, true, b, 0));
}

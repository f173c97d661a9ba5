#include <gtest/gtest.h>

#include "core/FileDialog.h"
#include "core/StringTable.h"

namespace {
TEST(FileDialog, RequestBuiltFromTableAndAnswerReturned) {
  ZvFileDialogRequest seen;
  bool ok = true;
  SetFileDialogService([&](const ZvFileDialogRequest& r, QString& path) {
    seen = r;
    if (ok) path = "/tmp/chosen.bmp";
    return ok;
  });
  QString path = "before";
  EXPECT_EQ(ShowFileDialogResFilter(false, 40022, "Image.bmp", 0x2, 40021, 40026, path, nullptr), 0);
  EXPECT_EQ(path, "/tmp/chosen.bmp");
  EXPECT_FALSE(seen.open);
  EXPECT_EQ(seen.title, "Save Bitmap");
  EXPECT_EQ(seen.initialFile, "Image.bmp");
  EXPECT_EQ(seen.flags, 0x2u);
  EXPECT_EQ(seen.filter, (QStringList{"Bitmap Files (*.bmp)", "*.bmp", "All Files (*.*)", "*.*"}));
  EXPECT_EQ(seen.defaultExtension, "*.bmp");

  ok = false;
  path = "before";
  EXPECT_EQ(ShowFileDialogRes(true, 40036, "Image.bmp", 0, "A|*.a|", 0, path, nullptr), 1);
  EXPECT_EQ(path, "before");
  EXPECT_TRUE(seen.open);
  EXPECT_EQ(seen.title, "Load Bitmap");
  EXPECT_EQ(seen.filter, (QStringList{"A", "*.a"}));
  EXPECT_TRUE(seen.defaultExtension.isEmpty());
  SetFileDialogService({});
  EXPECT_EQ(ShowFileDialog(true, "t", "", 0, "", nullptr, path, nullptr), 1);
}
}  // namespace

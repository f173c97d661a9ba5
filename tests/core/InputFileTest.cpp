// Files of the program's own kept aside when they are damaged or refused: every copy is
// kept, each under a name of its own, whatever stands at the path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "core/InputFile.h"
#include "support/TestSupport.h"

namespace {

// A file refused at three starts, then a folder in its place: each goes to the first free
// name, so no copy replaces an earlier one; a name taken by something else is passed by.
TEST(InputFileKeepAside, EveryCopyIsKeptUnderANameOfItsOwn) {
  zvtest::TempProgramFolder folder;
  const QString path = folder.File("job.sent");
  ASSERT_TRUE(QDir(folder.Path()).mkdir("job.sent.damaged.3"));  // somebody's folder
  const struct {
    QByteArray content;
    const char* aside;
  } cases[] = {
      {"first", "job.sent.damaged"},
      {"second", "job.sent.damaged.2"},
      {"third", "job.sent.damaged.4"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(folder.Write("job.sent", c.content));
    EXPECT_EQ(ZvInputFile::KeepAside(path), folder.File(c.aside)) << c.aside;
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  for (const auto& c : cases) EXPECT_EQ(folder.Read(c.aside), c.content) << c.aside;
  EXPECT_TRUE(QFileInfo(folder.File("job.sent.damaged.3")).isDir());

  ASSERT_TRUE(zvtest::MakeSpecialFile({"folder", {}}, path));
  EXPECT_EQ(ZvInputFile::KeepAside(path), folder.File("job.sent.damaged.5"));
  EXPECT_TRUE(QFileInfo(folder.File("job.sent.damaged.5")).isDir());
  // Nothing at the path: nothing is moved, and no name is taken.
  EXPECT_EQ(ZvInputFile::KeepAside(path), QString());
  EXPECT_FALSE(QFileInfo::exists(folder.File("job.sent.damaged.6")));
}

}  // namespace

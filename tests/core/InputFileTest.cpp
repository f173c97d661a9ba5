// Files of the program's own kept aside when they are damaged or refused: every copy is
// kept, each under a name of its own, whatever stands at the path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    // The name it is to take is known before it is moved.
    EXPECT_EQ(ZvInputFile::FreeAsideName(path), folder.File(c.aside)) << c.aside;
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

// Whatever stands at a path is there, a link that leads nowhere or to itself too; opening
// such a link says what it is.
TEST(InputFilePresent, ALinkThatLeadsNowhereIsThereAndIsRefusedAsSuch) {
  zvtest::TempProgramFolder folder;
  const QString nowhere = folder.File("nowhere.dup");
  const QString loop = folder.File("loop.dup");
  ASSERT_TRUE(QFile::link("missing.dup", nowhere));
  ASSERT_TRUE(QFile::link("loop.dup", loop));
  ASSERT_TRUE(folder.Write("file.dup", "x"));
  EXPECT_TRUE(ZvInputFile::Present(nowhere));
  EXPECT_TRUE(ZvInputFile::Present(loop));
  EXPECT_TRUE(ZvInputFile::Present(folder.File("file.dup")));
  EXPECT_TRUE(ZvInputFile::Present(folder.Path()));
  EXPECT_FALSE(ZvInputFile::Present(folder.File("missing.dup")));
  EXPECT_FALSE(ZvInputFile::Present(folder.File("file.dup/under")));
  EXPECT_FALSE(ZvInputFile::Present(QString()));
  EXPECT_FALSE(ZvInputFile::Present(folder.File(QString(256, QLatin1Char('n')))));  // no name can be this long
  const struct {
    QString path;
    const char* why;
  } refused[] = {
      {nowhere, "is a link to a file that does not exist"},
      {loop, "cannot be read: Too many levels of symbolic links"},
      {folder.File("missing.dup"), "does not exist"},
  };
  for (const auto& c : refused) {
    QString why;
    EXPECT_EQ(ZvInputFile::Open(c.path, ZvInputFile::kAnySize, &why), -1);
    EXPECT_EQ(why, c.why);
  }
  EXPECT_TRUE(ZvInputFile::SyncFolderOf(folder.File("file.dup")));
  EXPECT_FALSE(ZvInputFile::SyncFolderOf(folder.File("missing-folder/file.dup")));
}

// A file is read whole into a buffer of its size, whatever the most it may hold; one
// that holds more than its stated size (a file of /proc states 0 bytes) is read whole as
// well, and refused once it proves larger than it may be.
TEST(InputFileReadAll, AFileIsReadWholeInABufferOfItsSize) {
  zvtest::TempProgramFolder folder;
  const QByteArray text = "[Line]\r\nKey=value\r\n";
  ASSERT_TRUE(folder.Write("small.ini", text));
  QByteArray bytes;
  QString why;
  ASSERT_TRUE(ZvInputFile::ReadAll(folder.File("small.ini"), ZvInputFile::kMaxTextFileBytes, bytes, &why))
      << why.toStdString();
  EXPECT_EQ(bytes, text);
  EXPECT_LE(bytes.capacity(), text.size() + 1);

  ASSERT_TRUE(ZvInputFile::ReadAll("/proc/self/status", ZvInputFile::kMaxTextFileBytes, bytes, &why))
      << why.toStdString();
  EXPECT_TRUE(bytes.startsWith("Name:")) << bytes.toStdString();
  EXPECT_TRUE(bytes.endsWith('\n'));
  EXPECT_FALSE(ZvInputFile::ReadAll("/proc/self/status", 16, bytes, &why));
  EXPECT_EQ(why, "grew past the 16 bytes such a file may hold while it was read");
  EXPECT_TRUE(bytes.isEmpty());
}

}  // namespace

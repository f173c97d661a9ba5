// Files of the program's own kept aside when they are damaged or refused: every copy is
// kept, each under a name of its own, whatever stands at the path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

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

// A refusal by size gives the two sizes so that they differ wherever they do: a file just
// beyond its bound is not shown as no larger than the bound.
TEST(InputFileSizeRefusal, TheSizesShownDifferWhereverTheyDo) {
  constexpr qint64 kKB = 1024;
  constexpr qint64 kMB = 1024 * 1024;
  const struct {
    qint64 size;
    qint64 bound;
    const char* refusal;
  } cases[] = {
      {kMB, kMB, ""},
      {kMB + 1, kMB, "is 1,048,577 bytes, more than the 1 MB such a file may hold"},
      {kMB + 50 * kKB, kMB, "is 1,099,776 bytes, more than the 1 MB such a file may hold"},
      {kMB + 60 * kKB, kMB, "is 1.1 MB, more than the 1 MB such a file may hold"},
      {64 * kKB + 1, 64 * kKB, "is 65,537 bytes, more than the 64 KB such a file may hold"},
      {16 * kMB + 1, 16 * kMB, "is 16,777,217 bytes, more than the 16 MB such a file may hold"},
      {300 * kMB, 16 * kMB, "is 300 MB, more than the 16 MB such a file may hold"},
      {300 * kMB + 1, 16 * kMB, "is 300.0 MB, more than the 16 MB such a file may hold"},
      // A bound that SizeText rounds: both in bytes.
      {1'570'000, 1'560'000, "is 1,570,000 bytes, more than the 1,560,000 bytes such a file may hold"},
      {kMB, kMB - 1, "is 1,048,576 bytes, more than the 1,048,575 bytes such a file may hold"},
      {1025, 1000, "is 1.0 KB, more than the 1000 bytes such a file may hold"},
      {17, 16, "is 17 bytes, more than the 16 bytes such a file may hold"},
      {qint64(2) << 30, kMB, "is 2048 MB, more than the 1 MB such a file may hold"},
      {5, ZvInputFile::kAnySize, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ZvInputFile::SizeRefusal(c.size, c.bound), QString::fromLatin1(c.refusal));
  }
}

// Opening a file to write: a regular file is opened (made when missing, appended to);
// anything else at the path is refused by its kind at once and left as it was, nothing
// written to it. Run in a bounded child: an open that waits must fail the test, not
// hang it.
TEST(InputFileOpenToWrite, OnlyARegularFileIsOpenedAndNothingElseIsWaitedFor) {
  zvtest::TempProgramFolder folder;
  ASSERT_TRUE(folder.Write("kept.log", "first\n"));
  const auto special = [](const char* kind) {
    return [kind](const QString& p) { return zvtest::MakeSpecialFile({kind, {}}, p); };
  };
  const struct {
    const char* name;
    std::function<bool(const QString&)> make;  // null: nothing there
    int flags;
    QByteArray outcome;
  } cases[] = {
      {"a regular file", [&](const QString& p) { return folder.Write(QFileInfo(p).fileName(), "first\n"); },
       O_WRONLY | O_APPEND | O_CREAT, "written"},
      {"nothing", nullptr, O_WRONLY | O_APPEND | O_CREAT, "written"},
      {"nothing, and no file to be made", nullptr, O_WRONLY, "failed: No such file or directory"},
      {"a link to a regular file", [&](const QString& p) { return QFile::link(folder.File("kept.log"), p); },
       O_WRONLY | O_APPEND, "written"},
      {"a FIFO", special("FIFO"), O_WRONLY | O_APPEND | O_CREAT, "refused: is a FIFO (named pipe), not a regular file"},
      {"a FIFO, to be read and written", special("FIFO"), O_RDWR, "refused: is a FIFO (named pipe), not a regular file"},
      {"a link to /dev/zero", special("link to /dev/zero"), O_WRONLY | O_APPEND | O_CREAT,
       "refused: is a device, not a regular file"},
      {"a folder", special("folder"), O_WRONLY | O_APPEND | O_CREAT, "refused: is a folder, not a file"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString("case%1.log").arg(++n);
    const QString path = folder.File(name);
    if (c.make) {
      ASSERT_TRUE(c.make(path));
    }
    const QFileInfo before(path);
    const zvtest::BoundedChildResult r = zvtest::RunBoundedChild(
        [&](QByteArray& out) {
          QString why;
          bool refused = false;
          const int fd = ZvInputFile::OpenToWrite(path, c.flags, &why, &refused);
          if (fd >= 0) {
            // Writes wait as ordinary writes do.
            const bool blocking = !(::fcntl(fd, F_GETFL) & O_NONBLOCK);
            out += blocking && ::write(fd, "more\n", 5) == 5 ? "written" : "not written";
            ::close(fd);
          } else {
            out += (refused ? "refused: " : "failed: ") + why.toUtf8();
          }
        },
        512LL * 1024 * 1024);
    ASSERT_EQ(r.outcome.toStdString(), "ended");
    EXPECT_EQ(r.out, c.outcome);
    const QFileInfo after(path);
    if (c.outcome == "written") {
      if (!before.isSymLink()) {
        EXPECT_EQ(folder.Read(name), c.make ? "first\nmore\n" : "more\n");
      }
      continue;
    }
    // Left as it was.
    EXPECT_EQ(ZvInputFile::Present(path), c.make != nullptr);
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_FALSE(after.isFile());
  }
  EXPECT_EQ(folder.Read("kept.log"), "first\nmore\n");  // written through the link
}

}  // namespace

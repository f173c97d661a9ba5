// A whole file written durably: synced and checked, renamed in the folder its path names,
// that folder synced and checked; a failed sync fails the write and leaves the old file;
// a link at the path is refused and left as it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/DurableFile.h"
#include "support/TestSupport.h"

namespace {

// What the test's sync does: fail (EIO) or not, noting each call's file by inode.
bool g_failFile = false;
bool g_failFolder = false;
std::vector<ino_t> g_synced;

int TestSync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  if ((S_ISDIR(st.st_mode) && g_failFolder) || (!S_ISDIR(st.st_mode) && g_failFile)) {
    errno = EIO;
    return -1;
  }
  g_synced.push_back(st.st_ino);
  return 0;
}

ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(DurableFile, AFailedSyncFailsTheWriteAndLeavesTheOldFile) {
  struct Case {
    const char* name;
    bool failFile;
    bool failFolder;
    QByteArray left;  // what the path holds after the write
  };
  const Case cases[] = {
      {"both synced", false, false, "new"},
      {"the file's sync failed", true, false, "old"},
      // Renamed, but its name may not be on the disk: the write failed all the same.
      {"the folder's sync failed", false, true, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempProgramFolder folder;
    ASSERT_TRUE(folder.Write("job.dup", "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.File("job.dup")).constData(), 0640), 0);
    g_failFile = c.failFile;
    g_failFolder = c.failFolder;
    g_synced.clear();
    QString why;
    ZvDurableFile::CWrite how;
    how.sync = &TestSync;
    const bool written = ZvDurableFile::Write(folder.File("job.dup"), "new", how, &why);
    EXPECT_EQ(written, !c.failFile && !c.failFolder);
    EXPECT_EQ(why, written ? QString() : QString::fromLocal8Bit(std::strerror(EIO)));
    EXPECT_EQ(folder.Read("job.dup"), c.left);
    // Nothing is left beside it, and the new file kept the old one's permissions.
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"job.dup"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.File("job.dup")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (written) {
      // The file, then the folder that holds it.
      EXPECT_EQ(g_synced, (std::vector<ino_t>{Inode(folder.File("job.dup")), Inode(folder.Path())}));
    }
  }
  g_failFile = g_failFolder = false;
}

// A link at the path is refused, whatever it leads to: nothing is written behind it or
// beside it, and the link is left as it is.
TEST(DurableFile, ALinkAtThePathIsRefusedAndLeftAsItIs) {
  zvtest::TempProgramFolder folder;
  zvtest::TempProgramFolder elsewhere;
  ASSERT_TRUE(elsewhere.Write("real.dup", "real"));
  struct Case {
    const char* name;
    QString target;
  };
  for (const Case& c : {Case{"a link to a file elsewhere", elsewhere.File("real.dup")},
                        Case{"a link that leads nowhere", elsewhere.File("none.dup")}}) {
    SCOPED_TRACE(c.name);
    const QString path = folder.File("job.dup");
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(c.target, path));
    g_synced.clear();
    QString why;
    ZvDurableFile::CWrite how;
    how.sync = &TestSync;
    EXPECT_FALSE(ZvDurableFile::Write(path, "new", how, &why));
    EXPECT_EQ(why, "is a link, not a regular file");
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), c.target);
    EXPECT_EQ(elsewhere.Read("real.dup"), "real");
    EXPECT_FALSE(QFileInfo::exists(elsewhere.File("none.dup")));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"job.dup"});
    EXPECT_TRUE(g_synced.empty());
  }
}

}  // namespace

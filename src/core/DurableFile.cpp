#include "DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InputFile.h"

namespace ZvDurableFile {

namespace {
QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A name beside path that nothing takes yet: the file's name, a dot and six letters or
// digits, the first a capital (as ZvSaveLeftovers knows a save's leftover).
QString BesideName(const QString& path) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString name = path + QLatin1Char('.');
  name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(26)]);
  for (int i = 1; i < 6; ++i) name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)]);
  return name;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}
}  // namespace

QString WriteRefusal(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return QString();
  if (S_ISLNK(st.st_mode)) return QStringLiteral("is a link, not a regular file");
  return ZvInputFile::Refusal(path, ZvInputFile::kAnySize);
}

bool SyncFolder(const QString& path, SyncFunction sync) {
  const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = (sync ? sync(dir) : ::fsync(dir)) == 0;
  const int error = errno;
  ::close(dir);
  errno = error;
  return synced;
}

bool Write(const QString& path, const QByteArray& bytes, const CWrite& how, QString* why, CWritten* written) {
  CWritten ignored;
  CWritten& out = written ? *written : ignored;
  out = CWritten{};
  const auto fail = [&](const QString& text) {
    if (why) *why = text;
    return false;
  };
  if (const QString refusal = WriteRefusal(path); !refusal.isEmpty()) return fail(refusal);
  const QByteArray target = QFile::encodeName(path);
  // The new file keeps the old one's permissions; a first one gets the usual (0666 less
  // the umask).
  struct stat old {};
  const bool hadFile = ::lstat(target.constData(), &old) == 0;
  QByteArray beside;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    beside = QFile::encodeName(BesideName(path));
    fd = ::open(beside.constData(), (how.keepOpen ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(ErrnoText(errno));
  }
  if (fd < 0) return fail(ErrnoText(EEXIST));
  int error = 0;
  if (hadFile && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  if (error == 0 && !WriteAll(fd, bytes)) error = errno;
  // The sync's result counts: a failed write-back is told once, by this call.
  if (error == 0 && (how.sync ? how.sync(fd) : ::fdatasync(fd)) != 0) error = errno;
  if (!how.keepOpen && ::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(beside.constData(), target.constData()) != 0) error = errno;
  if (error != 0) {
    if (how.keepOpen) ::close(fd);
    ::unlink(beside.constData());
    return fail(ErrnoText(error));
  }
  out.renamed = true;
  if (how.keepOpen) out.fd = fd;
  if (how.syncFolder && !SyncFolder(path, how.sync)) return fail(ErrnoText(errno));
  out.folderSynced = how.syncFolder;
  return true;
}

}  // namespace ZvDurableFile

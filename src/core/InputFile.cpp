#include "InputFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace ZvInputFile {

namespace {
QString KindRefusal(mode_t mode) {
  if (S_ISREG(mode)) return QString();
  if (S_ISDIR(mode)) return QStringLiteral("is a folder, not a file");
  if (S_ISFIFO(mode)) return QStringLiteral("is a FIFO (named pipe), not a regular file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("is a device, not a regular file");
  if (S_ISSOCK(mode)) return QStringLiteral("is a socket, not a regular file");
  return QStringLiteral("is not a regular file");
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A size as SizeText shows it: a number of units (bytes, KB or MB), whole or with one
// decimal.
struct CShownSize {
  qint64 unit = 1;
  int decimals = 0;
  double value = 0;

  explicit CShownSize(qint64 bytes) {
    constexpr qint64 kMB = 1024 * 1024;
    unit = bytes < 1024 ? 1 : bytes < kMB ? 1024 : kMB;
    decimals = bytes % unit ? 1 : 0;
    value = double(bytes) / double(unit);
  }
  QString Text() const {
    if (unit == 1) return QStringLiteral("%1 bytes").arg(qint64(value));
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit == 1024 ? QStringLiteral("KB") : QStringLiteral("MB"));
  }
  // The bytes the text stands for, rounded as it is.
  double Bytes() const { return Text().section(QLatin1Char(' '), 0, 0).toDouble() * double(unit); }
};

// A number of bytes written out whole, its thousands grouped: "1,048,577 bytes".
QString ExactBytesText(qint64 bytes) {
  QLocale c = QLocale::c();
  c.setNumberOptions({});
  return QStringLiteral("%1 bytes").arg(c.toString(bytes));
}
}  // namespace

QString SizeText(qint64 bytes) { return CShownSize(bytes).Text(); }

QString SizeRefusal(qint64 size, qint64 maxBytes) {
  if (maxBytes < 0 || size <= maxBytes) return QString();
  const CShownSize shown(size);
  const CShownSize bound(maxBytes);
  // A file just beyond its bound would show as no larger than it ("1.0 MB" beside "1 MB"):
  // its size is given in bytes then, and so is a bound that its text rounds.
  if (shown.Bytes() > bound.Bytes())
    return QStringLiteral("is %1, more than the %2 such a file may hold").arg(shown.Text(), bound.Text());
  const QString boundText = bound.Bytes() == double(maxBytes) ? bound.Text() : ExactBytesText(maxBytes);
  return QStringLiteral("is %1, more than the %2 such a file may hold").arg(ExactBytesText(size), boundText);
}

QString RefusalSentence(const QString& why) { return QStringLiteral("The file %1.").arg(why); }

namespace {
QString AsideName(const QString& path, int n) {
  return path + QStringLiteral(".damaged") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
}
}  // namespace

QString FreeAsideName(const QString& path) {
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    const QString aside = AsideName(path, n);
    if (!Present(aside)) return aside;
  }
  return QString();
}

bool Present(const QString& path) {
  struct stat st {};
  // A name the system cannot look up for want of rights may still name something; one
  // that is missing, lies below no folder or is too long to be a name names nothing.
  return !path.isEmpty() && (::lstat(QFile::encodeName(path).constData(), &st) == 0 ||
                             (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG));
}

QString FolderWriteRefusal(const QString& folder) {
  // By the effective user and its rights, as an open would judge it.
  if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0) return QString();
  return ErrnoText(errno);
}

bool SyncFolderOf(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

QString KeepAside(const QString& path) {
  // The first free name of path + ".damaged", ".damaged.2", ".damaged.3" ...: an earlier
  // copy is never replaced. The rename itself refuses a name taken meanwhile.
  const QByteArray from = QFile::encodeName(path);
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    const QString aside = AsideName(path, n);
    const QByteArray to = QFile::encodeName(aside);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return QString();
    // A file system that cannot refuse a taken name in the rename: looked at first.
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0 || errno != ENOENT) continue;
    return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
  }
  return QString();
}

QString Refusal(const QString& path, qint64 maxBytes, bool* exists) {
  if (exists) *exists = false;
  if (path.isEmpty()) return QString();
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QString();
    if (exists) *exists = true;  // something is there that cannot be looked at
    return QStringLiteral("cannot be read: ") + ErrnoText(errno);
  }
  if (exists) *exists = true;
  const QString kind = KindRefusal(st.st_mode);
  if (!kind.isEmpty()) return kind;
  return SizeRefusal(qint64(st.st_size), maxBytes);
}

namespace {
// What an open without waiting gave, judged by its own kind and size, and made to wait as
// ordinary reads and writes do: true when it is kept; else refusal (by kind or size) or
// error (errno) says why.
bool KeepOpened(int fd, qint64 maxBytes, QString& refusal, int& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  refusal = KindRefusal(st.st_mode);
  if (refusal.isEmpty()) refusal = SizeRefusal(qint64(st.st_size), maxBytes);
  if (!refusal.isEmpty()) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    return false;
  }
  return true;
}
}  // namespace

int Open(const QString& path, qint64 maxBytes, QString* why) {
  bool exists = false;
  QString refusal = Refusal(path, maxBytes, &exists);
  if (refusal.isEmpty() && !exists)
    refusal = Present(path) ? QStringLiteral("is a link to a file that does not exist") : QStringLiteral("does not exist");
  if (!refusal.isEmpty()) {
    if (why) *why = refusal;
    return -1;
  }
  // Without waiting: should a FIFO have taken the file's place since it was looked at,
  // the open returns at once and the kind is judged again on what was opened.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = QStringLiteral("cannot be opened: ") + ErrnoText(errno);
    return -1;
  }
  int error = 0;
  if (KeepOpened(fd, maxBytes, refusal, error)) return fd;
  ::close(fd);
  if (why) *why = refusal.isEmpty() ? QStringLiteral("cannot be read: ") + ErrnoText(error) : refusal;
  return -1;
}

int OpenToWrite(const QString& path, int flags, QString* why, bool* refused) {
  const auto fail = [&](const QString& text, bool byKind) {
    if (why) *why = text;
    if (refused) *refused = byKind;
    return -1;
  };
  // What stands at the path, or took its place meanwhile, told by its kind (a link too,
  // where links are not followed).
  const QByteArray name = QFile::encodeName(path);
  const bool follow = !(flags & O_NOFOLLOW);
  const auto kindThere = [&] {
    struct stat st {};
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) return QString();
    if (S_ISLNK(st.st_mode)) return QStringLiteral("is a link, not a regular file");
    return KindRefusal(st.st_mode);
  };
  // Looked at first, so that a device is not even opened (its open may do something of
  // its own).
  if (const QString kind = kindThere(); !kind.isEmpty()) return fail(kind, true);
  // Without waiting: a FIFO without a reader makes the open fail at once (ENXIO), one
  // with a reader is opened and judged below, by what was opened.
  const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (const QString kind = kindThere(); !kind.isEmpty()) return fail(kind, true);
    return fail(ErrnoText(error), false);
  }
  QString kind;
  int error = 0;
  if (KeepOpened(fd, kAnySize, kind, error)) {
    if (refused) *refused = false;
    return fd;
  }
  ::close(fd);
  return kind.isEmpty() ? fail(ErrnoText(error), false) : fail(kind, true);
}

bool ReadAll(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* why) {
  bytes.clear();
  const int fd = Open(path, maxBytes, why);
  if (fd < 0) return false;
  const bool read = ReadOpened(fd, maxBytes, bytes, why);
  ::close(fd);
  if (!read) bytes.clear();
  return read;
}

qint64 ReadAt(int fd, qint64 offset, void* buffer, qint64 n) {
  qint64 done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, size_t(n - done), off_t(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

bool ReadOpened(int fd, qint64 maxBytes, QByteArray& bytes, QString* why) {
  struct stat st {};
  const qint64 position = std::max<qint64>(0, qint64(::lseek(fd, 0, SEEK_CUR)));
  const qint64 expected = ::fstat(fd, &st) == 0 ? std::max<qint64>(0, qint64(st.st_size) - position) : 0;
  // One byte beyond the limit is asked for, so that a file that grew past it shows.
  const qint64 limit = maxBytes < 0 ? std::numeric_limits<qsizetype>::max() : maxBytes + 1;
  // Room for what the file holds and one byte more: the read that finds its end then
  // needs no more room.
  bytes = QByteArray(qsizetype(std::min(expected + 1, limit)), Qt::Uninitialized);
  qint64 got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= limit) break;
      // The file grew since it was measured.
      bytes.resize(qsizetype(std::min(limit, got + std::max<qint64>(got, 64 * 1024))));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (why) *why = QStringLiteral("could not be read: ") + ErrnoText(errno);
      bytes.truncate(qsizetype(got));
      return false;
    }
    if (n == 0) break;
    got += n;
  }
  bytes.truncate(qsizetype(got));
  if (maxBytes >= 0 && got > maxBytes) {
    if (why) *why = QStringLiteral("grew past the %1 such a file may hold while it was read").arg(SizeText(maxBytes));
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace ZvInputFile

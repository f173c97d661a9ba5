#pragma once
// Disks of their own for the line's folder, where a test makes the disk fail as a real one
// does:
//   - ImageDisk: a file system (ext4, ext2) in an image file, mounted at a folder of its
//     own through a loop device while it lives; synced, unmounted and mounted again as a
//     machine's restart does.
//   - Ext4Disk: an ext4 ImageDisk that is shut down as a power cut leaves a disk (nothing
//     not yet on the device survives: EXT4_IOC_SHUTDOWN without flushing its journal).
//   - FillableDisk: an ext2 ImageDisk whose sparse image lies on a small tmpfs of its own;
//     once the tmpfs is filled, every write of a block of the image that was never written
//     before fails (No space left on device), as a failing disk's writes do, until the
//     tmpfs is emptied again.
//   (HeldSyncs.h holds one file's syncs back on whatever disk the folder lies.)
// They need root, loop devices and the file-system tools; otherwise Ready() is false and
// Why() says why (the tests are skipped, saying it).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "HeldSyncs.h"
#include "LineProgram.h"

namespace zvline {

// While it lives, temporary folders (a LineProgram's folder among them) are made in path.
class TemporaryFoldersIn {
 public:
  explicit TemporaryFoldersIn(const QString& path) : m_before(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toUtf8()); }
  ~TemporaryFoldersIn() {
    if (m_before.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_before);
  }
  TemporaryFoldersIn(const TemporaryFoldersIn&) = delete;
  TemporaryFoldersIn& operator=(const TemporaryFoldersIn&) = delete;

 private:
  QByteArray m_before;
};

// Why a disk of its own cannot be mounted here (empty: it can, as far as can be told
// before trying).
inline QString LoopDiskRefusal() {
  if (::geteuid() != 0) return "mounting a file system needs root";
  if (!QFileInfo::exists("/dev/loop-control")) return "no loop devices (/dev/loop-control is missing)";
  return {};
}

// A system tool, or empty.
inline QString SystemTool(const QString& name) {
  return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// Runs a tool to its end; false, with what it said in *why, unless it ended well.
inline bool RunTool(const QString& program, const QStringList& arguments, QString* why) {
  QProcess p;
  p.start(program, arguments);
  if (p.waitForFinished(kLimitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
  *why = program + " " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return false;
}

class ImageDisk {
 public:
  // type: the file system ("ext4", "ext2"); mkfsArguments: given to its mkfs before the
  // image; imageFolder: where the image lies (empty: a temporary folder of its own).
  ImageDisk(const QString& type, const QStringList& mkfsArguments, qint64 imageBytes, const QString& imageFolder = {})
      : m_type(type), m_imageFolder(imageFolder.isEmpty() ? m_dir.path() : imageFolder) {
    m_why = LoopDiskRefusal();
    if (!m_why.isEmpty()) return;
    const QString mkfs = SystemTool("mkfs." + type);
    m_mount = SystemTool("mount");
    if (mkfs.isEmpty() || m_mount.isEmpty()) {
      m_why = "mkfs." + type + " or mount is not installed";
      return;
    }
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir("mnt")) {
      m_why = "no folder for the mount";
      return;
    }
    QFile image(Image());
    if (!image.open(QIODevice::WriteOnly) || !image.resize(imageBytes)) {  // sparse
      m_why = "the image cannot be made in " + m_imageFolder;
      return;
    }
    image.close();
    if (!RunTool(mkfs, mkfsArguments + QStringList{"-q", "-F", Image()}, &m_why)) return;
    Mount();
  }
  // Unmounted however the test ended (lazily where something still holds it); the loop
  // device that mount set up goes with it.
  ~ImageDisk() { Unmount(MNT_DETACH); }
  ImageDisk(const ImageDisk&) = delete;
  ImageDisk& operator=(const ImageDisk&) = delete;

  bool Ready() const { return m_mounted; }
  const QString& Why() const { return m_why; }
  QString Path() const { return m_dir.path() + "/mnt"; }

  // Everything written to it reaches the device.
  bool Sync() {
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
  }
  // Unmounts and mounts the image again, as the machine's restart does: what is read
  // afterwards is what the device holds.
  bool Remount() {
    if (!Unmount(0)) return false;
    return Mount();
  }

 protected:
  QString m_why;

 private:
  QString Image() const { return m_imageFolder + "/" + m_type + ".img"; }
  bool Unmount(int flags) {
    if (!m_mounted) return true;
    if (::umount2(QFile::encodeName(Path()).constData(), flags) != 0) {
      m_why = QString("unmount: ") + std::strerror(errno);
      return false;
    }
    m_mounted = false;
    return true;
  }
  bool Mount() {
    if (!RunTool(m_mount, {"-t", m_type, "-o", "loop", Image(), Path()}, &m_why)) return false;
    m_mounted = true;
    struct statfs fs {};
    constexpr long kExtMagic = 0xEF53;  // ext2, ext3 and ext4 alike
    if (::statfs(QFile::encodeName(Path()).constData(), &fs) != 0 || fs.f_type != kExtMagic) {
      m_why = "the image did not mount as " + m_type;
      return false;
    }
    return true;
  }

  QTemporaryDir m_dir;
  QString m_type;
  QString m_imageFolder;
  QString m_mount;
  bool m_mounted = false;
};

class Ext4Disk : public ImageDisk {
 public:
  Ext4Disk() : ImageDisk("ext4", {}, qint64(128) << 20) {}

  // Shuts the file system down as a power cut leaves it; 0, or why it could not be (errno).
  int Cut() {
    // ext4's shut-down request (linux/fs/ext4: EXT4_IOC_SHUTDOWN, _IOR('X', 125, __u32)) and
    // its flag that drops what is not on the device yet, its own journal too.
    constexpr unsigned long kExt4Shutdown = 0x8004587dUL;
    constexpr quint32 kShutdownNoLogFlush = 2;
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    quint32 flags = kShutdownNoLogFlush;
    const int error = ::ioctl(fd, kExt4Shutdown, &flags) == 0 ? 0 : errno;
    ::close(fd);
    return error;
  }
};

// A small tmpfs mounted at a folder of its own while it lives (before the disk whose image
// it holds, and unmounted after it).
class SmallTmpfs {
 public:
  explicit SmallTmpfs(qint64 bytes) {
    m_why = LoopDiskRefusal();
    if (!m_why.isEmpty()) return;
    if (!m_dir.isValid()) {
      m_why = "no folder for the tmpfs";
      return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
      m_why = QString("a tmpfs cannot be mounted: ") + std::strerror(errno);
      return;
    }
    m_mounted = true;
  }
  ~SmallTmpfs() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool Ready() const { return m_mounted; }
  const QString& Why() const { return m_why; }
  QString Path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
  QString m_why;
  bool m_mounted = false;
};

class FillableDisk {
 public:
  // A 64 MB ext2 (4 KB blocks, few inodes: what mkfs writes is small) in a sparse image on
  // a 24 MB tmpfs.
  FillableDisk() : m_ram(qint64(24) << 20) {
    if (!m_ram.Ready()) return;
    m_disk = std::make_unique<ImageDisk>("ext2", QStringList{"-b", "4096", "-N", "256", "-m", "0"}, qint64(64) << 20,
                                         m_ram.Path());
  }
  ~FillableDisk() {
    m_disk.reset();  // the disk before the tmpfs that holds its image
    Empty();
  }
  bool Ready() const { return m_disk && m_disk->Ready(); }
  QString Why() const { return m_disk ? m_disk->Why() : m_ram.Why(); }
  QString Path() const { return m_disk ? m_disk->Path() : QString(); }
  ImageDisk& Disk() { return *m_disk; }

  // Fills the tmpfs to its last byte: true once a write was refused for want of room.
  // Before, what the file system holds reaches the image, and the image's blocks the file
  // system does not use are given back to the tmpfs (trimmed): every block the file system
  // takes from now on fails to reach the image, not only those it never used before.
  bool Fill() {
    if (!m_disk->Sync() || !Trim()) return false;
    const int fd = ::open(QFile::encodeName(Filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const QByteArray block(1 << 16, 'f');
    bool full = false;
    for (;;) {
      const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
      if (n > 0) continue;
      full = n < 0 && errno == ENOSPC;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    // What is left is smaller than a block: written a byte at a time.
    while (full && ::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    return full;
  }
  // Empties the tmpfs again: the image's writes succeed from now on.
  bool Empty() { return !QFileInfo::exists(Filler()) || QFile::remove(Filler()); }

 private:
  // The file system's free blocks are discarded (FITRIM; the loop device punches them out
  // of its image).
  bool Trim() {
    struct TrimRange {
      quint64 start = 0;
      quint64 length = ~quint64(0);
      quint64 least = 0;
    } range;
    constexpr unsigned long kTrim = 0xC0185879UL;  // linux/fs.h: FITRIM, _IOWR('X', 121, struct fstrim_range)
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool trimmed = ::ioctl(fd, kTrim, &range) == 0;
    ::close(fd);
    return trimmed;
  }
  QString Filler() const { return m_ram.Path() + "/filler"; }

  SmallTmpfs m_ram;
  std::unique_ptr<ImageDisk> m_disk;
};

}  // namespace zvline

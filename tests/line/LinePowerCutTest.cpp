// A power cut on a running line: the line's folder lies on an ext4 file system of its own
// (an image mounted through a loop device), a job checks every record against the
// processed-record map, and at a random moment the file system is shut down as a power
// cut leaves a disk (nothing not yet on the device survives: EXT4_IOC_SHUTDOWN without
// flushing its journal) and the program dies with it. Mounted again, the journal's boot
// lines rewritten as a restart of the machine leaves them, the program is started again
// and every key printed before the cut is read again: none may be printed again (a record
// that went to the printer before its journal note was on the disk, which the program
// counts and traces, is left out). The run log keeps its lines up to a moment before the
// cut, and goes on after them at the next start. Needs root, loop devices and an ext4 that can be shut down; otherwise the
// test is skipped, saying why.
#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "LineProgram.h"

using zvline::LineProgram;

namespace {

// ext4's shut-down request (linux/fs/ext4: EXT4_IOC_SHUTDOWN, _IOR('X', 125, __u32)) and
// its flag that drops what is not on the device yet, its own journal too.
constexpr unsigned long kExt4Shutdown = 0x8004587dUL;
constexpr quint32 kShutdownNoLogFlush = 2;
constexpr long kExt4Magic = 0xEF53;

// An ext4 file system in an image file, mounted at a folder of its own through a loop
// device while it lives.
class Ext4Disk {
 public:
  Ext4Disk() {
    if (::geteuid() != 0) {
      m_why = "mounting a file system needs root";
      return;
    }
    if (!QFileInfo::exists("/dev/loop-control")) {
      m_why = "no loop devices (/dev/loop-control is missing)";
      return;
    }
    const QStringList tools = {"/usr/sbin", "/sbin", "/usr/bin", "/bin"};
    m_mkfs = QStandardPaths::findExecutable("mkfs.ext4", tools);
    m_mount = QStandardPaths::findExecutable("mount", tools);
    if (m_mkfs.isEmpty() || m_mount.isEmpty()) {
      m_why = "mkfs.ext4 or mount is not installed";
      return;
    }
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir("mnt")) {
      m_why = "no folder for the image";
      return;
    }
    QFile image(Image());
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(128) << 20)) {
      m_why = "the image cannot be made";
      return;
    }
    image.close();
    if (!Run(m_mkfs, {"-q", "-F", Image()})) return;
    Mount();
  }
  ~Ext4Disk() {
    if (m_mounted) ::umount2(QFile::encodeName(Path()).constData(), MNT_DETACH);
  }
  bool Ready() const { return m_mounted; }
  const QString& Why() const { return m_why; }
  QString Path() const { return m_dir.path() + "/mnt"; }

  // Shuts the file system down as a power cut leaves it; 0, or why it could not be (errno).
  int Cut() {
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    quint32 flags = kShutdownNoLogFlush;
    const int error = ::ioctl(fd, kExt4Shutdown, &flags) == 0 ? 0 : errno;
    ::close(fd);
    return error;
  }
  // Everything written to it reaches the device (the line's files as the test wrote
  // them: on a real line they were there long before).
  bool Sync() {
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    return synced;
  }
  // Unmounts and mounts the image again, as the machine's restart does.
  bool Remount() {
    if (m_mounted && ::umount2(QFile::encodeName(Path()).constData(), 0) != 0) {
      m_why = QString("unmount: ") + std::strerror(errno);
      return false;
    }
    m_mounted = false;
    return Mount();
  }

 private:
  QString Image() const { return m_dir.path() + "/ext4.img"; }
  bool Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
    m_why = program + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return false;
  }
  bool Mount() {
    if (!Run(m_mount, {"-o", "loop", Image(), Path()})) return false;
    struct statfs fs {};
    m_mounted = true;
    if (::statfs(QFile::encodeName(Path()).constData(), &fs) != 0 || fs.f_type != kExt4Magic) {
      m_why = "the image did not mount as ext4";
      return false;
    }
    return true;
  }

  QTemporaryDir m_dir;
  QString m_mkfs;
  QString m_mount;
  QString m_why;
  bool m_mounted = false;
};

// While it lives, temporary folders are made in path.
class TemporaryFoldersIn {
 public:
  explicit TemporaryFoldersIn(const QString& path) : m_before(qgetenv("TMPDIR")) { qputenv("TMPDIR", path.toUtf8()); }
  ~TemporaryFoldersIn() {
    if (m_before.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", m_before);
  }

 private:
  QByteArray m_before;
};

// The keys of the records the program sent to the printer, in order.
QStringList PrintedKeys(const LineProgram& line) {
  QStringList keys;
  for (const auto& m : line.printer.Received())
    if (m.id == 0x10000003) keys << m.Texts().value(0);
  return keys;
}

// The keys whose record the trace says went to the printer before its note was on the
// disk.
QSet<QString> EarlyKeys(const LineProgram& line) {
  static const QRegularExpression early("Piece \"([^\"]+)\" \\(tag=\\d+\\): record \\d+ goes to printer \\d+ before its "
                                        "print journal note is on the disk");
  QSet<QString> keys;
  for (auto m = early.globalMatch(line.Trace()); m.hasNext();) keys << m.next().captured(1);
  return keys;
}

class LinePowerCut : public zvline::ProgramTest {};

TEST_F(LinePowerCut, NoRecordPrintedBeforeACutIsPrintedAgainAfterIt) {
  Ext4Disk disk;
  if (!disk.Ready()) GTEST_SKIP() << "no ext4 of its own for the line: " << disk.Why().toStdString();
  const unsigned seed = zvline::Seed(9401);
  SCOPED_TRACE("ZV_LINE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  QTemporaryDir traces;  // the trace stays off the disk that is cut
  ASSERT_TRUE(traces.isValid());
  std::unique_ptr<LineProgram> made;
  {
    TemporaryFoldersIn onTheDisk(disk.Path());
    made = std::make_unique<LineProgram>(72);
  }
  LineProgram& line = *made;
  ASSERT_TRUE(line.folder.Path().startsWith(disk.Path()));
  line.traceFolder = traces.path();
  line.dataRecords = 9000;
  ASSERT_TRUE(line.WriteFiles({}, "CheckDups=1\r\n"));
  ASSERT_TRUE(disk.Sync());

  constexpr int kCuts = 3;
  int lastKey = 0;
  QStringList readAgain;  // the keys printed before the last cut
  QSet<QString> early;    // printed before their notes were on the disk
  int printedBeforeCuts = 0;
  for (int round = 0; round <= kCuts; ++round) {
    SCOPED_TRACE("after cut " + std::to_string(round));
    ASSERT_TRUE(line.Start()) << line.Why().toStdString();
    for (const QString& key : readAgain) ASSERT_TRUE(line.Cycle(key.toLatin1() + "\r\n")) << line.Why().toStdString();
    // The run log goes on after the last line the cut kept: no zeros, whole lines.
    if (round > 0) {
      const QByteArray runLog = line.folder.Read("line.log");
      EXPECT_FALSE(runLog.contains('\0')) << runLog.right(200).toPercentEncoding().toStdString();
      EXPECT_TRUE(runLog.endsWith("\r\n"));
    }
    const auto newKey = [&] { return QString("K%1\r\n").arg(++lastKey, 4, 10, QChar('0')).toLatin1(); };
    if (round == kCuts) {
      // Records not printed before print as ever.
      for (int k = 0; k < 2; ++k) ASSERT_TRUE(line.Cycle(newKey())) << line.Why().toStdString();
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(line.Cycle("NOREAD\r\n")) << line.Why().toStdString();
      ASSERT_TRUE(line.Stop()) << line.Why().toStdString();
      break;
    }
    // New records until the power goes, at a random moment one to six seconds on.
    const int printedAtStart = int(PrintedKeys(line).size());
    const auto delay = std::chrono::milliseconds(1000 + random() % 5000);
    const qint64 pid = line.program->processId();
    // The cut comes at that moment, but not before a few pieces went through (however
    // slowly the machine runs them), unless the line stopped cycling.
    std::atomic<bool> cut{false};
    std::atomic<int> cycles{0};
    std::atomic<bool> cycling{true};
    int cutError = 0;
    QByteArray runLogAtCut;
    std::thread cutter([&] {
      std::this_thread::sleep_for(delay);
      while (cycles < 6 && cycling) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      runLogAtCut = line.folder.Read("line.log");
      cutError = disk.Cut();
      ::kill(pid_t(pid), SIGKILL);
      cut = true;
    });
    while (!cut && line.Cycle(newKey())) ++cycles;
    cycling = false;
    cutter.join();
    line.program->waitForFinished(zvline::kLimitMs);
    if (cutError != 0) GTEST_SKIP() << "the file system cannot be shut down: " << std::strerror(cutError);
    ASSERT_GT(cycles.load(), 5) << line.Why().toStdString();
    const QStringList printed = PrintedKeys(line).mid(printedAtStart);
    early += EarlyKeys(line);
    ASSERT_TRUE(disk.Remount()) << disk.Why().toStdString();
    ASSERT_TRUE(line.RewriteJournalBoot()) << line.JournalText().toStdString();
    ASSERT_TRUE(disk.Sync());
    // What the cut left of the run log: its lines up to a moment before it. The file system
    // may have kept the file's size but not its last lines, which read as zeros: the
    // program cuts those off at its next start (checked below).
    const QByteArray runLog = line.folder.Read("line.log");
    QByteArray kept = runLog;
    while (kept.endsWith('\0')) kept.chop(1);
    EXPECT_TRUE(kept.startsWith("Zentrova Run Log")) << kept.left(200).toStdString();
    const QByteArray whole = kept.left(kept.lastIndexOf('\n') + 1);
    EXPECT_TRUE(runLogAtCut.startsWith(whole) || whole.startsWith(runLogAtCut))
        << "kept: " << whole.right(120).toPercentEncoding().toStdString()
        << "\nread at the cut: " << runLogAtCut.right(120).toPercentEncoding().toStdString();
    std::cout << "cut " << round + 1 << ": " << printed.size() << " records printed, the run log kept "
              << whole.count('\n') << " of its " << runLogAtCut.count('\n') << " lines\n";
    readAgain.clear();
    for (const QString& key : printed)
      if (!early.contains(key)) readAgain << key;
    printedBeforeCuts += int(printed.size());
  }
  // No record printed before a cut was printed again (one printed before its note was on
  // the disk may have been: a cut at that moment loses its note).
  QMap<QString, int> times;
  for (const QString& key : PrintedKeys(line)) ++times[key];
  int twice = 0;
  for (auto it = times.begin(); it != times.end(); ++it)
    if (it.value() > 1 && !early.contains(it.key())) ++twice;
  EXPECT_EQ(twice, 0);
  EXPECT_GT(printedBeforeCuts, 3 * kCuts);
  std::cout << printedBeforeCuts << " records printed before " << kCuts << " cuts, " << early.size()
            << " of them before their notes were on the disk; " << twice << " of the others printed again\n";
}

}  // namespace

#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <chrono>
#include <random>
#include <thread>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <QFileInfo>

namespace zvtest {

quint16 FreeTcpPort() {
  // 20000-31999: below the usual automatic range (32768 and up).
  static std::atomic<unsigned> next{unsigned(::getpid()) * 7919u};
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto port = quint16(20000 + next.fetch_add(1) % 12000);
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, port)) return port;
  }
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  m_previous = limit.rlim_cur;
  m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = rlim_t(bytes);
  m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit {};
  if (m_set && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = rlim_t(m_previous);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::signal(SIGXFSZ, m_previousHandler);
}

bool SetProcessFileSizeLimit(qint64 pid, qint64 bytes) {
  struct rlimit limit {};
  if (prlimit(pid_t(pid), RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
  limit.rlim_cur = bytes < 0 ? limit.rlim_max : rlim_t(bytes);
  return prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

TempProgramFolder::TempProgramFolder() : m_dir(QDir::tempPath() + QStringLiteral("/zvtest-XXXXXX")) {}

bool TempProgramFolder::Write(const QString& name, const QByteArray& bytes) const {
  QFile f(File(name));
  QDir().mkpath(QFileInfo(f).absolutePath());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

QByteArray TempProgramFolder::Read(const QString& name) const {
  QFile f(File(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

std::vector<SpecialFile> SpecialFiles() {
  return {
      {"FIFO", QStringLiteral("is a FIFO (named pipe), not a regular file")},
      {"link to /dev/zero", QStringLiteral("is a device, not a regular file")},
      {"300 MB file", QStringLiteral("is 300 MB, more than the 16 MB such a file may hold")},
      {"folder", QStringLiteral("is a folder, not a file")},
  };
}

bool MakeSpecialFile(const SpecialFile& kind, const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
  ::unlink(native.constData());
  const QString name = QString::fromLatin1(kind.name);
  if (name == "FIFO") return ::mkfifo(native.constData(), 0600) == 0;
  if (name == "link to /dev/zero") return ::symlink("/dev/zero", native.constData()) == 0;
  if (name == "folder") return QDir().mkdir(path);
  if (name == "300 MB file") {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(qint64(300) * 1024 * 1024);
  }
  return false;
}

QByteArray Garbage(qsizetype size, unsigned seed) {
  std::mt19937 random(seed);
  QByteArray bytes(size, '\0');
  for (char& b : bytes) b = char(random() & 0xFF);
  if (!bytes.isEmpty()) bytes[0] = 'G';
  return bytes;
}

QProcessEnvironment ProgramEnvironment(const TempProgramFolder& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("HOME", folder.Path());
  env.insert("XDG_CONFIG_HOME", folder.File("profile"));
  return env;
}

qint64 ResidentBytes(qint64 pid) {
  QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return -1;
  return fields[1].toLongLong() * qint64(::sysconf(_SC_PAGESIZE));
}

qint64 PeakResidentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;  // in kB
  return -1;
}

BoundedChildResult RunBoundedChild(const std::function<void(QByteArray& out)>& work, qint64 maxResidentBytes,
                                   int timeoutMs) {
  BoundedChildResult result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.outcome = QStringLiteral("not run: no pipe");
    return result;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    QByteArray out;
    work(out);
    for (qsizetype at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.constData() + at, size_t(out.size() - at));
      if (n <= 0) break;
      at += n;
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    result.outcome = QStringLiteral("not run: no child");
    return result;
  }
  // The child is watched, not waited for: its memory and its time are bounded here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      result.outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QStringLiteral("ended")
                                                                      : QStringLiteral("failed: it did not end normally");
      break;
    }
    QString why;
    if (ResidentBytes(child) > maxResidentBytes)
      why = QStringLiteral("killed: it grew beyond %1 bytes").arg(maxResidentBytes);
    else if (std::chrono::steady_clock::now() > deadline)
      why = QStringLiteral("killed: it did not end within %1 ms").arg(timeoutMs);
    if (!why.isEmpty()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      result.outcome = why;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  char block[4096];
  for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;) result.out.append(block, n);
  ::close(fds[0]);
  return result;
}

bool TempProgramFolder::Exists(const QString& name) const { return QFileInfo::exists(File(name)); }

ScriptedMessageBox::ScriptedMessageBox(int defaultAnswer)
    : m_default(defaultAnswer), m_previous(ZvGetMessageBoxService()) {
  ZvSetMessageBoxService(this);
}

ScriptedMessageBox::~ScriptedMessageBox() { ZvSetMessageBoxService(m_previous); }

int ScriptedMessageBox::Show(const QString& text, const QString& caption, unsigned flags) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_shown.push_back({text, caption, flags});
  if (m_script.empty()) return m_default;
  int a = m_script.front();
  m_script.pop_front();
  return a;
}

QStringList ScriptedMessageBox::Texts() const {
  std::lock_guard<std::mutex> l(m_mutex);
  QStringList out;
  for (const auto& s : m_shown) out << s.text;
  return out;
}

DebugOutputRecorder::DebugOutputRecorder() {
  m_previous = ZvDebug::SetSink([this](const QString& s) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_text += s;
  });
}

DebugOutputRecorder::~DebugOutputRecorder() { ZvDebug::SetSink(m_previous); }

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!cond()) {
    if (deadline.hasExpired()) return cond();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    else
      QThread::msleep(1);  // off the UI thread: poll the condition
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

bool ReadAgainUntil(const std::function<void()>& read, const std::function<bool()>& done) {
  const QDeadlineTimer patience(kPatientMs);
  while (!done() && !patience.hasExpired()) read();
  return done();
}

void ProcessEvents() {
  if (QCoreApplication::instance()) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

}  // namespace zvtest

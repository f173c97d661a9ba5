#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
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

QProcessEnvironment ProgramEnvironment(const TempProgramFolder& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZV_NETWORK", "loopback");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZV_PROGRAM_DIR", folder.Path());
  env.insert("HOME", folder.Path());
  env.insert("XDG_CONFIG_HOME", folder.File("profile"));
  return env;
}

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

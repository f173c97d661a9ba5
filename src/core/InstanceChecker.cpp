#include "InstanceChecker.h"

#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>

#include <unistd.h>

namespace {
const QByteArray kActivate = "activate\n";
const QByteArray kDone = "done\n";
}  // namespace

CInstanceChecker::CInstanceChecker(const QString& key)
    : m_key(key), m_lockPath(QDir(QDir::tempPath()).filePath(key + QStringLiteral(".lock"))) {}

CInstanceChecker::~CInstanceChecker() {
  if (m_server) m_server->close();
}

QString CInstanceChecker::MakeMappingName(const QString& title) {
  QString name = QStringLiteral("CInstanceChecker_MMF_") + title;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
  // One name per user: instances of different users never meet.
  return name + QStringLiteral("_%1").arg(getuid());
}

bool CInstanceChecker::FindPreviousInstance() {
  if (m_lock) return false;  // this instance holds the name itself
  QLockFile probe(m_lockPath);
  probe.setStaleLockTime(0);  // a lock is stale only when its process is gone
  if (probe.tryLock(0)) {
    probe.unlock();
    return false;
  }
  return probe.error() == QLockFile::LockFailedError;
}

bool CInstanceChecker::BringPreviousToFront(int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(m_key);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kActivate);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs)) answer += socket.readAll();
  return answer == kDone;
}

bool CInstanceChecker::PublishMainWindow(std::function<void()> activate) {
  if (m_server) return true;
  auto lock = std::make_unique<QLockFile>(m_lockPath);
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // The lock proves no live instance owns the name, so a socket left behind is stale.
  QLocalServer::removeServer(m_key);
  if (!server->listen(m_key)) return false;
  m_lock = std::move(lock);
  m_server = std::move(server);
  m_activate = std::move(activate);
  connect(m_server.get(), &QLocalServer::newConnection, this, &CInstanceChecker::OnNewConnection);
  return true;
}

void CInstanceChecker::OnNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      if (line == kActivate) {
        if (m_activate) m_activate();
        socket->write(kDone);
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

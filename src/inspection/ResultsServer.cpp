#include "ResultsServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ResultOutputs.h"

namespace {
int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

CResultsListenSocket::CResultsListenSocket(CResultOutputs* owner) : m_owner(owner), m_spare(OpenSpare()) {
  m_resumeTimer.setSingleShot(true);
  m_resumeTimer.setInterval(kResumeAfterErrorMs);
  connect(&m_resumeTimer, &QTimer::timeout, this, [this] {
    if (m_spare < 0) m_spare = OpenSpare();
    resumeAccepting();
  });
  // The server pauses by itself after an error that is not passing (no descriptor left).
  connect(this, &QTcpServer::acceptError, this, &CResultsListenSocket::OnAcceptError);
}

CResultsListenSocket::~CResultsListenSocket() {
  for (qintptr handle : m_pending) ::close(int(handle));
  if (m_spare >= 0) ::close(m_spare);
}

bool CResultsListenSocket::RefuseOneWaiting() {
  if (m_spare >= 0) ::close(m_spare);
  m_spare = -1;
  const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) ::close(fd);
  m_spare = OpenSpare();
  return fd >= 0;
}

void CResultsListenSocket::OnAcceptError(QAbstractSocket::SocketError error) {
  const QString why = errorString();
  bool refused = false;
  if (error == QAbstractSocket::SocketResourceError) refused = RefuseOneWaiting();
  // Accepting was paused; it resumes shortly, when descriptors may be free again.
  pauseAccepting();
  m_resumeTimer.start();
  if (m_owner) m_owner->OnTcpAcceptError(why, refused);
}

void CResultsListenSocket::incomingConnection(qintptr handle) {
  m_pending.push_back(handle);
  if (m_owner) m_owner->OnTcpClientAccepted();
}

qintptr CResultsListenSocket::TakePending() {
  if (m_pending.empty()) return -1;
  const qintptr handle = m_pending.front();
  m_pending.pop_front();
  return handle;
}

CResultsClientSocket::CResultsClientSocket(CResultOutputs* owner) : m_owner(owner) {
  // Nothing a client sends is used; it is read and dropped so that it cannot pile up.
  connect(this, &QTcpSocket::readyRead, this, [this] { skip(bytesAvailable()); });
  auto closed = [this] {
    if (m_clientNumber > 0 && m_owner) m_owner->OnTcpClientClosed(m_clientNumber);
  };
  connect(this, &QTcpSocket::disconnected, this, closed);
  connect(this, &QTcpSocket::errorOccurred, this, [this, closed] {
    if (state() == QAbstractSocket::UnconnectedState) closed();
  });
}

void CResultsClientSocket::RememberPeer() {
  QHostAddress address = peerAddress();
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) address = QHostAddress(v4);
  m_peerAddressText = address.toString();
}

void CResultsServer::LaterDeleter::operator()(CResultsClientSocket* s) const {
  if (!s) return;
  s->disconnect();
  s->deleteLater();
}

int CResultsServer::ConnectedCount() const {
  int n = 0;
  for (const auto& c : clients)
    if (c->ClientNumber() != 0) ++n;
  return n;
}

quint16 CResultsServer::ListeningPort() const {
  return (listenSocket && listenSocket->isListening()) ? listenSocket->serverPort() : 0;
}

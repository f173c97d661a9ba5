#include "ResultsServer.h"

#include <unistd.h>

#include "ResultOutputs.h"

CResultsListenSocket::~CResultsListenSocket() {
  for (qintptr handle : m_pending) ::close(int(handle));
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

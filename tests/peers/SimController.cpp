#include "SimController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zvtest {

SimController::SimController(const QString& address, quint16 port, QObject* parent)
    : SimControllerBase(parent), m_address(address), m_port(port) {
  m_clock.start();
  connect(&m_server, &QTcpServer::newConnection, this, &SimController::OnNewConnection);
}

SimController::~SimController() {
  if (m_client) {
    m_client->disconnect(this);
    m_client->abort();
    delete m_client;
  }
  m_server.close();
}

bool SimController::Listen() {
  const QHostAddress a(m_address);
  if (a.isNull() || !a.isLoopback()) return false;  // simulated peers live on loopback only
  if (m_server.isListening()) return true;
  return m_server.listen(a, m_port);
}

void SimController::StopListening() { m_server.close(); }

void SimController::CloseClient() {
  if (m_client) m_client->disconnectFromHost();
}

void SimController::OnNewConnection() {
  while (QTcpSocket* s = m_server.nextPendingConnection()) {
    if (m_client) {
      m_client->disconnect(this);
      m_client->abort();
      m_client->deleteLater();
    }
    m_client = s;
    DropHeldBytes();
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_acceptTimesMs.push_back(m_clock.elapsed());
    connect(s, &QTcpSocket::readyRead, this, &SimController::OnReadyRead);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
}

void SimController::OnReadyRead() {
  if (m_client) Receive(m_client->readAll());
}

bool SimController::SendRaw(const QByteArray& bytes) {
  if (!HasClient()) return false;
  if (m_client->write(bytes) != bytes.size()) return false;
  m_client->flush();
  return true;
}

bool SimController::Flush() {
  if (!HasClient()) return false;
  QDeadlineTimer deadline(5000);
  while (m_client && m_client->bytesToWrite() > 0 && !deadline.hasExpired()) {
    m_client->flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return m_client && m_client->bytesToWrite() == 0;
}

}  // namespace zvtest

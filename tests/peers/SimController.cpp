#include "SimController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "support/Patience.h"

namespace zvtest {

SimController::SimController(const QString& address, quint16 port, QObject* parent)
    : SimControllerBase(parent), m_link(address, port) {
  m_clock.start();
  connect(&m_link.server, &QTcpServer::newConnection, this, &SimController::OnNewConnection);
}

SimController::~SimController() {
  if (m_link.client) m_link.client->disconnect(this);
}

bool SimController::Listen() { return m_link.Listen(); }

void SimController::StopListening() { m_link.StopListening(); }

void SimController::CloseClient() { m_link.CloseClient(); }

void SimController::OnNewConnection() {
  while (QTcpSocket* s = m_link.AcceptNext(this)) {
    DropHeldBytes();
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_acceptTimesMs.push_back(m_clock.elapsed());
    connect(s, &QTcpSocket::readyRead, this, &SimController::OnReadyRead);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
}

void SimController::OnReadyRead() {
  if (m_link.client) Receive(m_link.client->readAll());
}

bool SimController::SendRaw(const QByteArray& bytes) {
  if (!HasClient()) return false;
  if (m_link.client->write(bytes) != bytes.size()) return false;
  m_link.client->flush();
  return true;
}

bool SimController::Flush() {
  if (!HasClient()) return false;
  QDeadlineTimer deadline(kPatientMs);
  while (m_link.client && m_link.client->bytesToWrite() > 0 && !deadline.hasExpired()) {
    if (m_cancel && m_cancel->load()) return false;
    m_link.client->flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return m_link.client && m_link.client->bytesToWrite() == 0;
}

}  // namespace zvtest

#include "SimController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace zvtest {

QByteArray SimController::Frame::Bytes() const {
  QByteArray b(kFrameSize, '\0');
  for (int i = 0; i < 16; ++i) {
    b[2 * i] = char(words[size_t(i)] >> 8);
    b[2 * i + 1] = char(words[size_t(i)] & 0xFF);
  }
  return b;
}

SimController::Frame SimController::Frame::FromBytes(const char* data) {
  Frame f;
  const auto* u = reinterpret_cast<const unsigned char*>(data);
  for (int i = 0; i < 16; ++i) f.words[size_t(i)] = quint16((u[2 * i] << 8) | u[2 * i + 1]);
  return f;
}

SimController::SimController(const QString& address, quint16 port, QObject* parent)
    : QObject(parent), m_address(address), m_port(port) {
  m_clock.start();
  connect(&m_server, &QTcpServer::newConnection, this, &SimController::OnNewConnection);
  InstallDefaultResponders();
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
    m_pending.clear();
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_acceptTimesMs.push_back(m_clock.elapsed());
    connect(s, &QTcpSocket::readyRead, this, &SimController::OnReadyRead);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
}

void SimController::OnReadyRead() {
  if (!m_client) return;
  m_pending += m_client->readAll();
  int offset = 0;
  while (m_pending.size() - offset >= kFrameSize) {
    const Frame f = Frame::FromBytes(m_pending.constData() + offset);
    offset += kFrameSize;
    m_received.push_back(f);
    m_receivedBytes += kFrameSize;
    emit FrameReceived(f.Id());
    if (m_silent) continue;
    auto it = m_responders.find(f.Id());
    if (it != m_responders.end()) {
      for (const QByteArray& reply : it->second(f)) SendRaw(reply);
    } else if (m_echo) {
      QByteArray reply = MakeFrame(f.Id(), m_tick, 0, 0, {});
      for (int i = 1; i <= 12; ++i) {  // argument words become payload words
        reply[2 * (3 + i)] = char(f.words[size_t(i)] >> 8);
        reply[2 * (3 + i) + 1] = char(f.words[size_t(i)] & 0xFF);
      }
      SendRaw(reply);
    }
  }
  m_pending.remove(0, offset);
}

void SimController::InstallDefaultResponders() {
  m_responders[0x1000] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1000, m_tick, 0, 0, {int(m_firmware >> 16), int(m_firmware & 0xFFFF)})};
  };
  m_responders[0x1001] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1001, m_tick, 0, 0, {m_jumpers})};
  };
  m_responders[0x1007] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1007, m_tick, 0, 0, {m_cpld})};
  };
  m_responders[0x1006] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x2000, m_tick, 0, 0, {})};
  };
}

std::vector<int> SimController::ReceivedIds() const {
  std::vector<int> ids;
  for (const Frame& f : m_received) ids.push_back(f.Id());
  return ids;
}

int SimController::CountReceived(int id) const {
  int n = 0;
  for (const Frame& f : m_received) n += f.Id() == id;
  return n;
}

QByteArray SimController::MakeFrame(int id, int tick, int e1, int e2, std::initializer_list<int> payload) {
  Frame f;
  f.words[0] = quint16(id);
  f.words[1] = quint16(tick);
  f.words[2] = quint16(e1);
  f.words[3] = quint16(e2);
  size_t i = 4;
  for (int p : payload) {
    if (i >= 16) break;
    f.words[i++] = quint16(p);
  }
  return f.Bytes();
}

bool SimController::SendMessage(int id, std::initializer_list<int> payload, int e1, int e2) {
  const QByteArray frame = MakeFrame(id, m_tick, e1, e2, payload);
  m_tick = (m_tick + m_tickStep) & 0xFFFF;
  return SendRaw(frame);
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

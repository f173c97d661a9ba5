#include "SimRecordServer.h"

#include <QHostAddress>
#include <QTimer>

namespace zvtest {

SimRecordServer::SimRecordServer(const QString& address, quint16 port, QObject* parent)
    : QObject(parent), m_link(address, port) {
  connect(&m_link.server, &QTcpServer::newConnection, this, &SimRecordServer::OnNewConnection);
}

SimRecordServer::~SimRecordServer() {
  if (m_link.client) m_link.client->disconnect(this);
}

bool SimRecordServer::Listen() { return m_link.Listen(); }

void SimRecordServer::StopListening() { m_link.StopListening(); }

void SimRecordServer::CloseClient() { m_link.CloseClient(); }

void SimRecordServer::OnNewConnection() {
  while (QTcpSocket* s = m_link.AcceptNext(this)) {
    m_pending.clear();
    m_heldReply.clear();
    ++m_connections;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(s, &QTcpSocket::readyRead, this, &SimRecordServer::OnReadyRead);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  }
}

void SimRecordServer::OnReadyRead() {
  if (!m_link.client) return;
  m_pending += m_link.client->readAll();
  qsizetype end;
  while ((end = m_pending.indexOf('\n')) >= 0) {
    const QByteArray line = m_pending.left(end);
    m_pending.remove(0, end + 1);
    m_lines << line;
    emit LineReceived(line);
    Answer(line);
  }
}

QByteArray SimRecordServer::RecordLine(int tag, int index) const {
  for (const auto& o : m_overrides)
    if (o.first == index) return o.second;
  if (index < 0 || index >= int(m_records.size())) return "SRR|" + QByteArray::number(tag) + "|3|-1|\n";
  QByteArray line = "SRR|" + QByteArray::number(tag) + "|0|" + QByteArray::number(index);
  for (const QString& f : m_records[size_t(index)]) line += '|' + f.toLatin1();
  return line + '\n';
}

void SimRecordServer::Answer(const QByteArray& line) {
  const QList<QByteArray> f = line.split('|');
  if (m_silent || f.size() < 3) return;
  if (f[0] == "RRI") {
    const QByteArray reply = RecordLine(f[2].toInt(), f[1].toInt());
    if (m_indexReplyDelayMs > 0)
      QTimer::singleShot(m_indexReplyDelayMs, this, [this, reply] { Reply(reply); });
    else
      Reply(reply);
  } else if (f[0] == "RRK") {
    int index = -1;
    for (size_t i = 0; i < m_records.size(); ++i)
      if (!m_records[i].isEmpty() && m_records[i].first().toLatin1() == f[1]) index = int(i);
    Reply(RecordLine(f[2].toInt(), index));
  }
}

void SimRecordServer::Reply(const QByteArray& line) {
  if (m_joinReplies && m_heldReply.isEmpty()) {
    m_heldReply = line;
    return;
  }
  const QByteArray out = m_heldReply + line;
  m_heldReply.clear();
  SendRaw(out);
}

bool SimRecordServer::SendRaw(const QByteArray& bytes) {
  if (!HasClient()) return false;
  if (!m_splitBytes) {
    if (m_link.client->write(bytes) != bytes.size()) return false;
    m_link.client->flush();
    return true;
  }
  for (char b : bytes) {
    if (m_link.client->write(&b, 1) != 1) return false;
    m_link.client->flush();
  }
  return true;
}

}  // namespace zvtest

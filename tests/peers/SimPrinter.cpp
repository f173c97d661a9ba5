#include "SimPrinter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "support/Patience.h"

namespace zvtest {

namespace {
quint32 ReadLe(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}
QString ReadText16(const QByteArray& bytes, qsizetype at, qsizetype length) {
  QString out;
  for (qsizetype i = 0; i + 1 < length; i += 2) out += QChar(ushort(uchar(bytes[at + i])));
  return out;
}
}  // namespace

quint32 SimPrinter::Message::U32(int at) const {
  return at + 4 <= payload.size() ? ReadLe(payload.constData() + at) : 0;
}

int SimPrinter::Message::Tag() const { return int(id == 0x10000007 ? U32(4) : U32(0)); }

QStringList SimPrinter::Message::Texts() const {
  QStringList out;
  if (id == 0x10000003) {
    const int n = int(U32(4));
    qsizetype at = 8 + 4 * qsizetype(n);
    for (int i = 0; i < n; ++i) {
      const qsizetype len = U32(8 + 4 * i);
      out << ReadText16(payload, at, len);
      at += len;
    }
  } else if (id == 0x10000004 || id == 0x10000009) {
    out << ReadText16(payload, 8, U32(4));
  }
  return out;
}

SimPrinter::SimPrinter(const QString& address, quint16 port, QObject* parent)
    : QObject(parent), m_link(address, port) {
  connect(&m_link.server, &QTcpServer::newConnection, this, &SimPrinter::OnNewConnection);
  m_ackTimer.setSingleShot(true);
  connect(&m_ackTimer, &QTimer::timeout, this, [this] {
    AckFront();
    if (!m_queue.empty() && m_printing) m_ackTimer.start(m_ackDelayMs);
  });
}

SimPrinter::~SimPrinter() {
  if (m_link.client) m_link.client->disconnect(this);
}

bool SimPrinter::Listen() { return m_link.Listen(); }

void SimPrinter::StopListening() { m_link.StopListening(); }

void SimPrinter::CloseClient() { m_link.CloseClient(); }

int SimPrinter::CountReceived(quint32 id) const {
  int n = 0;
  for (const Message& m : m_received) n += m.id == id ? 1 : 0;
  return n;
}

std::vector<quint32> SimPrinter::ReceivedIds() const {
  std::vector<quint32> ids;
  for (const Message& m : m_received) ids.push_back(m.id);
  return ids;
}

void SimPrinter::OnNewConnection() {
  while (QTcpSocket* s = m_link.AcceptNext(this)) {
    m_pending.clear();
    ++m_connections;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(s, &QTcpSocket::readyRead, this, &SimPrinter::OnReadyRead);
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    if (m_statusOnConnect >= 0) {
      m_printing = m_statusOnConnect != 0;
      SendStatus(m_statusOnConnect);
    }
    // Prints held while the link was down are acknowledged now.
    if (m_printing && !m_queue.empty() && m_ackMode != AckMode::None) {
      if (m_ackDelayMs == 0) {
        while (!m_queue.empty()) AckFront();
      } else {
        m_ackTimer.start(m_ackDelayMs);
      }
    }
  }
}

void SimPrinter::OnReadyRead() {
  if (!m_link.client) return;
  m_pending += m_link.client->readAll();
  qsizetype at = 0;
  while (m_pending.size() - at >= 12) {
    Message m;
    m.id = ReadLe(m_pending.constData() + at);
    m.length = ReadLe(m_pending.constData() + at + 4);
    m.sequence = ReadLe(m_pending.constData() + at + 8);
    if (qsizetype(m.length) > m_pending.size() - at - 12) break;
    m.payload = m_pending.mid(at + 12, qsizetype(m.length));
    at += 12 + qsizetype(m.length);
    m_received.push_back(m);
    Handle(m);
    emit MessageReceived(m.id);
  }
  m_pending.remove(0, at);
}

void SimPrinter::Handle(const Message& m) {
  switch (m.id) {
    case 0x10000000:  // start printing
      if (!m_answerCommands) return;
      Send(0x20000011, {});
      m_printing = true;
      SendStatus(1);
      if (m_ackDelayMs == 0) {
        while (!m_queue.empty() && HasClient() && m_ackMode != AckMode::None) AckFront();
      } else if (!m_queue.empty()) {
        m_ackTimer.start(m_ackDelayMs);
      }
      return;
    case 0x10000001:  // stop printing: the queue is dropped
      if (!m_answerCommands) return;
      m_queue.clear();
      m_ackTimer.stop();
      Send(0x20000012, {});
      m_printing = false;
      SendStatus(0);
      return;
    case 0x10000003:
    case 0x10000004: Enqueue(m.Tag(), false); return;
    case 0x10000005: Enqueue(m.Tag(), true); return;
    case 0x10000007: {
      const int index = int(m.U32(0));
      if (index >= 0 && index < int(m_records.size())) Send(0x20000003, RecordReplyPayload(index, m.Tag(), m_records[size_t(index)]));
      else Send(0x20000003, RecordReplyPayload(-1, m.Tag(), {}));
      return;
    }
    case 0x10000009: {
      const QString key = m.Texts().value(0);
      for (size_t i = 0; i < m_records.size(); ++i) {
        if (!m_records[i].isEmpty() && m_records[i].first() == key) {
          Send(0x20000003, RecordReplyPayload(int(i), m.Tag(), m_records[i]));
          return;
        }
      }
      Send(0x20000003, RecordReplyPayload(-1, m.Tag(), {}));
      return;
    }
    case 0x10000008: SendFileInfo(int(m_records.size())); return;
    default: return;
  }
}

std::vector<int> SimPrinter::QueuedTags() const {
  std::vector<int> tags;
  for (const auto& q : m_queue) tags.push_back(q.first);
  return tags;
}

void SimPrinter::Enqueue(int tag, bool blank) {
  m_queue.push_back({tag, blank});
  if (!m_printing || m_ackMode == AckMode::None) return;
  if (m_ackDelayMs == 0) AckFront();
  else if (!m_ackTimer.isActive()) m_ackTimer.start(m_ackDelayMs);
}

void SimPrinter::AckFront() {
  // Without a link the printer keeps the print: its acknowledgement could not arrive.
  if (m_queue.empty() || !m_printing || m_ackMode == AckMode::None || !HasClient()) return;
  const auto [tag, blank] = m_queue.front();
  m_queue.pop_front();
  Acknowledge(tag, blank);
}

void SimPrinter::Acknowledge(int tag, bool blank) {
  if (blank && m_ackMode != AckMode::None) {
    SendNotPrinted(tag);
    return;
  }
  switch (m_ackMode) {
    case AckMode::Printed:
      m_printedTags.push_back(tag);
      SendPrinted(tag);
      break;
    case AckMode::NotPrinted: SendNotPrinted(tag); break;
    case AckMode::WrongTag:
      m_printedTags.push_back(tag + m_wrongTagOffset);
      SendPrinted(tag + m_wrongTagOffset);
      break;
    case AckMode::None: break;
  }
}

QByteArray SimPrinter::U32Bytes(quint32 v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((v >> (8 * i)) & 0xFF);
  return out;
}

QByteArray SimPrinter::Text16(const QString& text) {
  QByteArray out;
  for (QChar c : text) {
    out += char(c.unicode() & 0xFF);
    out += char(0);
  }
  return out;
}

QByteArray SimPrinter::Encode(quint32 id, quint32 sequence, const QByteArray& payload) {
  return U32Bytes(id) + U32Bytes(quint32(payload.size())) + U32Bytes(sequence) + payload;
}

QByteArray SimPrinter::RecordReplyPayload(int index, int tag, const QStringList& fields) {
  QByteArray out = U32Bytes(quint32(index)) + U32Bytes(quint32(tag));
  if (index < 0) return out + U32Bytes(0xFFFE);
  out += U32Bytes(quint32(fields.size()));
  QByteArray texts;
  for (const QString& f : fields) {
    const QByteArray t = Text16(f);
    out += U32Bytes(quint32(t.size()));
    texts += t;
  }
  return out + texts;
}

bool SimPrinter::Send(quint32 id, const QByteArray& payload) { return SendRaw(Encode(id, m_sendSequence++, payload)); }

bool SimPrinter::SendRaw(const QByteArray& bytes) {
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

bool SimPrinter::Flush() {
  if (!HasClient()) return false;
  QDeadlineTimer deadline(kPatientMs);
  while (m_link.client && m_link.client->bytesToWrite() > 0 && !deadline.hasExpired()) {
    m_link.client->flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return m_link.client && m_link.client->bytesToWrite() == 0;
}

}  // namespace zvtest

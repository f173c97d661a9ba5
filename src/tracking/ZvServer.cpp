#include "ZvServer.h"

#include "core/ChildWindowIds.h"
#include "core/DebugTrace.h"

CZvServer::CZvServer(const QString& ipAddress, int port, const QString& machineId) : m_machineId(machineId) {
  m_link = std::make_unique<CTcpIpConnection>(ipAddress, port);
  m_link->SetOwner(this);
  m_link->Create(ZvChildWindowIds::Next());
}

CZvServer::~CZvServer() { m_link.reset(); }

bool CZvServer::SendLine(const QByteArray& line) {
  ZvTracef(ZV_TRACE_RECORD_SERVER, "ZVServer: %s", line.constData());
  return m_link && m_link->Send(line.constData(), int(line.size()));
}

bool CZvServer::RequestRecordIndex(int tag, int recordIndex) {
  return SendLine(QByteArray("RRI|") + QByteArray::number(recordIndex) + '|' + QByteArray::number(tag) + '\n');
}

bool CZvServer::RequestRecordKey(int tag, const QString& key) {
  return SendLine(QByteArray("RRK|") + key.toLocal8Bit() + '|' + QByteArray::number(tag) + '\n');
}

bool CZvServer::ReportPiece(bool good, const QString& key, const QString& report) {
  return SendLine(QByteArray("RPK|") + key.toLocal8Bit() + '|' + (good ? '0' : '1') + '|' + report.toLocal8Bit() +
                  '\n');
}

void CZvServer::OnTcpIpConnected() {
  ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Connection established.");
  const QByteArray line = QByteArray("MI|") + m_machineId.toLocal8Bit() + '\n';
  m_link->Send(line.constData(), int(line.size()));
}

void CZvServer::OnTcpIpClosed() { ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Connection closed!."); }

void CZvServer::OnTcpIpReceive(int length, const char* data) {
  // Replies are handed to the server record source, which this client does not carry
  // yet; until then they are only traced.
  const QByteArray text(data, length);
  ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Received %d bytes: %s", length, text.constData());
}

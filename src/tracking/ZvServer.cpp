#include "ZvServer.h"

#include "core/ChildWindowIds.h"
#include "core/DebugTrace.h"
#include "core/EightBitText.h"

namespace {
// The decimal value of a field; text that is not a number counts as 0.
int Decimal(const QByteArray& field) {
  bool ok = false;
  const int value = field.trimmed().toInt(&ok);
  return ok ? value : 0;
}
}  // namespace

CZvServer::CZvServer(const QString& ipAddress, int port, const QString& machineId) : m_machineId(machineId) {
  m_link = std::make_unique<CTcpIpConnection>(ipAddress, port);
  m_link->SetOwner(this);
  m_link->Create(ZvChildWindowIds::Next());
}

CZvServer::~CZvServer() { m_link.reset(); }

// --- Lines -----------------------------------------------------------------------------------

QByteArray CZvServer::Field(const QString& text) {
  QByteArray bytes = LogText(text);
  for (char& c : bytes)
    if (c == '|' || c == '\n' || c == '\r') c = ' ';
  return bytes;
}

QByteArray CZvServer::RequestIndexLine(int tag, int recordIndex) {
  return "RRI|" + QByteArray::number(recordIndex) + '|' + QByteArray::number(tag) + '\n';
}

QByteArray CZvServer::RequestKeyLine(int tag, const QString& key) {
  return "RRK|" + Field(key) + '|' + QByteArray::number(tag) + '\n';
}

QByteArray CZvServer::ReportLine(bool good, const QString& key, const QString& report) {
  return "RPK|" + Field(key) + '|' + (good ? '0' : '1') + '|' + Field(report) + '\n';
}

QByteArray CZvServer::MachineIdLine(const QString& machineId) { return "MI|" + Field(machineId) + '\n'; }

QList<QByteArray> CZvServer::SplitLine(const QByteArray& line) { return line.split('|'); }

std::unique_ptr<DataRecord> CZvServer::DecodeRecordReply(const QList<QByteArray>& fields, int* resultCode) {
  const int count = int(fields.size()) - 4;
  if (count <= 0) {
    ZvTracef(ZV_TRACE_ERROR, "CZvServer: DataRecord has %d fields!", count);
    return nullptr;
  }
  auto record = std::make_unique<DataRecord>();
  record->tag = Decimal(fields[1]);
  record->index = Decimal(fields[3]);
  const int result = Decimal(fields[2]);
  if (resultCode) *resultCode = result;
  if (result != 0) {
    ZvTracef(ZV_TRACE_ERROR, "ZVServer Record Request returned %d (tag=%d)", result, record->tag);
    record->index = -1;
    return record;
  }
  record->fields.reserve(count);
  // The server's field texts are the record's 8-bit text, made wide byte for byte as a
  // local data file's records are.
  for (int i = 4; i < fields.size(); ++i) record->fields << QString::fromLatin1(fields[i]);
  return record;
}

// --- Sending ---------------------------------------------------------------------------------

bool CZvServer::SendLine(const QByteArray& line) {
  ZvTracef(ZV_TRACE_RECORD_SERVER, "ZVServer: %s", line.constData());
  return m_link && m_link->Send(line.constData(), int(line.size()));
}

bool CZvServer::RequestRecordIndex(int tag, int recordIndex) { return SendLine(RequestIndexLine(tag, recordIndex)); }

bool CZvServer::RequestRecordKey(int tag, const QString& key) { return SendLine(RequestKeyLine(tag, key)); }

bool CZvServer::ReportPiece(bool good, const QString& key, const QString& report) {
  return SendLine(ReportLine(good, key, report));
}

// --- Link events -----------------------------------------------------------------------------

void CZvServer::OnTcpIpConnected() {
  ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Connection established.");
  // A new connection starts with a new line.
  m_line.clear();
  m_skipToLineEnd = false;
  const QByteArray line = MachineIdLine(m_machineId);
  m_link->Send(line.constData(), int(line.size()));
  if (m_recordSource) m_recordSource->Start();
}

void CZvServer::OnTcpIpClosed() {
  ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Connection closed!.");
  if (!m_line.isEmpty())
    ZvTracef(ZV_TRACE_ERROR, "Zentrova-Server: unfinished line of %d bytes dropped with the connection.",
             int(m_line.size()));
  m_line.clear();
  m_skipToLineEnd = false;
}

void CZvServer::OnTcpIpReceive(int length, const char* data) {
  if (length <= 0 || !data) return;
  const QByteArray text(data, length);
  // Escaped whole: a NUL would cut the line short, and the server's own line ends must not
  // start trace lines of their own.
  ZvTracef(ZV_TRACE_RECORD_SERVER, "Zentrova-Server Received %d bytes: %s", length,
           ZvTraceEscape(text, true).constData());
  // Replies are taken line by line: a line split over several receives is handled once
  // it is whole, and several lines of one receive each on their own.
  qsizetype at = 0;
  while (at < text.size()) {
    const qsizetype end = text.indexOf('\n', at);
    const qsizetype stop = end < 0 ? text.size() : end;
    if (!m_skipToLineEnd) m_line.append(text.constData() + at, stop - at);
    if (end < 0) {
      if (m_line.size() > kMaxLineLength) {
        ZvTracef(ZV_TRACE_ERROR, "Zentrova-Server: line longer than %d bytes dropped.", kMaxLineLength);
        m_line.clear();
        m_skipToLineEnd = true;
      }
      break;
    }
    at = end + 1;
    if (m_skipToLineEnd) {
      m_skipToLineEnd = false;
      continue;
    }
    QByteArray line;
    line.swap(m_line);
    if (line.endsWith('\r')) line.chop(1);
    HandleLine(line);
  }
}

void CZvServer::HandleLine(const QByteArray& line) {
  if (line.isEmpty()) return;
  QList<QByteArray> fields = SplitLine(line);
  const QByteArray id = fields[0].trimmed().toUpper();
  if (id == "SRR") {
    std::unique_ptr<DataRecord> record = DecodeRecordReply(fields);
    if (record && m_recordSource) m_recordSource->Deliver(std::move(record));
  } else if (id == "FI") {
    // Accepted and not used.
  } else {
    ZvTracef(ZV_TRACE_ERROR, "Zentrova Server: Unrecognized MsgId %s", ZvTraceEscape(id, true).constData());
  }
}

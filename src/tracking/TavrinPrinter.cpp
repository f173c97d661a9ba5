#include "TavrinPrinter.h"

#include <algorithm>
#include <cstring>

#include "core/ChildWindowIds.h"
#include "core/DebugTrace.h"

using namespace PrinterMsg;

CTavrinPrinter::CTavrinPrinter(int id, const QString& ipAddress, int port, int recordMode, int maxQueueLength)
    : m_id(id),
      m_ipAddress(ipAddress),
      m_port(port),
      m_buffer(kBufferSize, '\0'),
      m_recordMode(recordMode),
      m_maxQueueLength(maxQueueLength) {
  m_unfinishedTimer.setSingleShot(true);
  m_unfinishedTimer.setInterval(kUnfinishedMessageMs);
  QObject::connect(&m_unfinishedTimer, &QTimer::timeout, &m_unfinishedTimer, [this] { OnUnfinishedMessageTimer(); });
}

CTavrinPrinter::~CTavrinPrinter() { m_link.reset(); }

IPrinterEvents* CTavrinPrinter::Events() const { return m_events; }

void CTavrinPrinter::UpdateLink(bool keep) {
  if (keep) {
    if (m_link) return;
    m_link = std::make_unique<CTcpIpConnection>(m_ipAddress, m_port);
    m_link->SetOwner(this);
    m_link->Create(ZvChildWindowIds::Next());
    return;
  }
  if (!m_link) return;
  OnTcpIpClosed();
  m_link.reset();
}

void CTavrinPrinter::SetEnabled(bool on) {
  if (on) UpdateLink(true);
  else if (!m_usedByRecordSource) UpdateLink(false);
  m_enabled = on;
}

void CTavrinPrinter::SetUsedByRecordSource(bool on) {
  if (on) UpdateLink(true);
  else if (!m_enabled) UpdateLink(false);
  m_usedByRecordSource = on;
}

// --- Sending -------------------------------------------------------------------------------

bool CTavrinPrinter::CanSend(const char* refusal) const {
  if (IsConnected()) return true;
  ZvTracef(ZV_TRACE_ERROR, "%s", refusal);
  return false;
}

bool CTavrinPrinter::SendBytes(const QByteArray& bytes) {
  return m_link && m_link->Send(bytes.constData(), int(bytes.size()));
}

bool CTavrinPrinter::SendPrintCommand() {
  ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::SendPrintCommand()\n");
  if (!CanSend("CTavrinPrinter::TcpIp=NULL or not connected!")) return false;
  const bool sent = SendBytes(CPrinterProtocol::BuildHeaderOnly(kStartPrinting, m_sendSequence++));
  if (sent) m_stoppedByProgram = false;
  return sent;
}

bool CTavrinPrinter::SendStopCommand() {
  ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::SendStopCommand()\n");
  if (!CanSend("CTavrinPrinter::TcpIp=NULL or not connected!")) return false;
  return SendBytes(CPrinterProtocol::BuildHeaderOnly(kStopPrinting, m_sendSequence++));
}

bool CTavrinPrinter::QueryFileInfo() {
  if (!CanSend("CTavrinPrinter::QueryFileInfo() TcpIp=NULL or not connected!")) return false;
  return SendBytes(CPrinterProtocol::BuildHeaderOnly(kQueryFileInfo, m_sendSequence++));
}

bool CTavrinPrinter::SendPrintable(const QByteArray& message) {
  // Counted only once it went out: a print that never reached the printer gets no
  // acknowledgement and must not hold a place in the queue.
  if (!SendBytes(message)) {
    ZvTracef(ZV_TRACE_ERROR, "Printer id=%d: sending the message failed.", m_id);
    return false;
  }
  ++m_queueLength;
  if (m_maxQueueLength != 0 && m_queueLength > quint32(m_maxQueueLength)) {
    ZvTracef(ZV_TRACE_ERROR, "Printer %d Que Len of %d > max of %d!", m_id + 1, int(m_queueLength), m_maxQueueLength);
    if (IPrinterEvents* e = Events()) e->OnPrinterQueueOverflow(m_id, int(m_queueLength), m_maxQueueLength);
  }
  return true;
}

bool CTavrinPrinter::SendRecordData(const QStringList& fields, int tag) {
  if (!CanSend("CTavrinPrinter::SendRecordData() TcpIp=NULL or not connected!")) return false;
  if (fields.isEmpty()) return false;
  QByteArray message;
  if (!CPrinterProtocol::BuildRecordData(m_sendSequence, tag, fields, message)) {
    ZvTracef(ZV_TRACE_ERROR, "CTavrinPrinter::SendRecordData() record of %d fields (tag=%d) is longer than a message; not sent.",
             int(fields.size()), tag);
    return false;
  }
  ++m_sendSequence;
  return SendPrintable(message);
}

bool CTavrinPrinter::SendRecordKey(int tag, const QString& key) {
  if (!CanSend("CTavrinPrinter::SendRecordKey() TcpIp=NULL or not connected!")) return false;
  QByteArray message;
  if (!CPrinterProtocol::BuildKeyMessage(kRecordKey, m_sendSequence, tag, key, message)) {
    ZvTracef(ZV_TRACE_ERROR, "CTavrinPrinter::SendRecordKey() key of %d characters (tag=%d) is longer than %d; not sent.",
             int(key.size()), tag, kMaxKeyChars);
    return false;
  }
  ++m_sendSequence;
  return SendPrintable(message);
}

bool CTavrinPrinter::SendBlank(int tag) {
  if (!CanSend("CTavrinPrinter::SendBlank() TcpIp=NULL or not connected!")) return false;
  return SendPrintable(CPrinterProtocol::BuildBlank(m_sendSequence++, tag));
}

bool CTavrinPrinter::RequestRecordIndex(int tag, int recordIndex) {
  if (!CanSend("CTavrinPrinter::RequestRecordIndex() TcpIp=NULL or not connected!")) return false;
  return SendBytes(CPrinterProtocol::BuildRequestIndex(m_sendSequence++, recordIndex, tag));
}

bool CTavrinPrinter::RequestRecordKey(int tag, const QString& key) {
  if (!CanSend("CTavrinPrinter::RequestRecordKey() TcpIp=NULL or not connected!")) return false;
  QByteArray message;
  if (!CPrinterProtocol::BuildKeyMessage(kRequestKey, m_sendSequence, tag, key, message)) {
    ZvTracef(ZV_TRACE_ERROR, "CTavrinPrinter::RequestRecordKey() key of %d characters (tag=%d) is longer than %d; not sent.",
             int(key.size()), tag, kMaxKeyChars);
    return false;
  }
  ++m_sendSequence;
  return SendBytes(message);
}

// --- Link events ---------------------------------------------------------------------------

void CTavrinPrinter::OnTcpIpConnected() {
  const QByteArray ip = m_ipAddress.toLocal8Bit();
  ZvTracef(ZV_TRACE_PRINTER, "Printer Tcpip Connected: Ip=%s, id=%d\n", ip.constData(), m_id);
  if (IPrinterEvents* e = Events()) e->OnPrinterConnected(m_id);
  if (m_recordSource) m_recordSource->Start();
}

void CTavrinPrinter::OnTcpIpClosed() {
  const QByteArray ip = m_ipAddress.toLocal8Bit();
  ZvTracef(ZV_TRACE_ERROR, "Printer Tcpip Connection closed: Ip=%s, id=%d\n", ip.constData(), m_id);
  // The next connection starts on a message boundary: bytes of a message the old one
  // did not finish would be read as the start of the new stream.
  if (m_held > 0) {
    ZvTracef(ZV_TRACE_ERROR, "Printer id=%d: %d bytes of an unfinished message dropped with the connection.", m_id,
             m_held);
    m_held = 0;
  }
  m_unfinishedTimer.stop();
  m_outOfStep = false;
  m_printStatus = 0;
  m_stoppedByProgram = false;
  if (m_recordSource) {
    m_recordSource->SetRecordCount(0);
    m_recordSource->Stop();
  }
  if (IPrinterEvents* e = Events()) e->OnPrinterDisconnected(m_id);
}

// --- Receiving -----------------------------------------------------------------------------

void CTavrinPrinter::OnTcpIpReceive(int length, const char* data) {
  // Out of step: nothing more is read from this connection.
  if (length <= 0 || !data || m_outOfStep) return;
  // The buffer always has room after parsing (a message is at most as long as the
  // buffer and every whole one is handled), so a receive larger than the free space is
  // taken in parts instead of being dropped, which would put the stream out of step.
  int at = 0;
  while (at < length) {
    const int take = std::min(length - at, kBufferSize - m_held);
    std::memcpy(m_buffer.data() + m_held, data + at, size_t(take));
    m_held += take;
    at += take;
    ParseReceiveData();
    if (m_outOfStep) return;
  }
}

void CTavrinPrinter::OutOfStep(const QString& why) {
  const QByteArray text = why.toUtf8();
  ZvTracef(ZV_TRACE_ERROR, "Printer id=%d: %s; the connection is closed.", m_id, text.constData());
  m_outOfStep = true;
  m_held = 0;
  m_unfinishedTimer.stop();
  if (IPrinterEvents* e = Events()) e->OnPrinterLinkFault(m_id, why);
  if (m_link) m_link->Drop();
}

void CTavrinPrinter::OnUnfinishedMessageTimer() {
  if (m_held == 0 || m_outOfStep) return;
  // Bytes that wait to be read may finish the message: judged once they are read.
  if (m_link && m_link->GetUnreadCount() > 0) {
    m_unfinishedTimer.start();
    return;
  }
  const CPrinterHeader header = m_held >= kHeaderSize ? CPrinterProtocol::ReadHeader(m_buffer.constData())
                                                      : CPrinterHeader{};
  OutOfStep(m_held >= kHeaderSize
                ? QString::asprintf("its messages are out of step: a message of %u bytes (id 0x%08x) was begun and "
                                    "not completed within %d ms",
                                    unsigned(kHeaderSize + header.length), unsigned(header.id), kUnfinishedMessageMs)
                : QString::asprintf("its messages are out of step: %d bytes of a message header came and no more "
                                    "within %d ms",
                                    m_held, kUnfinishedMessageMs));
}

void CTavrinPrinter::OnTcpIpFlooding() {
  const QString why = QStringLiteral("it sends more messages than the program can read");
  ZvTracef(ZV_TRACE_ERROR, "Printer id=%d: %s; the connection is closed.", m_id, why.toUtf8().constData());
  if (IPrinterEvents* e = Events()) e->OnPrinterLinkFault(m_id, why);
}

void CTavrinPrinter::ParseReceiveData() {
  const char* base = m_buffer.constData();
  int offset = 0;
  for (;;) {
    const int left = m_held - offset;
    if (left < kHeaderSize) {
      if (left > 0) ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::ParseReceiveData() msg remnant 1: %d bytes.\n", left);
      break;
    }
    const CPrinterHeader header = CPrinterProtocol::ReadHeader(base + offset);
    if (header.length > kMaxPayload) {
      // No message is that long: the stream is out of step with the messages, and
      // whatever follows would be read wrongly.
      ZvTracef(ZV_TRACE_ERROR,
               "CTavrinPrinter::ParseReceiveData() Printer id=%d: bad header (id 0x%08x, payload length %u); %d "
               "bytes dropped.\n",
               m_id, header.id, header.length, left);
      OutOfStep(QString::asprintf("its messages are out of step: a header gives a message of %u bytes, more than "
                                  "any message holds",
                                  header.length));
      return;
    }
    if (quint32(left) < kHeaderSize + header.length) {
      ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::ParseReceiveData() msg remnant 2: %d bytes.\n", left);
      break;
    }
    HandleMessage(header, base + offset + kHeaderSize);
    offset += kHeaderSize + int(header.length);
  }
  if (offset > 0) {
    if (offset < m_held) std::memmove(m_buffer.data(), m_buffer.constData() + offset, size_t(m_held - offset));
    m_held -= offset;
  }
  if (m_outOfStep) return;
  // The watch on an unfinished message starts again with every message completed.
  if (m_held == 0)
    m_unfinishedTimer.stop();
  else if (offset > 0 || !m_unfinishedTimer.isActive())
    m_unfinishedTimer.start();
}

void CTavrinPrinter::CheckSeqCnt(quint32 seen) {
  if (seen != m_expectedSequence)
    ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::CheckSeqCnt: expected %d, saw %d\n", int(m_expectedSequence), int(seen));
  m_expectedSequence = seen + 1;
}

void CTavrinPrinter::HandleMessage(const CPrinterHeader& header, const char* payload) {
  if (!CPrinterProtocol::IsKnownId(header.id)) {
    ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::ParscReceiveData(): Unknown msg id: 0x%08x\n", header.id);
    return;
  }
  CPrinterMessage m;
  QString error;
  const bool ok = CPrinterProtocol::Decode(header, payload, m, &error);
  if (header.id == kPrintStatus && ok) ZvTracef(ZV_TRACE_PRINTER, "PrintStatus Msg: %d\n", int(m.value));
  if (header.id == kError && ok) ZvTracef(ZV_TRACE_PRINTER, "Printer Error Msg: %d\n", int(m.value));
  if (header.id == kFileInfo && ok)
    ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::HandleFileInfo Msg(#recs=%d)\n", int(m.value));
  if (header.id == kJobInfo) ZvTracef(ZV_TRACE_PRINTER, "CTavrinPrinter::HandleJobInfo Msg\n");
  CheckSeqCnt(header.sequence);
  if (!ok) {
    const QByteArray why = error.toUtf8();
    ZvTracef(ZV_TRACE_ERROR, "Printer id=%d: message 0x%08x skipped: %s", m_id, header.id, why.constData());
    return;
  }
  IPrinterEvents* events = Events();
  switch (header.id) {
    case kPrintStatus:
      m_previousReportedStatus = m_reportedStatus;
      m_reportedStatus = m.value != 0 ? 1 : 0;
      if (m.value != 0) {
        m_printStatus = 1;
      } else {
        m_printStatus = 0;
        m_queueLength = 0;
      }
      if (events) events->OnPrinterStatus(m_id, m_printStatus);
      break;
    case kPrinted:
    case kNotPrinted:
      if (m_queueLength > 0) --m_queueLength;
      if (events) {
        if (header.id == kPrinted) events->OnPrintAck(m_id, m.tag);
        else events->OnPrintNak(m_id, m.tag);
      }
      break;
    case kRecordReply: {
      auto record = std::make_unique<DataRecord>();
      record->index = m.recordIndex;
      record->tag = m.tag;
      record->fields = m.fields;
      if (m_recordSource) m_recordSource->Deliver(std::move(record));
      break;
    }
    case kFileInfo:
      if (m_recordSource) m_recordSource->SetRecordCount(int(m.value));
      break;
    case kError:
      if (events) events->OnPrinterError(m_id, int(m.value));
      break;
    case kStartAck: ZvTracef(ZV_TRACE_PRINTER, "Print Start Cmd Ack.\n"); break;
    case kStopAck: ZvTracef(ZV_TRACE_PRINTER, "Print Stop Cmd Ack.\n"); break;
    case kJobInfo: {
      if (m.jobInfoTooLong) break;
      QString* targets[3] = {&m_jobPath, &m_templatePath, &m_dataFilePath};
      for (size_t k = 0; k < 3; ++k) {
        if (!m.hasPath[k]) continue;
        *targets[k] = m.paths[k];
        const QByteArray text = ZvTraceText(m.paths[k]);
        if (k == 0) ZvTracef(ZV_TRACE_PRINTER, "Printer Job Path=%s", text.constData());
        else if (k == 1) ZvTracef(ZV_TRACE_PRINTER, "Printer Template Path=%s", text.constData());
        else ZvTracef(ZV_TRACE_PRINTER, "Printer Datafile Path=%s", text.constData());
      }
      break;
    }
    default: break;
  }
}

#include "TavrinPrinter.h"

#include "core/ChildWindowIds.h"
#include "core/DebugTrace.h"

CTavrinPrinter::CTavrinPrinter(int id, const QString& ipAddress, int port, int recordMode, int maxQueueLength)
    : m_id(id), m_ipAddress(ipAddress), m_port(port), m_recordMode(recordMode), m_maxQueueLength(maxQueueLength) {}

CTavrinPrinter::~CTavrinPrinter() { m_link.reset(); }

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

void CTavrinPrinter::OnTcpIpConnected() {
  const QByteArray ip = m_ipAddress.toLocal8Bit();
  ZvTracef(ZV_TRACE_PRINTER, "Printer Tcpip Connected: Ip=%s, id=%d\n", ip.constData(), m_id);
}

void CTavrinPrinter::OnTcpIpClosed() {
  const QByteArray ip = m_ipAddress.toLocal8Bit();
  ZvTracef(ZV_TRACE_ERROR, "Printer Tcpip Connection closed: Ip=%s, id=%d\n", ip.constData(), m_id);
  m_printStatus = 0;
  m_stoppedByProgram = false;
}

void CTavrinPrinter::OnTcpIpReceive(int, const char*) {
  // The printer's messages are parsed by the printer protocol, which this class does
  // not carry yet; until then received bytes are not interpreted.
}

#include "ControllerSerialConnection.h"

#include <QCoreApplication>

#include "core/DebugTrace.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr unsigned kTraceErrors = ZV_TRACE_ERROR;
constexpr unsigned kTraceSerial = ZV_TRACE_SERIAL;
}  // namespace

CControllerSerialConnection::CControllerSerialConnection(int comPort, int baudRate, int frameLength, QObject* parent)
    : QObject(parent),
      m_port(std::make_unique<CSerialWndPort>()),
      m_buffer(size_t(kBufferSize) + 1, 0),
      m_frameLength(std::clamp(frameLength, 1, kBufferSize)),
      m_comPort(comPort),
      m_baudRate(baudRate) {
  m_purgeTimer.setSingleShot(true);
  m_purgeTimer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  m_purgeTimer.setInterval(kPurgeMs);
  connect(&m_purgeTimer, &QTimer::timeout, this, &CControllerSerialConnection::Purge);
}

CControllerSerialConnection::~CControllerSerialConnection() {
  // The listener thread is stopped before the object goes; events it already posted
  // are removed with the object.
  if (m_port->IsOpen()) m_port->Close();
  m_port.reset();
}

bool CControllerSerialConnection::IsAcceptedBaudRate(int baudRate) {
  static const int accepted[] = {110,   300,   600,   1200,  2400,  4800,   9600,  14400,
                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};
  return std::find(std::begin(accepted), std::end(accepted), baudRate) != std::end(accepted);
}

bool CControllerSerialConnection::Open() {
  const QString name = GetPortName();
  if (!IsAcceptedBaudRate(m_baudRate)) {
    // A rate the controllers do not speak is refused rather than guessed.
    Trace(kTraceErrors, QStringLiteral("Unsupported baud rate %1 for I/O Comm Port %2.\n").arg(m_baudRate).arg(name));
    Trace(kTraceErrors, QStringLiteral("Error opening I/O Comm Port COM%1.\n").arg(m_comPort));
    return false;
  }
  if (m_port->Open(name, this, WM_SERIAL_EVENT, 0) != 0) {
    Trace(kTraceErrors, QStringLiteral("Error opening I/O Comm Port COM%1.\n").arg(m_comPort));
    return false;
  }
  int err = m_port->Configure(m_baudRate, 8, CSerialPort::NOPARITY, CSerialPort::ONESTOPBIT);
  if (err == 0) err = m_port->SetFlowControl(CSerialPort::FLOW_NONE);
  if (err == 0) err = m_port->SetEventMask(kEventMask);
  if (err != 0) Trace(kTraceErrors, QStringLiteral("Error setting up I/O Comm Port %1: %2\n").arg(name).arg(err));
  Trace(kTraceSerial,
        QStringLiteral("Serial Port %1 opened successfully (Baud=%2, N81, flow-control=none)\n").arg(name).arg(m_baudRate));
  return true;
}

int CControllerSerialConnection::Write(const void* data, int length) {
  if (length < 0) return CSerialPort::ERROR_INVALID_PARAMETER;
  return m_port->Write(data, uint32_t(length), nullptr, kWriteTimeoutMs);
}

QString CControllerSerialConnection::GetErrorText(int errorCode) {
  switch (errorCode) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Input buffer overflow, byte lost");
    case 2: return QStringLiteral("Character buffer overrun, next byte is lost");
    case 4: return QStringLiteral("Input parity error");
    case 8: return QStringLiteral("Framing error");
    case 16: return QStringLiteral("Break condition detected");
    case 256: return QStringLiteral("Output buffer full");
    case 1024: return QStringLiteral("I/O device error");
    case 0x8000: return QStringLiteral("Unsupported mode");
    default: return QStringLiteral("Undefined");
  }
}

bool CControllerSerialConnection::event(QEvent* e) {
  if (e->type() == QEvent::Type(WM_SERIAL_EVENT)) {
    OnSerialEvent(static_cast<CSerialEventMsg*>(e)->WParam());
    return true;
  }
  return QObject::event(e);
}

void CControllerSerialConnection::OnSerialEvent(uint32_t wParam) {
  const uint32_t events = wParam & 0xFFFFu;
  if (events & CSerialPort::EV_RXCHAR) {
    // Read until the port has nothing more. When the buffer fills first, the whole
    // frames are cut off and reading goes on: bytes left in the port would otherwise
    // wait for the next arrival, which may never come.
    bool drained = false;
    while (!drained) {
      while (m_bytesHeld < kBufferSize) {
        uint32_t got = 0;
        m_port->Read(m_buffer.data() + m_bytesHeld, uint32_t(kBufferSize - m_bytesHeld), &got, CSerialPort::INFINITE);
        if (got == 0) {
          drained = true;
          break;
        }
        m_bytesHeld += int(got);
      }
      m_buffer[size_t(m_bytesHeld)] = 0;
      CutFrames();
    }
    m_purgeTimer.start();
  }
  if (events & CSerialPort::EV_ERR) {
    int code = int(wParam >> 16);
    if (code == 0) code = int(m_port->GetCommErrors());
    Trace(kTraceErrors, QStringLiteral("###Serial Error %1").arg(code));
    PostToOwner(new CControllerCommErrorMsg(code));
  }
  if (events & CSerialPort::EV_CTS) Trace(kTraceSerial, QStringLiteral("CTS=%1\n").arg(m_port->GetCts() ? 1 : 0));
  if (events & CSerialPort::EV_DSR) Trace(kTraceSerial, QStringLiteral("DSR=%1\n").arg(m_port->GetDsr() ? 1 : 0));
}

void CControllerSerialConnection::CutFrames() {
  // Whole frames off the front, in arrival order.
  int offset = 0;
  while (m_bytesHeld - offset >= m_frameLength) {
    PostToOwner(new CControllerFrameMsg(QByteArray(reinterpret_cast<const char*>(m_buffer.data() + offset), m_frameLength)));
    offset += m_frameLength;
  }
  if (offset > 0) {
    m_bytesHeld -= offset;
    std::memmove(m_buffer.data(), m_buffer.data() + offset, size_t(m_bytesHeld));
    m_buffer[size_t(m_bytesHeld)] = 0;
  }
}

void CControllerSerialConnection::Purge() {
  if (m_bytesHeld > 0) {
    QString line = QStringLiteral("Serial Purged Bytes = ");
    for (int i = 0; i < m_bytesHeld; ++i) line += QStringLiteral("%1 ").arg(m_buffer[size_t(i)], 2, 16, QLatin1Char('0')).toUpper();
    line += QLatin1Char('\n');
    Trace(kTraceErrors, line);
    m_bytesHeld = 0;
    m_buffer[0] = 0;
  }
  m_purgeTimer.stop();
}

void CControllerSerialConnection::Trace(unsigned category, const QString& line) const {
  ZvTracef(category, "%s", line.toLocal8Bit().constData());
}

void CControllerSerialConnection::PostToOwner(QEvent* record) {
  // Only while the owner exists; otherwise the frame or report is dropped. The line's
  // sensor events go ahead of every other peer's traffic.
  if (m_owner)
    QCoreApplication::postEvent(m_owner.data(), record, Qt::HighEventPriority);
  else
    delete record;
}

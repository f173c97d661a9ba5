#include "TcpIpConnection.h"

#include <QMetaObject>
#include <QTcpSocket>
#include <cstring>

#include "DebugOutput.h"
#include "DebugTrace.h"
#include "NetworkPolicy.h"

namespace {
QByteArray Latin(const QString& s) { return s.toLocal8Bit(); }
}  // namespace

int ZvSocketErrorCode(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ZV_SOCK_ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ZV_SOCK_ECONNRESET;
    case QAbstractSocket::HostNotFoundError: return ZV_SOCK_HOST_NOT_FOUND;
    case QAbstractSocket::SocketResourceError: return ZV_SOCK_ENOBUFS;
    case QAbstractSocket::SocketTimeoutError: return ZV_SOCK_ETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError: return ZV_SOCK_EMSGSIZE;
    case QAbstractSocket::NetworkError: return ZV_SOCK_ENETDOWN;
    case QAbstractSocket::AddressInUseError: return ZV_SOCK_EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return ZV_SOCK_EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return ZV_SOCK_EAFNOSUPPORT;
    case QAbstractSocket::UnfinishedSocketOperationError: return ZV_SOCK_EALREADY;
    case QAbstractSocket::OperationError: return ZV_SOCK_EINVAL;
    default: return ZV_SOCK_UNKNOWN;
  }
}

const char* ZvConnectErrorText(int error) {
  switch (error) {
    case 10014: return "The nSockAddrLen argument is incorrect.\n";
    case 10022: return "Invalid host address.\n";
    case 10024: return "No more file descriptors are available.\n";
    case 10036: return "A blocking Windows Sockets call is in progress.\n";
    case 10038: return "The descriptor is not a socket.\n";
    case 10039: return "A destination address is required.\n";
    case 10047: return "Addresses in the specified family cannot be used with this socket.\n";
    case 10048: return "The specified address is already in use.\n";
    case 10049: return "The specified address is not available from the local machine.\n";
    case 10050: return "The Windows Sockets implementation detected that the network subsystem failed.\n";
    case 10051: return "The network cannot be reached from this host at this time.\n";
    case 10055: return "No buffer space is available. The socket cannot be connected.\n";
    case 10056: return "The socket is already connected.\n";
    case 10060: return "Attempt to connect timed out without establishing a connection.\n";
    case 10061: return "The attempt to connect was rejected.\n";
    case 10093: return "A successful AfxSocketInit must occur before using this API.\n";
    default: return "Undefined error occurred.\n";
  }
}

const char* ZvReceiveErrorText(int error) {
  switch (error) {
    case 10022: return " The socket has not been bound with Bind.\n";
    case 10035: return "";
    case 10036: return " A blocking Windows Sockets operation is in progress.\n";
    case 10038: return " The descriptor is not a socket.\n";
    case 10040: return " The datagram was too large to fit into the specified buffer and was truncated.\n";
    case 10045: return " MSG_OOB was specified, but the socket is not of type SOCK_STREAM.\n";
    case 10050: return " The Windows Sockets implementation detected that the network subsystem failed.\n";
    case 10053: return " The virtual circuit was aborted due to timeout or other failure.\n";
    case 10054: return " The virtual circuit was reset by the remote side.\n";
    case 10057: return " The socket is not connected.\n";
    case 10058:
      return " The socket has been shut down; it is not possible to call Receive on a socket after ShutDown has "
             "been invoked with nHow set to 0 or 2.\n";
    case 10093: return " A successful AfxSocketInit must occur before using this API.\n";
    default: return " An unknown error occurred.\n";
  }
}

const char* ZvSendErrorText(int error) {
  switch (error) {
    case 10022: return " The socket has not been bound with Bind.";
    case 10035: return " The socket is marked as nonblocking and the Receive operation would block.";
    case 10036: return " A blocking Windows Sockets operation is in progress.";
    case 10038: return " The descriptor is not a socket.";
    case 10040: return " The datagram was too large to fit into the specified buffer and was truncated.";
    case 10045: return " MSG_OOB was specified, but the socket is not of type SOCK_STREAM.";
    case 10050: return " The Windows Sockets implementation detected that the network subsystem failed.";
    case 10053: return " The virtual circuit was aborted due to timeout or other failure.";
    case 10054: return " The virtual circuit was reset by the remote side.";
    case 10057: return " The socket is not connected.";
    case 10058:
      return " The socket has been shut down; it is not possible to call Receive on a socket after ShutDown has "
             "been invoked with nHow set to 0 or 2.";
    case 10093: return " A successful AfxSocketInit must occur before using this API.";
    default: return " An unknown error occurred.";
  }
}

// ---------------------------------------------------------------------------------
// MyAsyncSocket

MyAsyncSocket::MyAsyncSocket(const QString& host, int port)
    : m_host(host), m_port(port), m_buffer(kReceiveBufferSize, '\0') {}

MyAsyncSocket::~MyAsyncSocket() {
  SwitchOffNotifications();
  if (m_socket) {
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
  }
}

void MyAsyncSocket::SwitchOffNotifications() {
  if (m_socket) QObject::disconnect(m_socket, nullptr, this, nullptr);
  m_owner = nullptr;
}

bool MyAsyncSocket::Connect() {
  const QByteArray host = Latin(m_host);
  if (m_host.isEmpty() || m_port == -1) {
    ZvTracef(ZV_TRACE_TCP, "TcpIp %s:%d: Connect() called with no Ip Address and/or port number", host.constData(),
             m_port);
    return false;
  }
  if (m_connected) {
    ZvTracef(ZV_TRACE_TCP, "TcpIp %s:%d: Connect() called when already connected.", host.constData(), m_port);
    return false;
  }
  if (!ZvNetwork::IsAllowed(m_host)) {
    // Under the loopback-only policy no other address is ever tried (nor resolved).
    m_refusedByPolicy = true;
    ZvTracef(ZV_TRACE_ERROR | ZV_TRACE_TCP,
             "TcpIp %s:%d: Connect() refused: only loopback addresses are allowed (ZV_NETWORK=loopback)",
             host.constData(), m_port);
    ZvDebug::Output(QStringLiteral("TcpIp %1:%2: connection refused: only loopback addresses are allowed "
                                   "(ZV_NETWORK=loopback)\n")
                        .arg(m_host)
                        .arg(m_port));
    return false;
  }
  ZvTracef(ZV_TRACE_TCP, "TcpIp: Connecting to %s port %d\n", host.constData(), m_port);
  if (m_connectPending) {
    // The previous attempt has not finished: the socket is busy.
    ZvTracef(ZV_TRACE_TCP, "TcpIp %s:%d: Connect Error: %d\n  ", host.constData(), m_port, int(ZV_SOCK_EALREADY));
    ReportSocketError(ZV_SOCK_EALREADY);
    return false;
  }
  if (!m_socket) {
    m_socket = new QTcpSocket();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { OnReceive(0); });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
      m_connectPending = false;
      // Small frames go out at once.
      m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      OnConnect(0);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, &MyAsyncSocket::OnSocketError);
    connect(m_socket, &QTcpSocket::stateChanged, this, &MyAsyncSocket::OnStateChanged);
  }
  m_connectPending = true;
  m_socket->connectToHost(m_host, quint16(m_port));
  // A failure reported at once arrives through OnSocketError like a later one.
  return true;
}

void MyAsyncSocket::OnSocketError(QAbstractSocket::SocketError error) {
  const int code = ZvSocketErrorCode(error);
  if (m_connectPending) {
    m_connectPending = false;
    OnConnect(code);
    return;
  }
  if (m_connected && error != QAbstractSocket::RemoteHostClosedError) {
    ZvTracef(ZV_TRACE_TCP, "TcpIp#%d: OnReceive() Error %d:\n", code, m_port);
    ZvTracef(ZV_TRACE_TCP, "%s", ZvReceiveErrorText(code));
  }
  // A lost connection ends in the socket's unconnected state, handled as a close.
}

void MyAsyncSocket::OnStateChanged(QAbstractSocket::SocketState state) {
  if (state == QAbstractSocket::UnconnectedState && m_connected) OnClose(0);
}

void MyAsyncSocket::ReportSocketError(int error) { ZvTracef(ZV_TRACE_TCP, "%s", ZvConnectErrorText(error)); }

void MyAsyncSocket::OnConnect(int error) {
  if (error == 0)
    m_connected = true;
  else
    ReportSocketError(error);
  if (m_owner) {
    QPointer<CTcpIpConnection> owner = m_owner;
    QMetaObject::invokeMethod(
        owner.data(), [owner, error] { if (owner) owner->OnTcpIpConnect(error); }, Qt::QueuedConnection);
  }
}

void MyAsyncSocket::OnClose(int error) {
  const QByteArray host = Latin(m_host);
  ZvTracef(ZV_TRACE_TCP, "TcpIp %s:%d:OnClose()!\n", host.constData(), m_port);
  if (m_buffered > 0) {
    // The link dropped in the middle of a message: its first bytes can never be
    // completed, so they are dropped, but not without a word.
    ZvTracef(ZV_TRACE_ERROR | ZV_TRACE_TCP, "TcpIp %s:%d: connection closed with %d bytes of an unfinished message; dropped",
             host.constData(), m_port, m_buffered);
    m_buffered = 0;
  }
  m_connected = false;
  if (m_owner) {
    QPointer<CTcpIpConnection> owner = m_owner;
    QMetaObject::invokeMethod(
        owner.data(), [owner] { if (owner) owner->OnSocketClosed(); }, Qt::QueuedConnection);
  }
}

void MyAsyncSocket::PostData(const char* data, int length) {
  // The message keeps a zero byte after its length, as receivers of text expect.
  QByteArray message(length + 1, '\0');
  std::memcpy(message.data(), data, size_t(length));
  QPointer<CTcpIpConnection> owner = m_owner;
  QMetaObject::invokeMethod(
      owner.data(), [owner, message, length] { if (owner) owner->OnSocketData(message, length); },
      Qt::QueuedConnection);
}

void MyAsyncSocket::OnReceive(int) {
  if (!m_socket) return;
  // Read everything the socket holds: the socket signals new data only once.
  while (m_socket->bytesAvailable() > 0) {
    const int space = kReceiveBufferSize - m_buffered;
    if (space <= 0) return;  // buffer full: the rest waits in the socket
    const qint64 got = m_socket->read(m_buffer.data() + m_buffered, space);
    if (got < 0) {
      const int code = ZvSocketErrorCode(m_socket->error());
      ZvTracef(ZV_TRACE_TCP, "TcpIp#%d: OnReceive() Error %d:\n", code, m_port);
      if (code != ZV_SOCK_EWOULDBLOCK) ZvTracef(ZV_TRACE_TCP, "%s", ZvReceiveErrorText(code));
      return;
    }
    if (got == 0) return;
    m_buffered += int(got);
    if (!m_owner) {
      const QByteArray host = Latin(m_host);
      ZvTracef(ZV_TRACE_TCP, "TcpIp %s:%d: MyAsyncSocket::OnReceive() invalid postwindow!\n", host.constData(),
               m_port);
      continue;  // the bytes stay buffered
    }
    if (m_fixedLength > 0) {
      int offset = 0;
      while (m_buffered - offset >= m_fixedLength) {
        PostData(m_buffer.constData() + offset, m_fixedLength);
        offset += m_fixedLength;
      }
      if (offset > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + offset, size_t(m_buffered - offset));
        m_buffered -= offset;
      }
    } else {
      // Whole receives: everything held goes on as one message.
      PostData(m_buffer.constData(), m_buffered);
      m_buffered = 0;
    }
  }
}

qint64 MyAsyncSocket::GetUnsentCount() const { return m_socket ? m_socket->bytesToWrite() : 0; }

bool MyAsyncSocket::Send(const char* data, int length) {
  const QByteArray host = Latin(m_host);
  if (!m_connected || !m_socket) {
    ZvTracef(ZV_TRACE_ERROR, "TcpIp %s:%d: Send(): Trying to send on a closed conntection!", host.constData(), m_port);
    return false;
  }
  if (length <= 0) return true;
  // The socket keeps what the network does not take at once and sends it as soon as it
  // can, so a partly accepted send is completed, never dropped.
  const qint64 written = m_socket->write(data, length);
  if (written != length) {
    const int code = ZvSocketErrorCode(m_socket->error());
    ZvTracef(ZV_TRACE_TCP, "TcpIp#%d: Send() Error %d:\n", code, m_port);
    ZvTracef(ZV_TRACE_TCP, "%s", ZvSendErrorText(code));
    return false;
  }
  m_socket->flush();
  return true;
}

// ---------------------------------------------------------------------------------
// CTcpIpConnection

CTcpIpConnection::CTcpIpConnection(const QString& host, int port) : m_host(host), m_port(port) {
  m_timer.setInterval(kReconnectPeriodMs);
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &CTcpIpConnection::OnTimer);
}

CTcpIpConnection::~CTcpIpConnection() {
  m_timer.stop();
  if (m_socket) {
    m_socket->SwitchOffNotifications();
    delete m_socket;
    m_socket = nullptr;
  }
}

void CTcpIpConnection::MakeSocket() {
  m_socket = new MyAsyncSocket(m_host, m_port);
  m_socket->SetOwner(this);
  m_socket->SetFixedMessageLength(m_fixedLength);
}

bool CTcpIpConnection::Create(int id) {
  if (m_socket) return false;  // created once
  m_id = id;
  MakeSocket();
  // A first connect that fails at once is retried like any failed connect, unless the
  // network policy forbids the address (it never will allow it).
  if (!m_socket->Connect() && !m_socket->IsRefusedByPolicy()) m_timer.start();
  return true;
}

bool CTcpIpConnection::IsConnected() const { return m_socket && m_socket->IsConnected(); }

void CTcpIpConnection::SetFixedMessageLength(int length) {
  m_fixedLength = length < 0 ? 0 : length;
  if (m_socket) m_socket->SetFixedMessageLength(m_fixedLength);
}

void CTcpIpConnection::GetIpAddress(QString& address) const { address = GetIpAddress(); }

QString CTcpIpConnection::GetIpAddress() const { return m_socket ? m_socket->GetHost() : QString(); }

bool CTcpIpConnection::Send(const char* data, int length) { return m_socket && m_socket->Send(data, length); }

void CTcpIpConnection::OnTcpIpConnect(int error) {
  if (error != 0) {
    const QByteArray host = Latin(m_host);
    ZvTracef(ZV_TRACE_TCP, "TcpIp(%s:%d): OnTcpIpConnect error=%d", host.constData(), m_port, error);
    m_timer.start();
    return;
  }
  m_timer.stop();
  if (m_owner) m_owner->OnTcpIpConnected();
}

void CTcpIpConnection::OnSocketData(const QByteArray& message, int length) {
  if (m_owner) m_owner->OnTcpIpReceive(length & 0xFFFF, message.constData());
}

void CTcpIpConnection::OnSocketClosed() {
  QPointer<CTcpIpConnection> self(this);
  if (m_owner) m_owner->OnTcpIpClosed();
  if (!self) return;  // the owner deleted this connection
  // A closed socket is never reused: a new one connects at the next timer tick.
  if (m_socket) {
    m_socket->SwitchOffNotifications();
    delete m_socket;
  }
  MakeSocket();
  m_timer.start();
}

void CTcpIpConnection::OnTimer() {
  if (m_socket) m_socket->Connect();
}

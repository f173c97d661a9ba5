#include "TcpIpConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTcpSocket>
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <functional>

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
    // The socket reads no more from the system than one receive buffer ahead of the
    // program: the rest waits in the system, whose flow control holds the peer back.
    m_socket->setReadBufferSize(kReceiveBufferSize);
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

namespace {
// One of a socket's messages to its connection, run when the connection takes it. A
// connection's messages all go with the same priority, so they keep their order.
class CLinkEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const int type = QEvent::registerEventType();
    return QEvent::Type(type);
  }
  explicit CLinkEvent(std::function<void()> run) : QEvent(EventType()), m_run(std::move(run)) {}
  void Run() { m_run(); }

 private:
  std::function<void()> m_run;
};
}  // namespace

void MyAsyncSocket::PostToOwner(std::function<void(CTcpIpConnection*)> message) {
  CTcpIpConnection* owner = m_owner.data();
  if (!owner) return;
  // The connection runs it from its own event handler: it is alive then (a deleted
  // connection's messages are dropped with it).
  QCoreApplication::postEvent(owner, new CLinkEvent([owner, message] { message(owner); }), m_priority);
}

void MyAsyncSocket::OnConnect(int error) {
  if (error == 0)
    m_connected = true;
  else
    ReportSocketError(error);
  PostToOwner([error](CTcpIpConnection* owner) { owner->OnTcpIpConnect(error); });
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
  PostToOwner([](CTcpIpConnection* owner) { owner->OnSocketClosed(); });
}

void MyAsyncSocket::PostData(const char* data, int length) {
  // The message keeps a zero byte after its length, as receivers of text expect.
  QByteArray message(length + 1, '\0');
  std::memcpy(message.data(), data, size_t(length));
  QPointer<MyAsyncSocket> from(this);
  ++m_inFlight;
  PostToOwner([from, message, length](CTcpIpConnection* owner) { owner->OnSocketData(from.data(), message, length); });
}

void MyAsyncSocket::Abort() {
  m_aborted = true;
  if (m_socket) m_socket->abort();
}

qint64 MyAsyncSocket::GetUnreadCount() const {
  if (!m_socket) return 0;
  qint64 unread = m_socket->bytesAvailable();
  int inSystem = 0;
  if (m_socket->socketDescriptor() >= 0 && ::ioctl(int(m_socket->socketDescriptor()), FIONREAD, &inSystem) == 0)
    unread += inSystem;
  return unread;
}

bool MyAsyncSocket::OnDelivered() {
  if (m_inFlight > 0) --m_inFlight;
  if (m_inFlight > 0 || m_aborted) return false;
  // Behind: the peer had sent more by the time the last block was handled. A peer that
  // keeps the program behind for the whole limit sends faster than it can be served.
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  if (GetUnreadCount() > 0) {
    if (!m_behind) {
      m_behind = true;
      m_behindSinceMs = now;
    } else if (now - m_behindSinceMs >= kBehindLimitMs) {
      m_behind = false;
      return true;
    }
  } else {
    m_behind = false;
  }
  OnReceive(0);
  return false;
}

void MyAsyncSocket::OnReceive(int) {
  if (!m_socket || m_aborted) return;
  // One block at a time: the next is read once the owner has handled this one.
  while (m_inFlight == 0 && m_socket->bytesAvailable() > 0) {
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
  m_socket->SetEventPriority(m_priority);
}

void CTcpIpConnection::SetEventPriority(int priority) {
  m_priority = priority;
  if (m_socket) m_socket->SetEventPriority(priority);
}

bool CTcpIpConnection::event(QEvent* e) {
  if (e->type() == CLinkEvent::EventType()) {
    static_cast<CLinkEvent*>(e)->Run();
    return true;
  }
  return QObject::event(e);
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

void CTcpIpConnection::OnSocketData(MyAsyncSocket* from, const QByteArray& message, int length) {
  // What a socket received before it was closed from this side is not handed on.
  if (!from || from != m_socket || from->IsAborted()) return;
  QPointer<CTcpIpConnection> self(this);
  if (m_owner) m_owner->OnTcpIpReceive(length & 0xFFFF, message.constData());
  if (!self || m_socket != from || from->IsAborted()) return;  // the owner closed or deleted the link
  if (!from->OnDelivered()) return;
  const QByteArray host = Latin(m_host);
  ZvTracef(ZV_TRACE_ERROR | ZV_TRACE_TCP,
           "TcpIp %s:%d: the peer sends faster than the program reads (%lld bytes waiting for %d ms); the connection "
           "is closed.",
           host.constData(), m_port, static_cast<long long>(from->GetUnreadCount()), MyAsyncSocket::kBehindLimitMs);
  if (m_owner) m_owner->OnTcpIpFlooding();
  if (self) Drop();
}

void CTcpIpConnection::Drop() {
  if (m_socket && m_socket->IsConnected()) m_socket->Abort();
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

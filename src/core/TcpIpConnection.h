#pragma once
// TCP client link of the line's devices (inkjet printers, I/O controllers over the
// network, the record server). CTcpIpConnection owns one MyAsyncSocket, connects when
// it is created, reconnects once a second after a refusal or a close, and hands every
// received message to its owner. Received bytes are cut into messages of a fixed
// length (I/O controllers: 32 bytes) or handed on as each receive delivered them.
// Everything runs on the UI thread through the event loop; nothing blocks.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QAbstractSocket>
#include <functional>

class QTcpSocket;
class CTcpIpConnection;

// What the owner of a connection provides. All three are called on the UI thread.
class ITcpIpConnectionOwner {
 public:
  virtual ~ITcpIpConnectionOwner() = default;
  // A connect has succeeded.
  virtual void OnTcpIpConnected() = 0;
  // The peer or the network closed the connection (the connection reconnects itself).
  virtual void OnTcpIpClosed() = 0;
  // One message has arrived. data is valid only during the call (a message handed on
  // whole is followed by a zero byte outside its length).
  virtual void OnTcpIpReceive(int length, const char* data) = 0;
  // The peer has sent faster than the program reads for a while (a flood): the
  // connection is closed after this call and made again later, as after any close.
  virtual void OnTcpIpFlooding() {}
};

// Socket error codes as the line's traces show them (the classic socket numbering).
enum ZvSocketError : int {
  ZV_SOCK_OK = 0,
  ZV_SOCK_EFAULT = 10014,
  ZV_SOCK_EINVAL = 10022,
  ZV_SOCK_EMFILE = 10024,
  ZV_SOCK_EWOULDBLOCK = 10035,
  ZV_SOCK_EINPROGRESS = 10036,
  ZV_SOCK_EALREADY = 10037,
  ZV_SOCK_ENOTSOCK = 10038,
  ZV_SOCK_EDESTADDRREQ = 10039,
  ZV_SOCK_EMSGSIZE = 10040,
  ZV_SOCK_EOPNOTSUPP = 10045,
  ZV_SOCK_EAFNOSUPPORT = 10047,
  ZV_SOCK_EADDRINUSE = 10048,
  ZV_SOCK_EADDRNOTAVAIL = 10049,
  ZV_SOCK_ENETDOWN = 10050,
  ZV_SOCK_ENETUNREACH = 10051,
  ZV_SOCK_ECONNABORTED = 10053,
  ZV_SOCK_ECONNRESET = 10054,
  ZV_SOCK_ENOBUFS = 10055,
  ZV_SOCK_EISCONN = 10056,
  ZV_SOCK_ENOTCONN = 10057,
  ZV_SOCK_ESHUTDOWN = 10058,
  ZV_SOCK_ETIMEDOUT = 10060,
  ZV_SOCK_ECONNREFUSED = 10061,
  ZV_SOCK_HOST_NOT_FOUND = 11001,
  ZV_SOCK_NOTINITIALISED = 10093,
  ZV_SOCK_UNKNOWN = 10000,
};

// The error's number in the line's numbering.
int ZvSocketErrorCode(QAbstractSocket::SocketError error);
// The error texts of connects, receives and sends.
const char* ZvConnectErrorText(int error);
const char* ZvReceiveErrorText(int error);
const char* ZvSendErrorText(int error);

// What the program keeps of a peer's stream is bounded: the socket holds at most one
// receive buffer of bytes the program has not read, and a received block is handed on
// only after the one before it was handled, so a peer that sends faster than the program
// handles its messages is held back by the network (its own sends wait) instead of
// filling the program's memory or queueing ahead of every other peer's messages. A peer
// that keeps the program behind like that for kBehindLimitMs is reported as flooding.
class MyAsyncSocket : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReceiveBufferSize = 32768;
  static constexpr int kBehindLimitMs = 2000;

  // host: dotted address or host name; port -1: none.
  MyAsyncSocket(const QString& host, int port);
  ~MyAsyncSocket() override;

  void SetOwner(CTcpIpConnection* owner) { m_owner = owner; }
  // The priority of the messages to the connection (Qt::EventPriority): a link whose
  // messages must go ahead of every other peer's (the line's controllers) posts them
  // high.
  void SetEventPriority(int priority) { m_priority = priority; }
  // 0: each receive is handed on whole; above 0: the stream is cut into messages of
  // exactly this many bytes.
  void SetFixedMessageLength(int length) { m_fixedLength = length < 0 ? 0 : length; }
  int GetFixedMessageLength() const { return m_fixedLength; }
  bool IsConnected() const { return m_connected; }
  // True when the connection is made or under way.
  bool Connect();
  // True when all the bytes were handed to the socket, which sends them completely.
  bool Send(const char* data, int length);
  // Traces the connect error's text.
  void ReportSocketError(int error);

  const QString& GetHost() const { return m_host; }
  int GetPort() const { return m_port; }
  // Bytes received and not yet handed on.
  int GetBufferedCount() const { return m_buffered; }
  // Bytes handed over by Send that the network has not taken yet.
  qint64 GetUnsentCount() const;
  // True once a socket handle exists (Connect created it).
  bool HasHandle() const { return m_socket != nullptr; }
  // True when the network policy forbade the address (no attempt was made).
  bool IsRefusedByPolicy() const { return m_refusedByPolicy; }
  // Stops every notification (used before the socket is deleted).
  void SwitchOffNotifications();
  // Closes the connection from this side, as a close by the peer is handled; what was
  // received and not yet handed on is dropped.
  void Abort();
  bool IsAborted() const { return m_aborted; }
  // A message handed on has been handled. Reading goes on; true when the peer has kept
  // the program behind for kBehindLimitMs (it floods).
  bool OnDelivered();
  // Received bytes not yet read by the program (in the socket and in the system).
  qint64 GetUnreadCount() const;

 private:
  void OnReceive(int error);
  void OnConnect(int error);
  void OnClose(int error);
  void OnSocketError(QAbstractSocket::SocketError error);
  void OnStateChanged(QAbstractSocket::SocketState state);
  void PostData(const char* data, int length);
  void PostToOwner(std::function<void(CTcpIpConnection*)> message);

  QString m_host;
  int m_port;
  QByteArray m_buffer;
  QPointer<CTcpIpConnection> m_owner;
  bool m_connected = false;
  int m_fixedLength = 0;
  int m_buffered = 0;
  QTcpSocket* m_socket = nullptr;  // owned; created by the first Connect
  bool m_connectPending = false;
  bool m_refusedByPolicy = false;
  bool m_aborted = false;
  int m_inFlight = 0;  // messages handed on and not yet handled
  int m_priority = 0;  // Qt::NormalEventPriority
  bool m_behind = false;
  qint64 m_behindSinceMs = 0;
};

class CTcpIpConnection : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReconnectTimerId = 100;
  static constexpr int kReconnectPeriodMs = 1000;

  CTcpIpConnection(const QString& host, int port);
  ~CTcpIpConnection() override;

  // The one owner of this connection; set right after construction.
  void SetOwner(ITcpIpConnectionOwner* owner) { m_owner = owner; }
  // Creates the connection's socket and starts the first connect. id is the
  // connection's child-window id (ZvChildWindowIds::Next()). Returns true when created.
  bool Create(int id);
  int GetId() const { return m_id; }

  bool IsConnected() const;
  // Cuts received data into messages of this length from now on, also on every socket
  // made after a close.
  void SetFixedMessageLength(int length);
  void GetIpAddress(QString& address) const;
  QString GetIpAddress() const;
  int GetPort() const { return m_port; }
  bool Send(const char* data, int length);
  // Closes the connection from this side (a peer whose stream cannot be trusted any
  // more); the owner hears of it as of any close, and a new connection is made after the
  // reconnect period.
  void Drop();
  // Received bytes the owner has not been handed yet.
  qint64 GetUnreadCount() const { return m_socket ? m_socket->GetUnreadCount() : 0; }
  // The priority of this link's messages among all the program's events
  // (Qt::EventPriority, normal by default): the controllers' links go ahead of the
  // printers' and the record server's, so that no other peer's traffic delays the line's
  // sensor events.
  void SetEventPriority(int priority);

  // The current socket (null before Create).
  MyAsyncSocket* GetSocket() const { return m_socket; }
  bool IsReconnectTimerActive() const { return m_timer.isActive(); }

  // The three messages of the socket, handled in the order they were posted.
  void OnTcpIpConnect(int error);
  void OnSocketData(MyAsyncSocket* from, const QByteArray& message, int length);
  void OnSocketClosed();

 private:
  void OnTimer();
  void MakeSocket();

  MyAsyncSocket* m_socket = nullptr;
  QString m_host;
  int m_port;
  ITcpIpConnectionOwner* m_owner = nullptr;
  int m_fixedLength = 0;
  int m_id = -1;
  int m_priority = 0;  // Qt::NormalEventPriority
  QTimer m_timer;

 protected:
  bool event(QEvent* e) override;
};

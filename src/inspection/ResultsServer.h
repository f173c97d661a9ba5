#pragma once
// The TCP result server: a listening socket on the results port and the clients
// connected to it. The server only sends; what a client sends is discarded. Accept and
// close notifications go to the result outputs (CResultOutputs), which own the server
// and decide what to log and when cameras become ready.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "ResultTemplate.h"
#include "core/ResultsSettings.h"

class CResultOutputs;

// What a route keeps of its camera entry, and the entry's compiled templates.
struct CResultRoute {
  int cameraNumber = 0;
  bool externalDecodesOnly = true;
  QString passText;
  QString failText;
  ResultTemplate passTemplate;
  ResultTemplate failTemplate;
};
// A route of one [TCPResults] camera entry to the TCP clients.
struct CTcpResultRoute : CResultRoute {
  const CTcpResultCamera* camera = nullptr;
};

// The listening socket. It keeps one descriptor in reserve: when the process has no
// descriptor left for a new client (the system's limit reached), the reserve is given up
// for a moment to take the waiting connection off the queue and close it, so that the
// client is refused instead of left waiting and the listening socket does not report the
// same connection again and again. Accepting pauses after such an error and resumes by
// itself a little later.
class CResultsListenSocket : public QTcpServer {
  Q_OBJECT
 public:
  static constexpr int kResumeAfterErrorMs = 250;

  explicit CResultsListenSocket(CResultOutputs* owner);
  ~CResultsListenSocket() override;
  // The oldest connection accepted by the system and not yet taken; -1 when none.
  qintptr TakePending();
  // True while accepting pauses after an error.
  bool IsPausedAfterError() const { return m_resumeTimer.isActive(); }

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  void OnAcceptError(QAbstractSocket::SocketError error);
  // Takes the connection waiting longest off the queue with the reserve descriptor and
  // closes it; false when none was waiting.
  bool RefuseOneWaiting();

  CResultOutputs* m_owner;
  std::deque<qintptr> m_pending;
  int m_spare = -1;
  QTimer m_resumeTimer;
};

class CResultsClientSocket : public QTcpSocket {
  Q_OBJECT
 public:
  explicit CResultsClientSocket(CResultOutputs* owner);
  int ClientNumber() const { return m_clientNumber; }
  void SetClientNumber(int number) { m_clientNumber = number; }
  // The peer's address as text ("127.0.0.1" for an IPv4 peer of a dual-stack socket),
  // kept from the moment the client was accepted (the socket forgets it on close).
  void RememberPeer();
  QString PeerAddressText() const { return m_peerAddressText; }

 private:
  CResultOutputs* m_owner;
  QString m_peerAddressText;
  int m_clientNumber = 0;  // 0 once closed
};

class CResultsServer {
 public:
  // The most clients served at once; a client beyond them is refused with a log line,
  // so that clients cannot take every descriptor of the process.
  static constexpr int kMaxClients = 64;

  std::vector<std::unique_ptr<CTcpResultRoute>> routes;
  std::unique_ptr<CResultsListenSocket> listenSocket;
  bool running = false;
  int clientCounter = 0;
  // A client is deleted with deleteLater: it may be the socket whose signal is running.
  struct LaterDeleter {
    void operator()(CResultsClientSocket* s) const;
  };
  std::vector<std::unique_ptr<CResultsClientSocket, LaterDeleter>> clients;

  // Connected clients (number not 0).
  int ConnectedCount() const;
  // The port the server listens on (0 when it does not run).
  quint16 ListeningPort() const;
};

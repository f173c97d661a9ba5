#pragma once
// One loopback TCP server that keeps its newest client: the common ground of the
// simulated controller, printer and record server. A peer owns one, takes its
// connections with AcceptNext and talks through client.
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace zvtest {

struct SimTcpPeerLink {
  SimTcpPeerLink(const QString& address, quint16 port) : address(address), port(port) {}
  ~SimTcpPeerLink();
  SimTcpPeerLink(const SimTcpPeerLink&) = delete;
  SimTcpPeerLink& operator=(const SimTcpPeerLink&) = delete;

  // Listens on the address (a loopback address only: simulated peers live there).
  bool Listen();
  void StopListening() { server.close(); }
  void CloseClient();
  // The next pending connection becomes the client; the one before is dropped (its
  // signals to owner cut first). Null when none is pending.
  QTcpSocket* AcceptNext(QObject* owner);
  bool HasClient() const { return client && client->state() == QAbstractSocket::ConnectedState; }
  quint16 ListeningPort() const { return server.isListening() ? server.serverPort() : port; }

  QString address;
  quint16 port;
  QTcpServer server;
  QPointer<QTcpSocket> client;
};

}  // namespace zvtest

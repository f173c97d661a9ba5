#include "SimTcpPeerLink.h"

namespace zvtest {

SimTcpPeerLink::~SimTcpPeerLink() {
  if (client) {
    client->disconnect();
    client->abort();
    delete client;
  }
  server.close();
}

bool SimTcpPeerLink::Listen() {
  const QHostAddress a(address);
  if (a.isNull() || !a.isLoopback()) return false;
  if (server.isListening()) return true;
  return server.listen(a, port);
}

void SimTcpPeerLink::CloseClient() {
  if (client) client->disconnectFromHost();
}

QTcpSocket* SimTcpPeerLink::AcceptNext(QObject* owner) {
  QTcpSocket* s = server.nextPendingConnection();
  if (!s) return nullptr;
  if (client) {
    client->disconnect(owner);
    client->abort();
    client->deleteLater();
  }
  client = s;
  return s;
}

}  // namespace zvtest

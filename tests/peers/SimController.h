#pragma once
// A simulated I/O controller over TCP for tests and benchmarks: listens on a loopback
// address (port 10001 like the real box); the frame protocol, the record of received
// frames and the scripted replies and events are those of SimControllerBase.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <vector>

#include "SimControllerBase.h"

#include "SimTcpPeerLink.h"

namespace zvtest {

class SimController : public SimControllerBase {
  Q_OBJECT
 public:
  static constexpr quint16 kDefaultPort = 10001;

  // address must be a loopback address (127.0.0.0/8).
  explicit SimController(const QString& address, quint16 port = kDefaultPort, QObject* parent = nullptr);
  ~SimController() override;

  // Starts accepting connections; false when the address is not loopback or bind fails.
  bool Listen();
  // Stops accepting (connects are refused); a connected client stays connected.
  void StopListening();
  bool IsListening() const { return m_link.server.isListening(); }
  QString Address() const { return m_link.address; }
  quint16 Port() const { return m_link.port; }

  bool HasClient() const { return m_link.HasClient(); }
  // Closes the current client's connection from the controller's side.
  void CloseClient();
  // Connections accepted so far, and when (milliseconds since the sim was made).
  int ConnectionCount() const { return int(m_acceptTimesMs.size()); }
  const std::vector<qint64>& AcceptTimesMs() const { return m_acceptTimesMs; }
  qint64 ElapsedMs() const { return m_clock.elapsed(); }

  // Sends bytes exactly as given to the connected client.
  bool SendRaw(const QByteArray& bytes) override;
  // Waits until the socket has handed every written byte to the system (events are
  // handled meanwhile); false when they were not all taken within the patient limit or
  // the cancel flag was raised.
  bool Flush();
  // While *cancel is true, Flush gives up at once (null: never), so that a controller
  // whose program has stopped reading still ends when it is asked to.
  void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }

 private:
  void OnNewConnection();
  void OnReadyRead();

  SimTcpPeerLink m_link;
  std::vector<qint64> m_acceptTimesMs;
  QElapsedTimer m_clock;
  const std::atomic<bool>* m_cancel = nullptr;
};

}  // namespace zvtest

#pragma once
// The result outputs: every tool result of an inspected image can be sent to outside
// systems as text expanded from its camera's pass or fail template, over serial ports
// ([SerialResults]) or to every client of the TCP result server ([TCPResults]). Only one
// output works at a time: with the serial output enabled, the TCP output is switched
// off for the run.
//
// The application object owns one CResultOutputs and sets it up once at start-up
// (InitSerialResults, then InitTcpResults, after the main window exists); the routes and
// templates then stay fixed for the run. Everything here runs on the user-interface
// thread.
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "CameraResultRoutes.h"
#include "core/ResultsSettings.h"
#include "ResultTemplate.h"
#include "ResultsServer.h"

class CSerialWndPort;

// A serial port of the serial output that opened and was set up.
struct CSerialResultPort {
  CSerialResultPort();
  ~CSerialResultPort();
  QString portName;
  std::unique_ptr<CSerialWndPort> port;
  bool writeFailed = false;  // the last write failed (reported once until one succeeds)
};

// A route of one [SerialResults] camera entry to its serial port.
struct CSerialResultRoute : CResultRoute {
  const CSerialResultCamera* camera = nullptr;
  CSerialResultPort* port = nullptr;
};

class CResultOutputs : public QObject {
  Q_OBJECT
 public:
  explicit CResultOutputs(QObject* parent = nullptr);
  ~CResultOutputs() override;

  // The settings the outputs are set up from (copied, so that switching the TCP output
  // off for the run never reaches the settings file; call before the Init steps).
  void SetSettings(const CSerialResultsSettings& serial, const CTcpResultsSettings& tcp);
  const CSerialResultsSettings& GetSerialSettings() const { return m_serial; }
  const CTcpResultsSettings& GetTcpSettings() const { return m_tcp; }
  // The TCP camera entry with that number, or null.
  const CTcpResultCamera* FindTcpCamera(int cameraNumber) const;

  // The address the TCP server listens on. By default every local address, and only
  // the loopback address while the network policy allows loopback only. A test gives a
  // loopback address of its own; an address the policy does not allow is not used.
  void SetListenAddress(const QHostAddress& address) { m_listenAddress = address; }

  // The object the serial result ports post their events to (the main window).
  void SetEventWindow(QObject* window) { m_eventWindow = window; }

  // Called under the application lock when decoding must be started again on every
  // job camera (the first client came, the last client left).
  void SetDecodingRestarter(std::function<void()> restart) { m_restartDecoding = std::move(restart); }
  // Called when the run readiness must be computed again.
  void SetRunStateUpdater(std::function<void()> update) { m_updateRunState = std::move(update); }

  // --- Start-up ---------------------------------------------------------------------------
  void InitSerialResults();
  void InitTcpResults();
  // Compiles the route's pass (fail false) or fail template text into the route and,
  // with logConfig, logs how it was understood; errors are always logged.
  void CompileResultTemplate(bool fail, CResultRoute& route, bool logConfig);
  // Shut-down: deletes the serial result ports and closes the TCP sockets.
  void DeleteResultOutputs();

  // Whether each output works in this run (TCP is off when serial is on).
  bool IsSerialResultsEnabled() const { return m_serial.Enable; }
  bool IsTcpResultsEnabled() const { return m_tcpEnabled; }

  const std::vector<std::unique_ptr<CSerialResultPort>>& GetSerialPorts() const { return m_serialPorts; }
  const std::vector<std::unique_ptr<CSerialResultRoute>>& GetSerialRoutes() const { return m_serialRoutes; }
  const std::vector<std::unique_ptr<CTcpResultRoute>>& GetTcpRoutes() const { return m_server.routes; }
  const CResultsServer& GetServer() const { return m_server; }

  // --- Readiness (run check) --------------------------------------------------------------
  // False only when the serial output has an entry for the camera but it has no route.
  bool IsSerialResultRouteReady(const CCameraResultRoutes& camera) const;
  // With the serial output on: IsSerialResultRouteReady. Else with the TCP output on: a
  // camera with a TCP entry is ready only when it has a route and a client is connected.
  // Else true.
  bool IsResultRouteReady(const CCameraResultRoutes& camera) const;

  // --- Sending ----------------------------------------------------------------------------
  // Sends one tool result of an inspected image through the camera's routes: the pass
  // template when passed, else the fail template; only when the image was externally
  // triggered or the entry does not ask for external decodes only. readText is the read
  // with the tool's mask applied.
  void SendToolResult(const CCameraResultRoutes& camera, bool externallyTriggered, bool passed,
                      const QString& toolName, const QString& readText);

  // --- TCP clients ------------------------------------------------------------------------
  void OnTcpClientAccepted();
  void OnTcpClientClosed(int clientNumber);
  // The listening socket could not accept a client (why: the system's text); refused:
  // the waiting connection was taken off the queue and closed. Accepting resumes a
  // little later by itself.
  void OnTcpAcceptError(const QString& why, bool refused);
  // Clients refused because the server was full, since start-up.
  int GetRefusedClientCount() const { return m_refusedClients; }

 signals:
  // A client came or went (the Debug dialog shows the clients).
  void TcpClientsChanged();

 private:
  void RestartDecoding(int debugId);
  // Takes a client out of the server as any client leaving does (the last one leaving
  // makes the cameras unready). stalled: the client is closed because its unsent output
  // grew past the limit; its pending output is dropped and the reason is logged.
  void RemoveTcpClient(int clientNumber, bool stalled);
  void SendToTcpClients(const QByteArray& bytes);
  void WriteToSerialPort(CSerialResultPort& port, const QByteArray& bytes);

  CSerialResultsSettings m_serial;
  CTcpResultsSettings m_tcp;
  bool m_tcpEnabled = false;
  QHostAddress m_listenAddress;
  QObject* m_eventWindow = nullptr;
  std::vector<std::unique_ptr<CSerialResultPort>> m_serialPorts;
  std::vector<std::unique_ptr<CSerialResultRoute>> m_serialRoutes;
  CResultsServer m_server;
  int m_refusedClients = 0;
  int m_refusedUnreported = 0;  // refused while full since the last line about it
  bool m_acceptErrorReported = false;  // since the last client accepted
  std::function<void()> m_restartDecoding;
  std::function<void()> m_updateRunState;
};

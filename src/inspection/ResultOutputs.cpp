#include "ResultOutputs.h"

#include <sys/socket.h>
#include <unistd.h>

#include "core/AppCore.h"
#include "core/AppLock.h"
#include "core/NetworkPolicy.h"
#include "core/SerialPort.h"
#include "core/StringTable.h"

namespace {

// String-table lists of the outputs' messages.
constexpr int kSerialMessages = 40037;
constexpr int kTemplateMessages = 40038;
constexpr int kTcpMessages = 40065;
enum {
  TCP_ENABLED = 0, TCP_SERVER_RUNNING = 1, TCP_CLIENT_CONNECTED = 3, TCP_CLIENT_FAILED = 4,
  TCP_CLIENT_DISCONNECTED = 5, TCP_DISABLED = 6, TCP_NO_CLIENT = 8
};
enum { TEMPLATE_PASS_ECHO = 4, TEMPLATE_FAIL_ECHO = 5 };
enum {
  SERIAL_ENABLED = 0, SERIAL_OPEN_FAILED = 1, SERIAL_SETUP_FAILED = 2, SERIAL_HANDSHAKE_FAILED = 3,
  SERIAL_BAUD_WARNING = 4, SERIAL_CAMERA_PORT = 5, SERIAL_UNDEFINED_PORT = 6
};

QString Part(int id, int part) {
  QString text;
  LoadResStringPart(text, id, part);
  return text;
}

template <class... Args>
QString Formatted(int id, int part, const Args&... args) {
  QString out;
  FormatString(out, Part(id, part), args...);
  return out;
}

void Log(int type, const QString& text) {
  if (KovAppCore* app = GetAppCore()) app->LogTyped(type, text);
}

constexpr int kListenBacklog = 5;

// The most output a TCP client may have waiting to be sent. A client that stops reading
// (hung, or only connected and never reading) would otherwise make its socket's write
// buffer grow with every result for as long as the line runs; a client that reads keeps
// this near zero, and 1 MiB is thousands of result lines, far more than a slow but
// working client falls behind.
constexpr qint64 kMaxPendingClientOutput = 1024 * 1024;

// One configured port as the configuration log shows it: "COM1,115200,8,n,1,n".
QString PortConfigText(const CSerialResultPortConfig& p) {
  QString text = p.portName + QLatin1Char(',') + QString::number(p.baudRate) + QLatin1Char(',');
  text += (p.dataBits >= 5 && p.dataBits <= 8) ? QString::number(p.dataBits) + QLatin1Char(',') : QStringLiteral("?,");
  static const char* const parity[] = {"n,", "o,", "e,", "m,", "s,"};
  text += QLatin1String((p.parity >= 0 && p.parity <= 4) ? parity[p.parity] : "?,");
  static const char* const stopBits[] = {"1,", "1.5,", "2,"};
  text += QLatin1String((p.stopBits >= 0 && p.stopBits <= 2) ? stopBits[p.stopBits] : "?,");
  static const char* const handshake[] = {"n", "h", "x"};
  text += QLatin1String((p.handshake >= 0 && p.handshake <= 2) ? handshake[p.handshake] : "?");
  return text;
}

}  // namespace

CResultOutputs::CResultOutputs(QObject* parent) : QObject(parent) {}

CResultOutputs::~CResultOutputs() { DeleteResultOutputs(); }

void CResultOutputs::SetSettings(const CSerialResultsSettings& serial, const CTcpResultsSettings& tcp) {
  m_serial = serial;
  m_tcp = tcp;
  m_tcpEnabled = tcp.Enable;
}

const CTcpResultCamera* CResultOutputs::FindTcpCamera(int cameraNumber) const {
  for (const CTcpResultCamera& c : m_tcp.Cameras)
    if (c.cameraNumber == cameraNumber) return &c;
  return nullptr;
}

// --- Templates -----------------------------------------------------------------------------

void CResultOutputs::CompileResultTemplate(bool fail, CResultRoute& route, bool logConfig) {
  const int number = route.cameraNumber;
  QString echo;
  QStringList errors;
  ResultTemplate pieces = CompileResultTemplateText(fail ? route.failText : route.passText, number, fail, &echo, &errors);
  for (const QString& e : errors) Log(LOG_ERROR, e);
  (fail ? route.failTemplate : route.passTemplate) = std::move(pieces);
  if (logConfig)
    Log(LOG_PLAIN, Formatted(kTemplateMessages, fail ? TEMPLATE_FAIL_ECHO : TEMPLATE_PASS_ECHO, number, echo));
}

// --- Serial set-up -------------------------------------------------------------------------

CSerialResultPort::CSerialResultPort() = default;
CSerialResultPort::~CSerialResultPort() = default;

void CResultOutputs::InitSerialResults() {
  if (!m_serial.Enable || !m_serialPorts.empty()) return;
  Log(LOG_PLAIN, Part(kSerialMessages, SERIAL_ENABLED));
  if (m_serial.LogConfig)
    for (const CSerialResultPortConfig& p : m_serial.Ports) Log(LOG_PLAIN, PortConfigText(p));

  for (const CSerialResultPortConfig& p : m_serial.Ports) {
    auto record = std::make_unique<CSerialResultPort>();
    record->portName = p.portName;
    record->port = std::make_unique<CSerialWndPort>();
    int failedStep = -1;
    if (record->port->Open(p.portName, m_eventWindow, 0, 0) != 0)
      failedStep = SERIAL_OPEN_FAILED;
    else if (record->port->Configure(p.baudRate, p.dataBits, p.parity, p.stopBits) != 0)
      failedStep = SERIAL_SETUP_FAILED;
    else if (record->port->SetFlowControl(p.handshake) != 0)
      failedStep = SERIAL_HANDSHAKE_FAILED;
    if (failedStep >= 0) {
      Log(LOG_ERROR, Formatted(kSerialMessages, failedStep, p.portName));
      continue;  // the record and its port go
    }
    const int actual = record->port->GetBaudRate();
    if (actual != p.baudRate) Log(LOG_WARNING, Formatted(kSerialMessages, SERIAL_BAUD_WARNING, p.portName, actual));
    m_serialPorts.push_back(std::move(record));
  }

  for (const CSerialResultCamera& camera : m_serial.Cameras) {
    if (m_serial.LogConfig)
      Log(LOG_PLAIN, Formatted(kSerialMessages, SERIAL_CAMERA_PORT, camera.cameraNumber, camera.portName));
    CSerialResultPort* port = nullptr;
    for (const auto& record : m_serialPorts)
      if (record->portName == camera.portName) {
        port = record.get();
        break;
      }
    if (!port) {
      Log(LOG_ERROR, Formatted(kSerialMessages, SERIAL_UNDEFINED_PORT, camera.cameraNumber));
      continue;
    }
    auto route = std::make_unique<CSerialResultRoute>();
    route->camera = &camera;
    route->port = port;
    route->cameraNumber = camera.cameraNumber;
    route->externalDecodesOnly = camera.externalDecodesOnly;
    route->passText = camera.passTemplate;
    route->failText = camera.failTemplate;
    CompileResultTemplate(false, *route, m_serial.LogConfig);
    CompileResultTemplate(true, *route, m_serial.LogConfig);
    m_serialRoutes.push_back(std::move(route));
  }

  if (m_tcpEnabled) {
    Log(LOG_PLAIN, QStringLiteral("Only one communication allowed at a time. Disabling TCP communication."));
    m_tcpEnabled = false;
  }
}

void CResultOutputs::WriteToSerialPort(CSerialResultPort& port, const QByteArray& bytes) {
  // The text goes up to its first zero byte, as a serial line has always sent it.
  const int rc = port.port->WriteText(bytes.constData(), nullptr, CSerialPort::INFINITE);
  if (rc != 0 && !port.writeFailed)
    Log(LOG_ERROR, QString::asprintf("Serial results: write to port \"%s\" failed (%d).", qPrintable(port.portName), rc));
  port.writeFailed = rc != 0;
}

// --- TCP set-up ----------------------------------------------------------------------------

void CResultOutputs::InitTcpResults() {
  if (!m_tcpEnabled || m_server.listenSocket) return;
  const int port = m_tcp.ServerPortNumber();

  QHostAddress address = m_listenAddress;
  if (address.isNull()) {
    address = ZvNetwork::LoopbackOnly() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
  } else if (!ZvNetwork::IsAllowed(address)) {
    address = QHostAddress(QHostAddress::LocalHost);
  }

  auto listen = std::make_unique<CResultsListenSocket>(this);
  listen->setListenBacklogSize(kListenBacklog);
  if (!listen->listen(address, quint16(port))) {
    Log(LOG_PLAIN, Part(kTcpMessages, TCP_DISABLED));
    return;
  }
  m_server.listenSocket = std::move(listen);
  m_server.running = true;
  Log(LOG_PLAIN, Formatted(kTcpMessages, TCP_ENABLED, m_tcp.ServerPortNo));
  if (m_tcp.LogConfig) Log(LOG_PLAIN, Part(kTcpMessages, TCP_SERVER_RUNNING));

  for (const CTcpResultCamera& camera : m_tcp.Cameras) {
    auto route = std::make_unique<CTcpResultRoute>();
    route->camera = &camera;
    route->cameraNumber = camera.cameraNumber;
    route->externalDecodesOnly = camera.externalDecodesOnly;
    route->passText = camera.passTemplate;
    route->failText = camera.failTemplate;
    CompileResultTemplate(false, *route, m_tcp.LogConfig);
    CompileResultTemplate(true, *route, m_tcp.LogConfig);
    m_server.routes.push_back(std::move(route));
  }
  if (m_tcp.LogConfig) Log(LOG_PLAIN, Part(kTcpMessages, TCP_NO_CLIENT));
}

void CResultOutputs::DeleteResultOutputs() {
  m_serialRoutes.clear();
  m_serialPorts.clear();
  m_server.running = false;
  // Clients are closed quietly: the program is ending.
  for (auto& client : m_server.clients) {
    client->disconnect();
    client->SetClientNumber(0);
    client->abort();
  }
  m_server.clients.clear();
  if (m_server.listenSocket) m_server.listenSocket->close();
  m_server.listenSocket.reset();
}

// --- TCP clients ---------------------------------------------------------------------------

namespace {
// The peer address of an accepted connection's descriptor ("127.0.0.1" for an IPv4 peer
// of a dual-stack socket).
QString PeerOfHandle(qintptr handle) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(int(handle), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return QStringLiteral("?");
  QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) address = QHostAddress(v4);
  return address.toString();
}
}  // namespace

void CResultOutputs::OnTcpClientAccepted() {
  if (!m_server.listenSocket) return;
  const qintptr handle = m_server.listenSocket->TakePending();
  if (handle < 0) return;
  if (!m_server.running) {
    ::close(int(handle));
    return;
  }
  m_acceptErrorReported = false;
  if (m_server.ConnectedCount() >= CResultsServer::kMaxClients) {
    // Every client holds descriptors of the process: without a limit, enough clients
    // leave the program none for its own work. The first refusal while full is logged;
    // the others are counted and reported once a client has left.
    ++m_refusedClients;
    if (m_refusedUnreported++ == 0)
      Log(LOG_WARNING, QStringLiteral("TCP client refused (IP Address: %1): %2 clients are connected, the most the "
                                      "server takes.")
                           .arg(PeerOfHandle(handle))
                           .arg(CResultsServer::kMaxClients));
    ::close(int(handle));
    return;
  }
  m_server.clients.emplace_back(new CResultsClientSocket(this));
  CResultsClientSocket* client = m_server.clients.back().get();
  if (!client->setSocketDescriptor(handle)) {
    Log(LOG_ERROR, Part(kTcpMessages, TCP_CLIENT_FAILED));
    m_server.clients.pop_back();
    ::close(int(handle));
    return;
  }
  client->RememberPeer();
  client->SetClientNumber(++m_server.clientCounter);
  Log(LOG_PLAIN, Formatted(kTcpMessages, TCP_CLIENT_CONNECTED, client->ClientNumber(), client->PeerAddressText()));
  if (m_server.clients.size() == 1) {
    RestartDecoding(21);
    if (m_updateRunState) m_updateRunState();
  }
  emit TcpClientsChanged();
}

void CResultOutputs::OnTcpClientClosed(int clientNumber) { RemoveTcpClient(clientNumber, false); }

void CResultOutputs::RemoveTcpClient(int clientNumber, bool stalled) {
  if (clientNumber <= 0) return;
  auto it = std::find_if(m_server.clients.begin(), m_server.clients.end(),
                         [clientNumber](const auto& c) { return c->ClientNumber() == clientNumber; });
  if (it == m_server.clients.end()) return;
  CResultsClientSocket* client = it->get();
  const QString address = client->PeerAddressText();
  const qint64 pending = client->bytesToWrite();
  client->SetClientNumber(0);  // before close: closing must not report the client again
  if (stalled) {
    // Its pending output is dropped: waiting to send it is what had to stop.
    client->abort();
    Log(LOG_ERROR, QString::asprintf("TCP client %d (%s) closed: it does not read its results "
                                     "(%lld bytes waiting to be sent).",
                                     clientNumber, qPrintable(address), static_cast<long long>(pending)));
  } else {
    client->close();
    Log(LOG_PLAIN, Formatted(kTcpMessages, TCP_CLIENT_DISCONNECTED, clientNumber, address));
  }
  m_server.clients.erase(it);
  if (m_refusedUnreported > 1)
    Log(LOG_WARNING, QStringLiteral("%1 more TCP clients were refused while the server was full.")
                         .arg(m_refusedUnreported - 1));
  m_refusedUnreported = 0;
  emit TcpClientsChanged();
  if (m_server.clients.empty()) {
    RestartDecoding(22);
    if (m_tcp.LogConfig) Log(LOG_PLAIN, Part(kTcpMessages, TCP_NO_CLIENT));
    // Cameras with a TCP route are no longer ready: results would go nowhere.
    if (m_updateRunState) m_updateRunState();
  }
}

void CResultOutputs::OnTcpAcceptError(const QString& why, bool refused) {
  if (refused) ++m_refusedClients;
  // Said once until a client is accepted again: the error repeats while it lasts.
  if (m_acceptErrorReported) return;
  m_acceptErrorReported = true;
  Log(LOG_ERROR, QStringLiteral("TCP results: a client could not be accepted (%1)%2; accepting goes on in a moment.")
                     .arg(why, refused ? QStringLiteral(" and was refused") : QString()));
}

void CResultOutputs::RestartDecoding(int debugId) {
  CAppLock lock(0, debugId);
  if (m_restartDecoding) m_restartDecoding();
}

// --- Readiness -----------------------------------------------------------------------------

bool CResultOutputs::IsSerialResultRouteReady(const CCameraResultRoutes& camera) const {
  if (!m_serial.FindCamera(camera.GetCameraNumber())) return true;
  return camera.GetSerialRoute() != nullptr;
}

bool CResultOutputs::IsResultRouteReady(const CCameraResultRoutes& camera) const {
  if (m_serial.Enable) return IsSerialResultRouteReady(camera);
  if (m_tcpEnabled) {
    if (!FindTcpCamera(camera.GetCameraNumber())) return true;
    return camera.GetTcpRoute() != nullptr && m_server.ConnectedCount() > 0;
  }
  return true;
}

// --- Sending -------------------------------------------------------------------------------

void CResultOutputs::SendToolResult(const CCameraResultRoutes& camera, bool externallyTriggered, bool passed,
                                    const QString& toolName, const QString& readText) {
  if (const CSerialResultRoute* route = camera.GetSerialRoute()) {
    if (route->port && (externallyTriggered || !route->externalDecodesOnly)) {
      WriteToSerialPort(*route->port,
                        camera.ExpandResultTemplate(passed ? route->passTemplate : route->failTemplate, toolName, readText));
    }
  }
  if (m_tcpEnabled) {
    const CTcpResultRoute* route = camera.GetTcpRoute();
    if (route && (externallyTriggered || !route->externalDecodesOnly)) {
      SendToTcpClients(
          camera.ExpandResultTemplate(passed ? route->passTemplate : route->failTemplate, toolName, readText));
    }
  }
}

void CResultOutputs::SendToTcpClients(const QByteArray& bytes) {
  std::vector<int> stalled;
  for (const auto& client : m_server.clients) {
    if (client->ClientNumber() == 0 || client->state() != QAbstractSocket::ConnectedState) continue;
    client->write(bytes);
    if (client->bytesToWrite() > kMaxPendingClientOutput) stalled.push_back(client->ClientNumber());
  }
  // Removed after the loop: removing a client changes the list being walked.
  for (int number : stalled) RemoveTcpClient(number, true);
}

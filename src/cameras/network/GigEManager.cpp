#include "GigEManager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "GigEAreaDevice.h"
#include "GigELineScanDevice.h"
#include "UdpStream.h"
#include "core/AppCore.h"
#include "core/DebugOutput.h"
#include "core/DebugTrace.h"
#include "core/NetworkPolicy.h"
#include "core/PostedMsg.h"
#include "core/PrivateProfile.h"

using namespace GigE;

namespace {
std::atomic<CGigEManager*> g_instance{nullptr};
const QString kSection = QStringLiteral("GigE Cameras");

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;  // never 0: 0 means "not seen"
}

void PostLogColor(const QString& text) {
  auto* msg = new CLogTextMsg;
  msg->text = text;
  if (KovAppCore* app = GetAppCore())
    app->PostToView(WM_APP_LOG_COLOR, msg);
  else {
    ZvDebug::Output(text + QLatin1Char('\n'));
    delete msg;
  }
}

// A value of the section with the text after ";" and trailing blanks cut.
QString ReadValue(const QString& key, const QString& file) {
  QString v = ZvProfile::GetPrivateProfileString(kSection, key, QString(), file);
  const int semi = v.indexOf(QLatin1Char(';'));
  if (semi >= 0) v.truncate(semi);
  return v.trimmed();
}
}  // namespace

CGigEManager::CGigEManager() {
  BuildAdapters();
  g_instance.store(this);
}

CGigEManager::~CGigEManager() { Stop(); }

CGigEManager* CGigEManager::Instance() { return g_instance.load(); }

uint16_t CGigEManager::DiscoveryPort() {
  CGigEManager* m = Instance();
  return m ? m->m_port : kDiscoveryPort;
}

void CGigEManager::BuildAdapters() {
  for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
    const auto flags = nif.flags();
    if (!(flags & QNetworkInterface::IsUp)) continue;
    // The loopback adapter counts only where the program may reach nothing else.
    const bool loopback = flags & QNetworkInterface::IsLoopBack;
    if (loopback != ZvNetwork::LoopbackOnly()) continue;
    if (!loopback && nif.type() != QNetworkInterface::Ethernet) continue;
    for (const QNetworkAddressEntry& e : nif.addressEntries()) {
      if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
      Adapter a;
      a.address = e.ip().toIPv4Address();
      a.mask = e.netmask().isNull() ? 0xFFFFFF00u : e.netmask().toIPv4Address();
      a.network = a.address & a.mask;
      a.index = nif.index();
      a.name = nif.humanReadableName();
      m_adapters.push_back(a);
    }
  }
}

void CGigEManager::Trace(uint32_t bit, const QString& text) const {
  // Every text holds what a camera answered (names, addresses): its line ends are escaped.
  if (m_debugMask & bit) ZvTracef(ZV_TRACE_INFO, "%s\n", ZvTraceText(text).constData());
}

bool CGigEManager::Start(const QString& ioSetupPath) {
  if (m_started) {
    // One manager is started once per process; a second start is a programming fault.
    ZvDebug::Output(QStringLiteral("GIGE: network discovery started twice\n"));
    std::exit(1);
  }
  m_ioSetupPath = ioSetupPath;
  LoadSettings(true);
  m_started = true;

  m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(m_port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Under the loopback policy the port hears the loopback network only: every address,
  // so that the loopback broadcasts arrive, but on the loopback device alone.
  static const char kLoopbackDevice[] = "lo";
  const bool deviceBound = !ZvNetwork::LoopbackOnly() ||
                           (m_socket >= 0 && setsockopt(m_socket, SOL_SOCKET, SO_BINDTODEVICE, kLoopbackDevice,
                                                        socklen_t(sizeof kLoopbackDevice)) == 0);
  if (m_socket < 0 || !deviceBound || setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ZvTracef(ZV_TRACE_ERROR, "GIGE: cannot bind the discovery port %u%s (%s)\n", unsigned(m_port),
             deviceBound ? "" : " to the loopback network", std::strerror(errno));
    PostLogColor(deviceBound
                     ? QStringLiteral("GigE camera discovery: UDP port %1 cannot be used.").arg(m_port)
                     : QStringLiteral("GigE camera discovery: UDP port %1 cannot be kept to the loopback network; "
                                      "discovery is off.")
                           .arg(m_port));
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
  } else {
    m_notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, &m_msgWnd, [this] { OnReadable(); });
  }
  m_stop = false;
  m_watchdog = std::thread([this] { Watchdog(); });
  return m_socket >= 0;
}

void CGigEManager::Stop() {
  if (m_started) {
    m_stop = true;
    if (m_watchdog.joinable()) m_watchdog.join();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    std::vector<std::unique_ptr<CameraRecord>> cameras;
    std::vector<CGigECameraDevice*> lost;
    {
      std::lock_guard<std::timed_mutex> lock(m_mutex);
      cameras.swap(m_cameras);
      lost.swap(m_lostInFlight);
    }
    for (auto& record : cameras) delete record->device;
    for (CGigECameraDevice* device : lost) delete device;
    m_started = false;
  }
  CGigEManager* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

void CGigEManager::LoadSettings(bool firstLoad) {
  const QString& file = m_ioSetupPath;
  if (ZvProfile::GetPrivateProfileSection(kSection, file).isEmpty() &&
      !ZvProfile::GetPrivateProfileSectionNames(file).contains(kSection, Qt::CaseInsensitive))
    return;
  m_configured.clear();
  const QString debug = ReadValue(QStringLiteral("Debug"), file);
  if (debug.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0)
    m_debugMask = 0xFFFFFFFFu;
  else
    m_debugMask = debug.toUInt(nullptr, 16);
  for (int n = 1; n <= 99; ++n) {
    const QString text = ReadValue(QStringLiteral("IP.%1").arg(n), file);
    if (text.isEmpty()) continue;
    const uint32_t address = TextToAddress(text);
    if (address == 0 || IsConfigured(address)) continue;
    m_configured.push_back(address);
    if (IsReachable(address)) {
      Trace(0x10, QStringLiteral("GIGE: Add (reachable): %1").arg(text));
    } else {
      Trace(0x10, QStringLiteral("GIGE: Add (not reachable): %1").arg(text));
      PostLogColor(QStringLiteral("GigE Camera not reachable: %1").arg(text));
    }
  }
  if (!m_autoAdd) m_autoAdd = firstLoad && m_configured.empty();
  {
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(10000));
    if (lock.owns_lock()) {
      for (size_t i = 0; i < m_cameras.size();) {
        if (IsConfigured(m_cameras[i]->datagram.Address())) {
          ++i;
          continue;
        }
        CGigECameraDevice* device = m_cameras[i]->device;
        m_cameras.erase(m_cameras.begin() + long(i));
        PostLost(device);
      }
    }
  }
  const int ping = ReadValue(QStringLiteral("Ping Timeout"), file).toInt();
  if (ping > 0) m_pingTimeout = ping;
  CUdpStream::SetUdpDebug(ReadValue(QStringLiteral("UDP Debug"), file).toInt() != 0);
}

QString CGigEManager::BoundDevice() const {
  if (m_socket < 0) return QString();
  char name[64] = {};
  socklen_t length = sizeof name;
  if (getsockopt(m_socket, SOL_SOCKET, SO_BINDTODEVICE, name, &length) != 0) return QString();
  return QString::fromLatin1(name, int(qstrnlen(name, sizeof name)));
}

void CGigEManager::AddToSettings(uint32_t address, const QString& text) {
  const QString key = QStringLiteral("IP.%1").arg(m_configured.size() + 1);
  if (!ZvProfile::WritePrivateProfileString(kSection, key, text, m_ioSetupPath))
    PostLogColor(QStringLiteral("GigE camera %1 could not be written to %2.").arg(text, m_ioSetupPath));
  m_configured.push_back(address);
  Trace(0x10, QStringLiteral("GIGE: IoSetup.ini: %1").arg(text));
}

bool CGigEManager::IsConfigured(uint32_t address) const {
  return std::find(m_configured.begin(), m_configured.end(), address) != m_configured.end();
}

bool CGigEManager::IsReachable(uint32_t address) const {
  for (const Adapter& a : m_adapters)
    if (a.network == (address & a.mask)) return true;
  return false;
}

void CGigEManager::RemoveCamera(const std::array<uint8_t, 6>& mac) {
  std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(10000));
  if (!lock.owns_lock()) return;
  for (size_t i = 0; i < m_cameras.size(); ++i) {
    if (m_cameras[i]->datagram.Mac() != mac) continue;
    CGigECameraDevice* device = m_cameras[i]->device;
    m_cameras.erase(m_cameras.begin() + long(i));
    PostLost(device);
    return;
  }
}

void CGigEManager::MarkCameraExempt(int serial) {
  std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(10000));
  if (!lock.owns_lock()) return;
  for (auto& record : m_cameras)
    if (int(record->datagram.Serial()) == serial) {
      record->exempt = true;
      return;
    }
}

int CGigEManager::CameraCount() {
  std::lock_guard<std::timed_mutex> lock(m_mutex);
  return int(m_cameras.size());
}

CGigECameraDevice* CGigEManager::DeviceAt(int index) {
  std::lock_guard<std::timed_mutex> lock(m_mutex);
  return index >= 0 && size_t(index) < m_cameras.size() ? m_cameras[size_t(index)]->device : nullptr;
}

void CGigEManager::PostLost(CGigECameraDevice* device) {
  if (!device) return;
  m_lostInFlight.push_back(device);  // callers hold the mutex
  QMetaObject::invokeMethod(&m_msgWnd, [this, device] { OnCameraLost(device); }, Qt::QueuedConnection);
}

void CGigEManager::OnCameraLost(CGigECameraDevice* device) {
  {
    std::lock_guard<std::timed_mutex> lock(m_mutex);
    auto it = std::find(m_lostInFlight.begin(), m_lostInFlight.end(), device);
    if (it == m_lostInFlight.end()) return;  // already deleted by Stop
    m_lostInFlight.erase(it);
  }
  if (device->GetTypeCode() != 2 && device->GetTypeCode() != 3) return;
  device->CloseLink();
  CGigECameraEvent e;
  e.kind = CGigECameraEvent::KIND_CONNECTION;
  e.device = device;
  e.connected = false;
  // The application's callback detaches and deletes the device; without one it goes here.
  if (!device->PostEvent(e)) delete device;
}

void CGigEManager::OnReadable() {
  std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(10000));
  if (!lock.owns_lock() || m_socket < 0) return;
  uint8_t buffer[kDatagramSize];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
  lock.unlock();
  if (n < 0) return;
  const uint32_t sender = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
  ProcessDatagram(buffer, int(n), sender);
}

void CGigEManager::ProcessDatagram(const uint8_t* data, int size, uint32_t sender) {
  CDiscoveryDatagram d;
  if (!ParseDiscovery(data, size, d)) {
    ++m_malformed;
    return;
  }
  // Under the loopback policy a camera elsewhere is neither connected nor written into
  // the settings, whatever datagram reaches the port.
  const uint32_t type = d.Type();
  if (type != kTypeAnnounce && type != kTypeConnected && type != kTypeFree) return;  // requests, ours included
  if (!ZvNetwork::IsAllowed(QHostAddress(d.Address()))) {
    ++m_refused;
    return;
  }
  // A camera answers from its own address. A datagram that names another address than
  // its sender's would have this program write that address into the settings and
  // connect to it: anyone who reaches the port could send the program anywhere.
  if (d.Address() != sender) {
    ++m_foreignSender;
    Trace(0x08, QStringLiteral("GIGE: Dropped: %1 sent by %2").arg(d.AddressText(), AddressToText(sender)));
    return;
  }
  bool created = false;
  CGigECameraDevice* connectDevice = nullptr;
  {
    std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(10000));
    if (!lock.owns_lock()) return;
    switch (d.Type()) {
      case kTypeAnnounce:
        LearnMac(d.Mac(), d.Address());
        return;
      case kTypeConnected:
        LearnMac(d.Mac(), d.Address());
        Examine(d, created);
        return;
      case kTypeFree:
        Examine(d, created);
        if (created) {
          connectDevice = m_cameras.back()->device;
        } else {
          // A listed camera that says it is free while its link is down (its connection
          // attempts ran out, or it dropped the connection) is connected again, so a
          // camera that was briefly out of reach is not left unused while it announces.
          for (auto& record : m_cameras)
            if (record->datagram.Mac() == d.Mac() && record->device && !record->device->IsLinkConnected() &&
                !record->device->IsConnecting())
              connectDevice = record->device;
        }
        break;
      default:
        return;
    }
  }
  if (connectDevice) connectDevice->ConnectLink();
}

void CGigEManager::LearnMac(const std::array<uint8_t, 6>& mac, uint32_t address) {
  for (const auto& entry : m_macTable)
    if (entry.first == mac || entry.second == address) return;
  if (m_macTable.size() >= kMaxMacTable) {
    // Every announcement of a new camera would otherwise grow the table for the rest of
    // the run: the oldest entry of a camera not in the list makes room.
    const auto listed = [this](const std::array<uint8_t, 6>& m) {
      return std::any_of(m_cameras.begin(), m_cameras.end(), [&](const auto& r) { return r->datagram.Mac() == m; });
    };
    const auto oldest = std::find_if(m_macTable.begin(), m_macTable.end(), [&](const auto& e) { return !listed(e.first); });
    if (oldest == m_macTable.end()) return;
    m_macTable.erase(oldest);
  }
  m_macTable.emplace_back(mac, address);
}

void CGigEManager::Examine(CDiscoveryDatagram& d, bool& created) {
  const std::array<uint8_t, 6> mac = d.Mac();
  const QString text = d.AddressText();
  for (auto& record : m_cameras) {
    if (record->datagram.Mac() != mac) continue;
    record->lastSeen = NowMs();
    record->exempt = false;
    Trace(0x04, QStringLiteral("GIGE: Our ping: %1").arg(text));
    return;
  }
  bool heldByOther = false;
  for (const auto& entry : m_macTable)
    if (entry.second == d.Address() && entry.first != mac) heldByOther = true;
  if (!heldByOther) LearnMac(mac, d.Address());
  if (!IsConfigured(d.Address())) {
    if (m_autoAdd && m_autoAdded < kMaxAutoAdded) {
      ++m_autoAdded;
      AddToSettings(d.Address(), text);
    } else if (m_autoAdd) {
      // Enough for every camera a line runs: more are added by hand.
      if (!m_autoAddCapSaid)
        PostLogColor(QStringLiteral("GigE camera %1 not added to %2: %3 cameras were added already, the most a line "
                                    "runs.")
                         .arg(text, m_ioSetupPath)
                         .arg(kMaxAutoAdded));
      m_autoAddCapSaid = true;
    } else {
      Trace(0x08, QStringLiteral("GIGE: Other ping: %1").arg(text));
    }
    return;
  }
  if (d.Type() == kTypeConnected) {
    Trace(0x01, QStringLiteral("GIGE: Camera has connection: %1").arg(text));
    return;
  }
  const QString macText = d.MacText();
  Trace(0x02, QStringLiteral("GIGE: Adding: %1 [%2]").arg(text, macText));
  CGigECameraDevice* device = nullptr;
  if (d.Kind() == '2')
    device = new CGigEAreaDevice(d.Serial(), int(d.ControlPort()), text, macText, mac);
  else if (d.Kind() == '3')
    device = new CGigELineScanDevice(d.Serial(), int(d.ControlPort()), text, macText, mac);
  if (!device) return;
  auto record = std::make_unique<CameraRecord>();
  record->datagram = d;
  record->device = device;
  m_cameras.push_back(std::move(record));
  created = true;
}

void CGigEManager::CheckCameras() {
  std::unique_lock<std::timed_mutex> lock(m_mutex, std::chrono::milliseconds(1000));
  if (!lock.owns_lock()) return;
  const int64_t now = NowMs();
  for (size_t i = 0; i < m_cameras.size();) {
    CameraRecord& r = *m_cameras[i];
    const uint32_t count = r.device ? r.device->GetImageCount() : 0;
    if (count != r.imageCount) {
      r.imageCount = count;
      r.lastSeen = now;
      r.exempt = false;
    } else if (r.lastSeen != 0 && now - r.lastSeen > m_pingTimeout && !r.exempt) {
      CGigECameraDevice* device = r.device;
      m_cameras.erase(m_cameras.begin() + long(i));
      PostLost(device);
      continue;
    }
    ++i;
  }
}

void CGigEManager::SendDiscoveryRequest() {
  if (m_socket < 0) return;
  const QByteArray request = BuildDiscoveryRequest();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(m_port);
  to.sin_addr.s_addr = htonl(ZvNetwork::DiscoveryBroadcast().toIPv4Address());
  int on = 1;
  setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  while (!m_stop.load()) {
    if (::sendto(m_socket, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0)
      break;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ZvTracef(ZV_TRACE_ERROR, "GIGE: discovery request not sent (%s)\n", std::strerror(errno));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  on = 0;
  setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

void CGigEManager::Watchdog() {
  SendDiscoveryRequest();
  while (!m_stop.load()) {
    CheckCameras();
    for (int i = 0; i < 100 && !m_stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

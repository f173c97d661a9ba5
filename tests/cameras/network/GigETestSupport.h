#pragma once
// Shared pieces of the network camera tests: a recorder of both kinds' events and a
// started manager on a discovery port of its own beside a temporary IoSetup.ini.
#include <QByteArray>
#include <QString>
#include <QUdpSocket>
#include <memory>
#include <mutex>
#include <vector>

#include "cameras/network/GigEAreaDevice.h"
#include "cameras/network/GigELineScanDevice.h"
#include "cameras/network/GigEManager.h"
#include "peers/SimNetworkCamera.h"
#include "support/TestSupport.h"

namespace gigetest {

struct Recorded {
  int kind = 0;
  CGigECameraDevice* device = nullptr;
  bool connected = false;
  int width = 0, height = 0;
  QByteArray pixels;
  int sequenceNumber = 0;
  int64_t timeStamp = 0;
  int errorCode = -1;
  uint32_t command = 0, first = 0, second = 0;
  QByteArray payload;
};

// Records the events of every network camera device while it lives; a disconnect event
// deletes its device (as the application's callback does).
class EventRecorder {
 public:
  EventRecorder() {
    CGigEAreaDevice::SetGigECameraEventCallback(&EventRecorder::Callback, this);
    CGigELineScanDevice::SetGigELineScanEventCallback(&EventRecorder::Callback, this);
  }
  ~EventRecorder() {
    CGigEAreaDevice::SetGigECameraEventCallback(nullptr, nullptr);
    CGigELineScanDevice::SetGigELineScanEventCallback(nullptr, nullptr);
  }
  std::vector<Recorded> Of(int kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Recorded> out;
    for (const Recorded& r : m_events)
      if (r.kind == kind) out.push_back(r);
    return out;
  }
  int Count(int kind) const { return int(Of(kind).size()); }
  std::vector<int> Errors() const {
    std::vector<int> codes;
    for (const Recorded& r : Of(CGigECameraEvent::KIND_ERROR)) codes.push_back(r.errorCode);
    return codes;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }

 private:
  static void Callback(CGigECameraEvent& e, void* user) {
    auto* self = static_cast<EventRecorder*>(user);
    Recorded r;
    r.kind = e.kind;
    r.device = e.device;
    r.connected = e.connected;
    r.width = e.width;
    r.height = e.height;
    if (e.pixels) r.pixels = QByteArray(reinterpret_cast<const char*>(e.pixels.get()), e.width * e.height);
    r.sequenceNumber = e.sequenceNumber;
    r.timeStamp = e.timeStamp;
    r.errorCode = e.kind == CGigECameraEvent::KIND_ERROR ? e.errorCode : -1;
    r.command = e.command;
    r.first = e.first;
    r.second = e.second;
    if (e.payload) r.payload = QByteArray(reinterpret_cast<const char*>(e.payload), int(e.second));
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_events.push_back(r);
    }
    if (e.kind == CGigECameraEvent::KIND_CONNECTION && !e.connected) delete e.device;
  }
  mutable std::mutex m_mutex;
  std::vector<Recorded> m_events;
};

// A frame whose every byte tells its position and frame number.
inline QByteArray PatternFrame(int width, int height, int salt) {
  QByteArray f(width * height, '\0');
  for (int i = 0; i < f.size(); ++i) f[i] = char((i * 7 + salt * 13 + i / width) & 0xFF);
  return f;
}

// A manager started on a free discovery port with the given IoSetup.ini text.
struct ManagerFixture {
  zvtest::TempProgramFolder folder;
  uint16_t port = zvtest::SimNetworkCamera::FreePort();
  std::unique_ptr<CGigEManager> manager;

  bool Start(const QByteArray& ioSetup) {
    if (!ioSetup.isNull()) folder.Write(QStringLiteral("IoSetup.ini"), ioSetup);
    manager = std::make_unique<CGigEManager>();
    manager->SetPort(port);
    return manager->Start(folder.File(QStringLiteral("IoSetup.ini")));
  }
  QString IoSetup() const { return QString::fromLatin1(folder.Read(QStringLiteral("IoSetup.ini"))); }
  // Sends a datagram to the manager's port from a socket bound to the sender address.
  bool SendFrom(const QString& sender, const QByteArray& datagram) const {
    QUdpSocket s;
    if (!s.bind(QHostAddress(sender), 0)) return false;
    return s.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), port) == datagram.size();
  }
  zvtest::SimNetworkCameraConfig CameraConfig(const QString& address, char kind = '2') const {
    zvtest::SimNetworkCameraConfig c;
    c.address = address;
    c.discoveryPort = port;
    c.kind = kind;
    c.mac[5] = uint8_t(address.section(QLatin1Char('.'), 3).toInt());
    c.serial = 5000 + c.mac[5];
    return c;
  }
};

}  // namespace gigetest

#pragma once
// Finds the network cameras: listens for their discovery datagrams on UDP port 50555,
// accepts the addresses of IoSetup.ini's "GigE Cameras" section (or writes new ones
// there when the section names none), makes a device for each accepted camera and
// connects its control link, and drops a camera that stays silent longer than the ping
// time-out. One instance per process, reachable through Instance().
//
// What reaches the port is not trusted: a datagram whose sender is not the address it
// names is dropped (a camera answers from its own address), under the loopback policy the
// socket hears only the loopback network, auto-add writes at most as many cameras as a
// line runs, and the table of MAC addresses heard of is bounded.
//
// The socket is served on the user-interface thread; a watchdog thread sends the first
// discovery request and checks the cameras once a second. Lost cameras are handed to
// the user-interface thread (their links are closed there) through a queued call.
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "GigEProtocol.h"

class QSocketNotifier;
class CGigECameraDevice;

class CGigEManager {
 public:
  struct Adapter {
    uint32_t address = 0, mask = 0, network = 0;
    int index = 0;
    QString name;
  };
  struct CameraRecord {
    GigE::CDiscoveryDatagram datagram;
    int64_t lastSeen = 0;  // milliseconds of the steady clock, 0 = not seen yet
    uint32_t imageCount = 0;
    bool exempt = false;
    CGigECameraDevice* device = nullptr;
  };

  // The most cameras auto-add writes into IoSetup.ini in one run (as many as a job runs).
  static constexpr int kMaxAutoAdded = 12;
  // The most MAC addresses remembered; beyond them the oldest of cameras not listed goes.
  static constexpr size_t kMaxMacTable = 256;

  CGigEManager();
  ~CGigEManager();
  CGigEManager(const CGigEManager&) = delete;
  CGigEManager& operator=(const CGigEManager&) = delete;

  static CGigEManager* Instance();
  // The discovery port of the running manager (50555 unless a test chose another).
  static uint16_t DiscoveryPort();

  // Reads the settings from the file, binds the discovery port and starts the watchdog.
  // False when the port cannot be bound (logged).
  bool Start(const QString& ioSetupPath);
  void Stop();
  bool IsStarted() const { return m_started; }
  // A port other than 50555 (before Start; tests running side by side).
  void SetPort(uint16_t port) { m_port = port; }

  void LoadSettings(bool firstLoad);
  void AddToSettings(uint32_t address, const QString& text);
  void RemoveCamera(const std::array<uint8_t, 6>& mac);
  void MarkCameraExempt(int serial);

  // One received datagram from the sender's IPv4 address (the socket's receive path).
  void ProcessDatagram(const uint8_t* data, int size, uint32_t sender);

  // Observations.
  int CameraCount();
  CGigECameraDevice* DeviceAt(int index);
  std::vector<uint32_t> ConfiguredAddresses() const { return m_configured; }
  bool IsAutoAdd() const { return m_autoAdd; }
  int GetPingTimeout() const { return m_pingTimeout; }
  uint32_t GetDebugMask() const { return m_debugMask; }
  const std::vector<Adapter>& Adapters() const { return m_adapters; }
  size_t MacTableSize() const { return m_macTable.size(); }
  // Datagrams ignored for their length or identification.
  uint64_t GetMalformedCount() const { return m_malformed.load(); }
  // Camera datagrams ignored because the network policy does not allow their address.
  uint64_t GetRefusedCount() const { return m_refused.load(); }
  // Camera datagrams dropped because their sender is not the address they name.
  uint64_t GetForeignSenderCount() const { return m_foreignSender.load(); }
  // The network device the socket is bound to ("lo" under the loopback policy); empty
  // when it hears every network.
  QString BoundDevice() const;
  // Checks once as the watchdog does (tests drive time-outs with it).
  void CheckCameras();

 private:
  void OnReadable();
  void Examine(GigE::CDiscoveryDatagram& d, bool& created);
  void LearnMac(const std::array<uint8_t, 6>& mac, uint32_t address);
  bool IsConfigured(uint32_t address) const;
  bool IsReachable(uint32_t address) const;
  void PostLost(CGigECameraDevice* device);
  void OnCameraLost(CGigECameraDevice* device);
  void Trace(uint32_t bit, const QString& text) const;
  void Watchdog();
  void SendDiscoveryRequest();
  void BuildAdapters();

  std::vector<uint32_t> m_configured;
  std::vector<std::unique_ptr<CameraRecord>> m_cameras;
  std::vector<Adapter> m_adapters;
  std::vector<std::pair<std::array<uint8_t, 6>, uint32_t>> m_macTable;
  int m_pingTimeout = 7000;
  uint32_t m_debugMask = 0;
  bool m_autoAdd = false;
  bool m_started = false;
  uint16_t m_port = GigE::kDiscoveryPort;
  QString m_ioSetupPath;
  std::timed_mutex m_mutex;
  std::atomic<bool> m_stop{false};
  std::thread m_watchdog;
  int m_socket = -1;
  QSocketNotifier* m_notifier = nullptr;
  QObject m_msgWnd;
  std::atomic<uint64_t> m_malformed{0};
  std::atomic<uint64_t> m_refused{0};
  std::atomic<uint64_t> m_foreignSender{0};
  int m_autoAdded = 0;
  bool m_autoAddCapSaid = false;
  // Lost devices on their way to the user-interface thread (deleted by Stop if the
  // queued call never ran).
  std::vector<CGigECameraDevice*> m_lostInFlight;
};

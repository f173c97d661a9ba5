// Discovery and the control link against the simulated camera over loopback: auto-add,
// accepted and refused addresses, one device per camera, the link's start-up sequence,
// a camera that closes its link or falls silent, ignored datagrams.
#include <gtest/gtest.h>

#include <QUdpSocket>

#include "core/NetworkPolicy.h"

#include "GigETestSupport.h"
#include "support/TraceRecorder.h"

using namespace gigetest;
using zvtest::SimNetworkCamera;
using zvtest::WaitUntil;

namespace {
bool Contains(const std::vector<uint32_t>& v, std::vector<uint32_t> seq) {
  // seq appears in v in this order (not necessarily adjacent).
  size_t at = 0;
  for (uint32_t x : v)
    if (at < seq.size() && x == seq[at]) ++at;
  return at == seq.size();
}
}  // namespace

TEST(GigEDiscovery, EmptySectionAutoAddsFirstCameraThenConnectsIt) {
  EventRecorder events;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nDebug=0\r\n"));
  EXPECT_TRUE(f.manager->IsAutoAdd());
  SimNetworkCamera camera(f.CameraConfig(QStringLiteral("127.0.19.2")));
  ASSERT_TRUE(camera.Start());

  ASSERT_TRUE(WaitUntil([&] { return f.IoSetup().contains(QStringLiteral("IP.1=127.0.19.2")); }));
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));
  const Recorded c = events.Of(CGigECameraEvent::KIND_CONNECTION)[0];
  EXPECT_TRUE(c.connected);
  ASSERT_EQ(f.manager->CameraCount(), 1);
  CGigECameraDevice* device = f.manager->DeviceAt(0);
  ASSERT_EQ(device, c.device);
  EXPECT_EQ(device->GetTypeCode(), 2);
  EXPECT_EQ(device->GetSerialNumber(), 5002);
  EXPECT_EQ(device->GetIpText(), QStringLiteral("127.0.19.2"));
  EXPECT_EQ(device->GetMacText(), QStringLiteral("00:50:C2:19:00:02"));
  EXPECT_EQ(device->GetFirmwareText(), QStringLiteral("1.2.3"));
  EXPECT_TRUE(device->IsGigabitLink());
  // identify, the reply to it, then the stream.
  EXPECT_TRUE(Contains(camera.CommandNumbers(), {0x02, 0x04, 0x01}));

  // Further replies from the same camera never make a second device.
  const uint64_t before = camera.FramesSent();
  (void)before;
  const QByteArray again = camera.Datagram(6);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.SendFrom(QStringLiteral("127.0.19.2"), again));
  zvtest::WaitUntil([] { return false; }, 300);
  EXPECT_EQ(f.manager->CameraCount(), 1);
  EXPECT_EQ(events.Count(CGigECameraEvent::KIND_CONNECTION), 1);
  f.manager->Stop();
}

TEST(GigEDiscovery, OnlyConfiguredAddressesMakeDevices) {
  EventRecorder events;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.3 ; line camera\r\nIP.2=0.0.0.0\r\nIP.3=127.0.19.3\r\n"));
  EXPECT_FALSE(f.manager->IsAutoAdd());
  EXPECT_EQ(f.manager->ConfiguredAddresses(), std::vector<uint32_t>{0x7F001303u});
  SimNetworkCamera stranger(f.CameraConfig(QStringLiteral("127.0.19.4")));
  SimNetworkCamera known(f.CameraConfig(QStringLiteral("127.0.19.3"), '3'));
  ASSERT_TRUE(stranger.Start());
  ASSERT_TRUE(known.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));
  zvtest::WaitUntil([] { return false; }, 500);
  ASSERT_EQ(f.manager->CameraCount(), 1);
  EXPECT_EQ(f.manager->DeviceAt(0)->GetTypeCode(), 3);
  EXPECT_FALSE(stranger.HasClient());
  EXPECT_FALSE(f.IoSetup().contains(QStringLiteral("127.0.19.4")));
  f.manager->Stop();
}

TEST(GigEDiscovery, SettingsKeysRead) {
  struct Case {
    const char* debug;
    uint32_t mask;
  } cases[] = {{"All", 0xFFFFFFFFu}, {"all", 0xFFFFFFFFu}, {"10", 0x10u}, {"1F ; every line", 0x1Fu}, {"", 0u}};
  for (const Case& c : cases) {
    ManagerFixture f;
    ASSERT_TRUE(f.Start(QByteArray("[GigE Cameras]\r\nDebug=") + c.debug + "\r\nPing Timeout=2500\r\n"));
    EXPECT_EQ(f.manager->GetDebugMask(), c.mask) << c.debug;
    EXPECT_EQ(f.manager->GetPingTimeout(), 2500);
    f.manager->Stop();
  }
  ManagerFixture none;
  ASSERT_TRUE(none.Start(QByteArray("[Other]\r\nx=1\r\n")));
  EXPECT_FALSE(none.manager->IsAutoAdd());
  EXPECT_EQ(none.manager->GetPingTimeout(), 7000);
}

TEST(GigEDiscovery, ShortLongAndForeignDatagramsIgnoredAndCounted) {
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.5\r\n"));
  SimNetworkCamera camera(f.CameraConfig(QStringLiteral("127.0.19.5")));
  const QByteArray good = camera.Datagram(6);
  QByteArray foreign = good;
  foreign[0] = 'X';
  QUdpSocket s;
  for (const QByteArray& d : {good.left(102), good + "!", foreign, QByteArray(3, 'a')})
    s.writeDatagram(d, QHostAddress(QStringLiteral("127.0.0.1")), f.port);
  ASSERT_TRUE(WaitUntil([&] { return f.manager->GetMalformedCount() >= 4; }));
  EXPECT_EQ(f.manager->CameraCount(), 0);
  f.manager->Stop();
}

TEST(GigEDiscovery, LinkClosedByCameraReportsLossAndCameraIsFoundAgain) {
  EventRecorder events;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.6\r\n"));
  auto config = f.CameraConfig(QStringLiteral("127.0.19.6"));
  SimNetworkCamera camera(config);
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));

  camera.Stop();  // unplugged: its link closes
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 2; }));
  EXPECT_FALSE(events.Of(CGigECameraEvent::KIND_CONNECTION)[1].connected);
  EXPECT_EQ(f.manager->CameraCount(), 0);

  SimNetworkCamera back(config);
  ASSERT_TRUE(back.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 3; }));
  EXPECT_TRUE(events.Of(CGigECameraEvent::KIND_CONNECTION)[2].connected);
  EXPECT_EQ(f.manager->CameraCount(), 1);
  f.manager->Stop();
}

TEST(GigEDiscovery, SilentCameraDroppedAfterPingTimeoutTalkingOneKept) {
  zvtest::TraceRecorder trace;
  EventRecorder events;
  ManagerFixture f;
  // Debug 4: the manager traces each datagram of a camera it already has ("Our ping").
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nDebug=4\r\nIP.1=127.0.19.7\r\nIP.2=127.0.19.8\r\nPing Timeout=5000\r\n"));
  SimNetworkCamera silent(f.CameraConfig(QStringLiteral("127.0.19.7")));
  SimNetworkCamera talking(f.CameraConfig(QStringLiteral("127.0.19.8")));
  ASSERT_TRUE(silent.Start());
  ASSERT_TRUE(talking.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return silent.HasClient() && talking.HasClient(); }));
  // The time-out runs only for a camera seen again after the datagram that made it: wait
  // until the manager has had such a datagram from the one that falls silent.
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains(QStringLiteral("GIGE: Our ping: 127.0.19.7")); }));
  silent.SetSilent(true);
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 3; }));
  const Recorded lost = events.Of(CGigECameraEvent::KIND_CONNECTION)[2];
  EXPECT_FALSE(lost.connected);
  ASSERT_EQ(f.manager->CameraCount(), 1);
  EXPECT_EQ(f.manager->DeviceAt(0)->GetIpText(), QStringLiteral("127.0.19.8"));
  // The manager closed the silent camera's link.
  EXPECT_TRUE(WaitUntil([&] { return !silent.HasClient(); }));
  f.manager->Stop();
}

TEST(GigEDiscovery, UnreachableControlPortLoggedThenConnectedWhenCameraAnswersAgain) {
  zvtest::DebugOutputRecorder output;
  EventRecorder events;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.9\r\n"));
  auto config = f.CameraConfig(QStringLiteral("127.0.19.9"));
  config.controlPort = SimNetworkCamera::FreePort();
  SimNetworkCamera camera(config);
  // The camera's reply arrives before anything listens on its control port.
  ASSERT_TRUE(f.SendFrom(QStringLiteral("127.0.19.9"), camera.Datagram(6)));
  ASSERT_TRUE(WaitUntil([&] { return output.Contains(QStringLiteral("on GigE Camera: 127.0.19.9")); }));
  EXPECT_TRUE(output.Contains(QStringLiteral("Socket error ")));
  EXPECT_EQ(events.Count(CGigECameraEvent::KIND_CONNECTION), 0);
  // Now it listens and keeps saying it is free: the same device connects.
  CGigECameraDevice* device = f.manager->DeviceAt(0);
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));
  EXPECT_EQ(events.Of(CGigECameraEvent::KIND_CONNECTION)[0].device, device);
  EXPECT_EQ(f.manager->CameraCount(), 1);
  f.manager->Stop();
}

TEST(GigEDiscovery, LoopbackPolicyRefusesCamerasElsewhere) {
  ASSERT_TRUE(ZvNetwork::LoopbackOnly());
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\n"));
  ASSERT_TRUE(f.manager->IsAutoAdd());
  // A documentation-range address: nothing is ever sent to it.
  SimNetworkCamera elsewhere(f.CameraConfig(QStringLiteral("203.0.113.7")));
  QUdpSocket s;
  for (int i = 0; i < 2; ++i)
    s.writeDatagram(elsewhere.Datagram(6), QHostAddress(QStringLiteral("127.0.0.1")), f.port);
  ASSERT_TRUE(WaitUntil([&] { return f.manager->GetRefusedCount() == 2; })) << f.manager->GetRefusedCount();
  EXPECT_EQ(f.manager->CameraCount(), 0);
  EXPECT_FALSE(f.IoSetup().contains(QStringLiteral("IP.")));
  f.manager->Stop();
}

TEST(GigEDiscovery, DebugMaskSelectsTraceLinesAndUnreachableAddressesAreLogged) {
  struct Case {
    const char* debug;
    bool settingsLines, addingLine;
  } cases[] = {{"10", true, false}, {"All", true, true}, {"2", false, true}};
  for (const Case& c : cases) {
    zvtest::TraceRecorder trace;
    zvtest::DebugOutputRecorder output;
    EventRecorder events;
    ManagerFixture f;
    ASSERT_TRUE(f.Start(QByteArray("[GigE Cameras]\r\nDebug=") + c.debug +
                        "\r\nIP.1=127.0.19.19\r\nIP.2=203.0.113.9\r\n"));
    // Only loopback adapters count under the loopback policy.
    EXPECT_TRUE(output.Contains(QStringLiteral("GigE Camera not reachable: 203.0.113.9")));
    EXPECT_FALSE(output.Contains(QStringLiteral("not reachable: 127.0.19.19")));
    SimNetworkCamera camera(f.CameraConfig(QStringLiteral("127.0.19.19")));
    ASSERT_TRUE(camera.Start());
    ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));
    f.manager->Stop();
    const QString lines = trace.Lines().join(QLatin1Char('\n'));
    EXPECT_EQ(lines.contains(QStringLiteral("GIGE: Add (reachable): 127.0.19.19")), c.settingsLines) << c.debug;
    EXPECT_EQ(lines.contains(QStringLiteral("GIGE: Add (not reachable): 203.0.113.9")), c.settingsLines) << c.debug;
    EXPECT_EQ(lines.contains(QStringLiteral("GIGE: Adding: 127.0.19.19 [00:50:C2:19:00:13]")), c.addingLine) << c.debug;
  }
}

TEST(GigEDiscovery, ResetBroadcastCarriesMacAndForgetsCamera) {
  EventRecorder events;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.21\r\n"));
  SimNetworkCamera camera(f.CameraConfig(QStringLiteral("127.0.19.21")));
  ASSERT_TRUE(camera.Start());
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 1; }));
  QUdpSocket listener;
  ASSERT_TRUE(listener.bind(QHostAddress(QHostAddress::AnyIPv4), f.port,
                            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
  camera.SetSilent(true);
  f.manager->DeviceAt(0)->SendResetBroadcast();
  ASSERT_TRUE(WaitUntil([&] { return events.Count(CGigECameraEvent::KIND_CONNECTION) == 2; }));
  EXPECT_FALSE(events.Of(CGigECameraEvent::KIND_CONNECTION)[1].connected);
  EXPECT_EQ(f.manager->CameraCount(), 0);
  QByteArray reset;
  ASSERT_TRUE(WaitUntil([&] {
    while (listener.hasPendingDatagrams()) {
      QByteArray d(int(listener.pendingDatagramSize()), '\0');
      listener.readDatagram(d.data(), d.size());
      if (d == GigE::BuildResetRequest({0x00, 0x50, 0xC2, 0x19, 0x00, 21})) reset = d;
    }
    return !reset.isEmpty();
  }));
  f.manager->Stop();
}

// Under the loopback policy the discovery port hears the loopback network only.
TEST(GigEDiscovery, DiscoveryPortHearsOnlyTheLoopbackNetworkUnderThePolicy) {
  ASSERT_TRUE(ZvNetwork::LoopbackOnly());
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\n"));
  EXPECT_EQ(f.manager->BoundDevice(), QStringLiteral("lo"));
  f.manager->Stop();
}

// A camera answers from its own address: a datagram whose sender is not the address it
// names is dropped, whether the address is configured (no device, no link to it) or
// auto-add is on (nothing written). The camera's own datagram is taken.
TEST(GigEDiscovery, DatagramsFromAnotherSenderThanTheirAddressAreDropped) {
  for (const bool autoAdd : {false, true}) {
    SCOPED_TRACE(autoAdd ? "auto-add" : "configured");
    EventRecorder events;
    ManagerFixture f;
    ASSERT_TRUE(f.Start(autoAdd ? "[GigE Cameras]\r\n" : "[GigE Cameras]\r\nIP.1=127.0.19.30\r\n"));
    ASSERT_EQ(f.manager->IsAutoAdd(), autoAdd);
    SimNetworkCamera claimed(f.CameraConfig(QStringLiteral("127.0.19.30")));
    for (const char* sender : {"127.0.19.31", "127.0.0.1"}) ASSERT_TRUE(f.SendFrom(sender, claimed.Datagram(6)));
    ASSERT_TRUE(WaitUntil([&] { return f.manager->GetForeignSenderCount() == 2; })) << f.manager->GetForeignSenderCount();
    EXPECT_EQ(f.manager->CameraCount(), 0);
    EXPECT_FALSE(f.IoSetup().contains(QStringLiteral("127.0.19.30")) && autoAdd) << "a foreign sender's address written";
    EXPECT_EQ(f.manager->MacTableSize(), 0u);
    // From the camera's own address the same datagram is taken.
    ASSERT_TRUE(f.SendFrom(QStringLiteral("127.0.19.30"), claimed.Datagram(6)));
    if (autoAdd)
      EXPECT_TRUE(WaitUntil([&] { return f.IoSetup().contains(QStringLiteral("IP.1=127.0.19.30")); }));
    else
      EXPECT_TRUE(WaitUntil([&] { return f.manager->CameraCount() == 1; }));
    f.manager->Stop();
  }
}

// Auto-add writes as many cameras as a line runs and then stops, with one log line: a
// flood of cameras (each from its own address) cannot grow IoSetup.ini without end.
TEST(GigEDiscovery, AutoAddStopsAtTheMostCamerasALineRuns) {
  zvtest::DebugOutputRecorder output;
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\n"));
  ASSERT_TRUE(f.manager->IsAutoAdd());
  const int offered = CGigEManager::kMaxAutoAdded + 4;
  for (int i = 1; i <= offered; ++i) {
    const QString address = QStringLiteral("127.0.20.%1").arg(i);
    SimNetworkCamera camera(f.CameraConfig(address));
    ASSERT_TRUE(f.SendFrom(address, camera.Datagram(6)));
    if (i <= CGigEManager::kMaxAutoAdded) {
      ASSERT_TRUE(WaitUntil([&] { return f.IoSetup().contains(QStringLiteral("IP.%1=%2").arg(i).arg(address)); })) << i;
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return output.Contains(QStringLiteral("not added to")); }));
  zvtest::WaitUntil([] { return false; }, 300);
  const QString io = f.IoSetup();
  EXPECT_TRUE(io.contains(QStringLiteral("IP.%1=").arg(CGigEManager::kMaxAutoAdded)));
  EXPECT_FALSE(io.contains(QStringLiteral("IP.%1=").arg(CGigEManager::kMaxAutoAdded + 1))) << io.toStdString();
  EXPECT_EQ(output.Text().count(QStringLiteral("not added to")), 1) << output.Text().toStdString();
  EXPECT_TRUE(output.Contains(QStringLiteral("GigE camera 127.0.20.%1 not added to ").arg(CGigEManager::kMaxAutoAdded + 1)));
  f.manager->Stop();
}

// The table of MAC addresses heard of keeps a bounded number: announcements of ever new
// cameras do not grow it for the rest of the run.
TEST(GigEDiscovery, MacTableIsBounded) {
  ManagerFixture f;
  ASSERT_TRUE(f.Start("[GigE Cameras]\r\nIP.1=127.0.19.40\r\n"));
  const size_t offered = CGigEManager::kMaxMacTable + 40;
  for (size_t i = 0; i < offered; ++i) {
    const QString address = QStringLiteral("127.0.%1.%2").arg(21 + i / 200).arg(1 + i % 200);
    auto config = f.CameraConfig(address);
    config.mac[4] = uint8_t(i / 200);
    ASSERT_TRUE(f.SendFrom(address, SimNetworkCamera(config).Datagram(3)));
    // In small batches, so that the socket's buffer never drops one.
    if (i % 20 == 19 || i + 1 == offered) {
      ASSERT_TRUE(WaitUntil([&] { return f.manager->MacTableSize() >= std::min(i + 1, CGigEManager::kMaxMacTable); }))
          << i << " announcements sent, " << f.manager->MacTableSize() << " learnt";
    }
  }
  zvtest::WaitUntil([] { return false; }, 200);
  EXPECT_EQ(f.manager->MacTableSize(), CGigEManager::kMaxMacTable);
  // A configured camera is still taken.
  auto knownConfig = f.CameraConfig(QStringLiteral("127.0.19.40"));
  knownConfig.mac[4] = 0x7F;
  ASSERT_TRUE(f.SendFrom(QStringLiteral("127.0.19.40"), SimNetworkCamera(knownConfig).Datagram(6)));
  ASSERT_TRUE(WaitUntil([&] { return f.manager->CameraCount() == 1; }));
  EXPECT_EQ(f.manager->MacTableSize(), CGigEManager::kMaxMacTable);
  f.manager->Stop();
}

// The simulated cameras stop when they are asked to, whatever their thread waits for: a
// stream receiver that is gone, a control link or a picture pipe the program no longer
// reads. A camera that held its stop until a wait ran out kept a finished test (or the
// program's run beside it) waiting for a minute.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>

#include "peers/SimNetworkCamera.h"
#include "support/TestSupport.h"

using zvtest::SimNetworkCamera;
using zvtest::SimNetworkCameraConfig;

namespace {

// Far below the minute a stop was held for, far beyond what a busy machine needs to end a
// thread that looks at its stop flag.
constexpr auto kWatchdog = std::chrono::seconds(20);

// A descriptor closed at the end of the scope.
struct Fd {
  int fd = -1;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

sockaddr_in Ipv4(const char* address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

// True once fd has bytes to read, within the patient limit.
bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, zvtest::kPatientMs) == 1 && (p.revents & POLLIN);
}

// A client of the camera's control link that takes in almost nothing it is not asked to
// read (the smallest receive buffer), as a program that has stopped reading.
int ConnectControl(const SimNetworkCamera& camera) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const QByteArray address = camera.Config().address.toLatin1();
  sockaddr_in a = Ipv4(address.constData(), camera.ControlPort());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const QByteArray& bytes) {
  return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// What holds the camera's thread when Stop is asked for. Each sets the hold up on a
// started camera and returns the descriptors that the program would have held.
struct Hold {
  const char* name;
  std::function<bool(SimNetworkCamera& camera, Fd& control, Fd& receiver)> setUp;
};

// The camera streams to a receiver that takes its first packet and is then gone (the
// program has ended): its sender waits for an acknowledgement that never comes.
bool StreamToAGoneReceiver(SimNetworkCamera& camera, Fd& control, Fd& receiver) {
  receiver.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in own = Ipv4("127.0.0.1", camera.ControlPort());
  if (::bind(receiver.fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return false;
  control.fd = ConnectControl(camera);
  // Open the stream, then free-run every 10 ms.
  if (control.fd < 0 || !SendAll(control.fd, SimNetworkCamera::Header(0x01, 0, 0)) ||
      !SendAll(control.fd, SimNetworkCamera::Header(0x0A, 0, 10)))
    return false;
  // The first packet of the first frame has come: the sender waits for its acknowledgement.
  if (!WaitReadable(receiver.fd)) return false;
  receiver.Close();
  control.Close();
  return true;
}

// The camera writes more on its control link than the program, which no longer reads,
// leaves room for.
bool WriteToALinkNotRead(SimNetworkCamera& camera, Fd& control, Fd&) {
  control.fd = ConnectControl(camera);
  if (control.fd < 0 || !zvtest::WaitUntil([&] { return camera.HasClient(); })) return false;
  camera.SendControl(QByteArray(32 << 20, 'x'));
  return WaitReadable(control.fd);
}

void PrintTo(const Hold& hold, std::ostream* out) { *out << hold.name; }

class SimNetworkCameraStop : public testing::TestWithParam<Hold> {};

TEST_P(SimNetworkCameraStop, StopReturnsWhileTheThreadIsHeld) {
  SimNetworkCameraConfig config;
  config.address = QStringLiteral("127.0.19.201");
  config.discoveryPort = SimNetworkCamera::FreePort();
  config.announceMs = 0;
  config.frames = {QByteArray(config.width * config.height, char(128))};
  ASSERT_NE(config.discoveryPort, 0);
  SimNetworkCamera camera(config);
  ASSERT_TRUE(camera.Start());
  Fd control, receiver;
  ASSERT_TRUE(GetParam().setUp(camera, control, receiver));

  std::future<void> stopped = std::async(std::launch::async, [&camera] { camera.Stop(); });
  const bool stoppedInTime = stopped.wait_for(kWatchdog) == std::future_status::ready;
  // A stop that is held must still end before the camera goes: the program's side goes.
  control.Close();
  receiver.Close();
  stopped.wait();
  EXPECT_TRUE(stoppedInTime) << "Stop was still waiting after " << kWatchdog.count() << " s";
  EXPECT_FALSE(camera.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Holds, SimNetworkCameraStop,
                         testing::Values(Hold{"StreamToAGoneReceiver", StreamToAGoneReceiver},
                                         Hold{"WriteToALinkNotRead", WriteToALinkNotRead}),
                         [](const testing::TestParamInfo<Hold>& info) { return std::string(info.param.name); });

// The simulated USB camera program, asked to stop (SIGTERM) while the picture of a trigger
// waits for a program that does not read its picture pipe, ends at once.
TEST(SimUsbCameraProgramStop, ASignalEndsItWhileAPictureWaitsForTheProgram) {
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/sim_usb_camera");
  if (!QFile::exists(program)) GTEST_SKIP() << "the simulated USB camera program is not built";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess camera;
  // Whatever fails, the camera does not outlive the test.
  const std::unique_ptr<QProcess, void (*)(QProcess*)> killer(&camera, [](QProcess* p) {
    if (p->state() == QProcess::NotRunning) return;
    p->kill();
    p->waitForFinished(zvtest::kPatientMs);
  });
  camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  camera.start(program, {folder.path(), QStringLiteral("--name"), QStringLiteral("stop")});
  ASSERT_TRUE(camera.waitForStarted(zvtest::kPatientMs));
  // It says so once it serves.
  QByteArray said;
  ASSERT_TRUE(zvtest::WaitUntil([&] {
    camera.waitForReadyRead(10);
    said += camera.readAllStandardOutput();
    return said.contains("serving") || camera.state() != QProcess::Running;
  }));
  ASSERT_EQ(camera.state(), QProcess::Running);
  const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("stop.usbcam")));

  // The program's three channels: commands, the trigger pipe and the picture pipe.
  auto channel = [&path](char which) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::send(fd, &which, 1, MSG_NOSIGNAL) != 1) {
      ::close(fd);
      return -1;
    }
    return fd;
  };
  Fd commands{channel('0')}, triggers{channel('1')}, pictures{channel('2')};
  ASSERT_GE(commands.fd, 0);
  ASSERT_GE(triggers.fd, 0);
  ASSERT_GE(pictures.fd, 0);
  // Arm the camera for a trigger and take its acknowledgement.
  QByteArray arm(64, '\0');
  arm[0] = char(0xE4);
  arm[1] = char(0x01);
  ASSERT_TRUE(SendAll(commands.fd, arm));
  char ack = 0;
  ASSERT_TRUE(WaitReadable(commands.fd));
  ASSERT_EQ(::recv(commands.fd, &ack, 1, 0), 1);
  // A trigger: its report comes, then its picture, which is larger than the pipe holds and
  // is never read.
  camera.write("trigger 5\n");
  ASSERT_TRUE(camera.waitForBytesWritten(zvtest::kPatientMs));
  ASSERT_TRUE(WaitReadable(triggers.fd));
  ASSERT_TRUE(WaitReadable(pictures.fd));

  camera.terminate();
  const bool ended = camera.waitForFinished(int(std::chrono::milliseconds(kWatchdog).count()));
  EXPECT_TRUE(ended) << "the camera was still running " << kWatchdog.count() << " s after SIGTERM";
  EXPECT_EQ(camera.exitStatus(), QProcess::NormalExit);
}

}  // namespace

// The simulated cameras stop when they are asked to, whatever their thread waits for: a
// stream receiver that is gone, a control link or a picture pipe the program no longer
// reads. A camera that held its stop until a wait ran out kept a finished test (or the
// program's run beside it) waiting for a minute. The simulated controller program too:
// its commands wait for a program that does not read without nesting, and a signal ends
// it while they wait.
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

#include "peers/SimController.h"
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

// A client of a peer's TCP link that takes in almost nothing it is not asked to read (the
// smallest receive buffer), as a program that has stopped reading.
int ConnectNotReading(const QString& address, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  const QByteArray a8 = address.toLatin1();
  sockaddr_in a = Ipv4(a8.constData(), port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The camera's control link, by a program that has stopped reading.
int ConnectControl(const SimNetworkCamera& camera) {
  return ConnectNotReading(camera.Config().address, camera.ControlPort());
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

// A simulated peer's program (built beside the tests), started for one test; whatever
// fails, it does not outlive the test.
class PeerProgram {
 public:
  explicit PeerProgram(const QString& name) : m_path(QCoreApplication::applicationDirPath() + '/' + name) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  ~PeerProgram() {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(zvtest::kPatientMs);
  }
  bool IsBuilt() const { return QFile::exists(m_path); }
  // Starts it and waits until its standard output has said ready.
  bool Start(const QStringList& arguments, const QByteArray& ready) {
    process.start(m_path, arguments);
    if (!process.waitForStarted(zvtest::kPatientMs)) return false;
    return zvtest::WaitUntil([&] { return Read().contains(ready) || process.state() != QProcess::Running; }) &&
           process.state() == QProcess::Running;
  }
  // All it has written on its standard output so far (taking in what waits).
  const QByteArray& Read() {
    process.waitForReadyRead(10);
    said += process.readAllStandardOutput();
    return said;
  }
  // Sends SIGTERM; true when it ended within the watchdog, by its own return (not killed by
  // the signal or a crash) with exit code 0.
  bool TerminateCleanly() {
    process.terminate();
    const bool ended = process.waitForFinished(int(std::chrono::milliseconds(kWatchdog).count()));
    EXPECT_TRUE(ended) << qPrintable(m_path) << " was still running " << kWatchdog.count() << " s after SIGTERM";
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QProcess process;
  QByteArray said;

 private:
  QString m_path;
};

// The simulated USB camera program, asked to stop (SIGTERM) while the picture of a trigger
// waits for a program that does not read its picture pipe, ends at once.
TEST(SimUsbCameraProgramStop, ASignalEndsItWhileAPictureWaitsForTheProgram) {
  PeerProgram camera(QStringLiteral("sim_usb_camera"));
  if (!camera.IsBuilt()) GTEST_SKIP() << "the simulated USB camera program is not built";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // It says so once it serves.
  ASSERT_TRUE(camera.Start({folder.path(), QStringLiteral("--name"), QStringLiteral("stop")}, "serving"));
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
  camera.process.write("trigger 5\n");
  ASSERT_TRUE(camera.process.waitForBytesWritten(zvtest::kPatientMs));
  ASSERT_TRUE(WaitReadable(triggers.fd));
  ASSERT_TRUE(WaitReadable(pictures.fd));

  EXPECT_TRUE(camera.TerminateCleanly());
}

// The simulated controller program with a program connected that has stopped reading its
// frames, and more commands on its standard input than the links between them hold
// (frames of 32 bytes, beyond the largest send buffer the system gives a socket): a
// command waits for the program to take its frame while the next ones come in. Many
// megabytes of them: the last ones are padded to a few kilobytes a line, as many as the
// controller reads at a time, so that commands carried out inside the waiting one would
// nest once per read, deeper than a stack holds.
class SimControllerProgramStop : public testing::Test {
 protected:
  static constexpr int kShortCommands = 140000;
  static constexpr int kLongCommands = 2500;
  static constexpr int kCommands = kShortCommands + kLongCommands;
  static constexpr int kFrameBytes = 32;

  void SetUp() override {
    if (!controller.IsBuilt()) GTEST_SKIP() << "the simulated controller program is not built";
    port = zvtest::FreeTcpPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(controller.Start({kAddress, QString::number(port)}, "listening"));
    program.fd = ConnectNotReading(kAddress, port);
    ASSERT_GE(program.fd, 0);
    // A frame from the program says that the controller has taken the connection.
    zvtest::SimControllerBase::Frame hello;
    hello.words[0] = 0x1234;
    ASSERT_TRUE(SendAll(program.fd, hello.Bytes()));
    ASSERT_TRUE(zvtest::WaitUntil([&] { return controller.Read().contains("received 1234"); }));
    const QByteArray shortCommand = "sensor 1\n";
    const QByteArray longCommand = "sensor 1" + QByteArray(4000, ' ') + "\n";
    controller.process.write(shortCommand.repeated(kShortCommands) + longCommand.repeated(kLongCommands));
    // Every command has gone into the controller's input pipe, which holds far fewer than
    // the frames the links hold: the controller has read the others.
    ASSERT_TRUE(zvtest::WaitUntil([&] {
      controller.Read();
      controller.process.waitForBytesWritten(10);
      return controller.process.bytesToWrite() == 0 || controller.process.state() != QProcess::Running;
    }));
    ASSERT_EQ(controller.process.state(), QProcess::Running) << "the controller ended";
  }
  int Sent() { return int(controller.Read().count("sent sensor 1")); }

  static inline const QString kAddress = QStringLiteral("127.0.19.202");
  PeerProgram controller{QStringLiteral("sim_controller")};
  quint16 port = 0;
  Fd program;
};

// Once the program reads again, every command has been carried out, in the order given:
// the frames come with ticks one after the other, and the controller is still there.
TEST_F(SimControllerProgramStop, CommandsThatCameWhileOneWaitedAreCarriedOutAfterItInOrder) {
  ASSERT_LT(Sent(), kCommands) << "no command waited: the links took every frame";
  QByteArray frames;
  char buffer[65536];
  const bool all = zvtest::WaitUntil([&] {
    controller.Read();
    pollfd p{program.fd, POLLIN, 0};
    while (::poll(&p, 1, 10) == 1) {
      const ssize_t n = ::recv(program.fd, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      frames.append(buffer, int(n));
    }
    return frames.size() >= qsizetype(kCommands) * kFrameBytes || controller.process.state() != QProcess::Running;
  });
  ASSERT_TRUE(all && controller.process.state() == QProcess::Running) << "the controller ended";
  ASSERT_EQ(frames.size(), qsizetype(kCommands) * kFrameBytes);
  int outOfOrder = 0;
  const auto first = zvtest::SimControllerBase::Frame::FromBytes(frames.constData());
  for (int k = 0; k < kCommands; ++k) {
    const auto f = zvtest::SimControllerBase::Frame::FromBytes(frames.constData() + qsizetype(k) * kFrameBytes);
    outOfOrder += f.Id() != 0x2004 || f.Word(1) != ((first.Word(1) + k) & 0xFFFF);
  }
  EXPECT_EQ(outOfOrder, 0);
  ASSERT_TRUE(zvtest::WaitUntil([&] { return Sent() == kCommands; })) << Sent() << " commands said sent";
  EXPECT_FALSE(controller.said.contains("error"));
  EXPECT_TRUE(controller.TerminateCleanly());
}

// Asked to stop (SIGTERM) while a command waits for the program and more wait their turn,
// it ends at once, by the signal's own shut-down.
TEST_F(SimControllerProgramStop, ASignalEndsItWhileItsCommandsWaitForTheProgram) {
  ASSERT_LT(Sent(), kCommands) << "no command waited: the links took every frame";
  EXPECT_TRUE(controller.TerminateCleanly());
  EXPECT_LT(Sent(), kCommands);
}

}  // namespace

// The TCP result server: start-up lines, routes and binding, readiness with and without
// clients, results reaching every connected client as the template's bytes, client
// numbering across reconnects, a client that stops reading, and a server that cannot
// start.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <memory>

#include "CameraResultRoutes.h"
#include "LogCapture.h"
#include "ResultOutputs.h"
#include "support/TestSupport.h"

namespace {

class TcpResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.SetStage(30);
    tcp.Enable = true;
    tcp.ServerPortNo = "0";
    tcp.Cameras.push_back({2, kDefaultPassTemplate, kDefaultFailTemplate, true});
    outputs.SetDecodingRestarter([this] { ++restarts; });
    outputs.SetRunStateUpdater([this] { readyAtUpdates.push_back(outputs.IsResultRouteReady(camera2)); });
  }

  void Start() {
    outputs.SetSettings(serial, tcp);
    outputs.InitSerialResults();
    outputs.InitTcpResults();
    camera2.BindSerialResultRoute(outputs, true);
    camera2.BindTcpResultRoute(outputs, true);
  }

  std::unique_ptr<QTcpSocket> Connect() {
    auto s = std::make_unique<QTcpSocket>();
    const int before = outputs.GetServer().ConnectedCount();
    s->connectToHost(QHostAddress::LocalHost, outputs.GetServer().ListeningPort());
    EXPECT_TRUE(zvtest::WaitUntil(
        [&] { return s->state() == QAbstractSocket::ConnectedState && outputs.GetServer().ConnectedCount() > before; }));
    return s;
  }

  static QByteArray ReadAtLeast(QTcpSocket& s, int count) {
    QByteArray got;
    zvtest::WaitUntil([&] {
      got += s.readAll();
      return got.size() >= count;
    });
    return got;
  }

  KovAppCore app;
  zvtest::LogCapture log{app};
  CSerialResultsSettings serial;
  CTcpResultsSettings tcp;
  CResultOutputs outputs;
  CCameraResultRoutes camera2{2};
  int restarts = 0;
  std::vector<bool> readyAtUpdates;
};

TEST_F(TcpResultsTest, StartUpLinesAndRoute) {
  Start();
  EXPECT_EQ(log.Texts(), QStringList({"TCP connection enabled on port \"0\".", "Server running.",
                                      "Camera 2, pass result: \"[CameraNum]:P:[ReadResult][x0d]\"",
                                      "Camera 2, fail result: \"[CameraNum]:F:[x0d]\"", "No TCP client connected."}));
  EXPECT_TRUE(log.TextsOfType(LOG_ERROR).isEmpty());
  ASSERT_NE(camera2.GetTcpRoute(), nullptr);
  EXPECT_NE(outputs.GetServer().ListeningPort(), 0);
  EXPECT_TRUE(outputs.IsTcpResultsEnabled());
}

TEST_F(TcpResultsTest, WithoutLogConfigOnlyTheEnabledLine) {
  tcp.LogConfig = false;
  Start();
  EXPECT_EQ(log.Texts(), QStringList({"TCP connection enabled on port \"0\"."}));
}

TEST_F(TcpResultsTest, ListensOnLoopbackOnlyUnderTheLoopbackPolicy) {
  Start();
  EXPECT_TRUE(outputs.GetServer().listenSocket->serverAddress().isLoopback());
}

TEST_F(TcpResultsTest, ReadOfCamera2ReachesEveryClientAsTheDefaultTemplatesBytes) {
  Start();
  auto a = Connect();
  auto b = Connect();
  outputs.SendToolResult(camera2, true, true, "DataMatrix 1", "12345");
  outputs.SendToolResult(camera2, true, false, "DataMatrix 1", "");
  const QByteArray expected("2:P:12345\r2:F:\r");
  EXPECT_EQ(ReadAtLeast(*a, expected.size()), expected);
  EXPECT_EQ(ReadAtLeast(*b, expected.size()), expected);
}

TEST_F(TcpResultsTest, ExternalDecodesOnlySendsOnlyExternallyTriggeredReads) {
  tcp.Cameras[0].passTemplate = "[ReadResult][x0d]";
  tcp.Cameras.push_back({3, "free:[ReadResult][x0a]", kDefaultFailTemplate, false});
  Start();
  CCameraResultRoutes camera3(3);
  camera3.BindTcpResultRoute(outputs, true);
  auto client = Connect();
  outputs.SendToolResult(camera2, false, true, "T", "dropped");  // free-running image
  outputs.SendToolResult(camera3, false, true, "T", "A");
  outputs.SendToolResult(camera2, true, true, "T", "B");
  const QByteArray expected("free:A\nB\r");
  EXPECT_EQ(ReadAtLeast(*client, expected.size()), expected);
}

TEST_F(TcpResultsTest, ZeroByteGoesOutOverTcp) {
  tcp.Cameras[0].passTemplate = "A[x]B";
  Start();
  auto client = Connect();
  outputs.SendToolResult(camera2, true, true, "T", "");
  EXPECT_EQ(ReadAtLeast(*client, 3), QByteArray("A\0B", 3));
}

TEST_F(TcpResultsTest, ReadinessFollowsTheClients) {
  Start();
  CCameraResultRoutes camera5(5);  // no TCP entry: not held back by the TCP output
  camera5.BindTcpResultRoute(outputs, true);
  EXPECT_FALSE(outputs.IsResultRouteReady(camera2));
  EXPECT_TRUE(outputs.IsResultRouteReady(camera5));

  auto first = Connect();
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(readyAtUpdates, std::vector<bool>({true}));

  auto second = Connect();  // not the only client: nothing restarted
  EXPECT_EQ(restarts, 1);
  second->disconnectFromHost();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 1; }));
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  EXPECT_EQ(restarts, 1);

  first->disconnectFromHost();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 0; }));
  EXPECT_FALSE(outputs.IsResultRouteReady(camera2));
  EXPECT_EQ(restarts, 2);
  // Readiness was computed again when the last client left.
  EXPECT_EQ(readyAtUpdates, std::vector<bool>({true, false}));
  EXPECT_EQ(log.Texts().last(), QString("No TCP client connected."));
}

TEST_F(TcpResultsTest, ClientNumbersGoOnAcrossReconnectsAndLateClientsGetOnlyNewResults) {
  Start();
  log.Clear();
  auto first = Connect();
  outputs.SendToolResult(camera2, true, true, "T", "1");
  EXPECT_EQ(ReadAtLeast(*first, 5), QByteArray("2:P:1\r"));
  first->disconnectFromHost();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 0; }));
  auto second = Connect();
  auto third = Connect();
  outputs.SendToolResult(camera2, true, true, "T", "2");
  EXPECT_EQ(ReadAtLeast(*second, 6), QByteArray("2:P:2\r"));
  EXPECT_EQ(ReadAtLeast(*third, 6), QByteArray("2:P:2\r"));
  EXPECT_EQ(log.Texts(), QStringList({"Client 1 connected.IP Address: 127.0.0.1.",
                                      "Client 1 disconnected.IP Address: 127.0.0.1.", "No TCP client connected.",
                                      "Client 2 connected.IP Address: 127.0.0.1.",
                                      "Client 3 connected.IP Address: 127.0.0.1."}));
}

TEST_F(TcpResultsTest, WhatAClientSendsIsDropped) {
  Start();
  auto client = Connect();
  client->write(QByteArray(100000, 'z'));
  client->flush();
  outputs.SendToolResult(camera2, true, true, "T", "9");
  EXPECT_EQ(ReadAtLeast(*client, 6), QByteArray("2:P:9\r"));
  ASSERT_EQ(outputs.GetServer().clients.size(), 1u);
  EXPECT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().clients[0]->bytesAvailable() == 0 && client->bytesToWrite() == 0; }));
}

// A client that connects and never reads: a plain socket with a small receive buffer,
// so that no library reads on its behalf and the kernel holds back little.
class StalledClient {
 public:
  explicit StalledClient(quint16 port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int size = 4096;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~StalledClient() { ::close(m_fd); }
  bool Connected() const { return m_connected; }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

class TcpStalledClientTest : public TcpResultsTest {
 protected:
  void SetUp() override {
    TcpResultsTest::SetUp();
    tcp.Cameras[0].passTemplate = "[ReadResult][x0d]";
    Start();
  }

  // Connects a client that never reads and waits until the server has it.
  std::unique_ptr<StalledClient> ConnectStalled() {
    const int before = outputs.GetServer().ConnectedCount();
    auto s = std::make_unique<StalledClient>(outputs.GetServer().ListeningPort());
    EXPECT_TRUE(s->Connected());
    EXPECT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() > before; }));
    return s;
  }

  // Sends numbered 4 KB results in batches until the server holds `until` clients or
  // far more than the kernel and the output limit can hold has been sent. After each
  // batch the events run so that sockets can send; a reader, when given, must have
  // received every result so far before the next batch. Returns what was sent.
  QByteArray SendUntil(int until, QTcpSocket* reader, QByteArray* received) {
    QByteArray sent;
    for (int n = 0; outputs.GetServer().ConnectedCount() > until && sent.size() < 64 * 1024 * 1024;) {
      for (int i = 0; i < 32; ++i, ++n) {
        const QString read = QString("%1:").arg(n, 6, 10, QChar('0')) + QString(4089, QChar('a' + n % 26));
        outputs.SendToolResult(camera2, true, true, "T", read);
        sent += read.toLatin1() + '\r';
      }
      if (reader) {
        EXPECT_TRUE(zvtest::WaitUntil([&] {
          *received += reader->readAll();
          return received->size() >= sent.size();
        })) << "the reading client fell behind at " << sent.size() << " bytes";
      } else {
        zvtest::ProcessEvents();
      }
    }
    return sent;
  }

  static QString StalledLine(int clientNumber) {
    return QString("TCP client %1 (127.0.0.1) closed: it does not read its results").arg(clientNumber);
  }
};

TEST_F(TcpStalledClientTest, StalledClientIsClosedAndAReadingClientGetsEveryResult) {
  auto reader = Connect();
  auto stalled = ConnectStalled();
  log.Clear();
  QByteArray received;
  QByteArray sent = SendUntil(1, reader.get(), &received);
  ASSERT_EQ(outputs.GetServer().ConnectedCount(), 1) << "the stalled client was never closed";
  // Results after the close still reach the reader.
  outputs.SendToolResult(camera2, true, true, "T", "after");
  sent += "after\r";
  EXPECT_TRUE(zvtest::WaitUntil([&] {
    received += reader->readAll();
    return received.size() >= sent.size();
  }));
  EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].type, LOG_ERROR);
  EXPECT_TRUE(log.lines[0].text.startsWith(StalledLine(2))) << log.lines[0].text.toStdString();
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  EXPECT_EQ(readyAtUpdates, std::vector<bool>({true}));  // only the first client's arrival
  EXPECT_EQ(restarts, 1);
}

TEST_F(TcpStalledClientTest, StalledOnlyClientLeavingMakesTheCameraUnready) {
  auto stalled = ConnectStalled();
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
  log.Clear();
  SendUntil(0, nullptr, nullptr);
  ASSERT_EQ(outputs.GetServer().ConnectedCount(), 0) << "the stalled client was never closed";
  EXPECT_TRUE(outputs.GetServer().clients.empty());
  EXPECT_FALSE(outputs.IsResultRouteReady(camera2));
  EXPECT_EQ(readyAtUpdates, std::vector<bool>({true, false}));
  EXPECT_EQ(restarts, 2);
  ASSERT_EQ(log.Texts().size(), 2);
  EXPECT_TRUE(log.Texts()[0].startsWith(StalledLine(1))) << log.Texts()[0].toStdString();
  EXPECT_EQ(log.Texts()[1], QString("No TCP client connected."));
  // Sending with no client left goes nowhere.
  outputs.SendToolResult(camera2, true, true, "T", "x");
  EXPECT_EQ(log.Texts().size(), 2);
}

TEST_F(TcpResultsTest, ServerThatCannotStartDisablesTheOutput) {
  QTcpServer occupier;
  ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
  tcp.ServerPortNo = QString::number(occupier.serverPort()) + " (taken)";
  outputs.SetSettings(serial, tcp);
  outputs.InitTcpResults();
  EXPECT_EQ(log.Texts(), QStringList({"TCP connection disabled."}));
  EXPECT_TRUE(outputs.GetTcpRoutes().empty());
  camera2.BindTcpResultRoute(outputs, true);
  EXPECT_EQ(log.TextsOfType(LOG_ERROR), QStringList({"TCP server port error. Unable to start server."}));
  EXPECT_EQ(camera2.GetTcpRoute(), nullptr);
  EXPECT_FALSE(outputs.IsResultRouteReady(camera2));
  outputs.SendToolResult(camera2, true, true, "T", "x");  // goes nowhere, no crash
}

TEST_F(TcpResultsTest, RoutesAreBoundOnlyFromStage30) {
  app.SetStage(20);
  Start();
  EXPECT_EQ(camera2.GetTcpRoute(), nullptr);
  app.SetStage(30);
  camera2.BindTcpResultRoute(outputs, true);
  EXPECT_NE(camera2.GetTcpRoute(), nullptr);
}

TEST_F(TcpResultsTest, DisabledOutputStartsNothingAndEveryCameraIsReady) {
  tcp.Enable = false;
  Start();
  EXPECT_TRUE(log.Texts().isEmpty());
  EXPECT_EQ(outputs.GetServer().listenSocket, nullptr);
  EXPECT_TRUE(outputs.IsResultRouteReady(camera2));
}

// A plain client socket, connected when made (the system accepts it into the listening
// socket's queue whether or not the program takes it).
class RawClient {
 public:
  explicit RawClient(quint16 port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (port != 0) Connect(port);
  }
  ~RawClient() { ::close(m_fd); }
  bool Connect(quint16 port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  // True once the program has closed the connection (end of stream or reset).
  bool ClosedByServer() const {
    char c;
    const ssize_t n = ::recv(m_fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int m_fd;
};

// Every client holds descriptors of the process: the server serves a limited number, and
// a client beyond them is refused (its connection closed at once) with one log line for
// the whole burst. Once a client has left, the next one is served again.
TEST_F(TcpResultsTest, ClientsBeyondTheLimitAreRefusedUntilAPlaceIsFree) {
  Start();
  const quint16 port = outputs.GetServer().ListeningPort();
  std::vector<std::unique_ptr<QTcpSocket>> served;
  for (int i = 0; i < CResultsServer::kMaxClients; ++i) served.push_back(Connect());
  ASSERT_EQ(outputs.GetServer().ConnectedCount(), CResultsServer::kMaxClients);
  log.Clear();
  std::vector<std::unique_ptr<RawClient>> extra;
  for (int i = 0; i < 5; ++i) extra.push_back(std::make_unique<RawClient>(port));
  EXPECT_TRUE(zvtest::WaitUntil([&] {
    return std::all_of(extra.begin(), extra.end(), [](const auto& c) { return c->ClosedByServer(); });
  })) << "a client beyond the limit was left connected";
  EXPECT_EQ(outputs.GetServer().ConnectedCount(), CResultsServer::kMaxClients);
  EXPECT_EQ(outputs.GetRefusedClientCount(), 5);
  EXPECT_EQ(log.Texts(), QStringList({QString("TCP client refused (IP Address: 127.0.0.1): %1 clients are connected, "
                                              "the most the server takes.")
                                          .arg(CResultsServer::kMaxClients)}));
  EXPECT_EQ(log.lines.front().type, LOG_WARNING);
  // One leaves: the burst is reported, and the next client is served.
  served.pop_back();
  ASSERT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == CResultsServer::kMaxClients - 1; }));
  EXPECT_TRUE(log.Texts().contains("4 more TCP clients were refused while the server was full.")) << log.Texts().join("\n").toStdString();
  served.push_back(Connect());
  EXPECT_EQ(outputs.GetServer().ConnectedCount(), CResultsServer::kMaxClients);
}

// Lowers the process's descriptor limit so that no new descriptor can be made, for as
// long as it lives; the descriptors made before stay usable.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft() {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit low = m_saved;
    low.rlim_cur = rlim_t(lowestFree);
    m_lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~NoDescriptorsLeft() { Restore(); }
  void Restore() {
    if (m_lowered) ::setrlimit(RLIMIT_NOFILE, &m_saved);
    m_lowered = false;
  }
  bool Lowered() const { return m_lowered; }

 private:
  rlimit m_saved{};
  bool m_lowered = false;
};

// When the process has no descriptor left for a client, the server takes the waiting
// connection off the queue with the descriptor it keeps in reserve and closes it (the
// client is refused, not left waiting), says so once, and accepts again a moment later:
// once descriptors are free, the next client is served.
TEST_F(TcpResultsTest, NoDescriptorLeftRefusesTheWaitingClientAndAcceptingResumes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open descriptors (a pipe to probe memory): with none left
  // they report objects they could not look at as broken.
  GTEST_SKIP() << "no descriptor left is a state the sanitizers cannot check in";
#endif
  Start();
  const quint16 port = outputs.GetServer().ListeningPort();
  RawClient first(0), second(0);
  {
    NoDescriptorsLeft limit;
    ASSERT_TRUE(limit.Lowered());
    ASSERT_TRUE(first.Connect(port));
    EXPECT_TRUE(zvtest::WaitUntil([&] { return first.ClosedByServer(); }))
        << "the client was left waiting while no descriptor was free";
  }
  EXPECT_EQ(outputs.GetServer().ConnectedCount(), 0);
  const QStringList errors = log.TextsOfType(LOG_ERROR);
  ASSERT_EQ(errors.size(), 1) << log.Texts().join("\n").toStdString();
  EXPECT_TRUE(errors[0].startsWith("TCP results: a client could not be accepted (")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].endsWith(") and was refused; accepting goes on in a moment.")) << errors[0].toStdString();
  ASSERT_TRUE(second.Connect(port));
  EXPECT_TRUE(zvtest::WaitUntil([&] { return outputs.GetServer().ConnectedCount() == 1; }, 10000))
      << "accepting never resumed";
  EXPECT_FALSE(second.ClosedByServer());
}

TEST(TcpResultsPort, LeadingDecimalNumberOfTheText) {
  const struct {
    const char* text;
    int port;
  } cases[] = {{"5500", 5500}, {" 5501x", 5501}, {"", 0}, {"abc", 0}, {"70000", 0}, {"-5", 0}};
  for (const auto& c : cases) {
    CTcpResultsSettings s;
    s.ServerPortNo = c.text;
    EXPECT_EQ(s.ServerPortNumber(), c.port) << c.text;
  }
}

}  // namespace

#pragma once
// A simulated I/O controller for tests and benchmarks: listens on a loopback address
// (port 10001 like the real box), speaks the controller's frame protocol (32-byte
// frames of sixteen big-endian 16-bit words), records every frame it receives and
// sends scripted replies and events. It frames and encodes on its own, independent of
// the program's protocol classes, so tests check the program against the wire format.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

namespace zvtest {

class SimController : public QObject {
  Q_OBJECT
 public:
  static constexpr quint16 kDefaultPort = 10001;
  static constexpr int kFrameSize = 32;

  // One 32-byte frame as received or sent.
  struct Frame {
    std::array<quint16, 16> words{};
    int Id() const { return words[0]; }
    // Argument (host to controller) or, for frames the sim sends, header+payload word.
    int Word(int i) const { return words[size_t(i)]; }
    QByteArray Bytes() const;
    static Frame FromBytes(const char* data);
  };
  // Answers to one received command: the frames to send back.
  using Responder = std::function<std::vector<QByteArray>(const Frame& received)>;

  // address must be a loopback address (127.0.0.0/8).
  explicit SimController(const QString& address, quint16 port = kDefaultPort, QObject* parent = nullptr);
  ~SimController() override;

  // Starts accepting connections; false when the address is not loopback or bind fails.
  bool Listen();
  // Stops accepting (connects are refused); a connected client stays connected.
  void StopListening();
  bool IsListening() const { return m_server.isListening(); }
  QString Address() const { return m_address; }
  quint16 Port() const { return m_port; }

  bool HasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
  // Closes the current client's connection from the controller's side.
  void CloseClient();
  // Connections accepted so far, and when (milliseconds since the sim was made).
  int ConnectionCount() const { return int(m_acceptTimesMs.size()); }
  const std::vector<qint64>& AcceptTimesMs() const { return m_acceptTimesMs; }
  qint64 ElapsedMs() const { return m_clock.elapsed(); }

  // Every whole frame received, in order; bytes of an unfinished frame are held.
  const std::vector<Frame>& Received() const { return m_received; }
  int ReceivedCount() const { return int(m_received.size()); }
  std::vector<int> ReceivedIds() const;
  int CountReceived(int id) const;
  void ClearReceived() { m_received.clear(); }
  qint64 ReceivedByteCount() const { return m_receivedBytes; }

  // A frame from the controller: message id, tick, E1, E2, payload words p0.. (rest 0).
  static QByteArray MakeFrame(int id, int tick, int e1, int e2, std::initializer_list<int> payload);
  // Sends an event or reply with the sim's current tick (advanced by TickStep per frame).
  bool SendMessage(int id, std::initializer_list<int> payload, int e1 = 0, int e2 = 0);
  // Sends bytes exactly as given (split or joined frames, garbage).
  bool SendRaw(const QByteArray& bytes);
  // Waits until the socket has handed every written byte to the system.
  bool Flush();

  void SetTick(int tick) { m_tick = tick & 0xFFFF; }
  int Tick() const { return m_tick; }
  void SetTickStep(int step) { m_tickStep = step; }

  // Replies. By default the sim answers the version request (0x1000; also the ping)
  // with its firmware version, the jumpers request (0x1001), the CPLD request (0x1007),
  // and a restart (0x1006) with the power-up event (0x2000).
  void SetResponder(int commandId, Responder responder) { m_responders[commandId] = std::move(responder); }
  void ClearResponder(int commandId) { m_responders.erase(commandId); }
  // No replies at all (a controller that hears but does not answer).
  void SetSilent(bool silent) { m_silent = silent; }
  // Echo every command without a responder of its own as a reply with the same id
  // whose payload holds the command's argument words (the values in force).
  void SetEchoCommands(bool echo) { m_echo = echo; }
  void SetFirmwareVersion(quint32 version) { m_firmware = version; }
  void SetCpldVersion(int version) { m_cpld = version; }
  void SetJumpers(int jumpers) { m_jumpers = jumpers; }

 signals:
  void FrameReceived(int id);

 private:
  void OnNewConnection();
  void OnReadyRead();
  void InstallDefaultResponders();

  QString m_address;
  quint16 m_port;
  QTcpServer m_server;
  QPointer<QTcpSocket> m_client;
  QByteArray m_pending;
  std::vector<Frame> m_received;
  qint64 m_receivedBytes = 0;
  std::vector<qint64> m_acceptTimesMs;
  QElapsedTimer m_clock;
  std::map<int, Responder> m_responders;
  bool m_silent = false;
  bool m_echo = false;
  int m_tick = 1;
  int m_tickStep = 1;
  quint32 m_firmware = 0x100B0004u;
  int m_cpld = 3;
  int m_jumpers = 0;
};

}  // namespace zvtest

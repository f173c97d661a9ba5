#pragma once
// The transport-free part of a simulated I/O controller: cuts the received byte stream
// into 32-byte frames (sixteen big-endian 16-bit words), records every frame, answers
// commands with scripted replies and sends events. It frames and encodes on its own,
// independent of the program's protocol classes, so tests check the program against
// the wire format. SimController (TCP) and SimSerialController (pty pair) add the link.
#include <QByteArray>
#include <QObject>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

namespace zvtest {

class SimControllerBase : public QObject {
  Q_OBJECT
 public:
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

  explicit SimControllerBase(QObject* parent = nullptr);
  ~SimControllerBase() override = default;

  // Every whole frame received, in order; bytes of an unfinished frame are held.
  const std::vector<Frame>& Received() const { return m_received; }
  int ReceivedCount() const { return int(m_received.size()); }
  std::vector<int> ReceivedIds() const;
  int CountReceived(int id) const;
  void ClearReceived() { m_received.clear(); }
  qint64 ReceivedByteCount() const { return m_receivedBytes; }
  // Bytes of an unfinished frame held now.
  int HeldByteCount() const { return int(m_pending.size()); }

  // A frame from the controller: message id, tick, E1, E2, payload words p0.. (rest 0).
  static QByteArray MakeFrame(int id, int tick, int e1, int e2, std::initializer_list<int> payload);
  // Sends an event or reply with the sim's current tick (advanced by TickStep per frame).
  bool SendMessage(int id, std::initializer_list<int> payload, int e1 = 0, int e2 = 0);
  // Sends bytes exactly as given (split or joined frames, garbage); false without a link.
  virtual bool SendRaw(const QByteArray& bytes) = 0;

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
  int CpldVersion() const { return m_cpld; }
  void SetJumpers(int jumpers) { m_jumpers = jumpers; }

 signals:
  void FrameReceived(int id);

 protected:
  // Bytes the link delivered: whole frames are recorded and answered, the rest held.
  void Receive(const QByteArray& bytes);
  // Drops held bytes (a new connection starts on a frame boundary).
  void DropHeldBytes() { m_pending.clear(); }

 private:
  void InstallDefaultResponders();

  QByteArray m_pending;
  std::vector<Frame> m_received;
  qint64 m_receivedBytes = 0;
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

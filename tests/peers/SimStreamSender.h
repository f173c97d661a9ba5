#pragma once
// The camera's side of the reliable UDP image stream, for tests and benchmarks: sends
// numbered data packets from a loopback address, keeps them until they are
// acknowledged, sends them again when NAKed, asks for acknowledgements (DATA_ACK) and
// announces connection resets and stream restarts. A seeded random source drops,
// duplicates, reorders and delays outgoing packets, so a failing run can be replayed
// with the same seed.
//
// It encodes the wire format on its own (not through the program's packet class), so
// the program's reading of the bytes is checked against an independent writer.
//
// Single-threaded: every call runs on the caller's thread; control packets from the
// receiver are read while Send and Flush wait. A flag given to SetCancel (set from any
// thread) ends every wait at once, so that a peer waiting for a receiver that is gone
// stops when it is asked to.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "support/Patience.h"

namespace zvtest {

struct SimStreamFaults {
  double drop = 0.0;       // a data packet (first send or resend) is not sent
  double duplicate = 0.0;  // sent twice
  double reorder = 0.0;    // held back and sent after the next packet
  double delay = 0.0;      // held back for delayMs
  int delayMs = 2;
  uint64_t seed = 1;
};

struct SimStreamStats {
  uint64_t packetsSent = 0;     // data packets given to the socket (copies included)
  uint64_t resent = 0;          // packets sent again for a NAK
  uint64_t naksReceived = 0;    // NAK datagrams
  uint64_t packetsRequested = 0;// sum of their counts
  uint64_t acksReceived = 0;
  uint64_t dropped = 0, duplicated = 0, reordered = 0, delayed = 0;
  uint64_t probes = 0;          // DATA_ACKs repeated after a silent wait
};

// One control packet received from the stream.
struct SimControlPacket {
  int type = 0;  // 1 ACK, 3 NAK
  uint32_t controlSeq = 0;
  uint32_t first = 0;  // ACK: acknowledged number; NAK: first missing number
  uint32_t count = 0;  // NAK only
};

class SimStreamSender {
 public:
  static constexpr size_t kMaxPayload = 1464;

  SimStreamSender();
  ~SimStreamSender();
  SimStreamSender(const SimStreamSender&) = delete;
  SimStreamSender& operator=(const SimStreamSender&) = delete;

  // Binds localAddress:port (0 = a free port); data goes to receiverAddress at
  // receiverPort (0 = the same port number, as the cameras do). Loopback addresses only.
  bool Open(const QString& localAddress = QStringLiteral("127.0.0.2"), uint16_t port = 0,
            const QString& receiverAddress = QStringLiteral("127.0.0.1"), uint16_t receiverPort = 0);
  void Close();
  uint16_t Port() const { return m_port; }
  QString Address() const { return m_localAddress; }

  void SetFaults(const SimStreamFaults& faults);
  // Packets sent and not yet acknowledged before Send waits (default 1024).
  void SetWindow(int packets) { m_window = packets < 1 ? 1 : packets; }
  // Every n-th packet asks for an acknowledgement (default 64; 0 = never).
  void SetAckEvery(int packets) { m_ackEvery = packets; }
  // Silence after which a DATA_ACK is repeated while waiting (default 2 ms).
  void SetProbeMs(int ms) { m_probeMs = ms < 1 ? 1 : ms; }
  // The number of the next data packet (to start near the wrap; the session counts as
  // started, as for a receiver picked up mid-way).
  void SetNextSequence(uint32_t seq);
  uint32_t NextSequence() const { return m_nextSeq; }
  // While *cancel is true, Send, Flush and WaitForControl give up (false) and Service
  // returns, within a few milliseconds however long they were given (null: never).
  void SetCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }

  // Sends one message: packets of at most 1464 bytes, the message's first byte always
  // at the start of a packet. Waits while the window is full, and at the start of a
  // session until packet 1 is acknowledged; false on time-out.
  bool Send(const void* data, size_t size, int timeoutMs = kPatientMs);
  bool Send(const QByteArray& message, int timeoutMs = kPatientMs) { return Send(message.constData(), size_t(message.size()), timeoutMs); }
  // Asks for an acknowledgement and waits until every packet sent is acknowledged.
  bool Flush(int timeoutMs = kPatientMs);
  // NAK with first number 0 (connection reset) or 0x3FFFFFFF (stream restart); the
  // sender forgets what it holds and starts again at 1.
  void SendReset();
  void SendRestart();
  // One datagram exactly as given (no faults, not kept).
  bool SendRaw(const QByteArray& datagram);
  // One data packet with the given number and type (0 data, 2 DATA_ACK), no faults,
  // not kept.
  bool SendPacket(uint32_t seq, int type, const QByteArray& payload);

  // Reads control packets for up to timeoutMs (until one arrives when stopAtFirst).
  void Service(int timeoutMs, bool stopAtFirst = false);
  // Control packets received so far (the newest 10,000), and clearing them.
  std::vector<SimControlPacket> Received() const { return m_received; }
  void ClearReceived() { m_received.clear(); }
  // Waits until at least n control packets were received.
  bool WaitForControl(size_t n, int timeoutMs = kPatientMs);

  const SimStreamStats& Stats() const { return m_stats; }
  size_t Outstanding() const { return m_sent.size(); }

  // Encoding, for tests that build datagrams by hand.
  static QByteArray DataPacket(uint32_t seq, int type, const QByteArray& payload);
  static QByteArray NakPacket(uint32_t controlSeq, uint32_t first, uint32_t count);
  static QByteArray AckPacket(uint32_t controlSeq, uint32_t acked);
  static uint32_t NextSeq(uint32_t s);

 private:
  struct Held {
    QByteArray bytes;
    int64_t releaseUs;
  };
  struct Sent {
    uint32_t seq;
    QByteArray bytes;
  };
  void Transmit(const QByteArray& bytes);
  void RawSend(const QByteArray& bytes);
  void ReleaseHeld(bool all);
  void HandleControl(const uint8_t* bytes, size_t size);
  void Resend(uint32_t seq);
  void Probe();
  bool Chance(double p);
  int64_t NowUs() const;
  bool Cancelled() const { return m_cancel && m_cancel->load(); }

  int m_socket = -1;
  uint16_t m_port = 0;
  QString m_localAddress;
  uint32_t m_receiverAddress = 0;  // network order
  uint16_t m_receiverPort = 0;
  SimStreamFaults m_faults;
  std::mt19937_64 m_random;
  int m_window = 1024;
  int m_ackEvery = 64;
  int m_probeMs = 2;
  int m_sinceAck = 0;
  uint32_t m_nextSeq = 1;
  uint32_t m_nextControl = 1;
  // The receiver drops everything of a new session until it has packet 1, so a session
  // starts with packet 1 as a DATA_ACK, repeated until it is acknowledged.
  bool m_sessionStarted = false;
  std::deque<Sent> m_sent;
  std::vector<Held> m_held;
  QByteArray m_reorderHeld;
  std::vector<SimControlPacket> m_received;
  SimStreamStats m_stats;
  const std::atomic<bool>* m_cancel = nullptr;
};

}  // namespace zvtest

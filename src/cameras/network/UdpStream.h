#pragma once
// The receiving end of one network camera's reliable UDP image stream.
//
// The camera sends numbered data packets; the stream puts them back in order, asks
// for missing ones with NAK packets, acknowledges when the camera asks (DATA_ACK) and
// hands the ordered payload to its owner through OnStreamEvent and Read. All streams
// share one socket and one receive thread (CUdpTransport); OnStreamEvent runs on that
// thread with the registry mutex held, and Read is meant to be called from it.
//
// A class that overrides OnStreamEvent must call Disconnect() in its own destructor,
// so the receive thread can no longer reach it while its members are torn down.
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "UdpPacket.h"
#include "UdpStreamLog.h"

struct CUdpPacketBuffer;

struct CUdpStreamStats {
  uint32_t packetsSent = 0;      // stays 0: the program sends no data
  uint32_t acksSent = 0;
  uint32_t packetsReceived = 0;
  uint32_t naksReceived = 0;
  uint32_t naksSent = 0;         // packets requested by the NAKs sent (sum of their counts)
  uint32_t nakReplies = 0;       // received packets that were on the NAK list
  uint32_t connectionResets = 0; // NAKs with first number 0 from the camera
};

class CUdpStream {
 public:
  // Socket-style errors of Read.
  static constexpr int kErrorNothingDelivered = 10035;
  static constexpr int kErrorBufferTooSmall = 10040;
  // OnStreamEvent codes.
  static constexpr int kEventData = 0;
  static constexpr int kEventReset = -1;
  static constexpr int kEventRestart = -1234;
  // A data packet more than this many numbers ahead of the last delivered one is taken
  // for a damaged packet: a real gap that wide is far beyond any camera's send window.
  static constexpr uint32_t kMaxAhead = 32766;

  CUdpStream();
  virtual ~CUdpStream();
  CUdpStream(const CUdpStream&) = delete;
  CUdpStream& operator=(const CUdpStream&) = delete;

  // Binds the stream to one camera (IPv4 address text, port, MAC text or empty) and
  // registers it. The first connected stream opens the shared socket on this port. False
  // when the address is not a dotted IPv4 address, is refused by the network policy, the
  // socket cannot be opened or the registry stays busy.
  bool Connect(const QString& address, int port, const QString& mac = QString());
  // Takes the stream out of the registry (waiting as long as it takes), so the receive
  // thread cannot reach it any more. Connect may follow again.
  void Disconnect();

  // Copies delivered payload in order into buffer; the number of bytes copied, or -1
  // with GetLastError() 10035 (nothing delivered) or 10040 (the first packet did not fit:
  // it was cut to length and its rest is lost).
  int Read(void* buffer, int length);
  int GetLastError() const { return m_lastError; }
  CUdpStreamStats GetStats() const;

  // Microseconds the owner measured for an acknowledgement; the next packet traces it.
  void SetAckDelay(uint32_t microseconds) { m_ackDelay.store(microseconds); }

  CUdpStreamLog& Log() { return m_log; }
  QString GetAddress() const { return m_addressText; }
  int GetPort() const { return m_remotePort; }

  // Packets dropped as damaged: cut datagrams, length words beyond the datagram or 1464,
  // control packets shorter than their fixed part, data far beyond the send window.
  uint64_t GetDamagedPackets() const;
  // Packets dropped as copies of packets already held or delivered.
  uint64_t GetDuplicatePackets() const;
  // Numbers on the NAK list now; packets held ahead of a gap; packets ready for Read.
  size_t GetNakCount() const;
  size_t GetWaitingCount() const;
  size_t GetDeliveredCount() const;
  uint32_t GetLastReceived() const;
  uint32_t GetLastDelivered() const;

  // Processes one datagram as received from this stream's camera (the receive thread's
  // path; tests and the fuzz target feed datagrams here directly).
  void ProcessDatagram(const uint8_t* bytes, size_t size);
  // Takes a received buffer (receive thread, registry mutex held); the stream owns it.
  void ProcessPacket(CUdpPacketBuffer* packet);

  // Continues the stream as if every number up to lastDelivered had been received and
  // read (a stream picked up mid-way; tests use it to start near the wrap).
  void StartAt(uint32_t lastDelivered);

  // Where ACK and NAK datagrams go instead of the socket (tests, fuzzing, benchmarks).
  using SendHook = std::function<void(const uint8_t* bytes, size_t size)>;
  void SetSendHook(SendHook hook) { m_sendHook = std::move(hook); }

  // The program-wide UDP debugging switch (the network camera manager's "UDP Debug"):
  // when on, Connect opens the stream's message log window.
  static void SetUdpDebug(bool on);
  static bool GetUdpDebug();
  // Shuts the transport down at program exit even when streams still exist.
  static void ShutdownGigETransport();
  // The remote IPv4 address in network order (the receive thread's look-up key).
  uint32_t RemoteAddressKey() const { return m_remoteAddress; }

 protected:
  // Never called by the stream itself.
  virtual void OnStreamError(int errorCode);
  // 0: delivered payload is waiting (called again while some is and the owner keeps
  // reading); -1: the camera reset the connection; -1234: the camera restarted the
  // stream. After -1 and -1234 the stream has reset all its state.
  virtual void OnStreamEvent(int code);

 private:
  void ResetState(bool withTrace);
  void ProcessData(CUdpPacketBuffer* packet, const CUdpPacket& p);
  void Deliver(CUdpPacketBuffer* packet);
  void MoveWaiting();
  void NotifyDelivered();
  void SendAck(uint32_t seq);
  void SendNak(uint32_t first, uint32_t count);
  void Send(const uint8_t* bytes, size_t size);
  void ReNak();
  void Damaged(const char* what, uint32_t value);
  void ReleaseAll();
  bool InWindow(uint32_t s) const;
  size_t Slot(uint32_t s) const { return s % kRing; }
  void Unregister();

  static constexpr size_t kRing = 32768;

  CUdpStreamLog m_log;
  int m_remotePort = -1;
  QString m_addressText;
  uint32_t m_remoteAddress = 0;  // network order
  int m_lastError = 0;
  uint32_t m_lastReceived = 0;
  uint32_t m_nextControl = 1;
  uint32_t m_lastDelivered = 0;
  uint32_t m_naksAtLastDataAck = 0;
  // NAK list: the missing numbers, by ring slot (0 = none); they always lie between the
  // last delivered and the last received number, in ascending order.
  std::vector<uint32_t> m_nakSlots;
  size_t m_nakCount = 0;
  // Waiting list: packets received ahead of a gap, by ring slot.
  std::vector<CUdpPacketBuffer*> m_waitingSlots;
  size_t m_waitingCount = 0;
  // Delivered list: packets in order, ready for Read.
  CUdpPacketBuffer* m_deliveredHead = nullptr;
  CUdpPacketBuffer* m_deliveredTail = nullptr;
  size_t m_deliveredCount = 0;
  CUdpStreamStats m_stats;
  std::atomic<uint32_t> m_ackDelay{0};  // written by the owner's thread
  uint64_t m_damaged = 0;
  uint64_t m_duplicates = 0;
  bool m_registered = false;
  SendHook m_sendHook;
};

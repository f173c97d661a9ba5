#include "UdpStream.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "UdpTransport.h"
#include "core/DebugOutput.h"
#include "core/DebugTrace.h"
#include "core/NetworkPolicy.h"

namespace {
std::atomic<bool> g_udpDebug{false};

using RegistryLock = std::unique_lock<std::recursive_timed_mutex>;
}  // namespace

void CUdpStream::SetUdpDebug(bool on) { g_udpDebug.store(on); }
bool CUdpStream::GetUdpDebug() { return g_udpDebug.load(); }
void CUdpStream::ShutdownGigETransport() { CUdpTransport::Shutdown(); }

CUdpStream::CUdpStream() : m_nakSlots(kRing, 0), m_waitingSlots(kRing, nullptr) {
  ResetState(false);
  CUdpTransport::StreamCreated();
}

CUdpStream::~CUdpStream() {
  // Never skipped: a stream must not be freed while the receive thread can find it.
  Unregister();
  {
    RegistryLock lock(CUdpTransport::RegistryMutex());
    ReleaseAll();
    ResetState(false);
  }
  CUdpTransport::StreamDestroyed();
}

void CUdpStream::OnStreamError(int) {}
void CUdpStream::OnStreamEvent(int) {}

void CUdpStream::Unregister() {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  if (m_registered) CUdpTransport::RemoveStream(this);
  m_registered = false;
}

void CUdpStream::Disconnect() { Unregister(); }

bool CUdpStream::Connect(const QString& address, int port, const QString& mac) {
  {
    RegistryLock lock(CUdpTransport::RegistryMutex(), std::chrono::milliseconds(1000));
    if (!lock.owns_lock()) {
      ZvTracef(ZV_TRACE_ERROR, "UDP stream %s: registry busy, not connected\n", qPrintable(address));
      return false;
    }
    if (m_registered) CUdpTransport::RemoveStream(this);
    m_registered = false;
    ResetState(false);
  }

  const QString name = QStringLiteral("%1 [%2]").arg(address, mac.isEmpty() ? QStringLiteral("??:??:??:??:??:??") : mac);
  m_log.AddCategories(1);
  if (g_udpDebug.load()) m_log.OpenWindow(name);
  m_log.Printf("Connect: %s:%d\n", qPrintable(address), port);

  in_addr parsed{};
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &parsed) != 1) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream: \"%s\" port %d is not an IPv4 address and port\n", qPrintable(address), port);
    return false;
  }
  if (!ZvNetwork::IsAllowed(address)) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream %s:%d refused: only loopback addresses are allowed (ZV_NETWORK=loopback)\n",
             qPrintable(address), port);
    ZvDebug::Output(QStringLiteral("UDP stream %1:%2: refused: only loopback addresses are allowed "
                                   "(ZV_NETWORK=loopback)\n")
                        .arg(address)
                        .arg(port));
    return false;
  }
  m_addressText = address;
  m_remotePort = port;
  m_remoteAddress = parsed.s_addr;

  if (!CUdpTransport::OpenSocket(port)) return false;

  RegistryLock lock(CUdpTransport::RegistryMutex(), std::chrono::milliseconds(1000));
  if (!lock.owns_lock()) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream %s: registry busy, not connected\n", qPrintable(address));
    return false;
  }
  CUdpTransport::AddStream(this);
  m_registered = true;
  return true;
}

void CUdpStream::ResetState(bool withTrace) {
  if (withTrace) m_log.Printf("UDP Socket Reset()\n");
  m_lastReceived = 0;
  m_nextControl = 1;
  m_lastDelivered = 0;
  m_naksAtLastDataAck = 0;
  ReleaseAll();
}

void CUdpStream::ReleaseAll() {
  if (m_nakCount != 0) std::fill(m_nakSlots.begin(), m_nakSlots.end(), 0u);
  m_nakCount = 0;
  if (m_waitingCount != 0) {
    for (CUdpPacketBuffer*& p : m_waitingSlots) {
      if (p) CUdpTransport::Release(p);
      p = nullptr;
    }
  }
  m_waitingCount = 0;
  while (m_deliveredHead) {
    CUdpPacketBuffer* p = m_deliveredHead;
    m_deliveredHead = p->next;
    CUdpTransport::Release(p);
  }
  m_deliveredTail = nullptr;
  m_deliveredCount = 0;
}

void CUdpStream::StartAt(uint32_t lastDelivered) {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  ResetState(false);
  m_lastDelivered = m_lastReceived = lastDelivered & CUdpPacket::kSeqMask;
}

bool CUdpStream::InWindow(uint32_t s) const {
  // Between the last delivered (excluded) and the last received (included) number.
  return s != 0 && CUdpPacket::After(s, m_lastDelivered) && !CUdpPacket::After(s, m_lastReceived);
}

void CUdpStream::ProcessDatagram(const uint8_t* bytes, size_t size) {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  CUdpPacketBuffer* packet = CUdpTransport::Allocate();
  const size_t n = std::min(size, CUdpPacket::kMaxDatagram);
  if (n > 0) std::memcpy(packet->bytes, bytes, n);
  packet->size = uint32_t(std::min<size_t>(size, UINT32_MAX));
  ProcessPacket(packet);
}

void CUdpStream::Damaged(const char* what, uint32_t value) {
  ++m_damaged;
  m_log.Printf("Damaged packet dropped: %s (%u)\n", what, value);
  // The program trace gets the first one and then one in a thousand.
  if (m_damaged == 1 || m_damaged % 1000 == 0)
    ZvTracef(ZV_TRACE_ERROR, "UDP stream %s: damaged packet dropped: %s (%u); %llu so far\n",
             qPrintable(m_addressText), what, value, static_cast<unsigned long long>(m_damaged));
}

void CUdpStream::ProcessPacket(CUdpPacketBuffer* packet) {
  packet->SetKept(false);
  if (const uint32_t delay = m_ackDelay.exchange(0); delay != 0)
    m_log.Printf("Time to receive ACK: %.2fmS", (double(delay) + 500.0) / 1000.0);
  ++m_stats.packetsReceived;

  CUdpPacket p;
  const CUdpPacket::Parse parse =
      packet->size > CUdpPacket::kMaxDatagram ? CUdpPacket::Parse::TooShort
                                              : CUdpPacket::Read(packet->bytes, packet->size, p);
  if (packet->size > CUdpPacket::kMaxDatagram) {
    Damaged("datagram longer than 1472 bytes", packet->size);
  } else if (parse == CUdpPacket::Parse::TooShort) {
    Damaged("datagram too short", packet->size);
  } else if (parse == CUdpPacket::Parse::BadLength) {
    Damaged("length word beyond the datagram", CUdpPacket::GetWord(packet->bytes + 4));
  } else {
    switch (p.type) {
      case CUdpPacket::Data:
      case CUdpPacket::DataAck:
        packet->seq = p.seq;
        ProcessData(packet, p);
        break;
      case CUdpPacket::Ack:
        // The program has no packets of its own awaiting acknowledgement.
        break;
      case CUdpPacket::Nak:
        if (p.first == CUdpPacket::kResetFirst) {
          m_log.Printf("Connection reset!\n");
          ++m_stats.connectionResets;
          ResetState(true);
          OnStreamEvent(kEventReset);
        } else if (p.first == CUdpPacket::kRestartFirst) {
          ResetState(false);
          OnStreamEvent(kEventRestart);
        } else {
          m_log.Printf("Recd NAK pkt %u - %u\n", p.first, p.first + p.count - 1);
          ++m_stats.naksReceived;
          m_log.Printf("Error: NAK not on sent list");
          m_log.Printf("%d NAKs not in list\n", int(p.count));
        }
        break;
    }
  }
  if (!packet->Kept()) CUdpTransport::Release(packet);
  // Delivered payload is announced once per packet processed.
  NotifyDelivered();
}

void CUdpStream::ProcessData(CUdpPacketBuffer* packet, const CUdpPacket& p) {
  const uint32_t s = p.seq;
  const bool dataAck = p.type == CUdpPacket::DataAck;

  // 1. A packet asked for again.
  if (InWindow(s) && m_nakSlots[Slot(s)] == s) {
    m_nakSlots[Slot(s)] = 0;
    --m_nakCount;
    ++m_stats.nakReplies;
    if (m_naksAtLastDataAck > 0) --m_naksAtLastDataAck;
    if (s == CUdpPacket::Next(m_lastDelivered)) {
      Deliver(packet);
      return;
    }
    CUdpPacketBuffer*& slot = m_waitingSlots[Slot(s)];
    if (slot != nullptr) {
      m_log.Printf("NAK: Duplicate for %u\n", s);
      ++m_duplicates;
      return;
    }
    slot = packet;
    packet->SetKept(true);
    ++m_waitingCount;
    return;
  }

  // 2. Just reset: only number 1 starts the stream again.
  if (m_lastReceived == 0 && s != 1) {
    m_log.Printf("Resynching after connection reset\n");
    return;
  }

  // 3.
  const uint32_t prev = m_lastReceived;
  if (s == 0) m_log.Printf("Bad packet: Sequence is 0\n");

  // 4.
  MoveWaiting();

  // 5. Next in order.
  if (s != 0 && s == CUdpPacket::Next(m_lastDelivered)) {
    m_lastReceived = s;
    if (dataAck) {
      if (m_waitingCount != 0) m_log.Printf("FAILURE: ACKing with Data Waiting Stream list not empty!\n");
      if (m_nakCount != 0) m_log.Printf("FAILURE: ACKing with NAK list not empty!\n");
      SendAck(s);
    }
    Deliver(packet);
    return;
  }

  // 6. Ahead of a gap, or a copy of a packet held already.
  if (s != 0 && CUdpPacket::After(s, m_lastDelivered)) {
    if (CUdpPacket::After(s, m_lastReceived)) {
      if (CUdpPacket::Distance(m_lastDelivered, s) > kMaxAhead) {
        Damaged("sequence number far beyond the send window", s);
        return;
      }
      m_lastReceived = s;
      m_waitingSlots[Slot(s)] = packet;
      packet->SetKept(true);
      ++m_waitingCount;
      const uint32_t firstMissing = CUdpPacket::Next(prev);
      if (firstMissing != s) {
        uint32_t count = 0;
        for (uint32_t n = firstMissing; n != s; n = CUdpPacket::Next(n)) {
          m_nakSlots[Slot(n)] = n;
          ++count;
        }
        m_nakCount += count;
        SendNak(firstMissing, count);
      }
    } else {
      // Every number up to the last received one is held or on the NAK list.
      ++m_duplicates;
      m_log.PrintfCategory(2, "Duplicate packet %u\n", s);
    }
  } else if (s != 0) {
    ++m_duplicates;
    m_log.PrintfCategory(2, "Old packet %u\n", s);
  }

  // 7. The camera asks for an acknowledgement (also when repeating an old packet).
  if (dataAck) {
    if (m_nakCount == 0) {
      if (m_waitingCount != 0) {
        m_log.Printf("DataWaiting not empty\n");
        MoveWaiting();
      }
      SendAck(m_lastReceived);
      m_naksAtLastDataAck = 0;
    } else {
      m_log.Printf("DATA_ACK %u with %u NAK pending.\n", m_lastReceived, unsigned(m_nakCount));
      if (m_naksAtLastDataAck != 0 && m_naksAtLastDataAck == m_nakCount) ReNak();
      m_naksAtLastDataAck = uint32_t(m_nakCount);
    }
  }
}

void CUdpStream::ReNak() {
  uint32_t first = 0;
  for (uint32_t n = CUdpPacket::Next(m_lastDelivered);; n = CUdpPacket::Next(n)) {
    if (m_nakSlots[Slot(n)] == n) {
      first = n;
      break;
    }
    if (n == m_lastReceived) return;
  }
  m_log.Printf("ReNAKing %u packets at %u\n", unsigned(m_nakCount), first);
  // One NAK per run of numbers that follow each other (across the wrap too).
  uint32_t runFirst = 0;
  uint32_t runLength = 0;
  for (uint32_t n = first;; n = CUdpPacket::Next(n)) {
    const bool missing = m_nakSlots[Slot(n)] == n;
    if (missing) {
      if (runLength == 0) runFirst = n;
      ++runLength;
    } else if (runLength != 0) {
      SendNak(runFirst, runLength);
      runLength = 0;
    }
    if (n == m_lastReceived) break;
  }
  if (runLength != 0) SendNak(runFirst, runLength);
}

void CUdpStream::Deliver(CUdpPacketBuffer* packet) {
  m_lastDelivered = packet->seq;
  packet->SetKept(true);
  packet->next = nullptr;
  if (m_deliveredTail)
    m_deliveredTail->next = packet;
  else
    m_deliveredHead = packet;
  m_deliveredTail = packet;
  ++m_deliveredCount;
  MoveWaiting();
  // The owner hears of it once the packet is processed (ProcessPacket's end).
}

void CUdpStream::MoveWaiting() {
  while (m_waitingCount != 0) {
    const uint32_t n = CUdpPacket::Next(m_lastDelivered);
    CUdpPacketBuffer*& slot = m_waitingSlots[Slot(n)];
    if (slot == nullptr || slot->seq != n) return;
    CUdpPacketBuffer* packet = slot;
    slot = nullptr;
    --m_waitingCount;
    m_lastDelivered = n;
    packet->next = nullptr;
    if (m_deliveredTail)
      m_deliveredTail->next = packet;
    else
      m_deliveredHead = packet;
    m_deliveredTail = packet;
    ++m_deliveredCount;
  }
}

void CUdpStream::NotifyDelivered() {
  // Called again while payload waits, but only as long as the owner takes some: an
  // owner that reads nothing would otherwise hold the receive thread for ever.
  while (m_deliveredCount != 0) {
    const size_t before = m_deliveredCount;
    const CUdpPacketBuffer* head = m_deliveredHead;
    OnStreamEvent(kEventData);
    if (m_deliveredCount == before && m_deliveredHead == head) return;
  }
}

int CUdpStream::Read(void* buffer, int length) {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  if (m_deliveredHead == nullptr) {
    m_lastError = kErrorNothingDelivered;
    return -1;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const size_t room = length > 0 ? size_t(length) : 0;
  size_t copied = 0;
  bool firstPacket = true;
  while (m_deliveredHead != nullptr && copied < room) {
    CUdpPacketBuffer* packet = m_deliveredHead;
    const uint32_t payload = CUdpPacket::GetWord(packet->bytes + 4);
    if (payload > room - copied) {
      if (!firstPacket) break;  // stays for the next Read
      // The first packet is cut to the buffer; its rest is lost.
      std::memcpy(out, packet->bytes + CUdpPacket::kDataHeader, room);
      m_deliveredHead = packet->next;
      if (!m_deliveredHead) m_deliveredTail = nullptr;
      --m_deliveredCount;
      CUdpTransport::Release(packet);
      m_lastError = kErrorBufferTooSmall;
      return -1;
    }
    if (payload) std::memcpy(out + copied, packet->bytes + CUdpPacket::kDataHeader, payload);
    copied += payload;
    m_deliveredHead = packet->next;
    if (!m_deliveredHead) m_deliveredTail = nullptr;
    --m_deliveredCount;
    CUdpTransport::Release(packet);
    firstPacket = false;
  }
  return int(copied);
}

void CUdpStream::SendAck(uint32_t seq) {
  uint8_t bytes[CUdpPacket::kAckSize];
  Send(bytes, CUdpPacket::BuildAck(bytes, m_nextControl, seq));
  ++m_stats.acksSent;
}

void CUdpStream::SendNak(uint32_t first, uint32_t count) {
  uint8_t bytes[CUdpPacket::kNakSize];
  Send(bytes, CUdpPacket::BuildNak(bytes, m_nextControl, first, count));
  m_stats.naksSent += count;
}

void CUdpStream::Send(const uint8_t* bytes, size_t size) {
  m_nextControl = CUdpPacket::Next(m_nextControl);
  if (m_sendHook) {
    m_sendHook(bytes, size);
    return;
  }
  // A failed send is not retried: the camera asks again with its next DATA_ACK.
  if (m_remotePort >= 0) CUdpTransport::SendTo(m_remoteAddress, uint16_t(m_remotePort), bytes, size);
}

CUdpStreamStats CUdpStream::GetStats() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_stats;
}

size_t CUdpStream::GetNakCount() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_nakCount;
}

size_t CUdpStream::GetWaitingCount() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_waitingCount;
}

size_t CUdpStream::GetDeliveredCount() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_deliveredCount;
}

uint32_t CUdpStream::GetLastReceived() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_lastReceived;
}

uint32_t CUdpStream::GetLastDelivered() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_lastDelivered;
}

uint64_t CUdpStream::GetDamagedPackets() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_damaged;
}

uint64_t CUdpStream::GetDuplicatePackets() const {
  RegistryLock lock(CUdpTransport::RegistryMutex());
  return m_duplicates;
}

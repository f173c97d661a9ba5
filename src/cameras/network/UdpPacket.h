#pragma once
// Wire format of the network cameras' reliable UDP image stream.
//
// Every packet is one datagram of at most 1472 bytes made of 32-bit little-endian
// words. Word 0 is the header: bits 0-29 the sequence number, bits 30-31 the type.
//   data (0) and DATA_ACK (2): word 1 = payload length, then the payload (<= 1464 bytes)
//   ACK (1):                   word 1 = acknowledged sequence number (8 bytes)
//   NAK (3):                   word 1 = first missing number, word 2 = count (12 bytes)
// Sequence numbers run 1 .. 0x3FFFFFFF and then 1 again; 0 is never a data number.
#include <cstddef>
#include <cstdint>

struct CUdpPacket {
  enum Type : uint32_t { Data = 0, Ack = 1, DataAck = 2, Nak = 3 };

  static constexpr uint32_t kSeqMask = 0x3FFFFFFFu;
  // Numbers in use: 1 .. kSeqMask.
  static constexpr uint32_t kSeqCount = kSeqMask;
  static constexpr size_t kMaxDatagram = 1472;
  static constexpr size_t kDataHeader = 8;
  static constexpr size_t kMaxPayload = kMaxDatagram - kDataHeader;  // 1464
  static constexpr size_t kAckSize = 8;
  static constexpr size_t kNakSize = 12;
  // A NAK from the camera with this first number: the camera reset the connection.
  static constexpr uint32_t kResetFirst = 0;
  // ... with this one: the camera restarts the stream.
  static constexpr uint32_t kRestartFirst = kSeqMask;

  // How a datagram reads.
  enum class Parse { Ok, TooShort, BadLength };

  Type type = Data;
  uint32_t seq = 0;
  // Data and DATA_ACK: the payload inside the datagram.
  const uint8_t* payload = nullptr;
  uint32_t payloadLength = 0;
  // ACK: the acknowledged number in first. NAK: first missing number and count.
  uint32_t first = 0;
  uint32_t count = 0;

  // Reads a datagram. A data packet whose length word exceeds the bytes received (or
  // 1464) is BadLength; one shorter than its type's fixed part is TooShort. Extra bytes
  // after a complete packet are ignored.
  static Parse Read(const uint8_t* datagram, size_t size, CUdpPacket& out);

  // Builders; each returns the datagram's size. out must hold kMaxDatagram bytes.
  static size_t BuildData(uint8_t* out, Type type, uint32_t seq, const uint8_t* payload, size_t length);
  static size_t BuildAck(uint8_t* out, uint32_t controlSeq, uint32_t acked);
  static size_t BuildNak(uint8_t* out, uint32_t controlSeq, uint32_t first, uint32_t count);

  // The number after s: (s + 1) masked to 30 bits, 0 replaced by 1.
  static uint32_t Next(uint32_t s) {
    const uint32_t n = (s + 1) & kSeqMask;
    return n == 0 ? 1 : n;
  }
  // How many Next steps lead from a to b, counted round the ring of 0x3FFFFFFF numbers
  // (0 stands where 0x3FFFFFFF stands: both are followed by 1).
  static uint32_t Distance(uint32_t a, uint32_t b) {
    a &= kSeqMask;
    b &= kSeqMask;
    if (a == 0) a = kSeqCount;
    if (b == 0) b = kSeqCount;
    return uint32_t((uint64_t(b) + kSeqCount - a) % kSeqCount);
  }
  // True when b comes after a within half the ring: the numbers compare across the wrap.
  static bool After(uint32_t b, uint32_t a) {
    const uint32_t d = Distance(a, b);
    return d != 0 && d < kSeqCount / 2;
  }

  static uint32_t GetWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  static void PutWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
  }
  static uint32_t Header(Type type, uint32_t seq) { return (uint32_t(type) << 30) | (seq & kSeqMask); }
};

#include "UdpPacket.h"

#include <cstring>

CUdpPacket::Parse CUdpPacket::Read(const uint8_t* datagram, size_t size, CUdpPacket& out) {
  out = CUdpPacket();
  if (datagram == nullptr || size < 4) return Parse::TooShort;
  const uint32_t header = GetWord(datagram);
  out.type = Type(header >> 30);
  out.seq = header & kSeqMask;
  switch (out.type) {
    case Data:
    case DataAck: {
      if (size < kDataHeader) return Parse::TooShort;
      const uint32_t length = GetWord(datagram + 4);
      // Never read beyond what arrived, nor beyond the largest payload.
      if (length > kMaxPayload || length > size - kDataHeader) return Parse::BadLength;
      out.payloadLength = length;
      out.payload = datagram + kDataHeader;
      return Parse::Ok;
    }
    case Ack:
      if (size < kAckSize) return Parse::TooShort;
      out.first = GetWord(datagram + 4) & kSeqMask;
      return Parse::Ok;
    case Nak:
      if (size < kNakSize) return Parse::TooShort;
      out.first = GetWord(datagram + 4) & kSeqMask;
      out.count = GetWord(datagram + 8);
      return Parse::Ok;
  }
  return Parse::TooShort;
}

size_t CUdpPacket::BuildData(uint8_t* out, Type type, uint32_t seq, const uint8_t* payload, size_t length) {
  if (length > kMaxPayload) length = kMaxPayload;
  PutWord(out, Header(type, seq));
  PutWord(out + 4, uint32_t(length));
  if (length > 0 && payload != nullptr) std::memcpy(out + kDataHeader, payload, length);
  return kDataHeader + length;
}

size_t CUdpPacket::BuildAck(uint8_t* out, uint32_t controlSeq, uint32_t acked) {
  PutWord(out, Header(Ack, controlSeq));
  PutWord(out + 4, acked & kSeqMask);
  return kAckSize;
}

size_t CUdpPacket::BuildNak(uint8_t* out, uint32_t controlSeq, uint32_t first, uint32_t count) {
  PutWord(out, Header(Nak, controlSeq));
  PutWord(out + 4, first & kSeqMask);
  PutWord(out + 8, count);
  return kNakSize;
}

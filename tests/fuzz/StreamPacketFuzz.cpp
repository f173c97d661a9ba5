// Image stream packets: any datagram reads without reaching beyond its bytes, a packet
// that reads gives the same bytes back when built again, and any run of datagrams fed
// to a stream keeps its lists consistent and never delivers more than was sent.
//
// Input: byte 0 picks where the stream starts (fresh or near the wrap), then datagrams,
// each a length byte (times 6, so full-size packets occur) followed by that many bytes.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "cameras/network/UdpPacket.h"
#include "cameras/network/UdpStream.h"

namespace {
class FuzzStream : public CUdpStream {
 public:
  FuzzStream() {
    SetSendHook([](const uint8_t* bytes, size_t size) {
      CUdpPacket p;
      if (CUdpPacket::Read(bytes, size, p) != CUdpPacket::Parse::Ok) zvfuzz::Fail("StreamPacket", "sent an unreadable packet");
      if (p.type != CUdpPacket::Ack && p.type != CUdpPacket::Nak) zvfuzz::Fail("StreamPacket", "sent data");
      if (p.type == CUdpPacket::Nak && (p.count == 0 || p.count > kMaxAhead)) zvfuzz::Fail("StreamPacket", "NAK count out of range");
    });
  }
  ~FuzzStream() override { Disconnect(); }
  size_t delivered = 0;
  uint8_t readSize = 0;

 protected:
  void OnStreamEvent(int code) override {
    if (code != kEventData) return;
    // Reads of every size, short ones included.
    std::vector<uint8_t> buffer(size_t(readSize) * 12);
    const int n = Read(buffer.data(), int(buffer.size()));
    if (n > int(buffer.size())) zvfuzz::Fail("StreamPacket", "read beyond the buffer");
    if (n == -1 && GetLastError() != kErrorBufferTooSmall && GetLastError() != kErrorNothingDelivered)
      zvfuzz::Fail("StreamPacket", "read failed without its error code");
    if (n > 0) delivered += size_t(n);
    readSize = uint8_t(readSize * 7 + 13);
  }
};

void CheckParse(const uint8_t* d, size_t size) {
  CUdpPacket p;
  if (CUdpPacket::Read(d, size, p) != CUdpPacket::Parse::Ok) return;
  uint8_t rebuilt[CUdpPacket::kMaxDatagram];
  size_t n = 0;
  switch (p.type) {
    case CUdpPacket::Data:
    case CUdpPacket::DataAck:
      if (p.payloadLength > CUdpPacket::kMaxPayload || p.payloadLength + CUdpPacket::kDataHeader > size)
        zvfuzz::Fail("StreamPacket", "payload beyond the datagram");
      n = CUdpPacket::BuildData(rebuilt, p.type, p.seq, p.payload, p.payloadLength);
      break;
    case CUdpPacket::Ack:
      n = CUdpPacket::BuildAck(rebuilt, p.seq, p.first);
      // The acknowledged number's top bits are not part of it.
      if (std::memcmp(rebuilt, d, 4) != 0 || CUdpPacket::GetWord(rebuilt + 4) != (CUdpPacket::GetWord(d + 4) & CUdpPacket::kSeqMask))
        zvfuzz::Fail("StreamPacket", "ACK built differently");
      return;
    case CUdpPacket::Nak:
      n = CUdpPacket::BuildNak(rebuilt, p.seq, p.first, p.count);
      if (std::memcmp(rebuilt, d, 4) != 0 || std::memcmp(rebuilt + 8, d + 8, 4) != 0)
        zvfuzz::Fail("StreamPacket", "NAK built differently");
      return;
  }
  if (std::memcmp(rebuilt, d, n) != 0) zvfuzz::Fail("StreamPacket", "data packet built differently");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  CheckParse(data, size);
  if (size == 0) return 0;

  FuzzStream stream;
  const uint8_t start = data[0];
  if (start & 1) stream.StartAt(CUdpPacket::kSeqMask - (start >> 1));
  size_t at = 1;
  size_t payloadSent = 0;
  while (at < size) {
    const size_t want = size_t(data[at]) * 6;
    ++at;
    const size_t length = std::min(want, size - at);
    CheckParse(data + at, length);
    CUdpPacket p;
    if (CUdpPacket::Read(data + at, length, p) == CUdpPacket::Parse::Ok &&
        (p.type == CUdpPacket::Data || p.type == CUdpPacket::DataAck))
      payloadSent += p.payloadLength;
    stream.ProcessDatagram(data + at, length);
    if (stream.GetNakCount() > CUdpStream::kMaxAhead || stream.GetWaitingCount() > CUdpStream::kMaxAhead)
      zvfuzz::Fail("StreamPacket", "lists beyond the window");
    at += length;
  }
  if (stream.delivered > payloadSent) zvfuzz::Fail("StreamPacket", "delivered more than was sent");
  return 0;
}

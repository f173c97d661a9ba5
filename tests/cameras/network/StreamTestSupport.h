#pragma once
// A stream that records what it does: the events it gets, the payload it reads (each
// read's bytes appended) and the ACK and NAK datagrams it sends (through the send hook
// when fed directly, through the socket when connected).
#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

#include "cameras/network/UdpPacket.h"
#include "cameras/network/UdpStream.h"

namespace zvtest {

struct SentControl {
  int type;
  uint32_t controlSeq;
  uint32_t first;
  uint32_t count;
  bool operator==(const SentControl& o) const {
    return type == o.type && controlSeq == o.controlSeq && first == o.first && count == o.count;
  }
};

class RecordingStream : public CUdpStream {
 public:
  // hookSends: keep ACKs and NAKs here instead of sending them.
  explicit RecordingStream(bool hookSends = true) {
    if (hookSends)
      SetSendHook([this](const uint8_t* bytes, size_t size) {
        CUdpPacket p;
        if (CUdpPacket::Read(bytes, size, p) != CUdpPacket::Parse::Ok) return;
        std::lock_guard<std::mutex> l(m_mutex);
        m_sent.push_back({int(p.type), p.seq, p.first, p.count});
      });
  }
  ~RecordingStream() override { Disconnect(); }

  // When off, OnStreamEvent reads nothing.
  std::atomic<bool> autoRead{true};
  std::atomic<int> readSize{65536};

  QByteArray Data() const { std::lock_guard<std::mutex> l(m_mutex); return m_data; }
  std::vector<int> Events() const { std::lock_guard<std::mutex> l(m_mutex); return m_events; }
  std::vector<SentControl> Sent() const { std::lock_guard<std::mutex> l(m_mutex); return m_sent; }
  size_t DataSize() const { std::lock_guard<std::mutex> l(m_mutex); return size_t(m_data.size()); }
  int CountEvents(int code) const {
    std::lock_guard<std::mutex> l(m_mutex);
    int n = 0;
    for (int e : m_events) n += e == code;
    return n;
  }

  void Feed(const QByteArray& datagram) {
    ProcessDatagram(reinterpret_cast<const uint8_t*>(datagram.constData()), size_t(datagram.size()));
  }

 protected:
  void OnStreamEvent(int code) override {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_events.push_back(code);
    }
    if (code != kEventData || !autoRead) return;
    std::vector<char> buffer(size_t(readSize.load()));
    const int n = Read(buffer.data(), int(buffer.size()));
    if (n > 0) {
      std::lock_guard<std::mutex> l(m_mutex);
      m_data.append(buffer.data(), n);
    }
  }

 private:
  mutable std::mutex m_mutex;
  QByteArray m_data;
  std::vector<int> m_events;
  std::vector<SentControl> m_sent;
};

}  // namespace zvtest

#include "SimControllerBase.h"

namespace zvtest {

QByteArray SimControllerBase::Frame::Bytes() const {
  QByteArray b(kFrameSize, '\0');
  for (int i = 0; i < 16; ++i) {
    b[2 * i] = char(words[size_t(i)] >> 8);
    b[2 * i + 1] = char(words[size_t(i)] & 0xFF);
  }
  return b;
}

SimControllerBase::Frame SimControllerBase::Frame::FromBytes(const char* data) {
  Frame f;
  const auto* u = reinterpret_cast<const unsigned char*>(data);
  for (int i = 0; i < 16; ++i) f.words[size_t(i)] = quint16((u[2 * i] << 8) | u[2 * i + 1]);
  return f;
}

SimControllerBase::SimControllerBase(QObject* parent) : QObject(parent) { InstallDefaultResponders(); }

void SimControllerBase::Receive(const QByteArray& bytes) {
  m_pending += bytes;
  int offset = 0;
  while (m_pending.size() - offset >= kFrameSize) {
    const Frame f = Frame::FromBytes(m_pending.constData() + offset);
    offset += kFrameSize;
    m_received.push_back(f);
    m_receivedBytes += kFrameSize;
    emit FrameReceived(f.Id());
    if (m_silent) continue;
    auto it = m_responders.find(f.Id());
    if (it != m_responders.end()) {
      for (const QByteArray& reply : it->second(f)) SendRaw(reply);
    } else if (m_echo) {
      QByteArray reply = MakeFrame(f.Id(), m_tick, 0, 0, {});
      for (int i = 1; i <= 12; ++i) {  // argument words become payload words
        reply[2 * (3 + i)] = char(f.words[size_t(i)] >> 8);
        reply[2 * (3 + i) + 1] = char(f.words[size_t(i)] & 0xFF);
      }
      SendRaw(reply);
    }
  }
  m_pending.remove(0, offset);
}

void SimControllerBase::InstallDefaultResponders() {
  m_responders[0x1000] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1000, m_tick, 0, 0, {int(m_firmware >> 16), int(m_firmware & 0xFFFF)})};
  };
  m_responders[0x1001] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1001, m_tick, 0, 0, {m_jumpers})};
  };
  m_responders[0x1007] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x1007, m_tick, 0, 0, {m_cpld})};
  };
  m_responders[0x1006] = [this](const Frame&) {
    return std::vector<QByteArray>{MakeFrame(0x2000, m_tick, 0, 0, {})};
  };
}

std::vector<int> SimControllerBase::ReceivedIds() const {
  std::vector<int> ids;
  for (const Frame& f : m_received) ids.push_back(f.Id());
  return ids;
}

int SimControllerBase::CountReceived(int id) const {
  int n = 0;
  for (const Frame& f : m_received) n += f.Id() == id;
  return n;
}

QByteArray SimControllerBase::MakeFrame(int id, int tick, int e1, int e2, std::initializer_list<int> payload) {
  Frame f;
  f.words[0] = quint16(id);
  f.words[1] = quint16(tick);
  f.words[2] = quint16(e1);
  f.words[3] = quint16(e2);
  size_t i = 4;
  for (int p : payload) {
    if (i >= 16) break;
    f.words[i++] = quint16(p);
  }
  return f.Bytes();
}

bool SimControllerBase::SendMessage(int id, std::initializer_list<int> payload, int e1, int e2) {
  const QByteArray frame = MakeFrame(id, m_tick, e1, e2, payload);
  m_tick = (m_tick + m_tickStep) & 0xFFFF;
  return SendRaw(frame);
}

}  // namespace zvtest

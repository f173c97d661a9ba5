#pragma once
// A peer that floods whoever connects to it: from a thread of its own (never held up by
// the program's event loop, which a flood must outpace) it writes blocks of bytes as
// fast as the network takes them, until the program closes the connection. Blocks are
// made by a function given the block's number, so that a stream of valid messages can
// number them on. It listens on a loopback address and takes the next connection after
// each close; with flooding off it keeps a connection open and writes nothing.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace zvtest {

class FloodingPeer {
 public:
  using BlockMaker = std::function<QByteArray(uint64_t block)>;

  // address must be a loopback address (127.0.0.0/8).
  FloodingPeer(const QString& address, BlockMaker maker);
  ~FloodingPeer();
  FloodingPeer(const FloodingPeer&) = delete;
  FloodingPeer& operator=(const FloodingPeer&) = delete;

  // Starts listening (port 0: one the system chooses) and the peer's thread.
  bool Listen(uint16_t port = 0);
  uint16_t Port() const { return m_port; }
  void SetFlooding(bool on) { m_flooding = on; }
  // Connections accepted, and closed by the program, so far.
  int Connections() const { return m_connections.load(); }
  int ClosedByProgram() const { return m_closed.load(); }
  uint64_t BytesWritten() const { return m_written.load(); }

 private:
  void Run();
  void Serve(int client);

  QString m_address;
  BlockMaker m_maker;
  int m_listener = -1;
  uint16_t m_port = 0;
  uint64_t m_block = 0;  // the next block's number (the peer's thread only)
  std::atomic<bool> m_flooding{true};
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_closed{0};
  std::atomic<uint64_t> m_written{0};
  std::thread m_thread;
};

}  // namespace zvtest

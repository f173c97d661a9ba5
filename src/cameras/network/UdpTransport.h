#pragma once
// The transport under every image stream of the program: one UDP socket, one receive
// thread, the registry of connected streams and the pool of packet buffers. Started
// with the first stream, shut down with the last one or at program exit.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CUdpStream;

// One datagram as received or built. Bytes 0-1471 hold the datagram; byte 1472 is the
// kept flag (set while a list of a stream holds the buffer).
struct CUdpPacketBuffer {
  static constexpr size_t kBytes = 1476;
  static constexpr size_t kKeptFlag = 1472;
  uint8_t bytes[kBytes];
  uint32_t size = 0;  // bytes received (may exceed 1472 for a cut datagram)
  uint32_t seq = 0;   // sequence number once parsed
  CUdpPacketBuffer* next = nullptr;
  bool Kept() const { return bytes[kKeptFlag] != 0; }
  void SetKept(bool kept) { bytes[kKeptFlag] = kept ? 1 : 0; }
};

class CUdpTransport {
 public:
  // The registry mutex: guards the stream list and every stream's lists. It lives as long
  // as the process so a stream outliving the transport still has a lock to take.
  static std::recursive_timed_mutex& RegistryMutex();

  // A buffer from the pool (a new block when the pool is empty); the kept flag cleared.
  static CUdpPacketBuffer* Allocate();
  // Back to the pool (freed when the transport is gone).
  static void Release(CUdpPacketBuffer* buffer);

  // A stream is made / destroyed: the first starts the transport, the last shuts it down.
  static void StreamCreated();
  static void StreamDestroyed();

  // Opens the shared socket on the port when it is not open yet and starts the receive
  // thread. True when the socket is open (whatever port it was opened on).
  static bool OpenSocket(int port);
  // Registers / unregisters a stream (registry mutex taken by the caller).
  static void AddStream(CUdpStream* stream);
  static void RemoveStream(CUdpStream* stream);
  // Sends one datagram to an IPv4 address (network order) and port; false on failure.
  static bool SendTo(uint32_t addressNetworkOrder, uint16_t port, const uint8_t* bytes, size_t size);

  // Shuts the transport down even when streams exist: joins the receive thread, closes
  // the socket and frees the pool. Later calls do nothing.
  static void Shutdown();

  // Observations for tests and benchmarks.
  static bool IsStarted();
  static bool IsSocketOpen();
  static int LocalPort();
  static uint64_t DroppedUnknownSender();
  static uint64_t DroppedRegistryBusy();
  static size_t PoolFreeCount();
  static size_t PoolBlockCount();
};

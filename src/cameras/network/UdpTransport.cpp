#include "UdpTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "UdpStream.h"
#include "core/DebugTrace.h"
#include "core/NetworkPolicy.h"

namespace {
constexpr int kReceiveBufferBytes = 0x200000;

// The pool of packet buffers: a free list that never shrinks while the transport lives.
struct Pool {
  std::mutex mutex;
  CUdpPacketBuffer* free = nullptr;
  size_t freeCount = 0;
  size_t blocks = 0;  // blocks made and not freed
};

struct Layer {
  bool started = false;
  int socket = -1;
  int port = -1;
  int wake = -1;  // eventfd that stops the receive thread
  std::thread thread;
  std::atomic<bool> stop{false};
  std::vector<CUdpStream*> streams;
  std::atomic<uint64_t> unknownSender{0};
  std::atomic<uint64_t> registryBusy{0};

  // At process exit without a shut-down (a stream left alive): the receive thread is
  // stopped and joined, never left running into freed statics.
  ~Layer() {
    if (!thread.joinable()) return;
    stop.store(true);
    const uint64_t one = 1;
    if (wake >= 0 && write(wake, &one, sizeof one) < 0) { /* the thread also sees the flag */ }
    thread.join();
    if (socket >= 0) ::close(socket);
    if (wake >= 0) ::close(wake);
  }
};

std::recursive_timed_mutex g_registry;
// Guards the layer's start and shut-down (socket, thread) against each other.
std::mutex g_lifecycle;
Pool g_pool;
Layer g_layer;
std::atomic<int> g_streamCount{0};

void FreePool() {
  std::lock_guard<std::mutex> l(g_pool.mutex);
  while (g_pool.free) {
    CUdpPacketBuffer* b = g_pool.free;
    g_pool.free = b->next;
    delete b;
    --g_pool.blocks;
  }
  g_pool.freeCount = 0;
}

void RaiseThreadPriority() {
  // Above normal where the system permits it; otherwise the thread runs as it is.
  const pid_t tid = pid_t(syscall(SYS_gettid));
  for (int nice = -5; nice < 0; ++nice)
    if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) return;
}

void ReceiveThread(int sock, int wake) {
  RaiseThreadPriority();
  pollfd fds[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
  CUdpPacketBuffer* buffer = nullptr;
  for (;;) {
    const int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      ZvTracef(ZV_TRACE_ERROR, "UDP stream receive thread: poll failed (%s)\n", std::strerror(errno));
      break;
    }
    if (g_layer.stop.load() || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLNVAL) != 0) {
      ZvTracef(ZV_TRACE_ERROR, "UDP stream receive thread: the socket is gone\n");
      break;
    }
    if ((fds[0].revents & POLLERR) != 0) {
      // A pending socket error (an ICMP report of an earlier send) is read and forgotten.
      int error = 0;
      socklen_t errorLength = sizeof error;
      getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &errorLength);
    }
    // Drain the socket completely.
    while (!g_layer.stop.load()) {
      if (buffer == nullptr) buffer = CUdpTransport::Allocate();
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(sock, buffer->bytes, CUdpPacket::kMaxDatagram, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n < 0) {
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        break;  // nothing left (or an error the next poll shows)
      }
      buffer->size = uint32_t(n);  // MSG_TRUNC: the datagram's real length
      std::unique_lock<std::recursive_timed_mutex> lock(g_registry, std::chrono::milliseconds(10));
      if (!lock.owns_lock()) {
        ++g_layer.registryBusy;
        continue;  // dropped; the buffer is reused
      }
      CUdpStream* target = nullptr;
      for (CUdpStream* s : g_layer.streams)
        if (s->RemoteAddressKey() == from.sin_addr.s_addr) {
          target = s;
          break;
        }
      if (target == nullptr) {
        ++g_layer.unknownSender;
        continue;
      }
      CUdpPacketBuffer* handed = buffer;
      buffer = nullptr;
      target->ProcessPacket(handed);
    }
  }
  if (buffer) CUdpTransport::Release(buffer);
}
}  // namespace

std::recursive_timed_mutex& CUdpTransport::RegistryMutex() { return g_registry; }

CUdpPacketBuffer* CUdpTransport::Allocate() {
  {
    std::lock_guard<std::mutex> l(g_pool.mutex);
    if (g_pool.free) {
      CUdpPacketBuffer* b = g_pool.free;
      g_pool.free = b->next;
      --g_pool.freeCount;
      b->next = nullptr;
      b->SetKept(false);
      return b;
    }
    ++g_pool.blocks;
  }
  auto* b = new CUdpPacketBuffer;
  b->SetKept(false);
  return b;
}

void CUdpTransport::Release(CUdpPacketBuffer* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> l(g_pool.mutex);
  if (!g_layer.started) {
    // The transport is gone: nothing keeps buffers any more.
    delete buffer;
    --g_pool.blocks;
    return;
  }
  buffer->next = g_pool.free;
  g_pool.free = buffer;
  ++g_pool.freeCount;
}

void CUdpTransport::StreamCreated() {
  g_streamCount.fetch_add(1);
  std::lock_guard<std::mutex> life(g_lifecycle);
  std::lock_guard<std::mutex> l(g_pool.mutex);
  g_layer.started = true;
}

void CUdpTransport::StreamDestroyed() {
  if (g_streamCount.fetch_sub(1) == 1) Shutdown();
}

bool CUdpTransport::OpenSocket(int port) {
  std::lock_guard<std::mutex> life(g_lifecycle);
  if (g_layer.socket >= 0) return true;
  const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream: cannot create the socket (%s)\n", std::strerror(errno));
    return false;
  }
  int size = kReceiveBufferBytes;
  setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(uint16_t(port));
  // Under the loopback-only policy the stream listens on loopback only.
  local.sin_addr.s_addr = htonl(ZvNetwork::LoopbackOnly() ? INADDR_LOOPBACK : INADDR_ANY);
  if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream: cannot bind port %d (%s)\n", port, std::strerror(errno));
    ::close(sock);
    return false;
  }
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ZvTracef(ZV_TRACE_ERROR, "UDP stream: cannot create the stop event (%s)\n", std::strerror(errno));
    ::close(sock);
    return false;
  }
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  {
    std::lock_guard<std::mutex> l(g_pool.mutex);
    g_layer.started = true;
  }
  {
    std::lock_guard<std::recursive_timed_mutex> lock(g_registry);
    g_layer.socket = sock;
    g_layer.port = ntohs(bound.sin_port);
    g_layer.wake = wake;
  }
  g_layer.stop.store(false);
  g_layer.thread = std::thread(ReceiveThread, sock, wake);
  return true;
}

void CUdpTransport::AddStream(CUdpStream* stream) {
  if (std::find(g_layer.streams.begin(), g_layer.streams.end(), stream) == g_layer.streams.end())
    g_layer.streams.push_back(stream);
}

void CUdpTransport::RemoveStream(CUdpStream* stream) {
  g_layer.streams.erase(std::remove(g_layer.streams.begin(), g_layer.streams.end(), stream), g_layer.streams.end());
}

bool CUdpTransport::SendTo(uint32_t addressNetworkOrder, uint16_t port, const uint8_t* bytes, size_t size) {
  std::lock_guard<std::recursive_timed_mutex> lock(g_registry);
  const int sock = g_layer.socket;
  if (sock < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = addressNetworkOrder;
  return sendto(sock, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         ssize_t(size);
}

void CUdpTransport::Shutdown() {
  std::lock_guard<std::mutex> life(g_lifecycle);
  {
    std::unique_lock<std::recursive_timed_mutex> lock(g_registry, std::chrono::milliseconds(10000));
    if (!lock.owns_lock()) {
      ZvTracef(ZV_TRACE_ERROR, "UDP stream: transport busy, not shut down\n");
      return;
    }
    g_layer.streams.clear();
    g_layer.stop.store(true);
    if (g_layer.wake >= 0) {
      const uint64_t one = 1;
      if (write(g_layer.wake, &one, sizeof one) < 0) { /* the stop flag is seen at the next datagram */ }
    }
  }
  // Joined, not polled: the thread must be gone before its socket and buffers are.
  if (g_layer.thread.joinable()) {
    if (g_layer.thread.get_id() == std::this_thread::get_id())
      g_layer.thread.detach();
    else
      g_layer.thread.join();
  }
  {
    // Senders (streams answering a packet) hold the registry mutex.
    std::lock_guard<std::recursive_timed_mutex> lock(g_registry);
    if (g_layer.socket >= 0) ::close(g_layer.socket);
    if (g_layer.wake >= 0) ::close(g_layer.wake);
    g_layer.socket = -1;
    g_layer.wake = -1;
    g_layer.port = -1;
  }
  {
    std::lock_guard<std::mutex> l(g_pool.mutex);
    g_layer.started = false;
  }
  FreePool();
}

bool CUdpTransport::IsStarted() {
  std::lock_guard<std::mutex> l(g_pool.mutex);
  return g_layer.started;
}
bool CUdpTransport::IsSocketOpen() {
  std::lock_guard<std::mutex> life(g_lifecycle);
  return g_layer.socket >= 0;
}
int CUdpTransport::LocalPort() {
  std::lock_guard<std::mutex> life(g_lifecycle);
  return g_layer.port;
}
uint64_t CUdpTransport::DroppedUnknownSender() { return g_layer.unknownSender.load(); }
uint64_t CUdpTransport::DroppedRegistryBusy() { return g_layer.registryBusy.load(); }
size_t CUdpTransport::PoolFreeCount() {
  std::lock_guard<std::mutex> l(g_pool.mutex);
  return g_pool.freeCount;
}
size_t CUdpTransport::PoolBlockCount() {
  std::lock_guard<std::mutex> l(g_pool.mutex);
  return g_pool.blocks;
}

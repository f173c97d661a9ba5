// Image stream throughput: 2K line-scan data (2048-byte lines) sent by the simulated
// camera sender over loopback through the reliable UDP stream, with 0 %, 1 % and 5 % of
// the data packets dropped on the way (seeded). Prints the rate in MB/s, lines lost or
// damaged, and the NAK load (NAK datagrams and packets they asked for, per second).
//
//   udp_stream_bench [lines] [seed]     (default 200000 lines = 410 MB per run)
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cameras/network/UdpStream.h"
#include "cameras/network/UdpTransport.h"
#include "peers/SimStreamSender.h"

namespace {
constexpr int kLineBytes = 2048;

void FillLine(uint8_t* line, uint32_t number) {
  std::memcpy(line, &number, 4);
  for (int i = 4; i < kLineBytes; ++i) line[i] = uint8_t(number * 13 + i);
}

// Takes lines out of the stream on its receive thread and checks each one.
class LineReceiver : public CUdpStream {
 public:
  ~LineReceiver() override { Disconnect(); }
  std::atomic<uint32_t> linesGood{0};
  std::atomic<uint32_t> linesBad{0};
  std::atomic<uint32_t> linesSeen{0};

 protected:
  void OnStreamEvent(int code) override {
    if (code != kEventData) {
      m_have = 0;
      return;
    }
    const int n = Read(m_line + m_have, kLineBytes - m_have);
    if (n <= 0) return;
    m_have += n;
    if (m_have < kLineBytes) return;
    m_have = 0;
    uint32_t number;
    std::memcpy(&number, m_line, 4);
    FillLine(m_expected, m_next);
    if (number == m_next && std::memcmp(m_line, m_expected, kLineBytes) == 0)
      ++linesGood;
    else
      ++linesBad;
    m_next = number + 1;
    ++linesSeen;
  }

 private:
  uint8_t m_line[kLineBytes];
  uint8_t m_expected[kLineBytes];
  int m_have = 0;
  uint32_t m_next = 0;
};

bool Connect(LineReceiver& stream, zvtest::SimStreamSender& sim) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!sim.Open(QStringLiteral("127.0.0.2"), 0, QStringLiteral("127.0.0.1"))) continue;
    if (stream.Connect(QStringLiteral("127.0.0.2"), sim.Port(), QStringLiteral("02:00:00:00:00:18"))) return true;
  }
  return false;
}

void Run(double loss, uint32_t lines, uint64_t seed) {
  LineReceiver stream;
  zvtest::SimStreamSender sim;
  if (!Connect(stream, sim)) {
    std::printf("loss %4.1f %%: cannot open the loopback sockets\n", loss * 100);
    return;
  }
  zvtest::SimStreamFaults faults;
  faults.drop = loss;
  faults.seed = seed;
  sim.SetFaults(faults);
  sim.SetWindow(1024);
  sim.SetAckEvery(64);
  sim.SetProbeMs(1);

  std::vector<uint8_t> line(kLineBytes);
  const auto start = std::chrono::steady_clock::now();
  bool sent = true;
  for (uint32_t i = 0; i < lines && sent; ++i) {
    FillLine(line.data(), i);
    sent = sim.Send(line.data(), line.size(), 10000);
  }
  const bool flushed = sent && sim.Flush(10000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stream.linesSeen.load() < lines && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const CUdpStreamStats stats = stream.GetStats();
  const uint32_t good = stream.linesGood.load();
  const double mb = double(good) * kLineBytes / 1e6;
  std::printf(
      "loss %4.1f %%: %7.1f MB/s  %u lines in %.2f s, lost or damaged %u, NAK datagrams %.0f/s, packets asked "
      "again %.0f/s (%u), sender resent %llu, dropped %llu%s\n",
      loss * 100, mb / seconds, good, seconds, lines - good, double(sim.Stats().naksReceived) / seconds,
      double(stats.naksSent) / seconds, stats.naksSent, static_cast<unsigned long long>(sim.Stats().resent),
      static_cast<unsigned long long>(sim.Stats().dropped), flushed ? "" : "  (NOT ALL ACKNOWLEDGED)");
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  const uint32_t lines = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 200000u;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::printf("2K line-scan stream over loopback: %u lines of %d bytes per run, seed %llu\n", lines, kLineBytes,
              static_cast<unsigned long long>(seed));
  for (double loss : {0.0, 0.01, 0.05}) Run(loss, lines, seed);
  return 0;
}

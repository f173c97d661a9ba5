// The tool's time-out is the line's budget: a read, hit or miss, must end by it also while
// the machine is busy. The machine is loaded with spinning threads while the readers search
// a picture without a code to the end of their time-out. The bound is generous against the
// scheduler (a thread on a loaded machine can wait some milliseconds for a processor) but
// far below what a library pass in progress at the deadline adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BarcodeTestUtil.h"

using namespace zvtest;

namespace {

// Spinning threads on half the processors, for as long as the object lives.
class MachineLoad {
 public:
  MachineLoad() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency() / 2);
    for (unsigned i = 0; i < n; ++i)
      m_threads.emplace_back([this] {
        volatile unsigned long x = 0;
        while (!m_stop.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~MachineLoad() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

double ElapsedMs(CProBarcode& reader, const CProImage& img) {
  const auto t0 = std::chrono::steady_clock::now();
  reader.Execute(img);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// A large, busy picture: one library pass over it takes far longer than the time-out, so
// a reader that lets a pass run to its end overshoots by tens of milliseconds.
TEST(BarcodeTimeout, ReadsEndByTheTimeOutOnALoadedMachine) {
  constexpr float kTimeout = 10.f;
  constexpr double kSchedulerMargin = 15.0;
  cv::Mat busy(2000, 2400, CV_8UC1);
  cv::RNG rng(21);
  rng.fill(busy, cv::RNG::UNIFORM, 150, 230);
  for (int i = 0; i < 3000; ++i) {
    const cv::Point p(rng.uniform(0, busy.cols), rng.uniform(0, busy.rows));
    cv::rectangle(busy, cv::Rect(p, cv::Size(rng.uniform(2, 12), rng.uniform(2, 40))), cv::Scalar(rng.uniform(20, 90)),
                  cv::FILLED);
  }
  CProImage img;
  img.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, busy.data);
  std::vector<double> matrixMs, linearMs;
  {
    MachineLoad load;
    for (int run = 0; run < 5; ++run) {
      CProBarcodeMatrix m;
      m.SetTimeoutEnabled(true);
      m.SetTimeout(kTimeout);
      m.SetAutoLightDark(true);
      matrixMs.push_back(ElapsedMs(m, img));
      CProBarcodeLinear l;
      l.SetType(PRO_LINEAR_CODE128 | PRO_LINEAR_EAN13 | PRO_LINEAR_PLANET | PRO_LINEAR_IMB);
      l.SetTimeoutEnabled(true);
      l.SetTimeout(kTimeout);
      l.SetAutoOrientation(true);
      l.SetAutoLightDark(true);
      linearMs.push_back(ElapsedMs(l, img));
    }
  }
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (double ms : v) s += std::to_string(int(ms + 0.5)) + " ";
    return s;
  };
  // The median of five runs: one run held up by the scheduler does not decide the outcome.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  EXPECT_LE(median(matrixMs), kTimeout + kSchedulerMargin) << list(matrixMs);
  EXPECT_LE(median(linearMs), kTimeout + kSchedulerMargin) << list(linearMs);
}

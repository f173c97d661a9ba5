// The tool's time-out is the line's budget: a read, hit or miss, must end by it also while
// the machine is busy. The machine is loaded with spinning threads while the readers search
// a picture without a code to the end of their time-out.
//
// What is measured per read is the time past the deadline that the calling thread did not
// spend waiting for a processor (the kernel's run-queue wait of the thread): a scheduler
// that holds the caller off the processor on a loaded machine is outside the reader, while
// a library pass let run to its end after the deadline (on the caller's thread, or on a
// worker the caller waits for) is not taken off and overshoots by tens of milliseconds.
// The median over many reads keeps a rare stall of the whole machine from deciding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "BarcodeTestUtil.h"
#include "support/SchedulerStats.h"

using namespace zvtest;

namespace {

// The thread sanitizer slows every instrumented step (thread start, copies, our own
// decoders) many times over: its builds check the searches' memory and hand-off, not the
// time bound.
#ifdef __SANITIZE_THREAD__
constexpr bool kTimedBuild = false;
#else
constexpr bool kTimedBuild = true;
#endif

// Spinning threads on half the processors (at least two), for as long as the object lives.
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

using zvtest::RunQueueMs;

struct ReadTime {
  double elapsedMs = 0;  // wall time of the call
  double waitMs = 0;     // of it, the caller's wait for a processor
  double cpuMs = 0;      // the caller's own processor time in the call
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

ReadTime TimeRead(CProBarcode& reader, const CProImage& img) {
  ReadTime t;
  const double w0 = RunQueueMs();
  const double c0 = ThreadCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  reader.Execute(img);
  t.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  t.cpuMs = ThreadCpuMs() - c0;
  t.waitMs = std::max(0.0, RunQueueMs() - w0);
  return t;
}

// A large, busy picture: one library pass over it takes far longer than the time-out.
cv::Mat BusyPicture() {
  cv::Mat busy(2000, 2400, CV_8UC1);
  cv::RNG rng(21);
  rng.fill(busy, cv::RNG::UNIFORM, 150, 230);
  for (int i = 0; i < 3000; ++i) {
    const cv::Point p(rng.uniform(0, busy.cols), rng.uniform(0, busy.rows));
    cv::rectangle(busy, cv::Rect(p, cv::Size(rng.uniform(2, 12), rng.uniform(2, 40))), cv::Scalar(rng.uniform(20, 90)),
                  cv::FILLED);
  }
  return busy;
}

std::unique_ptr<CProBarcode> MakeReader(bool matrix, float timeoutMs) {
  std::unique_ptr<CProBarcode> r;
  if (matrix) {
    auto m = std::make_unique<CProBarcodeMatrix>();
    r = std::move(m);
  } else {
    auto l = std::make_unique<CProBarcodeLinear>();
    l->SetType(PRO_LINEAR_CODE128 | PRO_LINEAR_EAN13 | PRO_LINEAR_PLANET | PRO_LINEAR_IMB);
    l->SetAutoOrientation(true);
    r = std::move(l);
  }
  r->SetTimeoutEnabled(true);
  r->SetTimeout(timeoutMs);
  r->SetAutoLightDark(true);
  return r;
}

}  // namespace

TEST(BarcodeTimeout, ReadsEndByTheTimeOutOnALoadedMachine) {
  // The product's bound is the time-out + 2 ms; 3 ms more for a CI machine whose clock
  // wake-ups themselves run late. A pass over the whole picture adds tens of milliseconds.
  constexpr double kAllowedOvershoot = 5.0;
  constexpr int kRuns = 15;
  const cv::Mat busy = BusyPicture();
  struct Case {
    bool matrix;
    const char* what;
    cv::Rect region;
    float timeoutMs;
  };
  // A camera frame's worth of the picture is small enough for a quick library pass on the
  // calling thread with a usual time-out, but the linear pass over it takes several
  // milliseconds: with a time-out shorter than that the caller must not run it.
  const cv::Rect whole(0, 0, busy.cols, busy.rows), frame(300, 200, 640, 480);
  const Case cases[] = {
      {true, "Data Matrix, whole picture, 10 ms", whole, 10.f},
      {false, "linear, whole picture, 10 ms", whole, 10.f},
      {true, "Data Matrix, 640 x 480 region, 2 ms", frame, 2.f},
      {false, "linear, 640 x 480 region, 2 ms", frame, 2.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProImage img;
    img.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, busy.data);
    img.SetRoi(CProRect(c.region.x, c.region.y, c.region.width, c.region.height));
    std::vector<double> overshoot, cpu;
    std::string list;
    {
      MachineLoad load;
      for (int run = 0; run < kRuns; ++run) {
        auto reader = MakeReader(c.matrix, c.timeoutMs);
        const ReadTime t = TimeRead(*reader, img);
        EXPECT_EQ(reader->GetResultBuffer(), nullptr);
        overshoot.push_back(t.elapsedMs - t.waitMs - c.timeoutMs);
        cpu.push_back(t.cpuMs);
        list += std::to_string(int(t.elapsedMs + 0.5)) + "/" + std::to_string(int(t.waitMs + 0.5)) + "/" +
                std::to_string(int(t.cpuMs + 0.5)) + " ";
      }
    }
    std::sort(overshoot.begin(), overshoot.end());
    std::sort(cpu.begin(), cpu.end());
    if (kTimedBuild) {
      EXPECT_LE(overshoot[overshoot.size() / 2], kAllowedOvershoot) << "elapsed/run-queue/processor ms: " << list;
      // What the calling thread computes itself cannot be cut short at the deadline: its own
      // processor time must stay within the time-out however slow or busy the machine (a
      // library pass run there takes several times this one's).
      EXPECT_LE(cpu[cpu.size() / 2], c.timeoutMs) << "elapsed/run-queue/processor ms: " << list;
    }
    // Abandoned searches end at their next step check, not at the end of their whole search.
    EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(20)));
  }
}

// The picture may be freed or reused as soon as a timed read returns, while the search it
// abandoned still runs: the search works on its own copy (run under the address and thread
// sanitizers, a search reading the caller's pixels is reported). A later read of the same
// object is not disturbed by the abandoned one's result.
TEST(BarcodeTimeout, AbandonedSearchesDoNotTouchTheCallersPixels) {
  const cv::Mat busy = BusyPicture();
  for (const bool matrix : {true, false}) {
    SCOPED_TRACE(matrix ? "Data Matrix" : "linear");
    auto reader = MakeReader(matrix, 3.f);
    for (int run = 0; run < 3; ++run) {
      std::vector<unsigned char> pixels(busy.data, busy.data + busy.total());
      CProImage img;
      img.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, pixels.data());
      EXPECT_FALSE(reader->Execute(img));
      std::memset(pixels.data(), 0, pixels.size());  // reused at once...
      pixels = std::vector<unsigned char>();          // ...and freed
    }
    // The same object then reads a clear symbol with a time-out long enough for it.
    SymbolRenderOptions o;
    o.symbology = matrix ? BARCODE_DATAMATRIX : BARCODE_CODE128;
    o.text = "ZV-21-TIMEOUT";
    o.moduleSize = matrix ? 4.0 : 2.0;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage clear = ViewSearchRect(r);
    reader->SetTimeout(2000.f);
    ASSERT_TRUE(reader->Execute(clear));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-21-TIMEOUT");
    EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(20)));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-21-TIMEOUT");
  }
}

// Readers on several threads share the threads that run the searches: while searches they
// abandoned still run (a kept thread is busy with one until its next step check), each
// reader gets the result of its own search and never another reader's. The Planet readers' symbols are read only by the worker (no library pass reads
// them on the caller); the Data Matrix readers' by the caller's quick pass.
TEST(BarcodeTimeout, ReadersOnSeveralThreadsGetTheirOwnResults) {
  const cv::Mat busy = BusyPicture();
  constexpr int kReaders = 6;
  constexpr int kRounds = 4;
  std::vector<RenderedSymbol> symbols(kReaders);
  std::vector<std::string> texts(kReaders);
  for (int i = 0; i < kReaders; ++i) {
    const bool matrix = i % 2 == 1;
    SymbolRenderOptions o;
    o.symbology = matrix ? BARCODE_DATAMATRIX : BARCODE_PLANET;
    texts[size_t(i)] = matrix ? "ZV-LABEL-" + std::to_string(i) : "4711080815" + std::to_string(i);
    o.text = texts[size_t(i)];
    o.moduleSize = matrix ? 4.0 : 3.0;
    o.centre = cv::Point2f(300.f + 10.f * float(i), 240.f);
    ASSERT_TRUE(RenderSymbol(o, symbols[size_t(i)])) << symbols[size_t(i)].error;
  }
  std::vector<std::string> faults(kReaders);
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i)
    threads.emplace_back([&, i] {
      auto reader = MakeReader(i % 2 == 1, 3.f);
      CProImage busyView;
      busyView.Set(busy.cols, busy.rows, PRO_FORMAT_GREY8, nullptr, busy.data);
      busyView.SetRoi(CProRect(0, 0, 1200, 900));
      CProImage clear = ViewSearchRect(symbols[size_t(i)]);
      for (int round = 0; round < kRounds; ++round) {
        reader->SetTimeout(3.f);
        for (int k = 0; k < 3; ++k)
          if (reader->Execute(busyView)) faults[size_t(i)] += "read a code in the busy picture; ";
        reader->SetTimeout(2000.f);
        const bool ok = reader->Execute(clear);
        const char* text = reader->GetResultBuffer();
        if (!ok || !text || texts[size_t(i)] != text)
          faults[size_t(i)] += "round " + std::to_string(round) + " read " + (text ? text : "nothing") + "; ";
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(faults[size_t(i)], "") << "reader " << i << " of " << texts[size_t(i)];
  EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(20)));
}

// A time-out of a millisecond or two still leaves the caller time before its wake-up: a
// small, clear symbol is read by the quick pass on the caller's thread (a wake-up a whole
// millisecond before the deadline would leave none, and every read would fail).
TEST(BarcodeTimeout, AVeryShortTimeOutStillReadsASmallClearSymbol) {
  SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = "ZV-1MS";
  o.moduleSize = 3.0;
  o.searchMargin = 0.2;
  RenderedSymbol r;
  ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
  CProImage clear = ViewSearchRect(r);
  for (const float timeoutMs : {1.f, 2.f}) {
    SCOPED_TRACE(timeoutMs);
    auto reader = MakeReader(true, timeoutMs);
    ASSERT_TRUE(reader->Execute(clear));
    EXPECT_STREQ(reader->GetResultBuffer(), "ZV-1MS");
  }
}

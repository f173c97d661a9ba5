#include "ProBarcode.h"

#include <opencv2/imgproc.hpp>

#include "core/DebugOutput.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
constexpr int kAdaptiveOffset = 5;  // grey levels below the local mean that count as dark
// How long before the deadline a timed read's caller is woken to return. A sleeping thread
// woken on a loaded machine usually runs within a millisecond; the rest of the budget over
// the time-out covers the rarer longer waits for a processor.
constexpr long kWakeMarginUs = 1000;
// Largest region whose quick first step runs on the calling thread (a library pass over a
// whole camera frame of this size takes a few milliseconds on an idle machine); a clear
// symbol is then read without the cost of starting a worker.
constexpr int kQuickPixels = 640 * 480;
// Part of the time before the caller's wake-up that the quick step's worst case may take on
// the calling thread; the rest is left to the worker and to error in the estimate.
constexpr double kQuickShare = 0.5;
// Share of the region one grey class must hold to be taken for the code's ground when the
// first polarity is chosen. A code alone is about half of each class; the search rectangles
// drawn around codes (text printed over them included) hold mostly three quarters ground or
// more, some only half: those are left to the edge.
constexpr double kGroundShare = 0.65;

// Searches abandoned at their deadline that are still running. At program end the
// libraries' own globals must outlive them: the counter's destructor waits (briefly, each
// search stops at its next step check) for them to end. A timed read's caller counts its
// search without taking the lock: a worker held off the processor while holding it would
// hold up the caller. Only the search that brings the count to zero takes it, to wake the
// waiters.
class RunningSearches {
 public:
  ~RunningSearches() { WaitForNone(std::chrono::seconds(2)); }
  bool WaitForNone(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, limit, [&] { return m_count.load(std::memory_order_acquire) == 0; });
  }
  void Started() { m_count.fetch_add(1, std::memory_order_relaxed); }
  void Ended() {
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // A waiter checks the count while holding the lock: taking it here before waking means
    // the wake-up cannot fall between its check and its sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::atomic<int> m_count{0};
};
RunningSearches g_running;

// A thread that hands searches to workers waits, as it ends, for every search abandoned at
// its deadline to end. The thread that ends the program runs this before a single static
// object is destroyed (a thread's own objects go first), so an abandoned search never
// works on a table of the decoders, or of this program, that the program's end has
// already destroyed. Reader threads ended before the program ends wait the same way.
struct WaitForSearchesAtThreadEnd {
  ~WaitForSearchesAtThreadEnd() { g_running.WaitForNone(std::chrono::seconds(30)); }
};
thread_local WaitForSearchesAtThreadEnd t_waitAtThreadEnd;

// A clock a test set in place of the steady clock (null: the steady clock).
std::atomic<CProBarcode::ClockFunction> g_clock{nullptr};

// The hand-off between a timed read's caller and its worker: a flag the worker raises once
// its results are written, and that the caller sleeps on until a time point. No lock is
// shared: a worker held off the processor while holding one would hold up the caller past
// its deadline. The kernel checks the flag as it puts the caller to sleep, so a raise is
// never missed.
class DoneFlag {
 public:
  // Worker: the results are written (and made visible with the flag).
  void Raise() {
    m_flag.store(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<int*>(&m_flag), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  bool IsRaised() const { return m_flag.load(std::memory_order_acquire) != 0; }
  // Caller: sleeps until the flag is raised or the clock of timed reads reaches until; true
  // when raised.
  bool WaitUntil(std::chrono::steady_clock::time_point until) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);
    if (g_clock.load(std::memory_order_relaxed)) {
      // A test's clock: the kernel cannot sleep until its time points, so it is looked at
      // every millisecond.
      const timespec step{0, 1000000};
      while (!IsRaised()) {
        if (CProBarcode::Now() >= until) return IsRaised();
        syscall(SYS_futex, reinterpret_cast<int*>(&m_flag), FUTEX_WAIT_PRIVATE, 0, &step, nullptr, 0);
      }
      return true;
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    if (ns <= 0) return IsRaised();
    // The steady clock is CLOCK_MONOTONIC, which an absolute bitset wait measures against.
    const timespec at{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (!IsRaised()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      const long r = syscall(SYS_futex, reinterpret_cast<int*>(&m_flag), FUTEX_WAIT_BITSET_PRIVATE, 0, &at,
                             nullptr, FUTEX_BITSET_MATCH_ANY);
      if (r != 0 && errno == ETIMEDOUT) return IsRaised();
    }
    return true;
  }

 private:
  std::atomic<int> m_flag{0};
};

// Threads kept to run the timed reads' searches, so that a read does not start a thread of
// its own. A read claims an idle kept thread without a lock (a thread held off the processor
// while holding a lock would hold up the caller), posts its search to it and wakes it. When
// every kept thread is busy (with searches abandoned at their deadline that have not reached
// their next step check yet), the search gets a thread of its own.
class SearchThreads {
 public:
  static SearchThreads& Get() {
    // Never destroyed: the kept threads wait on it until the program ends.
    static SearchThreads* const threads = new SearchThreads;
    return *threads;
  }
  // Runs task on a kept thread or a new one; throws std::system_error when no thread can be
  // started for it. task must not throw.
  void Run(std::function<void()> task) {
    for (Slot& s : m_slots) {
      int idle = kIdle;
      if (s.state.compare_exchange_strong(idle, kBusy, std::memory_order_acq_rel)) {
        Post(s, std::move(task));
        syscall(SYS_futex, reinterpret_cast<int*>(&s.posted), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        return;
      }
    }
    for (Slot& s : m_slots) {
      int none = kNone;
      if (s.state.compare_exchange_strong(none, kBusy, std::memory_order_acq_rel)) {
        Post(s, std::move(task));
        try {
          std::thread([&s] { Serve(s); }).detach();
        } catch (...) {
          s.posted.store(0, std::memory_order_relaxed);
          s.task = nullptr;
          s.state.store(kNone, std::memory_order_release);
          throw;
        }
        return;
      }
    }
    std::thread(std::move(task)).detach();
  }

 private:
  enum : int { kNone, kIdle, kBusy };  // no thread yet; waiting for a search; searching
  struct Slot {
    std::atomic<int> state{kNone};
    std::atomic<int> posted{0};  // a search is in task (the kept thread sleeps on this)
    std::function<void()> task;
  };
  static void Post(Slot& s, std::function<void()> task) {
    s.task = std::move(task);
    s.posted.store(1, std::memory_order_release);
  }
  [[noreturn]] static void Serve(Slot& s) {
    for (;;) {
      while (s.posted.load(std::memory_order_acquire) == 0)
        syscall(SYS_futex, reinterpret_cast<int*>(&s.posted), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
      std::function<void()> task = std::move(s.task);
      s.task = nullptr;
      s.posted.store(0, std::memory_order_relaxed);
      task();
      task = nullptr;  // the search's objects go before the thread is offered again
      s.state.store(kIdle, std::memory_order_release);
    }
  }
  // Enough for the searches of several readers to overlap; more only while a machine is
  // so loaded that abandoned searches are slow to reach their next step check.
  std::array<Slot, 16> m_slots;
};
}  // namespace

struct CProBarcode::SearchBuffer {
  std::unique_ptr<unsigned char[]> bytes;
  size_t capacity = 0;
  std::atomic<bool> inUse{false};  // a worker's search reads it

  // Copies region (8-bit grey) into the buffer, which grows when it must, and makes view
  // an image of the copy.
  void Copy(const cv::Mat& region, CProImage& view) {
    const size_t n = region.total();
    if (n > capacity) {
      bytes.reset(new unsigned char[n]);
      capacity = n;
    }
    cv::Mat copy(region.rows, region.cols, CV_8UC1, bytes.get());
    region.copyTo(copy);
    view.Set(region.cols, region.rows, PRO_FORMAT_GREY8, nullptr, bytes.get());
  }
};

bool CProBarcode::WaitForAbandonedSearches(std::chrono::milliseconds limit) { return g_running.WaitForNone(limit); }

void CProBarcode::SetClock(ClockFunction now) { g_clock.store(now, std::memory_order_relaxed); }

CProBarcode::Clock::time_point CProBarcode::Now() {
  const ClockFunction f = g_clock.load(std::memory_order_relaxed);
  return f ? f() : Clock::now();
}

const char* CProBarcode::GetResultBuffer(int index) const {
  return (index == 0 && m_read) ? m_text.c_str() : nullptr;
}

const CProVector* CProBarcode::GetResultLocation(int index) const {
  return (index == 0 && m_read) ? &m_location : nullptr;
}

void CProBarcode::SetThreshType(int type) {
  m_threshType = (type == PRO_THRESH_FIXED || type == PRO_THRESH_AUTO) ? type : PRO_THRESH_ADAPTIVE;
}

void CProBarcode::SetThreshValue(int value) { m_threshValue = std::clamp(value, 0, 255); }

cv::Mat CProBarcode::BeginExecute(const CProImage& image, cv::Point& offset) {
  if (!m_fixedDeadline) m_deadline = Now() + std::chrono::microseconds(long(double(m_timeoutMs) * 1000.0));
  m_read = false;
  m_text.clear();
  m_location.Clear();
  m_threshImage.reset();
  m_usedThreshValue = m_threshValue;
  if (image.IsEmpty()) {
    m_region.release();
    offset = cv::Point();
    return cv::Mat();
  }
  const cv::Rect r = image.RoiRect();
  offset = r.tl();
  cv::Mat region = image.Mat()(r);
  // A view, like the image itself: the threshold figures and image are worked out from the
  // caller's pixels on request, so they must be asked for while those pixels are unchanged.
  m_region = region;
  m_threshValueKnown = m_threshType == PRO_THRESH_FIXED;
  return region;
}

bool CProBarcode::Execute(const CProImage& image) {
  ClearKindResults();
  m_phases = Phases{};
  if (!m_timeoutEnabled) return DecodeNow(image);
  const Clock::time_point start = Now();
  const auto since = [start](Clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::microseconds>(t - start).count());
  };
  // Stamps the end of the call on every return below.
  struct EndStamp {
    Phases& p;
    const decltype(since)& f;
    ~EndStamp() { p.endUs = f(Now()); }
  } endStamp{m_phases, since};
  // The caller's thread is woken this long before the deadline and returns at once: a
  // thread woken at the deadline itself waits for a processor on a busy machine, and nothing
  // it could still receive would be in time. The search gets the same, earlier, deadline.
  // A time-out of a few milliseconds keeps three quarters of itself for the search.
  const long timeoutUs = long(double(m_timeoutMs) * 1000.0);
  const Clock::time_point deadline = start + std::chrono::microseconds(timeoutUs);
  const Clock::time_point wake = deadline - std::chrono::microseconds(std::min(kWakeMarginUs, timeoutUs / 4));
  m_deadline = wake;
  m_fixedDeadline = true;
  m_quickOnly = true;
  m_quickTried = false;
  const long pixels = long(image.RoiRect().area());
  const double budgetNs = kQuickShare * double(std::chrono::duration_cast<std::chrono::nanoseconds>(wake - start).count());
  bool quick = false;
  // The quick step runs here only when its worst case for this region leaves the caller in
  // time.
  if (pixels <= kQuickPixels && double(pixels) * QuickPassNsPerPixel() <= budgetNs) {
    quick = DecodeNow(image);
    m_quickTried = !quick;
  }
  m_quickOnly = false;
  m_fixedDeadline = false;
  m_phases.quickEndUs = since(Now());
  if (quick) return true;
  if (Now() >= wake) return false;
  cv::Point offset;
  m_fixedDeadline = true;
  const cv::Mat region = BeginExecute(image, offset);
  m_fixedDeadline = false;
  ClearKindResults();
  if (region.empty() || Now() >= wake) return false;  // no time for any search

  // Every further step runs on a worker: a library pass cannot be stopped, and the
  // retries over a busy region outlast the time-out. The worker owns
  // everything it touches (a copy of the region and an object with these settings), so
  // this call can return at the deadline while a pass is still under way; the worker then
  // ends at its next step check and its result is dropped. This thread only copies the
  // region, hands the search to a kept thread, waits and takes over a result that came in
  // time.
  struct Job {
    DoneFlag done;
    bool read = false;  // written before done is raised
    std::atomic<Clock::time_point> ran{}, finished{};
    std::shared_ptr<SearchBuffer> buffer;
    CProImage pixels;  // a view of the buffer
    std::unique_ptr<CProBarcode> worker;
  };
  auto job = std::make_shared<Job>();
  // The region is copied into this object's buffer from the read before: a fresh buffer of a
  // whole picture would cost this thread more in first touches of its pages than the copy
  // itself. A buffer that a search abandoned at its deadline still reads is left to that
  // search, and a new one is made.
  if (!m_searchBuffer || m_searchBuffer->inUse.load(std::memory_order_acquire))
    m_searchBuffer = std::make_shared<SearchBuffer>();
  job->buffer = m_searchBuffer;
  job->buffer->inUse.store(true, std::memory_order_relaxed);
  job->buffer->Copy(region, job->pixels);
  job->worker = MakeWorker();
  CopySettingsTo(*job->worker);
  job->worker->m_fixedDeadline = true;
  job->worker->m_deadline = wake;
  (void)&t_waitAtThreadEnd;  // made on this thread's first search, waits at its end
  try {
    g_running.Started();
    SearchThreads::Get().Run([job]() mutable {
      job->ran.store(Now(), std::memory_order_relaxed);
      job->read = job->worker->DecodeNow(job->pixels);
      job->buffer->inUse.store(false, std::memory_order_release);  // the pixels are read
      job->finished.store(Now(), std::memory_order_relaxed);
      job->done.Raise();
      job.reset();  // the search's objects go before the count says it ended
      g_running.Ended();
    });
  } catch (const std::system_error& e) {
    g_running.Ended();
    // No thread to be had: a search here could not be stopped at the deadline, so the
    // read fails.
    DecoderFailed("CProBarcode", e.what());
    return false;
  }
  m_phases.handedUs = since(Now());
  const bool done = job->done.WaitUntil(wake);
  m_phases.wokeUs = since(Now());
  if (const Clock::time_point t = job->ran.load(std::memory_order_relaxed); t != Clock::time_point{})
    m_phases.workerRanUs = since(t);
  if (const Clock::time_point t = job->finished.load(std::memory_order_relaxed); t != Clock::time_point{})
    m_phases.workerDoneUs = since(t);
  if (!done || !job->read) return false;
  // The worker raised the flag after its last write to its objects: its results are read
  // here without copying them first.
  TakeResults(*job->worker, offset);
  return true;
}

void CProBarcode::CopySettingsTo(CProBarcode& o) const {
  o.m_timeoutEnabled = m_timeoutEnabled;
  o.m_timeoutMs = m_timeoutMs;
  o.m_autoLightDark = m_autoLightDark;
  o.m_lightCode = m_lightCode;
  o.m_threshType = m_threshType;
  o.m_threshValue = m_threshValue;
  o.m_horzBlocks = m_horzBlocks;
  o.m_vertBlocks = m_vertBlocks;
}

void CProBarcode::TakeResults(const CProBarcode& worker, cv::Point offset) {
  std::vector<cv::Point2f> points;
  for (int i = 0; i < worker.m_location.GetCount(); ++i)
    points.emplace_back(float(worker.m_location.X(i) + offset.x), float(worker.m_location.Y(i) + offset.y));
  SetResult(worker.m_text, points);
}

int CProBarcode::GetThreshValue() const {
  // Worked out on request: most reads never ask for it.
  if (!m_threshValueKnown && !m_region.empty()) {
    if (m_threshType == PRO_THRESH_AUTO) {
      // Otsu's split, then the midpoint of the two classes' means (Otsu alone may sit at the
      // edge of an empty gap between ink and paper).
      cv::Mat scratch;
      const double otsu = cv::threshold(m_region, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
      const double above = cv::mean(m_region, scratch)[0];
      cv::bitwise_not(scratch, scratch);
      const double below = cv::mean(m_region, scratch)[0];
      m_usedThreshValue = cv::countNonZero(scratch) > 0 && cv::countNonZero(scratch) < int(m_region.total())
                              ? int((above + below) / 2 + 0.5)
                              : int(otsu);
    } else {
      m_usedThreshValue = int(cv::mean(m_region)[0] + 0.5);
    }
    m_threshValueKnown = true;
  }
  return m_usedThreshValue;
}

long CProBarcode::RemainingMs() const {
  if (!m_timeoutEnabled) return 1000L * 3600;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Now());
  return std::max<long>(0, long(left.count()));
}

cv::Mat CProBarcode::FixedBinarised(const cv::Mat& region) {
  cv::Mat b;
  cv::threshold(region, b, m_threshValue, 255, cv::THRESH_BINARY);
  m_usedThreshValue = m_threshValue;
  return b;
}

void CProBarcode::SetResult(const std::string& text, const std::vector<cv::Point2f>& points) {
  m_read = true;
  m_text = text;
  m_location.Clear();
  for (const cv::Point2f& p : points) m_location.Add(cvRound(p.x), cvRound(p.y));
}

std::vector<bool> CProBarcode::Polarities(const cv::Mat& region) const {
  if (!m_autoLightDark) return {m_lightCode};
  // The code's ground (its quiet zone and whatever else the search rectangle takes in around
  // it) is most of the region, and the code's modules or bars are about half ink: when one
  // of the two classes of Otsu's split holds clearly most of the region, the other class is
  // the code's. This finds a light code in a dark box printed on light paper, whose edge is
  // paper, and a dark code on a white label on a dark envelope, whose edge is dark.
  // Otherwise the search rectangle's edge, mostly ground, decides: when it is darker than
  // the region as a whole, the code is probably light on dark.
  bool light = false;
  if (region.rows >= 4 && region.cols >= 4) {
    // The shares are counted on a sample of about 1000 pixels in a regular grid: as good a
    // share as all of them, at a small part of the cost on a large region.
    const int step = std::max(1, int(std::sqrt(double(region.total()) / 1024.0)));
    cv::Mat sample, classes;
    cv::resize(region, sample, cv::Size(std::max(1, region.cols / step), std::max(1, region.rows / step)), 0, 0,
               cv::INTER_NEAREST);
    cv::threshold(sample, classes, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const double lightShare = cv::countNonZero(classes) / double(classes.total());
    if (lightShare >= kGroundShare || lightShare <= 1.0 - kGroundShare) {
      light = lightShare <= 1.0 - kGroundShare;
    } else {
      const double edge = (cv::sum(region.row(0))[0] + cv::sum(region.row(region.rows - 1))[0] +
                           cv::sum(region.col(0))[0] + cv::sum(region.col(region.cols - 1))[0]) /
                          (2.0 * (region.rows + region.cols));
      light = edge < cv::mean(region)[0];
    }
  }
  return {light, !light};
}

const CProImage* CProBarcode::GetResultThreshImage() {
  if (m_region.empty()) return nullptr;
  if (m_threshImage) return m_threshImage.get();
  cv::Mat out;
  switch (m_threshType) {
    case PRO_THRESH_FIXED:
      cv::threshold(m_region, out, m_threshValue, 255, cv::THRESH_BINARY);
      break;
    case PRO_THRESH_AUTO:
      cv::threshold(m_region, out, GetThreshValue(), 255, cv::THRESH_BINARY);
      break;
    default: {
      // Local threshold: a pixel is dark when it lies more than a few grey levels below the
      // mean over a block of the region's width / horizontal blocks by its height / vertical
      // blocks around it (flat ground stays light).
      const int bw = std::max(3, m_region.cols / m_horzBlocks) | 1;
      const int bh = std::max(3, m_region.rows / m_vertBlocks) | 1;
      cv::Mat mean;
      cv::blur(m_region, mean, cv::Size(bw, bh), cv::Point(-1, -1), cv::BORDER_REPLICATE);
      cv::subtract(mean, cv::Scalar(kAdaptiveOffset), mean);
      cv::compare(m_region, mean, out, cv::CMP_GE);
      break;
    }
  }
  m_threshImage = std::make_unique<CProImage>();
  m_threshImage->Assign(out);
  return m_threshImage.get();
}

void CProBarcode::DecoderFailed(const char* what, const char* error) {
  m_read = false;
  m_text.clear();
  m_location.Clear();
  ZvDebug::Output(QStringLiteral("%1: decoding failed: %2\n").arg(QLatin1String(what), QString::fromLocal8Bit(error)));
}

#include "ProBarcode.h"

#include <opencv2/imgproc.hpp>

#include "core/DebugOutput.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
constexpr int kAdaptiveOffset = 5;  // grey levels below the local mean that count as dark
// Largest region whose quick first step runs on the calling thread (a library pass over a
// whole camera frame of this size takes a few milliseconds on an idle machine).
constexpr int kQuickPixels = 640 * 480;

// Searches abandoned at their deadline that are still running. At program end the
// libraries' own globals must outlive them: the counter's destructor waits (briefly, each
// search stops at its next step check) for them to end.
class RunningSearches {
 public:
  ~RunningSearches() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(2), [&] { return m_count == 0; });
  }
  void Started() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
  }
  void Ended() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_count;
    }
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_count = 0;
};
RunningSearches g_running;
}  // namespace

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
  if (!m_fixedDeadline) m_deadline = Clock::now() + std::chrono::microseconds(long(double(m_timeoutMs) * 1000.0));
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
  if (!m_timeoutEnabled) return DecodeNow(image);
  m_deadline = Clock::now() + std::chrono::microseconds(long(double(m_timeoutMs) * 1000.0));
  m_fixedDeadline = true;
  m_quickOnly = true;
  const bool quick = image.RoiRect().area() <= kQuickPixels && DecodeNow(image);
  m_quickOnly = false;
  m_fixedDeadline = false;
  if (quick) return true;
  if (TimedOut()) return false;
  cv::Point offset;
  m_fixedDeadline = true;
  const cv::Mat region = BeginExecute(image, offset);
  m_fixedDeadline = false;
  ClearKindResults();
  if (region.empty()) return false;

  // The search runs on a worker that owns everything it touches (a copy of the region and
  // an object with these settings), so that this call can return at the deadline while a
  // library call is still under way; the worker then ends at its next step check.
  struct Job {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::atomic<bool> finished{false};  // done, for the spinning wait
    bool read = false;
    CProImage pixels;
    std::unique_ptr<CProBarcode> worker;
  };
  auto job = std::make_shared<Job>();
  job->pixels.Assign(region);
  job->worker = MakeWorker();
  CopySettingsTo(*job->worker);
  job->worker->m_fixedDeadline = true;
  job->worker->m_deadline = m_deadline;
  try {
    g_running.Started();
    std::thread([job]() mutable {
      const bool read = job->worker->DecodeNow(job->pixels);
      {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->done = true;
        job->read = read;
      }
      job->finished.store(true, std::memory_order_release);
      job->cv.notify_all();
      job.reset();  // the search's objects go before the count says it ended
      g_running.Ended();
    }).detach();
  } catch (const std::system_error& e) {
    g_running.Ended();
    // No thread to be had: search here, bounded by the step checks alone.
    DecoderFailed("CProBarcode", e.what());
    if (!job->worker->DecodeNow(job->pixels)) return false;
    TakeResults(*job->worker, offset);
    return true;
  }
  // Sleep until shortly before the deadline, then keep the thread awake for the last
  // stretch: on a busy machine a thread woken at the deadline itself may wait several
  // milliseconds for a processor.
  std::unique_lock<std::mutex> lock(job->mutex);
  const auto wake = m_deadline - std::chrono::milliseconds(2);
  if (!job->cv.wait_until(lock, wake, [&] { return job->done; })) {
    // Spinning, not yielding: a thread that gives up its processor on a loaded machine
    // queues behind every other runnable one.
    lock.unlock();
    while (!job->finished.load(std::memory_order_acquire))
      if (Clock::now() >= m_deadline) return false;
    lock.lock();
  }
  if (!job->read) return false;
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
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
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
  // The search rectangle's edge is mostly background: when it is darker than the region as a
  // whole, the code is probably light on dark and that polarity is tried first.
  bool light = false;
  if (region.rows >= 4 && region.cols >= 4) {
    const double edge = (cv::sum(region.row(0))[0] + cv::sum(region.row(region.rows - 1))[0] +
                         cv::sum(region.col(0))[0] + cv::sum(region.col(region.cols - 1))[0]) /
                        (2.0 * (region.rows + region.cols));
    light = edge < cv::mean(region)[0];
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

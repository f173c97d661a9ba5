#include "ProBarcode.h"

#include <opencv2/imgproc.hpp>

#include "core/DebugOutput.h"

#include <algorithm>

namespace {
constexpr int kAdaptiveOffset = 5;  // grey levels below the local mean that count as dark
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
  m_deadline = Clock::now() + std::chrono::microseconds(long(double(m_timeoutMs) * 1000.0));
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

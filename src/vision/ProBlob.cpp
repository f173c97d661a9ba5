#include "ProBlob.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {
// Block size and margin of the local threshold: a pixel is dark when it lies more than
// the margin below the mean of the block around it (light when above, for light objects
// on a dark background), so flat areas take the background's class.
constexpr int kLocalBlock = 31;
constexpr int kLocalMargin = 10;
}  // namespace

bool CProBlob::Execute(const CProImage& image) {
  m_blobs.clear();
  m_haveThreshold = false;
  if (image.IsEmpty()) {
    CProManager::SetLastErrorString("blob analysis: empty image");
    return false;
  }
  if (m_thresholdLevels != 1) {
    CProManager::SetLastErrorString("blob analysis: only one threshold level is supported");
    return false;
  }
  const cv::Rect roi = image.RoiRect();
  const cv::Mat src = image.Mat()(roi);

  // Light pixels become 255 in the threshold image.
  cv::Mat light;
  if (m_thresholdType == 1 && m_thresholdMethod == 1) {
    cv::adaptiveThreshold(src, light, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY,
                          kLocalBlock,
                          m_backgroundLight ? kLocalMargin : -kLocalMargin);
    cv::Mat scratch;
    m_usedLo = int(cv::threshold(src, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
    m_usedHi = 255;
  } else {
    int lo = std::clamp(m_thresholdLo, 0, 255);
    int hi = 255;
    if (m_thresholdType == 1) {
      cv::Mat scratch;
      // Otsu's level is the last value of the dark class; the light band starts above it.
      lo = int(cv::threshold(src, scratch, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU)) + 1;
      lo = std::min(lo, 255);
    } else if (m_thresholdHi > lo && m_thresholdHi < 255) {
      hi = m_thresholdHi;
    }
    cv::inRange(src, cv::Scalar(lo), cv::Scalar(hi), light);
    m_usedLo = lo;
    m_usedHi = hi;
  }
  m_threshold.Assign(light);
  m_haveThreshold = true;

  cv::Mat objects;
  if (m_backgroundLight) cv::bitwise_not(light, objects);
  else objects = light;

  const int n = cv::connectedComponentsWithStats(objects, m_labels, m_stats, m_centroids, 8, CV_32S);
  for (int label = 1; label < n; ++label) {
    const int w = m_stats.at<int>(label, cv::CC_STAT_WIDTH);
    const int h = m_stats.at<int>(label, cv::CC_STAT_HEIGHT);
    if (w < m_minWidth || w > m_maxWidth || h < m_minHeight || h > m_maxHeight) continue;
    if (int(m_blobs.size()) >= m_maxBlobs) {
      m_blobs.clear();
      CProManager::SetLastErrorString("blob analysis: too many objects");
      return false;
    }
    Blob b;
    b.left = roi.x + m_stats.at<int>(label, cv::CC_STAT_LEFT);
    b.top = roi.y + m_stats.at<int>(label, cv::CC_STAT_TOP);
    b.right = b.left + w - 1;
    b.bottom = b.top + h - 1;
    b.area = m_stats.at<int>(label, cv::CC_STAT_AREA);
    b.cx = float(roi.x + m_centroids.at<double>(label, 0));
    b.cy = float(roi.y + m_centroids.at<double>(label, 1));
    m_blobs.push_back(b);
  }
  return true;
}

#include "ProImage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <mutex>

CProImage& CProImage::operator=(const CProImage& other) {
  if (this != &other) {
    m_mat = other.m_mat.clone();
    m_roi = other.m_roi;
  }
  return *this;
}

bool CProImage::Set(int width, int height, int format, const CProRect* roi, unsigned char* pixels) {
  if (width <= 0 || height <= 0 || format != PRO_FORMAT_GREY8 || pixels == nullptr) {
    m_mat.release();
    m_roi = CProRect();
    return false;
  }
  m_mat = cv::Mat(height, width, CV_8UC1, pixels);
  m_roi = roi ? *roi : CProRect();
  return true;
}

bool CProImage::Create(int width, int height, int format) {
  if (width <= 0 || height <= 0 || format != PRO_FORMAT_GREY8) return false;
  m_mat = cv::Mat::zeros(height, width, CV_8UC1);
  m_roi = CProRect();
  return true;
}

bool CProImage::Load(const std::string& path) {
  cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
  if (m.empty()) {
    CProManager::SetLastErrorString("cannot read image file " + path);
    return false;
  }
  m_mat = m;
  m_roi = CProRect();
  return true;
}

bool CProImage::Save(const std::string& path) const {
  if (m_mat.empty()) return false;
  try {
    return cv::imwrite(path, m_mat);
  } catch (const cv::Exception&) {
    return false;
  }
}

void CProImage::SetRoi(const CProRect& roi) { m_roi = roi; }

cv::Rect CProImage::RoiRect() const {
  const cv::Rect whole(0, 0, m_mat.cols, m_mat.rows);
  if (m_roi.IsEmpty()) return whole;
  cv::Rect r = m_roi.ToCv() & whole;
  return r.empty() ? whole : r;
}

void CProImage::Assign(const cv::Mat& m) {
  if (m.empty()) {
    m_mat.release();
  } else if (m.type() == CV_8UC1) {
    m_mat = m.clone();
  } else {
    cv::Mat grey;
    if (m.channels() == 3) cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
    else if (m.channels() == 4) cv::cvtColor(m, grey, cv::COLOR_BGRA2GRAY);
    else grey = m;
    grey.convertTo(m_mat, CV_8U);
  }
  m_roi = CProRect();
}

namespace {
std::atomic<int> g_errorMode{0};
std::mutex g_errorMutex;
std::string g_lastError;
}  // namespace

void CProManager::SetErrorMode(int mode) { g_errorMode = mode; }
int CProManager::GetErrorMode() { return g_errorMode; }
std::string CProManager::GetLastErrorString() {
  std::lock_guard<std::mutex> l(g_errorMutex);
  return g_lastError;
}
void CProManager::SetLastErrorString(const std::string& text) {
  std::lock_guard<std::mutex> l(g_errorMutex);
  g_lastError = text;
}

void CProOperator::SetThreadCount(int count) {
  if (count > 0) cv::setNumThreads(count);
}
int CProOperator::GetThreadCount() { return cv::getNumThreads(); }

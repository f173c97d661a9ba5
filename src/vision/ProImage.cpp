#include "ProImage.h"

#include <QSaveFile>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <mutex>

#include "core/InputFile.h"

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
  QByteArray bytes;
  QString why;
  if (!ZvInputFile::ReadAll(QString::fromStdString(path), kMaxFileBytes, bytes, &why)) {
    CProManager::SetLastErrorString("image file \"" + path + "\" " + why.toStdString());
    return false;
  }
  cv::Mat m;
  if (!bytes.isEmpty()) {
    const cv::Mat encoded(1, int(bytes.size()), CV_8UC1, bytes.data());
    m = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
  }
  if (m.empty()) {
    CProManager::SetLastErrorString("cannot read image file " + path);
    return false;
  }
  m_mat = m;
  m_roi = CProRect();
  return true;
}

bool CProImage::Save(const std::string& path) const {
  if (m_mat.empty()) {
    CProManager::SetLastErrorString("no image to save to " + path);
    return false;
  }
  // Encoded in memory first, then written through a save file: a killed process leaves
  // the old file or the whole new one, never a cut image.
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    CProManager::SetLastErrorString("image file " + path + " has no file type extension");
    return false;
  }
  std::vector<uchar> bytes;
  try {
    if (!cv::imencode(path.substr(dot), m_mat, bytes)) bytes.clear();
  } catch (const cv::Exception&) {
    bytes.clear();
  }
  if (bytes.empty()) {
    CProManager::SetLastErrorString("cannot encode image file " + path);
    return false;
  }
  QSaveFile file(QString::fromStdString(path));
  // Unbuffered, so that a short write shows in the write's own result.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    CProManager::SetLastErrorString("cannot create image file " + path + ": " + file.errorString().toStdString());
    return false;
  }
  const char* data = reinterpret_cast<const char*>(bytes.data());
  const qint64 size = qint64(bytes.size());
  qint64 written = 0;
  while (written < size) {
    const qint64 n = file.write(data + written, size - written);
    if (n <= 0) {
      const std::string why = file.errorString().toStdString();
      file.cancelWriting();
      CProManager::SetLastErrorString("cannot write image file " + path + ": " + why);
      return false;
    }
    written += n;
  }
  if (!file.commit()) {
    CProManager::SetLastErrorString("cannot write image file " + path + ": " + file.errorString().toStdString());
    return false;
  }
  return true;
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

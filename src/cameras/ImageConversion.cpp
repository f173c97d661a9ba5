#include "ImageConversion.h"

#include <cmath>

#include "vision/CameraImage.h"
#include "core/Utilities.h"
#include "vision/ProCalib.h"

bool CameraImageToProImage(CCameraImage& cameraImage, CProImage& proImage) {
  if (!cameraImage.HasPixels()) {
    proImage.Set(0, 0, PRO_FORMAT_GREY8, nullptr, nullptr);
    return false;
  }
  return proImage.Set(cameraImage.GetWidth(), cameraImage.GetHeight(), PRO_FORMAT_GREY8, nullptr,
                      cameraImage.GetPixels());
}

CCameraImage* ProImageToCameraImage(const CProImage& proImage) {
  if (proImage.IsEmpty()) return nullptr;
  const cv::Mat& m = proImage.Mat();
  const cv::Mat continuous = m.isContinuous() ? m : m.clone();
  auto* image = new CCameraImage;
  image->AddRef();
  const auto length = std::uint32_t(continuous.total());
  if (!image->SetPixels(continuous.cols, continuous.rows, 8, continuous.cols, continuous.data, length, 1)) {
    image->Release();
    return nullptr;
  }
  return image;
}

CCameraImage* CorrectImageGeometry(const CProCalib* calibration, CCameraImage& image) {
  if (!calibration) return nullptr;
  CCameraImageLock lock(image);
  if (!lock.Locked()) return nullptr;
  CProImage source, destination;
  if (!CameraImageToProImage(image, source)) return nullptr;
  if (!calibration->Restore(source, destination, CProCalib::RESTORE_CORRECT)) return nullptr;
  if (destination.GetWidth() != image.GetWidth() || destination.GetHeight() != image.GetHeight()) return nullptr;
  CCameraImage* corrected = ProImageToCameraImage(destination);
  if (corrected) image.CopyFrameInfoTo(*corrected);
  return corrected;
}

void ClipRectToImage(const QRect& ownerRect, CProRect& out, int imageWidth, int imageHeight) {
  int left = ownerRect.x(), top = ownerRect.y(), width = ownerRect.width(), height = ownerRect.height();
  auto clip = [](int& start, int& length, int limit) {
    if (start + length >= limit) {
      length = limit - start;
      if (length <= 0) {
        start = limit - 2;
        length = 1;
      }
    }
    if (start < 0) {
      length += start;
      start = 0;
      if (length <= 0) length = 1;
    }
  };
  clip(left, width, imageWidth);
  clip(top, height, imageHeight);
  out = CProRect(left, top, width, height);
}

void ClipRectToImage(const QRect& ownerRect, CProRect& out, const CProImage& image) {
  ClipRectToImage(ownerRect, out, image.GetWidth(), image.GetHeight());
}

CProRect SetClippedRoi(CProImage& image, const CRect& rect) {
  CProRect clipped;
  ClipRectToImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), clipped, image);
  image.SetRoi(clipped);
  return clipped;
}

void GuidToString(QByteArray& out, const QUuid& guid) {
  out = guid.toString(QUuid::WithBraces).toUpper().toLatin1();
}

bool IsOcrLookAlike(char expected, char read) {
  switch (read) {
    case '0': return expected == 'O' || expected == 'o';
    case '1': return expected == 'l' || expected == 'i';
    case 'O':
    case 'o': return expected == '0';
    case 'i': return expected == 'l';
    case 'l': return expected == 'i';
    default: return false;
  }
}

void CImageFitLayout::Update() {
  const int availW = m_control.width() - 2 * m_margin;
  const int availH = m_control.height() - 2 * m_margin;
  double scale = 0;
  if (m_imageWidth > 0 && m_imageHeight > 0 && availW > 0 && availH > 0)
    scale = std::min(double(availW) / m_imageWidth, double(availH) / m_imageHeight);
  m_scaledWidth = int(m_imageWidth * scale);
  m_scaledHeight = int(m_imageHeight * scale);
  QPoint origin;
  CenterInRect(origin, m_control, QSize(m_scaledWidth, m_scaledHeight));
  m_originX = origin.x();
  m_originY = origin.y();
}

CScaleToFit::CScaleToFit(const QSize& destination, const QSize& source) {
  if (source.width() > 0 && source.height() > 0)
    m_scale = std::min(double(destination.width()) / source.width(), double(destination.height()) / source.height());
  m_offsetX = (destination.width() - int(source.width() * m_scale)) / 2;
  m_offsetY = (destination.height() - int(source.height() * m_scale)) / 2;
}

void CScaleToFit::MapPoint(QPoint& out, const QPointF& point) const {
  out = QPoint(int(point.x() * m_scale) + m_offsetX, int(point.y() * m_scale) + m_offsetY);
}

void CScaleToFit::ScaleSize(QSize& out, const QSize& size) const {
  out = QSize(int(size.width() * m_scale), int(size.height() * m_scale));
}

#include "ImageConversion.h"

#include <QSaveFile>
#include <cmath>
#include <cstring>

#include "vision/CameraImage.h"
#include "CameraLog.h"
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

namespace {
void Put16(QByteArray& b, int offset, std::uint16_t v) {
  b[offset] = char(v & 0xFF);
  b[offset + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int offset, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[offset + k] = char((v >> (8 * k)) & 0xFF);
}
}  // namespace

bool SaveBitmapFile(CCameraImage& image, const QString& path) {
  QByteArray bytes;
  {
    CCameraImageLock lock(image);
    if (!lock.Locked() || !image.HasPixels() || image.GetBitDepth() != 8) {
      LogCameraError(QStringLiteral("Unable to save bitmap \"%1\": no image").arg(path));
      return false;
    }
    const int w = image.GetWidth(), h = image.GetHeight(), stride = image.GetStride();
    const int rowSize = (w + 3) & ~3;
    const int headerSize = 14 + CCameraImage::kBitmapHeaderSize + CCameraImage::kPaletteEntries * 4;
    const qint64 total = qint64(headerSize) + qint64(rowSize) * h;
    bytes = QByteArray(qsizetype(total), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, std::uint32_t(total));
    Put32(bytes, 10, std::uint32_t(headerSize));
    Put32(bytes, 14, CCameraImage::kBitmapHeaderSize);
    Put32(bytes, 18, std::uint32_t(w));
    Put32(bytes, 22, std::uint32_t(h));  // positive: rows bottom-up, read by every viewer
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 8);
    Put32(bytes, 30, 0);
    Put32(bytes, 34, std::uint32_t(rowSize) * std::uint32_t(h));
    Put32(bytes, 38, 11811);
    Put32(bytes, 42, 11811);
    Put32(bytes, 46, CCameraImage::kPaletteEntries);
    std::memcpy(bytes.data() + 54, CCameraImage::GreyPalette(), CCameraImage::kPaletteEntries * 4);
    const std::uint8_t* pixels = image.GetPixels();
    for (int y = 0; y < h; ++y)
      std::memcpy(bytes.data() + headerSize + qsizetype(rowSize) * (h - 1 - y), pixels + std::size_t(y) * std::size_t(stride),
                  std::size_t(w));
  }
  QSaveFile file(path);
  // Unbuffered, so that a short write shows in the write's own result.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    LogCameraError(QStringLiteral("Unable to save bitmap \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  qint64 written = 0;
  while (written < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
    if (n <= 0) {
      file.cancelWriting();
      LogCameraError(QStringLiteral("Unable to save bitmap \"%1\": %2").arg(path, file.errorString()));
      return false;
    }
    written += n;
  }
  if (!file.commit()) {
    LogCameraError(QStringLiteral("Unable to save bitmap \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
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

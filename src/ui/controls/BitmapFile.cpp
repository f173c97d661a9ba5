#include "BitmapFile.h"

#include <algorithm>

#include "DibData.h"
#include "vision/CameraImage.h"

QImage CameraImageBitmap(CCameraImage& image) {
  CCameraImageLock lock(image);
  if (!lock.Locked() || !image.HasPixels() || image.GetBitDepth() != 8) return {};
  QImage bitmap(image.GetWidth(), image.GetHeight(), QImage::Format_Grayscale8);
  if (bitmap.isNull()) return {};
  const std::uint8_t* pixels = image.GetPixels();
  for (int y = 0; y < bitmap.height(); ++y)
    std::copy_n(pixels + std::size_t(y) * std::size_t(image.GetStride()), std::size_t(bitmap.width()), bitmap.scanLine(y));
  return bitmap;
}

bool SaveBitmapFile(const QImage& bitmap, const QString& path) {
  if (bitmap.isNull()) return false;
  CDibData dib;
  if (!dib.CreateDIB(&bitmap, false)) return false;
  return dib.SaveDIB(path, nullptr, false);
}

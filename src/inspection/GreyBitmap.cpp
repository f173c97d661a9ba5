#include "GreyBitmap.h"

#include <cstring>

#include "vision/ProImage.h"

namespace {
CGreyBitmapInfo MakePalette() {
  CGreyBitmapInfo info;
  for (int i = 0; i < 256; ++i) {
    info.bmiColors[i].rgbRed = std::uint8_t(i);
    info.bmiColors[i].rgbGreen = std::uint8_t(i);
    info.bmiColors[i].rgbBlue = std::uint8_t(i);
    info.bmiColors[i].rgbReserved = 0;
  }
  return info;
}
}  // namespace

const CGreyBitmapInfo& GreyPaletteInfo() {
  static const CGreyBitmapInfo info = MakePalette();
  return info;
}

void CreateBitmapFromProImage(const CProImage& image, bool flip, CGreyBitmap& target) {
  target.Clear();
  if (image.GetFormat() == PRO_FORMAT_EMPTY) return;
  const int w = image.GetWidth();
  const int h = image.GetHeight();
  if (w <= 0 || h <= 0) return;
  target.m_info = GreyPaletteInfo();
  target.m_info.bmiHeader.biWidth = w;
  target.m_info.bmiHeader.biHeight = h;
  const int stride = (w + 3) & ~3;
  const int pad = stride - w;
  target.m_stride = stride;
  target.m_bits.assign(std::size_t(stride) * std::size_t(h), 0);
  const cv::Mat& m = image.Mat();
  if (pad == 0 && !flip && m.isContinuous()) {
    std::memcpy(target.m_bits.data(), m.data, std::size_t(w) * std::size_t(h));
    return;
  }
  for (int i = 0; i < h; ++i) {
    const int srcRow = flip ? h - 1 - i : i;
    std::memcpy(target.m_bits.data() + std::size_t(i) * std::size_t(stride), m.ptr(srcRow), std::size_t(w));
  }
}

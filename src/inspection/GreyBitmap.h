#pragma once
// Displayable 8-bit grey bitmaps made from vision-layer images (threshold images and
// character images of tool results), and the process-wide grey display palette they
// share: the header of an 8-bit bottom-up device-independent bitmap with 256 grey
// entries.
#include <cstdint>
#include <vector>

class CProImage;

struct CBitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // positive: rows stored bottom-up
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 8;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 11811;
  std::int32_t biYPelsPerMeter = 11811;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

struct CRgbQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

struct CGreyBitmapInfo {
  CBitmapInfoHeader bmiHeader;
  CRgbQuad bmiColors[256];
};

// The grey display palette: entry i is red = green = blue = i; width and height 0.
const CGreyBitmapInfo& GreyPaletteInfo();

// A device-independent 8-bit bitmap: its header and its rows, bottom row first, each
// row padded with zeros to a multiple of 4 bytes.
class CGreyBitmap {
 public:
  bool IsEmpty() const { return m_bits.empty(); }
  void Clear() {
    m_bits.clear();
    m_info = CGreyBitmapInfo();
    m_stride = 0;
  }
  const CGreyBitmapInfo& Info() const { return m_info; }
  int Width() const { return m_info.bmiHeader.biWidth; }
  int Height() const { return m_info.bmiHeader.biHeight; }
  int Stride() const { return m_stride; }
  const std::vector<std::uint8_t>& Bits() const { return m_bits; }
  // Row i as stored (row 0 is the bottom row of the picture).
  const std::uint8_t* StoredRow(int i) const { return m_bits.data() + std::size_t(i) * std::size_t(m_stride); }

 private:
  friend void CreateBitmapFromProImage(const CProImage& image, bool flip, CGreyBitmap& target);
  CGreyBitmapInfo m_info;
  int m_stride = 0;
  std::vector<std::uint8_t> m_bits;
};

// Makes target a bitmap of the image (any earlier bitmap in target is dropped first; an
// image without pixels leaves it empty). With flip the image's top row becomes the
// bitmap's last stored row, so the bottom-up bitmap shows the image upright.
void CreateBitmapFromProImage(const CProImage& image, bool flip, CGreyBitmap& target);

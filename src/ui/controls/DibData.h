#pragma once
// One device-independent bitmap held as a packed block (the 40-byte header, optional
// colour masks, an optional colour table and the pixel rows), with pixel and colour
// access, conversion to other depths with fixed or optimal palettes, and saving as a
// .bmp file, optionally run-length compressed.
//
// A screen bitmap here is a QImage; a bitmap section (a bitmap whose pixels are a packed
// block) is a CDibSection. Failures are returned (false, null, -1) and leave a code in
// the thread's last bitmap error (DibTypes.h).
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "DibTypes.h"

// A bitmap section: a packed block whose pixels are stored uncompressed or, when its
// header says so, run-length encoded.
struct CDibSection {
  std::vector<uint8_t> block;
};

// Sizes and offsets computed from a header, in 64 bits so that no header can overflow
// them.
struct DibLayout {
  uint32_t compression = 0;
  uint32_t bitsPerPixel = 0;
  uint64_t stride = 0;
  uint64_t imageSize = 0;
  uint64_t maskBytes = 0;
  uint64_t maskOffset = 0;
  uint64_t colors = 0;
  uint64_t colorTableOffset = 0;
  uint64_t colorTableBytes = 0;
  uint64_t bitsOffset = 0;
  uint64_t end = 0;
  uint64_t totalSize = 0;
  // False for a header no bitmap can have (see CDibData::Attach).
  bool valid = false;

  static DibLayout From(const ZvBitmapInfoHeader& header);
};

class CDibData {
 public:
  CDibData() = default;
  ~CDibData();
  CDibData(const CDibData&) = delete;
  CDibData& operator=(const CDibData&) = delete;

  bool IsEmpty() const { return !m_held; }
  bool DeleteObject();
  // Takes over a packed bitmap. Refused: an empty block, a second bitmap, a header that
  // is not 40 bytes, a width that is not positive, a height of 0 or INT_MIN, planes
  // other than 1, more than 32 bits per pixel, and a block shorter than its header says.
  bool Attach(std::vector<uint8_t> block);
  // Hands the block to the caller; the object is empty afterwards.
  std::vector<uint8_t> Detach();

  // Builds this object's bitmap from a screen bitmap or a bitmap section; with compress,
  // 4- and 8-bit images are run-length encoded when that is not larger.
  bool CreateDIB(const QImage* source, bool compress);
  bool CreateDIB(const CDibSection* source, bool compress);
  // Writes the pixels into the destination bitmap (as many rows as it has).
  bool SetDIBits(QImage* destination) const;
  // Writes a .bmp file of the given bitmap, or of the held one when source is null.
  bool SaveDIB(const QString& path, const QImage* source, bool compress);
  // A bitmap section of the held bitmap (a 2-bit image is first turned into 4 bits and
  // kept so); null when empty or compressed.
  std::unique_ptr<CDibSection> CreateDIBitmap();
  // A new empty bitmap of the held one's size at another depth.
  std::unique_ptr<CDibData> CreateEmptyDIB(int bitsPerPixel) const;
  // The held bitmap converted to another depth; null when there is nothing to convert
  // or the pair of depths is not supported.
  std::unique_ptr<CDibData> GetConvertedDIB(int bitsPerPixel, bool optimalColors) const;
  // An optimal palette of at most wanted colours at colorBits bits per channel; the
  // number of colours written, 0 on failure.
  int GetOptimalColors(ZvRgbQuad* table, int wanted, int colorBits) const;

  // Pixels, x from the left and y from the top.
  int64_t GetPixelIndex(int x, int y) const;
  bool SetPixelIndex(int x, int y, uint32_t value);
  int64_t GetPixelRGB(int x, int y) const;  // ZvColorRef, -1 on failure
  bool SetPixelRGB(int x, int y, int64_t colour);
  bool GetColorTable(int first, int count, ZvRgbQuad* table) const;
  bool SetColorTable(int first, int count, const ZvRgbQuad* table);
  int GetNearestColorIndex(const ZvRgbQuad& colour) const;
  int GetNearestColorIndex(ZvColorRef colour) const;
  void UpdateRowPointers();

  // Header values and sizes.
  const ZvBitmapInfoHeader* GetHeader() const;
  int GetWidth() const;
  int GetHeight() const;  // |biHeight|
  int GetBitsPerPixel() const { return int(m_bitsPerPixel); }
  uint32_t GetColorCount() const { return m_colors; }
  uint64_t GetBitsOffset() const;
  uint64_t GetDIBSize() const;
  const std::vector<uint8_t>& GetBlock() const { return m_block; }
  std::array<uint32_t, 3> GetMasks() const { return m_masks; }

  // The default masks of a depth (16: 5-5-5; 24 and 32: 8-8-8); other depths unchanged.
  void SetDefaultMasks(uint32_t bitsPerPixel);

 private:
  bool AttachChecked(std::vector<uint8_t> block);
  // True when the held bitmap has a colour table holding entries first..first+count-1;
  // sets the last error for a missing bitmap or bad arguments.
  bool ColorTableRange(int first, int count, const void* table) const;
  uint8_t* Row(int y);
  const uint8_t* Row(int y) const;
  bool IsCompressed() const;
  ZvRgbQuad* ColorTable();
  const ZvRgbQuad* ColorTable() const;

  std::vector<uint8_t> m_block;
  bool m_held = false;
  DibLayout m_layout;
  uint32_t m_bitsPerPixel = 0;
  uint32_t m_colors = 0;
  std::array<uint32_t, 3> m_masks{};
  std::array<uint16_t, 3> m_shifts{};
  std::array<uint16_t, 3> m_losses{};
  bool m_hasRows = false;
};

// Run-length encoding of bottom-up pixel rows, as .bmp files store it (8 or 4 bits per
// pixel); exposed for tests.
std::vector<uint8_t> ZvEncodeRle(const uint8_t* bits, uint64_t stride, int width, int height, int bitsPerPixel);

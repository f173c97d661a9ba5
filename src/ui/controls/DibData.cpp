#include "DibData.h"

#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "OctreeQuantizer.h"

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "packed bitmaps are read and written in host order");

namespace {

thread_local uint32_t t_lastError = 0;

// Blocks larger than this are refused as out of memory instead of being allocated.
constexpr uint64_t kMaxBlock = uint64_t(1) << 30;

void SetErrorUnlessSet(uint32_t code) {
  if (t_lastError == 0) t_lastError = code;
}

uint32_t RoundBitsPerPixel(uint32_t bits) {
  for (uint32_t allowed : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
    if (bits <= allowed) return allowed;
  }
  return 0;  // more than 32 bits: no such bitmap
}

ZvBitmapInfoHeader ReadHeader(const std::vector<uint8_t>& block) {
  ZvBitmapInfoHeader h;
  std::memcpy(&h, block.data(), sizeof h);
  return h;
}

void WriteHeader(std::vector<uint8_t>& block, const ZvBitmapInfoHeader& h) { std::memcpy(block.data(), &h, sizeof h); }

uint32_t ReadU32(const uint8_t* p) { return qFromLittleEndian<uint32_t>(p); }

// The sixteen-colour table of four-bit conversions.
constexpr std::array<std::array<uint8_t, 3>, 16> kSixteen{{{0, 0, 0},
                                                          {128, 0, 0},
                                                          {0, 128, 0},
                                                          {128, 128, 0},
                                                          {0, 0, 128},
                                                          {128, 0, 128},
                                                          {0, 128, 128},
                                                          {128, 128, 128},
                                                          {192, 192, 192},
                                                          {255, 0, 0},
                                                          {0, 255, 0},
                                                          {255, 255, 0},
                                                          {0, 0, 255},
                                                          {255, 0, 255},
                                                          {0, 255, 255},
                                                          {255, 255, 255}}};

ZvRgbQuad Quad(int r, int g, int b) {
  ZvRgbQuad q;
  q.rgbRed = uint8_t(r);
  q.rgbGreen = uint8_t(g);
  q.rgbBlue = uint8_t(b);
  return q;
}

// Run-length encodes one row of pixel values (bytes, or nibbles for four bits).
void EncodeRow(const std::vector<uint8_t>& v, bool nibbles, std::vector<uint8_t>& out) {
  const size_t w = v.size();
  size_t i = 0;
  while (i < w) {
    size_t run = 1;
    while (i + run < w && run < 255 && v[i + run] == v[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(run));
      out.push_back(nibbles ? uint8_t((v[i] << 4) | v[i]) : v[i]);
      i += run;
      continue;
    }
    size_t j = i;
    while (j < w && j - i < 255 && !(j + 1 < w && v[j + 1] == v[j])) ++j;
    size_t n = std::max<size_t>(1, j - i);
    if (n >= 3) {
      out.push_back(0);
      out.push_back(uint8_t(n));
      size_t bytes = 0;
      if (nibbles) {
        for (size_t k = 0; k < n; k += 2) {
          const uint8_t hi = v[i + k];
          const uint8_t lo = k + 1 < n ? v[i + k + 1] : 0;
          out.push_back(uint8_t((hi << 4) | lo));
          ++bytes;
        }
      } else {
        for (size_t k = 0; k < n; ++k) out.push_back(v[i + k]);
        bytes = n;
      }
      if (bytes & 1) out.push_back(0);  // absolute runs end on a 16-bit boundary
    } else {
      for (size_t k = 0; k < n; ++k) {
        out.push_back(1);
        out.push_back(nibbles ? uint8_t(v[i + k] << 4) : v[i + k]);
      }
    }
    i += n;
  }
}

}  // namespace

uint32_t ZvDibGetLastError() { return t_lastError; }
void ZvDibSetLastError(uint32_t code) { t_lastError = code; }

std::vector<uint8_t> ZvEncodeRle(const uint8_t* bits, uint64_t stride, int width, int height, int bitsPerPixel) {
  std::vector<uint8_t> out;
  const bool nibbles = bitsPerPixel == 4;
  std::vector<uint8_t> values(size_t(std::max(0, width)));
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = bits + uint64_t(r) * stride;
    for (int x = 0; x < width; ++x) {
      values[size_t(x)] = nibbles ? ((x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4)) : row[x];
    }
    EncodeRow(values, nibbles, out);
    out.push_back(0);
    out.push_back(r + 1 < height ? 0 : 1);  // end of line, or end of bitmap after the last
  }
  return out;
}

DibLayout DibLayout::From(const ZvBitmapInfoHeader& h) {
  DibLayout l;
  l.compression = h.biCompression;
  const uint32_t raw = uint32_t(h.biPlanes) * uint32_t(h.biBitCount);
  l.bitsPerPixel = RoundBitsPerPixel(raw);
  const bool heightOk = h.biHeight != 0 && h.biHeight != INT_MIN;
  const uint64_t height = heightOk ? uint64_t(h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight)) : 0;
  const bool compressionOk = (h.biCompression == ZV_BI_RGB) ||
                             (h.biCompression == ZV_BI_RLE8 && l.bitsPerPixel == 8) ||
                             (h.biCompression == ZV_BI_RLE4 && l.bitsPerPixel == 4) ||
                             (h.biCompression == ZV_BI_BITFIELDS && (l.bitsPerPixel == 16 || l.bitsPerPixel == 32));
  l.valid = h.biSize == 40 && h.biWidth > 0 && heightOk && h.biPlanes == 1 && l.bitsPerPixel != 0 && compressionOk;
  if (!l.valid) return l;
  // Rows are measured at the depth the pixels are read with, so that no row is shorter
  // than its pixels.
  l.stride = ((uint64_t(l.bitsPerPixel) * uint64_t(h.biWidth) + 31) & ~uint64_t(31)) / 8;
  const uint64_t rows = l.stride * height;
  l.imageSize = h.biSizeImage != 0 ? h.biSizeImage : rows;
  l.maskBytes = h.biCompression == ZV_BI_BITFIELDS ? 12 : 0;
  l.maskOffset = h.biCompression == ZV_BI_BITFIELDS ? h.biSize : 0;
  l.colors = l.bitsPerPixel <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : (uint64_t(1) << l.bitsPerPixel)) : 0;
  l.colorTableOffset = h.biSize + l.maskBytes;
  l.colorTableBytes = l.colors * 4;
  l.bitsOffset = h.biSize + l.maskBytes + l.colorTableBytes;
  const bool compressed = h.biCompression == ZV_BI_RLE8 || h.biCompression == ZV_BI_RLE4;
  // Uncompressed pixels are read row by row: the block must hold every row whatever the
  // header's image size says.
  l.end = l.bitsOffset + (compressed ? l.imageSize : std::max(l.imageSize, rows));
  l.totalSize = h.biSize + rows + l.maskBytes + (l.bitsPerPixel <= 8 ? (uint64_t(1) << l.bitsPerPixel) * 4 : 0);
  return l;
}

CDibData::~CDibData() { DeleteObject(); }

bool CDibData::DeleteObject() {
  m_block.clear();
  m_block.shrink_to_fit();
  m_held = false;
  m_layout = DibLayout{};
  m_bitsPerPixel = 0;
  m_colors = 0;
  m_masks = {};
  m_shifts = {};
  m_losses = {};
  m_hasRows = false;
  return true;
}

void CDibData::SetDefaultMasks(uint32_t bits) {
  if (bits == 16) {
    m_masks = {0x7C00, 0x03E0, 0x001F};
    m_shifts = {10, 5, 0};
    m_losses = {3, 3, 3};
  } else if (bits == 24 || bits == 32) {
    m_masks = {0xFF0000, 0x00FF00, 0x0000FF};
    m_shifts = {16, 8, 0};
    m_losses = {0, 0, 0};
  }
}

bool CDibData::Attach(std::vector<uint8_t> block) {
  if (block.empty()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (m_held) return false;
  return AttachChecked(std::move(block));
}

bool CDibData::AttachChecked(std::vector<uint8_t> block) {
  if (block.size() <= 39) {
    SetErrorUnlessSet(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  const ZvBitmapInfoHeader h = ReadHeader(block);
  const DibLayout layout = DibLayout::From(h);
  if (!layout.valid || block.size() < layout.end) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  m_block = std::move(block);
  m_layout = layout;
  m_bitsPerPixel = layout.bitsPerPixel;
  m_colors = uint32_t(layout.colors);
  m_masks = {};
  m_shifts = {};
  m_losses = {};
  if (layout.maskBytes) {
    const uint8_t* p = m_block.data() + layout.maskOffset;
    const std::array<uint32_t, 3> masks{ReadU32(p), ReadU32(p + 4), ReadU32(p + 8)};
    if (masks[0] || masks[1] || masks[2]) {
      for (size_t c = 0; c < 3; ++c) {
        if (!masks[c]) continue;
        m_masks[c] = masks[c];
        m_shifts[c] = uint16_t(std::countr_zero(masks[c]));
        const int ones = std::countr_one(masks[c] >> m_shifts[c]);
        m_losses[c] = uint16_t(std::max(0, 8 - ones));
      }
    } else {
      SetDefaultMasks(m_bitsPerPixel);
      uint8_t* w = m_block.data() + layout.maskOffset;
      for (size_t c = 0; c < 3; ++c) qToLittleEndian<uint32_t>(m_masks[c], w + 4 * c);
    }
  } else {
    SetDefaultMasks(m_bitsPerPixel);
  }
  m_held = true;
  UpdateRowPointers();
  return true;
}

std::vector<uint8_t> CDibData::Detach() {
  std::vector<uint8_t> block = std::move(m_block);
  DeleteObject();
  return block;
}

void CDibData::UpdateRowPointers() {
  if (!m_held) return;
  m_layout = DibLayout::From(ReadHeader(m_block));
  m_colors = uint32_t(m_layout.colors);
  // Compressed pixels are not addressable by row; pixel access refuses them.
  m_hasRows = m_layout.valid && !IsCompressed() && m_block.size() >= m_layout.end;
}

bool CDibData::IsCompressed() const {
  return m_layout.compression == ZV_BI_RLE8 || m_layout.compression == ZV_BI_RLE4;
}

const ZvBitmapInfoHeader* CDibData::GetHeader() const {
  return m_held ? reinterpret_cast<const ZvBitmapInfoHeader*>(m_block.data()) : nullptr;
}

int CDibData::GetWidth() const { return m_held ? ReadHeader(m_block).biWidth : 0; }

int CDibData::GetHeight() const {
  if (!m_held) return 0;
  const int32_t h = ReadHeader(m_block).biHeight;
  return h < 0 ? -h : h;
}

uint64_t CDibData::GetBitsOffset() const { return m_held ? m_layout.bitsOffset : 0; }

uint64_t CDibData::GetDIBSize() const {
  if (!m_held) return 0;
  const ZvBitmapInfoHeader h = ReadHeader(m_block);
  return m_layout.bitsOffset + (h.biSizeImage != 0 ? h.biSizeImage : m_layout.stride * uint64_t(GetHeight()));
}

const uint8_t* CDibData::Row(int y) const {
  const int32_t h = ReadHeader(m_block).biHeight;
  const uint64_t row = h <= 0 ? uint64_t(y) : uint64_t(h - 1 - y);
  return m_block.data() + m_layout.bitsOffset + row * m_layout.stride;
}

uint8_t* CDibData::Row(int y) { return const_cast<uint8_t*>(static_cast<const CDibData*>(this)->Row(y)); }

ZvRgbQuad* CDibData::ColorTable() {
  return m_held && m_layout.colors ? reinterpret_cast<ZvRgbQuad*>(m_block.data() + m_layout.colorTableOffset) : nullptr;
}

const ZvRgbQuad* CDibData::ColorTable() const { return const_cast<CDibData*>(this)->ColorTable(); }

// --- Pixels -------------------------------------------------------------------------------

int64_t CDibData::GetPixelIndex(int x, int y) const {
  if (!m_held || !m_hasRows || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return -1;
  const uint8_t* p = Row(y) + (uint64_t(x) * m_bitsPerPixel) / 8;
  switch (m_bitsPerPixel) {
    case 1: return (*p >> (7 - (x % 8))) & 1;
    case 2: return (*p >> (2 * (3 - (x % 4)))) & 3;
    case 4: return (x % 2 == 0) ? (*p >> 4) : (*p & 0x0F);
    case 8: return *p;
    case 16: return qFromLittleEndian<uint16_t>(p);
    case 24: return int64_t(p[0]) | (int64_t(p[1]) << 8) | (int64_t(p[2]) << 16);
    case 32: return int64_t(ReadU32(p));
    default: return -1;
  }
}

bool CDibData::SetPixelIndex(int x, int y, uint32_t value) {
  if (!m_held || !m_hasRows || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
  uint8_t* p = Row(y) + (uint64_t(x) * m_bitsPerPixel) / 8;
  switch (m_bitsPerPixel) {
    case 1: {
      const int bit = 7 - (x % 8);
      *p = uint8_t((*p & ~(1 << bit)) | ((value & 1) << bit));
      return true;
    }
    case 2: {
      const int shift = 2 * (3 - (x % 4));
      *p = uint8_t((*p & ~(3 << shift)) | ((value & 3) << shift));
      return true;
    }
    case 4:
      *p = (x % 2 == 0) ? uint8_t((*p & 0x0F) | ((value & 0x0F) << 4)) : uint8_t((*p & 0xF0) | (value & 0x0F));
      return true;
    case 8: *p = uint8_t(value); return true;
    case 16: qToLittleEndian<uint16_t>(uint16_t(value), p); return true;
    case 24:
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      return true;
    case 32: qToLittleEndian<uint32_t>(value, p); return true;
    default: return false;
  }
}

int64_t CDibData::GetPixelRGB(int x, int y) const {
  const int64_t v = GetPixelIndex(x, y);
  if (v < 0) return -1;
  if (m_bitsPerPixel <= 8) {
    const ZvRgbQuad* table = ColorTable();
    if (!table || uint64_t(v) >= m_colors) return -1;
    const ZvRgbQuad& q = table[v];
    return ZvColorRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  if (m_bitsPerPixel == 24) return ZvColorRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
  if (m_bitsPerPixel == 32 && m_layout.compression == ZV_BI_RGB) {
    return ZvColorRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
  }
  std::array<int, 3> c{};
  for (size_t i = 0; i < 3; ++i) c[i] = int((((uint32_t(v) & m_masks[i]) >> m_shifts[i]) << m_losses[i]) & 0xFF);
  return ZvColorRgb(c[0], c[1], c[2]);
}

bool CDibData::SetPixelRGB(int x, int y, int64_t colour) {
  if (colour < 0 || colour > 0xFFFFFFFF) return false;
  const auto ref = ZvColorRef(colour);
  const uint32_t r = uint32_t(ZvRValue(ref)), g = uint32_t(ZvGValue(ref)), b = uint32_t(ZvBValue(ref));
  if (m_bitsPerPixel <= 8) {
    const int index = GetNearestColorIndex(ref);
    return index >= 0 && SetPixelIndex(x, y, uint32_t(index));
  }
  if (m_bitsPerPixel == 24 || (m_bitsPerPixel == 32 && m_layout.compression == ZV_BI_RGB)) {
    return SetPixelIndex(x, y, b | (g << 8) | (r << 16));
  }
  const std::array<uint32_t, 3> ch{r, g, b};
  uint32_t v = 0;
  for (size_t i = 0; i < 3; ++i) v |= ((ch[i] >> m_losses[i]) << m_shifts[i]) & m_masks[i];
  return SetPixelIndex(x, y, v);
}

int CDibData::GetNearestColorIndex(const ZvRgbQuad& colour) const {
  const ZvRgbQuad* table = ColorTable();
  if (!table) return -1;
  const uint32_t used = ReadHeader(m_block).biClrUsed;
  const uint32_t n = std::min<uint32_t>(used ? used : m_colors, m_colors);
  int best = -1;
  int bestDistance = INT_MAX;
  for (uint32_t i = 0; i < n; ++i) {
    const int d = std::abs(int(table[i].rgbRed) - colour.rgbRed) + std::abs(int(table[i].rgbGreen) - colour.rgbGreen) +
                  std::abs(int(table[i].rgbBlue) - colour.rgbBlue);
    if (d < bestDistance) {
      bestDistance = d;
      best = int(i);
      if (d == 0) break;
    }
  }
  return best;
}

int CDibData::GetNearestColorIndex(ZvColorRef colour) const {
  return GetNearestColorIndex(Quad(ZvRValue(colour), ZvGValue(colour), ZvBValue(colour)));
}

bool CDibData::ColorTableRange(int first, int count, const void* table) const {
  if (!m_held) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (count <= 0 || !table || first < 0) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  return ColorTable() && uint64_t(first) + uint64_t(count) <= m_colors;
}

bool CDibData::GetColorTable(int first, int count, ZvRgbQuad* table) const {
  if (!ColorTableRange(first, count, table)) return false;
  std::memcpy(table, ColorTable() + first, size_t(count) * sizeof(ZvRgbQuad));
  return true;
}

bool CDibData::SetColorTable(int first, int count, const ZvRgbQuad* table) {
  if (!ColorTableRange(first, count, table)) return false;
  std::memcpy(ColorTable() + first, table, size_t(count) * sizeof(ZvRgbQuad));
  return true;
}

// --- Building -----------------------------------------------------------------------------

namespace {

// Lays out a block for a header (masks and colour table slots included) and copies the
// given rows (bottom-up, the layout's stride) behind it, compressing 4- and 8-bit rows
// when asked and when that is not larger.
bool BuildBlock(ZvBitmapInfoHeader header, const std::array<uint32_t, 3>* masks, const std::vector<ZvRgbQuad>& colours,
                const std::vector<uint8_t>& rows, bool compress, std::vector<uint8_t>& block) {
  header.biSizeImage = 0;
  DibLayout layout = DibLayout::From(header);
  if (!layout.valid) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint64_t uncompressed = layout.stride * uint64_t(std::abs(header.biHeight));
  std::vector<uint8_t> encoded;
  if (compress && (layout.bitsPerPixel == 4 || layout.bitsPerPixel == 8) && header.biCompression == ZV_BI_RGB) {
    encoded = ZvEncodeRle(rows.data(), layout.stride, header.biWidth, std::abs(header.biHeight), int(layout.bitsPerPixel));
    // Compressed only when it is not larger than the plain rows; otherwise plain.
    if (!encoded.empty() && encoded.size() <= uncompressed) {
      header.biCompression = layout.bitsPerPixel == 8 ? ZV_BI_RLE8 : ZV_BI_RLE4;
      header.biSizeImage = uint32_t(encoded.size());
    } else {
      encoded.clear();
    }
  }
  if (encoded.empty()) header.biSizeImage = uint32_t(uncompressed);
  layout = DibLayout::From(header);
  if (layout.end > kMaxBlock) {
    ZvDibSetLastError(ZV_ERROR_OUTOFMEMORY);
    return false;
  }
  block.assign(size_t(layout.end), 0);
  WriteHeader(block, header);
  if (layout.maskBytes && masks) {
    for (size_t c = 0; c < 3; ++c) qToLittleEndian<uint32_t>((*masks)[c], block.data() + layout.maskOffset + 4 * c);
  }
  const size_t n = std::min<size_t>(colours.size(), size_t(layout.colors));
  if (n) std::memcpy(block.data() + layout.colorTableOffset, colours.data(), n * sizeof(ZvRgbQuad));
  const std::vector<uint8_t>& pixels = encoded.empty() ? rows : encoded;
  std::memcpy(block.data() + layout.bitsOffset, pixels.data(), std::min<size_t>(pixels.size(), size_t(layout.imageSize)));
  return true;
}

}  // namespace

bool CDibData::CreateDIB(const QImage* source, bool compress) {
  if (!source) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (source->isNull()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (m_held) {
    ZvDibSetLastError(ZV_ERROR_ALREADY_INITIALIZED);
    return false;
  }
  QImage img;
  uint32_t bits = 32;
  std::vector<ZvRgbQuad> colours;
  switch (source->format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
      img = source->convertToFormat(QImage::Format_Mono);
      bits = 1;
      const QList<QRgb> table = img.colorTable();
      for (int i = 0; i < 2; ++i) {
        const QRgb c = i < table.size() ? table[i] : (i ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        colours.push_back(Quad(qRed(c), qGreen(c), qBlue(c)));
      }
      break;
    }
    case QImage::Format_Indexed8: {
      img = *source;
      bits = 8;
      const QList<QRgb> table = img.colorTable();
      for (int i = 0; i < 256; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        colours.push_back(Quad(qRed(c), qGreen(c), qBlue(c)));
      }
      break;
    }
    case QImage::Format_Grayscale8:
      img = *source;
      bits = 8;
      for (int i = 0; i < 256; ++i) colours.push_back(Quad(i, i, i));
      break;
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied:
      img = source->convertToFormat(QImage::Format_RGB555);
      bits = 16;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      img = source->convertToFormat(QImage::Format_BGR888);
      bits = 24;
      break;
    default:
      img = source->convertToFormat(QImage::Format_RGB32);
      bits = 32;
      break;
  }
  if (img.isNull()) {
    SetErrorUnlessSet(ZV_ERROR_OUTOFMEMORY);
    return false;
  }
  ZvBitmapInfoHeader header;
  header.biWidth = img.width();
  header.biHeight = img.height();
  header.biPlanes = 1;
  header.biBitCount = uint16_t(bits);
  // Screen bitmaps of 16 and 32 bits carry their colour masks.
  header.biCompression = (bits == 16 || bits == 32) ? ZV_BI_BITFIELDS : ZV_BI_RGB;
  header.biClrUsed = bits <= 8 ? (1u << bits) : 0;
  const DibLayout layout = DibLayout::From(header);
  if (!layout.valid) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (layout.stride * uint64_t(img.height()) > kMaxBlock) {
    ZvDibSetLastError(ZV_ERROR_OUTOFMEMORY);
    return false;
  }
  std::vector<uint8_t> rows(size_t(layout.stride * uint64_t(img.height())), 0);
  const size_t rowBytes = size_t((uint64_t(bits) * uint64_t(img.width()) + 7) / 8);
  for (int y = 0; y < img.height(); ++y) {
    uint8_t* dst = rows.data() + uint64_t(img.height() - 1 - y) * layout.stride;
    std::memcpy(dst, img.constScanLine(y), rowBytes);
    if (bits == 32) {
      for (int x = 0; x < img.width(); ++x) dst[4 * x + 3] = 0;  // no alpha in screen pixels
    }
  }
  std::array<uint32_t, 3> masks{};
  if (bits == 16) masks = {0x7C00, 0x03E0, 0x001F};
  if (bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
  std::vector<uint8_t> block;
  if (!BuildBlock(header, &masks, colours, rows, compress, block)) return false;
  return AttachChecked(std::move(block));
}

bool CDibData::CreateDIB(const CDibSection* source, bool compress) {
  if (!source) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (source->block.size() < sizeof(ZvBitmapInfoHeader)) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (m_held) {
    ZvDibSetLastError(ZV_ERROR_ALREADY_INITIALIZED);
    return false;
  }
  const ZvBitmapInfoHeader header = ReadHeader(source->block);
  const DibLayout layout = DibLayout::From(header);
  if (!layout.valid || source->block.size() < layout.end) {
    SetErrorUnlessSet(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  // A compressed section is taken as it is.
  if (header.biCompression == ZV_BI_RLE8 || header.biCompression == ZV_BI_RLE4) {
    return AttachChecked(std::vector<uint8_t>(source->block.begin(), source->block.begin() + ptrdiff_t(layout.end)));
  }
  std::array<uint32_t, 3> masks{};
  if (layout.maskBytes) {
    for (size_t c = 0; c < 3; ++c) masks[c] = ReadU32(source->block.data() + layout.maskOffset + 4 * c);
  }
  std::vector<ZvRgbQuad> colours(size_t(layout.colors));
  if (!colours.empty()) {
    std::memcpy(colours.data(), source->block.data() + layout.colorTableOffset, colours.size() * sizeof(ZvRgbQuad));
  }
  const uint64_t rowsSize = layout.stride * uint64_t(std::abs(header.biHeight));
  std::vector<uint8_t> rows(source->block.begin() + ptrdiff_t(layout.bitsOffset),
                            source->block.begin() + ptrdiff_t(layout.bitsOffset + rowsSize));
  // Top-down sections are stored bottom-up here, as the file keeps them.
  if (header.biHeight < 0) {
    std::vector<uint8_t> flipped(rows.size());
    const int h = -header.biHeight;
    for (int y = 0; y < h; ++y) {
      std::memcpy(flipped.data() + uint64_t(h - 1 - y) * layout.stride, rows.data() + uint64_t(y) * layout.stride,
                  size_t(layout.stride));
    }
    rows.swap(flipped);
  }
  ZvBitmapInfoHeader out = header;
  out.biHeight = std::abs(header.biHeight);
  out.biClrUsed = uint32_t(layout.colors);
  std::vector<uint8_t> block;
  if (!BuildBlock(out, layout.maskBytes ? &masks : nullptr, colours, rows, compress, block)) return false;
  return AttachChecked(std::move(block));
}

bool CDibData::SetDIBits(QImage* destination) const {
  if (!destination) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (destination->isNull()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (!m_held || !m_hasRows) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return false;
  }
  if (destination->format() == QImage::Format_Indexed8 || destination->format() == QImage::Format_Mono ||
      destination->format() == QImage::Format_MonoLSB) {
    *destination = destination->convertToFormat(QImage::Format_RGB32);
  }
  const int lines = std::min(destination->height(), GetHeight());
  const int width = std::min(destination->width(), GetWidth());
  for (int y = 0; y < lines; ++y) {
    for (int x = 0; x < width; ++x) {
      const int64_t c = GetPixelRGB(x, y);
      if (c < 0) continue;
      const auto ref = ZvColorRef(c);
      destination->setPixelColor(x, y, QColor(ZvRValue(ref), ZvGValue(ref), ZvBValue(ref)));
    }
  }
  return lines > 0;
}

bool CDibData::SaveDIB(const QString& path, const QImage* source, bool compress) {
  if (path.isEmpty()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  CDibData temp;
  const CDibData* toWrite = this;
  if (source) {
    if (!temp.CreateDIB(source, compress)) return false;
    toWrite = &temp;
  } else {
    if (!m_held) {
      ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
      return false;
    }
    if (compress && (m_bitsPerPixel == 4 || m_bitsPerPixel == 8) && !IsCompressed()) {
      CDibSection section;
      section.block.assign(m_block.begin(), m_block.begin() + ptrdiff_t(m_layout.end));
      // When compressing fails the held bitmap is written unchanged.
      if (temp.CreateDIB(&section, true)) toWrite = &temp;
    }
  }
  const uint64_t dibSize = toWrite->GetDIBSize();
  const uint64_t offBits = 14 + toWrite->GetBitsOffset();
  if (14 + dibSize > UINT32_MAX || dibSize > toWrite->m_block.size()) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return false;
  }
  uint8_t fileHeader[14] = {'B', 'M'};
  qToLittleEndian<uint32_t>(uint32_t(14 + dibSize), fileHeader + 2);
  qToLittleEndian<uint32_t>(uint32_t(offBits), fileHeader + 10);
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  if (file.write(reinterpret_cast<const char*>(fileHeader), 14) != 14) return false;
  if (file.write(reinterpret_cast<const char*>(toWrite->m_block.data()), qint64(dibSize)) != qint64(dibSize)) return false;
  return file.commit();
}

std::unique_ptr<CDibSection> CDibData::CreateDIBitmap() {
  if (!m_held || IsCompressed()) return nullptr;
  if (m_bitsPerPixel == 2) {
    // Two-bit bitmaps are kept as four-bit ones from here on.
    if (auto converted = GetConvertedDIB(4, false)) {
      std::vector<uint8_t> block = converted->Detach();
      DeleteObject();
      if (!AttachChecked(std::move(block))) return nullptr;
    }
  }
  auto section = std::make_unique<CDibSection>();
  section->block.assign(m_block.begin(), m_block.begin() + ptrdiff_t(m_layout.end));
  return section;
}

std::unique_ptr<CDibData> CDibData::CreateEmptyDIB(int bitsPerPixel) const {
  if (!m_held) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uint32_t bits = RoundBitsPerPixel(uint32_t(std::max(1, bitsPerPixel)));
  if (!bits) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ZvBitmapInfoHeader header = ReadHeader(m_block);
  header.biPlanes = 1;
  header.biBitCount = uint16_t(bits);
  header.biCompression = (bits == 16 || bits == 32) ? ZV_BI_BITFIELDS : ZV_BI_RGB;
  header.biSizeImage = 0;
  header.biClrUsed = 0;
  DibLayout layout = DibLayout::From(header);
  if (!layout.valid) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  header.biSizeImage = uint32_t(std::min<uint64_t>(layout.imageSize, UINT32_MAX));
  header.biClrUsed = uint32_t(layout.colors);
  if (layout.totalSize > kMaxBlock || layout.imageSize > UINT32_MAX) {
    ZvDibSetLastError(ZV_ERROR_OUTOFMEMORY);
    return nullptr;
  }
  std::vector<uint8_t> block(size_t(layout.totalSize), 0);
  WriteHeader(block, header);
  auto dib = std::make_unique<CDibData>();
  if (!dib->AttachChecked(std::move(block))) {
    ZvDibSetLastError(ZV_ERROR_OUTOFMEMORY);
    return nullptr;
  }
  return dib;
}

int CDibData::GetOptimalColors(ZvRgbQuad* table, int wanted, int colorBits) const {
  if (!m_held) {
    ZvDibSetLastError(ZV_ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!table || wanted <= 0 || colorBits <= 0) {
    ZvDibSetLastError(ZV_ERROR_INVALID_PARAMETER);
    return 0;
  }
  CDibOctreeQuantizer quantizer{uint32_t(wanted), uint32_t(colorBits)};
  if (!quantizer.ProcessImage(this)) return 0;
  const uint32_t count = quantizer.GetLeafCount();
  if (count > uint32_t(wanted)) return 0;
  quantizer.GetPaletteColors(table);
  return int(count);
}

std::unique_ptr<CDibData> CDibData::GetConvertedDIB(int bitsPerPixel, bool optimalColors) const {
  if (!m_held || IsCompressed()) return nullptr;
  const uint32_t d = m_bitsPerPixel;
  const uint32_t e = RoundBitsPerPixel(uint32_t(std::max(1, bitsPerPixel)));
  if (!e) return nullptr;
  auto dst = CreateEmptyDIB(int(e));
  if (!dst) return nullptr;
  if (d == e && m_layout.compression == ZV_BI_RGB) return nullptr;
  const int width = GetWidth();
  const int height = GetHeight();
  auto setClrUsed = [&](uint32_t used) {
    auto* h = reinterpret_cast<ZvBitmapInfoHeader*>(dst->m_block.data());
    h->biClrUsed = used;
    dst->UpdateRowPointers();
  };
  if (d < e && e <= 8) {
    const ZvBitmapInfoHeader src = ReadHeader(m_block);
    std::vector<ZvRgbQuad> table(m_colors);
    if (!table.empty()) GetColorTable(0, int(table.size()), table.data());
    const int n = int(std::min<uint64_t>(table.size(), dst->m_colors));
    if (n > 0) dst->SetColorTable(0, n, table.data());
    auto* h = reinterpret_cast<ZvBitmapInfoHeader*>(dst->m_block.data());
    if (src.biClrUsed || src.biClrImportant) {
      h->biClrUsed = std::min<uint32_t>(src.biClrUsed, dst->m_colors);
      h->biClrImportant = src.biClrImportant;
    } else {
      h->biClrUsed = std::min<uint32_t>(m_colors, dst->m_colors);
    }
    dst->UpdateRowPointers();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) dst->SetPixelIndex(x, y, uint32_t(GetPixelIndex(x, y)));
    }
    return dst;
  }
  if (e >= 16) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) dst->SetPixelRGB(x, y, GetPixelRGB(x, y));
    }
    return dst;
  }
  // e <= 8 and d >= e: choose a palette, then map every pixel to its nearest colour.
  std::vector<ZvRgbQuad> palette;
  if (d >= 16 && e == 8) {
    palette.resize(256);
    const int count = GetOptimalColors(palette.data(), 256, 8);
    palette.resize(size_t(count));
    const bool allGrey = std::all_of(palette.begin(), palette.end(), [](const ZvRgbQuad& q) {
      return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
    });
    if (count < 256 && allGrey) {
      palette.clear();
      for (int i = 0; i < 256; ++i) palette.push_back(Quad(i, i, i));
    }
  } else if (e == 1) {
    palette = {Quad(0, 0, 0), Quad(255, 255, 255)};
  } else if (e == 2) {
    palette = {Quad(0, 0, 0), Quad(128, 128, 128), Quad(192, 192, 192), Quad(255, 255, 255)};
  } else if (e == 4 && d >= 8) {
    for (const auto& c : kSixteen) palette.push_back(Quad(c[0], c[1], c[2]));
    if (optimalColors) {
      std::vector<ZvRgbQuad> optimal(16);
      const int count = GetOptimalColors(optimal.data(), 16, 4);
      if (count > 0) {
        optimal.resize(size_t(count));
        palette = optimal;
      }
    }
  } else {
    return nullptr;
  }
  if (palette.empty()) return nullptr;
  dst->SetColorTable(0, int(std::min<size_t>(palette.size(), dst->m_colors)), palette.data());
  if (palette.size() < dst->m_colors) setClrUsed(uint32_t(palette.size()));
  // Many pixels share a colour: remember each colour's nearest index.
  std::unordered_map<uint32_t, int> nearest;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int64_t c = GetPixelRGB(x, y);
      const uint32_t key = c < 0 ? 0xFFFFFFu : uint32_t(c);
      auto it = nearest.find(key);
      if (it == nearest.end()) it = nearest.emplace(key, dst->GetNearestColorIndex(ZvColorRef(key))).first;
      if (it->second >= 0) dst->SetPixelIndex(x, y, uint32_t(it->second));
    }
  }
  return dst;
}

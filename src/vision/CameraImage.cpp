#include "CameraImage.h"

#include <opencv2/core.hpp>
#include <cassert>

#include <chrono>
#include <cstring>

namespace {
// Milliseconds since the system started (the monotonic clock's origin).
unsigned TickCount() {
  using namespace std::chrono;
  return unsigned(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

struct GreyPaletteTable {
  std::uint8_t entries[CCameraImage::kPaletteEntries * 4];
  GreyPaletteTable() {
    for (int i = 0; i < CCameraImage::kPaletteEntries; ++i) {
      entries[i * 4 + 0] = std::uint8_t(i);
      entries[i * 4 + 1] = std::uint8_t(i);
      entries[i * 4 + 2] = std::uint8_t(i);
      entries[i * 4 + 3] = 0;
    }
  }
};
}  // namespace

const std::uint8_t* CCameraImage::GreyPalette() {
  static const GreyPaletteTable table;
  return table.entries;
}

CCameraImage::CCameraImage()
    : m_pixels(new std::uint8_t[kInitialCapacity]),
      m_capacity(kInitialCapacity),
      m_palette(GreyPalette()),
      m_mutexName(QString::asprintf("Live Update Image Mutext - %d", int(TickCount()))) {}

CCameraImage::~CCameraImage() { Reset(); }

CCameraImage* CCameraImage::AddRef() {
  m_refCount.fetch_add(1);
  return this;
}

void CCameraImage::Release() {
  if (m_refCount.fetch_sub(1) == 1) delete this;
}

bool CCameraImage::Lock() {
  if (!m_mutex.try_lock_for(std::chrono::milliseconds(kLockTimeoutMs))) return false;
  m_owner.store(std::this_thread::get_id());
  ++m_lockDepth;
  return true;
}

bool CCameraImage::Unlock() {
  if (m_owner.load() != std::this_thread::get_id() || m_lockDepth <= 0) return false;
  if (--m_lockDepth == 0) m_owner.store(std::thread::id());
  m_mutex.unlock();
  return true;
}

void CCameraImage::Accept(CCameraImageOperation& operation) {
  m_fullHeader.reset();
  operation.Action(*this);
}

void CCameraImage::Reset() {
  m_width = 0;
  m_height = 0;
  m_stride = 0;
  m_bitDepth = 0;
  m_capacity = 0;
  m_fullHeader.reset();
  m_halfHeader.reset();
}

void CCameraImage::EnsureBuffer(const std::uint8_t* source, std::uint32_t length) {
  if (m_capacity < length || !m_pixels) {
    m_pixels.reset(new std::uint8_t[length ? length : 1]);
    m_capacity = length;
  }
  if (source && length) std::memcpy(m_pixels.get(), source, length);
  m_halfPixels.reset();
  m_halfSizeBytes = 0;
}

bool CCameraImage::SetPixels(int width, int height, int bitDepth, int stride, const std::uint8_t* source,
                             std::uint32_t sourceLength, int mode) {
  if (width <= 0 || height <= 0 || bitDepth != 8 || stride != width || !source) return false;
  const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
  if (count > 0xFFFFFFFFull || sourceLength < count) return false;
  if (!Lock()) return false;
  m_width = width;
  m_height = height;
  m_bitDepth = bitDepth;
  m_stride = stride;
  const std::uint32_t length = std::uint32_t(count);
  if (mode == 1) {
    EnsureBuffer(source, length);
  } else {
    EnsureBuffer(nullptr, length);
    // Turned by 180 degrees: row y, reversed, becomes row height - 1 - y.
    std::uint8_t* dst = m_pixels.get();
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* srcRow = source + std::size_t(y) * std::size_t(width);
      std::uint8_t* dstRow = dst + std::size_t(height - 1 - y) * std::size_t(width);
      for (int x = 0; x < width; ++x) dstRow[width - 1 - x] = srcRow[x];
    }
  }
  m_fullHeader.reset();
  m_halfHeader.reset();
  return Unlock();
}

bool CCameraImage::SetPixelsAdopt(int width, int height, int bitDepth, int stride,
                                  std::unique_ptr<std::uint8_t[]> buffer) {
  if (width <= 0 || height <= 0 || bitDepth != 8 || stride != width || !buffer) return false;
  const std::uint64_t count = std::uint64_t(width) * std::uint64_t(height);
  if (count > 0xFFFFFFFFull) return false;
  if (!Lock()) return false;
  m_width = width;
  m_height = height;
  m_bitDepth = bitDepth;
  m_stride = stride;
  m_pixels = std::move(buffer);
  m_capacity = std::uint32_t(count);
  m_halfPixels.reset();
  m_halfSizeBytes = 0;
  m_fullHeader.reset();
  m_halfHeader.reset();
  return Unlock();
}

CCameraImage* CCameraImage::Clone() {
  CCameraImageLock lock(*this);
  if (!lock.Locked()) return nullptr;
  auto* copy = new CCameraImage;
  copy->AddRef();
  if (HasPixels()) {
    copy->SetPixels(m_width, m_height, m_bitDepth, m_stride, m_pixels.get(),
                    std::uint32_t(m_width) * std::uint32_t(m_height), 1);
  }
  CopyFrameInfoTo(*copy);
  return copy;
}

CCameraImage* CCameraImage::CopyRotated(int turns) {
  if (turns < 1 || turns > 3 || turns == m_orientation) return AddRef();
  CCameraImageLock lock(*this);
  if (!lock.Locked()) return nullptr;
  auto* copy = new CCameraImage;
  copy->AddRef();
  if (HasPixels()) {
    const int w = m_width;
    const int h = m_height;
    const int newW = turns == 2 ? w : h;
    const int newH = turns == 2 ? h : w;
    const std::uint32_t length = std::uint32_t(w) * std::uint32_t(h);
    copy->m_width = newW;
    copy->m_height = newH;
    copy->m_stride = newW;
    copy->m_bitDepth = 8;
    copy->EnsureBuffer(nullptr, length);
    // Quarter turns counter-clockwise: one turn moves source pixel (x, y) to (y, w-1-x),
    // two to (w-1-x, h-1-y), three to (h-1-y, x).
    const cv::Mat src(h, w, CV_8UC1, m_pixels.get(), std::size_t(m_stride));
    cv::Mat dst(newH, newW, CV_8UC1, copy->m_pixels.get(), std::size_t(newW));
    static const cv::RotateFlags kTurn[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
    cv::rotate(src, dst, kTurn[turns - 1]);
    assert(dst.data == copy->m_pixels.get());  // rotated in place into the copy's buffer
  }
  copy->m_orientation = turns;
  copy->m_sequenceNumber = m_sequenceNumber;
  copy->m_timeStamp = m_timeStamp;
  return copy;
}

void CCameraImage::CopyFrameInfoTo(CCameraImage& other) const {
  other.m_orientation = m_orientation;
  other.m_sequenceNumber = m_sequenceNumber;
  other.m_timeStamp = m_timeStamp;
}

bool CCameraImage::Invert() {
  CCameraImageLock lock(*this);
  if (!lock.Locked()) return false;
  if (!HasPixels()) return true;
  std::uint8_t* p = m_pixels.get();
  const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
  for (std::size_t i = 0; i < count; ++i) p[i] = std::uint8_t(~p[i]);
  // The half-size copy showed the old content.
  m_halfPixels.reset();
  m_halfSizeBytes = 0;
  return true;
}

void CCameraImage::FillBitmapInfo(std::uint8_t* block, int width, int height) const {
  std::memset(block, 0, kBitmapInfoSize);
  PutLe32(block + 0, kBitmapHeaderSize);
  PutLe32(block + 4, std::uint32_t(width));
  PutLe32(block + 8, std::uint32_t(-height));  // negative: rows top-down
  PutLe16(block + 12, 1);
  PutLe16(block + 14, std::uint16_t(m_bitDepth));
  PutLe32(block + 16, 0);  // no compression
  PutLe32(block + 24, 11811);
  PutLe32(block + 28, 11811);
  std::memcpy(block + kBitmapHeaderSize, m_palette, std::size_t(m_paletteEntries) * 4);
}

const std::uint8_t* CCameraImage::GetBitmapInfo() {
  if (!m_fullHeader) m_fullHeader.reset(new std::uint8_t[kBitmapInfoSize]);
  FillBitmapInfo(m_fullHeader.get(), m_width, m_height);
  return m_fullHeader.get();
}

const std::uint8_t* CCameraImage::GetHalfSizeBitmapInfo() {
  if (!m_halfHeader) m_halfHeader.reset(new std::uint8_t[kBitmapInfoSize]);
  FillBitmapInfo(m_halfHeader.get(), m_width / 2, m_height / 2);
  return m_halfHeader.get();
}

const std::uint8_t* CCameraImage::GetHalfSizePixels() {
  CCameraImageLock lock(*this);
  if (!lock.Locked() || !HasPixels()) return nullptr;
  if (m_halfPixels) return m_halfPixels.get();
  const int bytes = (m_stride / 2) * (m_height / 2);
  if (bytes <= 0) return nullptr;
  m_halfPixels.reset(new std::uint8_t[std::size_t(bytes)]);
  m_halfSizeBytes = bytes;
  if (!BuildHalfSize()) {
    // Never keep (or hand out) a buffer that was not filled; the next call tries again.
    m_halfPixels.reset();
    m_halfSizeBytes = 0;
    return nullptr;
  }
  return m_halfPixels.get();
}

bool CCameraImage::BuildHalfSize() {
  if (!HasPixels() || !m_halfPixels) return false;
  CCameraImageLock lock(*this);
  if (!lock.Locked()) return false;
  const int halfW = m_width / 2;
  const int halfH = m_height / 2;
  const int halfStride = m_stride / 2;
  const std::uint8_t* src = m_pixels.get();
  std::uint8_t* dst = m_halfPixels.get();
  for (int j = 0; j < halfH; ++j) {
    const std::uint8_t* row0 = src + std::size_t(2 * j) * std::size_t(m_stride);
    const std::uint8_t* row1 = row0 + m_stride;
    std::uint8_t* out = dst + std::size_t(j) * std::size_t(halfStride);
    for (int i = 0; i < halfW; ++i) out[i] = std::uint8_t((row0[2 * i] + row1[2 * i]) / 2);
  }
  return true;
}

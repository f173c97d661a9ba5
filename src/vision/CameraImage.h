#pragma once
// The image that travels through the program: 8-bit grey pixels with the driver's frame
// data (sequence number, time stamp), a reference count, its own mutex, cached display
// headers and a cached half-size copy for thumbnails.
//
// Ownership: an image is born with count 0; every holder takes a reference with AddRef
// and gives it back with Release; the last Release deletes the image. Copies made by
// Clone and CopyRotated come with one reference that belongs to the caller. Images live
// on the heap only (the destructor is protected).
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CCameraImage;

// An operation run on an image through CCameraImage::Accept.
class CCameraImageOperation {
 public:
  virtual ~CCameraImageOperation() = default;
  virtual void Action(CCameraImage& image) = 0;
};

class CCameraImage {
 public:
  static constexpr std::uint32_t kInitialCapacity = 1048576;
  static constexpr int kLockTimeoutMs = 1000;
  static constexpr int kBitmapHeaderSize = 40;
  static constexpr int kPaletteEntries = 256;
  // Size of a bitmap header block: header, palette and 4 spare bytes.
  static constexpr int kBitmapInfoSize = kBitmapHeaderSize + kPaletteEntries * 4 + 4;

  CCameraImage();
  CCameraImage(const CCameraImage&) = delete;
  CCameraImage& operator=(const CCameraImage&) = delete;

  // Reference count (atomic; any thread).
  CCameraImage* AddRef();
  void Release();
  int GetRefCount() const { return m_refCount.load(); }

  // The image's own mutex: waits at most 1000 ms. The mutex is recursive, so a thread
  // that holds it may call the operations below that take it again.
  bool Lock();
  bool Unlock();
  // Name of the mutex: "Live Update Image Mutext - %d" with the tick count at creation.
  QString GetMutexName() const { return m_mutexName; }

  // Frees the full-size header cache, then runs the operation's action on the image.
  virtual void Accept(CCameraImageOperation& operation);
  // Sizes, bit depth and capacity become 0 and both header caches are freed; the pixel
  // buffer is replaced by the next SetPixels.
  virtual void Reset();

  // Copies width x height 8-bit pixels (stride = width) under the lock. Mode 1 copies
  // the rows as they are; any other mode stores the image turned by 180 degrees (the USB
  // cameras deliver their frames upside down). False, with nothing changed, when the
  // lock is not had, the sizes are not positive, the bit depth is not 8, the stride is
  // not the width or the source holds fewer than width x height bytes.
  bool SetPixels(int width, int height, int bitDepth, int stride, const std::uint8_t* source,
                 std::uint32_t sourceLength, int mode);
  // Takes over a buffer of width x height bytes under the lock (network camera frames).
  // False when the lock is not had or the arguments are unusable; the buffer is freed
  // then too, as it was handed over.
  bool SetPixelsAdopt(int width, int height, int bitDepth, int stride, std::unique_ptr<std::uint8_t[]> buffer);
  // Makes room for length bytes (reallocating when the capacity is smaller), copies the
  // source when one is given, and drops the half-size pixels.
  void EnsureBuffer(const std::uint8_t* source, std::uint32_t length);

  // A plain copy (pixels, orientation, sequence number, time stamp) with one reference;
  // null when the image's lock is not had.
  CCameraImage* Clone();
  // The image turned by quarter turns (1: 90 degrees, 2: 180, 3: 270) with one
  // reference. Turns 0 (or any value outside 1..3) or equal to the image's orientation
  // give the image itself with one more reference. Null when the lock is not had.
  CCameraImage* CopyRotated(int turns);
  // Copies orientation, sequence number and time stamp into the other image.
  void CopyFrameInfoTo(CCameraImage& other) const;
  // Every pixel v becomes 255 - v (under the lock; false when it is not had).
  bool Invert();

  QSize GetSize() const { return QSize(m_width, m_height); }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetStride() const { return m_stride; }
  int GetBitDepth() const { return m_bitDepth; }
  std::uint32_t GetCapacity() const { return m_capacity; }
  bool HasPixels() const { return m_width > 0 && m_height > 0 && m_pixels != nullptr; }
  // Pixels, rows of stride bytes, top row first. Read them under the lock.
  std::uint8_t* GetPixels() { return m_pixels.get(); }
  const std::uint8_t* GetPixels() const { return m_pixels.get(); }
  int GetOrientation() const { return m_orientation; }
  void SetOrientation(int turns) { m_orientation = turns; }
  int GetSequenceNumber() const { return m_sequenceNumber; }
  void SetSequenceNumber(int number) { m_sequenceNumber = number; }
  std::uint32_t GetTimeStamp() const { return m_timeStamp; }
  void SetTimeStamp(std::uint32_t stamp) { m_timeStamp = stamp; }

  // Device-independent bitmap header block (40-byte header, top-down rows, grey palette)
  // for the full-size and the half-size image; rebuilt on every call.
  const std::uint8_t* GetBitmapInfo();
  const std::uint8_t* GetHalfSizeBitmapInfo();
  // Half-size pixels ((stride / 2) x (height / 2) bytes, rows of stride / 2), built once
  // per pixel content. Null when the image has no pixels or the half-size copy could not
  // be filled (its lock was not had): a thumbnail is never shown from an unfilled buffer.
  const std::uint8_t* GetHalfSizePixels();
  int GetHalfSizeByteCount() const { return m_halfSizeBytes; }
  // Fills the half-size buffer from the pixels under the lock. False without pixels or
  // buffer, and when the lock is not had (the buffer is then left unfilled).
  bool BuildHalfSize();

  // The shared grey palette: entry i is blue i, green i, red i, 0.
  static const std::uint8_t* GreyPalette();

 protected:
  virtual ~CCameraImage();

 private:
  void FillBitmapInfo(std::uint8_t* block, int width, int height) const;

  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  std::unique_ptr<std::uint8_t[]> m_fullHeader;
  std::unique_ptr<std::uint8_t[]> m_pixels;
  std::uint32_t m_capacity = 0;
  int m_orientation = 0;
  std::unique_ptr<std::uint8_t[]> m_halfHeader;
  std::unique_ptr<std::uint8_t[]> m_halfPixels;
  int m_halfSizeBytes = 0;
  int m_bitDepth = 0;
  int m_paletteEntries = kPaletteEntries;
  const std::uint8_t* m_palette;
  std::recursive_timed_mutex m_mutex;
  // Owner and depth let Unlock refuse a release by a thread that does not hold the lock
  // (releasing a mutex one does not own is undefined for the standard mutexes).
  std::atomic<std::thread::id> m_owner{};
  int m_lockDepth = 0;
  QString m_mutexName;
  std::atomic<int> m_refCount{0};
  int m_sequenceNumber = -1;
  std::uint32_t m_timeStamp = 0;
};

// Holds an image's lock for a scope; Locked() tells whether the lock was had.
class CCameraImageLock {
 public:
  explicit CCameraImageLock(CCameraImage& image) : m_image(image), m_locked(image.Lock()) {}
  ~CCameraImageLock() {
    if (m_locked) m_image.Unlock();
  }
  CCameraImageLock(const CCameraImageLock&) = delete;
  CCameraImageLock& operator=(const CCameraImageLock&) = delete;
  bool Locked() const { return m_locked; }

 private:
  CCameraImage& m_image;
  bool m_locked;
};

// Camera image: storing device frames with their turn, quarter turns, inversion,
// reference counting across threads, the lock's time-out and half-size thumbnails.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include "vision/CameraImage.h"

namespace {
// Pixel value of (x, y) in the test pattern: distinct for small images.
std::uint8_t PatternValue(int x, int y, int width) { return std::uint8_t((y * width + x) * 7 + 3); }

std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> p(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[std::size_t(y * width + x)] = PatternValue(x, y, width);
  return p;
}

std::uint8_t At(const CCameraImage* image, int x, int y) {
  return image->GetPixels()[std::size_t(y) * std::size_t(image->GetStride()) + std::size_t(x)];
}

// Owns one reference for the test's scope.
struct Ref {
  CCameraImage* image;
  explicit Ref(CCameraImage* i) : image(i) {}
  ~Ref() {
    if (image) image->Release();
  }
  CCameraImage* operator->() const { return image; }
};

CCameraImage* MakeImage(int width, int height, int mode = 1) {
  auto* image = new CCameraImage;
  image->AddRef();
  const auto p = Pattern(width, height);
  EXPECT_TRUE(image->SetPixels(width, height, 8, width, p.data(), std::uint32_t(p.size()), mode));
  return image;
}

// Holds an image's lock on another thread until told to let go.
class LockHolder {
 public:
  explicit LockHolder(CCameraImage& image) : m_thread([this, &image] {
    const bool locked = image.Lock();
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_locked = locked;
      m_ready = true;
    }
    m_cv.notify_all();
    std::unique_lock<std::mutex> l(m_mutex);
    m_cv.wait(l, [this] { return m_release; });
    if (locked) image.Unlock();
  }) {
    std::unique_lock<std::mutex> l(m_mutex);
    m_cv.wait(l, [this] { return m_ready; });
  }
  ~LockHolder() { Release(); }
  bool Locked() const { return m_locked; }
  void Release() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_release = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_ready = false, m_locked = false, m_release = false;
  std::thread m_thread;
};

// An image that reports its destruction.
class CountedImage : public CCameraImage {
 public:
  explicit CountedImage(std::atomic<int>& deaths) : m_deaths(deaths) {}

 protected:
  ~CountedImage() override { m_deaths.fetch_add(1); }

 private:
  std::atomic<int>& m_deaths;
};
}  // namespace

TEST(CameraImage, NewImageHasTheDocumentedStart) {
  Ref image((new CCameraImage)->AddRef());
  EXPECT_EQ(image->GetRefCount(), 1);
  EXPECT_EQ(image->GetSize(), QSize(0, 0));
  EXPECT_EQ(image->GetCapacity(), CCameraImage::kInitialCapacity);
  EXPECT_EQ(image->GetSequenceNumber(), -1);
  EXPECT_EQ(image->GetOrientation(), 0);
  EXPECT_FALSE(image->HasPixels());
  EXPECT_TRUE(image->GetMutexName().startsWith("Live Update Image Mutext - "));
}

TEST(CameraImage, DeviceFrameIsStoredTurnedAndCopiesAreStoredAsTheyAre) {
  // Mode 0 (USB frames): turned by 180 degrees; mode 1: as they are.
  const struct {
    int mode;
    int x, y;          // source pixel
    int storedX, storedY;
  } cases[] = {
      {0, 0, 0, 639, 479}, {0, 639, 479, 0, 0}, {0, 10, 3, 629, 476},
      {1, 0, 0, 0, 0},     {1, 10, 3, 10, 3},   {2, 5, 5, 634, 474},
  };
  std::vector<std::uint8_t> frame(640 * 480);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 31 + i / 640);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Ref image((new CCameraImage)->AddRef());
    ASSERT_TRUE(image->SetPixels(640, 480, 8, 640, frame.data(), std::uint32_t(frame.size()), c.mode));
    EXPECT_EQ(At(image.image, c.storedX, c.storedY), frame[std::size_t(c.y * 640 + c.x)]);
    EXPECT_EQ(image->GetCapacity(), CCameraImage::kInitialCapacity);  // fits without reallocation
  }
}

TEST(CameraImage, SetPixelsRefusesUnusableInput) {
  const auto p = Pattern(8, 4);
  Ref image(MakeImage(8, 4));
  const struct {
    const char* name;
    int w, h, depth, stride;
    const std::uint8_t* src;
    std::uint32_t length;
  } cases[] = {
      {"short source", 8, 4, 8, 8, p.data(), 31},
      {"no source", 8, 4, 8, 8, nullptr, 32},
      {"zero width", 0, 4, 8, 0, p.data(), 32},
      {"negative height", 8, -4, 8, 8, p.data(), 32},
      {"stride not width", 8, 4, 8, 12, p.data(), 48},
      {"not 8-bit", 8, 4, 16, 8, p.data(), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(image->SetPixels(c.w, c.h, c.depth, c.stride, c.src, c.length, 1));
    EXPECT_EQ(image->GetSize(), QSize(8, 4));
    EXPECT_EQ(At(image.image, 7, 3), PatternValue(7, 3, 8));
  }
}

TEST(CameraImage, LargerFrameGrowsTheBufferOnce) {
  std::vector<std::uint8_t> frame(2048 * 1024, 9);
  Ref image((new CCameraImage)->AddRef());
  ASSERT_TRUE(image->SetPixels(2048, 1024, 8, 2048, frame.data(), std::uint32_t(frame.size()), 1));
  EXPECT_EQ(image->GetCapacity(), 2048u * 1024u);
  EXPECT_EQ(At(image.image, 2047, 1023), 9);
}

TEST(CameraImage, AdoptedBufferBecomesThePixels) {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[6]{1, 2, 3, 4, 5, 6});
  const std::uint8_t* raw = buffer.get();
  Ref image((new CCameraImage)->AddRef());
  ASSERT_TRUE(image->SetPixelsAdopt(3, 2, 8, 3, std::move(buffer)));
  EXPECT_EQ(image->GetPixels(), raw);
  EXPECT_EQ(At(image.image, 2, 1), 6);
}

TEST(CameraImage, QuarterTurnsMoveEveryPixelByTheTable) {
  Ref source(MakeImage(3, 2));
  source->SetSequenceNumber(77);
  source->SetTimeStamp(12345u);
  const struct {
    int turns;
    int w, h;
  } cases[] = {{1, 2, 3}, {2, 3, 2}, {3, 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turns);
    Ref turned(source->CopyRotated(c.turns));
    ASSERT_NE(turned.image, source.image);
    EXPECT_EQ(turned->GetRefCount(), 1);
    EXPECT_EQ(turned->GetSize(), QSize(c.w, c.h));
    EXPECT_EQ(turned->GetStride(), c.w);
    EXPECT_EQ(turned->GetOrientation(), c.turns);
    EXPECT_EQ(turned->GetSequenceNumber(), 77);
    EXPECT_EQ(turned->GetTimeStamp(), 12345u);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        int nx, ny;
        if (c.turns == 1) nx = y, ny = 3 - 1 - x;
        else if (c.turns == 2) nx = 3 - 1 - x, ny = 2 - 1 - y;
        else nx = 2 - 1 - y, ny = x;
        EXPECT_EQ(At(turned.image, nx, ny), PatternValue(x, y, 3)) << x << "," << y;
      }
  }
  // The documented corner: a quarter turn of a 3 x 2 image puts source (2, 0) at (0, 0).
  Ref one(source->CopyRotated(1));
  EXPECT_EQ(At(one.image, 0, 0), PatternValue(2, 0, 3));
}

TEST(CameraImage, NoTurnOrTheSameTurnGivesTheImageItself) {
  Ref source(MakeImage(4, 2));
  for (int turns : {0, 4, -1}) {
    CCameraImage* same = source->CopyRotated(turns);
    EXPECT_EQ(same, source.image);
    EXPECT_EQ(source->GetRefCount(), 2);
    same->Release();
  }
  Ref turned(source->CopyRotated(3));
  CCameraImage* again = turned->CopyRotated(3);
  EXPECT_EQ(again, turned.image);
  EXPECT_EQ(turned->GetRefCount(), 2);
  again->Release();
}

TEST(CameraImage, InvertComplementsEveryPixelAndRefreshesTheThumbnail) {
  Ref image(MakeImage(4, 4));
  const std::uint8_t* before = image->GetHalfSizePixels();
  ASSERT_NE(before, nullptr);
  const std::uint8_t halfBefore = before[0];
  ASSERT_TRUE(image->Invert());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(image.image, x, y), std::uint8_t(255 - PatternValue(x, y, 4)));
  const std::uint8_t* after = image->GetHalfSizePixels();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after[0], std::uint8_t((255 - PatternValue(0, 0, 4) + 255 - PatternValue(0, 1, 4)) / 2));
  EXPECT_NE(after[0], halfBefore);
}

TEST(CameraImage, CloneCopiesPixelsAndFrameData) {
  Ref image(MakeImage(5, 3));
  image->SetSequenceNumber(9);
  image->SetTimeStamp(99u);
  image->SetOrientation(2);
  Ref copy(image->Clone());
  ASSERT_NE(copy.image, image.image);
  EXPECT_EQ(copy->GetRefCount(), 1);
  EXPECT_EQ(copy->GetSize(), QSize(5, 3));
  EXPECT_EQ(copy->GetSequenceNumber(), 9);
  EXPECT_EQ(copy->GetTimeStamp(), 99u);
  EXPECT_EQ(copy->GetOrientation(), 2);
  EXPECT_EQ(std::memcmp(copy->GetPixels(), image->GetPixels(), 15), 0);
  EXPECT_NE(copy->GetPixels(), image->GetPixels());
}

TEST(CameraImage, ReferencesTakenAndGivenOnManyThreadsDeleteTheImageOnce) {
  std::atomic<int> deaths{0};
  CCameraImage* image = (new CountedImage(deaths))->AddRef();
  constexpr int kThreads = 8, kRounds = 20000;
  // Each thread holds one reference of its own for its whole run and churns others.
  for (int t = 0; t < kThreads; ++t) image->AddRef();
  std::vector<std::thread> threads;
  std::atomic<int> started{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      started.fetch_add(1);
      while (started.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) image->AddRef()->Release();
      image->Release();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(deaths.load(), 0);
  EXPECT_EQ(image->GetRefCount(), 1);
  image->Release();
  EXPECT_EQ(deaths.load(), 1);
}

TEST(CameraImage, LastReleaseOnAnotherThreadDeletes) {
  std::atomic<int> deaths{0};
  CCameraImage* image = (new CountedImage(deaths))->AddRef();
  image->AddRef();
  std::thread worker([image] { image->Release(); });
  worker.join();
  EXPECT_EQ(deaths.load(), 0);
  image->Release();
  EXPECT_EQ(deaths.load(), 1);
}

TEST(CameraImage, SetPixelsGivesUpAfterTheLockTimeOutAndKeepsTheOldPixels) {
  Ref image(MakeImage(4, 2));
  const auto fresh = std::vector<std::uint8_t>(8, 200);
  {
    LockHolder holder(*image.image);
    ASSERT_TRUE(holder.Locked());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(image->SetPixels(4, 2, 8, 4, fresh.data(), 8, 1));
    EXPECT_GE(timer.elapsed(), CCameraImage::kLockTimeoutMs - 50);
    EXPECT_EQ(At(image.image, 0, 0), PatternValue(0, 0, 4));
    EXPECT_FALSE(image->Invert());
    EXPECT_FALSE(image->Unlock());  // not the owner
  }
  EXPECT_TRUE(image->SetPixels(4, 2, 8, 4, fresh.data(), 8, 1));
  EXPECT_EQ(At(image.image, 0, 0), 200);
}

TEST(CameraImage, LockIsReentrantForItsOwner) {
  Ref image(MakeImage(2, 2));
  ASSERT_TRUE(image->Lock());
  const auto fresh = std::vector<std::uint8_t>(4, 1);
  EXPECT_TRUE(image->SetPixels(2, 2, 8, 2, fresh.data(), 4, 1));
  EXPECT_TRUE(image->Unlock());
  EXPECT_FALSE(image->Unlock());
}

TEST(CameraImage, HalfSizeAveragesVerticalPairs) {
  std::vector<std::uint8_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) frame[std::size_t(y * 640 + x)] = std::uint8_t((x + 3 * y) & 0xFF);
  Ref image((new CCameraImage)->AddRef());
  ASSERT_TRUE(image->SetPixels(640, 480, 8, 640, frame.data(), std::uint32_t(frame.size()), 1));
  const std::uint8_t* half = image->GetHalfSizePixels();
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(image->GetHalfSizeByteCount(), 320 * 240);
  for (int j : {0, 1, 117, 239})
    for (int i : {0, 5, 200, 319}) {
      const int expected = (frame[std::size_t(2 * j * 640 + 2 * i)] + frame[std::size_t((2 * j + 1) * 640 + 2 * i)]) / 2;
      EXPECT_EQ(half[j * 320 + i], expected) << i << "," << j;
    }
  EXPECT_EQ(image->GetHalfSizePixels(), half);  // built once per content
}

TEST(CameraImage, ThumbnailIsNeverBuiltFromAnUnfilledBuffer) {
  Ref empty((new CCameraImage)->AddRef());
  EXPECT_EQ(empty->GetHalfSizePixels(), nullptr);
  EXPECT_FALSE(empty->BuildHalfSize());

  Ref image(MakeImage(8, 8));
  {
    LockHolder holder(*image.image);
    ASSERT_TRUE(holder.Locked());
    EXPECT_EQ(image->GetHalfSizePixels(), nullptr);
    EXPECT_EQ(image->GetHalfSizeByteCount(), 0);
  }
  const std::uint8_t* half = image->GetHalfSizePixels();
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half[0], (PatternValue(0, 0, 8) + PatternValue(0, 1, 8)) / 2);
}

TEST(CameraImage, BitmapHeadersDescribeTopDownGreyImages) {
  Ref image(MakeImage(640, 480));
  const auto le32 = [](const std::uint8_t* p) { return std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24); };
  const std::uint8_t* full = image->GetBitmapInfo();
  EXPECT_EQ(le32(full), 40);
  EXPECT_EQ(le32(full + 4), 640);
  EXPECT_EQ(le32(full + 8), -480);
  EXPECT_EQ(full[14], 8);
  EXPECT_EQ(le32(full + 24), 11811);
  const std::uint8_t* entry200 = full + 40 + 200 * 4;
  EXPECT_EQ(entry200[0], 200);
  EXPECT_EQ(entry200[2], 200);
  EXPECT_EQ(entry200[3], 0);
  const std::uint8_t* half = image->GetHalfSizeBitmapInfo();
  EXPECT_EQ(le32(half + 4), 320);
  EXPECT_EQ(le32(half + 8), -240);
}

TEST(CameraImage, AcceptDropsTheHeaderCacheAndRunsTheOperation) {
  struct Count : CCameraImageOperation {
    int calls = 0;
    CCameraImage* seen = nullptr;
    void Action(CCameraImage& image) override { ++calls, seen = &image; }
  } op;
  Ref image(MakeImage(2, 2));
  image->Accept(op);
  EXPECT_EQ(op.calls, 1);
  EXPECT_EQ(op.seen, image.image);
  image->Reset();
  EXPECT_FALSE(image->HasPixels());
  EXPECT_EQ(image->GetCapacity(), 0u);
  const auto p = Pattern(2, 2);
  EXPECT_TRUE(image->SetPixels(2, 2, 8, 2, p.data(), 4, 1));
  EXPECT_EQ(At(image.image, 1, 1), PatternValue(1, 1, 2));
}

// The reader base: the steps before every read (clipping and anchoring of the region, the
// view on the camera pixels, refusals), result masks, display bitmaps and the OCR engine
// pool.
#include <gtest/gtest.h>

#include <QSize>
#include <atomic>
#include <thread>

#include "ReaderTestSupport.h"
#include "core/Settings.h"
#include "inspection/GreyBitmap.h"
#include "inspection/OcrAddressReader.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/OcrReader.h"
#include "inspection/ToolKinds.h"
#include "support/TestSupport.h"
#include "vision/ProOcr.h"

using readertest::HeldImage;

namespace {

struct ClipCase {
  int x, width, extent;
  int wantX, wantWidth;
};


}  // namespace

TEST(ToolReaderBase, ClipSpanTable) {
  const ClipCase cases[] = {
      {630, 50, 640, 630, 10},  // runs past the right edge
      {700, 50, 640, 638, 1},   // starts beyond the image
      {-20, 50, 640, 0, 30},    // starts left of the image
      {-100, 50, 640, 0, 1},    // wholly left of the image
      {10, 50, 640, 10, 50},    // inside
      {590, 50, 640, 590, 50},  // touches the edge exactly: x + width = extent
      {0, 640, 640, 0, 640},
      {-5, 700, 640, 0, 640},   // wider than the image on both sides
  };
  for (const ClipCase& c : cases) {
    int x = c.x, w = c.width;
    CToolReader::ClipSpan(c.extent, x, w);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.width;
    EXPECT_EQ(w, c.wantWidth) << c.x << "," << c.width;
  }
}

TEST(ToolReaderBase, BeginExecuteClipsOnlyClippingReadersAndViewsThePixels) {
  HeldImage image(640, 480);
  auto work = readertest::Work(image.Get());
  CToolReader reader(true);
  reader.region = CRect(630, 470, 680, 500);
  reader.searchRectActive = true;
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_EQ(result->region, CRect(630, 470, 680, 500));
  EXPECT_TRUE(result->searchRectActive);
  EXPECT_EQ(pro.GetData(), image.Get()->GetPixels());  // a view, no copy
  EXPECT_EQ(pro.GetWidth(), 640);

  reader.clipToImage = true;
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_EQ(result->region, CRect(630, 470, 640, 480));
  EXPECT_EQ(pro.GetRoi(), CProRect(630, 470, 10, 10));
  EXPECT_FALSE(result->anchored);
}

TEST(ToolReaderBase, RelativeRegionFollowsItsAnchorWhenTheAnchorFoundAPosition) {
  HeldImage image(640, 480);
  auto work = readertest::Work(image.Get());
  CToolReader reader(true);
  reader.region = CRect(100, 100, 150, 120);
  reader.relative = true;
  reader.anchorIndex = 1;
  reader.relOffset = QPoint(10, -5);
  CProImage pro;
  std::unique_ptr<CToolResult> result;

  // No anchor result yet, then an anchor without a position: the plain region.
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_EQ(result->region, CRect(100, 100, 150, 120));
  EXPECT_FALSE(result->anchored);
  work->results[1] = std::make_unique<CToolResult>();
  work->results[1]->position = QPoint(300, 200);
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_FALSE(result->anchored);
  EXPECT_EQ(result->region, CRect(100, 100, 150, 120));

  work->results[1]->positionValid = true;
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_TRUE(result->anchored);
  EXPECT_EQ(result->anchorPosition, QPoint(300, 200));
  EXPECT_EQ(result->region, CRect(310, 195, 360, 215));

  // Placed past the image's corner, a clipping reader keeps a region inside the image.
  work->results[1]->position = QPoint(620, 470);
  reader.clipToImage = true;
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  EXPECT_EQ(result->region, CRect(630, 465, 640, 480));
}

TEST(ToolReaderBase, NoResultForMissingOrDisabledReadersImagesOrLocks) {
  HeldImage image(64, 48);
  auto work = readertest::Work(image.Get());
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  EXPECT_FALSE(CToolReader::BeginExecute(nullptr, *work->queuedImage, *work, pro, result));
  CToolReader disabled(false);
  EXPECT_FALSE(CToolReader::BeginExecute(&disabled, *work->queuedImage, *work, pro, result));
  EXPECT_EQ(result, nullptr);

  CToolReader reader(true);
  auto none = readertest::Work(nullptr);
  EXPECT_FALSE(CToolReader::BeginExecute(&reader, *none->queuedImage, *none, pro, result));
  CCameraImage* empty = new CCameraImage();
  {
    auto emptyWork = readertest::Work(empty);
    EXPECT_FALSE(CToolReader::BeginExecute(&reader, *emptyWork->queuedImage, *emptyWork, pro, result));
  }

  // Another thread holds the image's lock past the reader's wait.
  std::atomic<bool> holding{false}, done{false};
  std::thread holder([&] {
    image.Get()->Lock();
    holding = true;
    while (!done) std::this_thread::yield();
    image.Get()->Unlock();
  });
  ASSERT_TRUE(zvtest::WaitUntil([&] { return holding.load(); }));
  EXPECT_FALSE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));
  done = true;
  holder.join();
  EXPECT_EQ(result, nullptr);
  ASSERT_TRUE(CToolReader::BeginExecute(&reader, *work->queuedImage, *work, pro, result));

  // The external tool's reader reads nothing: an image of a camera holding it brings no
  // results. The OCR address reader without a font finds no address line: a failed read.
  EXPECT_EQ(reader.Execute(*work->queuedImage, *work), nullptr);
  COcrAddressReader address;
  address.Configure();
  auto addressResult = address.Execute(*work->queuedImage, *work);
  ASSERT_NE(addressResult, nullptr);
  EXPECT_FALSE(addressResult->pass);
}

TEST(ToolReaderBase, ResultMaskTable) {
  const struct {
    const char* mask;
    const char* text;
    const char* out;
  } cases[] = {
      {"##-##", "12345", "1245"}, {"AB#", "xyz", "ABz"}, {"####", "12", "12"},  {"", "as is", "as is"},
      {"#", "12345", "1"},        {"--#", "abc", "c"},   {"##", "", ""},        {"X-#", "ab", "X"},
  };
  for (const auto& c : cases) {
    QString out = "stale";
    ApplyResultMask(c.mask, c.text, out);
    EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.mask << " / " << c.text;
  }
}

TEST(GreyBitmap, PaletteIsTheGreyRamp) {
  const CGreyBitmapInfo& p = GreyPaletteInfo();
  EXPECT_EQ(p.bmiHeader.biSize, 40u);
  EXPECT_EQ(p.bmiHeader.biPlanes, 1);
  EXPECT_EQ(p.bmiHeader.biBitCount, 8);
  EXPECT_EQ(p.bmiHeader.biCompression, 0u);
  EXPECT_EQ(p.bmiHeader.biXPelsPerMeter, 11811);
  EXPECT_EQ(p.bmiHeader.biYPelsPerMeter, 11811);
  EXPECT_EQ(p.bmiHeader.biWidth, 0);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(p.bmiColors[i].rgbRed, i);
    EXPECT_EQ(p.bmiColors[i].rgbGreen, i);
    EXPECT_EQ(p.bmiColors[i].rgbBlue, i);
    EXPECT_EQ(p.bmiColors[i].rgbReserved, 0);
  }
}

TEST(GreyBitmap, RowsArePaddedAndFlippedUpright) {
  cv::Mat m(3, 641, CV_8UC1);
  for (int y = 0; y < 3; ++y) m.row(y).setTo(10 + y);
  CProImage image;
  image.Assign(m);
  CGreyBitmap bitmap;
  CreateBitmapFromProImage(image, true, bitmap);
  EXPECT_EQ(bitmap.Stride(), 644);
  EXPECT_EQ(bitmap.Width(), 641);
  EXPECT_EQ(bitmap.Height(), 3);
  ASSERT_EQ(bitmap.Bits().size(), 644u * 3u);
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t* row = bitmap.StoredRow(i);
    EXPECT_EQ(row[0], 12 - i);  // stored bottom-up: image row 2 first
    EXPECT_EQ(row[640], 12 - i);
    EXPECT_EQ(row[641], 0);
    EXPECT_EQ(row[642], 0);
    EXPECT_EQ(row[643], 0);
  }

  cv::Mat even(2, 4, CV_8UC1);
  even.row(0).setTo(1);
  even.row(1).setTo(2);
  CProImage evenImage;
  evenImage.Assign(even);
  CreateBitmapFromProImage(evenImage, false, bitmap);
  EXPECT_EQ(bitmap.Stride(), 4);
  EXPECT_EQ(bitmap.StoredRow(0)[0], 1);
  EXPECT_EQ(bitmap.StoredRow(1)[3], 2);

  CreateBitmapFromProImage(CProImage(), true, bitmap);  // the old bitmap is dropped
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(OcrEnginePool, TwentyEnginesThenNullUntilOneIsReleased) {
  COcrEnginePool::Create();
  COcrEnginePool::Create();  // a second call keeps the pool
  ASSERT_EQ(COcrEnginePool::Size(), 20);
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  std::vector<CProOcrBinary*> held;
  for (int i = 0; i < 20; ++i) {
    CProOcrBinary* e = COcrEnginePool::Acquire();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::count(held.begin(), held.end(), e), 0);
    held.push_back(e);
  }
  EXPECT_EQ(COcrEnginePool::Acquire(), nullptr);
  COcrEnginePool::Release(nullptr);
  COcrEnginePool::Release(held[7]);
  EXPECT_EQ(COcrEnginePool::Acquire(), held[7]);
  for (CProOcrBinary* e : held) COcrEnginePool::Release(e);
  EXPECT_EQ(COcrEnginePool::InUseCount(), 0);
}

namespace {
class FakeCamera : public IToolCamera {
 public:
  QSize GetImageSize() const override { return {640, 480}; }
  bool IsResultRouteReady() const override { return true; }
  const CSettings& GetSettings() const override { return settings; }
  CSettings settings;
};
}  // namespace

// With every engine taken, an OCR reader gets none: one log line, and its reads fail
// (a failed result, never a null engine in use and never an abandoned image).
TEST(OcrEnginePool, ReaderBeyondThePoolFailsItsReadsWithOneLogLine) {
  COcrEnginePool::Create();
  FakeCamera camera;
  COcrTool tool(0, "Serial", camera.settings);
  std::vector<std::unique_ptr<CToolReader>> readers;
  for (int i = 0; i < 20; ++i) readers.push_back(tool.CreateReader(camera));
  EXPECT_EQ(COcrEnginePool::InUseCount(), 20);

  zvtest::DebugOutputRecorder log;
  auto extra = tool.CreateReader(camera);
  auto& ocr = dynamic_cast<COcrReader&>(*extra);
  EXPECT_FALSE(ocr.HasEngine());
  EXPECT_EQ(log.Text().count('\n'), 1);
  EXPECT_TRUE(log.Contains("No free OCR engine")) << log.Text().toStdString();
  EXPECT_TRUE(log.Contains("\"Serial\""));

  HeldImage image(640, 480);
  for (int i = 0; i < 2; ++i) {
    auto result = readertest::Run(*extra, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->pass);
    EXPECT_TRUE(result->text.isEmpty());
  }
  EXPECT_EQ(log.Text().count('\n'), 1);  // no further line per read

  readers.clear();
  EXPECT_EQ(COcrEnginePool::InUseCount(), 0);
  extra.reset();
  EXPECT_EQ(COcrEnginePool::InUseCount(), 0);
}

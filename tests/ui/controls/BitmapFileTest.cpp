// The .bmp files the program writes: a camera image saved as an uncompressed 8-bit grey
// bitmap reads back the same, pixel for pixel, with Qt's reader and with OpenCV's, and a
// file that cannot be written is refused without leaving a file behind.
#include <gtest/gtest.h>

#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "support/TestSupport.h"
#include "ui/controls/BitmapFile.h"
#include "vision/CameraImage.h"

namespace {

// A camera image of noise (one reference, released by the holder).
struct NoiseImage {
  NoiseImage(int width, int height) : pixels(std::size_t(width) * std::size_t(height)) {
    cv::Mat m(height, width, CV_8UC1, pixels.data());
    cv::randu(m, 0, 256);
    image = (new CCameraImage)->AddRef();
    EXPECT_TRUE(image->SetPixels(width, height, 8, width, pixels.data(), std::uint32_t(pixels.size()), 1));
  }
  ~NoiseImage() { image->Release(); }
  int At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(image->GetWidth()) + std::size_t(x)]; }
  std::vector<std::uint8_t> pixels;
  CCameraImage* image;
};

TEST(BitmapFile, CameraImageReadsBackPixelForPixel) {
  zvtest::TempProgramFolder folder;
  const struct {
    int width, height;
  } cases[] = {{13, 7}, {1, 1}, {16, 3}, {10, 4}, {640, 480}};  // rows of 13, 1 and 10 are padded
  for (const auto& c : cases) {
    const QString what = QStringLiteral("%1x%2.bmp").arg(c.width).arg(c.height);
    NoiseImage source(c.width, c.height);
    const QString path = folder.File(what);
    ASSERT_TRUE(SaveBitmapFile(CameraImageBitmap(*source.image), path)) << qPrintable(what);

    // Uncompressed 8 bits with the 256 greys, rows padded to 4 bytes.
    const QByteArray bytes = folder.Read(what);
    const int row = (c.width + 3) & ~3;
    ASSERT_EQ(bytes.size(), 14 + 40 + 1024 + row * c.height) << qPrintable(what);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(std::uint8_t(bytes[28]), 8) << qPrintable(what);
    EXPECT_EQ(std::uint8_t(bytes[30]), 0) << "no compression";
    EXPECT_EQ(std::uint8_t(bytes[54 + 4 * 77]), 77) << "grey palette";

    QImage qt(path);
    ASSERT_FALSE(qt.isNull()) << qPrintable(what);
    ASSERT_EQ(qt.size(), QSize(c.width, c.height));
    const cv::Mat cv = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(cv.type(), CV_8UC1) << qPrintable(what);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        wrong += qGray(qt.pixel(x, y)) != source.At(x, y);
        wrong += cv.at<std::uint8_t>(y, x) != source.At(x, y);
      }
    EXPECT_EQ(wrong, 0) << qPrintable(what);
  }
}

TEST(BitmapFile, RefusedWithoutPicturesOrPlace) {
  zvtest::TempProgramFolder folder;
  NoiseImage source(8, 8);
  EXPECT_FALSE(SaveBitmapFile(CameraImageBitmap(*source.image), folder.File("no/such/folder/dump.bmp")));
  CCameraImage* empty = (new CCameraImage)->AddRef();
  EXPECT_TRUE(CameraImageBitmap(*empty).isNull());
  EXPECT_FALSE(SaveBitmapFile(CameraImageBitmap(*empty), folder.File("empty.bmp")));
  EXPECT_FALSE(folder.Exists("empty.bmp"));
  empty->Release();
}

}  // namespace

// The icon strip: the images of a bitmap side by side, masked pixels on the background
// colour, each drawn by index with one copy.
#include <gtest/gtest.h>

#include <QPainter>

#include "ui/framework/IconStrip.h"

namespace {

const QRgb kMask = qRgb(0, 128, 128);

// Ten 16-pixel cells; cell i is (i * 20, 10, 10) with its top-left pixel masked.
QImage Bitmap() {
  QImage b(160, 16, QImage::Format_RGB32);
  for (int i = 0; i < 10; ++i) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) b.setPixel(i * 16 + x, y, qRgb(i * 20, 10, 10));
    b.setPixel(i * 16, 0, kMask);
  }
  return b;
}

TEST(CIconStrip, TenCellsAndTheFourthDrawnFromItsPlace) {
  CIconStrip strip;
  ASSERT_TRUE(strip.Create(Bitmap(), 16, CIconStrip::kMask, ZvColorRgb(0, 128, 128), ZvColorRgb(1, 2, 3)));
  EXPECT_EQ(strip.GetImageCount(), 10);
  QImage target(20, 20, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    strip.Draw(painter, 3, QPoint(2, 2), QSize(16, 16));
  }
  EXPECT_EQ(target.pixel(10, 10), qRgb(60, 10, 10));
  EXPECT_EQ(target.pixel(2, 2), qRgb(1, 2, 3));  // the masked pixel on the background
  EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(18, 18), qRgb(255, 255, 255));
}

TEST(CIconStrip, WithoutTheMaskFlagTheMaskColourStays) {
  CIconStrip strip;
  ASSERT_TRUE(strip.Create(Bitmap(), 16, 0, ZvColorRgb(0, 128, 128), ZvColorRgb(1, 2, 3)));
  EXPECT_EQ(strip.GetStrip().toImage().pixel(48, 0), kMask);
}

TEST(CIconStrip, NothingToCut) {
  CIconStrip strip;
  EXPECT_FALSE(strip.Create(QImage(), 16, 0, 0, 0));
  EXPECT_FALSE(strip.Create(Bitmap(), 200, 0, 0, 0));
  EXPECT_FALSE(strip.Create(Bitmap(), 0, 0, 0, 0));
}

}  // namespace

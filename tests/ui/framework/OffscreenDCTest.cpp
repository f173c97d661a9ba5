// The off-screen surface and the pen and font guards: a surface keeps its image while its
// size stays and replaces it on a new size; frames drawn as strips (a thick one fills);
// bitmaps copied with each raster operation; the whole surface copied to a target; the
// guards put the painter's previous pen and font back.
#include <gtest/gtest.h>

#include <QPainter>

#include "ui/framework/GdiSelectors.h"
#include "ui/framework/OffscreenDC.h"

namespace {

TEST(OffscreenDC, ResizeKeepsTheImageForTheSameSizeAndReplacesItForANewOne) {
  COffscreenDC dc;
  EXPECT_TRUE(dc.GetBitmap().isNull());
  EXPECT_FALSE(dc.isActive());
  dc.Resize(nullptr, QSize(40, 30));
  ASSERT_TRUE(dc.isActive());
  const qint64 first = dc.GetBitmapKey();
  dc.fillRect(0, 0, 40, 30, Qt::red);
  dc.Resize(nullptr, QSize(40, 30));
  EXPECT_EQ(dc.GetBitmapKey(), first);
  // Kept means its contents too.
  EXPECT_EQ(dc.GetBitmap().pixelColor(39, 29), QColor(Qt::red));
  dc.Resize(nullptr, QSize(41, 30));
  EXPECT_NE(dc.GetBitmapKey(), first);
  EXPECT_EQ(dc.GetBitmap().size(), QSize(41, 30));
  EXPECT_EQ(dc.GetSize(), QSize(41, 30));
  EXPECT_TRUE(dc.isActive());
  // An empty size leaves no image and no painter.
  dc.Resize(nullptr, QSize(0, 30));
  EXPECT_TRUE(dc.GetBitmap().isNull());
  EXPECT_FALSE(dc.isActive());
}

TEST(OffscreenDC, FramesAreFourStripsAndAThickOneFillsTheRectangle) {
  struct Case {
    int thickness;
    bool centreFilled;
  };
  const Case cases[] = {{1, false}, {2, false}, {4, false}, {5, true}, {7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thickness);
    COffscreenDC dc(nullptr, QSize(20, 20));
    dc.fillRect(0, 0, 20, 20, Qt::white);
    dc.DrawFrame(QPoint(5, 5), QSize(10, 10), c.thickness, Qt::blue);
    const QImage& image = dc.GetBitmap();
    EXPECT_EQ(image.pixelColor(9, 9) == QColor(Qt::blue), c.centreFilled);
    // Each strip's outer edge, and nothing outside the rectangle.
    EXPECT_EQ(image.pixelColor(9, 5), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(5, 9), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(14, 9), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(9, 14), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(4, 9), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(15, 9), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(9, 15), QColor(Qt::white));
    // The inner edge of a thin frame.
    if (!c.centreFilled) {
      EXPECT_EQ(image.pixelColor(5 + c.thickness, 9), QColor(Qt::white));
    }
  }
  COffscreenDC dc(nullptr, QSize(20, 20));
  dc.fillRect(0, 0, 20, 20, Qt::white);
  dc.DrawFrameRect(QRect(2, 3, 6, 4), 1, Qt::green);
  EXPECT_EQ(dc.GetBitmap().pixelColor(7, 6), QColor(Qt::green));
  EXPECT_EQ(dc.GetBitmap().pixelColor(8, 6), QColor(Qt::white));
  EXPECT_EQ(dc.GetBitmap().pixelColor(4, 4), QColor(Qt::white));
}

TEST(OffscreenDC, BitmapsAreCopiedWithTheirRasterOperation) {
  QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
  source.fill(QColor(0x33, 0x33, 0x33));
  source.setPixelColor(0, 0, QColor(0xF0, 0x0F, 0xFF));
  struct Case {
    COffscreenDC::RasterOp op;
    int grey;  // the result of 0x33 on 0x0F in each channel
  };
  const Case cases[] = {{COffscreenDC::kSrcCopy, 0x33},
                        {COffscreenDC::kSrcPaint, 0x3F},
                        {COffscreenDC::kSrcAnd, 0x03},
                        {COffscreenDC::kSrcInvert, 0x3C}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    COffscreenDC dc(nullptr, QSize(10, 10));
    dc.fillRect(0, 0, 10, 10, QColor(0x0F, 0x0F, 0x0F));
    // The source's 2 x 2 part at (1, 1) onto (3, 4).
    dc.DrawBitmap(3, 4, 2, 2, source, 1, 1, c.op);
    const QImage& image = dc.GetBitmap();
    const QColor changed = image.pixelColor(4, 5);
    EXPECT_EQ(changed.red(), c.grey);
    EXPECT_EQ(changed.green(), c.grey);
    EXPECT_EQ(changed.blue(), c.grey);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0x0F, 0x0F, 0x0F));
    EXPECT_EQ(image.pixelColor(3, 6), QColor(0x0F, 0x0F, 0x0F));
    // The composition mode is the painter's own again.
    EXPECT_EQ(dc.compositionMode(), QPainter::CompositionMode_SourceOver);
  }
  // From the source's origin: its odd pixel lands on the destination's corner.
  COffscreenDC dc(nullptr, QSize(10, 10));
  dc.fillRect(0, 0, 10, 10, Qt::black);
  dc.DrawBitmapAt(QPoint(6, 6), QSize(2, 2), source, COffscreenDC::kSrcCopy);
  EXPECT_EQ(dc.GetBitmap().pixelColor(6, 6), QColor(0xF0, 0x0F, 0xFF));
  EXPECT_EQ(dc.GetBitmap().pixelColor(7, 7), QColor(0x33, 0x33, 0x33));
}

TEST(OffscreenDC, StretchingFillsTheDestinationAndBlitToCopiesTheWholeSurface) {
  QImage source(2, 1, QImage::Format_ARGB32_Premultiplied);
  source.setPixelColor(0, 0, Qt::red);
  source.setPixelColor(1, 0, Qt::blue);
  COffscreenDC dc(nullptr, QSize(8, 4));
  dc.fillRect(0, 0, 8, 4, Qt::white);
  dc.StretchBitmap(QPoint(0, 0), QSize(8, 4), source, QSize(2, 1), COffscreenDC::kSrcCopy);
  EXPECT_EQ(dc.GetBitmap().pixelColor(1, 3), QColor(Qt::red));
  EXPECT_EQ(dc.GetBitmap().pixelColor(6, 0), QColor(Qt::blue));
  // The right half only, stretched over the left half of the surface.
  dc.StretchBitmapPart(QPoint(0, 0), QSize(4, 4), source, QPoint(1, 0), QSize(1, 1), COffscreenDC::kSrcCopy);
  EXPECT_EQ(dc.GetBitmap().pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(dc.GetBitmap().pixelColor(6, 1), QColor(Qt::blue));

  QImage target(12, 6, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::green);
  {
    QPainter painter(&target);
    dc.BlitTo(painter);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
  }
  EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(7, 3), QColor(Qt::blue));
  EXPECT_EQ(target.pixelColor(8, 3), QColor(Qt::green));
  EXPECT_EQ(target.pixelColor(7, 4), QColor(Qt::green));
}

TEST(GdiSelectors, GuardsPutThePaintersPreviousPenAndFontBack) {
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  const QPen before(Qt::green, 3);
  painter.setPen(before);
  QFont font(QStringLiteral("Sans"));
  font.setPixelSize(13);
  painter.setFont(font);
  {
    CPenSelector pen(painter, Qt::DashLine, 2, Qt::black);
    EXPECT_EQ(painter.pen().style(), Qt::DashLine);
    EXPECT_EQ(painter.pen().width(), 2);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
    CFontSelector own(painter, CLogFont(QStringLiteral("Serif"), 21));
    EXPECT_EQ(painter.font().pixelSize(), 21);
    {
      QFont callers(QStringLiteral("Mono"));
      callers.setPixelSize(9);
      CFontSelectGuard guard(&painter, callers);
      EXPECT_EQ(painter.font().pixelSize(), 9);
    }
    EXPECT_EQ(painter.font().pixelSize(), 21);
  }
  EXPECT_EQ(painter.pen(), before);
  EXPECT_EQ(painter.font().pixelSize(), 13);
  // Without a painter the guard does nothing.
  CFontSelectGuard none(nullptr, font);
}

}  // namespace

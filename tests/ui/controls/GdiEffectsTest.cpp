// Drawing effects checked pixel by pixel on images.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include "ui/controls/GdiEffects.h"

namespace {

QImage Canvas(int w, int h, QColor fill = Qt::white) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

bool Near(QRgb a, QRgb b, int tolerance = 1) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

TEST(GdiEffects, SolidForUnknownEffectsAndNothingForEmptyRects) {
  CGdiEffects fx;
  for (int effect : {0, 16, -1, 1000}) {
    QImage img = Canvas(10, 10);
    QPainter p(&img);
    fx.FillEffect(p, effect, QRect(2, 2, 5, 5), MakeColorRef(255, 0, 0), 0, 0);
    p.end();
    EXPECT_EQ(Px(img, 2, 2), 0xFF0000u) << effect;
    EXPECT_EQ(Px(img, 7, 7), 0xFFFFFFu) << effect;
  }
  // Empty and tiny rectangles: nothing drawn, nothing divided by zero.
  for (int effect = 0; effect <= 15; ++effect) {
    for (QRect r : {QRect(1, 1, 0, 5), QRect(1, 1, 5, 0), QRect(1, 1, -3, 4), QRect(1, 1, 1, 1), QRect(1, 1, 2, 1),
                    QRect(1, 1, 1, 3)}) {
      QImage img = Canvas(8, 8);
      QPainter p(&img);
      fx.FillEffect(p, effect, r, MakeColorRef(10, 20, 30), MakeColorRef(40, 50, 60), MakeColorRef(70, 80, 90), 3, 0);
      p.end();
      if (r.width() <= 0 || r.height() <= 0) {
        EXPECT_EQ(Px(img, 1, 1), 0xFFFFFFu) << effect;
      }
    }
  }
}

TEST(GdiEffects, GradientIsSixtyFourBands) {
  CGdiEffects fx;
  QImage img = Canvas(128, 4);
  QPainter p(&img);
  fx.FillGradient(p, QRect(0, 0, 128, 4), MakeColorRef(0, 0, 0), MakeColorRef(255, 255, 255), true);
  p.end();
  // Band i spans 2 pixels; its value is (255 * i) >> 6.
  for (int i : {0, 1, 32, 63}) {
    EXPECT_EQ(qRed(img.pixel(2 * i, 0)), (255 * i) >> 6) << i;
    EXPECT_EQ(img.pixel(2 * i, 3), img.pixel(2 * i + 1, 0)) << i;
  }
  // Narrower than 64: only bands of nonzero width, still ending at the last band's colour.
  QImage narrow = Canvas(10, 1);
  QPainter q(&narrow);
  fx.FillGradient(q, QRect(0, 0, 10, 1), MakeColorRef(0, 0, 0), MakeColorRef(255, 0, 0), true);
  q.end();
  QSet<int> reds;
  for (int x = 0; x < 10; ++x) reds.insert(qRed(narrow.pixel(x, 0)));
  EXPECT_EQ(reds.size(), 10);
  EXPECT_EQ(qRed(narrow.pixel(9, 0)), (255 * 63) >> 6);

  // Centred gradient: the right half runs back to the begin colour.
  QImage centred = Canvas(128, 1);
  QPainter c(&centred);
  fx.FillEffect(c, EFFECT_HCGRADIENT, QRect(0, 0, 128, 1), MakeColorRef(0, 0, 0), 0, MakeColorRef(0, 0, 255));
  c.end();
  EXPECT_EQ(qBlue(centred.pixel(0, 0)), 0);
  EXPECT_GT(qBlue(centred.pixel(63, 0)), 240);
  EXPECT_EQ(qBlue(centred.pixel(64, 0)), 255);
}

TEST(GdiEffects, TexturesAreRepeatableForASeed) {
  for (int effect = EFFECT_NOISE; effect <= EFFECT_METAL; ++effect) {
    CGdiEffects a, b;
    QImage ia = Canvas(40, 30), ib = Canvas(40, 30);
    QPainter pa(&ia), pb(&ib);
    a.FillEffect(pa, effect, QRect(0, 0, 40, 30), MakeColorRef(200, 0, 0), MakeColorRef(0, 200, 0),
                 MakeColorRef(0, 0, 200), 10, 5);
    b.FillEffect(pb, effect, QRect(0, 0, 40, 30), MakeColorRef(200, 0, 0), MakeColorRef(0, 200, 0),
                 MakeColorRef(0, 0, 200), 10, 5);
    pa.end();
    pb.end();
    EXPECT_EQ(ia, ib) << effect;
    QSet<QRgb> colours;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) colours.insert(ia.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << "effect " << effect << " is not a texture";
  }
}

TEST(GdiEffects, TextureFormulasOnPaletteIndices) {
  CGdiEffects fx;
  // Granularity 0: noise is rand() / 32767, i.e. 0 except for the rare 32767.
  fx.FillNoise(QRect(0, 0, 8, 4), EFFECT_HSHADE, 0, 0, 0, 0, 0);
  const CPaletteBitmap& pb = fx.PaletteBitmap();
  // value = 255 * r / H with r counted from the bottom row.
  EXPECT_EQ(pb.PixelIndex(0, 3), 0);
  EXPECT_EQ(pb.PixelIndex(0, 0), 255 * 3 / 4);
  fx.FillNoise(QRect(0, 0, 8, 4), EFFECT_VSHADE, 0, 0, 0, 0, 0);
  EXPECT_EQ(fx.PaletteBitmap().PixelIndex(0, 0), 255);
  EXPECT_EQ(fx.PaletteBitmap().PixelIndex(4, 0), 255 * 4 / 8);
  // Palette: entry 0 is the end colour, 128 the mid, 255 the begin colour.
  fx.FillNoise(QRect(0, 0, 2, 2), EFFECT_NOISE, 0, 0, MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0),
               MakeColorRef(0, 0, 255));
  EXPECT_EQ(fx.PaletteBitmap().PaletteEntry(0), qRgb(0, 0, 255));
  EXPECT_EQ(fx.PaletteBitmap().PaletteEntry(128), qRgb(1, 253, 0));
  EXPECT_EQ(fx.PaletteBitmap().PaletteEntry(255), qRgb(255, 0, 0));
}

TEST(GdiEffects, PaletteBitmap) {
  CPaletteBitmap pb;
  ASSERT_TRUE(pb.Create(5, 3, 24));
  EXPECT_EQ(pb.GetPaletteSize(), 0);
  pb.SetPaletteEntry(0, 1, 2, 3);
  pb.SetPixelIndex(1, 1, 7);
  EXPECT_EQ(pb.PaletteEntry(0), 0u);
  EXPECT_EQ(pb.GetTotalSize(), 40 + 16 * 3);
  ASSERT_TRUE(pb.Create(5, 3, 8));
  EXPECT_EQ(pb.GetPaletteSize(), 256);
  EXPECT_EQ(pb.Stride(), 8);
  pb.SetPaletteEntry(7, 10, 20, 30);
  pb.SetPixelIndex(1, 1, 7);
  pb.SetPixelIndex(-1, 9, 7);  // outside: ignored
  EXPECT_EQ(pb.ToImage().pixel(1, 1), qRgb(10, 20, 30));
  pb.BlendPalette(MakeColorRef(110, 120, 130), 50);
  EXPECT_EQ(pb.PaletteEntry(7), qRgb(60, 70, 80));
  EXPECT_FALSE(pb.Create(0, 3, 8));
  EXPECT_FALSE(pb.Create(3, 3, 16));
  EXPECT_FALSE(pb.Create(100000, 100000, 8));
}

TEST(GdiEffects, BlendAndAlpha) {
  CGdiEffects fx;
  QImage src = Canvas(4, 4, QColor(200, 100, 0));
  for (auto [percent, expected] : {std::pair{100, qRgb(200, 100, 0)}, std::pair{0, qRgb(0, 0, 200)},
                                   std::pair{50, qRgb(100, 50, 100)}}) {
    QImage dst = Canvas(4, 4, QColor(0, 0, 200));
    QPainter p(&dst);
    fx.BlendBitmap(p, 0, 0, 4, 4, src, 0, 0, percent);
    p.end();
    EXPECT_TRUE(Near(Px(dst, 1, 1), expected & 0xFFFFFF)) << percent << " gave " << std::hex << Px(dst, 1, 1);
  }
  QImage alpha(2, 1, QImage::Format_ARGB32);
  alpha.setPixel(0, 0, qRgba(255, 0, 0, 0));
  alpha.setPixel(1, 0, qRgba(255, 0, 0, 128));
  QImage dst = Canvas(2, 1, QColor(0, 0, 0));
  QPainter p(&dst);
  fx.AlphaBlendBitmap(p, 0, 0, 2, 1, alpha, 0, 0);
  p.end();
  EXPECT_EQ(Px(dst, 0, 0), 0u);
  EXPECT_TRUE(Near(Px(dst, 1, 0), qRgb(128, 0, 0) & 0xFFFFFF));
}

TEST(GdiEffects, ShadowDarkensByTheMask) {
  QImage mask = Canvas(20, 20);
  {
    QPainter m(&mask);
    m.fillRect(QRect(5, 5, 10, 10), QColor(128, 128, 128));
  }
  // Hard shadow: half grey inside, unchanged outside.
  QImage dst = Canvas(20, 20, QColor(200, 200, 200));
  CGdiEffects fx;
  QPainter p(&dst);
  fx.DrawShadow(p, 0, 0, 20, 20, mask, false, 0, 0);
  p.end();
  EXPECT_TRUE(Near(Px(dst, 10, 10), qRgb(100, 100, 100) & 0xFFFFFF, 2));
  EXPECT_EQ(Px(dst, 1, 1), qRgb(200, 200, 200) & 0xFFFFFF);

  // Soft: an even depth blurs like the next odd one; the blur spreads past the edge.
  EXPECT_EQ(CGdiEffects::ShadowFactors(mask, 20, 20, true, 4, 4), CGdiEffects::ShadowFactors(mask, 20, 20, true, 5, 5));
  const QVector<uint8_t> soft = CGdiEffects::ShadowFactors(mask, 20, 20, true, 5, 5);
  const QVector<uint8_t> hard = CGdiEffects::ShadowFactors(mask, 20, 20, false, 5, 5);
  EXPECT_EQ(hard[10 * 20 + 10], 128);
  EXPECT_LE(soft[10 * 20 + 10], 130);
  EXPECT_GT(soft[14 * 20 + 14], hard[14 * 20 + 14]);  // shrunk by the depth, then blurred
  EXPECT_EQ(soft[0], 255);
  // Zero or tiny sizes give no factors rather than a crash.
  EXPECT_TRUE(CGdiEffects::ShadowFactors(mask, 0, 5, true, 5, 5).isEmpty());
  EXPECT_EQ(CGdiEffects::ShadowFactors(mask, 2, 2, true, 9, 9).size(), 4);
}

TEST(GdiEffects, ImageStylesAndTransparentColour) {
  CGdiEffects fx;
  QImage img(3, 1, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(100, 200, 40));
  img.setPixel(1, 0, qRgb(255, 0, 255));
  img.setPixel(2, 0, qRgb(200, 240, 10));
  struct Case {
    int style;
    QRgb first;
  } cases[] = {
      {0, qRgb(100, 200, 40)},
      {IMGS_GRAY, qRgb(151, 151, 151)},
      {IMGS_DARKEN, qRgb(75, 150, 30)},
      {IMGS_LIGHTEN, qRgb(125, 250, 50)},
      {IMGS_MONO, qRgb(1, 2, 3)},
      {IMGS_GRAY | IMGS_DARKEN, qRgb(113, 113, 113)},
      {IMGS_INVERT, qRgb(155, 55, 215)},
  };
  for (const Case& c : cases) {
    const QImage out = fx.CreateEffectBitmap(img, 3, 1, c.style, true, MakeColorRef(255, 0, 255), MakeColorRef(1, 2, 3));
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, c.first & 0xFFFFFF) << c.style;
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0) << c.style;  // the transparent colour
  }
  EXPECT_EQ(fx.CreateEffectBitmap(img, 3, 1, IMGS_LIGHTEN, false, 0, 0).pixel(2, 0), qRgb(250, 255, 12));
  EXPECT_FALSE(fx.HasAlpha());
}

TEST(GdiEffects, BitmapOffsetAndShadow) {
  CGdiEffects fx;
  QImage bmp = Canvas(4, 4, QColor(0, 0, 255));
  // Offset without a shadow style moves the image.
  QImage dst = Canvas(12, 12);
  QPainter p(&dst);
  fx.DrawBitmap(p, 1, 1, 4, 4, bmp, false, 0, 0, true, 3, 2, 0, 0, 0);
  p.end();
  EXPECT_EQ(Px(dst, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(Px(dst, 4, 3), 0x0000FFu);
  // With a hard shadow the image stays and the shadow lies at the offset.
  QImage dst2 = Canvas(12, 12);
  QPainter q(&dst2);
  fx.DrawBitmap(q, 1, 1, 4, 4, bmp, false, 0, IMGS_SHADOW, true, 3, 3, 0, 0, MakeColorRef(128, 128, 128));
  q.end();
  EXPECT_EQ(Px(dst2, 1, 1), 0x0000FFu);
  EXPECT_TRUE(Near(Px(dst2, 6, 6), qRgb(128, 128, 128) & 0xFFFFFF, 2));
  EXPECT_EQ(Px(dst2, 10, 10), 0xFFFFFFu);
  // Strip cells: index out of range or zero cell size draw nothing.
  QImage strip(8, 4, QImage::Format_RGB32);
  strip.fill(Qt::red);
  {
    QPainter s(&strip);
    s.fillRect(4, 0, 4, 4, Qt::green);
  }
  for (auto [index, cell, expected] : {std::tuple{1, 4, 0x00FF00u}, std::tuple{0, 4, 0xFF0000u},
                                       std::tuple{2, 4, 0xFFFFFFu}, std::tuple{0, 0, 0xFFFFFFu},
                                       std::tuple{0, 9, 0xFFFFFFu}}) {
    QImage d = Canvas(4, 4);
    QPainter s(&d);
    fx.DrawImageStripCell(s, 0, 0, 4, 4, strip, index, cell, cell, false, 0, 0, false, 0, 0, 0, 0, 0);
    s.end();
    EXPECT_EQ(Px(d, 2, 2), expected) << index << "/" << cell;
  }
}

TEST(GdiEffects, RectangleEdgesAndLines) {
  CGdiEffects fx;
  QImage img = Canvas(10, 10);
  QPainter p(&img);
  fx.DrawRectangle(p, QRect(1, 1, 8, 8), MakeColorRef(255, 0, 0), MakeColorRef(0, 0, 255), PEN_SOLID, 1);
  fx.DrawRectangle(p, QRect(0, 0, 10, 10), 0, 0, PEN_NONE, 3);  // no pen: nothing
  fx.DrawRectangle(p, QRect(0, 0, 10, 10), 0, 0, PEN_SOLID, 0);
  p.end();
  EXPECT_EQ(Px(img, 1, 5), 0xFF0000u);  // left edge: top-left colour
  EXPECT_EQ(Px(img, 5, 1), 0xFF0000u);  // top edge
  EXPECT_EQ(Px(img, 8, 5), 0x0000FFu);  // right edge: bottom-right colour
  EXPECT_EQ(Px(img, 5, 8), 0x0000FFu);  // bottom edge
  EXPECT_EQ(Px(img, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(Px(img, 0, 0), 0xFFFFFFu);

  QImage line = Canvas(12, 8);
  QPainter l(&line);
  fx.DrawLine(l, 1, 2, 9, 2, MakeColorRef(0, 128, 0), PEN_DOUBLE, 1);
  l.end();
  EXPECT_EQ(Px(line, 5, 2), 0x008000u);
  EXPECT_EQ(Px(line, 5, 4), 0x008000u);  // the second line twice the width below
  EXPECT_EQ(Px(line, 5, 3), 0xFFFFFFu);
  EXPECT_EQ(Px(line, 10, 2), 0xFFFFFFu);
}

TEST(GdiEffects, TileRepeatsAndClips) {
  CGdiEffects fx;
  QImage tile(2, 2, QImage::Format_RGB32);
  tile.setPixel(0, 0, qRgb(255, 0, 0));
  tile.setPixel(1, 0, qRgb(0, 255, 0));
  tile.setPixel(0, 1, qRgb(0, 0, 255));
  tile.setPixel(1, 1, qRgb(0, 0, 0));
  QImage dst = Canvas(6, 6);
  QPainter p(&dst);
  fx.TileBlt(p, 1, 1, 3, 3, tile, 0, 0, 2, 2);
  fx.TileBlt(p, 0, 0, 6, 6, tile, 0, 0, 0, 2);  // zero tile: nothing
  p.end();
  EXPECT_EQ(Px(dst, 1, 1), 0xFF0000u);
  EXPECT_EQ(Px(dst, 3, 3), 0xFF0000u);
  EXPECT_EQ(Px(dst, 2, 3), 0x00FF00u);
  EXPECT_EQ(Px(dst, 1, 2), 0x0000FFu);
  EXPECT_EQ(Px(dst, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(Px(dst, 0, 0), 0xFFFFFFu);
}

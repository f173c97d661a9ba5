// Bitmaps: .bmp files of every depth (checked against stored files and read back by an
// independent decoder, Qt's), run-length compression, header refusals, pixel access,
// conversions and the octree quantizer.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>
#include <cstring>
#include <random>
#include <set>

#include "ui/controls/DibData.h"
#include "ui/controls/OctreeQuantizer.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

uint32_t U32(const QByteArray& b, int at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }

// A small picture with distinct colours in every corner, so that a flipped or shifted
// row shows.
QImage Picture(QImage::Format format) {
  QImage rgb(13, 7, QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) rgb.setPixel(x, y, qRgb(x * 19, y * 36, (x + y) % 2 ? 200 : 40));
  }
  if (format == QImage::Format_Mono) return rgb.convertToFormat(format, Qt::ThresholdDither);
  if (format == QImage::Format_Indexed8) {
    QImage idx(13, 7, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgb(i, 255 - i, (i * 7) & 0xFF);
    idx.setColorTable(table);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) idx.setPixel(x, y, uint((x * 7 + y * 3) % 256));
    }
    return idx;
  }
  return rgb.convertToFormat(format);
}

std::vector<uint8_t> Block(const ZvBitmapInfoHeader& h, size_t extra) {
  std::vector<uint8_t> b(sizeof h + extra, 0);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

ZvBitmapInfoHeader Header(int w, int h, int bits) {
  ZvBitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = uint16_t(bits);
  return header;
}

struct DepthCase {
  const char* name;
  QImage::Format format;
  int bits;
  uint32_t compression;
  uint32_t offBits;
};

class DibSave : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DibSave, WritesTheStoredFileAndReadsBackThroughAnIndependentDecoder) {
  const DepthCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("out.bmp");
  const QImage source = Picture(c.format);
  CDibData dib;
  ASSERT_TRUE(dib.SaveDIB(path, &source, false));
  const QByteArray bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 54);
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  EXPECT_EQ(U32(bytes, 2), uint32_t(bytes.size()));
  EXPECT_EQ(U32(bytes, 10), c.offBits);
  EXPECT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 28), c.bits);
  EXPECT_EQ(U32(bytes, 30), c.compression);
  const QByteArray expected = ReadFile(QStringLiteral(ZV_TEST_DATA_DIR "/dib/%1.bmp").arg(c.name));
  EXPECT_EQ(bytes, expected) << "differs from the stored file " << c.name;

  QImage back(path);
  ASSERT_FALSE(back.isNull());
  const QImage want = source.convertToFormat(QImage::Format_RGB32);
  const QImage got = back.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(got.size(), want.size());
  for (int y = 0; y < want.height(); ++y) {
    for (int x = 0; x < want.width(); ++x) {
      const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
      // 16-bit pixels keep five bits per channel.
      const int tol = c.bits == 16 ? 8 : 0;
      ASSERT_LE(std::abs(qRed(a) - qRed(b)), tol) << x << "," << y;
      ASSERT_LE(std::abs(qGreen(a) - qGreen(b)), tol) << x << "," << y;
      ASSERT_LE(std::abs(qBlue(a) - qBlue(b)), tol) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DibSave,
    ::testing::Values(DepthCase{"mono", QImage::Format_Mono, 1, ZV_BI_RGB, 14 + 40 + 2 * 4},
                      DepthCase{"indexed8", QImage::Format_Indexed8, 8, ZV_BI_RGB, 14 + 40 + 256 * 4},
                      DepthCase{"rgb555", QImage::Format_RGB555, 16, ZV_BI_BITFIELDS, 14 + 40 + 12},
                      DepthCase{"bgr888", QImage::Format_BGR888, 24, ZV_BI_RGB, 54},
                      DepthCase{"rgb32", QImage::Format_RGB32, 32, ZV_BI_BITFIELDS, 66}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibData, TwentyFourBitFileHasNoMasksNorTable) {
  QTemporaryDir dir;
  const QImage source = Picture(QImage::Format_BGR888);
  CDibData dib;
  ASSERT_TRUE(dib.SaveDIB(dir.filePath("a.bmp"), &source, false));
  const QByteArray bytes = ReadFile(dir.filePath("a.bmp"));
  const uint32_t stride = ((24 * 13 + 31) & ~31u) / 8;
  EXPECT_EQ(U32(bytes, 10), 54u);
  EXPECT_EQ(U32(bytes, 2), 54u + stride * 7);
}

TEST(DibData, EightBitRunsAreCompressedOnlyWhenThatIsSmaller) {
  QTemporaryDir dir;
  QImage runs(64, 16, QImage::Format_Grayscale8);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) runs.scanLine(y)[x] = uchar(x < 20 ? 10 : (x < 23 ? x * 5 : 200 + y));
  }
  CDibData dib;
  ASSERT_TRUE(dib.SaveDIB(dir.filePath("rle.bmp"), &runs, true));
  QByteArray bytes = ReadFile(dir.filePath("rle.bmp"));
  EXPECT_EQ(U32(bytes, 30), uint32_t(ZV_BI_RLE8));
  EXPECT_LT(U32(bytes, 34), 64u * 16u);
  QImage back(dir.filePath("rle.bmp"));
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale8), runs);

  QImage noise(64, 16, QImage::Format_Grayscale8);
  std::mt19937 rng(7);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) noise.scanLine(y)[x] = uchar(rng());
  }
  ASSERT_TRUE(dib.SaveDIB(dir.filePath("plain.bmp"), &noise, true));
  bytes = ReadFile(dir.filePath("plain.bmp"));
  EXPECT_EQ(U32(bytes, 30), uint32_t(ZV_BI_RGB));
  EXPECT_EQ(QImage(dir.filePath("plain.bmp")).convertToFormat(QImage::Format_Grayscale8), noise);
}

TEST(DibData, FourBitImagesRoundTripWithAndWithoutCompression) {
  QTemporaryDir dir;
  QImage src(21, 9, QImage::Format_RGB32);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 21; ++x) src.setPixel(x, y, x < 10 ? qRgb(255, 0, 0) : (x < 16 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
  }
  CDibData dib;
  ASSERT_TRUE(dib.CreateDIB(&src, false));
  auto four = dib.GetConvertedDIB(4, false);
  ASSERT_TRUE(four);
  EXPECT_EQ(four->GetPixelIndex(0, 0), 9);    // red in the fixed table
  EXPECT_EQ(four->GetPixelIndex(11, 0), 12);  // blue
  EXPECT_EQ(four->GetPixelIndex(17, 0), 15);  // white
  for (bool compress : {false, true}) {
    const QString path = dir.filePath(compress ? "rle4.bmp" : "four.bmp");
    ASSERT_TRUE(four->SaveDIB(path, nullptr, compress));
    const QByteArray bytes = ReadFile(path);
    EXPECT_EQ(U32(bytes, 30), compress ? uint32_t(ZV_BI_RLE4) : uint32_t(ZV_BI_RGB));
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), src.size());
    EXPECT_EQ(back, src.convertToFormat(QImage::Format_RGB32)) << (compress ? "compressed" : "plain");
  }
}

TEST(DibData, RunLengthEncodingOfOneRow) {
  // 8 bits: a run, a literal of three, two single values, end of bitmap.
  const uint8_t row8[] = {5, 5, 5, 5, 1, 2, 3, 9, 9, 7, 0, 0};
  EXPECT_EQ(ZvEncodeRle(row8, 12, 10, 1, 8),
            (std::vector<uint8_t>{4, 5, 0, 3, 1, 2, 3, 0, 2, 9, 1, 7, 0, 1}));
  // Two rows end the first with end of line.
  const uint8_t two[] = {1, 1, 0, 0, 2, 2, 0, 0};
  EXPECT_EQ(ZvEncodeRle(two, 4, 2, 2, 8), (std::vector<uint8_t>{2, 1, 0, 0, 2, 2, 0, 1}));
}

struct AttachCase {
  const char* name;
  ZvBitmapInfoHeader header;
  size_t extra;
  uint32_t error;
};

class DibAttach : public ::testing::TestWithParam<AttachCase> {};

TEST_P(DibAttach, RefusesHeadersNoBitmapCanHave) {
  ZvDibSetLastError(0);
  CDibData dib;
  EXPECT_FALSE(dib.Attach(Block(GetParam().header, GetParam().extra)));
  EXPECT_EQ(ZvDibGetLastError(), GetParam().error);
  EXPECT_TRUE(dib.IsEmpty());
}

ZvBitmapInfoHeader With(ZvBitmapInfoHeader h, void (*change)(ZvBitmapInfoHeader&)) {
  change(h);
  return h;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DibAttach,
    ::testing::Values(
        AttachCase{"HeaderSizeNot40", With(Header(4, 4, 24), [](auto& h) { h.biSize = 108; }), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"ZeroWidth", Header(0, 4, 24), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"NegativeWidth", Header(-4, 4, 24), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"ZeroHeight", Header(4, 0, 24), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"MinimumHeight", Header(4, INT_MIN, 24), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"TwoPlanes", With(Header(4, 4, 8), [](auto& h) { h.biPlanes = 2; }), 2048, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"SixtyFourBits", Header(4, 4, 64), 256, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"RowsPastTheBlock", Header(100, 100, 24), 100, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"HugeRowsOverflow", Header(INT_MAX, INT_MAX, 32), 64, ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"ColourTablePastTheBlock", With(Header(2, 2, 8), [](auto& h) { h.biClrUsed = 0xFFFFFFFF; }), 64,
                   ZV_ERROR_INVALID_PARAMETER},
        AttachCase{"SmallImageSizeStillNeedsItsRows", With(Header(16, 16, 24), [](auto& h) { h.biSizeImage = 4; }), 64,
                   ZV_ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DibData, AttachTakesOneBitmapAndDetachHandsItBack) {
  CDibData dib;
  ZvDibSetLastError(0);
  EXPECT_FALSE(dib.Attach({}));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_HANDLE));
  std::vector<uint8_t> block = Block(Header(3, -2, 24), 24);
  ASSERT_TRUE(dib.Attach(block));
  EXPECT_FALSE(dib.Attach(block));
  // Top-down: row 0 is the first stored row.
  ASSERT_TRUE(dib.SetPixelRGB(2, 0, ZvColorRgb(1, 2, 3)));
  EXPECT_EQ(dib.GetBlock()[40 + 6], 3);  // blue first
  EXPECT_EQ(dib.GetBlock()[40 + 8], 1);
  EXPECT_EQ(dib.Detach().size(), block.size());
  EXPECT_TRUE(dib.IsEmpty());
}

TEST(DibData, ZeroMasksBecomeTheDefaultOnes) {
  ZvBitmapInfoHeader h = Header(2, 2, 16);
  h.biCompression = ZV_BI_BITFIELDS;
  CDibData dib;
  ASSERT_TRUE(dib.Attach(Block(h, 12 + 8)));
  EXPECT_EQ(dib.GetMasks(), (std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}));
  EXPECT_EQ(qFromLittleEndian<uint32_t>(dib.GetBlock().data() + 40), 0x7C00u);
  ASSERT_TRUE(dib.SetPixelRGB(1, 1, ZvColorRgb(255, 0, 8)));
  EXPECT_EQ(dib.GetPixelIndex(1, 1), 0x7C00 | 1);
  EXPECT_EQ(dib.GetPixelRGB(1, 1), ZvColorRgb(248, 0, 8));
}

TEST(DibData, PixelIndexRoundTripsAtEveryDepth) {
  for (int bits : {1, 2, 4, 8, 16, 24, 32}) {
    CDibData seed;
    const QImage img = Picture(QImage::Format_RGB32);
    ASSERT_TRUE(seed.CreateDIB(&img, false));
    auto dib = seed.CreateEmptyDIB(bits);
    ASSERT_TRUE(dib) << bits;
    const uint32_t max = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (int x = 0; x < 13; ++x) {
      const uint32_t value = (uint32_t(x) * 2654435761u) & max;
      ASSERT_TRUE(dib->SetPixelIndex(x, 3, value));
      EXPECT_EQ(dib->GetPixelIndex(x, 3), int64_t(value)) << bits << " bits, x " << x;
    }
    // Neighbours keep their values.
    EXPECT_EQ(dib->GetPixelIndex(0, 2), 0) << bits;
    EXPECT_EQ(dib->GetPixelIndex(13, 3), -1);
    EXPECT_EQ(dib->GetPixelIndex(-1, 3), -1);
    EXPECT_EQ(dib->GetPixelIndex(0, 7), -1);
  }
}

TEST(DibData, CompressedBitmapsAreNotReadPixelByPixel) {
  QImage runs(32, 4, QImage::Format_Grayscale8);
  runs.fill(9);
  CDibData dib;
  ASSERT_TRUE(dib.CreateDIB(&runs, true));
  EXPECT_EQ(dib.GetHeader()->biCompression, uint32_t(ZV_BI_RLE8));
  EXPECT_EQ(dib.GetPixelIndex(0, 0), -1);
  EXPECT_EQ(dib.GetConvertedDIB(24, false), nullptr);
}

TEST(DibData, GreyTrueColourBecomesTheGreyRamp) {
  QImage grey(10, 3, QImage::Format_RGB32);
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 3; ++y) grey.setPixel(x, y, qRgb(x * 25, x * 25, x * 25));
  }
  CDibData dib;
  ASSERT_TRUE(dib.CreateDIB(&grey, false));
  auto eight = dib.GetConvertedDIB(8, true);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->GetColorCount(), 256u);
  ZvRgbQuad q;
  ASSERT_TRUE(eight->GetColorTable(77, 1, &q));
  EXPECT_EQ(q.rgbRed, 77);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(eight->GetPixelIndex(x, 1), x * 25);
  EXPECT_EQ(eight->GetConvertedDIB(8, false), nullptr);  // same depth: nothing to convert
}

TEST(DibData, ColourImageToEightBitsGetsItsOwnPalette) {
  const QImage img = Picture(QImage::Format_RGB32);
  CDibData dib;
  ASSERT_TRUE(dib.CreateDIB(&img, false));
  auto eight = dib.GetConvertedDIB(8, true);
  ASSERT_TRUE(eight);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 13; ++x) EXPECT_EQ(eight->GetPixelRGB(x, y), dib.GetPixelRGB(x, y));  // fewer than 256 colours
  }
  auto mono = dib.GetConvertedDIB(1, false);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->GetPixelRGB(0, 0), ZvColorRgb(0, 0, 0));
  auto two = dib.GetConvertedDIB(2, false);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->GetColorCount(), 4u);
  EXPECT_EQ(dib.GetConvertedDIB(32, false) != nullptr, true);
}

TEST(DibData, NullPathFailsWithoutAFile) {
  ZvDibSetLastError(0);
  const QImage img = Picture(QImage::Format_RGB32);
  CDibData dib;
  EXPECT_FALSE(dib.SaveDIB(QString(), &img, false));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(dib.SaveDIB(QStringLiteral("/nonexistent-folder/x.bmp"), &img, false));
}

TEST(DibData, CreateDibRefusalsSetTheirCodes) {
  CDibData dib;
  ZvDibSetLastError(0);
  EXPECT_FALSE(dib.CreateDIB(static_cast<const QImage*>(nullptr), false));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_PARAMETER));
  ZvDibSetLastError(0);
  const QImage none;
  EXPECT_FALSE(dib.CreateDIB(&none, false));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_HANDLE));
  const QImage img = Picture(QImage::Format_RGB32);
  ASSERT_TRUE(dib.CreateDIB(&img, false));
  ZvDibSetLastError(0);
  EXPECT_FALSE(dib.CreateDIB(&img, false));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_ALREADY_INITIALIZED));
}

TEST(DibData, SectionAndSetBitsCarryThePixels) {
  const QImage img = Picture(QImage::Format_RGB32);
  CDibData dib;
  ASSERT_TRUE(dib.CreateDIB(&img, false));
  auto section = dib.CreateDIBitmap();
  ASSERT_TRUE(section);
  CDibData copy;
  ASSERT_TRUE(copy.CreateDIB(section.get(), false));
  QImage out(13, 7, QImage::Format_RGB32);
  out.fill(Qt::black);
  ASSERT_TRUE(copy.SetDIBits(&out));
  EXPECT_EQ(out, img);
}

// --- Quantizer ----------------------------------------------------------------------------

std::vector<ZvRgbQuad> Palette(COctreeQuantizer& q) {
  std::vector<ZvRgbQuad> out(q.GetLeafCount());
  q.GetPaletteColors(out.data());
  return out;
}

TEST(OctreeQuantizer, OneColourGivesOneEntry) {
  COctreeQuantizer q(256, 8);
  for (int i = 0; i < 1000; ++i) q.AddPixel(10, 20, 30);
  const auto p = Palette(q);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(std::make_tuple(p[0].rgbRed, p[0].rgbGreen, p[0].rgbBlue), std::make_tuple(10, 20, 30));
}

TEST(OctreeQuantizer, FewColoursComeBackExactlyInTreeOrder) {
  COctreeQuantizer q(16, 8);
  q.AddPixel(255, 255, 255);
  q.AddPixel(0, 0, 255);
  q.AddPixel(200, 0, 0);
  q.AddPixel(0, 0, 1);
  const auto p = Palette(q);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].rgbBlue, 1);
  EXPECT_EQ(p[1].rgbBlue, 255);
  EXPECT_EQ(p[2].rgbRed, 200);
  EXPECT_EQ(p[3].rgbRed, 255);
}

TEST(OctreeQuantizer, OneBitDepthOrdersBlackBlueGreenRedWhite) {
  COctreeQuantizer q(8, 1);
  q.AddPixel(255, 255, 255);
  q.AddPixel(255, 0, 0);
  q.AddPixel(0, 255, 0);
  q.AddPixel(0, 0, 255);
  q.AddPixel(0, 0, 0);
  const auto p = Palette(q);
  ASSERT_EQ(p.size(), 5u);
  const std::vector<std::tuple<int, int, int>> want{{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(std::make_tuple(int(p[i].rgbRed), int(p[i].rgbGreen), int(p[i].rgbBlue)), want[i]);
}

TEST(OctreeQuantizer, ManyColoursEndWithinSixOfTheLimit) {
  for (uint32_t n : {16u, 256u}) {
    COctreeQuantizer q(n, n == 16 ? 4 : 8);
    std::mt19937 rng(n);
    for (int i = 0; i < 20000; ++i) q.AddPixel(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    EXPECT_LE(q.GetLeafCount(), n);
    EXPECT_GE(q.GetLeafCount(), n - 6);
  }
}

TEST(OctreeQuantizer, ProcessImageRefusesMissingImages) {
  CDibOctreeQuantizer q(16, 4);
  ZvDibSetLastError(0);
  EXPECT_FALSE(q.ProcessImage(nullptr));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_PARAMETER));
  CDibData empty;
  ZvDibSetLastError(0);
  EXPECT_FALSE(q.ProcessImage(&empty));
  EXPECT_EQ(ZvDibGetLastError(), uint32_t(ZV_ERROR_INVALID_HANDLE));
}

}  // namespace

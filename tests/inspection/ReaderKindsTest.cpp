// Reader kinds on symbols and text from independent renderers: every linear tool type
// through its symbology bit (libzint symbols), rectangular and inverted Data Matrix
// symbols, OMR tracks in all four reading directions with their arrowheads, OCR reads of
// light text, unknown characters and the one-character line search, and the OCR address
// reader that holds a configured engine but yields no inspection result.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>

#include "ReaderTestSupport.h"
#include "inspection/BarcodeReaders.h"
#include "inspection/OcrAddressReader.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/OcrReader.h"
#include "inspection/OmrReader.h"
#include "support/TestSupport.h"
#include "vision/OcrTestImages.h"
#include "vision/ProBarcode.h"
#include "vision/ProOcr.h"
#include "vision/SymbolRenderer.h"

using readertest::HeldImage;

namespace {

CRect RegionOf(const cv::Rect& r) { return CRect(r.x, r.y, r.x + r.width, r.y + r.height); }

bool Inside(const QPoint& p, const cv::Rect& r, int slack) {
  return p.x() >= r.x - slack && p.x() <= r.x + r.width + slack && p.y() >= r.y - slack &&
         p.y() <= r.y + r.height + slack;
}

zvtest::RenderedSymbol Render(const zvtest::SymbolRenderOptions& o) {
  zvtest::RenderedSymbol r;
  EXPECT_TRUE(zvtest::RenderSymbol(o, r)) << r.error;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Linear reader: each tool type reads its own symbology; the expected length decides the
// pass while text, scan line and position stay.

TEST(LinearReaderKinds, EachToolTypeReadsItsSymbology) {
  const struct {
    int type;
    int zint;
    const char* data;
    const char* text;
    double angle;
  } cases[] = {
      {0, BARCODE_CODE39, "ZV-12345", "ZV-12345", 0.0},
      {1, BARCODE_CODE128, "Zv/128-abc", "Zv/128-abc", 90.0},  // read across the frame
      {2, BARCODE_C25INTER, "12345678", "12345678", 0.0},
      {3, BARCODE_CODABAR, "A40156B", "40156", 0.0},
      {5, BARCODE_UPCA, "01234567890", "012345678905", 0.0},
      {6, BARCODE_UPCE, "0123456", "01234565", 0.0},
      {7, BARCODE_EANX, "1234567", "12345670", 180.0},
      {8, BARCODE_EANX, "123456789012", "1234567890128", 0.0},
      {15, BARCODE_CODE93, "CODE93-ZV", "CODE93-ZV", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    zvtest::SymbolRenderOptions o;
    o.symbology = c.zint;
    o.text = c.data;
    o.moduleSize = 2.5;
    o.heightScale = 0.5;
    o.angleDeg = c.angle;
    o.centre = {300.f, 250.f};
    zvtest::RenderedSymbol sym = Render(o);
    HeldImage image(sym.frame);
    const int length = int(std::string(c.text).size());
    for (const auto& rule : {std::pair{length, true}, std::pair{length + 1, false}, std::pair{0, true}}) {
      CLinearReader reader(true);
      reader.region = RegionOf(sym.searchRect);
      reader.timeout = readertest::kPatientTimeoutMs;
      reader.barCodeType = c.type;
      reader.lightDarkMode = 1;
      reader.expectedLength = rule.first;
      reader.Configure();
      auto result = readertest::Run(reader, image.Get());
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->text.toStdString(), c.text);
      EXPECT_EQ(result->pass, rule.second) << "expected length " << rule.first;
      ASSERT_EQ(result->polygons.size(), 1u);
      const auto& line = result->polygons[0];
      EXPECT_TRUE(line.scanLine);
      EXPECT_TRUE(line.pass);
      ASSERT_EQ(line.points.size(), 2u);
      EXPECT_TRUE(Inside(line.points[0], sym.searchRect, 2));
      EXPECT_TRUE(Inside(line.points[1], sym.searchRect, 2));
      // The scan line crosses most of the symbol, not a sliver of it.
      const QPoint span = line.points[1] - line.points[0];
      const double symbolLength = cv::norm(sym.corners[1] - sym.corners[0]);
      EXPECT_GT(std::hypot(span.x(), span.y()), 0.6 * symbolLength);
      EXPECT_TRUE(result->positionValid);
      EXPECT_EQ(result->position, line.points[1]);
    }
  }
}

// A symbology the tool does not ask for is not read, even when a decoder for it exists.
TEST(LinearReaderKinds, OtherSymbologiesAreNotRead) {
  zvtest::SymbolRenderOptions o;
  o.symbology = BARCODE_EANX;
  o.text = "123456789012";
  o.moduleSize = 2.5;
  o.heightScale = 0.5;
  zvtest::RenderedSymbol sym = Render(o);
  HeldImage image(sym.frame);
  for (int type : {5, 7, 0, 16}) {  // UPC-A (the symbol starts with 1: not a UPC-A), EAN-8, Code 39, none
    CLinearReader reader(true);
    reader.region = RegionOf(sym.searchRect);
    reader.timeout = readertest::kPatientTimeoutMs;
    reader.barCodeType = type;
    reader.Configure();
    auto result = readertest::Run(reader, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text.isEmpty()) << type << ": " << result->text.toStdString();
    EXPECT_FALSE(result->pass) << type;
    EXPECT_FALSE(result->positionValid) << type;
  }
}

// ---------------------------------------------------------------------------------------
// Data Matrix reader

// A rectangular symbol (which only the second decoder reads) gives its text, the outline
// through its four corners and the smallest corner coordinates as position.
TEST(DataMatrixReaderKinds, RectangularSymbolReadsWithOutlineAndPosition) {
  zvtest::SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = "ZV-RECT-0042";
  o.dmRectangle = true;
  o.moduleSize = 5.0;
  o.angleDeg = 20.0;
  zvtest::RenderedSymbol sym = Render(o);
  ASSERT_NE(sym.rows, sym.columns);
  HeldImage image(sym.frame);
  CDataMatrixReader reader(true);
  reader.region = RegionOf(sym.searchRect);
  reader.timeout = readertest::kPatientTimeoutMs;
  reader.autoLightDark = true;
  reader.expectedLength = 12;
  reader.Configure();
  auto result = readertest::Run(reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("ZV-RECT-0042"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 1u);
  const auto& outline = result->polygons[0].points;
  ASSERT_EQ(outline.size(), 5u);
  EXPECT_EQ(outline.front(), outline.back());
  // Every corner of the drawn symbol has a reported corner within two modules.
  for (const cv::Point2f& want : sym.corners) {
    double best = 1e9;
    for (int i = 0; i < 4; ++i) best = std::min(best, double(std::hypot(outline[i].x() - want.x, outline[i].y() - want.y)));
    EXPECT_LT(best, 2 * o.moduleSize) << want.x << "," << want.y;
  }
  int minX = INT_MAX, minY = INT_MAX;
  for (int i = 0; i < 4; ++i) minX = std::min(minX, outline[i].x()), minY = std::min(minY, outline[i].y());
  EXPECT_TRUE(result->positionValid);
  EXPECT_EQ(result->position, QPoint(minX, minY));
}

// A light symbol on a dark ground reads with automatic polarity and with the light-code
// setting; set for dark codes it is not found.
TEST(DataMatrixReaderKinds, PolaritySettings) {
  zvtest::SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = "LIGHT-ON-DARK";
  o.option3 = DM_SQUARE;
  o.moduleSize = 5.0;
  o.lightOnDark = true;
  zvtest::RenderedSymbol sym = Render(o);
  HeldImage image(sym.frame);
  const struct {
    bool autoLightDark;
    int lightCode;
    bool reads;
  } cases[] = {{true, 0, true}, {false, 1, true}, {false, 0, false}};
  for (const auto& c : cases) {
    CDataMatrixReader reader(true);
    reader.region = RegionOf(sym.searchRect);
    reader.timeout = readertest::kPatientTimeoutMs;
    reader.autoLightDark = c.autoLightDark;
    reader.lightCode = c.lightCode;
    reader.Configure();
    auto result = readertest::Run(reader, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text, c.reads ? QStringLiteral("LIGHT-ON-DARK") : QString())
        << c.autoLightDark << " " << c.lightCode;
    EXPECT_EQ(result->pass, c.reads) << c.autoLightDark << " " << c.lightCode;
    EXPECT_EQ(result->polygons.size(), c.reads ? 1u : 0u);
  }
}

// ---------------------------------------------------------------------------------------
// OMR reader in every reading direction

namespace {

cv::Mat Paper() { return cv::Mat(480, 640, CV_8UC1, cv::Scalar(230)); }

// A mark centred at (cx, cy), 41 pixels across the track and 7 along it: horizontal bars
// for tracks running down or up, vertical bars for tracks running across. Its centroid is
// exactly the centre.
void Mark(cv::Mat& m, int direction, int cx, int cy) {
  const bool vertical = direction == 0 || direction == 2;
  const cv::Rect r = vertical ? cv::Rect(cx - 20, cy - 3, 41, 7) : cv::Rect(cx - 3, cy - 20, 7, 41);
  cv::rectangle(m, r, cv::Scalar(20), cv::FILLED);
}

// Unit step along the track of a direction.
QPoint Along(int direction) {
  switch (direction) {
    case 0: return {0, 1};
    case 1: return {1, 0};
    case 2: return {0, -1};
    default: return {-1, 0};
  }
}

std::unique_ptr<COmrReader> Omr(int direction, const CRect& region, int expectedLength = 0) {
  auto r = std::make_unique<COmrReader>(true);
  r->region = region;
  r->thresholdType = 0;
  r->threshold = 128;
  r->direction = direction;
  // Bar height is the extent across the track, bar width the extent along it.
  r->barHeightMin = 30, r->barHeightMax = 50, r->barWidthMin = 3, r->barWidthMax = 12;
  r->length = 260;  // pitch 20
  r->errorCenter = 0.33;
  r->expectedLength = expectedLength;
  r->Configure();
  return r;
}

}  // namespace

TEST(OmrReaderKinds, EveryDirectionReadsFromItsFirstMark) {
  const struct {
    int direction;
    QPoint reference;
  } cases[] = {{0, {320, 100}}, {1, {150, 240}}, {2, {320, 400}}, {3, {500, 240}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction);
    cv::Mat m = Paper();
    const QPoint step = Along(c.direction);
    for (int along : {0, 20, 59, 81, 260}) {  // positions 0, 1, 3 (1 short), 4 (1 over), 13
      const QPoint p = c.reference + step * along;
      Mark(m, c.direction, p.x(), p.y());
    }
    HeldImage image(m);
    auto reader = Omr(c.direction, CRect(0, 0, 640, 480), 14);
    auto result = readertest::Run(*reader, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text, QStringLiteral("11011000000001"));
    EXPECT_TRUE(result->pass);
    // Position: the smallest top-left over the accepted marks.
    const QPoint far = c.reference + step * 260;
    const bool vertical = c.direction == 0 || c.direction == 2;
    const QPoint half = vertical ? QPoint(20, 3) : QPoint(3, 20);
    const QPoint a = c.reference - half, b = far - half;
    EXPECT_TRUE(result->positionValid);
    EXPECT_EQ(result->position, QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())));
    // Five accepted marks, each a rectangle and a two-line cross, all drawn as passed.
    EXPECT_EQ(result->polygons.size(), 15u);
    for (const auto& p : result->polygons) EXPECT_TRUE(p.pass);
  }
}

// A region that ends before the track does fails the read and draws three failed lines
// from the region's edge on the reference's line.
TEST(OmrReaderKinds, ShortRegionDrawsTheArrowheadOfItsDirection) {
  const struct {
    int direction;
    QPoint reference;
    CRect region;
    QPoint edge;
    QPoint offsets[3];
  } cases[] = {
      {0, {320, 100}, CRect(200, 50, 440, 300), {320, 299}, {{-7, -7}, {7, -7}, {0, -12}}},
      {1, {150, 240}, CRect(100, 150, 350, 330), {349, 240}, {{-7, -7}, {-7, 7}, {-12, 0}}},
      {2, {320, 400}, CRect(200, 200, 440, 450), {320, 200}, {{-7, 7}, {7, 7}, {0, 12}}},
      {3, {500, 240}, CRect(300, 150, 560, 330), {300, 240}, {{7, -7}, {7, 7}, {12, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction);
    cv::Mat m = Paper();
    const QPoint second = c.reference + Along(c.direction) * 40;
    Mark(m, c.direction, c.reference.x(), c.reference.y());
    Mark(m, c.direction, second.x(), second.y());
    HeldImage image(m);
    auto reader = Omr(c.direction, c.region);
    auto result = readertest::Run(*reader, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text, QStringLiteral("10100000000000"));  // the marks themselves read
    EXPECT_FALSE(result->pass);
    std::vector<QPoint> drawn;
    for (const auto& p : result->polygons)
      if (!p.pass && p.points.size() == 2 && p.points[0] == c.edge) drawn.push_back(p.points[1] - c.edge);
    ASSERT_EQ(drawn.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(drawn[std::size_t(i)], c.offsets[i]) << i;
  }
}

// ---------------------------------------------------------------------------------------
// OCR reader

namespace {

class OcrReaderKinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    COcrEnginePool::Create();
    s_folder = new zvtest::TempProgramFolder();
    CProOcrBinary trainer;
    ocrtest::SetupDarkText(trainer);
    ASSERT_TRUE(ocrtest::TrainCharset(trainer, 1.0));
    ASSERT_TRUE(trainer.SaveFont(s_folder->File("font.cfb").toStdString()));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  static std::unique_ptr<COcrReader> Reader(int expectedLength, bool lightOnDark = false) {
    auto r = std::make_unique<COcrReader>(true);
    r->name = "OCR";
    r->region = CRect(0, 0, 640, 480);
    r->timeout = readertest::kPatientTimeoutMs;
    r->threshold = 128;
    r->lightOnDark = lightOnDark;
    r->minScore = 50;
    r->fontFile = s_folder->File("font.cfb");
    r->expectedLength = expectedLength;
    r->Configure();
    return r;
  }

  static zvtest::TempProgramFolder* s_folder;
};
zvtest::TempProgramFolder* OcrReaderKinds::s_folder = nullptr;

}  // namespace

// Light characters on a dark ground read with the light-on-dark setting, and not without.
TEST_F(OcrReaderKinds, LightTextOnDarkGround) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kInk));
  ocrtest::DrawText(m, "ZV2026", cv::Point(150, 260), 1.0, ocrtest::kPaper);
  HeldImage image(m);
  auto light = Reader(6, true);
  auto result = readertest::Run(*light, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("ZV2026"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 6u);
  for (const auto& p : result->polygons) {
    EXPECT_TRUE(p.pass);
    EXPECT_GE(p.points[0].x(), 145);
    EXPECT_LE(p.points[0].y(), 260);
  }

  auto dark = Reader(6, false);
  EXPECT_FALSE(readertest::Run(*dark, image.Get())->pass);
}

// A character the font does not hold reads as '?', fails the read and is drawn failed
// while the known characters around it are drawn as passed.
TEST_F(OcrReaderKinds, UnknownCharacterFailsTheRead) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "12&4", cv::Point(200, 240), 1.0);
  HeldImage image(m);
  auto reader = Reader(4);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("12?4"));
  EXPECT_FALSE(result->pass);
  ASSERT_EQ(result->polygons.size(), 4u);
  const bool drawn[] = {true, true, false, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(result->polygons[std::size_t(i)].pass, drawn[i]) << i;
}

// With an expected length of 1 no chain can complete, so the reading rectangle holds every
// blob, the stray mark far from the text included.
TEST_F(OcrReaderKinds, ExpectedLengthOneReadsAroundAllBlobs) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "AB3", cv::Point(100, 200), 1.0);
  cv::rectangle(m, cv::Rect(520, 400, 12, 22), cv::Scalar(ocrtest::kInk), cv::FILLED);
  HeldImage image(m);
  auto reader = Reader(1);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->outlineGroups.size(), 1u);
  const COutlineGroup& g = result->outlineGroups[0];
  ASSERT_EQ(g.size(), 4u + 1u);  // three characters, the mark, the reading rectangle
  const CPolyline& reading = g.back();
  EXPECT_LE(reading[0].x(), 100);
  EXPECT_LE(reading[0].y(), 200 - 20);
  EXPECT_GE(reading[2].x(), 532);
  EXPECT_GE(reading[2].y(), 422);
  EXPECT_FALSE(result->pass);  // more than one character read
}

// ---------------------------------------------------------------------------------------
// OCR address reader

// The reader reads the address block in its rectangle with the tool's font and yields the
// tool's line (counted from 1, top to bottom): a passed result with the line's text; a line
// beyond the block, or a minimum score no character reaches, gives a failed result.
TEST(OcrAddressReaderKinds, ReadsTheToolsLineOfTheAddressBlock) {
  zvtest::TempProgramFolder folder;
  {
    CProOcrBinary2 trainer;
    trainer.SetThreshType(0);
    trainer.SetThreshValue(128);
    trainer.SetTimeout(1000);
    ASSERT_TRUE(ocrtest::TrainCharset(trainer, 1.0));
    ASSERT_TRUE(trainer.SaveFont(folder.File("address.cfb2").toStdString()));
  }
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "JOHN DOE", cv::Point(60, 150), 1.0);
  ocrtest::DrawText(m, "12 MAIN ST", cv::Point(60, 220), 1.0);
  ocrtest::DrawText(m, "ZV 40156", cv::Point(60, 290), 1.0);
  HeldImage image(m);

  const struct {
    int line;      // 1-based
    int minScore;
    bool pass;
    const char* text;
  } cases[] = {
      {1, 50, true, "JOHNDOE"}, {2, 50, true, "12MAINST"}, {3, 50, true, "ZV40156"},
      {4, 50, false, ""},       {2, 101, false, "????????"},
  };
  for (const auto& c : cases) {
    COcrAddressReader reader;
    EXPECT_TRUE(reader.enabled);
    reader.region = CRect(0, 0, 640, 480);
    reader.setup.timeout = readertest::kPatientTimeoutMs;
    reader.setup.threshold = 128;
    reader.setup.maxGapVert = 3;
    reader.lineIndex = c.line - 1;
    reader.minScore = c.minScore;
    reader.setup.fontFile = folder.File("address.cfb2");
    reader.Configure();
    auto result = readertest::Run(reader, image.Get());
    ASSERT_NE(result, nullptr) << c.line;
    EXPECT_EQ(result->pass, c.pass) << c.line << " " << c.minScore;
    EXPECT_EQ(result->text, QString(c.text)) << c.line;
    if (c.pass) { EXPECT_GE(result->score, float(c.minScore)); }
  }

  // The search rectangle limits the read: around the third line only, line 1 is that line.
  COcrAddressReader narrow;
  narrow.region = CRect(0, 250, 640, 320);
  narrow.setup.timeout = readertest::kPatientTimeoutMs;
  narrow.setup.threshold = 128;
  narrow.setup.maxGapVert = 3;
  narrow.setup.fontFile = folder.File("address.cfb2");
  narrow.Configure();
  auto result = readertest::Run(narrow, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->pass);
  EXPECT_EQ(result->text, "ZV40156");

  // Without a font nothing is recognised: the line reads as unknown characters and fails.
  COcrAddressReader fontless;
  fontless.region = CRect(0, 0, 640, 480);
  fontless.setup.timeout = readertest::kPatientTimeoutMs;
  fontless.setup.threshold = 128;
  fontless.setup.fontFile = folder.File("missing.cfb2");
  fontless.Configure();
  result = readertest::Run(fontless, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
}

// A track length of 0 (a damaged job) has no pitch: marks beside the reference cannot be
// placed, so the read is an error instead of a position computed from a division by 0. A
// dot inside a ring gives two marks with the same centroid.
TEST(OmrReaderKinds, ZeroTrackLengthIsAnError) {
  for (int length : {0, -13}) {
    cv::Mat m = Paper();
    cv::rectangle(m, cv::Rect(300, 100, 21, 21), cv::Scalar(20), 3);
    cv::rectangle(m, cv::Rect(308, 108, 5, 5), cv::Scalar(20), cv::FILLED);
    Mark(m, 0, 310, 160);
    HeldImage image(m);
    auto reader = Omr(0, CRect(0, 0, 640, 480));
    reader->barHeightMin = 1, reader->barHeightMax = 60, reader->barWidthMin = 1, reader->barWidthMax = 30;
    reader->length = length;
    reader->Configure();
    auto result = readertest::Run(*reader, image.Get());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->text.isEmpty()) << length << ": " << result->text.toStdString();
    EXPECT_FALSE(result->pass) << length;
  }
}

// In a search rectangle away from the image origin, blob boxes, the reading rectangle and
// the character boxes are image coordinates, and the reading rectangle grown by the
// tolerance is cut to the search rectangle.
TEST_F(OcrReaderKinds, OffsetRegionKeepsImageCoordinates) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  const int textWidth = ocrtest::TextWidth("ZV42", 1.0);
  ocrtest::DrawText(m, "ZV42", cv::Point(300, 300), 1.0);
  ocrtest::DrawText(m, "QQQQ", cv::Point(300, 100), 1.0);  // outside the region
  HeldImage image(m);
  auto reader = Reader(4);
  // The region starts 2 pixels left of the text, closer than the tolerance.
  reader->region = CRect(298, 250, 298 + textWidth + 40, 330);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("ZV42"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 4u);
  EXPECT_GE(result->polygons[0].points[0].x(), 298);
  EXPECT_LE(result->polygons[0].points[0].x(), 306);
  EXPECT_GE(result->polygons[0].points[0].y(), 270);
  ASSERT_EQ(result->outlineGroups.size(), 1u);
  const CPolyline& reading = result->outlineGroups[0].back();
  EXPECT_EQ(reading[0].x(), 298);  // cut to the region's left edge
  EXPECT_GT(reading[0].y(), 250);
  EXPECT_LT(reading[2].y(), 330);
}

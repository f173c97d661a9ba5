// Data Matrix and linear readers on symbols written with ZXing-cpp's writer: texts,
// outlines, positions, grades, threshold figures and the pass rule.
#include <gtest/gtest.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <opencv2/imgproc.hpp>

#include "ReaderTestSupport.h"
#include "inspection/BarcodeReaders.h"
#include "vision/ProBarcode.h"

using readertest::HeldImage;

namespace {

// The symbol drawn black on white with modules of scale pixels, pasted at (x, y) into a
// light grey 640 x 480 frame.
cv::Mat Frame(ZXing::BarcodeFormat format, const std::string& text, int width, int height, int x, int y) {
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(format == ZXing::BarcodeFormat::DataMatrix ? 2 : 10);
  const ZXing::BitMatrix bits = writer.encode(text, width, height);
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(235));
  for (int r = 0; r < bits.height(); ++r)
    for (int c = 0; c < bits.width(); ++c) frame.at<uchar>(y + r, x + c) = bits.get(c, r) ? 20 : 235;
  return frame;
}

std::unique_ptr<CDataMatrixReader> MatrixReader(int expectedLength, bool grade = false) {
  auto r = std::make_unique<CDataMatrixReader>(true);
  r->region = CRect(150, 100, 450, 400);
  r->timeout = readertest::kPatientTimeoutMs;
  r->autoLightDark = true;
  r->lightCode = 0;
  r->calcGrade = grade;
  r->expectedLength = expectedLength;
  r->showThresholdImage = true;
  r->Configure();
  return r;
}

}  // namespace

TEST(DataMatrixReader, ReadsTextOutlineAndPosition) {
  HeldImage image(Frame(ZXing::BarcodeFormat::DataMatrix, "ZV1", 120, 120, 240, 180));
  auto reader = MatrixReader(3, true);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("ZV1"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 1u);
  const auto& corners = result->polygons[0].points;
  ASSERT_EQ(corners.size(), 5u);
  EXPECT_EQ(corners.front(), corners.back());
  EXPECT_TRUE(result->positionValid);
  int minX = INT_MAX, minY = INT_MAX;
  for (const QPoint& p : corners) minX = std::min(minX, p.x()), minY = std::min(minY, p.y());
  EXPECT_EQ(result->position, QPoint(minX, minY));
  EXPECT_NEAR(minX, 240, 12);
  EXPECT_NEAR(minY, 180, 12);
  EXPECT_TRUE(result->hasGrade);
  EXPECT_GE(result->grade, 3);  // a clean print grades A or B
  EXPECT_NE(result->thresholdBitmap, nullptr);
}

TEST(DataMatrixReader, WrongLengthFailsButKeepsTextAndOutline) {
  HeldImage image(Frame(ZXing::BarcodeFormat::DataMatrix, "ZV1", 120, 120, 240, 180));
  for (int expected : {4, -1}) {
    auto reader = MatrixReader(expected);
    auto result = readertest::Run(*reader, image.Get());
    EXPECT_EQ(result->text, QStringLiteral("ZV1"));
    EXPECT_FALSE(result->pass);
    EXPECT_EQ(result->polygons.size(), 1u);
  }
  auto any = MatrixReader(0);
  EXPECT_TRUE(readertest::Run(*any, image.Get())->pass);
}

TEST(DataMatrixReader, NothingFoundFailsWithEmptyText) {
  HeldImage image(640, 480, 235);
  auto reader = MatrixReader(0);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->text.isEmpty());
  EXPECT_TRUE(result->polygons.empty());
  EXPECT_FALSE(result->pass);
  EXPECT_FALSE(result->positionValid);
  // Nothing read, nothing graded: the grade is unknown.
  EXPECT_EQ(result->grade, -1);
}

// A symbol is graded only when the tool asks for it; a read of an ungraded tool has no
// grade (-1, shown as "-"), never the lowest grade F (0).
TEST(DataMatrixReader, AReadIsGradedOnlyWhenGradingIsOn) {
  HeldImage image(Frame(ZXing::BarcodeFormat::DataMatrix, "ZV1", 120, 120, 240, 180));
  for (const bool grading : {false, true}) {
    SCOPED_TRACE(grading ? "grading on" : "grading off");
    auto reader = MatrixReader(3, grading);
    auto result = readertest::Run(*reader, image.Get());
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->pass);
    EXPECT_TRUE(result->hasGrade);
    if (grading)
      EXPECT_GE(result->grade, 3);  // a clean print grades A or B
    else
      EXPECT_EQ(result->grade, -1);
  }
}

TEST(LinearReader, ReadsCode128WithItsScanLine) {
  HeldImage image(Frame(ZXing::BarcodeFormat::Code128, "ZV-12345", 300, 80, 170, 200));
  auto r = std::make_unique<CLinearReader>(true);
  r->region = CRect(100, 150, 540, 330);
  r->timeout = readertest::kPatientTimeoutMs;
  r->barCodeType = 1;
  r->lightDarkMode = 1;
  r->expectedLength = 8;
  r->Configure();
  auto result = readertest::Run(*r, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("ZV-12345"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 1u);
  EXPECT_TRUE(result->polygons[0].scanLine);
  ASSERT_EQ(result->polygons[0].points.size(), 2u);
  EXPECT_TRUE(result->positionValid);
  EXPECT_EQ(result->position, result->polygons[0].points[1]);
  EXPECT_TRUE(result->hasGrade);
  EXPECT_EQ(result->grade, -1);

  // Looking for another symbology finds nothing.
  r->barCodeType = 0;
  r->Configure();
  auto none = readertest::Run(*r, image.Get());
  EXPECT_TRUE(none->text.isEmpty());
  EXPECT_FALSE(none->pass);
  EXPECT_TRUE(none->polygons.empty());
}

TEST(LinearReader, SymbologyBitsTable) {
  const int bits[] = {0x1, 0x2, 0x40, 0x100, 0x80, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x80000, 0x8000};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(CLinearReader::SymbologyBit(t), bits[t]) << t;
  EXPECT_EQ(CLinearReader::SymbologyBit(16), -1);
  EXPECT_EQ(CLinearReader::SymbologyBit(-1), -1);
  CLinearReader r(true);
  r.barCodeType = 16;
  r.Configure();
  EXPECT_EQ(r.engine->GetType(), -1);
}

TEST(LinearReader, PolarityModes) {
  CLinearReader r(true);
  const struct {
    int mode;
    bool autoLd, light;
  } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
  for (const auto& c : cases) {
    r.lightDarkMode = c.mode;
    r.Configure();
    EXPECT_EQ(r.engine->GetAutoLightDark(), c.autoLd) << c.mode;
    if (!c.autoLd) {
      EXPECT_EQ(r.engine->GetLightCode(), c.light) << c.mode;
    }
  }
}

// OCR and logo readers on rendered frames with fonts trained from the same renderer: the
// line search that narrows the region, texts, scores, polygons and the pass rules.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ReaderTestSupport.h"
#include "inspection/OcrEnginePool.h"
#include "inspection/OcrReader.h"
#include "support/TestSupport.h"
#include "vision/OcrTestImages.h"

using readertest::HeldImage;

namespace {

constexpr double kScale = 1.0;

class OcrReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    COcrEnginePool::Create();
    s_folder = new zvtest::TempProgramFolder();
    CProOcrBinary trainer;
    ocrtest::SetupDarkText(trainer);
    ASSERT_TRUE(ocrtest::TrainCharset(trainer, kScale));
    ASSERT_TRUE(trainer.SaveFont(s_folder->File("font.cfb").toStdString()));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  static std::unique_ptr<COcrReader> Reader(int expectedLength, int blobMethod = 0, int minScore = 50) {
    auto r = std::make_unique<COcrReader>(true);
    r->name = "OCR";
    r->region = CRect(0, 0, 640, 480);
    r->timeout = readertest::kPatientTimeoutMs;
    r->threshold = 128;
    r->minScore = minScore;
    r->fontFile = s_folder->File("font.cfb");
    r->expectedLength = expectedLength;
    r->blobMethod = blobMethod;
    r->Configure();
    return r;
  }

  // "AB23CD45" at (100, 200) and a character-sized stray mark far from it.
  static cv::Mat Frame() {
    cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
    ocrtest::DrawText(m, "AB23CD45", cv::Point(100, 200), kScale);
    cv::rectangle(m, cv::Rect(520, 400, 12, 22), cv::Scalar(ocrtest::kInk), cv::FILLED);
    return m;
  }

  static zvtest::TempProgramFolder* s_folder;
};
zvtest::TempProgramFolder* OcrReaderTest::s_folder = nullptr;

}  // namespace

TEST_F(OcrReaderTest, FixedLengthLineIsFoundAndRead) {
  HeldImage image(Frame());
  auto reader = Reader(8);
  ASSERT_TRUE(reader->HasEngine());
  EXPECT_GT(reader->tolerance.width(), 0);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("AB23CD45"));
  EXPECT_TRUE(result->pass);
  EXPECT_FALSE(result->hasGrade);
  EXPECT_FALSE(result->positionValid);
  EXPECT_GE(result->score, 50.f);
  EXPECT_EQ(result->polygons.size(), 8u);
  // The outline group holds every blob and, last, the reading rectangle around the line,
  // which leaves the stray mark out.
  ASSERT_EQ(result->outlineGroups.size(), 1u);
  const COutlineGroup& g = result->outlineGroups[0];
  ASSERT_GE(g.size(), 10u);
  const CPolyline& reading = g.back();
  EXPECT_LT(reading[0].x(), 100);
  EXPECT_GT(reading[0].x(), 80);
  EXPECT_LT(reading[2].x(), 520);
  EXPECT_LT(reading[2].y(), 400);
}

TEST_F(OcrReaderTest, ShorterLineThanExpectedFailsButKeepsTheText) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "AB23C", cv::Point(100, 200), kScale);
  HeldImage image(m);
  auto reader = Reader(8);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("AB23C"));
  EXPECT_FALSE(result->pass);
  EXPECT_EQ(result->polygons.size(), 5u);
}

// A longer line than expected: the first chain of the expected length narrows the region,
// so only its characters are read.
TEST_F(OcrReaderTest, LongerLineIsNarrowedToTheFirstChain) {
  HeldImage image(Frame());
  auto reader = Reader(6);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("AB23CD"));
  EXPECT_TRUE(result->pass);
}

TEST_F(OcrReaderTest, AnyLengthReadsWithoutLineSearchAndBoxesTheString) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(ocrtest::kPaper));
  ocrtest::DrawText(m, "ZX9", cv::Point(200, 100), kScale);
  HeldImage image(m);
  auto reader = Reader(0);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("ZX9"));
  EXPECT_TRUE(result->pass);
  EXPECT_TRUE(result->outlineGroups.empty());
  ASSERT_EQ(result->polygons.size(), 4u);
  // The box around the string, grown by 6 pixels past the characters' boxes.
  const auto& all = result->polygons[3].points;
  EXPECT_EQ(all[0].x(), result->polygons[0].points[0].x() - 6);
  EXPECT_TRUE(result->polygons[3].pass);
}

TEST_F(OcrReaderTest, NoLineSearchWithBlobMethodNone) {
  HeldImage image(Frame());
  auto reader = Reader(8, 2);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_TRUE(result->outlineGroups.empty());
}

TEST_F(OcrReaderTest, ScoresBelowTheMinimumFailAndAreDrawnFailed) {
  HeldImage image(Frame());
  auto reader = Reader(8, 0, 100);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_FALSE(result->pass);
  int failed = 0;
  for (const auto& p : result->polygons) failed += p.pass ? 0 : 1;
  EXPECT_GT(failed, 0);
}

TEST_F(OcrReaderTest, FontWithoutEntriesUsesTheFixedTolerance) {
  auto r = std::make_unique<COcrReader>(true);
  r->fontFile = s_folder->File("missing.cfb");
  r->expectedLength = 4;
  r->Configure();
  EXPECT_EQ(r->tolerance, QSize(5, 7));
}

TEST_F(OcrReaderTest, GlyphSizesOfTheFont) {
  CProOcrBinary engine;
  QSize smallest(-1, -1), largest(-1, -1), average(-1, -1);
  EXPECT_FALSE(GetOcrFontGlyphSizes(engine, smallest, largest, average));
  EXPECT_EQ(smallest, QSize(-1, -1));
  ASSERT_TRUE(engine.LoadFont(s_folder->File("font.cfb").toStdString()));
  ASSERT_TRUE(GetOcrFontGlyphSizes(engine, smallest, largest, average));
  int minW = INT_MAX, maxH = 0;
  long long sumW = 0;
  for (int i = 0; i < engine.GetFontNumEntries(); ++i) {
    minW = std::min(minW, engine.GetFontWidth(i));
    maxH = std::max(maxH, engine.GetFontHeight(i));
    sumW += engine.GetFontWidth(i);
  }
  EXPECT_EQ(smallest.width(), minW);
  EXPECT_EQ(largest.height(), maxH);
  EXPECT_EQ(average.width(), int(sumW / engine.GetFontNumEntries()));
  EXPECT_LE(smallest.width(), average.width());
  EXPECT_LE(average.width(), largest.width());
}

TEST_F(OcrReaderTest, ExpectedLengthMinusOneFailsEveryRead) {
  HeldImage image(Frame());
  auto reader = Reader(-1);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(result->pass);
}

// ---------------------------------------------------------------------------------------
// Logo

namespace {

// A 40 x 40 logo: a ring with a bar through it.
void Logo(cv::Mat& m, int x, int y) {
  cv::circle(m, cv::Point(x + 20, y + 20), 16, cv::Scalar(30), 4);
  cv::rectangle(m, cv::Rect(x + 8, y + 17, 24, 6), cv::Scalar(30), cv::FILLED);
}

class LogoReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::Mat m(100, 100, CV_8UC1, cv::Scalar(220));
    Logo(m, 30, 30);
    CProImage img;
    img.Assign(m);
    img.SetRoi(CProRect(26, 26, 48, 48));
    CProOcrGray trainer;
    ASSERT_TRUE(trainer.Train("L", img));
    ASSERT_TRUE(trainer.SaveFont(folder.File("logo.cfg").toStdString()));
  }
  std::unique_ptr<CLogoReader> Reader(int expectedLength, int minScore = 60) {
    auto r = std::make_unique<CLogoReader>(true);
    r->region = CRect(0, 0, 640, 480);
    r->timeout = readertest::kPatientTimeoutMs;
    r->minScore = minScore;
    r->fontFile = folder.File("logo.cfg");
    r->expectedLength = expectedLength;
    r->Configure();
    return r;
  }
  zvtest::TempProgramFolder folder;
};

}  // namespace

TEST_F(LogoReaderTest, OneLogoHasNoSurroundingRectangle) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(220));
  Logo(m, 300, 200);
  HeldImage image(m);
  auto reader = Reader(0);
  auto result = readertest::Run(*reader, image.Get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text, QStringLiteral("L"));
  EXPECT_TRUE(result->pass);
  EXPECT_FALSE(result->hasGrade);
  ASSERT_EQ(result->polygons.size(), 1u);
  EXPECT_TRUE(result->positionValid);
  EXPECT_NEAR(result->position.x(), 296, 2);
  EXPECT_NEAR(result->position.y(), 196, 2);
  EXPECT_GE(result->score, 60.f);
}

TEST_F(LogoReaderTest, TwoLogosGetARectangleGrownByFour) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(220));
  Logo(m, 100, 100);
  Logo(m, 400, 300);
  HeldImage image(m);
  auto reader = Reader(0);
  auto result = readertest::Run(*reader, image.Get());
  EXPECT_EQ(result->text, QStringLiteral("LL"));
  EXPECT_TRUE(result->pass);
  ASSERT_EQ(result->polygons.size(), 3u);
  const auto& box = result->polygons[2].points;
  int minX = INT_MAX, minY = INT_MAX;
  for (int i = 0; i < 2; ++i) {
    minX = std::min(minX, result->polygons[size_t(i)].points[0].x());
    minY = std::min(minY, result->polygons[size_t(i)].points[0].y());
  }
  EXPECT_EQ(box[0], QPoint(minX - 4, minY - 4));
  EXPECT_EQ(result->position, QPoint(minX - 4, minY - 4));

  auto one = Reader(1);
  EXPECT_FALSE(readertest::Run(*one, image.Get())->pass);  // two found, one expected
  auto two = Reader(2);
  EXPECT_TRUE(readertest::Run(*two, image.Get())->pass);
}

TEST_F(LogoReaderTest, LowScoresAndNothingFoundFail) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(220));
  Logo(m, 300, 200);
  HeldImage image(m);
  auto strict = Reader(0, 101);
  auto result = readertest::Run(*strict, image.Get());
  EXPECT_FALSE(result->pass);
  ASSERT_EQ(result->polygons.size(), 1u);
  EXPECT_FALSE(result->polygons[0].pass);

  HeldImage blank(640, 480, 220);
  auto reader = Reader(0);
  auto none = readertest::Run(*reader, blank.Get());
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->text.isEmpty());
  EXPECT_TRUE(none->polygons.empty());
}

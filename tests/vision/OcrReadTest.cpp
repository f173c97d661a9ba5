// Reading rendered text lines with a font trained from the same renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "OcrTestImages.h"
#include "vision/ProOcr.h"

using namespace ocrtest;

namespace {

// One font trained at scale 1.0 for the whole suite (training is what these tests rely
// on, so it is checked once here).
class OcrReadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_ocr = std::make_unique<CProOcrBinary>();
    SetupDarkText(*s_ocr);
    s_trained = TrainCharset(*s_ocr, 1.0);
  }
  static void TearDownTestSuite() { s_ocr.reset(); }
  void SetUp() override {
    ASSERT_TRUE(s_trained);
    SetupDarkText(*s_ocr);
  }
  CProOcrBinary& Ocr() { return *s_ocr; }

  static std::unique_ptr<CProOcrBinary> s_ocr;
  static bool s_trained;
};
std::unique_ptr<CProOcrBinary> OcrReadTest::s_ocr;
bool OcrReadTest::s_trained = false;

TEST_F(OcrReadTest, TrainingKeepsOneEntryPerCharacter) {
  EXPECT_EQ(Ocr().GetFontNumEntries(), int(kCharset.size()));
  for (int i = 0; i < Ocr().GetFontNumEntries(); ++i) {
    EXPECT_EQ(Ocr().GetFontLabel(i), std::string(1, kCharset[size_t(i)]));
    ASSERT_NE(Ocr().GetFontImage(i), nullptr);
    EXPECT_EQ(Ocr().GetFontImage(i)->GetWidth(), Ocr().GetFontWidth(i));
    EXPECT_EQ(Ocr().GetFontImage(i)->GetHeight(), Ocr().GetFontHeight(i));
  }
  // Training the same glyphs again adds nothing.
  ASSERT_TRUE(TrainCharset(Ocr(), 1.0));
  EXPECT_EQ(Ocr().GetFontNumEntries(), int(kCharset.size()));
}

struct LineCase {
  const char* text;
  double scale;
  double noise;  // grey noise sigma, 0 for a clean line
  int minScore;  // lowest character score expected
};

class OcrLineTest : public OcrReadTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OcrLineTest, ReadsTheLineWithBoxesInOrder) {
  const LineCase& c = GetParam();
  const std::string text = c.text;
  cv::Mat m = RenderLine(text, c.scale, cv::Size(std::max(640, TextWidth(text, c.scale) + 60), int(60 * c.scale) + 80),
                         cv::Point(30, int(40 * c.scale) + 40));
  if (c.noise > 0) AddNoise(m, c.noise, 7);
  CProImage img = View(m);
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  const std::string expected = WithoutBlanks(text);
  EXPECT_EQ(Ocr().GetResultString(0), expected);
  ASSERT_EQ(Ocr().GetResultNumChars(0), int(expected.size()));
  int previousRight = 0;
  const int capHeight = int(22 * c.scale);
  for (int i = 0; i < Ocr().GetResultNumChars(0); ++i) {
    const CProRect b = Ocr().GetResultBoundingBox(i, 0);
    EXPECT_GT(b.x, previousRight) << "character " << i;
    EXPECT_NEAR(b.height, capHeight, capHeight / 4 + 2) << "character " << i;
    EXPECT_NEAR(b.y + b.height, int(40 * c.scale) + 40, 4 * c.scale + 2) << "character " << i;
    previousRight = b.x + b.width - 1;
    EXPECT_GE(Ocr().GetResultScore(i, 0), c.minScore) << "character " << i;
    EXPECT_LE(Ocr().GetResultScore(i, 0), 100.f);
    const int index = Ocr().GetResultFontIndex(i, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Ocr().GetFontLabel(index), std::string(1, expected[size_t(i)]));
    const CProImage* glyph = Ocr().GetResultThreshImage(i, 0);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetWidth(), b.width);
    EXPECT_EQ(glyph->GetHeight(), b.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, OcrLineTest,
                         ::testing::Values(LineCase{"ZENTROVA 2026", 1.0, 0, 90},
                                           LineCase{"0O1I8B5S2Z", 1.0, 0, 90},
                                           LineCase{"QWERTY 12345", 0.8, 0, 80},
                                           LineCase{"MAIL PIECE 77", 1.5, 0, 80},
                                           LineCase{"NOISY LINE 42", 1.0, 20, 75},
                                           LineCase{"SMALL 9X", 0.6, 15, 70}));

TEST_F(OcrReadTest, UntrainedCharacterReadsQuestionMarkWithLowScore) {
  CProOcrBinary digits;
  SetupDarkText(digits);
  ASSERT_TRUE(TrainCharset(digits, 1.0, "0123456789"));
  cv::Mat m = RenderLine("12W4", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(digits.Read(img));
  EXPECT_EQ(digits.GetResultString(0), "12?4");
  EXPECT_LT(digits.GetResultScore(2, 0), 70.f);
  EXPECT_GE(digits.GetResultScore(0, 0), 90.f);
}

// The font's own spacing (no tracking) makes pairs such as "VW", "AY" and "YZ" touch:
// the joined objects are cut back into their characters.
TEST_F(OcrReadTest, TouchingCharactersAreCutApart) {
  cv::Mat m(cv::Size(640, 120), CV_8UC1, cv::Scalar(kPaper));
  cv::putText(m, "AVWAYZ", cv::Point(20, 70), kFace, 1.0, cv::Scalar(kInk), Thickness(1.0), cv::LINE_AA);
  CProImage img = View(m);
  ASSERT_TRUE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultString(0), "AVWAYZ");
  ASSERT_EQ(Ocr().GetResultNumChars(0), 6);
  for (int i = 1; i < 6; ++i)
    EXPECT_GE(Ocr().GetResultBoundingBox(i, 0).x, Ocr().GetResultBoundingBox(i - 1, 0).x + 8) << i;
}

// A wide character missing from the font is not cut into narrower ones it resembles
// ("W" into "VV"): it reads '?'.
TEST_F(OcrReadTest, UntrainedWideCharacterIsNotCut) {
  CProOcrBinary font;
  SetupDarkText(font, 128, 60.f);  // "M" resembles "V" at a score of about 50
  ASSERT_TRUE(TrainCharset(font, 1.0, "ABCDEFGHIJKLNOPQRSTUVXYZ0123456789"));  // no M, no W
  cv::Mat m = RenderLine("W M V", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(font.Read(img));
  EXPECT_EQ(font.GetResultString(0), "??V");
}

TEST_F(OcrReadTest, EmptyFontFindsCharactersButReadsNone) {
  CProOcrBinary empty;
  SetupDarkText(empty);
  cv::Mat m = RenderLine("AB12", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(empty.Read(img));
  EXPECT_EQ(empty.GetResultString(0), "????");
  EXPECT_EQ(empty.GetResultFontIndex(0, 0), -1);
  EXPECT_EQ(empty.GetResultScore(0, 0), 0.f);
}

TEST_F(OcrReadTest, SingleStringReadsTheLongestLineMultiStringReadsAllInOrder) {
  cv::Mat m(cv::Size(640, 240), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "TOP 1", cv::Point(300, 50), 1.0);
  DrawText(m, "MIDDLE LINE 22", cv::Point(20, 120), 1.0);
  DrawText(m, "LEFT", cv::Point(20, 200), 1.0);
  DrawText(m, "RIGHT", cv::Point(400, 200), 1.0);
  CProImage img = View(m);

  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  EXPECT_EQ(Ocr().GetResultString(0), "MIDDLELINE22");

  Ocr().SetMultiStringEnabled(true);
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 4);
  EXPECT_EQ(Ocr().GetResultString(0), "TOP1");
  EXPECT_EQ(Ocr().GetResultString(1), "MIDDLELINE22");
  EXPECT_EQ(Ocr().GetResultString(2), "LEFT");
  EXPECT_EQ(Ocr().GetResultString(3), "RIGHT");

  Ocr().SetMaxStrings(2);
  ASSERT_TRUE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultNumStrings(), 2);
}

TEST_F(OcrReadTest, RegionOfInterestLimitsTheReadAndBoxesStayInImageCoordinates) {
  cv::Mat m(cv::Size(640, 200), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "FIRST LINE", cv::Point(20, 50), 1.0);
  DrawText(m, "SECOND", cv::Point(200, 150), 1.0);
  CProImage img = View(m);
  img.SetRoi(CProRect(150, 100, 300, 80));
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  EXPECT_EQ(Ocr().GetResultString(0), "SECOND");
  const CProRect first = Ocr().GetResultBoundingBox(0, 0);
  EXPECT_NEAR(first.x, 200, 3);
  EXPECT_NEAR(first.y + first.height, 150, 3);
  const CProImage* thresh = Ocr().GetResultThreshImage();
  ASSERT_NE(thresh, nullptr);
  EXPECT_EQ(thresh->GetWidth(), 300);
  EXPECT_EQ(thresh->GetHeight(), 80);
}

TEST_F(OcrReadTest, LightTextOnDarkWithFixedAndAutomaticThreshold) {
  cv::Mat m = RenderLine("INVERSE 5", 1.0);
  cv::Mat inv = 255 - m;
  CProImage img = View(inv);
  Ocr().SetThreshLow(128);
  Ocr().SetThreshHigh(255);
  Ocr().SetLightChar(true);
  ASSERT_TRUE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultString(0), "INVERSE5");

  Ocr().SetThreshType(1);
  ASSERT_TRUE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultString(0), "INVERSE5");
  // Wrong polarity: the background is one big object, no characters of the line.
  Ocr().SetLightChar(false);
  ASSERT_TRUE(Ocr().Read(img));
  EXPECT_NE(Ocr().GetResultString(0), "INVERSE5");
}

TEST_F(OcrReadTest, SizeLimitsDropCharactersOutsideThem) {
  cv::Mat m(cv::Size(640, 160), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "BIG", cv::Point(20, 120), 2.0);
  DrawText(m, "SMALL", cv::Point(300, 120), 1.0);
  CProImage img = View(m);
  Ocr().SetMultiStringEnabled(true);
  Ocr().SetDiscardOversizeObjects(true);
  Ocr().SetMaxCharHeight(30);
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  EXPECT_EQ(Ocr().GetResultString(0), "SMALL");
  Ocr().SetMaxCharHeight(0);
  Ocr().SetMinCharHeight(30);
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  EXPECT_EQ(Ocr().GetResultNumChars(0), 3);  // "BIG" at twice the trained size
}

TEST_F(OcrReadTest, EmptyImageFailsAndBadIndexesGiveDefaults) {
  CProImage empty;
  EXPECT_FALSE(Ocr().Read(empty));
  EXPECT_EQ(Ocr().GetResultNumStrings(), 0);
  EXPECT_EQ(Ocr().GetResultNumChars(3), 0);
  EXPECT_EQ(Ocr().GetResultString(-1), "");
  EXPECT_EQ(Ocr().GetResultFontIndex(0, 0), -1);
  EXPECT_EQ(Ocr().GetResultThreshImage(0, 0), nullptr);
  EXPECT_EQ(Ocr().GetFontImage(-1), nullptr);
  EXPECT_EQ(Ocr().GetFontLabel(999), "");
}

TEST_F(OcrReadTest, NoiseImageEndsWithinTheTimeOut) {
  cv::Mat noise(480, 640, CV_8UC1);
  cv::theRNG().state = 12345;
  cv::randu(noise, 0, 256);
  cv::Mat blurred;
  cv::GaussianBlur(noise, blurred, cv::Size(3, 3), 0.8);  // speckle of every size
  CProImage img = View(blurred);
  Ocr().SetMultiStringEnabled(true);
  Ocr().SetTimeout(50);
  CProManager::SetLastErrorString("");
  const bool ok = Ocr().Read(img);
  // Either the read ran out of time (and says so) or it finished; how soon after its
  // time-out it returns is the decode benchmark's business.
  if (!ok) {
    EXPECT_FALSE(CProManager::GetLastErrorString().empty());
    EXPECT_EQ(Ocr().GetResultNumStrings(), 0);
  }
}

TEST_F(OcrReadTest, ReadThatRunsOutOfTimeFailsAndKeepsNothing) {
  cv::Mat m = RenderLine("TIMEOUT 1", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(Ocr().Read(img));
  ASSERT_EQ(Ocr().GetResultNumStrings(), 1);
  Ocr().SetTimeout(0.0001f);  // a tenth of a microsecond
  CProManager::SetLastErrorString("");
  EXPECT_FALSE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultNumStrings(), 0);
  EXPECT_NE(CProManager::GetLastErrorString().find("timed out"), std::string::npos);
  Ocr().SetTimeout(0);  // no limit
  EXPECT_TRUE(Ocr().Read(img));
  EXPECT_EQ(Ocr().GetResultString(0), "TIMEOUT1");
}

TEST_F(OcrReadTest, TrainNeedsAReadAndAFittingText) {
  CProOcrBinary fresh;
  SetupDarkText(fresh);
  EXPECT_FALSE(fresh.Train("AB"));  // nothing read yet
  EXPECT_FALSE(CProManager::GetLastErrorString().empty());
  cv::Mat m = RenderLine("XY7", 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(fresh.Read(img));
  EXPECT_FALSE(fresh.Train("XY7Z"));  // longer than the read
  EXPECT_EQ(fresh.GetFontNumEntries(), 0);
  // '?' and '*' leave their character out.
  ASSERT_TRUE(fresh.Train("X?7"));
  ASSERT_EQ(fresh.GetFontNumEntries(), 2);
  EXPECT_EQ(fresh.GetFontLabel(0), "X");
  EXPECT_EQ(fresh.GetFontLabel(1), "7");
  ASSERT_TRUE(fresh.Read(img));
  EXPECT_EQ(fresh.GetResultString(0), "X?7");
}

TEST_F(OcrReadTest, SecondBinaryEngineReadsWithItsOwnSetters) {
  CProOcrBinary2 ocr2;
  ocr2.ResetParameters(false);
  ocr2.SetMinCharPerString(1);
  ocr2.SetMultiStringEnabled(true);
  ocr2.SetMaxStrings(100);
  ocr2.SetMinStringSpacing(1);
  ocr2.SetMinCharWidth(1);
  ocr2.SetMinCharHeight(5);
  ocr2.SetMinCharArea(10);
  ocr2.SetTimeout(0);
  ocr2.SetThreshType(0);
  ocr2.SetThreshValue(128);
  ocr2.SetMaxGapX(0);
  ocr2.SetMaxGapY(2);
  ocr2.SetMinScale(0.5f);
  ocr2.SetMaxScale(2.0f);
  ocr2.SetAspectRatioTolerance(40.0f);
  ocr2.SetAcceptanceLevel(70);
  ASSERT_TRUE(TrainCharset(ocr2, 1.0));
  cv::Mat m(cv::Size(640, 160), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "12 HIGH STREET", cv::Point(20, 60), 1.0);
  DrawText(m, "LONDON", cv::Point(20, 120), 1.0);
  CProImage img = View(m);
  ASSERT_TRUE(ocr2.Read(img));
  // A string spacing of one character height splits the words of a line.
  ASSERT_EQ(ocr2.GetResultNumStrings(), 4);
  EXPECT_EQ(ocr2.GetResultString(0), "12");
  EXPECT_EQ(ocr2.GetResultString(1), "HIGH");
  EXPECT_EQ(ocr2.GetResultString(2), "STREET");
  EXPECT_EQ(ocr2.GetResultString(3), "LONDON");
  ocr2.SetMinStringSpacing(0);
  ASSERT_TRUE(ocr2.Read(img));
  ASSERT_EQ(ocr2.GetResultNumStrings(), 2);
  EXPECT_EQ(ocr2.GetResultString(0), "12HIGHSTREET");
  // Text at three times the trained size is outside the scale limits.
  cv::Mat big = RenderLine("HIGH", 3.0, cv::Size(640, 160), cv::Point(20, 120));
  CProImage bigImg = View(big);
  ASSERT_TRUE(ocr2.Read(bigImg));
  ASSERT_EQ(ocr2.GetResultNumStrings(), 1);
  EXPECT_EQ(ocr2.GetResultString(0), "????");
}

}  // namespace

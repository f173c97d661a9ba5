// Logo recognition by grey template matching: train, find, score, reject, save and load.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "OcrTestImages.h"
#include "vision/ProOcr.h"

using namespace ocrtest;

namespace {

// Two made-up logos drawn with basic shapes and the Hershey font.
void DrawLogoA(cv::Mat& m, cv::Point at) {
  cv::rectangle(m, cv::Rect(at.x, at.y, 90, 50), cv::Scalar(40), 3);
  cv::circle(m, at + cv::Point(22, 25), 14, cv::Scalar(60), cv::FILLED);
  cv::putText(m, "ZV", at + cv::Point(42, 36), cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(30), 2, cv::LINE_AA);
}
void DrawLogoB(cv::Mat& m, cv::Point at) {
  const std::vector<cv::Point> tri = {at + cv::Point(5, 45), at + cv::Point(45, 5), at + cv::Point(85, 45)};
  cv::fillConvexPoly(m, tri, cv::Scalar(50), cv::LINE_AA);
  cv::line(m, at + cv::Point(0, 48), at + cv::Point(90, 48), cv::Scalar(30), 2);
}

cv::Mat Page() { return cv::Mat(480, 640, CV_8UC1, cv::Scalar(kPaper)); }

class LogoMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::Mat page = Page();
    DrawLogoA(page, {100, 100});
    DrawLogoB(page, {300, 100});
    CProImage img = View(page);
    img.SetRoi(CProRect(95, 95, 100, 60));
    ASSERT_TRUE(m_logo.Train("ALPHA", img));
    img.SetRoi(CProRect(295, 95, 100, 60));
    ASSERT_TRUE(m_logo.Train("BETA", img));
    m_logo.SetTimeout(0);  // no limit: what is found must not depend on the machine's load
  }
  CProOcrGray m_logo;
};

TEST_F(LogoMatchTest, FindsTheLogoWhereverItIsWithItsLabelAndScore) {
  cv::Mat page = Page();
  DrawLogoA(page, {400, 300});
  CProImage img = View(page);
  ASSERT_TRUE(m_logo.Read(img));
  ASSERT_EQ(m_logo.GetResultNumStrings(), 1);
  ASSERT_EQ(m_logo.GetResultNumChars(0), 1);
  EXPECT_EQ(m_logo.GetFontLabel(m_logo.GetResultFontIndex(0, 0)), "ALPHA");
  EXPECT_GE(m_logo.GetResultScore(0, 0), 95.f);
  const CProRect b = m_logo.GetResultBoundingBox(0, 0);
  EXPECT_EQ(b.x, 395);
  EXPECT_EQ(b.y, 295);
  EXPECT_EQ(b.width, 100);
  EXPECT_EQ(b.height, 60);
}

TEST_F(LogoMatchTest, SeveralLogosComeLeftToRightAndNoisyOnesScoreLower) {
  cv::Mat page = Page();
  DrawLogoB(page, {350, 200});
  DrawLogoA(page, {60, 210});
  AddNoise(page, 25, 5);
  CProImage img = View(page);
  ASSERT_TRUE(m_logo.Read(img));
  ASSERT_EQ(m_logo.GetResultNumStrings(), 1);
  ASSERT_EQ(m_logo.GetResultNumChars(0), 2);
  EXPECT_EQ(m_logo.GetFontLabel(m_logo.GetResultFontIndex(0, 0)), "ALPHA");
  EXPECT_EQ(m_logo.GetFontLabel(m_logo.GetResultFontIndex(1, 0)), "BETA");
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(m_logo.GetResultScore(i, 0), 60.f);
    EXPECT_LT(m_logo.GetResultScore(i, 0), 99.f);
  }
}

TEST_F(LogoMatchTest, OtherPicturesAreRejected) {
  cv::Mat page = Page();
  cv::putText(page, "NOT A LOGO", {100, 200}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(30), 2, cv::LINE_AA);
  cv::circle(page, {450, 350}, 40, cv::Scalar(60), 4);
  CProImage img = View(page);
  ASSERT_TRUE(m_logo.Read(img));
  EXPECT_EQ(m_logo.GetResultNumStrings(), 0);
  // A blank page, and a page smaller than the logos, find nothing either.
  cv::Mat blank = Page();
  CProImage blankImg = View(blank);
  ASSERT_TRUE(m_logo.Read(blankImg));
  EXPECT_EQ(m_logo.GetResultNumStrings(), 0);
  blankImg.SetRoi(CProRect(0, 0, 50, 50));
  ASSERT_TRUE(m_logo.Read(blankImg));
  EXPECT_EQ(m_logo.GetResultNumStrings(), 0);
}

TEST_F(LogoMatchTest, AcceptanceLevelDecidesWhatCounts) {
  cv::Mat page = Page();
  DrawLogoA(page, {200, 200});
  cv::GaussianBlur(page, page, cv::Size(7, 7), 2.5);  // a blurred print scores lower
  CProImage img = View(page);
  ASSERT_TRUE(m_logo.Read(img));
  ASSERT_EQ(m_logo.GetResultNumStrings(), 1);
  const float score = m_logo.GetResultScore(0, 0);
  EXPECT_LT(score, 99.f);
  m_logo.SetAcceptanceLevel(score + 1.f);
  ASSERT_TRUE(m_logo.Read(img));
  EXPECT_EQ(m_logo.GetResultNumStrings(), 0);
}

TEST_F(LogoMatchTest, LogoFontRoundTripsThroughItsFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("Logo.cfg").toStdString();
  ASSERT_TRUE(m_logo.SaveFont(path));
  CProOcrGray loaded;
  ASSERT_TRUE(loaded.LoadFont(path, true));
  ASSERT_EQ(loaded.GetFontNumEntries(), 2);
  EXPECT_EQ(loaded.GetFontLabel(1), "BETA");
  EXPECT_EQ(loaded.GetFontWidth(0), 100);
  EXPECT_EQ(loaded.GetFontHeight(0), 60);
  cv::Mat page = Page();
  DrawLogoB(page, {20, 20});
  CProImage img = View(page);
  ASSERT_TRUE(loaded.Read(img));
  ASSERT_EQ(loaded.GetResultNumStrings(), 1);
  EXPECT_EQ(loaded.GetFontLabel(loaded.GetResultFontIndex(0, 0)), "BETA");
  // An OCR engine does not take a logo font.
  CProOcrBinary ocr;
  EXPECT_FALSE(ocr.LoadFont(path, false));
}

TEST_F(LogoMatchTest, TrainRefusesEmptyLabelsAndTinyRegions) {
  cv::Mat page = Page();
  CProImage img = View(page);
  img.SetRoi(CProRect(10, 10, 50, 50));
  EXPECT_FALSE(m_logo.Train("", img));
  img.SetRoi(CProRect(10, 10, 2, 2));
  EXPECT_FALSE(m_logo.Train("X", img));
  CProImage empty;
  EXPECT_FALSE(m_logo.Train("X", empty));
  EXPECT_FALSE(m_logo.Read(empty));
  EXPECT_EQ(m_logo.GetFontNumEntries(), 2);
}

// A logo's label is its name whole, beyond ASCII too; the read's string gives the first
// letter of each logo found.
TEST(LogoLabels, ALogoNamedBeyondAsciiIsFoundByItsWholeName) {
  cv::Mat trained = Page();
  DrawLogoA(trained, {100, 100});
  CProImage img = View(trained);
  img.SetRoi(CProRect(95, 95, 100, 60));
  CProOcrGray logo;
  logo.SetTimeout(0);
  ASSERT_TRUE(logo.Train("\u00c9toile \u2116", img));
  cv::Mat page = Page();
  DrawLogoA(page, {400, 300});
  CProImage read = View(page);
  ASSERT_TRUE(logo.Read(read));
  ASSERT_EQ(logo.GetResultNumStrings(), 1);
  ASSERT_EQ(logo.GetResultNumChars(0), 1);
  EXPECT_EQ(logo.GetFontLabel(logo.GetResultFontIndex(0, 0)), "\u00c9toile \u2116");
  EXPECT_EQ(logo.GetResultString(0), "\u00c9");
}

}  // namespace

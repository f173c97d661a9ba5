// Finding the character line among blobs, and the bound on its search.
#include <gtest/gtest.h>

#include <cfloat>
#include <opencv2/imgproc.hpp>

#include "OcrTestImages.h"
#include "vision/CharLineFinder.h"
#include "vision/ProBlob.h"

using namespace ocrtest;

namespace {

void SetupBlobs(CProBlob& blob) {
  blob.SetImageType(2);
  blob.SetThresholdMethod(0);
  blob.SetThresholdType(0);
  blob.SetThresholdLevels(1);
  blob.SetThresholdLo(128);
  blob.SetBackgroundLight();
}

CCharLineFinder Finder(int count) {
  CCharLineFinder f;
  f.count = count;
  f.spacingMult = 2.5;
  f.heightMult = 0.4;
  return f;
}

TEST(OcrLineFinderTest, FindsTheLineOfTheWantedLengthAmongNoise) {
  cv::Mat m(cv::Size(640, 240), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "AB12CD34", cv::Point(150, 140), 1.0);
  cv::rectangle(m, cv::Rect(30, 30, 8, 8), cv::Scalar(kInk), cv::FILLED);     // specks
  cv::rectangle(m, cv::Rect(500, 200, 20, 5), cv::Scalar(kInk), cv::FILLED);
  DrawText(m, "XY", cv::Point(40, 60), 1.0);  // a shorter line elsewhere
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  CCharLineFinder f = Finder(8);
  ASSERT_TRUE(f.FindLine(blob));
  ASSERT_EQ(f.chain.size(), 8u);
  EXPECT_EQ(int(f.rects.size()), blob.GetNumBlobs());
  EXPECT_NEAR(f.textRect.left, 150, 3);
  EXPECT_NEAR(f.textRect.bottom, 140, 3);
  EXPECT_NEAR(f.textRect.top, 140 - 22, 3);
  EXPECT_NEAR(f.textRect.right, 150 + TextWidth("AB12CD34", 1.0), 12);
  for (size_t i = 1; i < f.chain.size(); ++i) EXPECT_GT(f.chain[i], f.chain[i - 1]);
}

struct FallbackCase {
  const char* name;
  int count;
  bool minMaxOnly;
};

class OcrLineFinderFallback : public ::testing::TestWithParam<FallbackCase> {};

// Without a chain (one character wanted, more than the line holds, or no search) the
// rectangle holds every blob.
TEST_P(OcrLineFinderFallback, RectangleHoldsAllBlobs) {
  cv::Mat m(cv::Size(640, 240), CV_8UC1, cv::Scalar(kPaper));
  DrawText(m, "ABC", cv::Point(100, 100), 1.0);
  cv::rectangle(m, cv::Rect(400, 180, 10, 10), cv::Scalar(kInk), cv::FILLED);
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  CCharLineFinder f = Finder(GetParam().count);
  f.minMaxOnly = GetParam().minMaxOnly;
  ASSERT_TRUE(f.FindLine(blob));
  EXPECT_TRUE(f.chain.empty());
  EXPECT_NEAR(f.textRect.left, 100, 3);
  EXPECT_EQ(f.textRect.right, 409);
  EXPECT_EQ(f.textRect.bottom, 189);
}

INSTANTIATE_TEST_SUITE_P(Cases, OcrLineFinderFallback,
                         ::testing::Values(FallbackCase{"one_character", 1, false},
                                           FallbackCase{"longer_than_the_line", 4, false},
                                           FallbackCase{"min_max_only", 3, true},
                                           FallbackCase{"nothing_wanted", 0, false},
                                           // A damaged job's mask: more characters than the
                                           // blobs or the image columns can hold.
                                           FallbackCase{"more_than_the_blobs", 5, false},
                                           FallbackCase{"more_than_the_columns", 1000000, false},
                                           FallbackCase{"largest_count", 2147483647, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OcrLineFinderTest, NoBlobsLeavesTheRectangleAsItWas) {
  cv::Mat m(cv::Size(200, 100), CV_8UC1, cv::Scalar(kPaper));
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  CCharLineFinder f = Finder(3);
  f.textRect = {1, 2, 3, 4};
  ASSERT_TRUE(f.FindLine(blob));
  EXPECT_TRUE(f.rects.empty());
  EXPECT_EQ(f.textRect, (CCharLineFinder::Rect{1, 2, 3, 4}));
}

TEST(OcrLineFinderTest, GapWiderThanTheSpacingBreaksTheChain) {
  cv::Mat m(cv::Size(640, 100), CV_8UC1, cv::Scalar(kPaper));
  for (int i = 0; i < 3; ++i) cv::rectangle(m, cv::Rect(20 + 20 * i, 40, 10, 20), cv::Scalar(kInk), cv::FILLED);
  for (int i = 0; i < 3; ++i) cv::rectangle(m, cv::Rect(200 + 20 * i, 40, 10, 20), cv::Scalar(kInk), cv::FILLED);
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  CCharLineFinder f = Finder(6);
  ASSERT_TRUE(f.FindLine(blob));
  EXPECT_TRUE(f.chain.empty());
  f.count = 3;
  ASSERT_TRUE(f.FindLine(blob));
  ASSERT_EQ(f.chain.size(), 3u);
  EXPECT_EQ(f.textRect, (CCharLineFinder::Rect{20, 40, 69, 59}));
}

// The multipliers come from the settings file as any finite double: one so large that
// its gap exceeds every int allows any gap, as a large one does, rather than none.
TEST(OcrLineFinderTest, MultipliersBeyondAnyImageAllowAnyGap) {
  cv::Mat m(cv::Size(900, 60), CV_8UC1, cv::Scalar(kPaper));
  for (int i = 0; i < 8; ++i) cv::rectangle(m, cv::Rect(10 + 100 * i, 20 + 2 * i, 6, 12), cv::Scalar(kInk), cv::FILLED);
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  ASSERT_EQ(blob.GetNumBlobs(), 8);
  for (double mult : {1e4, 1e300, DBL_MAX}) {
    CCharLineFinder f = Finder(8);
    f.spacingMult = mult;
    f.heightMult = mult;
    EXPECT_TRUE(f.FindLine(blob)) << mult;
    EXPECT_EQ(f.chain.size(), 8u) << mult;
    EXPECT_EQ(f.textRect, (CCharLineFinder::Rect{10, 20, 715, 45})) << mult;
  }
}

// Sixty-eight marks in two groups of thirty-four, each mark able to link to any of the
// next four: a chain of forty cannot exist, and a search that does not remember its dead ends
// walks an exponential number of partial chains before it can say so.
TEST(OcrLineFinderTest, SearchWithoutAChainStaysBounded) {
  cv::Mat m(cv::Size(800, 60), CV_8UC1, cv::Scalar(kPaper));
  for (int i = 0; i < 34; ++i) cv::rectangle(m, cv::Rect(10 + 10 * i, 20, 6, 12), cv::Scalar(kInk), cv::FILLED);
  for (int i = 0; i < 34; ++i) cv::rectangle(m, cv::Rect(420 + 10 * i, 20, 6, 12), cv::Scalar(kInk), cv::FILLED);
  CProImage img = View(m);
  CProBlob blob;
  SetupBlobs(blob);
  ASSERT_TRUE(blob.Execute(img));
  ASSERT_EQ(blob.GetNumBlobs(), 68);
  CCharLineFinder f;
  f.count = 40;
  f.spacingMult = 8.0;
  f.heightMult = 0.5;
  // A limit no bounded search comes near, however busy the machine; an exponential one
  // runs into it.
  f.timeoutMs = 60000;
  EXPECT_TRUE(f.FindLine(blob));  // finished within the time-out
  EXPECT_TRUE(f.chain.empty());
  // The same marks do hold a chain of thirty-four.
  f.count = 34;
  ASSERT_TRUE(f.FindLine(blob));
  EXPECT_EQ(f.chain.size(), 34u);
}

}  // namespace

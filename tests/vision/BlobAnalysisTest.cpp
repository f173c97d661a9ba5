// Blob analysis on drawn shapes: counts, boxes, centroids, thresholds, limits, region.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "vision/ProBlob.h"

namespace {

CProImage View(cv::Mat& m) {
  CProImage img;
  img.Set(m.cols, m.rows, PRO_FORMAT_GREY8, nullptr, m.data);
  return img;
}

// Sets the engine up as the blob readers do for a fixed threshold.
void SetupFixed(CProBlob& blob, int threshold, bool lightBackground) {
  blob.SetImageType(2);
  blob.SetBackgroundValue(0xffff);
  blob.SetThresholdMethod(0);
  blob.SetThresholdType(0);
  blob.SetThresholdLevels(1);
  blob.SetThresholdLo(threshold);
  blob.SetThresholdOffsetMethod(1);
  blob.SetFeaturesToCompute(1);
  blob.SetIntermediateResultsMode(0);
  if (lightBackground) blob.SetBackgroundLight();
  else blob.SetBackgroundDark();
}

struct Box {
  int l, t, r, b;
};

// The blobs found, sorted by left then top, as boxes.
std::vector<Box> Boxes(const CProBlob& blob) {
  std::vector<Box> v;
  for (int i = 0; i < blob.GetNumBlobs(); ++i)
    v.push_back({blob.GetBBoxTopLeftX(i), blob.GetBBoxTopLeftY(i), blob.GetBBoxBottomRightX(i), blob.GetBBoxBottomRightY(i)});
  std::sort(v.begin(), v.end(), [](const Box& a, const Box& b) { return a.l != b.l ? a.l < b.l : a.t < b.t; });
  return v;
}

// A light page with three dark shapes: two rectangles and a disc.
cv::Mat ShapesPage(int ink = 40, int paper = 200) {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(paper));
  cv::rectangle(m, cv::Rect(50, 60, 40, 20), cv::Scalar(ink), cv::FILLED);    // 40 x 20
  cv::rectangle(m, cv::Rect(300, 200, 11, 81), cv::Scalar(ink), cv::FILLED);  // 11 x 81
  cv::circle(m, cv::Point(500, 380), 25, cv::Scalar(ink), cv::FILLED);        // 51 x 51
  return m;
}

TEST(BlobAnalysisTest, FindsDrawnShapesWithBoxesAndCentroids) {
  cv::Mat m = ShapesPage();
  CProImage img = View(m);
  CProBlob blob(1024, 1024);
  SetupFixed(blob, 128, true);
  ASSERT_TRUE(blob.Execute(img));
  ASSERT_EQ(blob.GetNumBlobs(), 3);
  const auto boxes = Boxes(blob);
  EXPECT_EQ(boxes[0].l, 50);
  EXPECT_EQ(boxes[0].t, 60);
  EXPECT_EQ(boxes[0].r, 89);
  EXPECT_EQ(boxes[0].b, 79);
  EXPECT_EQ(boxes[1].l, 300);
  EXPECT_EQ(boxes[1].b, 280);
  EXPECT_EQ(boxes[2].l, 475);
  EXPECT_EQ(boxes[2].r, 525);
  for (int i = 0; i < blob.GetNumBlobs(); ++i) {
    const float cx = blob.GetCentroidX(i), cy = blob.GetCentroidY(i);
    const float mx = (blob.GetBBoxTopLeftX(i) + blob.GetBBoxBottomRightX(i)) / 2.f;
    const float my = (blob.GetBBoxTopLeftY(i) + blob.GetBBoxBottomRightY(i)) / 2.f;
    EXPECT_NEAR(cx, mx, 0.51f);  // symmetric shapes: the centroid is the box centre
    EXPECT_NEAR(cy, my, 0.51f);
  }
  EXPECT_EQ(blob.GetThresholdLo(), 128);
}

TEST(BlobAnalysisTest, LightObjectsOnDarkBackground) {
  cv::Mat m = ShapesPage(220, 30);
  CProImage img = View(m);
  CProBlob blob;
  SetupFixed(blob, 128, false);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 3);
  // With the wrong polarity the dark page is one object.
  blob.SetBackgroundLight();
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 1);
}

struct LimitCase {
  const char* name;
  int minW, maxW, minH, maxH;
  int expected;
};

class BlobLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(BlobLimitTest, SizeLimitsKeepOnlyShapesWithin) {
  const LimitCase& c = GetParam();
  cv::Mat m = ShapesPage();
  CProImage img = View(m);
  CProBlob blob;
  SetupFixed(blob, 128, true);
  blob.SetMinWidth(c.minW);
  blob.SetMaxWidth(c.maxW);
  blob.SetMinHeight(c.minH);
  blob.SetMaxHeight(c.maxH);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, BlobLimitTest,
                         ::testing::Values(LimitCase{"all", 1, 1000, 1, 1000, 3},
                                           LimitCase{"exact_edges", 11, 51, 20, 81, 3},
                                           LimitCase{"min_width_12", 12, 1000, 1, 1000, 2},
                                           LimitCase{"max_width_50", 1, 50, 1, 1000, 2},
                                           LimitCase{"max_height_21", 1, 1000, 1, 21, 1},
                                           LimitCase{"none_fit", 100, 1000, 1, 1000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlobAnalysisTest, AutomaticThresholdFindsLowContrastShapes) {
  cv::Mat m = ShapesPage(150, 190);  // all above the fixed level of 128
  CProImage img = View(m);
  CProBlob blob;
  SetupFixed(blob, 128, true);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 0);
  blob.SetThresholdType(1);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 3);
  EXPECT_GT(blob.GetThresholdLo(), 150);
  EXPECT_LE(blob.GetThresholdLo(), 190);
}

TEST(BlobAnalysisTest, LocalThresholdCopesWithUnevenLight) {
  // Light falls off from left to right: the page goes from 230 to 60, the ink sits 60
  // below the page wherever it is.
  cv::Mat m(200, 640, CV_8UC1);
  for (int x = 0; x < m.cols; ++x) m.col(x).setTo(230 - x * 170 / 640);
  for (int i = 0; i < 6; ++i) {
    const cv::Rect r(20 + i * 105, 80, 14, 14);
    m(r) -= 60;
  }
  CProImage img = View(m);
  CProBlob blob;
  SetupFixed(blob, 128, true);
  blob.SetThresholdType(1);
  blob.SetThresholdMethod(1);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 6);
  // One global level cannot separate them.
  blob.SetThresholdMethod(0);
  ASSERT_TRUE(blob.Execute(img));
  EXPECT_NE(blob.GetNumBlobs(), 6);
}

TEST(BlobAnalysisTest, RegionOfInterestLimitsTheSearchAndKeepsImageCoordinates) {
  cv::Mat m = ShapesPage();
  CProImage img = View(m);
  img.SetRoi(CProRect(250, 150, 150, 200));
  CProBlob blob;
  SetupFixed(blob, 128, true);
  ASSERT_TRUE(blob.Execute(img));
  ASSERT_EQ(blob.GetNumBlobs(), 1);
  EXPECT_EQ(blob.GetBBoxTopLeftX(0), 300);
  EXPECT_EQ(blob.GetBBoxTopLeftY(0), 200);
  EXPECT_NEAR(blob.GetCentroidX(0), 305.f, 0.01f);
  EXPECT_NEAR(blob.GetCentroidY(0), 240.f, 0.01f);
  // The threshold image covers the region: the rectangle's pixels dark, the rest light.
  const CProImage* t = blob.GetThresholdImage();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 150);
  EXPECT_EQ(t->GetHeight(), 200);
  EXPECT_EQ(t->Mat().at<uchar>(240 - 150, 305 - 250), 0);
  EXPECT_EQ(t->Mat().at<uchar>(10, 10), 255);
}

TEST(BlobAnalysisTest, EmptyImageAndUnsupportedLevelsFail) {
  CProBlob blob;
  CProImage empty;
  EXPECT_FALSE(blob.Execute(empty));
  EXPECT_EQ(blob.GetThresholdImage(), nullptr);
  EXPECT_EQ(blob.GetNumBlobs(), 0);
  cv::Mat m = ShapesPage();
  CProImage img = View(m);
  blob.SetThresholdLevels(2);
  EXPECT_FALSE(blob.Execute(img));
  EXPECT_FALSE(CProManager::GetLastErrorString().empty());
  // Bad indexes give zeros, not crashes.
  EXPECT_EQ(blob.GetBBoxTopLeftX(-1), 0);
  EXPECT_EQ(blob.GetCentroidY(5), 0.f);
}

TEST(BlobAnalysisTest, NoiseBeyondTheObjectLimitFails) {
  cv::Mat m(480, 640, CV_8UC1);
  cv::theRNG().state = 99;
  cv::randu(m, 0, 256);
  CProImage img = View(m);
  CProBlob blob;
  SetupFixed(blob, 128, true);
  blob.SetMaxBlobs(1000);
  EXPECT_FALSE(blob.Execute(img));
  EXPECT_EQ(blob.GetNumBlobs(), 0);
}

}  // namespace

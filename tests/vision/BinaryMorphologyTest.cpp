// The packed binary filters give exactly OpenCV's results, borders included.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>

#include "vision/BinaryMorphology.h"

namespace {

cv::Mat RandomBinary(cv::Size size, double density, std::mt19937& g) {
  cv::Mat m(size, CV_8UC1);
  std::bernoulli_distribution set(density);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x) m.at<uchar>(y, x) = set(g) ? 255 : 0;
  // Blobs touching the borders and each other, as a symbol and print would.
  std::uniform_int_distribution<int> px(-10, std::max(1, size.width)), py(-10, std::max(1, size.height));
  for (int k = 0; k < 4; ++k)
    cv::rectangle(m, cv::Rect(px(g), py(g), 4 + int(g() % 40), 4 + int(g() % 40)), cv::Scalar(k % 2 ? 0 : 255), cv::FILLED);
  return m;
}

}  // namespace

TEST(BinaryMorphology, MatchesOpenCvOnEveryOperationElementAndSize) {
  std::mt19937 g(17);
  const cv::Size sizes[] = {{1, 1}, {70, 5}, {64, 63}, {65, 64}, {129, 130}, {200, 37}, {3, 90}};
  const cv::Mat elements[] = {
      cv::getStructuringElement(cv::MORPH_ELLIPSE, {1, 1}),  cv::getStructuringElement(cv::MORPH_ELLIPSE, {3, 3}),
      cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}),  cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}),
      cv::getStructuringElement(cv::MORPH_ELLIPSE, {13, 13}), cv::getStructuringElement(cv::MORPH_ELLIPSE, {19, 19}),
      cv::getStructuringElement(cv::MORPH_ELLIPSE, {27, 27}), cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 5}),
      cv::getStructuringElement(cv::MORPH_RECT, {3, 3}),     cv::getStructuringElement(cv::MORPH_RECT, {1, 9}),
      cv::getStructuringElement(cv::MORPH_RECT, {7, 1}),     cv::getStructuringElement(cv::MORPH_CROSS, {5, 5}),
  };
  const int ops[] = {cv::MORPH_ERODE, cv::MORPH_DILATE, cv::MORPH_OPEN, cv::MORPH_CLOSE};
  int cases = 0;
  for (const cv::Size size : sizes)
    for (const double density : {0.05, 0.5, 0.95}) {
      const cv::Mat src = RandomBinary(size, density, g);
      for (const cv::Mat& element : elements)
        for (const int op : ops) {
          cv::Mat want, got;
          cv::morphologyEx(src, want, op, element);
          ASSERT_TRUE(ZvBinaryMorphology(src, got, op, element));
          ASSERT_EQ(got.size(), want.size());
          ASSERT_EQ(cv::countNonZero(got != want), 0)
              << "size " << size << " density " << density << " element " << element.size() << " op " << op;
          ++cases;
        }
    }
  EXPECT_EQ(cases, 7 * 3 * 12 * 4);
}

// Any nonzero input pixel counts as set; the result is written as 0 and 255.
TEST(BinaryMorphology, TakesAnyNonzeroAsSet) {
  cv::Mat src(20, 30, CV_8UC1, cv::Scalar(0));
  src(cv::Rect(5, 5, 10, 8)).setTo(1);
  src.at<uchar>(6, 6) = 77;
  cv::Mat got;
  ASSERT_TRUE(ZvBinaryMorphology(src, got, cv::MORPH_DILATE, cv::getStructuringElement(cv::MORPH_RECT, {3, 3})));
  cv::Mat want;
  cv::dilate(src != 0, want, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  EXPECT_EQ(cv::countNonZero(got != want), 0);
}

// An element with a row of two runs is not handled: the caller falls back to OpenCV.
TEST(BinaryMorphology, RefusesARowOfTwoRuns) {
  cv::Mat element = (cv::Mat_<uchar>(3, 3) << 0, 1, 0, 1, 0, 1, 0, 1, 0);
  cv::Mat src(10, 10, CV_8UC1, cv::Scalar(255)), dst;
  EXPECT_FALSE(ZvBinaryMorphology(src, dst, cv::MORPH_ERODE, element));
  EXPECT_TRUE(dst.empty());
}

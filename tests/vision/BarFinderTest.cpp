// The bars of a binarised view: FindBars' outlines, widths and centroids of every blob.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <tuple>

#include "vision/linear/BarFinder.h"

namespace {

using ZvLinear::Bar;
using ZvLinear::Bars;

// Every blob of four pixels or more as the library's own statistics give it, in the same
// terms as FindBars (outline, height, area / height, centroid).
Bars LibraryBlobs(const cv::Mat& binary) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  Bars out;
  for (int i = 1; i < n; ++i) {
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    if (area < 4) continue;
    Bar b;
    b.x0 = float(stats.at<int>(i, cv::CC_STAT_LEFT));
    b.y0 = float(stats.at<int>(i, cv::CC_STAT_TOP));
    b.x1 = b.x0 + float(w) - 1;
    b.y1 = b.y0 + float(h) - 1;
    b.h = float(h);
    b.w = float(area) / float(h);
    b.cx = float(centroids.at<double>(i, 0));
    b.cy = float(centroids.at<double>(i, 1));
    out.push_back(b);
  }
  return out;
}

auto Key(const Bar& b) { return std::make_tuple(b.cx, b.cy, b.x0, b.x1, b.y0, b.y1, b.w, b.h); }

void ExpectSameBlobs(Bars got, Bars want) {
  auto byKey = [](const Bar& a, const Bar& b) { return Key(a) < Key(b); };
  std::sort(got.begin(), got.end(), byKey);
  std::sort(want.begin(), want.end(), byKey);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(Key(got[i]), Key(want[i])) << "blob " << i;
}

}  // namespace

// Bars (leaning, touching the view's edges, in the last columns of a row that is not a
// whole number of eight pixels wide, joined only at a corner), specks of every size and
// noise: the same blobs, with the same figures, as the library's statistics; the bars
// among them left to right.
TEST(BarFinder, BlobFiguresMatchTheLibrarysStatistics) {
  for (const int cols : {203, 200, 9}) {
    cv::Mat binary(61, cols, CV_8UC1, cv::Scalar(0));
    cv::RNG rng(cols);
    for (int k = 0; k < 40; ++k) {
      const int x = rng.uniform(0, cols), y = rng.uniform(0, binary.rows), h = rng.uniform(1, 40);
      const int w = rng.uniform(1, 5), lean = rng.uniform(-6, 7);
      cv::line(binary, {x, y}, {x + lean, y + h}, cv::Scalar(255), w);
    }
    for (int k = 0; k < 200; ++k) binary.at<uchar>(rng.uniform(0, binary.rows), rng.uniform(0, cols)) = 255;
    // A bar in the last column, one in the first row, and two joined only at a corner.
    binary.col(cols - 1).rowRange(10, 30).setTo(255);
    binary.row(0).colRange(0, std::min(cols, 3)).setTo(255);
    binary(cv::Rect(std::min(cols - 2, 100), 40, 1, 10)).setTo(255);
    binary(cv::Rect(std::min(cols - 1, 101), 50, 1, 10)).setTo(255);
    // A view into a wider picture (rows not contiguous), as the decoders pass bands.
    cv::Mat wide(binary.rows, cols + 13, CV_8UC1, cv::Scalar(255));
    binary.copyTo(wide.colRange(5, 5 + cols));
    const cv::Mat view = wide.colRange(5, 5 + cols);

    Bars bars, blobs;
    ASSERT_TRUE(ZvLinear::FindBars(view, bars, &blobs));
    const Bars want = LibraryBlobs(binary);
    ASSERT_FALSE(want.empty());
    ExpectSameBlobs(blobs, want);
    Bars wantBars;
    for (const Bar& b : want)
      if (b.h >= 4 && b.h >= 1.2f * (b.x1 - b.x0 + 1) && b.x1 - b.x0 + 1 <= float(cols / 4)) wantBars.push_back(b);
    ExpectSameBlobs(bars, wantBars);
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.cx < b.cx; }));
  }
}

// A binarisation of more blobs than any symbol has is refused.
TEST(BarFinder, RefusesTextureOfTooManyBlobs) {
  cv::Mat binary(200, 200, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < binary.rows; y += 2)
    for (int x = 0; x < binary.cols; x += 2) binary.at<uchar>(y, x) = 255;
  Bars bars;
  EXPECT_FALSE(ZvLinear::FindBars(binary, bars));
  EXPECT_TRUE(bars.empty());
}

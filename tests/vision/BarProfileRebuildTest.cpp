// The bar profile rebuild: edges found in the darkness profile of blurred, unevenly lit,
// noisy bars, and the crisp drawing made of them. The profiles are drawn here from known
// element widths (each column the share of it a bar covers, blurred by a Gaussian), so that
// every found edge can be held against the true one.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

#include "vision/linear/BarProfileRebuild.h"

using ZvBarRebuild::DrawBars;
using ZvBarRebuild::FindBarEdges;

namespace {

struct Drawn {
  std::vector<float> profile;  // darkness per column: bars high
  std::vector<float> edges;    // true edges, bar leading edges at even indices
};

// Elements in modules (bar first) from column start on, at module px per module; bar
// darkness `contrast` over a paper of 0 that rises by `ramp` per column (light falling off
// is darkness rising); Gaussian blur sigma (columns), noise sigma (seeded).
Drawn DrawProfile(const std::vector<int>& modules, double module, double start, int columns, double contrast,
                  double ramp, double blur, double noise, unsigned seed) {
  // Column c covers [c - 0.5, c + 0.5): an edge at x lies between the columns x - 0.5 and
  // x + 0.5. The fine samples are shifted by half a column to match.
  Drawn d;
  double x = start;
  for (const int m : modules) {
    d.edges.push_back(float(x));
    x += m * module;
  }
  d.edges.push_back(float(x));
  // Coverage of each column by bars, sampled finely, then blurred.
  constexpr int kSub = 16;
  cv::Mat fine(1, columns * kSub, CV_32F, cv::Scalar(0));
  for (size_t i = 0; i + 1 < d.edges.size(); i += 2)
    for (int s = int(std::ceil((d.edges[i] + 0.5) * kSub)); s < int((d.edges[i + 1] + 0.5) * kSub) && s < fine.cols; ++s)
      fine.at<float>(0, s) = 1.f;
  cv::Mat cover;
  cv::resize(fine, cover, cv::Size(columns, 1), 0, 0, cv::INTER_AREA);
  if (blur > 0) cv::GaussianBlur(cover, cover, cv::Size(0, 0), blur, 0.01, cv::BORDER_REPLICATE);
  std::mt19937 g(seed);
  std::normal_distribution<double> n(0.0, noise > 0 ? noise : 1.0);
  for (int c = 0; c < columns; ++c)
    d.profile.push_back(float(contrast * cover.at<float>(0, c) + ramp * c + (noise > 0 ? n(g) : 0.0)));
  return d;
}

// A Code 39 character run (narrow 1, wide 2 modules): narrow and wide bars and spaces next
// to each other, also a narrow space between two wide bars.
const std::vector<int> kElements = {1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 1,
                                    1, 2, 2, 1, 1, 1, 1, 2, 1, 2};

TEST(BarcodeProfileRebuild, EdgesOfBlurredBarsLieWhereTheBarsEnd) {
  struct Case {
    const char* name;
    double module, blur, ramp, noise;
    float tolerance;  // columns
  } cases[] = {
      {"sharp", 3.0, 0.3, 0.0, 0.0, 0.15f},
      {"two-pixel bars, a pixel of blur", 2.2, 1.0, 0.0, 0.0, 0.3f},
      {"light falling off across the bars", 2.2, 0.8, 0.4, 0.0, 0.35f},
      {"noise left after averaging the rows", 2.5, 0.8, 0.0, 2.0, 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = DrawProfile(kElements, c.module, 30.0, 200, 100.0, c.ramp, c.blur, c.noise, 7);
    const std::vector<float> found = FindBarEdges(d.profile, 0, 200, 15.f);
    ASSERT_EQ(found.size(), d.edges.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], d.edges[i], c.tolerance) << "edge " << i;
  }
}

// Under blur a narrow element does not reach the full bar or paper level. Its edges are
// still placed at the level halfway between full bars and full paper, so that narrow
// elements do not come out wider and wide ones narrower (which turns a 2:1 ratio into
// less than 1.8:1 and the decoder's narrow/wide split fails).
TEST(BarcodeProfileRebuild, NarrowAndWideElementsKeepTheirRatioUnderBlur) {
  const double module = 2.2;
  const Drawn d = DrawProfile(kElements, module, 30.0, 200, 100.0, 0.0, 1.0, 0.0, 7);
  const std::vector<float> found = FindBarEdges(d.profile, 0, 200, 15.f);
  ASSERT_EQ(found.size(), d.edges.size());
  double narrow = 0, wide = 0;
  int nn = 0, nw = 0;
  for (size_t i = 0; i + 1 < found.size(); ++i) {
    const double w = found[i + 1] - found[i];
    if (kElements[i] == 1) {
      narrow += w;
      ++nn;
    } else {
      wide += w;
      ++nw;
    }
  }
  narrow /= nn;
  wide /= nw;
  EXPECT_NEAR(narrow, module, 0.15);
  EXPECT_NEAR(wide, 2 * module, 0.2);
  EXPECT_GT(wide / narrow, 1.85);
}

TEST(BarcodeProfileRebuild, NoiseAloneAndAnOpenRiseGiveNoBars) {
  // Noise below the swing: no extreme counts.
  std::mt19937 g(3);
  std::normal_distribution<float> n(50.f, 2.f);
  std::vector<float> flat(300);
  for (float& v : flat) v = n(g);
  EXPECT_TRUE(FindBarEdges(flat, 0, 300, 15.f).empty());
  // A rise at the range's end that never falls back is no bar: only the complete bars
  // count, each with its two edges.
  Drawn d = DrawProfile({1, 1, 1, 1, 1}, 3.0, 20.0, 60, 100.0, 0.0, 0.5, 0.0, 1);
  for (int c = 50; c < 60; ++c) d.profile[size_t(c)] = 100.f;
  const std::vector<float> found = FindBarEdges(d.profile, 0, 60, 15.f);
  ASSERT_EQ(found.size(), 6u);
  EXPECT_NEAR(found.back(), d.edges[5], 0.3f);
  // Only the range asked for is searched.
  EXPECT_EQ(FindBarEdges(d.profile, 0, 26, 15.f).size(), 2u);
  EXPECT_TRUE(FindBarEdges(d.profile, 40, 20, 15.f).empty());
}

TEST(BarcodeProfileRebuild, DrawingShowsTheBarsAtScaleWithQuietZones) {
  const std::vector<float> edges = {10.f, 12.f, 14.5f, 19.f, 21.f, 22.f};
  const float scale = 3.f;
  const int quiet = 20;
  const cv::Mat img = DrawBars(edges, 10.f, scale, quiet, 4);
  ASSERT_EQ(img.type(), CV_8UC1);
  EXPECT_EQ(img.rows, 4);
  EXPECT_EQ(img.cols, 2 * quiet + int(std::ceil((22.f - 10.f) * scale)) + 1);
  // Each column black exactly where a bar covers it, every row alike.
  for (int x = 0; x < img.cols; ++x) {
    const float at = 10.f + (float(x) + 0.5f - float(quiet)) / scale;  // column centre in profile units
    bool bar = false;
    for (size_t i = 0; i + 1 < edges.size(); i += 2) bar = bar || (at > edges[i] && at < edges[i + 1]);
    for (int y = 0; y < img.rows; ++y) ASSERT_EQ(img.at<uchar>(y, x), bar ? 0 : 255) << "column " << x;
  }
}

}  // namespace

// The region figures the linear decoders start with (axis angles, noise): they ask their
// stop between bands of rows, so that a search abandoned at its deadline does not run a
// whole pass over a large region first, and the banded passes give the whole region's
// figures.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "vision/linear/LinearView.h"

namespace {

// A large region of bars tilted by angle degrees, with noise: a pass over it is many bands.
cv::Mat TiltedBars(double angle, cv::Size size) {
  cv::Mat bars(size, CV_8UC1, cv::Scalar(200));
  for (int x = 0; x < size.width; x += 9)
    cv::rectangle(bars, cv::Rect(x, 0, 3 + (x / 9) % 3, size.height), cv::Scalar(40), cv::FILLED);
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(size.width) / 2, float(size.height) / 2), angle, 1.0);
  cv::Mat turned;
  cv::warpAffine(bars, turned, m, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
  cv::Mat noise(size, CV_16S), out;
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::NORMAL, 0, 6);
  turned.convertTo(out, CV_16S);
  cv::Mat grey;
  cv::Mat(out + noise).convertTo(grey, CV_8U);
  return grey;
}

// A stop that says so from its call number `from` on (0: never), counting its calls.
struct CountingStop {
  int from = 0;
  int calls = 0;
  std::function<bool()> fn() {
    return [this] { return from > 0 && ++calls >= from; };
  }
};

}  // namespace

TEST(LinearView, AxisEstimateAsksItsStopBetweenBandsAndGivesUpWhenTold) {
  const cv::Size size(1600, 1200);
  const cv::Mat grey = TiltedBars(25.0, size);
  const std::vector<double> whole = ZvLinear::EstimateAxisAngles(grey, true);
  ASSERT_FALSE(whole.empty());

  // Never stopped: the same figures as without a stop, and the stop asked throughout.
  int asked = 0;
  const std::vector<double> banded = ZvLinear::EstimateAxisAngles(grey, true, [&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(banded, whole);
  EXPECT_GE(asked, 3 * 4) << "a stop asked only a few times leaves long steps unchecked";

  // Told to stop at each of its first asks in turn: no figures, and no further ask (it
  // ends at once).
  for (int from : {1, 2, 5, asked / 2, asked}) {
    SCOPED_TRACE(from);
    CountingStop stop{from};
    EXPECT_TRUE(ZvLinear::EstimateAxisAngles(grey, true, stop.fn()).empty());
    EXPECT_EQ(stop.calls, from);
  }
}

TEST(LinearView, NoiseFigureAsksItsStopBetweenBandsAndGivesUpWhenTold) {
  const cv::Mat grey = TiltedBars(-40.0, cv::Size(1600, 1200));
  const double whole = ZvLinear::NoiseSigma(grey);
  EXPECT_GT(whole, 0.0);
  int asked = 0;
  EXPECT_EQ(ZvLinear::NoiseSigma(grey, [&] {
              ++asked;
              return false;
            }),
            whole);
  EXPECT_GE(asked, 4);
  CountingStop stop{2};
  EXPECT_LT(ZvLinear::NoiseSigma(grey, stop.fn()), 0.0);
  EXPECT_EQ(stop.calls, 2);
}

TEST(LinearView, AxisEstimateFindsTheTiltOfALargeRegion) {
  // The banded gradients measure the bars' axis as a whole-region pass would.
  for (double angle : {-60.0, -12.0, 3.0, 33.0}) {
    SCOPED_TRACE(angle);
    const std::vector<double> found = ZvLinear::EstimateAxisAngles(TiltedBars(angle, cv::Size(1280, 1024)), true);
    ASSERT_FALSE(found.empty());
    // The bars were turned by angle (counter-clockwise on the screen); the estimate is the
    // turn that takes them back upright.
    double best = 180;
    for (double a : found) {
      double d = std::fmod(std::fabs(a + angle), 180.0);
      best = std::min(best, std::min(d, 180.0 - d));
    }
    EXPECT_LT(best, 1.0) << "first candidate " << found.front();
  }
}

// The turned views are drawn pixel for pixel as the library's warp draws them with a
// transparent border over the fill (bilinear: drawn here; cubic: by the library): every
// angle, scale across and along, offset (the view reaching past the region on every
// side), a region that is a part of a wider picture, and regions one or two pixels across.
TEST(LinearView, TurnedViewsAreTheLibrarysWarpPixelForPixel) {
  cv::RNG rng(2026);
  cv::Mat picture(520, 760, CV_8UC1);
  rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
  for (int k = 0; k < 120; ++k) {
    const int w = k < 4 ? 1 + k % 2 : rng.uniform(3, 700), h = k < 4 ? 1 + k / 2 : rng.uniform(3, 500);
    const cv::Mat region = picture(cv::Rect(rng.uniform(0, picture.cols - w), rng.uniform(0, picture.rows - h), w, h));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(w) / 2.f, float(h) / 2.f), rng.uniform(-180.0, 180.0), 1.0);
    const double across = k % 3 == 0 ? 1.0 : rng.uniform(0.5, 3.0), along = k % 2 ? across : 1.0;
    m.row(0) *= across;
    m.row(1) *= along;
    m.at<double>(0, 2) += rng.uniform(-80.0, 300.0);
    m.at<double>(1, 2) += rng.uniform(-80.0, 300.0);
    const cv::Size size(rng.uniform(1, 900), rng.uniform(1, 700));
    const uchar fill = uchar(rng.uniform(0, 256));
    for (const int interpolation : {cv::INTER_LINEAR, cv::INTER_CUBIC}) {
      if (interpolation == cv::INTER_CUBIC && k % 4 != 0) continue;  // the library's own path: a few
      cv::Mat want(size, CV_8UC1, cv::Scalar(fill));
      cv::warpAffine(region, want, m, size, interpolation, cv::BORDER_TRANSPARENT);
      const cv::Mat got = ZvLinear::WarpRegion(region, m, size, interpolation, fill);
      ASSERT_EQ(got.size(), size);
      ASSERT_EQ(cv::countNonZero(got != want), 0) << "case " << k << ", interpolation " << interpolation;
      // A band of the view's rows alone: those rows as in the whole view.
      const int r0 = rng.uniform(0, size.height), r1 = rng.uniform(r0, size.height) + 1;
      const cv::Mat rows = ZvLinear::WarpRegion(region, m, size, interpolation, fill, cv::Range(r0, r1));
      ASSERT_EQ(cv::countNonZero(rows.rowRange(r0, r1) != want.rowRange(r0, r1)), 0) << "case " << k;
    }
  }
}

// A view drawn first only about its middle row, then drawn whole, is the view drawn whole
// at once; a view no taller than the middle rows asked for is drawn whole at once.
TEST(LinearView, ViewDrawnFromItsMiddleOutIsTheWholeView) {
  const cv::Mat grey = TiltedBars(30.0, cv::Size(400, 260));
  for (const double angle : {-33.0, 12.0, 71.0}) {
    ZvLinear::ViewOptions whole;
    whole.within = cv::Rect2f(-100.f, 60.f, 600.f, 90.f);
    const ZvLinear::View want = ZvLinear::MakeView(grey, angle, 128, whole);
    ASSERT_GT(want.img.rows, 40);
    EXPECT_EQ(want.drawnRows, cv::Range(0, want.img.rows));
    ZvLinear::ViewOptions middle = whole;
    middle.middleRows = 16;
    ZvLinear::View got = ZvLinear::MakeView(grey, angle, 128, middle);
    const int mid = got.img.rows / 2;
    ASSERT_EQ(got.drawnRows, cv::Range(mid - 16, mid + 16));
    EXPECT_EQ(cv::countNonZero(got.img.rowRange(got.drawnRows) != want.img.rowRange(got.drawnRows)), 0);
    EXPECT_EQ(cv::countNonZero(got.img.rowRange(0, mid - 16) != 128), 0);  // not drawn yet
    ZvLinear::DrawRest(grey, got);
    EXPECT_EQ(got.drawnRows, cv::Range(0, got.img.rows));
    EXPECT_EQ(cv::countNonZero(got.img != want.img), 0) << angle;
    EXPECT_EQ(cv::norm(got.toRegion, want.toRegion, cv::NORM_INF), 0.0);
    // A band of rows of a warp alone, then the others.
    const cv::Range rows(7, 19);
    cv::Mat part = ZvLinear::WarpRegion(grey, want.toView, want.img.size(), cv::INTER_LINEAR, 128, rows);
    EXPECT_EQ(cv::countNonZero(part.rowRange(rows) != want.img.rowRange(rows)), 0);
    EXPECT_EQ(cv::countNonZero(part.rowRange(rows.end, part.rows) != 128), 0);
    ZvLinear::WarpRegionRows(grey, want.toView, part, cv::Range(0, rows.start));
    ZvLinear::WarpRegionRows(grey, want.toView, part, cv::Range(rows.end, part.rows));
    EXPECT_EQ(cv::countNonZero(part != want.img), 0);
    // The same in cubic interpolation, drawn by the library.
    cv::Mat cubic(want.img.size(), CV_8UC1, cv::Scalar(128));
    cv::warpAffine(grey, cubic, want.toView, cubic.size(), cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
    part = ZvLinear::WarpRegion(grey, want.toView, want.img.size(), cv::INTER_CUBIC, 128, rows);
    EXPECT_EQ(cv::countNonZero(part.rowRange(rows) != cubic.rowRange(rows)), 0);
    EXPECT_EQ(cv::countNonZero(part.rowRange(0, rows.start) != 128), 0);
    ZvLinear::WarpRegionRows(grey, want.toView, part, cv::Range(0, rows.start), cv::INTER_CUBIC);
    ZvLinear::WarpRegionRows(grey, want.toView, part, cv::Range(rows.end, part.rows), cv::INTER_CUBIC);
    EXPECT_EQ(cv::countNonZero(part != cubic), 0);
    middle.middleRows = want.img.rows;
    const ZvLinear::View low = ZvLinear::MakeView(grey, angle, 128, middle);
    EXPECT_EQ(low.drawnRows, cv::Range(0, low.img.rows));
    EXPECT_EQ(cv::countNonZero(low.img != want.img), 0);
  }
}

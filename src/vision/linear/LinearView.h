#pragma once
// The upright views the linear decoders search: the symbol's axis found from the region's
// gradients, the region turned so that its bars stand upright, and the region's figures
// (median grey, noise) that set the searches' levels.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <vector>

namespace ZvLinear {

// Candidate axis angles in degrees, each in (-90, 90]: with auto orientation the strongest
// peaks of the magnitude-weighted histogram of gradient angles (modulo 180 degrees),
// otherwise only the upright direction (a tilt of up to 10 degrees is still measured).
// Each is refined by the structure tensor of the strong gradients near it. Empty when the
// region shows no gradient, or when stop (asked between bands of rows) returned true.
std::vector<double> EstimateAxisAngles(const cv::Mat& grey, bool autoOrient, const std::function<bool()>& stop = {});

// The region turned by angle degrees (the axis at that angle becomes horizontal), with
// the transform from region pixels to view pixels and back.
struct View {
  cv::Mat img;
  cv::Mat valid;  // 255 where the view shows region pixels (eroded); empty: all valid
  cv::Mat toView, toRegion;  // 2x3 CV_64F
  double angle = 0;
  cv::Range drawnRows;  // the rows of img drawn so far (see ViewOptions::middleRows); the rest: fill
};

cv::Point2f MapPoint(const cv::Mat& t, cv::Point2f p);

// How a view is drawn: scale, the view's pixels per region pixel across the bars (2
// draws narrow bars with sub-pixel edges), and scaleAlong along them (0: as scale; along
// the bars a finer view would only repeat rows); the interpolation; pad, columns of fill
// added on either side; within (when not empty), the part of the turned region to draw,
// in the coordinates of the region turned about its centre at the region's own scale
// (the rest is never drawn: a view of only the symbol's band costs a fraction of the
// whole turned region's).
struct ViewOptions {
  double scale = 1.0;
  double scaleAlong = 0.0;
  int interpolation = cv::INTER_LINEAR;
  int pad = 0;
  cv::Rect2f within;
  // When > 0 and the view is taller than twice this: only the rows middleRows either side
  // of its middle row (rows / 2) are drawn at first (bilinear views only), DrawRest draws
  // the others when they are needed (a read from the middle rows out that ends early
  // never pays for them). 0: every row.
  int middleRows = 0;
};

// fill: grey for the view outside the region (the region's median: a replicated border
// would draw streaks of noise that look like bars).
View MakeView(const cv::Mat& grey, double angle, uchar fill, const ViewOptions& options = {});

// Draws the rows of v that MakeView left undrawn (ViewOptions::middleRows): the view is
// then the one MakeView draws whole. grey: the region v was made of.
void DrawRest(const cv::Mat& grey, View& v);

// img drawn through the affine transform m (2x3, img to view) into a view of size, fill
// where the view lies outside img.
// rows: the only rows of the view drawn, the others keep the fill (each row drawn as in
// the whole view; WarpRegionRows draws others later, with the same interpolation).
cv::Mat WarpRegion(const cv::Mat& img, const cv::Mat& m, cv::Size size, int interpolation, uchar fill,
                   cv::Range rows = cv::Range::all());
void WarpRegionRows(const cv::Mat& img, const cv::Mat& m, cv::Mat& view, cv::Range rows,
                    int interpolation = cv::INTER_LINEAR);

// The median grey level of the image (of every step-th pixel of every step-th row).
uchar MedianGrey(const cv::Mat& grey, int step = 1);

// The image's noise as a standard deviation (grey levels), from the smallest second
// difference of four directions at every pixel: edges at any angle hardly count. -1 when
// stop (asked between bands of rows) returned true.
double NoiseSigma(const cv::Mat& img, const std::function<bool()>& stop = {});

}  // namespace ZvLinear

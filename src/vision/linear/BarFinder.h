#pragma once
// The bars of a binarised upright view and the groups they form: what the linear
// decoders read from. A bar is a blob taller than wide; bars that follow each other at a
// gap fitting the symbology and share a band of rows form a group (a symbol candidate).
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace ZvLinear {

struct Bar {
  float cx = 0, cy = 0;      // centroid
  float x0 = 0, x1 = 0;      // horizontal extent (inclusive pixel bounds)
  float y0 = 0, y1 = 0;      // vertical extent
  float w = 0;               // mean width: area / height
  float h = 0;               // height
};

using Bars = std::vector<Bar>;

// What a group decoder read.
struct Decoded {
  std::string text;
  bool checkOk = false;
};

// The bar list seen after turning the symbol by 180 degrees.
Bars Rotated180(const Bars& bars);

// Common structure tests: widths within a factor of the median, and centre-to-centre
// pitches (for equally spaced symbologies) within a tolerance of the median pitch.
bool WidthsUniform(const Bars& bars, float lo, float hi);
bool PitchUniform(const Bars& bars, float tol, float* pitchOut = nullptr);

// Bars of one binarisation (255 = bar), left to right; false when the binarisation
// holds too many blobs to be a symbol's.
// blobs (optional) receives every blob of four pixels or more, bar-shaped or not, for
// the quiet-zone checks.
bool FindBars(const cv::Mat& binary, Bars& bars, Bars* blobs = nullptr);

struct GroupRules {
  float maxGapInWidths;  // widest space, in widths of the narrower neighbour
  int minBars;
  // Shortest bar that may join a group, as a share of the group's band height (and the
  // tallest, as the inverse share): the Intelligent Mail barcode's tracker-only bars are
  // a quarter of the full bars or less once their ends blur into the background.
  float minHeightShare = 0.2f;
};

// Groups bars that follow each other within the allowed gap and share the group's band;
// the groups of most bars first.
std::vector<Bars> GroupBars(const Bars& bars, const GroupRules& rules);

// Sub-pixel bar centres: each bar's centre over the middle half of its height, from the
// view's grey levels.
void RefineCentres(const cv::Mat& img, bool darkBars, Bars& bars);

// The tilt (degrees) the bars still show in the view, from the shift of each tall bar's
// centre between its upper and its lower part; NaN when fewer than five bars can be
// measured or they do not agree.
double ResidualTilt(const cv::Mat& img, bool darkBars, const Bars& bars);

}  // namespace ZvLinear

#pragma once
// A linear symbol's grey profile (the darkness per column of an upright view, averaged
// along the bars over a band of rows) turned back into a crisp symbol. Under a pixel of
// blur, bars and spaces of two pixels no longer reach the levels a binariser's threshold
// separates, low contrast and noise hide them further, but the profile still rises and
// falls once per bar: every bar is a maximum, every space a minimum. Each edge lies where
// the profile crosses the middle of the two extremes it joins (a level of its own, so
// uneven light and the shallower extremes of narrow elements do not move it), found to a
// fraction of a pixel. The edges drawn as clean black and white columns can then be read
// by a decoder that checks the symbology's structure and check characters.
#include <opencv2/core.hpp>

#include <vector>

namespace ZvBarRebuild {

// The edges, in columns of p (sub-pixel, ascending), of the bars found between columns
// a and b (a half-open range clamped to p): the bars are p's maxima, the spaces its minima.
// An extreme counts only once the profile has come back from it by minSwing (the noise
// left after the averaging stays below it), so that a bar has a leading edge
// (even index) and a trailing edge (odd index); the result always holds an even count.
std::vector<float> FindBarEdges(const std::vector<float>& p, int a, int b, float minSwing);

// An 8-bit image of dark bars (0) on white (255), rows alike: the columns between edges
// 2i and 2i + 1 are bars, drawn at scale pixels per profile column from column origin on,
// with quiet pixels of white on either side. rows >= 1.
cv::Mat DrawBars(const std::vector<float>& edges, float origin, float scale, int quiet, int rows);

}  // namespace ZvBarRebuild

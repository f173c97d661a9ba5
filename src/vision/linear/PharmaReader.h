#pragma once
// Two-track Pharmacode read from the grey levels of an upright view. Its bars are one
// module wide with one-module spaces, and each stands in the upper track, the lower track
// or both; blur of a pixel on two-pixel modules joins a full bar to the half bar beside
// it in every binarisation, but the grey image still shows each bar as a column:
//  - the bars' positions are the peaks of the column profile of the darker track (the
//    upper or the lower track's darkness, whichever is more), at one steady pitch;
//  - each bar's top and bottom are where its own column falls to half of its contrast
//    against the paper above and below the symbol, measured once just left and once just
//    right of its centre (and at its centre when one of them gives no bars);
//  - the tops and bottoms are fitted by three equally spaced lines of one slope (the
//    symbol's top, the middle line between the tracks, its bottom): a top lies on the
//    top or the middle line, a bottom on the middle or the bottom line (or beyond the
//    outer line: print touching the symbol), and no end may lie doubtfully between two;
//  - the mean darkness of each track over its inner rows, a measure of its own, must say
//    the same of every bar as its ends do, and halfway between two neighbours each track
//    must dip clearly below the darker of them (a chain of every other bar has a bar
//    there).
// A read needs two samplings of the ends and the track means to give the same bars (no
// sampling giving other bars), and clear quiet zones beyond the first and the last bar
// over both tracks (a symbol missing a bar at either end reads as another value, and
// Pharmacode has no check). The same file holds the grey-level measures of one-track
// Pharmacode bars that confirm or replace their blobs (MeasureBars, FindProfileBars).
#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace ZvPharma {

struct TwoTrackRead {
  std::string text;   // the decimal value
  cv::Point2f start;  // reading line in the view's pixels, first bar to last
  cv::Point2f end;
};

// Reads one two-track symbol in view (CV_8UC1, bars upright, read left to right). seed:
// where the bars were seen (a group of blobs of a binarisation, possibly merged or
// joined to print); the symbol is looked for around it. darkBars: the polarity. stop
// (optional) is asked between the steps: once it says so, no read.
bool ReadTwoTrack(const cv::Mat& view, bool darkBars, const cv::Rect& seed, TwoTrackRead& out,
                  const std::function<bool()>& stop = {});

// The value of a two-track symbol from its bars' digits, first bar first (3: both
// tracks, 2: the upper track, 1: the lower): the digits of a number in base 3, most
// significant first. False when no bar stands in one track alone (full and half bars
// cannot then be told apart), a digit is none of these or the value lies outside the
// symbology's range (4 to 64,570,080).
bool TwoTrackValue(const std::string& digits, std::string& text);

// Where a linear symbol stands in an upright view when no binarisation shows its bars: the
// rows of densest vertical edges (the absolute horizontal differences of each row, less
// their median over the rows, which noise alone gives) around the densest, while they
// keep 0.4 of its excess, and within them the columns of densest edges likewise (0.3,
// smoothed over nine columns). valid (optional) marks the view's pixels that show the
// region. An empty rectangle when no band stands out.
cv::Rect FindEdgeBand(const cv::Mat& view, const cv::Mat& valid);

// One-track Pharmacode bars measured on the grey levels, as a second opinion on bars found
// as blobs: the column profile of rows y0..y1 of view (darkness), each bar's edges where
// it falls to half of the full contrast (the darkest bar's) against the paper (the lighter of the profile's
// columns from 1.5 to 4 bar pitches beyond either end bar), sub-pixel. bars: each bar's
// approximate columns x0..x1, left to right. False when a bar does not stand out or runs
// into its neighbour at half contrast.
struct MeasuredBar {
  float x0 = 0, x1 = 0;  // the edges
};
bool MeasureBars(const cv::Mat& view, bool darkBars, int y0, int y1, const std::vector<cv::Vec2f>& bars,
                 std::vector<MeasuredBar>& out);

// The bars of a one-track symbol on the grey levels: the runs of columns where the column
// profile of rows y0..y1 of view (darkness) lies above half the full contrast (the paper:
// the profile's lighter columns; the full contrast: its darker columns around the seed
// columns sx0..sx1), with sub-pixel edges. The symbol is the run of bars through the seed
// whose gaps stay within 1.6 times the widest gap among the seed's own bars; the columns
// beyond it, for twice its widest centre distance, must stay below 0.3 of the full
// contrast (no bar left out) and lie inside the view. False when no such symbol stands
// there.
// reach (optional): rows r0..r1 (r0 = reach[0], r1 = reach[1]) every bar must reach: the
// mean darkness of each bar's inner columns over the first and over the last quarter of
// them (give or take two columns: the bars may lean) must lie above half the full
// contrast (a piece of a bar, or a mark among the bars' rows, stops short of the bars'
// ends).
bool FindProfileBars(const cv::Mat& view, bool darkBars, int y0, int y1, float sx0, float sx1,
                     std::vector<MeasuredBar>& out, const cv::Vec2i* reach = nullptr);

}  // namespace ZvPharma

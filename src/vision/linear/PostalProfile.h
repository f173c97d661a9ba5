#pragma once
// Height-coded postal symbols (Postnet, Planet, Intelligent Mail) read from the grey levels
// of an upright view instead of from binarised blobs. Blur of a pixel on bars of two
// pixels merges neighbours in every binarisation, but the bars still show as columns:
//  - the rows every bar crosses (the tracker of a four-state symbol, the short bars of a
//    two-state one) are those where the horizontal edges are densest; the column profile
//    of these rows has one peak per bar;
//  - each bar's top and bottom are where its own vertical profile (along its column)
//    falls to half of its contrast against the paper above and below it;
//  - the tops and the bottoms are each split into two classes by two-means with a common
//    slope (a residual tilt moves both lines alike), never by fixed thresholds.
// A read counts when two samplings of the bars (the columns just left and just right of
// each bar's centre, so mostly different pixels) both decode and pass the symbol's own
// check (Intelligent Mail: codeword tables and frame check; Postnet and Planet: check
// digit) with the same text. When only one of them reads, a further sampling (the bars'
// centres, then nearer to and further out on the side that failed) may stand in for the
// failed one: the first further sampling that reads must give the same text.
#include <opencv2/core.hpp>

#include <functional>

#include <string>
#include <vector>

namespace ZvPostal {

enum class Kind { Postnet, Planet, IntelligentMail };

struct ProfileRead {
  std::string text;   // digits as DecodeOwnLinear returns them
  cv::Point2f start;  // reading line in the view's pixels, start to end in reading order
  cv::Point2f end;
  bool confirmed = false;  // two samplings read the same text
};

// Reads one symbol in view (CV_8UC1, the symbol's axis horizontal, either way up, dark
// bars on light or the inverse); valid (optional, CV_8UC1) marks the pixels that show the
// region. Returns true when at least one sampling read the symbol (and no other read
// disagreed); out.confirmed tells whether both samplings of one read agreed. stop
// (optional) is asked between the steps: once it says so, the search ends without a read.
bool ReadProfile(Kind kind, const cv::Mat& view, const cv::Mat& valid, ProfileRead& out,
                 const std::function<bool()>& stop = {});

// The column profiles of a linear symbol's band in an upright view (either polarity),
// found as for the postal codes: the rows of densest horizontal edges (sheared to run
// along the rows when the band slants). For each candidate band and polarity, the mean
// darkness per column of the view over the band's rows, and over its upper and its lower
// half apart (different rows of the view): bars are its peaks.
struct BandProfile {
  bool darkBars = true;
  int x0 = 0, x1 = 0;          // the band's columns
  cv::Point2f centre;          // the band's middle, in the view's pixels
  float slant = 0;             // rows per column along the band
  std::vector<float> whole, upper, lower;  // one value per column of the view
};
std::vector<BandProfile> FindBandProfiles(const cv::Mat& view, const cv::Mat& valid,
                                          const std::function<bool()>& stop = {});

// Postnet and Planet digits from the tall flags of the bars in reading order (frame bars
// included), check digit tested and left out of text; false when they are no symbol.
bool DecodeTwoState(const std::vector<int>& tall, bool planet, std::string& text);

// The middle value of v (the upper of the two middle ones for an even count); 0 when empty.
float Median(std::vector<float> v);

// Fits y = a + b x by least squares.
void FitLine(const std::vector<float>& x, const std::vector<float>& y, float& a, float& b);

// A peak of a column profile (one per bar): its sub-pixel column (a parabola through the
// peak and its neighbours) and how far it rises above the higher of the lowest points
// between it and the peaks on either side.
struct ProfilePeak {
  float x = 0;
  float prominence = 0;
};
// The peaks of p at columns lo to hi; the outer peaks' valleys are looked for no further
// out than lo and hi.
std::vector<ProfilePeak> FindProfilePeaks(const std::vector<float>& p, int lo, int hi);

// How a chain of bars is followed through a profile's peaks (ChainBars).
struct ChainRules {
  size_t referenceRank = 3;  // the prominence of the peak of this rank (strongest first, among the
                             // symbol's columns) is a real bar's
  float weakShare = 0.3f;    // peaks below this share of it are no bars
  float faintShare = 0.f;    // weak peaks above this share may mark a place the pitch puts a bar (0: none)
  size_t minInner = 2;       // strong peaks needed in the symbol's columns
  float reach = 0.35f;       // the next bar is the strong peak within this share of the pitch of its place
  float faintReach = 0.25f;  // ... or the faint peak within this share
  int pitchGaps = 6;         // the pitch is the median of the last gaps, this many at most
  bool fitLine = true;       // the next place from the line through the last eight places
  int halfMisses = 0;        // the walk ends after this many half misses (a faint peak one, a place
                             // without a peak two; 0: at the first place without a strong peak)
  size_t maxPlaces = 1000;   // places per direction, the start included
};
// The bars at a steady pitch (which a perspective view lets change slowly) among a profile's
// peaks: from the peak nearest the middle of the symbol's columns lo..hi whose neighbours
// both lie about a pitch away, each next bar is the peak where the pitch puts it, both
// ways, until a place has none (as the rules allow) or lies beyond first..last. The places
// left to right; empty when the symbol's columns show too few bars or no steady pitch.
std::vector<float> ChainBars(std::vector<ProfilePeak> peaks, float lo, float hi, float first, float last,
                             const ChainRules& rules);

// Splits the points (x, y) into two parallel lines (one slope, two offsets) by two-means
// on the offsets; upper[i] is 1 for the line of smaller y. False when the two lines lie
// less than minSep apart or a point lies further than maxShare of their distance from
// its own line (an end that belongs to neither); with betweenOnly, only a point lying
// that far towards the other line counts (one beyond its own line is no doubt its own).
// towardOther (optional) receives each point's distance from its own line towards the
// other, as a share of the lines' distance.
bool SplitTwoLines(const std::vector<float>& x, const std::vector<float>& y, std::vector<int>& upper,
                   float minSep = 2.f, float maxShare = 0.35f, float* sepOut = nullptr, bool betweenOnly = false,
                   std::vector<float>* towardOther = nullptr);

}  // namespace ZvPostal

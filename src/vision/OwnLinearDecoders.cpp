#include "OwnLinearDecoders.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "Bc412Reader.h"
#include "IntelligentMailCodec.h"
#include "PharmaReader.h"
#include "PostalProfile.h"

// How a read is found:
//  1. Orientation. With auto orientation the dominant gradient direction of the region
//     (a magnitude-weighted histogram of gradient angles modulo 180 degrees, its two
//     strongest peaks) gives the symbol's axis, refined by the structure tensor of the
//     gradients near it; the region is rotated so that the bars stand upright. Without
//     auto orientation only a small tilt (up to 10 degrees) is taken out. For the
//     height-coded symbologies the tilt the first bars found still show (their centres
//     drift between their upper and lower parts) is taken out once more before the view
//     is binarised again.
//  2. Profiles. BC412 and the postal codes are first read from the upright view's grey
//     levels, which keep blurred narrow bars apart where every binarisation merges them:
//     the band's column profile has a peak per bar (PostalProfile.h). A BC412 read needs
//     the same symbol from the upper and the lower half of the band, or (where blur merged
//     bars into one peak) a module grid fitted to the band's peaks whose samples over the
//     even and over the odd rows of the bars read the same characters (Bc412Reader.h),
//     and clear quiet zones; a postal read needs its two column samplings to agree.
//  3. Bars. The upright region is binarised (Otsu, then adaptive thresholds with a wide
//     and a narrow block, the offset above the region's noise), for dark bars and for
//     light bars; every connected blob taller than wide is a bar with its sub-pixel
//     centre (from the grey profile), width (area / height) and vertical extent.
//  4. Symbols. Bars that follow each other at a gap fitting the symbology and share the
//     symbol's band are grouped; each group is decoded by the symbology's rules (bar
//     positions for BC412, with a column-profile fallback for blurred symbols and the
//     module grid along the group's band where binarisation merged or split its bars;
//     bar widths and spaces for Pharmacode; bar extents for the postal codes), in both
//     reading directions where the symbology tells them apart.
//  5. Checks. Every decoded symbol must pass its structure (counts, pitches, frame bars)
//     and its check character or frame check; Pharmacode, which has none, must stand
//     alone in clear quiet zones with good contrast. Text printed against the ends of
//     one-track Pharmacode bars is told from them by its height and set aside first.
//     Faint one-track bars count only when the edges on the grey levels of two bands of
//     rows give the same value; a two-track symbol whose blobs do not read is read from
//     the grey levels (each bar's ends in two column samplings, confirmed by the tracks'
//     darkness and clear quiet zones, PharmaReader.h).
//  6. Resolution. For the height-coded symbologies (Postnet, Planet, Intelligent Mail,
//     two-track Pharmacode) whose narrow bars showed at the region's resolution but did
//     not read, the views are drawn again at twice it, so that short trackers and narrow
//     spaces survive the turn.
// All searches are bounded: a region of pure noise is refused at once; at most two
// orientations, two resolutions, six binarisations and eight groups per binarisation are tried; blob
// labelling stops at a fixed number of blobs; an optional time budget ends the search.

namespace {

struct Bar {
  float cx = 0, cy = 0;      // centroid
  float x0 = 0, x1 = 0;      // horizontal extent (inclusive pixel bounds)
  float y0 = 0, y1 = 0;      // vertical extent
  float w = 0;               // mean width: area / height
  float h = 0;               // height
};

using Bars = std::vector<Bar>;

struct Decoded {
  std::string text;
  bool checkOk = false;
};

constexpr int kMaxBlobs = 6000;
constexpr int kMaxGroupsTried = 8;

using ZvPostal::Median;

// The bar list seen after turning the symbol by 180 degrees.
Bars Rotated180(const Bars& bars) {
  Bars r;
  r.reserve(bars.size());
  for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
    Bar b = *it;
    b.cx = -it->cx;
    b.cy = -it->cy;
    b.x0 = -it->x1;
    b.x1 = -it->x0;
    b.y0 = -it->y1;
    b.y1 = -it->y0;
    r.push_back(b);
  }
  return r;
}

// Common structure tests: widths within a factor of the median, and centre-to-centre
// pitches (for equally spaced symbologies) within a tolerance of the median pitch.
bool WidthsUniform(const Bars& bars, float lo, float hi) {
  std::vector<float> w;
  for (const Bar& b : bars) w.push_back(b.w);
  const float m = Median(w);
  if (m <= 0) return false;
  for (const Bar& b : bars)
    if (b.w < lo * m || b.w > hi * m) return false;
  return true;
}

bool PitchUniform(const Bars& bars, float tol, float* pitchOut = nullptr) {
  if (bars.size() < 2) return false;
  std::vector<float> d;
  for (size_t i = 1; i < bars.size(); ++i) d.push_back(bars[i].cx - bars[i - 1].cx);
  const float m = Median(d);
  if (m < 1.5f) return false;
  for (float v : d)
    if (std::fabs(v - m) > tol * m) return false;
  if (pitchOut) *pitchOut = m;
  return true;
}

// ---------------------------------------------------------------------------------------
// BC412: a start bar, characters of 12 modules with four one-module bars each (the first
// at the character's start, the others at modules a < b < c with at least one space
// between bars and after the last), and a stop of two bars. The 35 possible patterns, in
// ascending order of (a, b, c), are the characters 0-9 and A-Z without O.

// The characters, their patterns and check values: Bc412Reader.h.

// The characters as printed, checked and returned as asked: with checkChar the check
// character (second position) must hold and is left out.
bool Bc412Finish(const std::string& chars, bool checkChar, Decoded& out) {
  const bool checkOk = ZvBc412::CheckOk(chars);
  if (checkChar) {
    if (!checkOk) return false;
    out.text = chars.substr(0, 1) + chars.substr(2);
  } else {
    out.text = chars;
  }
  out.checkOk = checkOk;
  return true;
}

bool DecodeBc412(const Bars& bars, bool checkChar, Decoded& out) {
  const int n = int(bars.size());
  if (n < 3 + 4 * 4 || (n - 3) % 4 != 0) return false;
  const int nc = (n - 3) / 4;
  if (!WidthsUniform(bars, 0.45f, 2.1f)) return false;
  std::vector<float> hs;
  for (const Bar& b : bars) hs.push_back(b.h);
  const float hm = Median(hs);
  for (const Bar& b : bars)
    if (b.h < 0.75f * hm || b.h > 1.3f * hm) return false;
  const float X = (bars[size_t(n - 1)].cx - bars[0].cx) / float(12 * nc + 5);
  if (X < 1.2f) return false;
  auto near = [](float v, float target, float tol) { return std::fabs(v - target) <= tol; };
  if (!near((bars[1].cx - bars[0].cx) / X, 3.f, 0.45f)) return false;
  if (!near((bars[size_t(n - 1)].cx - bars[size_t(n - 2)].cx) / X, 2.f, 0.45f)) return false;
  std::string chars;
  for (int ch = 0; ch < nc; ++ch) {
    const int idx = 1 + 4 * ch;
    const float anchor = bars[size_t(idx)].cx;
    const float next = bars[size_t(idx + 4)].cx;  // next character's first bar, or the stop
    const float lx = (next - anchor) / 12.f;
    if (std::fabs(lx / X - 1.f) > 0.12f) return false;
    int m[3];
    for (int k = 0; k < 3; ++k) {
      const float pos = (bars[size_t(idx + 1 + k)].cx - anchor) / lx;
      m[k] = int(std::lround(pos));
      if (std::fabs(pos - float(m[k])) > 0.3f) return false;
    }
    const char c = ZvBc412::CharOf(m[0], m[1], m[2]);
    if (!c) return false;
    chars += c;
  }
  return Bc412Finish(chars, checkChar, out);
}

// BC412 bars are all one module wide, so a blurred symbol whose narrow spaces merge in
// any binarisation still shows every bar as a peak of darkness in the column profile
// across the symbol's band. The peaks (refined to sub-pixel positions) stand in for the
// bars.
bool DecodeBc412Profile(const cv::Mat& img, const Bars& group, bool darkBars, bool checkChar, Decoded& out,
                        bool& flipped, Bars* barsOut = nullptr) {
  std::vector<float> top, bottom;
  for (const Bar& b : group) {
    top.push_back(b.y0);
    bottom.push_back(b.y1);
  }
  const float by0 = Median(top), by1 = Median(bottom), H = by1 - by0;
  if (H < 4) return false;
  const int y0 = std::max(0, int(by0 + 0.2f * H)), y1 = std::min(img.rows - 1, int(by1 - 0.2f * H));
  const int x0 = std::max(1, int(group.front().x0) - 4), x1 = std::min(img.cols - 2, int(group.back().x1) + 4);
  if (y1 < y0 || x1 - x0 < 20) return false;
  std::vector<float> p(size_t(x1 - x0 + 3), 0.f);
  for (int x = x0 - 1; x <= x1 + 1; ++x) {
    double sum = 0;
    for (int y = y0; y <= y1; ++y) sum += img.at<uchar>(y, x);
    const float mean = float(sum / (y1 - y0 + 1));
    p[size_t(x - x0 + 1)] = darkBars ? 255.f - mean : mean;
  }
  const float pmin = *std::min_element(p.begin(), p.end()), pmax = *std::max_element(p.begin(), p.end());
  const float range = pmax - pmin;
  if (range < 20) return false;
  // Local maxima, then keep those that rise clearly above the valleys on both sides.
  std::vector<int> peaks;
  for (size_t i = 1; i + 1 < p.size(); ++i)
    if (p[i] > p[i - 1] && p[i] >= p[i + 1] && p[i] > pmin + 0.3f * range) peaks.push_back(int(i));
  if (peaks.size() < 19 || peaks.size() > 400) return false;
  std::vector<int> kept;
  for (size_t k = 0; k < peaks.size(); ++k) {
    const int i = peaks[k];
    const int l = k ? peaks[k - 1] : 0, r = k + 1 < peaks.size() ? peaks[k + 1] : int(p.size()) - 1;
    const float lv = *std::min_element(p.begin() + l, p.begin() + i + 1);
    const float rv = *std::min_element(p.begin() + i, p.begin() + r + 1);
    if (p[size_t(i)] - std::max(lv, rv) >= 0.1f * range) kept.push_back(i);
  }
  Bars synth;
  for (int i : kept) {
    const float l = p[size_t(i - 1)], c = p[size_t(i)], r = p[size_t(i + 1)];
    const float den = l - 2 * c + r;
    const float off = std::fabs(den) > 1e-6f ? std::clamp(0.5f * (l - r) / den, -0.5f, 0.5f) : 0.f;
    Bar b;
    b.cx = float(x0 - 1 + i) + off;
    b.cy = (by0 + by1) / 2;
    b.x0 = b.cx - 0.5f;
    b.x1 = b.cx + 0.5f;
    b.y0 = by0;
    b.y1 = by1;
    b.w = 1;
    b.h = H;
    synth.push_back(b);
  }
  flipped = false;
  if (barsOut) *barsOut = synth;
  if (DecodeBc412(synth, checkChar, out)) return true;
  if (DecodeBc412(Rotated180(synth), checkChar, out)) {
    flipped = true;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// One-track Pharmacode: bars narrow (1 unit) or wide (3 units), read right to left, the
// i-th bar from the right worth 2^i when narrow and 2^(i+1) when wide. The space is 2
// units (standard) or about 4 units (wide space). Without a check character the
// structure is checked strictly: equal heights, two clean width classes, and every
// centre-to-centre distance agreeing with one unit size.

// Pharmacode bars are tall, solid rectangles; smaller blobs are noise or print.
constexpr float kPharmaMinHeight = 12.f;

// An upright solid bar: its bounding box is hardly wider than its mean width (a ragged
// or slanted blob is much wider).
bool Solid(const Bar& b) { return (b.x1 - b.x0 + 1) - b.w <= 2.f + 0.3f * b.w; }

bool DecodePharmaOneTrack(const Bars& bars, float space, Decoded& out) {
  const int n = int(bars.size());
  if (n < 2 || n > 16) return false;
  std::vector<float> hs;
  for (const Bar& b : bars) hs.push_back(b.h);
  const float hm = Median(hs);
  for (const Bar& b : bars) {
    if (b.h < 0.8f * hm || b.h > 1.25f * hm) return false;
    if (b.h < kPharmaMinHeight || !Solid(b) || b.h < 2.5f * b.w) return false;
  }

  std::vector<float> sorted;
  for (const Bar& b : bars) sorted.push_back(b.w);
  std::sort(sorted.begin(), sorted.end());
  float bestRatio = 0;
  int split = -1;
  for (int k = 1; k < n; ++k) {
    const float r = sorted[size_t(k)] / std::max(0.5f, sorted[size_t(k - 1)]);
    if (r > bestRatio) {
      bestRatio = r;
      split = k;
    }
  }
  std::vector<int> wide(size_t(n), 0);
  if (bestRatio >= 1.6f) {
    const float thr = std::sqrt(sorted[size_t(split)] * sorted[size_t(split - 1)]);
    float sn = 0, sw = 0;
    int cn = 0, cw = 0;
    for (int i = 0; i < n; ++i) {
      wide[size_t(i)] = bars[size_t(i)].w > thr;
      if (wide[size_t(i)]) {
        sw += bars[size_t(i)].w;
        ++cw;
      } else {
        sn += bars[size_t(i)].w;
        ++cn;
      }
    }
    const float ratio = (sw / float(cw)) / (sn / float(cn));
    if (ratio < 1.8f || ratio > 5.f) return false;
    for (int i = 0; i < n; ++i) {
      const float m = wide[size_t(i)] ? sw / float(cw) : sn / float(cn);
      // A blob's width is good to about a pixel at small sizes.
      if (std::fabs(bars[size_t(i)].w - m) > std::max(0.3f * m, 1.1f)) return false;
    }
  } else {
    // One width class: tell narrow from wide by the width against the centre distance
    // (narrow: 1 / (1 + space), wide: 3 / (3 + space)).
    std::vector<float> d;
    for (int i = 1; i < n; ++i) d.push_back(bars[size_t(i)].cx - bars[size_t(i - 1)].cx);
    const float r = Median(sorted) / Median(d);
    const float rn = 1.f / (1.f + space), rw = 3.f / (3.f + space);
    const bool isWide = r > std::sqrt(rn * rw);
    std::fill(wide.begin(), wide.end(), isWide ? 1 : 0);
  }
  // Every centre distance must give the same unit size, and fit this variant's space
  // better than the other variant's (2 against 4 units).
  auto spread = [&](float sp, float& unit) {
    std::vector<float> units;
    for (int i = 1; i < n; ++i) {
      const float nominal = (wide[size_t(i - 1)] ? 1.5f : 0.5f) + (wide[size_t(i)] ? 1.5f : 0.5f) + sp;
      units.push_back((bars[size_t(i)].cx - bars[size_t(i - 1)].cx) / nominal);
    }
    unit = Median(units);
    float worst = 0;
    for (float u : units) worst = std::max(worst, std::fabs(u - unit) / unit);
    return worst;
  };
  float X = 0, otherX = 0;
  const float own = spread(space, X);
  const float other = spread(space < 3.f ? 4.f : 2.f, otherX);
  if (X < 0.8f || own > 0.12f) return false;
  if (own > 0.02f && own >= other) return false;
  // The widths must fit the unit too (a blurred or heavy print shifts every width by the
  // same amount, so compare the difference when both classes are present).
  float sn = 0, sw = 0;
  int cn = 0, cw = 0;
  for (int i = 0; i < n; ++i) {
    if (wide[size_t(i)]) {
      sw += bars[size_t(i)].w;
      ++cw;
    } else {
      sn += bars[size_t(i)].w;
      ++cn;
    }
  }
  if (cn && cw) {
    const float diff = (sw / float(cw) - sn / float(cn)) / X;
    if (diff < 1.6f || diff > 2.4f) return false;
  } else {
    // One width class: a clean width near the unit (narrow) or three units (wide). The
    // narrow window is wide: both one-track variants give the same value for it.
    const float wm = (cw ? sw / float(cw) : sn / float(cn)) / X;
    if (cw ? (wm < 2.8f || wm > 3.3f) : (wm < 0.55f || wm > 1.45f)) return false;
  }
  long value = 0;
  for (int i = 0; i < n; ++i) {
    const int fromRight = n - 1 - i;
    value += (wide[size_t(i)] ? 2L : 1L) << fromRight;
  }
  if (value < 3 || value > 131070) return false;
  out.text = std::to_string(value);
  out.checkOk = false;
  return true;
}

// Two-track Pharmacode: every bar covers the upper track (2), the lower track (1) or
// both (3); read left to right as the digits 1..3 of a number, most significant first.
bool DecodePharmaTwoTrack(const Bars& bars, float scale, Decoded& out) {
  const int n = int(bars.size());
  if (n < 2 || n > 16) return false;
  if (!WidthsUniform(bars, 0.6f, 1.6f)) return false;
  if (!PitchUniform(bars, 0.2f)) return false;
  // A full bar merged with the half bar beside it (their narrow space lost to blur over
  // one track) keeps a plausible mean width and centre, and would read as one full bar
  // with the half bar's digit lost: its outline spans both bars. Every outline must be
  // about as wide as the others'.
  std::vector<float> extent;
  for (const Bar& b : bars) extent.push_back(b.x1 - b.x0 + 1);
  const float em = Median(extent);
  for (const Bar& b : bars)
    if (b.x1 - b.x0 + 1 > 1.5f * em + 1.f) return false;
  float gy0 = bars[0].y0, gy1 = bars[0].y1;
  for (const Bar& b : bars) {
    gy0 = std::min(gy0, b.y0);
    gy1 = std::max(gy1, b.y1);
  }
  const float H = gy1 - gy0 + 1;
  const float mid = (gy0 + gy1) / 2;
  if (H < kPharmaMinHeight * scale) return false;
  bool anyHalf = false;
  long value = 0;
  for (const Bar& b : bars) {
    if (!Solid(b) || b.h < 1.5f * b.w) return false;
    const bool top = b.y0 < mid - 0.25f * H;
    const bool bottom = b.y1 > mid + 0.25f * H;
    int d = 0;
    if (top && bottom) {
      d = 3;
      if (b.h < 0.8f * H) return false;
    } else if (top) {
      d = 2;
    } else if (bottom) {
      d = 1;
    } else {
      return false;
    }
    if (d != 3) {
      anyHalf = true;
      if (b.h < 0.3f * H || b.h > 0.7f * H) return false;
      // A half bar ends near the middle line between the tracks.
      if (std::fabs((d == 2 ? b.y1 : b.y0) - mid) > 0.2f * H) return false;
    }
    value = value * 3 + d;
  }
  // Bars of one height only cannot tell full bars from half bars: no read.
  if (!anyHalf) return false;
  if (value < 4 || value > 64570080) return false;
  out.text = std::to_string(value);
  out.checkOk = false;
  return true;
}

// ---------------------------------------------------------------------------------------
// Postnet and Planet: frame bar, five bars per digit (weights 7, 4, 2, 1, 0; Postnet
// digits have two tall bars, Planet digits three, tall and short exchanged), frame bar.
// The last digit is the check digit: the sum of all digits is a multiple of 10.

using ZvPostal::FitLine;

bool DecodePostnetPlanet(const Bars& input, bool planet, Decoded& out, bool* flippedOut = nullptr) {
  const int n = int(input.size());
  const bool countOk = planet ? (n == 62 || n == 72) : (n == 32 || n == 52 || n == 62);
  if (!countOk) return false;
  if (!WidthsUniform(input, 0.5f, 1.9f)) return false;
  if (!PitchUniform(input, 0.3f)) return false;
  float hmin = input[0].h, hmax = input[0].h;
  for (const Bar& b : input) {
    hmin = std::min(hmin, b.h);
    hmax = std::max(hmax, b.h);
  }
  if (hmax < 1.4f * hmin || hmax - hmin < 2.f) return false;
  const float thr = (hmin + hmax) / 2, band = 0.15f * (hmax - hmin);
  std::vector<int> tall(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const float h = input[size_t(i)].h;
    if (std::fabs(h - thr) < band) return false;
    tall[size_t(i)] = h > thr;
  }
  // Upright, the short bars stand on the same base line as the tall ones.
  std::vector<float> tx, ttop, tbot;
  for (int i = 0; i < n; ++i)
    if (tall[size_t(i)]) {
      tx.push_back(input[size_t(i)].cx);
      ttop.push_back(input[size_t(i)].y0);
      tbot.push_back(input[size_t(i)].y1);
    }
  float at, bt, ab, bb;
  FitLine(tx, ttop, at, bt);
  FitLine(tx, tbot, ab, bb);
  double dTop = 0, dBottom = 0;
  for (int i = 0; i < n; ++i)
    if (!tall[size_t(i)]) {
      const Bar& b = input[size_t(i)];
      dTop += std::fabs(b.y0 - (at + bt * b.cx));
      dBottom += std::fabs(b.y1 - (ab + bb * b.cx));
    }
  const bool upright = dBottom < dTop;
  if (!upright) std::reverse(tall.begin(), tall.end());
  if (flippedOut) *flippedOut = !upright;
  if (!tall.front() || !tall.back()) return false;
  std::string text;
  if (!ZvPostal::DecodeTwoState(tall, planet, text)) return false;
  out.text = text;
  out.checkOk = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// Intelligent Mail: 65 bars; a bar's top is either at the ascender line or at the top of
// the tracker, its bottom at the descender line or at the bottom of the tracker. Each
// set of ends is split into two parallel lines (one slope, two offsets, refined by
// reassignment) so that a small residual tilt does not blur the classes.

using ZvPostal::SplitTwoLines;

bool DecodeImb(const Bars& bars, Decoded& out) {
  if (bars.size() != 65) return false;
  if (!WidthsUniform(bars, 0.5f, 1.9f)) return false;
  if (!PitchUniform(bars, 0.3f)) return false;
  std::vector<float> x, tops, bottoms;
  for (const Bar& b : bars) {
    x.push_back(b.cx);
    tops.push_back(b.y0);
    bottoms.push_back(b.y1);
  }
  std::vector<int> highTop, highBottom;
  if (!SplitTwoLines(x, tops, highTop)) return false;
  if (!SplitTwoLines(x, bottoms, highBottom)) return false;
  std::vector<int> states(65);
  for (size_t i = 0; i < 65; ++i) {
    int s = 0;
    if (highTop[i]) s |= ZvImb::Ascender;
    if (!highBottom[i]) s |= ZvImb::Descender;
    states[i] = s;
  }
  ZvImb::DecodeResult r;
  if (!ZvImb::DecodeBars(states, r)) return false;
  out.text = r.tracking + r.routing;
  out.checkOk = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// Geometry: orientation, rotation, bars and groups.

// Candidate axis angles in degrees. With auto orientation: the strongest peaks of the
// magnitude-weighted histogram of gradient angles (modulo 180 degrees); without it only
// the upright direction. Each candidate is then refined by the structure tensor of the
// strong gradients within a few degrees of it, which measures the angle well below a
// degree without binning.
std::vector<double> EstimateAxisAngles(const cv::Mat& grey, bool autoOrient) {
  cv::Mat gx, gy;
  cv::Scharr(grey, gx, CV_32F, 1, 0);
  cv::Scharr(grey, gy, CV_32F, 0, 1);
  cv::Mat mag, ang;
  cv::cartToPolar(gx, gy, mag, ang, true);
  double maxMag = 0;
  cv::minMaxLoc(mag, nullptr, &maxMag);
  const float minMag = float(std::max(150.0, 0.15 * maxMag));
  std::vector<double> peaks;
  if (autoOrient) {
    std::vector<double> hist(180, 0.0);
    for (int y = 0; y < mag.rows; ++y) {
      const float* m = mag.ptr<float>(y);
      const float* a = ang.ptr<float>(y);
      for (int x = 0; x < mag.cols; ++x) {
        if (m[x] < minMag) continue;
        int bin = int(a[x]) % 180;
        if (bin < 0) bin += 180;
        hist[size_t(bin)] += m[x];
      }
    }
    std::vector<double> smooth(180, 0.0);
    for (int i = 0; i < 180; ++i)
      for (int k = -2; k <= 2; ++k) smooth[size_t(i)] += hist[size_t((i + k + 180) % 180)] * (3 - std::abs(k));
    const int p1 = int(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
    if (smooth[size_t(p1)] <= 0) return {};
    peaks.push_back(p1 + 0.5);
    int p2 = -1;
    for (int i = 0; i < 180; ++i) {
      int d = std::abs(i - p1);
      d = std::min(d, 180 - d);
      if (d < 15) continue;
      if (p2 < 0 || smooth[size_t(i)] > smooth[size_t(p2)]) p2 = i;
    }
    if (p2 >= 0 && smooth[size_t(p2)] > 0.5 * smooth[size_t(p1)]) peaks.push_back(p2 + 0.5);
  } else {
    peaks.push_back(0.0);
  }
  // The gradients taking part in the refinement, gathered once: angle modulo 180 and
  // the tensor terms, sorted into one-degree bins (with each bin's sums) so that a window
  // adds whole bins and tests only the gradients of the two bins its edges cut.
  struct Grad {
    float a, c, s;
  };
  const float tensorMag = float(0.05 * maxMag);
  std::vector<int> binStart(181, 0);
  std::vector<double> binC(180, 0.0), binS(180, 0.0);
  auto binOf = [](float a) { return std::min(179, int(a)); };
  for (int y = 0; y < mag.rows; ++y) {
    const float* m = mag.ptr<float>(y);
    const float* a = ang.ptr<float>(y);
    for (int x = 0; x < mag.cols; ++x)
      if (m[x] >= tensorMag) ++binStart[size_t(binOf(a[x] >= 180.f ? a[x] - 180.f : a[x])) + 1];
  }
  for (size_t b = 1; b <= 180; ++b) binStart[b] += binStart[b - 1];
  std::vector<Grad> grads(static_cast<size_t>(binStart[180]));
  {
    std::vector<int> fill(binStart.begin(), binStart.end() - 1);
    for (int y = 0; y < mag.rows; ++y) {
      const float* m = mag.ptr<float>(y);
      const float* a = ang.ptr<float>(y);
      const float* px = gx.ptr<float>(y);
      const float* py = gy.ptr<float>(y);
      for (int x = 0; x < mag.cols; ++x) {
        if (m[x] < tensorMag) continue;
        const Grad g{a[x] >= 180.f ? a[x] - 180.f : a[x], px[x] * px[x] - py[x] * py[x], 2.f * px[x] * py[x]};
        const int b = binOf(g.a);
        grads[size_t(fill[size_t(b)]++)] = g;
        binC[size_t(b)] += g.c;
        binS[size_t(b)] += g.s;
      }
    }
  }
  const float window = 30.f;
  std::vector<double> out;
  for (double peak : peaks) {
    // Re-centred twice: a window that is off-centre pulls the estimate towards itself.
    double angle = peak;
    for (int iter = 0; iter < 3; ++iter) {
      double c = 0, s = 0;
      const float centre = float(angle);
      // The offset of angle v from the centre, brought into [-90, 90).
      auto offset = [&](float v) {
        float d = v - centre;  // both in [-90, 180)
        if (d >= 90.f) d -= 180.f;
        if (d < -90.f) d += 180.f;
        if (d >= 90.f) d -= 180.f;
        return d;
      };
      for (int b = 0; b < 180; ++b) {
        const float lo = offset(float(b)), hi = lo + 1.f;  // the bin's span about the centre
        if (lo >= -window && hi <= window) {
          c += binC[size_t(b)];
          s += binS[size_t(b)];
        } else if (hi > -window - 1.f && lo < window + 1.f) {
          for (int i = binStart[size_t(b)]; i < binStart[size_t(b) + 1]; ++i) {
            const Grad& g = grads[size_t(i)];
            if (std::fabs(offset(g.a)) > window) continue;
            c += g.c;
            s += g.s;
          }
        }
      }
      if (c == 0 && s == 0) break;
      angle = 0.5 * std::atan2(s, c) * 180.0 / CV_PI;
    }
    angle = std::fmod(angle + 360.0, 180.0);
    if (angle > 90.0) angle -= 180.0;  // (-90, 90]: the way up closer to upright
    if (!autoOrient && std::fabs(angle) > 10.0) angle = 0;
    out.push_back(angle);
  }
  return out;
}

// The region turned by angle degrees (the axis at that angle becomes horizontal), with
// the transform from region pixels to view pixels and back.
struct View {
  cv::Mat img;
  cv::Mat valid;  // 255 where the view shows region pixels (eroded); empty: all valid
  cv::Mat toView, toRegion;  // 2x3 CV_64F
  double angle = 0;
};

cv::Point2f MapPoint(const cv::Mat& t, cv::Point2f p) {
  return cv::Point2f(float(t.at<double>(0, 0) * p.x + t.at<double>(0, 1) * p.y + t.at<double>(0, 2)),
                     float(t.at<double>(1, 0) * p.x + t.at<double>(1, 1) * p.y + t.at<double>(1, 2)));
}

// fill: grey for the view outside the region (the region's median: a replicated border
// would draw streaks of noise that look like bars).
// scale: the view's pixels per region pixel (2 draws narrow bars with sub-pixel edges).
View MakeView(const cv::Mat& grey, double angle, uchar fill, int scale = 1) {
  View v;
  v.angle = angle;
  if (std::fabs(angle) < 0.05 && scale == 1) {
    v.img = grey;
    v.toView = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
    v.toRegion = v.toView.clone();
    return v;
  }
  const cv::Point2f c(float(grey.cols) / 2.f, float(grey.rows) / 2.f);
  cv::Mat m = cv::getRotationMatrix2D(c, angle, double(scale));
  const cv::Rect2f box =
      cv::RotatedRect(c, cv::Size2f(float(grey.cols * scale), float(grey.rows * scale)), float(angle)).boundingRect2f();
  m.at<double>(0, 2) += box.width / 2.0 - c.x;
  m.at<double>(1, 2) += box.height / 2.0 - c.y;
  const cv::Size size(int(std::ceil(box.width)), int(std::ceil(box.height)));
  cv::warpAffine(grey, v.img, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(fill));
  v.toView = m;
  cv::invertAffineTransform(m, v.toRegion);
  // The region's outline in the view, pulled in by two pixels.
  const float in = 2.f;
  const cv::Point2f corners[4] = {{in, in}, {float(grey.cols) - 1 - in, in},
                                  {float(grey.cols) - 1 - in, float(grey.rows) - 1 - in}, {in, float(grey.rows) - 1 - in}};
  std::vector<cv::Point> poly;
  for (const cv::Point2f& p : corners) {
    const cv::Point2f q = MapPoint(m, p);
    poly.emplace_back(int(std::lround(q.x)), int(std::lround(q.y)));
  }
  v.valid = cv::Mat::zeros(size, CV_8UC1);
  cv::fillConvexPoly(v.valid, poly, cv::Scalar(255));
  return v;
}

uchar MedianGrey(const cv::Mat& grey) {
  int hist[256] = {};
  for (int y = 0; y < grey.rows; ++y) {
    const uchar* p = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) ++hist[p[x]];
  }
  const long half = long(grey.total()) / 2;
  long acc = 0;
  for (int i = 0; i < 256; ++i) {
    acc += hist[i];
    if (acc > half) return uchar(i);
  }
  return 255;
}

// The image's noise as a standard deviation. At every pixel the smallest absolute second
// difference of four directions (horizontal, vertical, both diagonals) is taken: a
// straight edge at any angle leaves one direction nearly flat, so bars and their edges
// hardly count, while noise raises all four. The median of that, over the image, is about
// 0.57 times the noise's standard deviation (measured on Gaussian noise).
double NoiseSigma(const cv::Mat& img) {
  if (img.rows < 3 || img.cols < 3) return 0;
  int hist[1021] = {};
  long count = 0;
  for (int y = 1; y < img.rows - 1; ++y) {
    const uchar* a = img.ptr<uchar>(y - 1);
    const uchar* b = img.ptr<uchar>(y);
    const uchar* c = img.ptr<uchar>(y + 1);
    for (int x = 1; x < img.cols - 1; ++x) {
      const int c0 = 2 * b[x];
      const int d1 = std::abs(b[x - 1] + b[x + 1] - c0), d2 = std::abs(a[x] + c[x] - c0);
      const int d3 = std::abs(a[x - 1] + c[x + 1] - c0), d4 = std::abs(a[x + 1] + c[x - 1] - c0);
      ++hist[std::min(std::min(d1, d2), std::min(d3, d4))];
      ++count;
    }
  }
  long acc = 0;
  for (int i = 0; i < 1021; ++i) {
    acc += hist[i];
    if (2 * acc >= count) return i / 0.57;
  }
  return 0;
}


// Bars of one binarisation (255 = bar).
// blobs (optional) receives every blob of four pixels or more, bar-shaped or not, for
// the quiet-zone checks.
bool FindBars(const cv::Mat& binary, Bars& bars, Bars* blobs = nullptr) {
  bars.clear();
  if (blobs) blobs->clear();
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  if (n - 1 > kMaxBlobs) return false;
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
    if (blobs) blobs->push_back(b);
    if (h < 4 || float(h) < 1.2f * float(w) || w > binary.cols / 4) continue;
    bars.push_back(b);
  }
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.cx < b.cx; });
  return true;
}

struct GroupRules {
  float maxGapInWidths;  // widest space, in widths of the narrower neighbour
  int minBars;
  // Shortest bar that may join a group, as a share of the group's band height (and the
  // tallest, as the inverse share): the Intelligent Mail barcode's tracker-only bars are
  // a quarter of the full bars or less once their ends blur into the background.
  float minHeightShare = 0.2f;
};

GroupRules RulesFor(ZvOwnSymbology sym) {
  switch (sym) {
    case ZvOwnSymbology::BC412: return {7.5f, 10};
    case ZvOwnSymbology::PharmaStandard: return {5.f, 2};
    case ZvOwnSymbology::PharmaWideSpace: return {8.f, 2};
    case ZvOwnSymbology::PharmaComplementary: return {5.f, 2};
    case ZvOwnSymbology::Postnet: return {4.5f, 32};
    case ZvOwnSymbology::Planet: return {4.5f, 62};
    case ZvOwnSymbology::IntelligentMail: return {4.5f, 65, 0.1f};
  }
  return {5.f, 2};
}

// The centre of a bar's columns (one pixel wider on each side) over rows y0..y1, weighted by
// how far each pixel is from the grey halfway between the darkest and lightest columns;
// NaN when the bar does not stand out there.
float BandCentre(const cv::Mat& img, bool darkBars, const Bar& b, int y0, int y1) {
  const int x0 = std::max(0, int(b.x0) - 1), x1 = std::min(img.cols - 1, int(b.x1) + 1);
  y0 = std::max(0, y0);
  y1 = std::min(img.rows - 1, y1);
  if (y1 < y0 || x1 - x0 > 64) return std::nanf("");
  float prof[67];
  for (int x = x0; x <= x1; ++x) {
    int sum = 0;
    for (int y = y0; y <= y1; ++y) sum += img.at<uchar>(y, x);
    const float mean = float(sum) / float(y1 - y0 + 1);
    prof[x - x0] = darkBars ? 255.f - mean : mean;
  }
  const int n = x1 - x0 + 1;
  const float lo = *std::min_element(prof, prof + n), hi = *std::max_element(prof, prof + n);
  if (hi - lo < 10.f) return std::nanf("");
  const float mid = (lo + hi) / 2;
  double sw = 0, sx = 0;
  for (int i = 0; i < n; ++i) {
    const float w = prof[i] - mid;
    if (w <= 0) continue;
    sw += w;
    sx += w * (x0 + i);
  }
  return sw > 0 ? float(sx / sw) : std::nanf("");
}

// Sub-pixel bar centres: each bar's centre over the middle half of its height.
void RefineCentres(const cv::Mat& img, bool darkBars, Bars& bars) {
  for (Bar& b : bars) {
    const float c = BandCentre(img, darkBars, b, int(b.y0 + b.h / 4), int(b.y1 - b.h / 4));
    if (!std::isnan(c)) b.cx = c;
  }
}

// The tilt (degrees) the bars still show in the view: the median, over the taller bars,
// of the shift of each bar's centre between its upper and its lower part. The gradient
// estimate of the axis is pulled towards upright by the staircase edges of thin, sharp
// bars (by up to a quarter of the angle); over a tall symbol of narrow bars a tilt of a
// degree or two moves a bar's ends by more than its spaces, and neighbours merge.
// Returns NaN when fewer than five bars can be measured.
double ResidualTilt(const cv::Mat& img, bool darkBars, const Bars& bars) {
  std::vector<float> slopes;
  for (const Bar& b : bars) {
    if (b.h < 8 || b.h < 3 * b.w) continue;
    const int t0 = int(b.y0 + 0.1f * b.h), t1 = int(b.y0 + 0.4f * b.h);
    const int u0 = int(b.y1 - 0.4f * b.h), u1 = int(b.y1 - 0.1f * b.h);
    const float ct = BandCentre(img, darkBars, b, t0, t1), cb = BandCentre(img, darkBars, b, u0, u1);
    if (std::isnan(ct) || std::isnan(cb)) continue;
    slopes.push_back((cb - ct) / (0.5f * float(u0 + u1 - t0 - t1)));
  }
  if (slopes.size() < 5) return std::nan("");
  // The bars must agree: in noise their centres wander and the median means nothing.
  const float m = Median(slopes);
  std::vector<float> dev;
  for (float v : slopes) dev.push_back(std::fabs(v - m));
  if (Median(dev) > 0.02f) return std::nan("");
  return std::atan(double(m)) * 180.0 / CV_PI;
}

// Groups bars that follow each other within the allowed gap and share the group's band.
std::vector<Bars> GroupBars(const Bars& bars, const GroupRules& rules) {
  struct Open {
    Bars bars;
    float by0, by1;
  };
  std::vector<Open> open;
  std::vector<Bars> done;
  for (const Bar& b : bars) {
    int best = -1;
    float bestGap = 1e9f;
    for (size_t g = 0; g < open.size(); ++g) {
      const Bar& last = open[g].bars.back();
      const float gap = b.x0 - last.x1 - 1;
      const float allowed = rules.maxGapInWidths * std::max(1.5f, std::min(last.w, b.w));
      if (gap < -1.f || gap > allowed) continue;
      const float H = open[g].by1 - open[g].by0 + 1;
      if (b.y1 < open[g].by0 - 0.35f * H || b.y0 > open[g].by1 + 0.35f * H) continue;
      if (b.h < rules.minHeightShare * H || b.h * rules.minHeightShare > H) continue;
      if (gap < bestGap) {
        bestGap = gap;
        best = int(g);
      }
    }
    if (best >= 0) {
      open[size_t(best)].bars.push_back(b);
      open[size_t(best)].by0 = std::min(open[size_t(best)].by0, b.y0);
      open[size_t(best)].by1 = std::max(open[size_t(best)].by1, b.y1);
    } else {
      open.push_back({Bars{b}, b.y0, b.y1});
    }
    // Close groups that no later bar can reach (bars come in order of x).
    for (size_t g = 0; g < open.size();) {
      const Bar& last = open[g].bars.back();
      if (b.cx - last.x1 > rules.maxGapInWidths * std::max(1.5f, last.w) * 3 + 8) {
        if (int(open[g].bars.size()) >= rules.minBars) done.push_back(std::move(open[g].bars));
        open.erase(open.begin() + long(g));
      } else {
        ++g;
      }
    }
    if (open.size() > 400) return done;  // a noise field, not a symbol
  }
  for (Open& o : open)
    if (int(o.bars.size()) >= rules.minBars) done.push_back(std::move(o.bars));
  std::sort(done.begin(), done.end(), [](const Bars& a, const Bars& b) { return a.size() > b.size(); });
  return done;
}

// Text printed close to a Pharmacode symbol (an address line touching the bars' ends)
// joins the bars in every binarisation: the bars come out ragged and too tall, and the
// text stands in their quiet zones. Bars and text differ in height: the bars are the
// tallest marks of the region and end on common rows, every character is much shorter.
// The tall marks (every pixel on a vertical run of at least half the bars' height) give
// the bars' band: the rows where at least half as many tall pixels lie as on the fullest
// row, around it. The binary is split into its band (the bars, whole inside it) and the
// rest (the print beyond the bars' ends).
// Returns false when the region shows no marks tall enough to be Pharmacode bars.
bool SplitShortPrint(const cv::Mat& binary, cv::Mat& band, cv::Mat& rest) {
  // The longest vertical run of every column; the bars' height is the fourth longest
  // (a symbol has two bars of two columns at least).
  std::vector<int> runs(size_t(binary.cols), 0), cur(size_t(binary.cols), 0);
  for (int y = 0; y < binary.rows; ++y) {
    const uchar* row = binary.ptr<uchar>(y);
    for (int x = 0; x < binary.cols; ++x) {
      cur[size_t(x)] = row[x] ? cur[size_t(x)] + 1 : 0;
      runs[size_t(x)] = std::max(runs[size_t(x)], cur[size_t(x)]);
    }
  }
  if (runs.size() < 4) return false;
  std::nth_element(runs.begin(), runs.begin() + 3, runs.end(), std::greater<int>());
  const int H = runs[3];
  if (H < 2 * int(kPharmaMinHeight)) return false;
  cv::Mat tall;
  cv::morphologyEx(binary, tall, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, H / 2)));
  cv::Mat rows;
  cv::reduce(tall, rows, 1, cv::REDUCE_SUM, CV_32S);
  double most = 0;
  cv::Point at;
  cv::minMaxLoc(rows, nullptr, &most, nullptr, &at);
  if (most <= 0) return false;
  int top = at.y, bottom = at.y;
  while (top > 0 && 2.0 * rows.at<int>(top - 1) >= most) --top;
  while (bottom < rows.rows - 1 && 2.0 * rows.at<int>(bottom + 1) >= most) ++bottom;
  band = cv::Mat::zeros(binary.size(), binary.type());
  binary.rowRange(top, bottom + 1).copyTo(band.rowRange(top, bottom + 1));
  // Inside the band, what is not on a vertical run of a quarter of the bars' height (the
  // horizontal strokes of characters reaching into the bars' last rows, which would
  // join neighbouring bars) goes to the rest too.
  cv::morphologyEx(band, band, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, std::max(3, H / 4))));
  rest = binary & ~band;
  return true;
}

// The print blobs that stand off a group's band: shorter than half the bars, reaching
// beyond the bars' ends and at most a quarter of the bars' height into their rows (a
// character touching the bars' ends). A missing bar, or a piece of one, lies within the
// bars' rows and is never print; the quiet zones' column test (PharmaContrastOk) still
// sees a bar that only its end showed in the binary.
bool IsPrintOff(const Bar& b, float by0, float by1) {
  const float H = by1 - by0 + 1;
  return b.h < 0.5f * H && ((b.y1 > by1 && b.y0 >= by1 - H / 4) || (b.y0 < by0 && b.y1 <= by0 + H / 4));
}

// Pharmacode has no check character: a symbol missing bars at one end would still read
// as another value. Its quiet zones must therefore be clear of any other blob (bar-shaped
// or not, of a quarter of the smallest bar's area or more) over the symbol's band, for
// twice its widest centre distance on either side; nor may any other such blob lie
// among its bars.
// print: the short print split off the bars (SplitShortPrint), whose blobs count only when
// they are not print standing off the band.
bool QuietZonesClear(const Bars& group, const Bars& blobs, const Bars* print = nullptr) {
  float maxD = 0, by0 = group[0].y0, by1 = group[0].y1, minArea = 1e9f;
  for (size_t i = 1; i < group.size(); ++i) maxD = std::max(maxD, group[i].cx - group[i - 1].cx);
  for (const Bar& b : group) {
    by0 = std::min(by0, b.y0);
    by1 = std::max(by1, b.y1);
    minArea = std::min(minArea, b.w * b.h);
  }
  const float q = 2.f * maxD;
  const float left = group.front().x0 - q, right = group.back().x1 + q;
  // The band is taken one band height higher and lower: the bars found may be only one
  // track of a taller symbol.
  const float H = by1 - by0 + 1;
  if (print) {
    for (const Bar& b : *print) {
      if (b.y1 < by0 - H || b.y0 > by1 + H || b.x1 < left || b.x0 > right) continue;
      if (b.w * b.h < 0.25f * minArea || IsPrintOff(b, by0, by1)) continue;
      return false;
    }
  }
  by0 -= H;
  by1 += H;
  for (const Bar& b : blobs) {
    if (b.y1 < by0 || b.y0 > by1 || b.x1 < left || b.x0 > right) continue;
    if (b.w * b.h < 0.25f * minArea) continue;
    const bool member = std::any_of(group.begin(), group.end(), [&](const Bar& g) {
      return g.x0 == b.x0 && g.x1 == b.x1 && g.y0 == b.y0 && g.y1 == b.y1;
    });
    if (!member) return false;
  }
  return true;
}

// Pharmacode bars must also stand out from a calm quiet zone (over the band and one band
// height above and below): the mean grey of the bars' centre lines differs from the mean
// of the quiet zones by at least 40 grey levels and by five times the quiet zones' own
// deviation, and no column of the quiet zones may look like a faint bar. Noise blobs in a
// textured or noisy area, and pieces of a larger symbol, fail. Fainter bars (25 grey
// levels and 2.5 times the deviation) pass only when unsure is given: *unsure is then set,
// and the read needs a further confirmation.
// print: as for QuietZonesClear; the pixels of print standing off the band (and two pixels
// round it, its blurred edge) take no part in the quiet zones' statistics.
bool PharmaContrastOk(const cv::Mat& img, const Bars& group, const Bars* print = nullptr, bool* unsure = nullptr) {
  float by0 = group[0].y0, by1 = group[0].y1, maxD = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    by0 = std::min(by0, group[i].y0);
    by1 = std::max(by1, group[i].y1);
    if (i) maxD = std::max(maxD, group[i].cx - group[i - 1].cx);
  }
  const float H = by1 - by0 + 1;
  const int y0 = std::max(0, int(by0 - H)), y1 = std::min(img.rows - 1, int(by1 + H));
  if (y1 <= y0) return false;
  double barSum = 0;
  int barN = 0;
  for (const Bar& b : group) {
    const int x = std::clamp(int(std::lround(b.cx)), 0, img.cols - 1);
    for (int y = int(b.y0); y <= int(b.y1); ++y) {
      if (y < 0 || y >= img.rows) continue;
      barSum += img.at<uchar>(y, x);
      ++barN;
    }
  }
  const int q = std::max(4, int(2.f * maxD));
  const int lx0 = std::max(0, int(group.front().x0) - q), lx1 = int(group.front().x0) - 2;
  const int rx0 = int(group.back().x1) + 2, rx1 = std::min(img.cols - 1, int(group.back().x1) + q);
  std::vector<cv::Rect> printBoxes;
  if (print)
    for (const Bar& b : *print)
      if (IsPrintOff(b, by0, by1))
        printBoxes.emplace_back(int(b.x0) - 2, int(b.y0) - 2, int(b.x1 - b.x0) + 5, int(b.y1 - b.y0) + 5);
  auto inPrint = [&](int x, int y) {
    return std::any_of(printBoxes.begin(), printBoxes.end(), [&](const cv::Rect& r) { return r.contains({x, y}); });
  };
  double qs = 0, qss = 0;
  int qn = 0, qPrint = 0;
  for (int y = y0; y <= y1; ++y) {
    const uchar* row = img.ptr<uchar>(y);
    for (int pass = 0; pass < 2; ++pass) {
      for (int x = pass ? rx0 : lx0; x <= (pass ? rx1 : lx1); ++x) {
        if (!printBoxes.empty() && inPrint(x, y)) {
          ++qPrint;
          continue;
        }
        qs += row[x];
        qss += double(row[x]) * row[x];
        ++qn;
      }
    }
  }
  // Both quiet zones must lie (mostly) inside the region, and show paper beside the print.
  if (!barN || qn + qPrint < (y1 - y0 + 1) * q || qn < (y1 - y0 + 1) * q / 2) return false;
  const double qm = qs / qn, qsd = std::sqrt(std::max(0.0, qss / qn - qm * qm));
  const double contrast = std::fabs(qm - barSum / barN);
  const bool sure = contrast >= 40.0 && contrast >= 5.0 * qsd;
  if (!sure && (!unsure || contrast < 25.0 || contrast < 2.5 * qsd)) return false;
  if (unsure) *unsure = !sure;
  // No column of the quiet zones, averaged over the bars' own rows (which averages the
  // noise away), may look like a faint bar: a neighbouring bar that this binarisation
  // missed would make the bars found here only a piece of a larger symbol.
  const int r0 = std::max(0, int(by0)), r1 = std::min(img.rows - 1, int(by1));
  for (int pass = 0; pass < 2; ++pass) {
    const int c0 = pass ? rx0 : lx0, c1 = pass ? rx1 : lx1;
    for (int x = c0; x <= c1; ++x) {
      double sum = 0;
      for (int y = r0; y <= r1; ++y) sum += img.at<uchar>(y, x);
      if (std::fabs(sum / (r1 - r0 + 1) - qm) > 0.3 * contrast) return false;
    }
  }
  return true;
}

// One-track Pharmacode has no check character: a read from the blobs of one binarisation
// is confirmed by the grey levels. The bars' edges measured on the column profiles of the
// upper and of the lower part of their band (different rows of the view) must each decode
// to the same value.
bool PharmaOneTrackConfirmed(const cv::Mat& img, bool darkBars, const Bars& g, float space, const std::string& text) {
  std::vector<float> top, bottom;
  std::vector<cv::Vec2f> extents;
  for (const Bar& b : g) {
    top.push_back(b.y0);
    bottom.push_back(b.y1);
    extents.emplace_back(b.x0, b.x1);
  }
  const float by0 = Median(top), by1 = Median(bottom), H = by1 - by0 + 1, mid = 0.5f * (by0 + by1);
  for (int part = 0; part < 2; ++part) {
    const int y0 = int(std::lround(part ? mid + 0.05f * H : by0 + 0.15f * H));
    const int y1 = int(std::lround(part ? by1 - 0.15f * H : mid - 0.05f * H));
    std::vector<ZvPharma::MeasuredBar> m;
    if (!ZvPharma::MeasureBars(img, darkBars, y0, y1, extents, m)) return false;
    Bars measured = g;
    for (size_t i = 0; i < measured.size(); ++i) {
      measured[i].x0 = m[i].x0;
      measured[i].x1 = m[i].x1;
      measured[i].w = m[i].x1 - m[i].x0;
      measured[i].cx = 0.5f * (m[i].x0 + m[i].x1);
    }
    Decoded d;
    if (!DecodePharmaOneTrack(measured, space, d) || d.text != text) return false;
  }
  return true;
}

// One-track Pharmacode read from the grey levels around a group of blobs that did not read
// (noise blobs in its quiet zones, bars split or joined by a binarisation of a faint, noisy
// print): the bars found on the column profiles of the upper and of the lower part of the
// group's band (FindProfileBars, different rows of the view) must each decode, to the same
// value of three bars or more. x0, x1: the symbol's first and last column.
bool ReadPharmaOneTrackProfile(const cv::Mat& img, bool darkBars, const Bars& g, float space, Decoded& out, float& x0,
                               float& x1) {
  std::vector<float> top, bottom;
  for (const Bar& b : g) {
    top.push_back(b.y0);
    bottom.push_back(b.y1);
  }
  const float by0 = Median(top), by1 = Median(bottom), H = by1 - by0 + 1, mid = 0.5f * (by0 + by1);
  std::string text;
  for (int part = 0; part < 2; ++part) {
    const int y0 = int(std::lround(part ? mid + 0.05f * H : by0 + 0.15f * H));
    const int y1 = int(std::lround(part ? by1 - 0.15f * H : mid - 0.05f * H));
    // Every bar must reach over the band's rows (but the outermost, where print may touch).
    const cv::Vec2i reach(int(std::lround(by0 + 0.12f * H)), int(std::lround(by1 - 0.12f * H)));
    std::vector<ZvPharma::MeasuredBar> m;
    // Two runs of a profile are too easily found in print or texture: three bars at least
    // (the two-bar values read from their blobs only).
    if (!ZvPharma::FindProfileBars(img, darkBars, y0, y1, g.front().x0, g.back().x1, m, &reach) || m.size() < 3)
      return false;
    Bars measured;
    for (const ZvPharma::MeasuredBar& e : m) {
      Bar b;
      b.x0 = e.x0;
      b.x1 = e.x1;
      b.w = e.x1 - e.x0;
      b.cx = 0.5f * (e.x0 + e.x1);
      b.y0 = by0;
      b.y1 = by1;
      b.h = H;
      b.cy = mid;
      measured.push_back(b);
    }
    Decoded d;
    if (!DecodePharmaOneTrack(measured, space, d) || (part && d.text != text)) return false;
    text = d.text;
    if (!part) {
      x0 = measured.front().x0;
      x1 = measured.back().x1;
    }
  }
  out.text = text;
  out.checkOk = false;
  return true;
}

// A BC412 group is a whole symbol only when nothing bar-like stands in its quiet zones: a
// group split off a blurred symbol (its first characters merged into one blob) decodes as
// a shorter symbol of its own, and without the check character nothing else tells. The
// column profile over the middle of the bars' band, from 1.5 to 7 modules beyond each end
// bar (as far as the image shows), must stay at the paper's grey: on average within a
// fifth, and everywhere within half, of the bars' contrast. Paper and contrast are taken
// at each end on its own, from the symbol's last 15 modules there (the paper: the lightest
// tenth of its columns, its widest spaces; the contrast: its bars): light falling off
// along a long symbol darkens one end's paper by as much as a third of the contrast, which
// a level taken over the whole symbol would see as print, and columns beyond the symbol
// may lie outside the region (filled with a grey of its own) or hold print. Blurred bars
// beyond the end stand darker than the symbol's own widest spaces and still fail.
// column(x) gives the darkness of column x (0 <= x < cols) over the bars' band.
template <typename Column>
bool Bc412QuietZonesClearOn(const Bars& g, int cols, Column column) {
  const int nc = (int(g.size()) - 3) / 4;
  if (nc < 1) return false;
  const float X = (g.back().cx - g.front().cx) / float(12 * nc + 5);
  for (const int side : {-1, 1}) {
    const float end = side < 0 ? g.front().cx : g.back().cx;
    const float in = std::min(15 * X, g.back().cx - g.front().cx);
    const int e0 = std::max(0, int(std::lround(side < 0 ? end : end - in)));
    const int e1 = std::min(cols - 1, int(std::lround(side < 0 ? end + in : end)));
    std::vector<float> near;
    for (int x = e0; x <= e1; ++x) near.push_back(column(x));
    if (near.empty()) return false;
    std::nth_element(near.begin(), near.begin() + long(near.size() / 10), near.end());
    const float paper = near[near.size() / 10];
    std::vector<float> peaks;
    for (const Bar& b : g)
      if (std::fabs(b.cx - end) <= 15 * X) peaks.push_back(column(std::clamp(int(std::lround(b.cx)), 0, cols - 1)));
    const float contrast = Median(peaks) - paper;
    if (contrast <= 0) return false;
    const int a = int(std::lround(end + side * 1.5f * X)), b = int(std::lround(end + side * 7.f * X));
    const int lo = std::max(0, std::min(a, b)), hi = std::min(cols - 1, std::max(a, b));
    if (hi - lo + 1 < int(2 * X)) continue;  // the region ends there: nothing to see
    double sum = 0;
    float most = 0;
    for (int x = lo; x <= hi; ++x) {
      const float v = column(x) - paper;
      sum += v;
      most = std::max(most, v);
    }
    if (sum / (hi - lo + 1) > 0.2 * contrast || most > 0.5f * contrast) return false;
  }
  return true;
}

bool Bc412QuietZonesClear(const cv::Mat& img, const Bars& g, bool darkBars) {
  std::vector<float> top, bottom;
  for (const Bar& b : g) {
    top.push_back(b.y0);
    bottom.push_back(b.y1);
  }
  const float by0 = Median(top), by1 = Median(bottom), H = by1 - by0;
  const int y0 = std::max(0, int(by0 + 0.2f * H)), y1 = std::min(img.rows - 1, int(by1 - 0.2f * H));
  if (y1 < y0) return false;
  return Bc412QuietZonesClearOn(g, img.cols, [&](int x) {
    double sum = 0;
    for (int y = y0; y <= y1; ++y) sum += img.at<uchar>(y, x);
    const float mean = float(sum / (y1 - y0 + 1));
    return darkBars ? 255.f - mean : mean;
  });
}

// Bars of one module's width at the columns xs of a band's profile (a band has no bar
// outlines), for the symbol decoders and the quiet zones' test.
Bars PeakBars(const std::vector<float>& xs) {
  Bars bars;
  for (float x : xs) {
    Bar b;
    b.cx = x;
    b.x0 = x - 0.5f;
    b.x1 = x + 0.5f;
    b.w = 1;
    b.h = 10;
    b.y1 = 9;
    bars.push_back(b);
  }
  return bars;
}

// A BC412 symbol from a column profile of its band (darkness per column): the peaks that
// rise clearly above their valleys are the bars; they split into runs wherever two lie
// further apart than a symbol has them (six modules), and a run of a valid count decodes,
// either way round.
bool DecodeBc412Peaks(const std::vector<float>& p, int x0, int x1, bool checkChar, Decoded& out, bool& flipped,
                      Bars& bars) {
  x0 = std::max(1, x0 - 8);
  x1 = std::min(int(p.size()) - 2, x1 + 8);
  std::vector<float> xs, prom;
  for (const ZvPostal::ProfilePeak& k : ZvPostal::FindProfilePeaks(p, x0, x1)) {
    xs.push_back(k.x);
    prom.push_back(k.prominence);
  }
  if (xs.size() < 19) return false;
  std::vector<float> sorted = prom;
  std::sort(sorted.begin(), sorted.end(), std::greater<float>());
  const float ref = sorted[std::min(sorted.size() - 1, size_t(9))];  // a real bar's: a symbol has 19 or more
  if (ref <= 0) return false;
  std::vector<float> kept;
  for (size_t k = 0; k < xs.size(); ++k)
    if (prom[k] >= 0.3f * ref) kept.push_back(xs[k]);
  if (kept.size() < 19) return false;
  std::vector<float> gaps;
  for (size_t i = 1; i < kept.size(); ++i) gaps.push_back(kept[i] - kept[i - 1]);
  std::vector<float> g2 = gaps;
  std::nth_element(g2.begin(), g2.begin() + long(g2.size() / 5), g2.end());
  const float X = g2[g2.size() / 5] / 2;  // the closest bars stand two modules apart
  if (X < 1.2f) return false;
  std::vector<std::vector<float>> runs{{kept[0]}};
  for (size_t i = 1; i < kept.size(); ++i) {
    if (gaps[i - 1] > 7.2f * X) runs.emplace_back();
    runs.back().push_back(kept[i]);
  }
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::vector<float>& run : runs) {
    if (run.size() < 19) break;
    const Bars synth = PeakBars(run);
    if (DecodeBc412(synth, checkChar, out)) {
      flipped = false;
    } else if (DecodeBc412(Rotated180(synth), checkChar, out)) {
      flipped = true;
    } else {
      continue;
    }
    bars = synth;
    return true;
  }
  return false;
}


// A BC412 symbol by the module grid (Bc412Reader.h) from the column profile of a group's
// band across the whole view: the group found the band, but binarisation may have merged
// or split the bars along it. The band follows the line of the group's bars' middles
// (perspective may slant it in the upright view: straight rows would leave the symbol
// part way along and show a shorter one) over the middle three fifths of their common
// height. The grid's samples over the band's even and over its odd rows must read the
// same characters, and the quiet zones must be clear on the band's profile; barsOut
// receives the symbol's bars (with the band's rows at the group) for the caller's tests.
bool DecodeBc412GroupGrid(const cv::Mat& img, const Bars& group, bool darkBars, bool checkChar, Decoded& out,
                          bool& flipped, Bars& barsOut, const std::function<bool()>& stop) {
  std::vector<float> top, bottom, xs, ms;
  for (const Bar& b : group) {
    top.push_back(b.y0);
    bottom.push_back(b.y1);
    xs.push_back(b.cx);
    ms.push_back(0.5f * (b.y0 + b.y1));
  }
  const float by0 = Median(top), by1 = Median(bottom), H = by1 - by0;
  if (H < 4) return false;
  float a = 0, slant = 0;
  ZvPostal::FitLine(xs, ms, a, slant);
  if (!std::isfinite(slant) || std::fabs(slant) > 0.3f) return false;
  const cv::Point2f centre(0.5f * (group.front().cx + group.back().cx), 0.5f * (by0 + by1));
  const int half = int(0.3f * H);
  std::vector<float> p(size_t(img.cols), 0.f);
  for (int x = 0; x < img.cols; ++x) {
    const int yc = int(std::lround(centre.y + slant * (float(x) - centre.x)));
    float sum = 0;
    for (int d = -half; d <= half; ++d) {
      const float v = img.at<uchar>(std::clamp(yc + d, 0, img.rows - 1), x);
      sum += darkBars ? 255.f - v : v;
    }
    p[size_t(x)] = sum / float(2 * half + 1);
  }
  auto rows = [&](const std::vector<float>& bars) {
    std::vector<std::vector<float>> r(2);
    if (!ZvBc412::RowProfiles(img, darkBars, centre, slant, bars, r[0], r[1])) r.clear();
    return r;
  };
  ZvBc412::GridRead gr;
  if (!ZvBc412::ReadGrid(p, 1, img.cols - 2, rows, gr, stop) || !Bc412Finish(gr.chars, checkChar, out)) return false;
  barsOut = PeakBars(gr.bars);
  if (!Bc412QuietZonesClearOn(barsOut, img.cols, [&](int x) { return p[size_t(x)]; })) return false;
  flipped = gr.flipped;
  for (Bar& b : barsOut) {
    b.y0 = by0 + slant * (b.cx - centre.x);
    b.y1 = by1 + slant * (b.cx - centre.x);
    b.h = H;
  }
  return true;
}

// Whether a group that did not decode is worth a grid read (DecodeBc412GroupGrid): most of
// its bars (BC412's bars all stand equally tall) share the median height, and no group of
// this polarity on about the same rows of the view has been tried (tried: polarity, middle
// row and height of the groups tried; the group is added).
bool Bc412GridWorthTrying(const Bars& g, bool darkBars, std::vector<cv::Vec3f>& tried) {
  std::vector<float> hs, top, bottom;
  for (const Bar& b : g) {
    hs.push_back(b.h);
    top.push_back(b.y0);
    bottom.push_back(b.y1);
  }
  const float hm = Median(hs);
  const long even = std::count_if(hs.begin(), hs.end(), [&](float h) { return h >= 0.75f * hm && h <= 1.3f * hm; });
  if (10 * even < 7 * long(hs.size())) return false;
  const float y0 = Median(top), y1 = Median(bottom), mid = 0.5f * (y0 + y1), H = y1 - y0;
  for (const cv::Vec3f& t : tried)
    if ((t[0] > 0) == darkBars && std::fabs(t[1] - mid) < 0.25f * H && std::fabs(t[2] - H) < 0.25f * H) return false;
  tried.emplace_back(darkBars ? 1.f : 0.f, mid, H);
  return true;
}

bool DecodeGroup(ZvOwnSymbology sym, const Bars& bars, const Bars& all, const cv::Mat& img, bool checkChar,
                 bool bothDirections, float scale, Decoded& out, bool& flipped, const Bars* print = nullptr,
                 bool* pharmaUnsure = nullptr) {
  flipped = false;
  if (sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet) {
    // The base line tells the reading direction; the decoder turns the bars itself.
    return DecodePostnetPlanet(bars, sym == ZvOwnSymbology::Planet, out, &flipped);
  }
  auto once = [&](const Bars& b) {
    switch (sym) {
      case ZvOwnSymbology::BC412: return DecodeBc412(b, checkChar, out);
      case ZvOwnSymbology::PharmaStandard: return DecodePharmaOneTrack(b, 2.f, out);
      case ZvOwnSymbology::PharmaWideSpace: return DecodePharmaOneTrack(b, 4.f, out);
      case ZvOwnSymbology::PharmaComplementary: return DecodePharmaTwoTrack(b, scale, out);
      case ZvOwnSymbology::IntelligentMail: return DecodeImb(b, out);
      case ZvOwnSymbology::Postnet:
      case ZvOwnSymbology::Planet: break;
    }
    return false;
  };
  if (!bothDirections)
    return QuietZonesClear(bars, all, print) && PharmaContrastOk(img, bars, print, pharmaUnsure) && once(bars);
  if (once(bars)) return true;
  if (once(Rotated180(bars))) {
    flipped = true;
    return true;
  }
  return false;
}

}  // namespace

bool DecodeOwnLinear(ZvOwnSymbology sym, const cv::Mat& grey8, bool autoOrient, bool checkChar, ZvLinearRead& out,
                     double timeoutMs) {
  out = ZvLinearRead();
  const auto started = std::chrono::steady_clock::now();
  auto timedOut = [&] {
    return timeoutMs > 0 &&
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() > timeoutMs;
  };
  if (grey8.empty() || grey8.type() != CV_8UC1 || grey8.cols < 8 || grey8.rows < 8) return false;
  // Pharmacode reads the same turned by 180 degrees, only with another value: its
  // reading direction is the one closer to upright.
  const bool pharma = sym == ZvOwnSymbology::PharmaStandard || sym == ZvOwnSymbology::PharmaWideSpace ||
                      sym == ZvOwnSymbology::PharmaComplementary;
  const bool onePharma = sym == ZvOwnSymbology::PharmaStandard || sym == ZvOwnSymbology::PharmaWideSpace;
  // A region of pure noise (or texture finer than any bar) holds no readable symbol.
  const double noise = NoiseSigma(grey8);
  if (noise > 35.0) return false;
  const std::vector<double> angles = EstimateAxisAngles(grey8, autoOrient);
  const GroupRules rules = RulesFor(sym);
  // The adaptive attempts use an offset above the image's noise so that a noisy
  // background gives no blobs.
  const int offset = std::clamp(int(std::lround(3.5 * noise)), 8, 60);
  const uchar fill = MedianGrey(grey8);
  // Narrow bars of the height-coded symbologies lose their short bars (a tracker of two
  // pixels) and their narrow spaces to the pixel grid of the turned view: when nothing is
  // read at the region's own resolution, the views are drawn again at twice it.
  const bool heightCoded = sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet ||
                           sym == ZvOwnSymbology::IntelligentMail || sym == ZvOwnSymbology::PharmaComplementary;
  const bool postal = sym == ZvOwnSymbology::Postnet || sym == ZvOwnSymbology::Planet ||
                      sym == ZvOwnSymbology::IntelligentMail;
  const ZvPostal::Kind postalKind = sym == ZvOwnSymbology::Postnet  ? ZvPostal::Kind::Postnet
                                    : sym == ZvOwnSymbology::Planet ? ZvPostal::Kind::Planet
                                                                    : ZvPostal::Kind::IntelligentMail;
  const int maxScale = heightCoded && grey8.total() <= 1'000'000 ? 2 : 1;
  // Per orientation: the angle after straightening, and the most bars either polarity
  // showed at the region's resolution (the finer views only retry what showed bars).
  std::vector<double> straight(angles.begin(), angles.end());
  std::vector<std::array<size_t, 2>> barsSeen(angles.size(), {0, 0});
  // Texts read once so far, each waiting for a second, independent read.
  std::vector<std::string> seen;
  for (int scale = 1; scale <= maxScale; ++scale) {
    for (size_t ai = 0; ai < angles.size(); ++ai) {
      // A view that was straightened and did not read is tried once more as the axis
      // estimate found it (a misjudged tilt must not lose a symbol that read before).
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && (scale > 1 || straight[ai] == angles[ai])) break;
        View view = MakeView(grey8, pass ? angles[ai] : straight[ai], fill, scale);
        // Places of this view where Pharmacode was read from the grey levels.
        std::vector<std::pair<cv::Rect, bool>> pharmaSeeds;  // with the bars' polarity
        // The bands of this view a BC412 grid read has been tried on (polarity, middle row,
        // height): the groups of another binarisation mostly give the same band again.
        std::vector<cv::Vec3f> gridTried;
        // Only the height-coded symbologies are straightened: their tall, narrow bars merge
        // under a residual tilt, while BC412 and one-track Pharmacode read as well without
        // it (and one-track Pharmacode has no check to catch a misjudged view).
        bool straightened = pass == 1 || scale > 1 || !heightCoded;
        // BC412 is also read from its band's column profile, once the global and the wide
        // adaptive binarisations (which read sharp symbols quickly) have not: the peaks of
        // the upper and of the lower half of the band (different rows) must give the same
        // symbol, with clear quiet zones on the whole band's profile.
        auto readBc412Bands = [&]() {
          for (const ZvPostal::BandProfile& b : ZvPostal::FindBandProfiles(view.img, view.valid, timedOut)) {
            if (timedOut()) return false;
            Decoded du, dl;
            bool fu = false, fl = false;
            Bars bu, bl;
            if (!DecodeBc412Peaks(b.upper, b.x0, b.x1, checkChar, du, fu, bu) ||
                !DecodeBc412Peaks(b.lower, b.x0, b.x1, checkChar, dl, fl, bl) || du.text != dl.text || fu != fl) {
              // Where blur merged bars into one peak (or noise added one), the module grid
              // fitted to the band's peaks reads the characters: sampled on it, the bars'
              // even rows and their odd rows (different pixels) must each read the same
              // characters on their own.
              if (timedOut()) return false;
              ZvBc412::GridRead gr;
              auto rows = [&](const std::vector<float>& bars) {
                std::vector<std::vector<float>> r(2);
                if (!ZvBc412::RowProfiles(view.img, b.darkBars, b.centre, b.slant, bars, r[0], r[1])) r.clear();
                return r;
              };
              if (!ZvBc412::ReadGrid(b.whole, b.x0, b.x1, rows, gr, timedOut) || !Bc412Finish(gr.chars, checkChar, du))
                continue;
              // The band's edges end with the symbol: a read that leaves much of the band
              // out is a part of the symbol whose rest the band's profile lost.
              const float X = gr.pitch;
              if (gr.bars.front() > float(b.x0) + 8 * X || gr.bars.back() < float(b.x1) - 8 * X) continue;
              fu = gr.flipped;
              bu = PeakBars(gr.bars);
            }
            // The quiet zones on the whole band: a half of it may have left the symbol
            // part way along (perspective) and see clear zones after a part of it.
            if (!Bc412QuietZonesClearOn(bu, int(b.whole.size()), [&](int x) { return b.whole[size_t(x)]; }))
              continue;
            const float X = (bu.back().cx - bu.front().cx) / float(12 * ((int(bu.size()) - 3) / 4) + 5);
            auto at = [&](float x) { return cv::Point2f(x, b.centre.y + b.slant * (x - b.centre.x)); };
            cv::Point2f a = at(bu.front().cx - 0.5f * X), e = at(bu.back().cx + 0.5f * X);
            if (fu) std::swap(a, e);
            out = ZvLinearRead();
            out.text = du.text;
            out.checkOk = du.checkOk;
            out.start = MapPoint(view.toRegion, a);
            out.end = MapPoint(view.toRegion, e);
            return true;
          }
          return false;
        };
        // The postal codes are first read from the view's grey profile, which survives the
        // blur that merges their bars in every binarisation.
        if (postal && scale == 1 && pass == 0) {
          if (timedOut()) return false;
          ZvPostal::ProfileRead pr;
          if (ZvPostal::ReadProfile(postalKind, view.img, view.valid, pr, timedOut)) {
            ZvLinearRead read;
            read.text = pr.text;
            read.checkOk = true;
            read.start = MapPoint(view.toRegion, pr.start);
            read.end = MapPoint(view.toRegion, pr.end);
            if (pr.confirmed || std::find(seen.begin(), seen.end(), read.text) != seen.end()) {
              out = read;
              return true;
            }
            seen.push_back(read.text);
          }
        }
        for (int attempt = 0; attempt < 6; ++attempt) {
          if (timedOut()) return false;
          if (sym == ZvOwnSymbology::BC412 && scale == 1 && pass == 0 && attempt == 4 && readBc412Bands()) return true;
          const bool darkBars = attempt % 2 == 0;
          if (scale > 1 && 4 * barsSeen[ai][darkBars ? 0 : 1] < size_t(std::max(16, 3 * rules.minBars))) continue;
          cv::Mat binary;
          if (attempt < 2) {
            cv::threshold(view.img, binary, 0, 255,
                          (darkBars ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
          } else {
            // A wide block first (large symbols, wide bars), then a narrow one (small, blurred
            // symbols whose narrow spaces only show against their close neighbourhood).
            const int block =
                attempt < 4 ? std::max(15, (std::min(view.img.cols, view.img.rows) / 8) | 1) : (11 * scale) | 1;
            cv::adaptiveThreshold(view.img, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                                  darkBars ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY, block,
                                  darkBars ? offset : -offset);
          }
          // Nothing at or beyond the edge of the turned region is a bar.
          if (!view.valid.empty()) binary &= view.valid;
          Bars bars, blobs;
          if (!FindBars(binary, bars, pharma ? &blobs : nullptr)) continue;
          if (!straightened && attempt < 2) {
            // Take out what tilt the bars still show, once per orientation, and binarise
            // the straightened view again.
            const double tilt = ResidualTilt(view.img, darkBars, bars);
            if (!std::isnan(tilt)) {
              straightened = true;
              if (std::fabs(tilt) > 0.3 && std::fabs(tilt) < 8.0) {
                straight[ai] -= tilt;
                view = MakeView(grey8, straight[ai], fill, scale);
                pharmaSeeds.clear();
                attempt = -1;
                continue;
              }
            }
          }
          if (scale == 1) {
            size_t& seen = barsSeen[ai][darkBars ? 0 : 1];
            seen = std::max(seen, bars.size());
          }
          RefineCentres(view.img, darkBars, bars);
          std::vector<Bars> groups = GroupBars(bars, rules);
          int tried = 0;
          for (const Bars& g : groups) {
            if (++tried > kMaxGroupsTried) break;
            Decoded d;
            bool flipped = false;
            // One-track Pharmacode blobs of low contrast need a confirmation; two-track ones are
            // left to the grey-level reading.
            bool unsure = false;
            const bool byBars =
                DecodeGroup(sym, g, blobs, view.img, checkChar, !pharma, float(scale), d, flipped, nullptr,
                            onePharma ? &unsure : nullptr);
            // The place of a group (its bars' outline, rows gy0..gy1), and whether the grey
            // levels were read at about that place already.
            auto pharmaSeed = [](const Bars& grp, float& gy0, float& gy1) {
              gy0 = grp.front().y0;
              gy1 = grp.front().y1;
              for (const Bar& b : grp) {
                gy0 = std::min(gy0, b.y0);
                gy1 = std::max(gy1, b.y1);
              }
              return cv::Rect(int(grp.front().x0), int(gy0), int(grp.back().x1 - grp.front().x0) + 1,
                              int(gy1 - gy0) + 1);
            };
            auto pharmaTried = [&](const cv::Rect& seed) {
              return std::any_of(pharmaSeeds.begin(), pharmaSeeds.end(), [&](const std::pair<cv::Rect, bool>& t) {
                const cv::Rect& r = t.first;
                return t.second == darkBars && (r & seed).area() > 0.7 * std::max(r.area(), seed.area());
              });
            };
            // One-track Pharmacode whose blobs did not read is read from the grey levels around
            // the group, once per place.
            if (!byBars && onePharma && !timedOut()) {
              float gy0 = 0, gy1 = 0;
              const cv::Rect seed = pharmaSeed(g, gy0, gy1);
              const bool tried = pharmaTried(seed);
              float x0 = 0, x1 = 0;
              if (!tried) {
                pharmaSeeds.emplace_back(seed, darkBars);
                if (ReadPharmaOneTrackProfile(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f, d,
                                              x0, x1)) {
                  const float my = 0.5f * (gy0 + gy1);
                  out = ZvLinearRead();
                  out.text = d.text;
                  out.start = MapPoint(view.toRegion, cv::Point2f(x0, my));
                  out.end = MapPoint(view.toRegion, cv::Point2f(x1, my));
                  return true;
                }
              }
            }
            // Two-track Pharmacode whose blobs did not read (blur joins full bars to the half
            // bars beside them) is read from the grey levels around the group, once per place.
            if (!byBars && sym == ZvOwnSymbology::PharmaComplementary && !timedOut()) {
              float gy0 = 0, gy1 = 0;
              const cv::Rect seed = pharmaSeed(g, gy0, gy1);
              const bool tried = pharmaTried(seed);
              ZvPharma::TwoTrackRead pr;
              if (!tried) {
                pharmaSeeds.emplace_back(seed, darkBars);
                if (ZvPharma::ReadTwoTrack(view.img, darkBars, seed, pr, timedOut)) {
                  out = ZvLinearRead();
                  out.text = pr.text;
                  out.start = MapPoint(view.toRegion, pr.start);
                  out.end = MapPoint(view.toRegion, pr.end);
                  return true;
                }
              }
            }
            Bars profileBars;
            // A grid read of the group's band (Bc412Reader.h) is confirmed by the band's
            // even and odd rows reading alike.
            bool byGrid = false;
            if (!byBars && !(sym == ZvOwnSymbology::BC412 &&
                             DecodeBc412Profile(view.img, g, darkBars, checkChar, d, flipped, &profileBars))) {
              if (sym != ZvOwnSymbology::BC412 || timedOut() || !Bc412GridWorthTrying(g, darkBars, gridTried) ||
                  !DecodeBc412GroupGrid(view.img, g, darkBars, checkChar, d, flipped, profileBars, timedOut))
                continue;
              byGrid = true;
            }
            if (sym == ZvOwnSymbology::BC412 && !Bc412QuietZonesClear(view.img, byBars ? g : profileBars, darkBars))
              continue;
            // BC412's bars read one by one and its column profile are two independent
            // measures of the same group: when both give the text, it is confirmed at once.
            bool confirmed = byGrid;
            if (byBars && sym == ZvOwnSymbology::BC412) {
              Decoded p;
              bool pf = false;
              confirmed = DecodeBc412Profile(view.img, g, darkBars, checkChar, p, pf) && p.text == d.text;
            }
            float my = 0;
            for (const Bar& b : g) my += (b.y0 + b.y1) / 2;
            my /= float(g.size());
            cv::Point2f a(g.front().x0, my), b(g.back().x1 + 1, my);
            if (byGrid) {
              const float X = (profileBars.back().cx - profileBars.front().cx) /
                              float(12 * ((int(profileBars.size()) - 3) / 4) + 5);
              a = cv::Point2f(profileBars.front().cx - 0.5f * X, 0.5f * (profileBars.front().y0 + profileBars.front().y1));
              b = cv::Point2f(profileBars.back().cx + 0.5f * X, 0.5f * (profileBars.back().y0 + profileBars.back().y1));
            }
            if (flipped) std::swap(a, b);
            ZvLinearRead read;
            read.text = d.text;
            read.checkOk = d.checkOk;
            read.start = MapPoint(view.toRegion, a);
            read.end = MapPoint(view.toRegion, b);
            // Pharmacode's strict structure, quiet zone and contrast tests stand in for the
            // check it lacks. Every other read must be seen again (in another binarisation
            // or view, by BC412's profile or by a postal code's profile reading) before it
            // counts: a blurred bar read wrongly can still fit a one-digit check, and an
            // Intelligent Mail bar repaired to fit its frame check can be the wrong bar.
            // One-track Pharmacode of low contrast must be confirmed by its grey levels first.
            if (onePharma && unsure && !PharmaOneTrackConfirmed(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f,
                                                      d.text))
              continue;
            if (confirmed || pharma ||
                std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t == read.text; })) {
              out = read;
              return true;
            }
            seen.push_back(read.text);
            break;  // the next binarisation gives the second opinion
          }
          // One-track Pharmacode with print touching its bars: the bars are taken from the
          // tall marks alone, and the short print split off them does not count against
          // the quiet zones as long as it stands off the bars' band.
          if (onePharma && !timedOut()) {
            cv::Mat tall, rest;
            Bars tallBars, tallBlobs, restBars, print;
            if (SplitShortPrint(binary, tall, rest) && FindBars(tall, tallBars, &tallBlobs) &&
                FindBars(rest, restBars, &print)) {
              RefineCentres(view.img, darkBars, tallBars);
              int triedSplit = 0;
              for (const Bars& g : GroupBars(tallBars, rules)) {
                if (++triedSplit > kMaxGroupsTried) break;
                Decoded d;
                bool flipped = false;
                bool unsure = false;
                if (!DecodeGroup(sym, g, tallBlobs, view.img, checkChar, false, float(scale), d, flipped, &print,
                                 &unsure) ||
                    (unsure && !PharmaOneTrackConfirmed(view.img, darkBars, g, sym == ZvOwnSymbology::PharmaWideSpace ? 4.f : 2.f,
                                             d.text)))
                  continue;
                float my = 0;
                for (const Bar& b : g) my += (b.y0 + b.y1) / 2;
                my /= float(g.size());
                out = ZvLinearRead();
                out.text = d.text;
                out.checkOk = d.checkOk;
                out.start = MapPoint(view.toRegion, cv::Point2f(g.front().x0, my));
                out.end = MapPoint(view.toRegion, cv::Point2f(g.back().x1 + 1, my));
                return true;
              }
            }
          }
        }
        // A faint, noisy two-track print leaves no bar-shaped blobs in any binarisation: the
        // grey-level reading is seeded by the view's band of densest vertical edges.
        if (sym == ZvOwnSymbology::PharmaComplementary && scale == 1 && !timedOut()) {
          const cv::Rect band = ZvPharma::FindEdgeBand(view.img, view.valid);
          for (const bool darkBars : {true, false}) {
            ZvPharma::TwoTrackRead pr;
            if (band.area() > 0 && ZvPharma::ReadTwoTrack(view.img, darkBars, band, pr, timedOut)) {
              out = ZvLinearRead();
              out.text = pr.text;
              out.start = MapPoint(view.toRegion, pr.start);
              out.end = MapPoint(view.toRegion, pr.end);
              return true;
            }
          }
        }
      }
    }
  }
  return false;
}

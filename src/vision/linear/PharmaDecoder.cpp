#include "PharmaDecoder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "PharmaReader.h"
#include "PostalProfile.h"

namespace ZvLinear {

namespace {

using ZvPostal::Median;

// Pharmacode bars are tall, solid rectangles; smaller blobs are noise or print.
constexpr float kPharmaMinHeight = 12.f;

// An upright solid bar: its bounding box is hardly wider than its mean width (a ragged
// or slanted blob is much wider).
bool Solid(const Bar& b) { return (b.x1 - b.x0 + 1) - b.w <= 2.f + 0.3f * b.w; }

// The print blobs that stand off a group's band: shorter than half the bars, reaching
// beyond the bars' ends and at most a quarter of the bars' height into their rows (a
// character touching the bars' ends). A missing bar, or a piece of one, lies within the
// bars' rows and is never print; the quiet zones' column test (PharmaContrastOk) still
// sees a bar that only its end showed in the binary.
bool IsPrintOff(const Bar& b, float by0, float by1) {
  const float H = by1 - by0 + 1;
  return b.h < 0.5f * H && ((b.y1 > by1 && b.y0 >= by1 - H / 4) || (b.y0 < by0 && b.y1 <= by0 + H / 4));
}

// The bars' widths summed by class (narrow and wide, as the flags say).
struct WidthClasses {
  float narrowSum = 0, wideSum = 0;
  int narrow = 0, wide = 0;
  float NarrowMean() const { return narrowSum / float(narrow); }
  float WideMean() const { return wideSum / float(wide); }
};

WidthClasses SumWidthClasses(const Bars& bars, const std::vector<int>& wide) {
  WidthClasses c;
  for (size_t i = 0; i < bars.size(); ++i) {
    if (wide[i]) {
      c.wideSum += bars[i].w;
      ++c.wide;
    } else {
      c.narrowSum += bars[i].w;
      ++c.narrow;
    }
  }
  return c;
}

}  // namespace

// One-track Pharmacode: bars narrow (1 unit) or wide (3 units), read right to left, the
// i-th bar from the right worth 2^i when narrow and 2^(i+1) when wide. The space is 2
// units (standard) or about 4 units (wide space). Without a check character the
// structure is checked strictly: equal heights, two clean width classes, and every
// centre-to-centre distance agreeing with one unit size.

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
    for (int i = 0; i < n; ++i) wide[size_t(i)] = bars[size_t(i)].w > thr;
    const WidthClasses classes = SumWidthClasses(bars, wide);
    const float ratio = classes.WideMean() / classes.NarrowMean();
    if (ratio < 1.8f || ratio > 5.f) return false;
    for (int i = 0; i < n; ++i) {
      const float m = wide[size_t(i)] ? classes.WideMean() : classes.NarrowMean();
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
  const WidthClasses classes = SumWidthClasses(bars, wide);
  if (classes.narrow && classes.wide) {
    const float diff = (classes.WideMean() - classes.NarrowMean()) / X;
    if (diff < 1.6f || diff > 2.4f) return false;
  } else {
    // One width class: a clean width near the unit (narrow) or three units (wide). The
    // narrow window is wide: both one-track variants give the same value for it.
    const float wm = (classes.wide ? classes.WideMean() : classes.NarrowMean()) / X;
    if (classes.wide ? (wm < 2.8f || wm > 3.3f) : (wm < 0.55f || wm > 1.45f)) return false;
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
  std::string digits;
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
      if (b.h < 0.3f * H || b.h > 0.7f * H) return false;
      // A half bar ends near the middle line between the tracks.
      if (std::fabs((d == 2 ? b.y1 : b.y0) - mid) > 0.2f * H) return false;
    }
    digits += char('0' + d);
  }
  if (!ZvPharma::TwoTrackValue(digits, out.text)) return false;
  out.checkOk = false;
  return true;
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

// Pharmacode has no check character: a symbol missing bars at one end would still read
// as another value. Its quiet zones must therefore be clear of any other blob (bar-shaped
// or not, of a quarter of the smallest bar's area or more) over the symbol's band, for
// twice its widest centre distance on either side; nor may any other such blob lie
// among its bars.
// print: the short print split off the bars (SplitShortPrint), whose blobs count only when
// they are not print standing off the band.
bool PharmaQuietZonesClear(const Bars& group, const Bars& blobs, const Bars* print) {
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
bool PharmaContrastOk(const cv::Mat& img, const Bars& group, const Bars* print, bool* unsure) {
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

}  // namespace ZvLinear

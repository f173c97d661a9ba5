#include "Bc412Decoder.h"

#include <algorithm>
#include <cmath>

#include "Bc412Reader.h"
#include "PostalProfile.h"

namespace ZvLinear {

namespace {

using ZvPostal::Median;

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


}  // namespace

// BC412: a start bar, characters of 12 modules with four one-module bars each (the first
// at the character's start, the others at modules a < b < c with at least one space
// between bars and after the last), and a stop of two bars. The 35 possible patterns, in
// ascending order of (a, b, c), are the characters 0-9 and A-Z without O.

// The characters, their patterns and check values: Bc412Reader.h.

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
                        bool& flipped, Bars* barsOut) {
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
  ZvBc412::GridRead gr;
  if (!ZvBc412::ReadGrid(p, 1, img.cols - 2, ZvBc412::RowsConfirm(img, darkBars, centre, slant), gr, stop) || !Bc412Finish(gr.chars, checkChar, out)) return false;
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

bool ReadBc412Bands(const View& view, bool checkChar, const std::function<bool()>& stop, ZvLinearRead& out) {
  auto stopped = [&] { return stop && stop(); };
  for (const ZvPostal::BandProfile& b : ZvPostal::FindBandProfiles(view.img, view.valid, stop)) {
    if (stopped()) return false;
    Decoded du, dl;
    bool fu = false, fl = false;
    Bars bu, bl;
    if (!DecodeBc412Peaks(b.upper, b.x0, b.x1, checkChar, du, fu, bu) ||
        !DecodeBc412Peaks(b.lower, b.x0, b.x1, checkChar, dl, fl, bl) || du.text != dl.text || fu != fl) {
      // Where blur merged bars into one peak (or noise added one), the module grid
      // fitted to the band's peaks reads the characters: sampled on it, the bars'
      // even rows and their odd rows (different pixels) must each read the same
      // characters on their own.
      if (stopped()) return false;
      ZvBc412::GridRead gr;
      if (!ZvBc412::ReadGrid(b.whole, b.x0, b.x1, ZvBc412::RowsConfirm(view.img, b.darkBars, b.centre, b.slant), gr,
                             stop) || !Bc412Finish(gr.chars, checkChar, du))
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
}

}  // namespace ZvLinear

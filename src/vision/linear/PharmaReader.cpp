#include "PharmaReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "PostalProfile.h"

namespace ZvPharma {

namespace {

using ZvPostal::Median;

// Linear interpolation of row y of a CV_32F image at column x (clamped to the image).
float At(const cv::Mat& img, float x, int y) {
  x = std::clamp(x, 0.f, float(img.cols) - 1.001f);
  y = std::clamp(y, 0, img.rows - 1);
  const int x0 = int(x);
  const float f = x - float(x0);
  const float* r = img.ptr<float>(y);
  return (1.f - f) * r[x0] + f * r[std::min(x0 + 1, img.cols - 1)];
}

// The symbol's three lines in the window: top, middle (between the tracks) and bottom,
// each row = offset + slope * column.
struct Lines {
  float top = 0, slope = 0, h = 0;  // h: one track's height
  float Top(float x) const { return top + slope * x; }
  float Mid(float x) const { return Top(x) + h; }
  float Bottom(float x) const { return Top(x) + 2 * h; }
};

// Mean darkness over rows y0..y1 (clamped, at least one row) at column x.
float RowsMean(const cv::Mat& d, float x, float y0, float y1) {
  const int a = std::clamp(int(std::lround(y0)), 0, d.rows - 1), b = std::clamp(int(std::lround(y1)), 0, d.rows - 1);
  double s = 0;
  for (int y = std::min(a, b); y <= std::max(a, b); ++y) s += At(d, x, y);
  return float(s / (std::abs(b - a) + 1));
}

// The bars: the chain of clear peaks at a steady pitch (which perspective lets change
// slowly) through the middle of columns a..b. Every next bar must be a peak within 0.3
// pitch of where the pitch puts it: the chain ends at the first place without one.
std::vector<float> ChainBars(const std::vector<float>& profile, float a, float b) {
  // Smoothed a little: noise must not split one bar's peak in two.
  std::vector<float> p(profile);
  for (size_t i = 1; i + 1 < p.size(); ++i) p[i] = 0.25f * (profile[i - 1] + 2 * profile[i] + profile[i + 1]);
  ZvPostal::ChainRules rules;
  rules.referenceRank = 3;
  rules.reach = 0.3f;
  rules.pitchGaps = 4;
  rules.fitLine = false;
  rules.maxPlaces = 21;
  return ZvPostal::ChainBars(ZvPostal::FindProfilePeaks(p, 0, int(p.size()) - 1), a, b, 0.f, float(p.size() - 1), rules);
}

// A bar's top and bottom in column x: where its column, from its darkest row within
// rows r0..r1, falls to half its contrast against the paper (the lighter of the window's
// first and last rows, so that print beside the symbol does not count as paper).
bool BarEnds(const cv::Mat& d, float x, float r0, float r1, float& top, float& bottom) {
  const int n = d.rows;
  std::vector<float> v(static_cast<size_t>(n)), s(static_cast<size_t>(n));
  for (int y = 0; y < n; ++y) v[size_t(y)] = At(d, x, y);
  for (int y = 0; y < n; ++y)
    s[size_t(y)] = 0.25f * (v[size_t(std::max(0, y - 1))] + 2 * v[size_t(y)] + v[size_t(std::min(n - 1, y + 1))]);
  const float paper = std::min(0.5f * (v[0] + v[1]), 0.5f * (v[size_t(n - 1)] + v[size_t(n - 2)]));
  const int a = std::clamp(int(std::floor(r0)), 1, n - 2), b = std::clamp(int(std::ceil(r1)), 1, n - 2);
  if (b < a) return false;
  int pk = a;
  for (int y = a; y <= b; ++y)
    if (s[size_t(y)] > s[size_t(pk)]) pk = y;
  const float contrast = s[size_t(pk)] - paper;
  if (contrast < 8.f) return false;
  const float half = paper + 0.5f * contrast;
  // A column dark to the window's edge (print running on) ends there.
  top = 0;
  bottom = float(n - 1);
  for (int y = pk; y > 0; --y)
    if (s[size_t(y - 1)] < half) {
      top = float(y - 1) + (half - s[size_t(y - 1)]) / (s[size_t(y)] - s[size_t(y - 1)]);
      break;
    }
  for (int y = pk; y + 1 < n; ++y)
    if (s[size_t(y + 1)] < half) {
      bottom = float(y) + (s[size_t(y)] - half) / (s[size_t(y)] - s[size_t(y + 1)]);
      break;
    }
  return true;
}

// The lines that fit the bars' ends best: tops on the top or the middle line, bottoms on
// the middle or the bottom line (or clearly beyond either outer line: print touching the
// symbol carries an end on). The slope comes first from the ends, then from the ends
// that fit; the top line and the track height are searched.
bool FitLines(const std::vector<float>& xs, const std::vector<float>& tops, const std::vector<float>& bottoms,
              Lines& out) {
  const size_t n = xs.size();
  // The symbol's whole height is at most the span of the ends (more with print on them).
  const float span = *std::max_element(bottoms.begin(), bottoms.end()) - *std::min_element(tops.begin(), tops.end());
  if (span < 6.f) return false;
  float slope = 0;
  float bestCost = 0;
  for (int iter = 0; iter < 2; ++iter) {
    bool found = false;
    for (size_t t = 0; t < n; ++t) {
      const float top = tops[t] - slope * xs[t];
      for (float h = 2.5f; h <= 0.6f * span; h += 0.25f) {
        Lines l{top, slope, h};
        float cost = 0;
        const float cap = 0.5f * h;
        for (size_t i = 0; i < n; ++i) {
          const float dt = std::min(std::fabs(tops[i] - l.Top(xs[i])), std::fabs(tops[i] - l.Mid(xs[i])));
          const float db = std::min(std::fabs(bottoms[i] - l.Mid(xs[i])), std::fabs(bottoms[i] - l.Bottom(xs[i])));
          const bool above = tops[i] < l.Top(xs[i]) - cap, below = bottoms[i] > l.Bottom(xs[i]) + cap;
          cost += above ? 0.3f * cap : std::min(dt, cap);
          cost += below ? 0.3f * cap : std::min(db, cap);
        }
        cost /= h;  // in tracks: a larger h must not win by its wider tolerance alone
        if (!found || cost < bestCost) {
          found = true;
          bestCost = cost;
          out = l;
        }
      }
    }
    if (!found) return false;
    // The common slope of the ends that fit their lines.
    std::vector<std::pair<float, float>> pts;  // column, row less its line's offset
    for (size_t i = 0; i < n; ++i) {
      for (const bool isTop : {true, false}) {
        const float y = isTop ? tops[i] : bottoms[i];
        const float base = y - out.slope * xs[i] - out.top;
        const float k = std::round(base / out.h);  // 0, 1 or 2 tracks below the top line
        if (k < 0 || k > 2 || std::fabs(base - k * out.h) > 0.25f * out.h) continue;
        pts.emplace_back(xs[i], y - k * out.h);
      }
    }
    if (pts.size() < 3) return false;
    std::vector<float> px, py;
    for (const auto& p : pts) {
      px.push_back(p.first);
      py.push_back(p.second);
    }
    float offset = 0;
    ZvPostal::FitLine(px, py, offset, slope);
  }
  return true;
}

// The digits of the bars from their ends (3 both tracks, 2 upper, 1 lower); empty when an
// end lies doubtfully between two lines or a bar is no two-track bar.
std::string DigitsFromEnds(const std::vector<float>& xs, const std::vector<float>& tops,
                           const std::vector<float>& bottoms, const Lines& l) {
  std::string digits;
  const float tol = 0.3f * l.h;
  for (size_t i = 0; i < xs.size(); ++i) {
    const float x = xs[i];
    int top = -1, bottom = -1;  // 0: outer line, 1: middle
    // Beyond an outer line there is no other line an end could belong to: print touching
    // the symbol carries ends on by any amount.
    if (tops[i] < l.Top(x) + tol)
      top = 0;
    else if (std::fabs(tops[i] - l.Mid(x)) < tol)
      top = 1;
    if (bottoms[i] > l.Bottom(x) - tol)
      bottom = 0;
    else if (std::fabs(bottoms[i] - l.Mid(x)) < tol)
      bottom = 1;
    if (top < 0 || bottom < 0 || (top == 1 && bottom == 1)) return {};
    digits += top == 0 && bottom == 0 ? '3' : top == 0 ? '2' : '1';
  }
  return digits;
}

// One sampling: the ends of every bar in the columns offset from the bars' centres, the
// lines fitted to them, and the bars' digits (empty when the ends do not give them).
// False when an end or the lines are not found.
bool ReadSampling(const cv::Mat& d, const std::vector<float>& xs, float offset, float r0, float r1, Lines& lines,
                  std::string& digits) {
  std::vector<float> tops, bottoms;
  for (float x : xs) {
    float t = 0, b = 0;
    if (!BarEnds(d, x + offset, r0, r1, t, b)) return false;
    tops.push_back(t);
    bottoms.push_back(b);
  }
  if (!FitLines(xs, tops, bottoms, lines)) return false;
  digits = DigitsFromEnds(xs, tops, bottoms, lines);
  return true;
}

// The tracks' mean darkness over their inner rows at column x.
void TrackMeans(const cv::Mat& d, const Lines& l, float x, float& upper, float& lower) {
  const float m = 0.3f * l.h;
  upper = RowsMean(d, x, l.Top(x) + m, l.Mid(x) - m);
  lower = RowsMean(d, x, l.Mid(x) + m, l.Bottom(x) - m);
}

// The paper in column x: the lighter of the rows just above and just below the symbol.
float Paper(const cv::Mat& d, const Lines& l, float x) {
  const float above = RowsMean(d, x, l.Top(x) - 0.9f * l.h, l.Top(x) - 0.5f * l.h);
  const float below = RowsMean(d, x, l.Bottom(x) + 0.5f * l.h, l.Bottom(x) + 0.9f * l.h);
  return std::min(above, below);
}

// Reads the symbol from the window's darkness d, its bars first looked for in columns
// sx0..sx1 over rows sy0..sy1; the reading line in the window's pixels.
bool ReadAround(const cv::Mat& d, float sx0, float sx1, float sy0, float sy1, TwoTrackRead& out,
                const std::function<bool()>& stop);

}  // namespace

bool TwoTrackValue(const std::string& digits, std::string& text) {
  // Bars of one height only cannot tell full bars from half bars.
  if (digits.find('1') == std::string::npos && digits.find('2') == std::string::npos) return false;
  long value = 0;
  for (const char c : digits) {
    if (c < '1' || c > '3' || value > 64570080) return false;
    value = value * 3 + (c - '0');
  }
  if (value < 4 || value > 64570080) return false;
  text = std::to_string(value);
  return true;
}

bool ReadTwoTrack(const cv::Mat& view, bool darkBars, const cv::Rect& seed, TwoTrackRead& out,
                  const std::function<bool()>& stop) {
  out = TwoTrackRead();
  if (view.empty() || view.type() != CV_8UC1 || seed.height < 6 || seed.width < 4) return false;
  auto stopped = [&] { return stop && stop(); };
  // The window: the view's whole width (the seed may be a few bars of the symbol) and
  // the seed's rows grown by twice its height (at least 10 rows) above and below: the
  // seed may be one track of the symbol, and paper must show beyond the symbol.
  const int H = std::max(seed.height, 10);
  const cv::Rect win = cv::Rect(0, seed.y - 2 * H, view.cols, seed.height + 4 * H) & cv::Rect(0, 0, view.cols, view.rows);
  if (win.width < 16 || win.height < 12) return false;
  cv::Mat d;
  view(win).convertTo(d, CV_32F);
  if (darkBars) d = 255.f - d;
  const float sx0 = float(seed.x - win.x), sx1 = float(seed.x + seed.width - 1 - win.x);
  const float top0 = float(seed.y - win.y), bottom0 = float(seed.y + seed.height - 1 - win.y);
  // Print joined to the bars makes the seed taller than the symbol: when its rows do not
  // read, its upper and its lower part are tried alone.
  const float third = (bottom0 - top0) / 3.f;
  for (const auto& [sy0, sy1] : {std::pair{top0, bottom0}, std::pair{top0, bottom0 - third}, std::pair{top0 + third, bottom0}}) {
    if (stopped()) return false;
    if (ReadAround(d, sx0, sx1, sy0, sy1, out, stop)) {
      out.start += cv::Point2f(float(win.x), float(win.y));
      out.end += cv::Point2f(float(win.x), float(win.y));
      return true;
    }
  }
  return false;
}

namespace {

bool ReadAround(const cv::Mat& d, float sx0, float sx1, float sy0, float sy1, TwoTrackRead& out,
                const std::function<bool()>& stop) {
  auto stopped = [&] { return stop && stop(); };
  // First pass: bars from the profile over the seed's rows, lines from their ends (which
  // print joined to the seed can still spoil: only the lines are kept).
  std::vector<float> p(size_t(d.cols), 0.f);
  for (int x = 0; x < d.cols; ++x) p[size_t(x)] = RowsMean(d, float(x), sy0, sy1);
  std::vector<float> xs = ChainBars(p, sx0, sx1);
  if (xs.size() < 2 || xs.size() > 16) return false;
  Lines lines;
  std::string digits;
  if (!ReadSampling(d, xs, 0.f, sy0, sy1, lines, digits)) return false;
  // Then twice: bars from the profile of the darker track (which leaves print beyond the
  // symbol out and shows each bar at its full contrast), their ends searched from inside
  // the tracks, and the lines fitted again.
  float mid = 0.5f * (xs.front() + xs.back()), band0 = 0, band1 = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (stopped()) return false;
    for (int x = 0; x < d.cols; ++x) {
      float u = 0, lo = 0;
      TrackMeans(d, lines, float(x), u, lo);
      p[size_t(x)] = std::max(u, lo);
    }
    xs = ChainBars(p, std::min(sx0, xs.front()), std::max(sx1, xs.back()));
    if (xs.size() < 2 || xs.size() > 16 || xs.front() > mid || xs.back() < mid) return false;
    mid = 0.5f * (xs.front() + xs.back());
    band0 = lines.Top(mid) + 0.2f * lines.h;
    band1 = lines.Bottom(mid) - 0.2f * lines.h;
    if (pass == 0 && !ReadSampling(d, xs, 0.f, band0, band1, lines, digits)) return false;
  }
  const float pitch = (xs.back() - xs.front()) / float(xs.size() - 1);
  // Samplings of the ends just left and just right of the bars' centres, and when one of
  // them gives no bars, at the centres: two must give the same bars and lines, and none
  // other bars.
  Lines la, lb;
  std::string da, db;
  int agreeing = 0;
  for (const float offset : {-0.12f, 0.12f, 0.f}) {
    if (agreeing == 2) break;
    Lines l;
    std::string digitsHere;
    if (!ReadSampling(d, xs, offset * pitch, band0, band1, l, digitsHere) || digitsHere.empty()) continue;
    if (agreeing == 0) {
      la = l;
      da = digitsHere;
    } else {
      lb = l;
      db = digitsHere;
    }
    ++agreeing;
    if (agreeing == 2 && da != db) return false;
  }
  if (agreeing < 2) return false;
  if (std::fabs(la.h - lb.h) > 0.15f * la.h || std::fabs(la.Top(mid) - lb.Top(mid)) > 0.15f * la.h) return false;
  if (stopped()) return false;

  // The track means, a measure of their own: each track clearly inked or clearly empty,
  // as the ends say.
  std::vector<float> contrast;
  for (size_t i = 0; i < xs.size(); ++i) {
    float u = 0, lo = 0;
    TrackMeans(d, la, xs[i], u, lo);
    const float paper = Paper(d, la, xs[i]);
    const float c = std::max(u, lo) - paper;
    if (c < 8.f) return false;
    const float ru = (u - paper) / c, rl = (lo - paper) / c;
    auto state = [](float r) { return r > 0.65f ? 1 : r < 0.35f ? 0 : -1; };
    const int su = state(ru), sl = state(rl);
    if (su < 0 || sl < 0) return false;
    const char digit = su && sl ? '3' : su ? '2' : '1';
    if (digit != da[i]) return false;
    contrast.push_back(c);
  }
  // Between two neighbours lies a space of one module: halfway between them each track
  // must dip clearly below the darker of the two (and stay at the paper where neither has
  // ink). A chain at twice the pitch (every other bar of a blurred symbol, whose
  // neighbours in one track merge) has a bar there instead.
  std::vector<std::array<float, 2>> tracks;
  for (size_t i = 0; i < xs.size(); ++i) {
    float u = 0, lo = 0;
    TrackMeans(d, la, xs[i], u, lo);
    const float paper = Paper(d, la, xs[i]);
    tracks.push_back({u - paper, lo - paper});
  }
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const float x = 0.5f * (xs[i] + xs[i + 1]);
    float u = 0, lo = 0;
    TrackMeans(d, la, x, u, lo);
    const float paper = Paper(d, la, x);
    const float c = std::min(contrast[i], contrast[i + 1]);
    for (int t = 0; t < 2; ++t) {
      const float here = (t ? lo : u) - paper, a = tracks[i][size_t(t)], b = tracks[i + 1][size_t(t)];
      if (std::max(a, b) >= 0.35f * c ? here > std::max(a, b) - 0.15f * c : here > 0.35f * c) return false;
    }
  }
  // Quiet zones: beyond the first and the last bar, from 0.75 to 2.5 pitches out, no
  // column of either track may look like a faint bar (a bar the chain missed).
  const float cm = Median(contrast);
  for (const int side : {-1, 1}) {
    const float end = side < 0 ? xs.front() : xs.back();
    const float a = end + float(side) * 0.75f * pitch, b = end + float(side) * 2.5f * pitch;
    if (std::min(a, b) < 0.f || std::max(a, b) > float(d.cols - 1)) return false;
    for (float x = std::min(a, b); x <= std::max(a, b); x += 0.5f) {
      float u = 0, lo = 0;
      TrackMeans(d, la, x, u, lo);
      if (std::max(u, lo) - Paper(d, la, x) > 0.3f * cm) return false;
    }
  }
  if (!TwoTrackValue(da, out.text)) return false;
  const float x0 = xs.front() - 0.25f * pitch, x1 = xs.back() + 0.25f * pitch;
  out.start = cv::Point2f(x0, la.Mid(x0));
  out.end = cv::Point2f(x1, la.Mid(x1));
  return true;
}

}  // namespace

cv::Rect FindEdgeBand(const cv::Mat& view, const cv::Mat& valid) {
  if (view.empty() || view.type() != CV_8UC1 || view.rows < 12 || view.cols < 16) return {};
  const int rows = view.rows, cols = view.cols;
  cv::Mat e(rows, cols, CV_32F, cv::Scalar(0));
  for (int y = 0; y < rows; ++y) {
    const uchar* r = view.ptr<uchar>(y);
    const uchar* m = valid.empty() ? nullptr : valid.ptr<uchar>(y);
    float* o = e.ptr<float>(y);
    for (int x = 1; x + 1 < cols; ++x)
      if (!m || (m[x - 1] && m[x + 1])) o[x] = float(std::abs(int(r[x + 1]) - int(r[x - 1])));
  }
  auto runAround = [](const std::vector<float>& v, float share, int& a, int& b) {
    std::vector<float> sorted(v);
    const float base = Median(sorted);
    const int peak = int(std::max_element(v.begin(), v.end()) - v.begin());
    const float top = v[size_t(peak)] - base;
    if (top <= 0) return false;
    a = b = peak;
    while (a > 0 && v[size_t(a - 1)] - base >= share * top) --a;
    while (b + 1 < int(v.size()) && v[size_t(b + 1)] - base >= share * top) ++b;
    return true;
  };
  std::vector<float> rowE(size_t(rows), 0.f), rs(size_t(rows), 0.f);
  for (int y = 0; y < rows; ++y) rowE[size_t(y)] = float(cv::sum(e.row(y))[0]);
  for (int y = 0; y < rows; ++y)
    rs[size_t(y)] = (rowE[size_t(std::max(0, y - 1))] + rowE[size_t(y)] + rowE[size_t(std::min(rows - 1, y + 1))]) / 3.f;
  int y0 = 0, y1 = 0;
  if (!runAround(rs, 0.4f, y0, y1) || y1 - y0 < 5) return {};
  std::vector<float> colE(size_t(cols), 0.f), cs(size_t(cols), 0.f);
  for (int y = y0; y <= y1; ++y) {
    const float* o = e.ptr<float>(y);
    for (int x = 0; x < cols; ++x) colE[size_t(x)] += o[x];
  }
  for (int x = 0; x < cols; ++x)
    for (int k = -4; k <= 4; ++k) cs[size_t(x)] += colE[size_t(std::clamp(x + k, 0, cols - 1))];
  int x0 = 0, x1 = 0;
  if (!runAround(cs, 0.3f, x0, x1) || x1 - x0 < 8) return {};
  return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

bool MeasureBars(const cv::Mat& view, bool darkBars, int y0, int y1, const std::vector<cv::Vec2f>& bars,
                 std::vector<MeasuredBar>& out) {
  out.clear();
  if (view.empty() || view.type() != CV_8UC1 || bars.size() < 2) return false;
  y0 = std::max(0, y0);
  y1 = std::min(view.rows - 1, y1);
  if (y1 < y0) return false;
  const float pitch = (bars.back()[0] + bars.back()[1] - bars.front()[0] - bars.front()[1]) / 2.f / float(bars.size() - 1);
  const int c0 = std::max(0, int(bars.front()[0] - 4.f * pitch)), c1 = std::min(view.cols - 1, int(bars.back()[1] + 4.f * pitch));
  if (c1 <= c0) return false;  // bars outside the view, or not left to right
  std::vector<float> p(size_t(c1 - c0 + 1), 0.f);
  for (int y = y0; y <= y1; ++y) {
    const uchar* r = view.ptr<uchar>(y);
    for (int x = c0; x <= c1; ++x) p[size_t(x - c0)] += darkBars ? 255.f - r[x] : float(r[x]);
  }
  for (float& v : p) v /= float(y1 - y0 + 1);
  // The paper: the lighter of the two quiet zones' mean profiles.
  float paper = 1e9f;
  for (const int side : {-1, 1}) {
    const float end = side < 0 ? bars.front()[0] : bars.back()[1];
    const int a = int(std::lround(end + float(side) * 1.5f * pitch)), b = int(std::lround(end + float(side) * 4.f * pitch));
    const int lo = std::max(c0, std::min(a, b)), hi = std::min(c1, std::max(a, b));
    if (hi - lo < 2) continue;
    double s = 0;
    for (int x = lo; x <= hi; ++x) s += p[size_t(x - c0)];
    paper = std::min(paper, float(s / (hi - lo + 1)));
  }
  if (paper > 1e8f) return false;
  // Each bar's darkest column; the edges lie at half the full contrast (the darkest bar's,
  // a wide bar's): a blurred narrow bar does not reach it fully, and half of its own
  // contrast would lie further out.
  std::vector<int> peaks;
  float full = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int a = std::max(c0 + 1, int(bars[i][0])), b = std::min(c1 - 1, int(std::ceil(bars[i][1])));
    if (b < a) return false;
    int pk = a;
    for (int x = a; x <= b; ++x)
      if (p[size_t(x - c0)] > p[size_t(pk - c0)]) pk = x;
    peaks.push_back(pk);
    full = std::max(full, p[size_t(pk - c0)] - paper);
  }
  if (full < 8.f) return false;
  const float half = paper + 0.5f * full;
  float prevEdge = -1e9f;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int pk = peaks[i];
    if (p[size_t(pk - c0)] < half + 0.1f * full) return false;  // a bar must clearly reach half
    MeasuredBar m;
    int x = pk;
    while (x > c0 && p[size_t(x - 1 - c0)] >= half) --x;
    if (x == c0) return false;
    m.x0 = float(x - 1) + (half - p[size_t(x - 1 - c0)]) / (p[size_t(x - c0)] - p[size_t(x - 1 - c0)]);
    x = pk;
    while (x < c1 && p[size_t(x + 1 - c0)] >= half) ++x;
    if (x == c1) return false;
    m.x1 = float(x) + (p[size_t(x - c0)] - half) / (p[size_t(x - c0)] - p[size_t(x + 1 - c0)]);
    // A bar that runs into its neighbour at half contrast is no bar of its own.
    if (m.x0 <= prevEdge || (i + 1 < bars.size() && m.x1 >= bars[i + 1][0] + 0.5f * (bars[i + 1][1] - bars[i + 1][0])))
      return false;
    prevEdge = m.x1;
    out.push_back(m);
  }
  return true;
}

bool FindProfileBars(const cv::Mat& view, bool darkBars, int y0, int y1, float sx0, float sx1,
                     std::vector<MeasuredBar>& out, const cv::Vec2i* reach) {
  out.clear();
  if (view.empty() || view.type() != CV_8UC1) return false;
  y0 = std::max(0, y0);
  y1 = std::min(view.rows - 1, y1);
  if (y1 - y0 < 2 || view.cols < 16) return false;
  const int n = view.cols;
  std::vector<float> p(size_t(n), 0.f);
  for (int y = y0; y <= y1; ++y) {
    const uchar* r = view.ptr<uchar>(y);
    for (int x = 0; x < n; ++x) p[size_t(x)] += darkBars ? 255.f - r[x] : float(r[x]);
  }
  for (float& v : p) v /= float(y1 - y0 + 1);
  // The paper and the bars' full darkness from the seed's surroundings.
  if (!(sx1 > sx0)) return false;
  const int a = std::clamp(int(sx0 - (sx1 - sx0)), 0, n - 1), b = std::clamp(int(sx1 + (sx1 - sx0)), 0, n - 1);
  std::vector<float> around(p.begin() + a, p.begin() + b + 1);
  std::sort(around.begin(), around.end());
  if (around.size() < 16) return false;
  const float paper = around[around.size() / 10], full = around[around.size() * 19 / 20] - paper;
  if (full < 15.f) return false;
  const float half = paper + 0.5f * full;
  // Runs above half, with their edges interpolated.
  std::vector<MeasuredBar> runs;
  for (int x = 1; x < n - 1; ++x) {
    if (p[size_t(x)] < half || p[size_t(x - 1)] >= half) continue;
    int e = x;
    while (e + 1 < n && p[size_t(e + 1)] >= half) ++e;
    if (e + 1 >= n) break;
    MeasuredBar m;
    m.x0 = float(x - 1) + (half - p[size_t(x - 1)]) / (p[size_t(x)] - p[size_t(x - 1)]);
    m.x1 = float(e) + (p[size_t(e)] - half) / (p[size_t(e)] - p[size_t(e + 1)]);
    runs.push_back(m);
    x = e;
  }
  // The runs through the seed, then outwards while the gaps stay like the seed's.
  std::vector<size_t> inner;
  for (size_t i = 0; i < runs.size(); ++i)
    if (0.5f * (runs[i].x0 + runs[i].x1) >= sx0 && 0.5f * (runs[i].x0 + runs[i].x1) <= sx1) inner.push_back(i);
  if (inner.size() < 2) return false;
  size_t first = inner.front(), last = inner.back();
  float widest = 0;
  for (size_t i = first; i < last; ++i) widest = std::max(widest, runs[i + 1].x0 - runs[i].x1);
  if (widest <= 0) return false;
  while (first > 0 && runs[first].x0 - runs[first - 1].x1 <= 1.6f * widest) --first;
  while (last + 1 < runs.size() && runs[last + 1].x0 - runs[last].x1 <= 1.6f * widest) ++last;
  float maxD = 0;
  for (size_t i = first; i < last; ++i)
    maxD = std::max(maxD, 0.5f * (runs[i + 1].x0 + runs[i + 1].x1 - runs[i].x0 - runs[i].x1));
  // Quiet zones: inside the view, and no column darker than 0.3 of the full contrast.
  const float q = 2.f * maxD;
  const float left = runs[first].x0 - q, right = runs[last].x1 + q;
  if (left < 0.f || right > float(n - 1)) return false;
  for (int x = int(std::floor(left)); x <= int(std::ceil(right)); ++x) {
    if (float(x) > runs[first].x0 - 1.f && float(x) < runs[last].x1 + 1.f) continue;
    if (p[size_t(x)] - paper > 0.3f * full) return false;
  }
  out.assign(runs.begin() + long(first), runs.begin() + long(last) + 1);
  if (reach) {
    const int r0 = std::max(0, (*reach)[0]), r1 = std::min(view.rows - 1, (*reach)[1]);
    const int quarter = std::max(1, (r1 - r0 + 1) / 4);
    if (r1 - r0 < 3) return false;
    // The bars may lean a little in the view: each quarter's columns may lie up to two
    // pixels to either side.
    for (const MeasuredBar& m : out) {
      const int w = std::max(1, int(std::floor(m.x1)) - int(std::ceil(m.x0)) + 1);
      for (const int start : {r0, r1 - quarter + 1}) {
        float best = 0;
        for (int shift = -2; shift <= 2; ++shift) {
          const int c0 = int(std::ceil(m.x0)) + shift;
          if (c0 < 0 || c0 + w > n) continue;
          double s = 0;
          for (int y = start; y < start + quarter; ++y) {
            const uchar* r = view.ptr<uchar>(y);
            for (int x = c0; x < c0 + w; ++x) s += darkBars ? 255.f - r[x] : float(r[x]);
          }
          best = std::max(best, float(s / (quarter * w)));
        }
        if (best < half) return false;
      }
    }
  }
  return true;
}

}  // namespace ZvPharma

#include "DataMatrixLocator.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "BinaryMorphology.h"
#include "DataMatrixCodec.h"

namespace {

using Quad = std::array<cv::Point2f, 4>;  // top-left, top-right, bottom-right, bottom-left

bool TimedOut(const ZvDmOwnOptions& o) { return o.timedOut && o.timedOut(); }

// Maps symbol coordinates (u across the columns, w down the rows, 0..1 each) into the image:
// the perspective map of the unit square onto the quadrilateral, in closed form (the grid
// fits score thousands of quadrilaterals per region; a general solver for each costs more
// than the scoring).
struct Mapping {
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0;
  explicit Mapping(const Quad& q) {
    const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y;
    const double x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    if (std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) {
      // A parallelogram: the map is affine.
      a = x1 - x0, b = x3 - x0, c = x0;
      d = y1 - y0, e = y3 - y0, f = y0;
      return;
    }
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (std::abs(den) < 1e-12) {
      c = f = -1.0;  // a degenerate quadrilateral: every point maps outside the image
      return;
    }
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0;
    d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  }
  [[gnu::always_inline]] cv::Point2f At(double u, double w) const {
    const double iz = 1.0 / (g * u + h * w + 1.0);
    return {float((a * u + b * w + c) * iz), float((d * u + e * w + f) * iz)};
  }
};

// Bilinear grey value; -1 outside the image. Inlined: the grid fits call it for every
// sample of thousands of quadrilaterals.
[[gnu::always_inline]] inline float Grey(const cv::Mat& img, cv::Point2f p) {
  if (!(p.x >= 0 && p.y >= 0 && p.x < img.cols - 1 && p.y < img.rows - 1)) return -1.f;
  const int x0 = int(p.x), y0 = int(p.y);
  const float fx = p.x - x0, fy = p.y - y0;
  const uchar* a = img.ptr<uchar>(y0) + x0;
  const uchar* b = img.ptr<uchar>(y0 + 1) + x0;
  return (a[0] * (1 - fx) + a[1] * fx) * (1 - fy) + (b[0] * (1 - fx) + b[1] * fx) * fy;
}

// The map's terms of a set of symbol columns (u) and rows (w), worked out once: a sample at
// (u of column i, w of row j) then costs a few additions, one division and the grey look-up
// (the grid fits and the module sampling read thousands of samples over one map). kMax:
// the most columns or rows.
template <int kMax>
struct GridMap {
  double au[kMax], du[kMax], gu[kMax], bw[kMax], ew[kMax], hw[kMax];
  // u(i) and w(j) give the coordinates of column i < nu and row j < nw.
  template <class U, class W>
  GridMap(const Mapping& m, int nu, U u, int nw, W w) {
    for (int i = 0; i < nu; ++i) {
      const double x = u(i);
      au[i] = m.a * x, du[i] = m.d * x, gu[i] = m.g * x;
    }
    for (int j = 0; j < nw; ++j) {
      const double y = w(j);
      bw[j] = m.b * y + m.c, ew[j] = m.e * y + m.f, hw[j] = m.h * y + 1.0;
    }
  }
  [[gnu::always_inline]] float Grey(const cv::Mat& img, int j, int i) const {
    const double iz = 1.0 / (gu[i] + hw[j]);
    return ::Grey(img, cv::Point2f(float((au[i] + bw[j]) * iz), float((du[i] + ew[j]) * iz)));
  }
};

// The finder (left column, bottom row) is dark; the timing pattern (top row, right column)
// starts dark at the top-left and alternates, ending light at the top-right and dark at the
// bottom-right.
bool BorderDark(int r, int c, int rows, int cols, bool& dark) {
  if (c == 0 || r == rows - 1) return dark = true, true;
  if (r == 0) return dark = (c % 2 == 0), true;
  if (c == cols - 1) return dark = ((rows - 1 - r) % 2 == 0), true;
  return false;
}

// The split of a grid's border modules into the finder and timing pattern: the distance
// between the dark and the light modules' means in units of their spread.
struct BorderSplit {
  double sd = 0, sd2 = 0, sl = 0, sl2 = 0;
  int nd = 0, nl = 0;
  // When set, the light modules' values are kept here instead of summed (LeaveOutDarkest).
  std::vector<float>* lights = nullptr;
  // Samples the border modules (grey(r, c) at each module's centre) every stride-th along
  // each side; false when one falls outside the image. The finder (left column, bottom row)
  // is dark; the timing pattern alternates from dark at the top-left, light at the
  // top-right, dark at the bottom-right (BorderDark). An odd stride keeps the alternation:
  // the modules sampled still take turns dark and light.
  template <class G>
  bool Sample(int rows, int cols, int stride, G grey) {
    // Inlined: the fits sample the border of thousands of grids per region.
    auto add = [&](int r, int c, bool dark) __attribute__((always_inline)) {
      const float v = grey(r, c);
      if (v < 0) return false;
      if (dark) sd += v, sd2 += double(v) * v, ++nd;
      else if (lights) lights->push_back(v);
      else sl += v, sl2 += double(v) * v, ++nl;
      return true;
    };
    for (int c = 0; c < cols; c += stride)
      if (!add(0, c, c % 2 == 0) || !add(rows - 1, c, true)) return false;
    for (int r = 1; r < rows - 1; r += stride)
      if (!add(r, 0, true) || !add(r, cols - 1, (rows - 1 - r) % 2 == 0)) return false;
    return true;
  }
  // Sums the light modules kept in lights but for the darkest share of them.
  void LeaveOutDarkest(double share) {
    std::sort(lights->begin(), lights->end());
    for (size_t k = size_t(double(lights->size()) * share); k < lights->size(); ++k) {
      const float v = (*lights)[k];
      sl += v, sl2 += double(v) * v, ++nl;
    }
  }
  // 0 when the light modules are not lighter or too few modules were sampled.
  double Split() const {
    if (nd < 2 || nl < 2) return 0;
    const double md = sd / nd, ml = sl / nl;
    const double vd = std::max(0.0, sd2 / nd - md * md), vl = std::max(0.0, sl2 / nl - ml * ml);
    if (ml <= md) return 0;
    return (ml - md) / std::sqrt((vd + vl) / 2 + 4.0);
  }
};

// How well a grid fits: the border modules sampled at their centres must split into the
// finder and timing pattern (the distance between the dark and the light modules' means in
// units of their spread), and the modules inside must sit clearly on one side of the
// halfway level (a grid off by half a module samples the edges between modules). The
// finder's solid bars alone do not pin the corners along them; the inside does. 0 when the
// light modules are not lighter or samples fall outside the image.
// lightTrim: the share of the light border modules, the darkest, left out of the split
// (ink printed over the timing pattern darkens its light modules, and never lightens a
// dark one).
double FitScore(const cv::Mat& img, const Quad& q, int rows, int cols, bool inside = true, double lightTrim = 0) {
  const Mapping m(q);
  if (rows > 144 || cols > 144) return 0;
  const GridMap<144> g(
      m, cols, [cols](int c) { return (c + 0.5) / cols; }, rows, [rows](int r) { return (r + 0.5) / rows; });
  auto at = [&](int r, int c) { return g.Grey(img, r, c); };
  BorderSplit b;
  std::vector<float> lights;
  if (lightTrim > 0) b.lights = &lights;
  if (!b.Sample(rows, cols, 1, at)) return 0;
  if (lightTrim > 0) b.LeaveOutDarkest(lightTrim);
  const double split = b.Split();
  if (!inside || split == 0) return split;
  const double md = b.sd / b.nd, ml = b.sl / b.nl;
  const double t = (md + ml) / 2, half = (ml - md) / 2;
  double sharp = 0;
  const double perHalf = 1.0 / half;
  int n = 0;
  // About 150 modules inside are enough to tell an aligned grid.
  const int step = std::max(1, int(std::lround(std::sqrt((rows - 2) * (cols - 2) / 150.0))));
  for (int r = 1; r < rows - 1; r += step)
    for (int c = 1 + (r / step) % step; c < cols - 1; c += step) {
      const float v = at(r, c);
      if (v < 0) continue;
      sharp += std::min(1.0, std::abs(v - t) * perHalf);
      ++n;
    }
  return n ? split * (sharp / n) : split;
}

// A first, cheap look at how well a grid's border fits: FitScore's border split over every
// third border module only (BorderSplit), each mapped on its own and read at the nearest
// pixel (the glance only ranks; the fits interpolate). It ranks the thousands of sizes of
// the trimmed outlines (ReadTrimmed), of which only the best are scored in full: on an
// outline that does not read at once, these glances are the largest part of its search.
double BorderGlance(const cv::Mat& img, const Quad& q, int rows, int cols) {
  const Mapping m(q);
  BorderSplit b;
  const bool inImage = b.Sample(rows, cols, 3, [&](int r, int c) {
    const cv::Point2f p = m.At((c + 0.5) / cols, (r + 0.5) / rows);
    if (!(p.x >= 0 && p.y >= 0 && p.x < img.cols - 1 && p.y < img.rows - 1)) return -1.f;
    return float(img.ptr<uchar>(int(p.y + 0.5f))[int(p.x + 0.5f)]);
  });
  return inImage ? b.Split() : 0;
}

// Moves the corners by steps of a module down to an eighth, keeping each move that makes
// the grid fit better (a perspective fit of the four corners; lightTrim as FitScore's).
double Refine(const cv::Mat& img, Quad& q, int rows, int cols, double lightTrim = 0) {
  double best = FitScore(img, q, rows, cols, true, lightTrim);
  const double module = (cv::norm(q[1] - q[0]) + cv::norm(q[2] - q[3])) / (2.0 * cols);
  for (double step : {0.5, 0.25, 0.125}) {
    const float d = float(step * module);
    for (int iter = 0; iter < (step > 0.4 ? 6 : 3); ++iter) {
      bool improved = false;
      const cv::Point2f dirs[4] = {cv::Point2f(d, 0), cv::Point2f(-d, 0), cv::Point2f(0, d), cv::Point2f(0, -d)};
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
          Quad t = q;
          t[size_t(k)] += dirs[i];
          const double s = FitScore(img, t, rows, cols, true, lightTrim);
          if (s > best + 1e-6) {
            best = s, q = t, improved = true;
            // The opposite move would only go back to the corner just left.
            if (i % 2 == 0) ++i;
          }
        }
      if (!improved) break;
    }
  }
  return best;
}

// Least-squares plane a + b u + c w through samples (u, w, value); false with too few.
struct Plane {
  double a = 0, b = 0, c = 0;
  double At(double u, double w) const { return a + b * u + c * w; }
};
bool FitPlane(const std::vector<cv::Vec3d>& s, Plane& p) {
  if (s.size() < 4) return false;
  // Least squares by the normal equations, about the samples' mean (well conditioned: u
  // and w span the symbol).
  double mu = 0, mw = 0, mv = 0;
  for (const cv::Vec3d& v : s) mu += v[0], mw += v[1], mv += v[2];
  const double n = double(s.size());
  mu /= n, mw /= n, mv /= n;
  double suu = 0, sww = 0, suw = 0, suv = 0, swv = 0;
  for (const cv::Vec3d& v : s) {
    const double du = v[0] - mu, dw = v[1] - mw, dv = v[2] - mv;
    suu += du * du, sww += dw * dw, suw += du * dw, suv += du * dv, swv += dw * dv;
  }
  const double det = suu * sww - suw * suw;
  if (!(std::abs(det) > 1e-12 * std::max(1.0, suu * sww))) return false;
  p.b = (suv * sww - swv * suw) / det;
  p.c = (swv * suu - suv * suw) / det;
  p.a = mv - p.b * mu - p.c * mw;
  return true;
}
// The plane fitted again without the samples furthest from the first fit (text over the
// border, a stain), so that a few wrong samples do not tilt it.
bool FitPlaneRobust(std::vector<cv::Vec3d> s, Plane& p) {
  if (!FitPlane(s, p)) return false;
  std::vector<double> res;
  for (const auto& v : s) res.push_back(std::abs(v[2] - p.At(v[0], v[1])));
  std::vector<double> sorted = res;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() * 3 / 4), sorted.end());
  const double cut = sorted[sorted.size() * 3 / 4];
  std::vector<cv::Vec3d> kept;
  for (size_t i = 0; i < s.size(); ++i)
    if (res[i] <= cut) kept.push_back(s[i]);
  return FitPlane(kept, p) || FitPlane(s, p);
}

// The band of a line of printed text across the symbol, found where it runs on into the
// quiet zone on two opposite sides: band[r * cols + c] for the modules whose centre lies
// in the strip joining the ink beside the left and the right side (across: the top and
// the bottom), half a module wider on each edge. False when either side holds no ink or
// ink along most of its length.
template <class InkAt>
bool TextBand(InkAt inkAt, int rows, int cols, bool across, std::vector<char>& band) {
  const int n = across ? cols : rows, m = across ? rows : cols;
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < 2 * n; ++k) {
      const double t = (k + 0.5) / 2;
      for (double d : {1.5, 2.5}) {
        const double out = side == 0 ? -d : m + d;
        if (across ? inkAt(t, out) : inkAt(out, t)) lo[side] = std::min(lo[side], t), hi[side] = std::max(hi[side], t);
      }
    }
  // A line of text is a few modules high; ink along most of a side is the symbol itself
  // (a grid smaller than the symbol) or something else than a line of text.
  const double most = 0.75 * n;
  if (lo[0] > hi[0] || lo[1] > hi[1] || hi[0] - lo[0] > most || hi[1] - lo[1] > most) return false;
  band.assign(size_t(rows) * size_t(cols), 0);
  for (int a = 0; a < m; ++a) {
    // Between the ink at -2 and at m + 2 modules.
    const double f = (a + 0.5 + 2) / (m + 4);
    const double top = lo[0] + (lo[1] - lo[0]) * f - 0.5, bottom = hi[0] + (hi[1] - hi[0]) * f + 0.5;
    for (int b = 0; b < n; ++b)
      if (b + 0.5 >= top && b + 0.5 <= bottom) band[size_t(across ? a * cols + b : b * cols + a)] = 1;
  }
  return true;
}

// Samples every module over its centre area (nine points a quarter module apart) and turns
// the means into signed confidences against a threshold halfway between the dark and the
// light level, each a plane fitted to the finder and the timing pattern (light falling off
// across the symbol moves both). A module whose area straddles the threshold (a stroke of
// text through it, an edge under blur) is made less sure.
// The samples of a grid are taken once (Take) and each reading of them (Soft) works from
// them: a grid that does not decode as sampled plainly is read up to four ways more.
// anyText (1 or 2): every module is read as if printed text might cross it, for a grid that
// did not decode as sampled plainly (a line of text turned against the rows, which the
// quiet zone test below does not see, or more flipped modules than the check symbols
// correct). Text only adds ink: a module that samples light is light and keeps its
// confidence, while one that samples dark may be a light module under a stroke thinner
// than a module, so it is only as sure as its lightest samples are dark, and never fully
// sure. The decoder then takes the dark modules with light showing beside a stroke as its
// first erasures. 1 takes a module's level between its mean and its second lightest
// sample, as under text found beside the symbol; 2 between its two lightest samples, which
// turns to light the light modules a stroke covers but for an edge, and also some dark
// modules that blur lightens at an edge (so it comes second).
// anyText 3 (4): only the modules in the band of a line of text seen in the quiet zone
// beside the left and the right side (the top and the bottom) are read that way, by their
// two lightest samples, at most 0.4 sure when dark; a light module in the band is sure (text
// does not lighten), and the modules outside it are read plainly. So the band's dark
// modules are the only erasure candidates, and a block can take them all when they fit in
// its check symbols. False when no such band shows.
class ModuleSamples {
 public:
  // Samples the grid q of rows x cols on img; false when a sample falls outside the image
  // or the border gives no dark and light level.
  bool Take(const cv::Mat& img, const Quad& q, int rows, int cols) {
    taken_ = false;
    if (rows > 144 || cols > 144) return false;
    img_ = &img;
    m_ = Mapping(q);
    rows_ = rows, cols_ = cols;
    mean_.assign(size_t(rows) * size_t(cols), 0.f);
    spread_.assign(mean_.size(), 0.f);
    lighter_.assign(mean_.size(), 0.f);
    lightest_.assign(mean_.size(), 0.f);
    const double off[3] = {-0.25, 0.0, 0.25};
    // Sample column 3c + k lies off[k] of a module right of column c's centre (rows alike).
    // Three samples across each module of the largest size.
    const GridMap<3 * 144> g(
        m_, 3 * cols, [&](int i) { return (i / 3 + 0.5 + off[i % 3]) / cols; }, 3 * rows,
        [&](int j) { return (j / 3 + 0.5 + off[j % 3]) / rows; });
    auto sample = [&](int r, int c) {
      float sum = 0, lo = 1e9f, hi = -1e9f, hi2 = -1e9f;
      int n = 0;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
          const float v = g.Grey(img, 3 * r + dy, 3 * c + dx);
          if (v < 0) continue;
          sum += v, ++n, lo = std::min(lo, v);
          if (v > hi) hi2 = hi, hi = v;
          else hi2 = std::max(hi2, v);
        }
      if (n == 0) return false;
      const size_t i = size_t(r * cols + c);
      mean_[i] = sum / float(n);
      spread_[i] = hi - lo;
      lighter_[i] = n > 1 ? hi2 : hi;
      lightest_[i] = hi;
      return true;
    };
    // The border first: its levels give the dark and the light level's planes.
    std::vector<cv::Vec3d> dark, light;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        bool d;
        if (!BorderDark(r, c, rows, cols, d)) continue;
        if (!sample(r, c)) return false;
        const cv::Vec3d v((c + 0.5) / cols, (r + 0.5) / rows, mean_[size_t(r * cols + c)]);
        (d ? dark : light).push_back(v);
      }
    if (!FitPlaneRobust(dark, pd_) || !FitPlaneRobust(light, pl_)) return false;
    for (int r = 1; r < rows - 1; ++r)
      for (int c = 1; c < cols - 1; ++c)
        if (!sample(r, c)) return false;
    // Printed text across the symbol runs on into the quiet zone beside it: rows (and
    // columns) with ink in the quiet zone two modules out on either side, and their
    // neighbours, hold modules under text, made less sure so that their codewords are the
    // first erasure candidates.
    textRow_.assign(size_t(rows), 0);
    textCol_.assign(size_t(cols), 0);
    for (int r = 0; r < rows; ++r)
      for (double out : {-1.5, -2.5, cols + 1.5, cols + 2.5})
        if (InkAt(out, r + 0.5))
          for (int k = std::max(0, r - 1); k <= std::min(rows - 1, r + 1); ++k) textRow_[size_t(k)] = 1;
    for (int c = 0; c < cols; ++c)
      for (double out : {-1.5, -2.5, rows + 1.5, rows + 2.5})
        if (InkAt(c + 0.5, out))
          for (int k = std::max(0, c - 1); k <= std::min(cols - 1, c + 1); ++k) textCol_[size_t(k)] = 1;
    taken_ = true;
    return true;
  }

  // The grid's confidences read in the way anyText names (0 plainly); false when the
  // samples were not taken, the dark and light levels do not split, or (anyText 3, 4) no
  // band of text shows beside the symbol.
  bool Soft(int anyText, std::vector<float>& soft) const {
    if (!taken_) return false;
    const int rows = rows_, cols = cols_;
    std::vector<char> band;
    if (anyText >= 3 &&
        !TextBand([this](double cu, double rw) { return InkAt(cu, rw); }, rows, cols, anyText == 4, band))
      return false;
    soft.assign(mean_.size(), 0.f);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const double u = (c + 0.5) / cols, w = (r + 0.5) / rows;
        const double dv = pd_.At(u, w), lv = pl_.At(u, w);
        const double half = (lv - dv) / 2;
        if (half <= 1) return false;
        const size_t i = size_t(r * cols + c);
        const double straddle = std::clamp(spread_[i] / (2 * half) - 0.5, 0.0, 1.0);
        if (anyText >= 3) {
          const double s =
              std::clamp(((dv + lv) / 2 - (band[i] ? (lighter_[i] + lightest_[i]) / 2 : mean_[i])) / half, -1.0, 1.0);
          if (!band[i])
            soft[i] = float(s * (1.0 - 0.6 * straddle));
          else if (s > 0)
            soft[i] = float(0.4 * std::clamp(s, 0.02, 1.0));
          else
            soft[i] = float(-std::max(0.55, -s * (1.0 - 0.6 * straddle)));
          continue;
        }
        const bool text = anyText || textRow_[size_t(r)] || textCol_[size_t(c)];
        // Strokes of text are thinner than a module: under text, a module whose centre area
        // is partly light is taken for light.
        const double v = anyText == 2 ? (lighter_[i] + lightest_[i]) / 2
                         : text       ? (mean_[i] + lighter_[i]) / 2
                                      : mean_[i];
        double s = ((dv + lv) / 2 - v) / half;
        s = std::clamp(s, -1.0, 1.0);
        if (anyText && s > 0) {
          // Dark: as sure as its two lightest samples are dark, at most half sure.
          const double sureDark = ((dv + lv) / 2 - (lightest_[i] + lighter_[i]) / 2) / half;
          soft[i] = float(0.5 * std::clamp(std::min(s, sureDark), 0.02, 1.0));
        } else {
          soft[i] = float(s * (1.0 - 0.6 * straddle) * (text && !anyText ? 0.3 : 1.0));
        }
      }
    return true;
  }

 private:
  // Ink at symbol coordinates (cu columns across, rw rows down, outside the symbol too):
  // darker than halfway between the dark and the light level's planes there.
  bool InkAt(double cu, double rw) const {
    const double u = cu / cols_, w = rw / rows_;
    const float v = Grey(*img_, m_.At(u, w));
    return v >= 0 && v < (pd_.At(u, w) + pl_.At(u, w)) / 2;
  }

  bool taken_ = false;
  const cv::Mat* img_ = nullptr;
  Mapping m_{Quad{}};
  int rows_ = 0, cols_ = 0;
  std::vector<float> mean_, spread_, lighter_, lightest_;
  Plane pd_, pl_;
  std::vector<char> textRow_, textCol_;
};

// The region as searched and, made when first needed, sharpened copies: under blur a light
// module between dark ones (or the reverse) keeps only part of its contrast, and taking
// back some of the blur (an unsharp mask of growing strength) restores it at the cost of
// more noise, which the sampling over each module's area absorbs.
struct Views {
  static constexpr int kCount = 3;
  cv::Mat img;
  mutable cv::Mat sharp[kCount - 1];
  const cv::Mat& At(int k) const {
    if (k == 0) return img;
    cv::Mat& s = sharp[k - 1];
    if (s.empty()) {
      static const double kAmount[kCount - 1] = {2.0, 3.5};
      cv::Mat blurred;
      cv::GaussianBlur(img, blurred, cv::Size(0, 0), 1.2);
      cv::addWeighted(img, 1.0 + kAmount[k - 1], blurred, -kAmount[k - 1], 0, s);
    }
    return s;
  }
};

// The border fit (FitScore after Refine) a grid needs for the text readings below: a grid
// sampled on a wrong size, turn or a shifted outline mostly scores under 3, the symbol's own
// grid under a line of text 4 and more. Most grids that do not decode are such wrong ones;
// reading each of them up to four times more would cost the searches that read in a later
// round.
constexpr double kTextReadingFit = 3.0;

// fit: the grid's border fit (FitScore after Refine).
bool DecodeAt(const Views& v, const Quad& q, const ZvDmSize& s, int minSpare, double fit, ZvDmOwnRead& out) {
  std::vector<float> soft;
  ZvDmGridRead g;
  bool ok = false;
  ModuleSamples samples[Views::kCount];
  for (int k = 0; k < Views::kCount && !ok; ++k)
    ok = samples[k].Take(v.At(k), q, s.rows, s.cols) && samples[k].Soft(0, soft) && ZvDmDecodeGrid(soft, s, minSpare, g);
  // Then, for a grid that fits the border well (kTextReadingFit), the most sharpened view's
  // samples again (sharpening keeps the light beside a stroke that blur would spread over
  // it), read as under text: every module, in ModuleSamples' two ways (anyText 1 and 2),
  // then only the modules in the band of a line of text seen beside the symbol, along the
  // rows or across them (anyText 3 and 4; a grid beside whose sides no such line shows
  // ends there). Only for grids the plain sampling did not decode, so that reads keep their
  // path.
  const ModuleSamples& sharp = samples[Views::kCount - 1];
  for (int anyText = 1; anyText <= 4 && !ok && fit >= kTextReadingFit; ++anyText)
    ok = sharp.Soft(anyText, soft) && ZvDmDecodeGrid(soft, s, minSpare, g);
  if (!ok) return false;
  out.text = g.text;
  out.corners.assign(q.begin(), q.end());
  out.rows = s.rows;
  out.cols = s.cols;
  out.errors = g.errors;
  out.erasures = g.erasures;
  out.spare = g.spare;
  return true;
}

// Printed text touching the symbol joins its blob, so that one side of the outline lies in
// the text: each side of the L finder is moved onto the darkest line parallel to it within
// a few modules inside the outline (the solid bar), when that line is clearly darker than
// the outline's own edge. Returns false when nothing moved.
bool SnapFinder(const cv::Mat& img, Quad& q, int rows, int cols) {
  bool moved = false;
  for (int side = 0; side < 2; ++side) {
    // side 0: the bottom bar (rows from the bottom), side 1: the left bar (columns from the left).
    const Mapping m(q);
    const int n = side == 0 ? rows : cols, along = side == 0 ? cols : rows;
    double bestDark = 1e9, edgeDark = 1e9, bestAt = 0;
    for (double o = 0.0; o <= std::min(6.0, n / 2.0); o += 0.25) {
      double sum = 0;
      int k = 0;
      for (int i = 0; i < 2 * along; ++i) {
        const double t = 0.05 + 0.9 * (i + 0.5) / (2 * along);
        const double x = side == 0 ? t : (o + 0.5) / n, y = side == 0 ? 1.0 - (o + 0.5) / n : t;
        const float v = Grey(img, m.At(x, y));
        if (v >= 0) sum += v, ++k;
      }
      if (k < along) continue;
      const double mean = sum / k;
      if (o == 0.0) edgeDark = mean;
      if (mean < bestDark) bestDark = mean, bestAt = o;
    }
    if (bestAt < 0.75 || bestDark > edgeDark - 4) continue;
    // The bar's outer edge is half a module outside its centre line.
    const float f = float(bestAt / n);
    if (side == 0) {
      q[3] = q[3] + (q[0] - q[3]) * f;
      q[2] = q[2] + (q[1] - q[2]) * f;
    } else {
      q[0] = q[0] + (q[1] - q[0]) * f;
      q[3] = q[3] + (q[2] - q[3]) * f;
    }
    moved = true;
  }
  return moved;
}

struct Hypothesis {
  Quad q;
  const ZvDmSize* size;
  double score;
};

// The outline with its corners taken in turn from corner turn on: the symbol turned by
// that many quarters in it.
Quad Turned(const Quad& around, int turn) {
  Quad q;
  for (int k = 0; k < 4; ++k) q[size_t(k)] = around[size_t((k + turn) % 4)];
  return q;
}

// The module size of a hypothesis, and the modules across (cols) and down (rows) an
// outline at that size.
double ModuleOf(const Hypothesis& h) { return cv::norm(h.q[1] - h.q[0]) / h.size->cols; }
void ModuleCounts(const Quad& q, double module, int& rows, int& cols) {
  cols = int(std::lround(cv::norm(q[1] - q[0]) / module));
  rows = int(std::lround(cv::norm(q[3] - q[0]) / module));
}

// The modules down (rows) and across (cols) outline q at the module size of hypothesis h
// (ModuleOf, set in module); false when fewer than the smallest symbol's 8. down: instead,
// where that counts fewer than 8, at the module size down h's outline when that is smaller
// and counts 8 or more (false elsewhere): text against a short side of a rectangle
// lengthens the outline, so that at the module size its columns give, an 8-row symbol
// counts 7 rows.
bool CountModules(const Quad& q, const Hypothesis& h, bool down, double& module, int& rows, int& cols) {
  module = ModuleOf(h);
  ModuleCounts(q, module, rows, cols);
  const bool counted = rows >= 8 && cols >= 8;
  if (!down || counted) return counted && !down;
  const double shorter = cv::norm(h.q[3] - h.q[0]) / h.size->rows;
  if (shorter >= module) return false;
  module = shorter;
  ModuleCounts(q, module, rows, cols);
  return rows >= 8 && cols >= 8;
}

// Hypotheses for a quadrilateral whose first corner is the top-left as printed: every size
// that fits its proportions, scored by its border pattern.
// module: when above 0, only the sizes whose modules are within 60 % of it (an outline
// grown or cut by text is no more off than that; sizes further off only cost their scoring).
// glance: scored by BorderGlance instead (the border fit to be worked out later for the best).
void AddSizes(const cv::Mat& img, const Quad& q, const ZvDmOwnOptions& o, std::vector<Hypothesis>& hyp,
              double module = 0, bool glance = false) {
  const double across = (cv::norm(q[1] - q[0]) + cv::norm(q[2] - q[3])) / 2;
  const double down = (cv::norm(q[3] - q[0]) + cv::norm(q[2] - q[1])) / 2;
  for (const ZvDmSize& s : ZvDmSizes()) {
    if (o.rows && (s.rows != o.rows || s.cols != o.cols)) continue;
    const double mh = across / s.cols, mv = down / s.rows;
    if (mh < 1.4 || mv < 1.4 || mh / mv > 1.3 || mv / mh > 1.3) continue;
    if (module > 0 && (std::abs(mh / module - 1) > 0.6 || std::abs(mv / module - 1) > 0.6)) continue;
    hyp.push_back({q, &s, glance ? BorderGlance(img, q, s.rows, s.cols) : FitScore(img, q, s.rows, s.cols, false)});
  }
}

void SortHypotheses(std::vector<Hypothesis>& hyp) {
  std::sort(hyp.begin(), hyp.end(), [](const Hypothesis& a, const Hypothesis& b) { return a.score > b.score; });
}

// The hypotheses for an outline: the four ways the symbol may be turned in it (corners in
// turn around it) and every size that fits its proportions, best border fit first.
std::vector<Hypothesis> Hypotheses(const cv::Mat& img, const Quad& around, const ZvDmOwnOptions& o) {
  std::vector<Hypothesis> hyp;
  for (int turn = 0; turn < 4; ++turn) AddSizes(img, Turned(around, turn), o, hyp);
  SortHypotheses(hyp);
  return hyp;
}

// Hypotheses far behind an outline's best are not worth a refinement.
void Prune(std::vector<Hypothesis>& hyp) {
  while (hyp.size() > 1 && hyp.back().score < 0.5 * hyp.front().score) hyp.pop_back();
}

// The share of the light border modules a refinement against printed text leaves out
// (TryHypothesis).
constexpr double kTextLightTrim = 0.25;

// Refines a hypothesis (scored on v.img) and decodes it when its grid fits. A line of text
// across the symbol darkens light modules of its timing pattern, and the refinement may
// move the grid off the symbol's modules to where its samples miss the strokes, fitting
// better than the symbol's own grid: a grid that fits well there (kTextReadingFit) but does
// not decode is read again on the outline as found (the outline of a blob lies on the
// symbol's edges but where text joins it), then refined from there with the darkest
// quarter of the light border modules left out of its fit.
bool TryHypothesis(const Views& v, Hypothesis h, const ZvDmOwnOptions& o, ZvDmOwnRead& out) {
  const Quad outline = h.q;
  h.score = Refine(v.img, h.q, h.size->rows, h.size->cols);
  if (h.score < 1.5) return false;
  if (DecodeAt(v, h.q, *h.size, o.minSpare, h.score, out)) return true;
  if (h.score < kTextReadingFit || TimedOut(o)) return false;
  if (DecodeAt(v, outline, *h.size, o.minSpare, h.score, out)) return true;
  Quad q = outline;
  const double fit = Refine(v.img, q, h.size->rows, h.size->cols, kTextLightTrim);
  return fit >= kTextReadingFit && DecodeAt(v, q, *h.size, o.minSpare, fit, out);
}

// The first second chance for an outline whose best hypothesis (hyp[0], pruned by Prune)
// did not read: the outline is as likely grown by touching text as another size or turn,
// so the finder is looked for on every side (the module size is the best hypothesis's,
// whatever its turn, since an outline grown by text may fit no size's proportions), its
// sides are moved onto its bars and the sizes are tried again on the smaller outline.
bool ReadSnapped(const Views& v, const Quad& around, const std::vector<Hypothesis>& hyp, const ZvDmOwnOptions& o,
                 ZvDmOwnRead& out, bool down = false) {
  const cv::Mat& img = v.img;
  if (hyp.empty()) return false;
  for (int turn = 0; turn < 4; ++turn) {
    if (TimedOut(o)) return false;
    Quad q = Turned(around, turn);
    double module;
    int rows, cols;
    if (!CountModules(q, hyp[0], down, module, rows, cols) || !SnapFinder(img, q, rows, cols)) continue;
    std::vector<Hypothesis> snapped;
    AddSizes(img, q, o, snapped);
    SortHypotheses(snapped);
    for (size_t k = 0; k < snapped.size() && k < 2; ++k)
      if (TryHypothesis(v, snapped[k], o, out)) return true;
  }
  return false;
}

// Moves side k of q (from corner k to corner k + 1: 0 top, 1 right, 2 bottom, 3 left)
// inward along its neighbouring sides, corner k by da pixels and corner k + 1 by db.
void MoveSide(Quad& q, int k, float da, float db) {
  const size_t a = size_t(k), b = size_t((k + 1) % 4), na = size_t((k + 3) % 4), nb = size_t((k + 2) % 4);
  const float la = float(cv::norm(q[na] - q[a])), lb = float(cv::norm(q[nb] - q[b]));
  if (la < 1 || lb < 1) return;
  const cv::Point2f ma = (q[na] - q[a]) * (da / la), mb = (q[nb] - q[b]) * (db / lb);
  q[a] += ma;
  q[b] += mb;
}

// A second chance for an outline grown by text touching an edge: a dashed timing edge is
// no dark bar to move a side onto (SnapFinder), and text along only a part of any edge turns
// the outline's side out from one corner. In each of the four turns the top and the right
// side (after the finder's sides are moved onto their bars where SnapFinder finds them) are
// moved inward by up to four modules in half-module steps, both together, and each side
// has its two corners moved by different steps (the finder's sides on the outline as
// found). Every size that fits each such outline at about the outline's module size is
// scored by its border pattern, and the best few distinct ones over all of them are refined
// and decoded: only the outline on the symbol's own edges shows the finder and the dashes
// at the size's module pitch.
bool ReadTrimmed(const Views& v, const Quad& around, const std::vector<Hypothesis>& hyp, const ZvDmOwnOptions& o,
                 ZvDmOwnRead& out, bool down = false) {
  const cv::Mat& img = v.img;
  if (hyp.empty()) return false;
  const double module = ModuleOf(hyp[0]);
  constexpr int kSteps = 8;
  std::vector<Hypothesis> trimmed;
  for (int turn = 0; turn < 4; ++turn) {
    if (TimedOut(o)) return false;
    Quad q0 = Turned(around, turn);
    double turnModule;
    int rows, cols;
    if (!CountModules(q0, hyp[0], down, turnModule, rows, cols)) continue;
    const float step = float(0.5 * turnModule);
    const Quad outline = q0;
    SnapFinder(img, q0, rows, cols);
    for (int top = 0; top <= kSteps; ++top)
      for (int right = 0; right <= kSteps; ++right) {
        if (top == 0 && right == 0) continue;  // the outline as it was: the first rounds' hypotheses
        Quad q = q0;
        MoveSide(q, 0, float(top) * step, float(top) * step);
        MoveSide(q, 1, float(right) * step, float(right) * step);
        AddSizes(img, q, o, trimmed, turnModule, true);
      }
    for (int side = 0; side < 4; ++side)
      for (int a = 0; a <= kSteps; ++a)
        for (int b = 0; b <= kSteps; ++b) {
          if (a == b) continue;  // moved as a whole above or by SnapFinder
          Quad q = side < 2 ? q0 : outline;
          MoveSide(q, side, float(a) * step, float(b) * step);
          AddSizes(img, q, o, trimmed, turnModule, true);
        }
  }
  // The thousands of sizes were scored at a glance (BorderGlance); the best 1200 of them get
  // their full border fit, which ranks them (the read grid's hypothesis is among those).
  constexpr size_t kScored = 1200;
  if (trimmed.size() > kScored) {
    std::nth_element(trimmed.begin(), trimmed.begin() + kScored, trimmed.end(),
                     [](const Hypothesis& a, const Hypothesis& b) { return a.score > b.score; });
    trimmed.resize(kScored);
  }
  for (Hypothesis& h : trimmed) h.score = FitScore(img, h.q, h.size->rows, h.size->cols, false);
  SortHypotheses(trimmed);
  // Neighbouring trims of one outline score alike: a hypothesis of the same size with every
  // corner within a module of one tried already would refine onto the same grid.
  std::vector<const Hypothesis*> tried;
  for (const Hypothesis& h : trimmed) {
    if (tried.size() >= 4 || TimedOut(o)) break;
    bool same = false;
    for (const Hypothesis* t : tried) {
      double worst = 0;
      for (size_t k = 0; k < 4; ++k) worst = std::max(worst, double(cv::norm(h.q[k] - t->q[k])));
      same = same || (t->size == h.size && worst < module);
    }
    if (same) continue;
    tried.push_back(&h);
    if (TryHypothesis(v, h, o, out)) return true;
  }
  return false;
}

// A later second chance for an outline: its next best hypotheses.
bool ReadNextBest(const Views& v, const std::vector<Hypothesis>& hyp, const ZvDmOwnOptions& o, ZvDmOwnRead& out) {
  for (size_t i = 1; i < hyp.size() && i < 3; ++i) {
    if (TimedOut(o)) return false;
    if (TryHypothesis(v, hyp[i], o, out)) return true;
  }
  return false;
}

// Refines and decodes the best few of an outline's hypotheses (Hypotheses, scored on
// v.img): the best one, then the second chances.
bool ReadQuad(const Views& v, const Quad& around, std::vector<Hypothesis> hyp, const ZvDmOwnOptions& o,
              ZvDmOwnRead& out) {
  Prune(hyp);
  return !hyp.empty() && (TryHypothesis(v, hyp[0], o, out) || ReadSnapped(v, around, hyp, o, out) ||
                          ReadNextBest(v, hyp, o, out) || ReadTrimmed(v, around, hyp, o, out));
}

// A straight line through points, robust to the few that stand off it (a rounded corner, a
// notch of the outline): least squares reweighted with Huber's weights (points further
// than 1.345 px weigh less) until the line settles; as direction and point (vx, vy, x0, y0).
// OpenCV's fit with these weights starts again from twenty random subsets of the points,
// at a hundred times the cost of a plain fit; the sides of an outline are runs of points
// with few strays, for which the one start from the plain fit settles on the same line.
cv::Vec4f RobustLine(const std::vector<cv::Point2f>& pts) {
  constexpr double kHuber = 1.345;
  std::vector<double> w(pts.size(), 1.0);
  double vx = 1, vy = 0, x0 = 0, y0 = 0;
  for (int it = 0; it < 30; ++it) {
    double sw = 0, sx = 0, sy = 0;
    for (size_t i = 0; i < pts.size(); ++i) sw += w[i], sx += w[i] * pts[i].x, sy += w[i] * pts[i].y;
    if (!(sw > 0)) break;
    const double mx = sx / sw, my = sy / sw;
    double sxx = 0, sxy = 0, syy = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const double dx = pts[i].x - mx, dy = pts[i].y - my;
      sxx += w[i] * dx * dx, sxy += w[i] * dx * dy, syy += w[i] * dy * dy;
    }
    const double a = std::atan2(2 * sxy, sxx - syy) / 2;
    const double nx = std::cos(a), ny = std::sin(a);
    // Settled: the direction turned less than 1e-4 rad and the line moved less than 1e-3 px.
    const bool settled =
        it > 0 && std::abs(nx * vy - ny * vx) < 1e-4 && std::abs((mx - x0) * ny - (my - y0) * nx) < 1e-3;
    vx = nx, vy = ny, x0 = mx, y0 = my;
    if (settled) break;
    for (size_t i = 0; i < pts.size(); ++i) {
      const double d = std::abs((pts[i].x - x0) * vy - (pts[i].y - y0) * vx);
      w[i] = d < kHuber ? 1.0 : kHuber / d;
    }
  }
  return cv::Vec4f(float(vx), float(vy), float(x0), float(y0));
}

// The straight line that the most points lie within 1.5 px of (pairs of points a quarter
// of the run or more apart tried as lines), fitted again (RobustLine) to those points: a
// bump of printed text joined to a side of the outline holds a part of its points off the
// side's line, and the least-squares start of RobustLine tilts towards it.
cv::Vec4f ConsensusLine(const std::vector<cv::Point2f>& pts) {
  constexpr float kNear = 1.5f;
  const size_t n = pts.size();
  const size_t stride = std::max<size_t>(1, n / 24);
  size_t best = 0;
  cv::Point2f bestA, bestB;
  for (size_t i = 0; i < n; i += stride)
    for (size_t j = i + std::max<size_t>(1, n / 4); j < n; j += stride) {
      const cv::Point2f d = pts[j] - pts[i];
      const float len = float(cv::norm(d));
      if (len < 1) continue;
      const cv::Point2f nrm(-d.y / len, d.x / len);
      size_t count = 0;
      for (const cv::Point2f& p : pts) count += std::abs((p - pts[i]).dot(nrm)) <= kNear;
      if (count > best) best = count, bestA = pts[i], bestB = pts[j];
    }
  if (best < 6) return RobustLine(pts);
  const cv::Point2f d = bestB - bestA;
  const cv::Point2f nrm = cv::Point2f(-d.y, d.x) / float(cv::norm(d));
  std::vector<cv::Point2f> near;
  for (const cv::Point2f& p : pts)
    if (std::abs((p - bestA).dot(nrm)) <= kNear) near.push_back(p);
  return RobustLine(near);
}

// Corners of a blob: straight lines fitted to the middle part of each side of its smallest
// enclosing rectangle, intersected (the blob may be a perspective view of a square).
Quad BlobCorners(const std::vector<cv::Point>& contour, const cv::RotatedRect& box, bool consensus = false) {
  cv::Point2f p[4];
  box.points(p);
  // In turn clockwise on screen (y down), as top-left, top-right, bottom-right, bottom-left.
  std::sort(p, p + 4, [&](cv::Point2f a, cv::Point2f b) {
    return std::atan2(a.y - box.center.y, a.x - box.center.x) < std::atan2(b.y - box.center.y, b.x - box.center.x);
  });
  Quad q;
  for (int k = 0; k < 4; ++k) q[size_t(k)] = p[k];
  cv::Vec4f lines[4];
  for (int k = 0; k < 4; ++k) {
    const cv::Point2f a = p[k], b = p[(k + 1) % 4];
    const cv::Point2f d = b - a;
    const float len = float(cv::norm(d));
    if (len < 4) return q;
    const cv::Point2f dir = d / len, nrm(-dir.y, dir.x);
    std::vector<cv::Point2f> pts;
    for (const cv::Point& c : contour) {
      const cv::Point2f v = cv::Point2f(c) - a;
      const float along = v.dot(dir) / len, off = std::abs(v.dot(nrm));
      if (along > 0.2f && along < 0.8f && off < 0.12f * len) pts.push_back(cv::Point2f(c));
    }
    if (pts.size() < 6) return q;
    lines[k] = consensus ? ConsensusLine(pts) : RobustLine(pts);
  }
  for (int k = 0; k < 4; ++k) {
    const cv::Vec4f& l1 = lines[(k + 3) % 4];
    const cv::Vec4f& l2 = lines[k];
    const double den = l1[0] * l2[1] - l1[1] * l2[0];
    if (std::abs(den) < 1e-3) return q;
    const double t = ((l2[2] - l1[2]) * l2[1] - (l2[3] - l1[3]) * l2[0]) / den;
    const cv::Point2f x(float(l1[2] + t * l1[0]), float(l1[3] + t * l1[1]));
    if (cv::norm(x - p[k]) > 0.25 * cv::norm(p[(k + 1) % 4] - p[k])) return q;  // a wild fit
    q[size_t(k)] = x;
  }
  return q;
}

// A filter of a binary image, packed (BinaryMorphology.h: OpenCV's result at a fraction of
// its cost for the large discs here) where the element allows it.
void Morphology(const cv::Mat& src, cv::Mat& dst, int op, const cv::Mat& element) {
  if (!ZvBinaryMorphology(src, dst, op, element)) cv::morphologyEx(src, dst, op, element);
}

// The ink of img (code dark on light) split from the ground by a local threshold, a share
// of the ink-to-paper contrast (the two classes of Otsu's split) below the local mean.
cv::Mat Ink(const cv::Mat& img) {
  cv::Mat tmp;
  cv::threshold(img, tmp, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const double light = cv::mean(img, tmp)[0];
  cv::bitwise_not(tmp, tmp);
  const double dark = cv::mean(img, tmp)[0];
  const double offset = std::max(2.0, 0.15 * (light - dark));
  const int block = std::max(15, (std::min(img.rows, img.cols) / 5) | 1);
  cv::Mat ink;
  cv::adaptiveThreshold(img, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, offset);
  return ink;
}

// How far apart two outlines are: the largest distance of a corner of a from the nearest
// corner of b.
double Apart(const Quad& a, const Quad& b) {
  double worst = 0;
  for (const cv::Point2f& p : a) {
    double nearest = 1e9;
    for (const cv::Point2f& r : b) nearest = std::min(nearest, double(cv::norm(p - r)));
    worst = std::max(worst, nearest);
  }
  return worst;
}

// Whether an outline about the same as q (no corner further than near) is in quads.
bool Known(const Quad& q, const std::vector<Quad>& quads, double near) {
  for (const Quad& s : quads)
    if (Apart(q, s) < near) return true;
  return false;
}

// A blob whose outline FindQuads gave, kept for later outlines (LaterOutlines).
struct Blob {
  std::vector<cv::Point> contour;
  cv::RotatedRect box;
  Quad q;         // the outline as found
  double module;  // the module size of the kernels that found it
};

// Where the lines through a along da and through b along db cross.
cv::Point2f Crossing(cv::Point2f a, cv::Point2f da, cv::Point2f b, cv::Point2f db) {
  const float den = da.x * db.y - da.y * db.x;
  if (std::abs(den) < 1e-6f) return a;
  const float t = ((b.x - a.x) * db.y - (b.y - a.y) * db.x) / den;
  return a + da * t;
}

// q with the sides of one pair (pair 0: left and right, 1: top and bottom) turned about
// their middles to square with the other pair's mean direction.
Quad Squared(const Quad& q, int pair) {
  auto unit = [](cv::Point2f d) { return d / std::max(1e-6f, float(cv::norm(d))); };
  // The kept sides: pair 0 keeps top (0-1) and bottom (3-2), pair 1 left (0-3) and right (1-2).
  const cv::Point2f keptA0 = q[0], keptA1 = pair == 0 ? q[1] : q[3];
  const cv::Point2f keptB0 = pair == 0 ? q[3] : q[1], keptB1 = q[2];
  const cv::Point2f dir = unit(unit(keptA1 - keptA0) + unit(keptB1 - keptB0));
  const cv::Point2f perp(-dir.y, dir.x);
  // The turned sides through their middles: pair 0 left (0-3) and right (1-2), pair 1 top
  // (0-1) and bottom (3-2).
  const cv::Point2f m0 = pair == 0 ? (q[0] + q[3]) * 0.5f : (q[0] + q[1]) * 0.5f;
  const cv::Point2f m1 = pair == 0 ? (q[1] + q[2]) * 0.5f : (q[3] + q[2]) * 0.5f;
  Quad r;
  const cv::Point2f da = unit(keptA1 - keptA0), db = unit(keptB1 - keptB0);
  if (pair == 0) {
    r[0] = Crossing(keptA0, da, m0, perp);
    r[1] = Crossing(keptA0, da, m1, perp);
    r[3] = Crossing(keptB0, db, m0, perp);
    r[2] = Crossing(keptB0, db, m1, perp);
  } else {
    r[0] = Crossing(keptA0, da, m0, perp);
    r[3] = Crossing(keptA0, da, m1, perp);
    r[1] = Crossing(keptB0, db, m0, perp);
    r[2] = Crossing(keptB0, db, m1, perp);
  }
  return r;
}

// A later chance for blobs whose outlines did not read: printed text joined to a side of a
// blob holds a part of that side's points off the symbol's edge, and the fit of each side
// (RobustLine) tilts towards them. First the outline on the lines that most of each side's
// points lie on (ConsensusLine); then, since a line crossing the symbol bulges both sides
// it runs across a little, enough to turn both their fits (the outline narrows like a
// trapezoid), the outline with either pair of opposite sides squared to the other pair
// (Squared). Each where it differs from the outline as found by more than half a module
// and from every outline tried or kept by more than the duplicate margin.
std::vector<Quad> LaterOutlines(const std::vector<Blob>& blobs, const std::vector<Quad>& tried) {
  std::vector<Quad> out;
  auto keep = [&](const Blob& b, const Quad& k) {
    const double near = 0.04 * std::min(b.box.size.width, b.box.size.height);
    if (Apart(k, b.q) > 0.5 * b.module && !Known(k, tried, near) && !Known(k, out, near)) out.push_back(k);
  };
  for (const Blob& b : blobs) keep(b, BlobCorners(b.contour, b.box, true));
  for (const Blob& b : blobs)
    for (int pair = 0; pair < 2; ++pair) keep(b, Squared(b.q, pair));
  return out;
}

// The module sizes whose kernels FindQuads uses, in the order searched.
constexpr double kKernelModules[] = {6.0, 4.0, 2.5};

// Candidate symbol outlines in the ink (Ink) for one module size, since the kernels must
// suit the modules: the ink joined into a blob by closing the gaps of the timing edges,
// then opened with a disc wider than a line of printed text is high, which cuts the text
// off the symbol. Appended to quads unless one there (of another module size) is about the
// same; their blobs to blobs.
void FindQuads(const cv::Mat& ink, double module, const ZvDmOwnOptions& o, std::vector<Quad>& quads,
               std::vector<Blob>& blobs) {
  const int k1 = 2 * int(std::lround(module)) + 1;
  cv::Mat closed, opened;
  Morphology(ink, closed, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {k1, k1}));
  if (TimedOut(o)) return;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(closed, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  closed.setTo(0);
  cv::drawContours(closed, contours, -1, cv::Scalar(255), cv::FILLED);
  const int k2 = int(std::lround(module * 4.5)) | 1;
  Morphology(closed, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {k2, k2}));
  contours.clear();
  cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  for (auto& c : contours) {
    const cv::RotatedRect box = cv::minAreaRect(c);
    const double w = box.size.width, h = box.size.height;
    if (std::min(w, h) < 7 * module * 0.7 || std::min(w, h) < 12) continue;
    if (std::max(w, h) / std::min(w, h) > 4.5) continue;
    if (cv::contourArea(c) < 0.7 * w * h) continue;
    // The kernels of another module size often give the same outline; one that differs
    // by more than a small share of its size is another guess worth trying.
    // Its blob is kept either way: the kernels cut text off differently, so that the
    // later outlines (LaterOutlines) may differ.
    const Quad q = BlobCorners(c, box);
    if (!Known(q, quads, 0.04 * std::min(w, h))) quads.push_back(q);
    blobs.push_back({std::move(c), box, q, module});
  }
}

// The border fit (FitScore's split) above which an outline is taken for the symbol's.
constexpr double kSurePromise = 1.1;

// The search in one polarity: the outlines of its blobs, their hypotheses scored once and
// the outlines ranked by them, tried in rounds.
class Search {
 public:
  Search(const cv::Mat& grey, const cv::Mat& smooth, bool inv, const ZvDmOwnOptions& o) : inv_(inv), o_(o) {
    if (inv) {
      cv::bitwise_not(smooth, img_);
      cv::bitwise_not(grey, views_.img);
    } else {
      img_ = smooth;
      views_.img = grey;
    }
  }

  // The outlines the kernels of each module size find (FindQuads), in rounds; between the
  // first round and the others, the first round of the blobs' later outlines
  // (LaterOutlines): one refinement each, where the other rounds cost several per outline
  // (and all of the later outlines' rounds, when one of them fits far better).
  bool Kernels(ZvDmOwnRead& out) {
    const cv::Mat ink = Ink(img_);
    for (double module : kKernelModules) {
      if (TimedOut(o_)) return false;
      const size_t from = quads_.size();
      FindQuads(ink, module, o_, quads_, blobs_);
      const size_t first = ranked_.size();
      if (!Rank(quads_, from)) return false;
      std::stable_sort(ranked_.begin() + long(first), ranked_.end(), ByPromise);
      if (TryRound(0, first, out)) return true;
    }
    std::stable_sort(ranked_.begin(), ranked_.end(), ByPromise);
    later_ = ranked_.size();
    if (!Rank(LaterOutlines(blobs_, quads_), 0)) return false;
    std::stable_sort(ranked_.begin() + long(later_), ranked_.end(), ByPromise);
    if (TryRound(0, later_, out)) return true;
    // A later outline whose border fits as the symbol's (kSurePromise) better than every
    // outline the kernels found takes its other rounds before theirs: those outlines, grown
    // or cut by text where the later ones follow the symbol's edges, cost a trimming each
    // to refuse.
    double kernels = 0, later = 0;
    for (size_t i = 0; i < ranked_.size(); ++i) {
      double& best = i < later_ ? kernels : later;
      best = std::max(best, ranked_[i].promise);
    }
    if (later >= kSurePromise && later > kernels && Later(out)) return true;
    for (int round = 1; round < 4; ++round)
      if (TryRound(round, 0, out, later_)) return true;
    return false;
  }

  // A later chance: the other rounds of the blobs' later outlines (once).
  bool Later(ZvDmOwnRead& out) {
    if (laterDone_) return false;
    laterDone_ = true;
    for (int round = 1; round < 4; ++round)
      if (TryRound(round, later_, out)) return true;
    return false;
  }

  // The best border fit of any outline found (their promise); 0 with none.
  double BestPromise() const {
    double best = 0;
    for (const Ranked& r : ranked_) best = std::max(best, r.promise);
    return best;
  }

  // A later chance for every outline: the turns whose counts of modules at the best
  // hypothesis's module size fell below 8 are counted at the module size down that
  // hypothesis's outline instead (CountModules), moved onto the finder's bars and trimmed.
  bool Shorter(ZvDmOwnRead& out) { return TryRound(4, 0, out) || TryRound(5, 0, out); }

 private:
  // The outlines whose border best looks like a finder and timing pattern go first: an
  // outline of noise or of the symbol merged with text costs a full search to refuse.
  // Each outline's hypotheses are scored once, here, and handed to its read.
  struct Ranked {
    double promise;
    Quad q;
    std::vector<Hypothesis> hyp;
  };
  static bool ByPromise(const Ranked& a, const Ranked& b) { return a.promise > b.promise; }

  // Scores the hypotheses of qs from from on; false when the time ran out.
  bool Rank(const std::vector<Quad>& qs, size_t from) {
    for (size_t i = from; i < qs.size(); ++i) {
      if (TimedOut(o_)) return false;
      std::vector<Hypothesis> hyp = Hypotheses(views_.img, qs[i], o_);
      const double best = hyp.empty() ? 0.0 : hyp.front().score;
      ranked_.push_back({best, qs[i], std::move(hyp)});
    }
    return true;
  }

  // The outlines are tried in rounds, each one's best hypothesis first, then each one's
  // finder moved onto its bars, then each one's next best hypotheses: the kernels of
  // several module sizes often give outlines of one symbol, and the one that reads in an
  // early round costs a refinement or three where an outline grown or cut by its kernel
  // costs ten to refuse. The first round runs after each module size's search, on the
  // outlines it found: a symbol whose best hypothesis reads then costs no search with
  // the kernels of the smaller module sizes. Rounds 4 and 5 are the finder snap and the
  // trimming of the turns counted again (CountModules). Tries the outlines from from on,
  // before to.
  bool TryRound(int round, size_t from, ZvDmOwnRead& out, size_t to = size_t(-1)) {
    for (size_t i = from; i < std::min(to, ranked_.size()); ++i) {
      Ranked& r = ranked_[i];
      if (TimedOut(o_)) return false;
      if (round == 0) Prune(r.hyp);
      if (r.hyp.empty()) continue;
      const bool read = round == 0   ? TryHypothesis(views_, r.hyp[0], o_, out)
                        : round == 1 ? ReadSnapped(views_, r.q, r.hyp, o_, out)
                        : round == 2 ? ReadNextBest(views_, r.hyp, o_, out)
                        : round == 3 ? ReadTrimmed(views_, r.q, r.hyp, o_, out)
                        : round == 4 ? ReadSnapped(views_, r.q, r.hyp, o_, out, true)
                                     : ReadTrimmed(views_, r.q, r.hyp, o_, out, true);
      if (read) {
        out.lightOnDark = inv_;
        return true;
      }
    }
    return false;
  }

  bool inv_;
  const ZvDmOwnOptions& o_;
  cv::Mat img_;   // smoothed, code dark on light: for the blobs
  Views views_;   // as taken, code dark on light: for the fits and the sampling
  std::vector<Ranked> ranked_;
  std::vector<Quad> quads_;
  std::vector<Blob> blobs_;
  size_t later_ = 0;  // the first of the later outlines in ranked_
  bool laterDone_ = false;
};

}  // namespace

bool ZvDmReadAt(const cv::Mat& img, const std::vector<cv::Point2f>& corners, const ZvDmOwnOptions& options,
                ZvDmOwnRead& out) {
  if (corners.size() != 4) return false;
  Quad q;
  for (int k = 0; k < 4; ++k) q[size_t(k)] = corners[size_t(k)];
  return ReadQuad(Views{img, {}}, q, Hypotheses(img, q, options), options, out);
}

bool ZvDmReadOwn(const cv::Mat& grey, const ZvDmOwnOptions& options, ZvDmOwnRead& out) {
  if (grey.empty() || grey.type() != CV_8UC1 || std::min(grey.rows, grey.cols) < 16) return false;
  if (TimedOut(options)) return false;
  cv::Mat smooth;
  cv::GaussianBlur(grey, smooth, cv::Size(0, 0), 0.8);
  std::vector<Search> searches;
  searches.reserve(options.polarities.size());
  for (bool inv : options.polarities) {
    if (TimedOut(options)) return false;
    searches.emplace_back(grey, smooth, inv, options);
    Search& s = searches.back();
    if (s.Kernels(out)) return true;
    // An outline whose border fits this well is the symbol in this polarity (in the other
    // the finder's modules are lighter than the timing's light ones and fit at 0): its
    // later outlines go before a search of the other polarity.
    if (s.BestPromise() >= kSurePromise && s.Later(out)) return true;
  }
  // The other rounds of the blobs' later outlines (of a polarity not tried to the end
  // above), after every outline of both polarities; then the turns of every outline passed over for too few modules.
  for (Search& s : searches) {
    if (TimedOut(options)) return false;
    if (s.Later(out)) return true;
  }
  for (Search& s : searches) {
    if (TimedOut(options)) return false;
    if (s.Shorter(out)) return true;
  }
  return false;
}

#include "Bc412Reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "PostalProfile.h"

namespace ZvBc412 {

namespace {

// The 35 characters in ascending order of their free bars (a, b, c), 0-9 and A-Z without
// O, and their check values in the same order.
const char kChars[] = "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ";
const int kValues[35] = {0,  15, 17, 29, 11, 33, 19, 21, 8,  2,  7,  25, 20, 22, 9,  30, 3, 6,
                         27, 16, 24, 4,  34, 12, 32, 18, 1,  14, 13, 26, 5,  31, 28, 23, 10};

struct Pattern {
  int a, b, c;
};

// Free bars at modules 2..10 of the character, at least one space between bars and after
// the last.
const std::array<Pattern, 35>& Patterns() {
  static const std::array<Pattern, 35> p = [] {
    std::array<Pattern, 35> r{};
    size_t i = 0;
    for (int a = 2; a <= 6; ++a)
      for (int b = a + 2; b <= 8; ++b)
        for (int c = b + 2; c <= 10; ++c) r[i++] = {a, b, c};
    return r;
  }();
  return p;
}

using ZvPostal::Median;

float Sample(const std::vector<float>& p, float x) {
  if (x <= 0) return p.front();
  const size_t i = size_t(x);
  if (i + 1 >= p.size()) return p.back();
  const float f = x - float(i);
  return p[i] * (1 - f) + p[i + 1] * f;
}

// Local maxima of p in [lo, hi] (sub-pixel) with their prominence over the lower of the
// valleys towards the neighbouring maxima.
void FindPeaks(const std::vector<float>& p, int lo, int hi, std::vector<float>& xs, std::vector<float>& prom) {
  for (const ZvPostal::ProfilePeak& k : ZvPostal::FindProfilePeaks(p, lo, hi)) {
    xs.push_back(k.x);
    prom.push_back(k.prominence);
  }
}

// x(u) = a + b u + c u^2: where module u of the symbol stands in the profile.
struct Grid {
  double a = 0, b = 0, c = 0;
  float At(double u) const { return float(a + u * (b + c * u)); }
  // The module at x (Newton steps from the linear guess).
  double ModuleOf(float x) const {
    double u = (x - a) / b;
    for (int k = 0; k < 3; ++k) u -= (At(u) - x) / (b + 2 * c * u);
    return u;
  }
};

// Least squares x = a + b u + c u^2 over the pairs (us, xs).
bool SolveQuadratic(const std::vector<double>& us, const std::vector<double>& xs, Grid& g) {
  double m[3][4] = {};
  for (size_t k = 0; k < us.size(); ++k) {
    const double v[3] = {1, us[k], us[k] * us[k]};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
      m[i][3] += v[i] * xs[k];
    }
  }
  // Gaussian elimination with partial pivoting.
  for (int col = 0; col < 3; ++col) {
    int piv = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[piv][col])) piv = r;
    if (std::fabs(m[piv][col]) < 1e-9) return false;
    for (int k = 0; k < 4; ++k) std::swap(m[col][k], m[piv][k]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = m[r][col] / m[col][col];
      for (int k = col; k < 4; ++k) m[r][k] -= f * m[col][k];
    }
  }
  g.a = m[0][3] / m[0][0];
  g.b = m[1][3] / m[1][1];
  g.c = m[2][3] / m[2][2];
  return true;
}

// Refits grid g to the peaks that lie within 0.3 modules of a whole module 0..N of it;
// false when fewer than share of them do, or the pitch would change along the symbol by
// more than perspective draws it.
bool FitGrid(const std::vector<float>& xs, int N, float share, Grid& g) {
  for (int iter = 0; iter < 3; ++iter) {
    std::vector<double> us, vs;
    for (float x : xs) {
      const double u = g.ModuleOf(x), r = std::round(u);
      if (!std::isfinite(u) || std::fabs(u - r) > 0.3 || r < 0 || r > N) continue;
      us.push_back(r);
      vs.push_back(x);
    }
    if (us.size() < 8 || float(us.size()) < share * float(xs.size()) || !SolveQuadratic(us, vs, g)) return false;
    const double p0 = g.b, p1 = g.b + 2 * g.c * N;
    if (!(p0 > 0) || !(p1 > 0) || p1 / p0 > 1.35 || p0 / p1 > 1.35) return false;
  }
  return true;
}

// Candidate grids for a run of peaks (xs ascending, its ends on or near the symbol's end
// bars). For each character count nc (N = 12 nc + 5 modules) and each way the run's ends
// may have lost an end bar's peak, the pitch changing steadily along the symbol (by up to
// a third from one end to the other, as perspective draws it) that puts the most peaks
// within a quarter module of a whole module. Each candidate that fits three quarters of
// the peaks or more gives the whole module of every peak that fits it (NaN for the
// others); the best candidates come first. The mean pitch must lie within a third of X0.
// stop (optional) is asked between character counts.
struct Candidate {
  int nc = 0;
  int fit = 0;
  double cost = 0;
  std::vector<double> U;
};

// The module at distance d along a run of length L and N modules drawn at x(u) = b u +
// c u^2, its pitch changing by the factor q from one end to the other.
double ModuleAt(double d, double L, int N, double q) {
  const double b = 2 * L / (N * (q + 1)), c = (q - 1) * b / (2 * N);
  if (std::fabs(c) < 1e-12) return d / b;
  return (std::sqrt(std::max(0.0, b * b + 4 * c * d)) - b) / (2 * c);
}

// |u - round(u)|: how far u lies from the nearest whole module. Without the library's
// round (a call per peak and pitch tried): the fraction above the whole part, or its
// complement, is the same figure exactly.
double OffModule(double u) {
  if (!(u >= 0.0 && u < 1e15)) return std::fabs(u - std::round(u));
  const double fr = u - double(static_cast<long long>(u));
  return std::min(fr, 1.0 - fr);
}

std::vector<Candidate> SearchModules(const std::vector<float>& xs, double X0, const std::function<bool()>& stop) {
  std::vector<Candidate> out;
  const double L = xs.back() - xs.front();
  if (L <= 0) return out;
  // A symbol of nc characters has 4 nc + 3 bars; of the peaks, at most a third are
  // missing or extra.
  const int R = int(xs.size());
  const int ncLo = std::max(4, (2 * R / 3 - 3) / 4), ncHi = (3 * R / 2 - 3) / 4 + 1;
  for (int nc = ncLo; nc <= ncHi && !(stop && stop()); ++nc) {
    const int N = 12 * nc + 5;
    if (L / N < 0.7 * X0) break;
    // The run's ends may have lost the end bars' peaks: the first peak may stand on
    // module 0, 2 or 3 (the stop's first bar, or the start's first character), the last
    // as many short of N.
    for (const int e0 : {0, 2, 3}) {
      for (const int e1 : {0, 2, 3}) {
        const int n = N - e0 - e1;
        const double mean = L / n;
        if (mean > 1.33 * X0 || mean < 0.75 * X0) continue;
        Candidate best;
        best.nc = nc;
        best.fit = -1;
        double bestQ = 1;
        for (int k = -14; k <= 19; ++k) {
          const double q = 1 + 0.02 * k;
          int fit = 0;
          double cost = 0;
          for (float x : xs) {
            const double f = OffModule(ModuleAt(x - xs.front(), L, n, q));
            if (f <= 0.25) {
              ++fit;
              cost += f * f;
            }
          }
          if (fit > best.fit || (fit == best.fit && cost < best.cost)) {
            best.fit = fit;
            best.cost = cost;
            bestQ = q;
          }
        }
        if (4 * best.fit < 3 * int(xs.size())) continue;
        // Lost end bars cost their peaks: a whole run is preferred on a tie.
        best.fit -= (e0 > 0) + (e1 > 0);
        best.U.assign(xs.size(), std::nan(""));
        for (size_t i = 0; i < xs.size(); ++i) {
          const double u = ModuleAt(xs[i] - xs.front(), L, n, bestQ);
          if (std::fabs(u - std::round(u)) <= 0.3) best.U[i] = e0 + std::round(u);
        }
        out.push_back(std::move(best));
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return a.fit != b.fit ? a.fit > b.fit : a.cost < b.cost;
  });
  return out;
}

// Decodes the module samples s[0..N] (N = 12 nc + 5, the stop's last bar) read from the
// start bar. The fixed bars (start, every character's first bar, the stop's two) and the
// fixed spaces (after the start, each character's second and last module, within the
// stop) give the bars' and the spaces' levels about each module (their medians within 18
// modules: light and the band's fit change along the symbol); every fixed bar and space
// must stand on its side of the middle between them (a space squeezed by blur between two
// bars may instead dip below both). Each character is its pattern of
// darkest free bars, its lead over the next best pattern at least minLead of the local
// contrast, and every free bar it chose on the bars' side.
bool DecodeSamples(const std::vector<float>& s, int nc, float minLead, std::string& chars, float& margin) {
  const int N = 12 * nc + 5;
  std::vector<int> fixedBars{0, N - 2, N}, fixedSpaces{1, 2, N - 1};
  for (int k = 0; k < nc; ++k) {
    fixedBars.push_back(3 + 12 * k);
    fixedSpaces.push_back(3 + 12 * k + 1);
    fixedSpaces.push_back(3 + 12 * k + 11);
  }
  auto levels = [&](int u, float& bar, float& space) {
    std::vector<float> bv, sv;
    for (int v : fixedBars)
      if (std::abs(v - u) <= 18) bv.push_back(s[size_t(v)]);
    for (int v : fixedSpaces)
      if (std::abs(v - u) <= 18) sv.push_back(s[size_t(v)]);
    bar = Median(bv);
    space = Median(sv);
    return bar > space;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int u : pass ? fixedSpaces : fixedBars) {
      float bar = 0, space = 0;
      if (!levels(u, bar, space)) return false;
      const float v = s[size_t(u)];
      bool dark = v > 0.5f * (bar + space);
      // A space of one module between two bars fills with their blur: it still counts
      // as a space where it dips below both neighbours by a sixth of the contrast.
      if (pass && dark && u > 0 && u < N) {
        const float dip = (bar - space) / 6;
        dark = !(v < s[size_t(u - 1)] - dip && v < s[size_t(u + 1)] - dip);
      }
      if (dark == bool(pass)) return false;
    }
  }
  chars.clear();
  margin = 1e9f;
  for (int k = 0; k < nc; ++k) {
    const float* m = &s[size_t(3 + 12 * k)];
    float bar = 0, space = 0;
    if (!levels(3 + 12 * k + 6, bar, space)) return false;
    const float C = bar - space;
    float best = -1e9f, second = -1e9f;
    int bi = -1;
    for (size_t i = 0; i < Patterns().size(); ++i) {
      const Pattern& q = Patterns()[i];
      const float v = m[q.a] + m[q.b] + m[q.c];
      if (v > best) {
        second = best;
        best = v;
        bi = int(i);
      } else if (v > second) {
        second = v;
      }
    }
    const Pattern& q = Patterns()[size_t(bi)];
    const float lead = (best - second) / C;
    if (lead < minLead || std::min({m[q.a], m[q.b], m[q.c]}) <= space + 0.4f * C) return false;
    margin = std::min(margin, lead);
    chars += kChars[bi];
  }
  return true;
}

}  // namespace

char CharOf(int a, int b, int c) {
  for (size_t i = 0; i < Patterns().size(); ++i) {
    const Pattern& q = Patterns()[i];
    if (q.a == a && q.b == b && q.c == c) return kChars[i];
  }
  return 0;
}

namespace {

bool RowProfiles(const cv::Mat& view, bool darkBars, cv::Point2f centre, float slant, const std::vector<float>& bars,
                 std::vector<float>& even, std::vector<float>& odd) {
  if (bars.size() < 19 || view.type() != CV_8UC1) return false;
  // Spaces: halfway between neighbouring bars at least 1.8 modules apart (bars are one
  // module wide, so the middle is paper).
  const float pitch = (bars.back() - bars.front()) / float(12 * ((bars.size() - 3) / 4) + 5);
  std::vector<float> spaces;
  for (size_t i = 1; i < bars.size(); ++i)
    if (bars[i] - bars[i - 1] >= 1.8f * pitch) spaces.push_back(0.5f * (bars[i] + bars[i - 1]));
  if (spaces.size() < 8) return false;
  auto rowAt = [&](float x) { return int(std::lround(centre.y + slant * (x - centre.x))); };
  auto dark = [&](int x, int y) {
    const int v = view.at<uchar>(y, x);
    return darkBars ? 255.f - float(v) : float(v);
  };
  const int reach = 60;
  std::vector<float> contrast(size_t(2 * reach + 1), 0.f);
  for (int d = -reach; d <= reach; ++d) {
    double b = 0, s = 0;
    int nb = 0, ns = 0;
    for (float x : bars) {
      const int xi = int(std::lround(x)), y = rowAt(x) + d;
      if (xi < 0 || xi >= view.cols || y < 0 || y >= view.rows) continue;
      b += dark(xi, y);
      ++nb;
    }
    for (float x : spaces) {
      const int xi = int(std::lround(x)), y = rowAt(x) + d;
      if (xi < 0 || xi >= view.cols || y < 0 || y >= view.rows) continue;
      s += dark(xi, y);
      ++ns;
    }
    if (2 * nb >= int(bars.size()) && 2 * ns >= int(spaces.size())) contrast[size_t(d + reach)] = float(b / nb - s / ns);
  }
  // The rows about the best one near the centre line where the bars stand out by half as
  // much or more.
  int best = reach;
  for (int d = -reach / 4; d <= reach / 4; ++d)
    if (contrast[size_t(d + reach)] > contrast[size_t(best)]) best = d + reach;
  const float top = contrast[size_t(best)];
  if (top <= 0) return false;
  int lo = best, hi = best;
  while (lo > 0 && contrast[size_t(lo - 1)] >= 0.5f * top) --lo;
  while (hi < 2 * reach && contrast[size_t(hi + 1)] >= 0.5f * top) ++hi;
  if (hi - lo + 1 < 4) return false;
  even.assign(size_t(view.cols), 0.f);
  odd.assign(size_t(view.cols), 0.f);
  for (int x = 0; x < view.cols; ++x) {
    const int yc = rowAt(float(x));
    float se = 0, so = 0;
    int ne = 0, no = 0;
    for (int d = lo - reach; d <= hi - reach; ++d) {
      const int y = std::clamp(yc + d, 0, view.rows - 1);
      if ((d & 1) == 0) {
        se += dark(x, y);
        ++ne;
      } else {
        so += dark(x, y);
        ++no;
      }
    }
    even[size_t(x)] = se / float(ne);
    odd[size_t(x)] = so / float(no);
  }
  return true;
}

}  // namespace

Confirm RowsConfirm(const cv::Mat& view, bool darkBars, cv::Point2f centre, float slant) {
  return [view, darkBars, centre, slant](const std::vector<float>& bars) {
    std::vector<std::vector<float>> r(2);
    if (!RowProfiles(view, darkBars, centre, slant, bars, r[0], r[1])) r.clear();
    return r;
  };
}

bool CheckOk(const std::string& chars) {
  int sum = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char* at = std::strchr(kChars, chars[i]);
    if (!at || !*at) return false;
    const int v = kValues[at - kChars];
    sum += (i % 2 == 0) ? v : 2 * v;
  }
  return sum % 35 == 0;
}

namespace {

// The grid with a local correction: the mean residual of the peaks that fit it within a
// few modules (a weight of exp(-(d/5)^2) at d modules, shrunk towards none where few
// peaks are near), for a pitch that perspective or the print changes along the symbol
// in other ways than the quadratic follows.
struct LocalGrid {
  Grid g;
  std::vector<double> us, rs;
  LocalGrid(const Grid& grid, const std::vector<float>& xs, int N) : g(grid) {
    for (float x : xs) {
      const double u = g.ModuleOf(x), r = std::round(u);
      if (!std::isfinite(u) || std::fabs(u - r) > 0.3 || r < 0 || r > N) continue;
      us.push_back(r);
      rs.push_back(x - g.At(r));
    }
  }
  float At(double u) const {
    double sw = 0.5, sr = 0;
    for (size_t i = 0; i < us.size(); ++i) {
      const double d = (u - us[i]) / 5.0;
      if (std::fabs(d) > 3) continue;
      const double w = std::exp(-d * d);
      sw += w;
      sr += w * rs[i];
    }
    return g.At(u) + float(sr / sw);
  }
};

}  // namespace

bool ReadGrid(const std::vector<float>& p, int x0, int x1, const Confirm& confirm, GridRead& out,
              const std::function<bool()>& stop) {
  x0 = std::max(1, x0 - 8);
  x1 = std::min(int(p.size()) - 2, x1 + 8);
  if (x1 - x0 < 40) return false;
  std::vector<float> xs, prom;
  FindPeaks(p, x0, x1, xs, prom);
  if (xs.size() < 12) return false;
  std::vector<float> sorted = prom;
  std::sort(sorted.begin(), sorted.end(), std::greater<float>());
  const float ref = sorted[9];  // a real bar's: a symbol has 19 bars or more
  if (ref <= 0) return false;
  std::vector<float> kept;
  for (size_t k = 0; k < xs.size(); ++k)
    if (prom[k] >= 0.3f * ref) kept.push_back(xs[k]);
  if (kept.size() < 12) return false;
  // The module from the gaps: the closest bars stand two modules apart.
  std::vector<float> gaps;
  for (size_t i = 1; i < kept.size(); ++i) gaps.push_back(kept[i] - kept[i - 1]);
  std::vector<float> g2 = gaps;
  std::nth_element(g2.begin(), g2.begin() + long(g2.size() / 5), g2.end());
  const float X0 = g2[g2.size() / 5] / 2;
  if (X0 < 1.2f) return false;
  // Runs of peaks no further apart than a symbol has its bars (six modules; eight where a
  // merged pair left out its peaks), the longest first.
  std::vector<std::vector<float>> runs{{kept[0]}};
  for (size_t i = 1; i < kept.size(); ++i) {
    if (gaps[i - 1] > 8.f * X0) runs.emplace_back();
    runs.back().push_back(kept[i]);
  }
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  if (runs.size() > 3) runs.resize(3);
  for (const std::vector<float>& run : runs) {
    if (run.size() < 12 || (stop && stop())) break;
    // The four best candidates for the run, each refined to a quadratic grid.
    const std::vector<Candidate> cands = SearchModules(run, X0, stop);
    for (size_t ci = 0; ci < cands.size() && ci < 4 && !(stop && stop()); ++ci) {
      const Candidate& cand = cands[ci];
      const int nc = cand.nc, N = 12 * nc + 5;
      std::vector<double> us, xs;
      for (size_t i = 0; i < run.size(); ++i) {
        if (std::isnan(cand.U[i])) continue;
        us.push_back(cand.U[i]);
        xs.push_back(run[i]);
      }
      Grid g;
      if (!SolveQuadratic(us, xs, g) || !FitGrid(run, N, 0.75f, g)) continue;
      const LocalGrid lg(g, run, N);
      auto samples = [&](const std::vector<float>& q, bool reversed) {
        std::vector<float> s(size_t(N + 1));
        for (int u = 0; u <= N; ++u) s[size_t(u)] = Sample(q, lg.At(reversed ? N - u : u));
        return s;
      };
      const std::vector<float> s = samples(p, false);
      std::vector<float> r(s.rbegin(), s.rend());
      std::string fw, bw;
      float mf = 0, mb = 0;
      const bool f = DecodeSamples(s, nc, 0.2f, fw, mf), b = DecodeSamples(r, nc, 0.2f, bw, mb);
      if (f == b) continue;  // neither way, or (never for a true grid) both
      // The bars of the read, then the other profiles (other rows of the band): sampled on
      // the same grid, each must read the same characters on its own.
      const std::string& chars = f ? fw : bw;
      std::vector<int> mods{0};
      for (int k = 0; k < nc; ++k) {
        const Pattern& q = Patterns()[size_t(std::strchr(kChars, chars[size_t(k)]) - kChars)];
        for (int m : {0, q.a, q.b, q.c}) mods.push_back(3 + 12 * k + m);
      }
      mods.push_back(N - 2);
      mods.push_back(N);
      std::vector<float> bars;
      for (int u : mods) bars.push_back(lg.At(b ? N - u : u));
      std::sort(bars.begin(), bars.end());
      const std::vector<std::vector<float>> others = confirm(bars);
      if (others.empty()) continue;
      float margin = f ? mf : mb;
      bool agreed = true;
      for (const std::vector<float>& o : others) {
        std::string oc;
        float om = 0;
        if (!DecodeSamples(samples(o, b), nc, 0.2f, oc, om) || oc != chars) {
          agreed = false;
          break;
        }
        margin = std::min(margin, om);
      }
      if (!agreed) continue;
      out.chars = chars;
      out.flipped = b;
      out.margin = margin;
      out.pitch = float(g.b + g.c * N);
      out.bars = bars;
      return true;
    }
  }
  return false;
}

}  // namespace ZvBc412

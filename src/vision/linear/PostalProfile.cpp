#include "PostalProfile.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "IntelligentMailCodec.h"

namespace ZvPostal {

float Median(std::vector<float> v) {
  if (v.empty()) return 0.f;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + long(mid), v.end());
  return v[mid];
}

std::vector<ProfilePeak> FindProfilePeaks(const std::vector<float>& p, int lo, int hi) {
  std::vector<ProfilePeak> out;
  lo = std::max(lo, 0);
  hi = std::min(hi, int(p.size()) - 1);
  std::vector<int> idx;
  for (int i = std::max(lo, 1); i <= std::min(hi, int(p.size()) - 2); ++i)
    if (p[size_t(i)] > p[size_t(i - 1)] && p[size_t(i)] >= p[size_t(i + 1)]) idx.push_back(i);
  for (size_t k = 0; k < idx.size(); ++k) {
    const int i = idx[k];
    const int l = k ? idx[k - 1] : lo, r = k + 1 < idx.size() ? idx[k + 1] : hi;
    const float lv = *std::min_element(p.begin() + l, p.begin() + i + 1);
    const float rv = *std::min_element(p.begin() + i, p.begin() + r + 1);
    const float a = p[size_t(i - 1)], b = p[size_t(i)], c = p[size_t(i + 1)];
    const float den = a - 2 * b + c;
    const float off = std::fabs(den) > 1e-6f ? std::clamp(0.5f * (a - c) / den, -0.5f, 0.5f) : 0.f;
    out.push_back({float(i) + off, b - std::max(lv, rv)});
  }
  return out;
}

std::vector<float> ChainBars(std::vector<ProfilePeak> peaks, float lo, float hi, float first, float last,
                             const ChainRules& rules) {
  // The scale of a real bar's prominence and the pitch come from the symbol's columns.
  std::vector<float> prom;
  for (const ProfilePeak& b : peaks)
    if (b.x >= lo && b.x <= hi) prom.push_back(b.prominence);
  if (prom.size() < rules.minInner) return {};
  std::sort(prom.begin(), prom.end(), std::greater<float>());
  const float ref = prom[std::min(prom.size() - 1, rules.referenceRank)];
  if (ref <= 0) return {};
  auto weak = [&](const ProfilePeak& b) { return b.prominence < rules.weakShare * ref; };
  // Weak peaks do not lead the walk, but a faint one where the pitch puts a bar may keep it
  // going.
  std::vector<ProfilePeak> faint;
  if (rules.faintShare > 0)
    for (const ProfilePeak& b : peaks)
      if (weak(b) && b.prominence > rules.faintShare * ref) faint.push_back(b);
  peaks.erase(std::remove_if(peaks.begin(), peaks.end(), weak), peaks.end());
  std::vector<float> inner;
  for (const ProfilePeak& b : peaks)
    if (b.x >= lo && b.x <= hi) inner.push_back(b.x);
  if (inner.size() < rules.minInner) return {};
  std::vector<float> gaps;
  for (size_t i = 1; i < inner.size(); ++i) gaps.push_back(inner[i] - inner[i - 1]);
  const float pitch0 = Median(gaps);
  if (pitch0 < 2.5f) return {};
  // Start at the peak nearest the middle of the symbol's columns whose neighbours both
  // lie about a pitch away (looked for outwards from the peak nearest the middle), or at
  // that nearest peak itself.
  const float mid = 0.5f * (lo + hi);
  size_t start = 0;
  for (size_t i = 1; i < peaks.size(); ++i)
    if (std::fabs(peaks[i].x - mid) < std::fabs(peaks[start].x - mid)) start = i;
  const size_t centre = start;
  for (size_t d = 0; d < peaks.size(); ++d) {
    bool found = false;
    for (const long c : {long(centre) - long(d), long(centre) + long(d)}) {
      if (c < 1 || c + 1 >= long(peaks.size())) continue;
      const float gl = peaks[size_t(c)].x - peaks[size_t(c - 1)].x, gr = peaks[size_t(c + 1)].x - peaks[size_t(c)].x;
      if (std::fabs(gl - pitch0) < 0.25f * pitch0 && std::fabs(gr - pitch0) < 0.25f * pitch0) {
        start = size_t(c);
        found = true;
        break;
      }
    }
    if (found) break;
  }
  auto walk = [&](int dir) {
    std::vector<float> xs{peaks[start].x};
    std::vector<char> peakAt{1};  // whether each place has a peak (strong or faint)
    int misses = 0;               // half misses since the last strong peak
    while (xs.size() < rules.maxPlaces) {
      float pitch = pitch0;
      if (xs.size() >= 3) {
        std::vector<float> g;
        for (size_t i = xs.size() - std::min<size_t>(xs.size() - 1, size_t(rules.pitchGaps)); i < xs.size(); ++i)
          g.push_back(std::fabs(xs[i] - xs[i - 1]));
        pitch = Median(g);
      }
      float pred = xs.back() + float(dir) * pitch;
      if (rules.fitLine && xs.size() >= 4) {
        // From the line through the last places (against their count), so that peaks a
        // little off the bars' grid do not let the walk drift by a bar.
        const size_t m = std::min<size_t>(xs.size(), 8);
        std::vector<float> k(m), v(m);
        for (size_t i = 0; i < m; ++i) {
          k[i] = float(i);
          v[i] = xs[xs.size() - m + i];
        }
        float a = 0, b = 0;
        FitLine(k, v, a, b);
        if (std::fabs(std::fabs(b) - pitch) < 0.2f * pitch) pred = a + b * float(m);
      }
      if (pred < first || pred > last) break;
      const ProfilePeak* best = nullptr;
      for (const ProfilePeak& b : peaks)
        if (std::fabs(b.x - pred) <= rules.reach * pitch && (!best || std::fabs(b.x - pred) < std::fabs(best->x - pred)))
          best = &b;
      if (best) {
        xs.push_back(best->x);
        peakAt.push_back(1);
        misses = 0;
        continue;
      }
      if (rules.halfMisses == 0) break;
      for (const ProfilePeak& b : faint)
        if (std::fabs(b.x - pred) <= rules.faintReach * pitch && (!best || std::fabs(b.x - pred) < std::fabs(best->x - pred)))
          best = &b;
      xs.push_back(best ? best->x : pred);
      peakAt.push_back(best != nullptr);
      // A faint peak counts as half a miss: a run of them ends the walk too.
      misses += best ? 1 : 2;
      if (misses >= rules.halfMisses) break;
    }
    // The places without a peak at the run's end go.
    while (xs.size() > 1 && !peakAt.back()) {
      xs.pop_back();
      peakAt.pop_back();
    }
    return xs;
  };
  const std::vector<float> right = walk(1), left = walk(-1);
  std::vector<float> xs(left.rbegin(), left.rend());
  xs.insert(xs.end(), right.begin() + 1, right.end());
  return xs;
}

void FitLine(const std::vector<float>& x, const std::vector<float>& y, float& a, float& b) {
  const size_t n = x.size();
  if (n == 0) {
    a = b = 0;
    return;
  }
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= double(n);
  my /= double(n);
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < n; ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  b = sxx > 1e-9 ? float(sxy / sxx) : 0.f;
  a = float(my - b * mx);
}

bool SplitTwoLines(const std::vector<float>& x, const std::vector<float>& y, std::vector<int>& upper, float minSep,
                   float maxShare, float* sepOut, bool betweenOnly, std::vector<float>* towardOther) {
  const size_t n = y.size();
  if (n < 2 || x.size() != n) return false;
  // First split on the residuals of one line through all ends (takes out the tilt).
  float a = 0, b = 0;
  FitLine(x, y, a, b);
  std::vector<float> res(n);
  for (size_t i = 0; i < n; ++i) res[i] = y[i] - (a + b * x[i]);
  const float lo = *std::min_element(res.begin(), res.end());
  const float hi = *std::max_element(res.begin(), res.end());
  if (hi - lo < minSep) return false;
  upper.assign(n, 0);
  for (size_t i = 0; i < n; ++i) upper[i] = res[i] < (lo + hi) / 2;
  float a0 = 0, a1 = 0, slope = 0;
  for (int iter = 0; iter < 6; ++iter) {
    double m[2][2] = {{0, 0}, {0, 0}};  // [class][x / y] means
    int cnt[2] = {0, 0};
    for (size_t i = 0; i < n; ++i) {
      m[upper[i]][0] += x[i];
      m[upper[i]][1] += y[i];
      ++cnt[upper[i]];
    }
    if (!cnt[0] || !cnt[1]) return false;
    for (int c = 0; c < 2; ++c) {
      m[c][0] /= cnt[c];
      m[c][1] /= cnt[c];
    }
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double dx = x[i] - m[upper[i]][0];
      sxx += dx * dx;
      sxy += dx * (y[i] - m[upper[i]][1]);
    }
    slope = sxx > 1e-9 ? float(sxy / sxx) : 0.f;
    a0 = float(m[0][1] - slope * m[0][0]);
    a1 = float(m[1][1] - slope * m[1][0]);
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
      const int u = std::fabs(y[i] - (a1 + slope * x[i])) < std::fabs(y[i] - (a0 + slope * x[i]));
      if (u != upper[i]) {
        upper[i] = u;
        changed = true;
      }
    }
    if (!changed) break;
  }
  const float sep = a0 - a1;  // lower line minus upper line
  if (sepOut) *sepOut = sep;
  if (sep < minSep) return false;
  if (towardOther) towardOther->assign(n, 0.f);
  for (size_t i = 0; i < n; ++i) {
    // Signed towards the other line.
    const float r = upper[i] ? y[i] - (a1 + slope * x[i]) : (a0 + slope * x[i]) - y[i];
    if (towardOther) (*towardOther)[i] = r / sep;
    if ((betweenOnly ? r : std::fabs(r)) > maxShare * sep) return false;
  }
  return true;
}

namespace {

float Quantile(std::vector<float> v, float q) {
  if (v.empty()) return 0.f;
  const size_t k = std::min(v.size() - 1, size_t(q * float(v.size() - 1) + 0.5f));
  std::nth_element(v.begin(), v.begin() + long(k), v.end());
  return v[k];
}

// Linear interpolation of row y of a CV_32F image at column x (clamped to the image).
float At(const cv::Mat& img, float x, int y) {
  x = std::clamp(x, 0.f, float(img.cols) - 1.001f);
  const int x0 = int(x);
  const float f = x - float(x0);
  const float* r = img.ptr<float>(y);
  return (1.f - f) * r[x0] + f * r[std::min(x0 + 1, img.cols - 1)];
}


// The layout found in the view: the rows all bars cross (core), the rows any bar reaches
// (band) and the symbol's columns.
struct Layout {
  int coreTop = 0, coreBottom = 0;
  float coreCentre = 0;
  int bandTop = 0, bandBottom = 0;
  int x0 = 0, x1 = 0;
  // Once the bars are known: the core's centre line (row = coreA + coreB * column; a view
  // turned a little off, or drawn in perspective, leaves it sloping) and half its height.
  float coreA = 0, coreB = 0, coreHalf = 1;
  float CentreAt(float x) const { return coreA + coreB * x; }
};

// Candidate layouts, most edges first: the rows of densest horizontal edges (print beside
// the symbol can have as many, so a few runs of rows are offered) and the columns they
// span. edges holds |d/dx| of the vertically smoothed darkness.
std::vector<Layout> FindLayouts(const cv::Mat& edges) {
  const int rows = edges.rows, cols = edges.cols;
  auto rowEnergy = [&](int x0, int x1) {
    cv::Mat sums;
    cv::reduce(edges.colRange(x0, x1 + 1), sums, 1, cv::REDUCE_SUM, CV_64F);
    std::vector<float> r(size_t(rows), 0.f);
    for (int y = 0; y < rows; ++y) r[size_t(y)] = float(sums.at<double>(y) / std::max(1, x1 - x0 + 1));
    return r;
  };
  // The run of rows around seed whose energy stays above share of the seed's.
  auto run = [&](const std::vector<float>& r, float floor, int seed, float share, int& top, int& bottom) {
    const float peak = r[size_t(seed)] - floor;
    top = bottom = seed;
    if (peak <= 0) return;
    while (top > 0 && r[size_t(top - 1)] - floor >= share * peak) --top;
    while (bottom < rows - 1 && r[size_t(bottom + 1)] - floor >= share * peak) ++bottom;
  };
  std::vector<Layout> out;
  if (rows < 5 || cols < 48) return out;
  const std::vector<float> r0 = rowEnergy(0, cols - 1);
  const float floor0 = Quantile(r0, 0.2f);
  std::vector<float> s3(size_t(rows), 0.f);
  for (int y = 1; y < rows - 1; ++y) s3[size_t(y)] = (r0[size_t(y - 1)] + r0[size_t(y)] + r0[size_t(y + 1)]) / 3.f;
  std::vector<int> seeds;
  for (int y = 1; y < rows - 1; ++y)
    if (s3[size_t(y)] > s3[size_t(y - 1)] && s3[size_t(y)] >= s3[size_t(y + 1)]) seeds.push_back(y);
  std::sort(seeds.begin(), seeds.end(), [&](int a, int b) { return s3[size_t(a)] > s3[size_t(b)]; });
  if (seeds.empty()) return out;
  const float top0 = s3[size_t(seeds[0])] - floor0;
  std::vector<int> kept;
  for (int y : seeds) {
    if (kept.size() >= 3 || s3[size_t(y)] - floor0 < 0.4f * top0) break;
    if (std::any_of(kept.begin(), kept.end(), [&](int k) { return std::abs(k - y) < 5; })) continue;
    kept.push_back(y);
  }
  for (int seed : kept) {
    Layout l;
    int ct = 0, cb = 0;
    run(r0, floor0, seed, 0.7f, ct, cb);
    // The symbol's columns: where these rows show edges, smoothed over a few bars.
    cv::Mat colSums;
    cv::reduce(edges.rowRange(ct, cb + 1), colSums, 0, cv::REDUCE_SUM, CV_32F);
    const float* c = colSums.ptr<float>(0);
    std::vector<float> cs(size_t(cols), 0.f);
    const int hw = 8;
    for (int x = 0; x < cols; ++x) {
      float sum = 0;
      for (int k = -hw; k <= hw; ++k) sum += c[std::clamp(x + k, 0, cols - 1)];
      cs[size_t(x)] = sum;
    }
    const float cfloor = Quantile(cs, 0.2f);
    const int cmax = int(std::max_element(cs.begin(), cs.end()) - cs.begin());
    const float cthr = cfloor + 0.3f * (cs[size_t(cmax)] - cfloor);
    int x0 = cmax, x1 = cmax;
    while (x0 > 0 && cs[size_t(x0 - 1)] >= cthr) --x0;
    while (x1 < cols - 1 && cs[size_t(x1 + 1)] >= cthr) ++x1;
    if (x1 - x0 < 40) continue;
    l.x0 = std::max(0, x0 - hw);
    l.x1 = std::min(cols - 1, x1 + hw);
    // Rows again, over the symbol's columns only (the rest of the view adds only noise).
    const std::vector<float> r = rowEnergy(l.x0, l.x1);
    const float floor = Quantile(r, 0.2f);
    int best = seed;
    for (int y = std::max(0, ct - 3); y <= std::min(rows - 1, cb + 3); ++y)
      if (r[size_t(y)] > r[size_t(best)]) best = y;
    run(r, floor, best, 0.7f, l.coreTop, l.coreBottom);
    double sw = 0, sy = 0;
    for (int y = l.coreTop; y <= l.coreBottom; ++y) {
      sw += r[size_t(y)];
      sy += double(r[size_t(y)]) * y;
    }
    l.coreCentre = sw > 0 ? float(sy / sw) : float(l.coreTop + l.coreBottom) / 2.f;
    run(r, floor, best, 0.15f, l.bandTop, l.bandBottom);
    out.push_back(l);
  }
  return out;
}

// A bar's contrast in its own column: its darkness over the core rows against the paper
// above and below the band (the same column, so light falling off across the symbol does
// not count). Places in the quiet zone or under print beside the symbol have none.
float ColumnContrast(const cv::Mat& ds, const Layout& l, float x, float pitch) {
  const int margin = std::max(4, int(std::lround(pitch)));
  const int yLo = std::max(0, l.bandTop - margin), yHi = std::min(ds.rows - 1, l.bandBottom + margin);
  if (yHi - yLo < 6 || x < 0 || x > float(ds.cols - 1)) return 0.f;
  const float centre = l.CentreAt(x);
  const int c0 = std::clamp(int(std::lround(centre - l.coreHalf)), yLo, yHi);
  const int c1 = std::clamp(int(std::lround(centre + l.coreHalf)), yLo, yHi);
  double pk = 0;
  for (int y = c0; y <= c1; ++y) pk += At(ds, x, y);
  pk /= double(c1 - c0 + 1);
  const float bgTop = 0.5f * (At(ds, x, yLo) + At(ds, x, yLo + 1));
  const float bgBottom = 0.5f * (At(ds, x, yHi) + At(ds, x, yHi - 1));
  return float(pk) - std::min(bgTop, bgBottom);
}

// The symbol's bars out of a tracked run: places without a bar's contrast at either end go
// (quiet zone, print beside the symbol), then the run must have a valid count; one or two
// bars over lose the weaker ends, one short gains the stronger of its two next places.
std::vector<float> FitCount(std::vector<float> xs, const cv::Mat& ds, const Layout& l, float pitch,
                            const std::vector<int>& counts) {
  if (xs.size() < 8) return {};
  auto strength = [&](float x) { return ColumnContrast(ds, l, x, pitch); };
  std::vector<float> st;
  for (float x : xs)
    if (x >= float(l.x0) && x <= float(l.x1)) st.push_back(strength(x));
  if (st.size() < 8) return {};
  const float typical = Quantile(st, 0.5f);
  if (typical <= 0) return {};
  while (!xs.empty() && strength(xs.front()) < 0.4f * typical) xs.erase(xs.begin());
  while (!xs.empty() && strength(xs.back()) < 0.4f * typical) xs.pop_back();
  if (xs.size() < 8) return {};
  // The tracking can end early where blur or print hid a few peaks in a row (or leave out
  // an end bar whose peak was weak): the run grows at either end while the next place at
  // the run's own pitch shows a bar's contrast in its column, up to the largest count.
  const size_t most = size_t(*std::max_element(counts.begin(), counts.end())) + 2;
  for (const int dir : {-1, 1}) {
    for (int added = 0; added < 16 && xs.size() < most; ++added) {
      const size_t m = std::min<size_t>(6, xs.size() - 1);
      std::vector<float> g;
      for (size_t i = 0; i < m; ++i)
        g.push_back(dir < 0 ? xs[i + 1] - xs[i] : xs[xs.size() - 1 - i] - xs[xs.size() - 2 - i]);
      const float step = Quantile(g, 0.5f);
      const float pred = dir < 0 ? xs.front() - step : xs.back() + step;
      // The place's column of most contrast within a quarter pitch.
      float best = pred, bestS = -1e9f;
      for (const float d : {-0.25f, -0.125f, 0.f, 0.125f, 0.25f}) {
        const float s = strength(pred + d * step);
        if (s > bestS) {
          bestS = s;
          best = pred + d * step;
        }
      }
      if (bestS < 0.5f * typical) break;
      if (dir < 0)
        xs.insert(xs.begin(), best);
      else
        xs.push_back(best);
    }
  }
  const int n = int(xs.size());
  if (n < 8) return {};
  for (int c : counts) {
    if (n == c) return xs;
    if (n > c && n <= c + 2) {
      while (int(xs.size()) > c) {
        if (strength(xs.front()) < strength(xs.back()))
          xs.erase(xs.begin());
        else
          xs.pop_back();
      }
      return xs;
    }
    if (n == c - 1) {
      const float pl = xs[1] - xs[0], pr = xs[size_t(n - 1)] - xs[size_t(n - 2)];
      const float left = xs.front() - pl, right = xs.back() + pr;
      const float sl = strength(left), sr = strength(right);
      if (std::max(sl, sr) < 0.4f * typical) return {};
      if (sl > sr)
        xs.insert(xs.begin(), left);
      else
        xs.push_back(right);
      return xs;
    }
  }
  // A run that went on into print beside the symbol: the largest count it exceeds by a
  // few bars, its weaker ends dropped one by one.
  int fit = 0;
  for (int c : counts)
    if (c < n && n - c <= 10) fit = std::max(fit, c);
  if (!fit) return {};
  while (int(xs.size()) > fit) {
    if (strength(xs.front()) < strength(xs.back()))
      xs.erase(xs.begin());
    else
      xs.pop_back();
  }
  return xs;
}

// The rows every bar crosses (the tracker, or the short bars), found once the bars are
// known: where the bars' columns and the spaces between them differ most. Measured on
// four stretches of the symbol, whose centres give the core's centre line.
Layout BarCore(const cv::Mat& ds, const Layout& l, const std::vector<float>& xs, float pitch) {
  Layout out = l;
  out.coreA = l.coreCentre;
  out.coreB = 0;
  out.coreHalf = std::max(1.f, 0.5f * float(l.coreBottom - l.coreTop));
  const int margin = std::max(4, int(std::lround(pitch)));
  const int yA = std::max(0, l.bandTop - margin), yB = std::min(ds.rows - 1, l.bandBottom + margin);
  const size_t n = xs.size(), parts = 4;
  std::vector<float> cx, cy, halves;
  for (size_t k = 0; k < parts; ++k) {
    const size_t i0 = k * n / parts, i1 = (k + 1) * n / parts;  // bars i0 .. i1-1
    std::vector<float> m(size_t(yB - yA + 1), 0.f);
    for (int y = yA; y <= yB; ++y) {
      double bars = 0, spaces = 0;
      int nb = 0, ns = 0;
      for (size_t i = i0; i < i1; ++i) {
        bars += At(ds, xs[i], y);
        ++nb;
        if (i + 1 < n) {
          spaces += At(ds, 0.5f * (xs[i] + xs[i + 1]), y);
          ++ns;
        }
      }
      m[size_t(y - yA)] = float(bars / std::max(1, nb) - spaces / std::max(1, ns));
    }
    const int best = int(std::max_element(m.begin(), m.end()) - m.begin());
    const float peak = m[size_t(best)];
    if (peak <= 0) continue;
    int top = best, bottom = best;
    while (top > 0 && m[size_t(top - 1)] >= 0.8f * peak) --top;
    while (bottom + 1 < int(m.size()) && m[size_t(bottom + 1)] >= 0.8f * peak) ++bottom;
    double sw = 0, sy = 0, sx = 0;
    for (int i = top; i <= bottom; ++i) {
      sw += m[size_t(i)];
      sy += double(m[size_t(i)]) * (yA + i);
    }
    for (size_t i = i0; i < i1; ++i) sx += xs[i];
    cx.push_back(float(sx / double(i1 - i0)));
    cy.push_back(float(sy / sw));
    halves.push_back(0.5f * float(bottom - top));
  }
  if (cx.size() < 2) return out;
  FitLine(cx, cy, out.coreA, out.coreB);
  out.coreHalf = std::max(1.f, Quantile(halves, 0.5f));
  const float c0 = out.CentreAt(xs.front()), c1 = out.CentreAt(xs.back());
  out.coreCentre = 0.5f * (c0 + c1);
  out.bandTop = std::min(out.bandTop, int(std::floor(std::min(c0, c1) - out.coreHalf)));
  out.bandBottom = std::max(out.bandBottom, int(std::ceil(std::max(c0, c1) + out.coreHalf)));
  return out;
}


// One sampling: every bar's top and bottom measured along the column offset from its
// centre, classified and decoded. flipped: the symbol reads right to left in the view.
bool DecodeSampling(Kind kind, const cv::Mat& ds, const Layout& l, const std::vector<float>& xs, float pitch,
                    float offset, std::string& text, bool& flipped, float& middle, float spaces = 0.f) {
  const int margin = std::max(4, int(std::lround(pitch)));
  const int yLo = std::max(0, l.bandTop - margin), yHi = std::min(ds.rows - 1, l.bandBottom + margin);
  if (yHi - yLo < 6) return false;
  const size_t n = xs.size();
  std::vector<float> up(n), down(n), v(size_t(yHi - yLo + 1));
  for (size_t i = 0; i < n; ++i) {
    const float x = xs[i] + offset;
    const float centre = l.CentreAt(xs[i]);
    if (spaces > 0)
      for (int y = yLo; y <= yHi; ++y)
        v[size_t(y - yLo)] = At(ds, x, y) - 0.5f * (At(ds, xs[i] - spaces, y) + At(ds, xs[i] + spaces, y));
    else
      for (int y = yLo; y <= yHi; ++y) v[size_t(y - yLo)] = At(ds, x, y);
    const int yc = std::clamp(int(std::lround(centre)), yLo + 1, yHi - 1);
    const int c0 = std::clamp(int(std::lround(centre - l.coreHalf)), yLo, yHi);
    const int c1 = std::clamp(int(std::lround(centre + l.coreHalf)), yLo, yHi);
    double pk = 0;
    for (int y = c0; y <= c1; ++y) pk += v[size_t(y - yLo)];
    pk /= double(c1 - c0 + 1);
    const float bgTop = 0.5f * (v[0] + v[1]), bgBottom = 0.5f * (v[v.size() - 1] + v[v.size() - 2]);
    const float bg = std::min(bgTop, bgBottom);
    // Against the spaces beside it, a blurred bar keeps about half its contrast.
    if (float(pk) - bg < (spaces > 0 ? 3.f : 6.f)) return false;
    const float half = bg + 0.5f * (float(pk) - bg);
    // Up from the core until the column falls below half its contrast.
    float top = float(yLo);
    for (int y = yc; y > yLo; --y) {
      const float a = v[size_t(y - 1 - yLo)], b = v[size_t(y - yLo)];
      if (a < half && b >= half) {
        top = float(y - 1) + (half - a) / (b - a);
        break;
      }
    }
    float bottom = float(yHi);
    for (int y = yc; y < yHi; ++y) {
      const float a = v[size_t(y - yLo)], b = v[size_t(y + 1 - yLo)];
      if (b < half && a >= half) {
        bottom = float(y) + (a - half) / (a - b);
        break;
      }
    }
    up[i] = centre - top;
    down[i] = bottom - centre;
  }
  // Print touching the bars' ends (text just beside the symbol) carries many ends on. On
  // each side the inner ends (the shortest fifth are of that class) and the typical outer
  // end (the median of the ends clearly beyond them) are found, and no end counts further
  // out than a quarter of their distance beyond the typical outer end.
  auto outerLimit = [](const std::vector<float>& d, float& outer) {
    const float inner = Quantile(d, 0.2f);
    std::vector<float> beyond;
    for (float v : d)
      if (v > inner + 2.f) beyond.push_back(v);
    outer = beyond.size() >= 3 ? Quantile(beyond, 0.5f) : Quantile(d, 0.5f);
    return beyond.size() >= 3 ? outer + 0.25f * (outer - inner) : 1.2f * Quantile(d, 0.75f);
  };
  float upOuter = 0, downOuter = 0;
  const float upLim = outerLimit(up, upOuter), downLim = outerLimit(down, downOuter);
  // The symbol's middle line, from the core's centre line: halfway between its outer ends.
  middle = 0.5f * (downOuter - upOuter);
  std::vector<float> tops(n), bottoms(n);
  for (size_t i = 0; i < n; ++i) {
    tops[i] = -std::min(up[i], upLim);
    bottoms[i] = std::min(down[i], downLim);
  }
  const float minSep = std::max(2.f, 0.6f * pitch);
  // Ends that lie well towards the other line are doubtful: each is tried in both classes
  // (for the four-state code at most five per sampling, or up to ten mostly on one side,
  // which print touching that side of the bars leaves; the guesses go character by
  // character, only valid patterns going on, and the codeword tables and frame check leave
  // a wrong guess hardly a chance; the other sampling must agree; one for the two-state
  // codes, whose 2-of-5 digits settle a single doubtful bar), and a read must come from
  // exactly one combination.
  constexpr float kDoubt = 0.3f;
  constexpr size_t kMaxDoubtfulImb = 10;
  auto doubtful = [&](const std::vector<float>& toward) {
    std::vector<size_t> d;
    for (size_t i = 0; i < toward.size(); ++i)
      if (toward[i] > kDoubt) d.push_back(i);
    return d;
  };
  std::vector<std::string> found;
  std::vector<bool> foundFlip;
  auto note = [&](const std::string& t, bool f) {
    if (std::find(found.begin(), found.end(), t) == found.end()) {
      found.push_back(t);
      foundFlip.push_back(f);
    }
  };
  if (kind == Kind::IntelligentMail) {
    std::vector<int> ascender, upperBottom;
    std::vector<float> towardTop, towardBottom;
    if (!SplitTwoLines(xs, tops, ascender, minSep, 0.5f, nullptr, true, &towardTop)) return false;
    if (!SplitTwoLines(xs, bottoms, upperBottom, minSep, 0.5f, nullptr, true, &towardBottom)) return false;
    const std::vector<size_t> dt = doubtful(towardTop), db = doubtful(towardBottom);
    const size_t k = dt.size() + db.size();
    // Beyond five, the doubtful ends must lie on one side (print touching that side), all
    // but one at most.
    if (k > kMaxDoubtfulImb || (k > 5 && std::min(dt.size(), db.size()) > 1)) return false;
    std::vector<int> states(n), turned(n);
    for (size_t i = 0; i < n; ++i) {
      states[i] = (ascender[i] ? ZvImb::Ascender : 0) | (upperBottom[i] ? 0 : ZvImb::Descender);
      // Upside down, the bars come in the other order with their ends swapped.
      const int st = states[i];
      turned[n - 1 - i] =
          ((st & ZvImb::Ascender) ? ZvImb::Descender : 0) | ((st & ZvImb::Descender) ? ZvImb::Ascender : 0);
    }
    for (const bool f : {false, true}) {
      if (k == 0) {
        ZvImb::DecodeResult r;
        if (ZvImb::DecodeBars(f ? turned : states, r)) note(r.tracking + r.routing, f);
        continue;
      }
      // With doubtful ends guessed, no further bar may need repair.
      std::vector<std::pair<int, int>> halves;
      for (const size_t i : dt) halves.emplace_back(f ? int(n - 1 - i) : int(i), f ? ZvImb::Descender : ZvImb::Ascender);
      for (const size_t i : db) halves.emplace_back(f ? int(n - 1 - i) : int(i), f ? ZvImb::Ascender : ZvImb::Descender);
      for (const ZvImb::DecodeResult& r : ZvImb::DecodeBarsDoubtful(f ? turned : states, halves))
        note(r.tracking + r.routing, f);
    }
  } else {
    // Two-state: one side of the bars (the top, upright) carries the heights, the other is
    // the common base line. Print touching the base line can make either side look split,
    // so both ways up are tried.
    for (const bool f : {false, true}) {
      std::vector<int> cls;
      std::vector<float> toward;
      if (!SplitTwoLines(xs, f ? bottoms : tops, cls, minSep, 0.5f, nullptr, true, &toward)) continue;
      const std::vector<size_t> d = doubtful(toward);
      if (d.size() > 1) continue;
      for (unsigned mask = 0; mask < (1u << d.size()); ++mask) {
        std::vector<int> c = cls;
        if (mask) c[d[0]] ^= 1;
        std::vector<int> tall(n);
        for (size_t i = 0; i < n; ++i) {
          if (f)
            tall[n - 1 - i] = !c[i];
          else
            tall[i] = c[i];
        }
        std::string t;
        if (DecodeTwoState(tall, kind == Kind::Planet, t)) note(t, f);
      }
    }
  }
  if (found.size() != 1) return false;
  text = found[0];
  flipped = foundFlip[0];
  return true;
}

// The darkness of the view smoothed down its columns (along the bars the grey changes only
// at their ends, so this takes out noise and keeps the bars' sides), and its horizontal
// edges |d/dx| where the view shows the region.
void Prepare(const cv::Mat& view, const cv::Mat& valid, bool darkBars, cv::Mat& ds, cv::Mat& edges) {
  // Smoothed straight from the 8-bit view; the darkness of dark bars is 255 less the grey
  // (the smoothing is linear).
  const cv::Mat kx = (cv::Mat_<float>(1, 1) << 1.f);
  cv::sepFilter2D(view, ds, CV_32F, kx, cv::getGaussianKernel(7, 1.2, CV_32F), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  if (darkBars) cv::subtract(cv::Scalar(255.f), ds, ds);
  // |d/dx| at every column but the first and the last, where both neighbours show the
  // region.
  const int cols = ds.cols;
  edges.create(ds.size(), CV_32F);
  edges.col(0).setTo(0);
  edges.col(cols - 1).setTo(0);
  if (cols < 3) return;
  cv::absdiff(ds.colRange(2, cols), ds.colRange(0, cols - 2), edges.colRange(1, cols - 1));
  cv::Mat outside;  // pixels whose left or right neighbour lies outside the region
  if (!valid.empty()) {
    cv::Mat both(valid.size(), CV_8UC1);
    both.col(0).setTo(0);
    both.col(cols - 1).setTo(0);
    cv::bitwise_and(valid.colRange(2, cols), valid.colRange(0, cols - 2), both.colRange(1, cols - 1));
    cv::compare(both, 0, outside, cv::CMP_EQ);
  }
  // A histogram of every fourth pixel's edge (eighths of a grey level; the pixels where
  // column and row agree modulo four) gives its median.
  constexpr int kBins = 8 * 256;
  std::vector<int> hist(kBins, 0);
  int sampled = 0;
  for (int y = 0; y < ds.rows; ++y) {
    const float* e = edges.ptr<float>(y);
    const uchar* m = outside.empty() ? nullptr : outside.ptr<uchar>(y);
    int x = y & 3;
    if (x < 1) x += 4;
    for (; x < cols - 1; x += 4)
      if (!m || !m[x]) {
        ++hist[size_t(std::min(kBins - 1, int(e[x] * 8.f)))];
        ++sampled;
      }
  }
  // Noise gives edges everywhere in the region; what the paper shows (the median: the
  // symbol covers a small part) is taken off, so that only the symbol's edges add up.
  // The median of |d/dx| of noise is about 0.85 of its mean.
  float median = 0.f;
  for (int b = 0, acc = 0; b < kBins; ++b) {
    acc += hist[size_t(b)];
    if (2 * acc > sampled) {
      median = (float(b) + 0.5f) / 8.f;
      break;
    }
  }
  const float noise = median / 0.85f;
  cv::Mat inner = edges.colRange(1, cols - 1);
  cv::subtract(inner, cv::Scalar(noise), inner);
  if (!outside.empty()) edges.setTo(0, outside);
}

// The slope (rows per column) of the symbol's band in the view. The view stands the bars
// upright, but a symbol drawn in perspective is sheared: its band then runs at a slant
// across the rows. The band's densest edges are followed from the layout's core outward
// in stretches of a few bars.
float EstimateSlant(const cv::Mat& edges, const Layout& l) {
  const int W = 40, rows = edges.rows, cols = edges.cols;
  auto peakIn = [&](int xa, int xb, float pred, int win, float& y, float& value) {
    xa = std::max(0, xa);
    xb = std::min(cols - 1, xb);
    if (xb - xa < W / 2) return false;
    std::vector<float> r(size_t(rows), 0.f);
    for (int yy = 0; yy < rows; ++yy) {
      const float* e = edges.ptr<float>(yy);
      for (int x = xa; x <= xb; ++x) r[size_t(yy)] += e[x];
    }
    const float floor = Quantile(r, 0.2f);
    const int y0 = std::max(1, int(pred) - win), y1 = std::min(rows - 2, int(pred) + win);
    int best = -1;
    float bestV = 0;
    for (int yy = y0; yy <= y1; ++yy) {
      const float v = r[size_t(yy - 1)] + r[size_t(yy)] + r[size_t(yy + 1)] - 3 * floor;
      if (v > bestV) {
        bestV = v;
        best = yy;
      }
    }
    if (best < 0) return false;
    y = float(best);
    value = bestV;
    return true;
  };
  const int xm = (l.x0 + l.x1) / 2;
  float y0 = 0, ref = 0;
  if (!peakIn(xm - W / 2, xm + W / 2, l.coreCentre, 8, y0, ref)) return 0.f;
  std::vector<float> px{float(xm)}, py{y0};
  for (const int dir : {1, -1}) {
    float lastX = float(xm), lastY = y0, slope = 0;
    for (int k = 1; k < 20; ++k) {
      const int x = xm + dir * k * W;
      float y = 0, v = 0;
      const float pred = lastY + slope * (float(x) - lastX);
      if (!peakIn(x - W / 2, x + W / 2, pred, 10, y, v) || v < 0.4f * ref) break;
      px.push_back(float(x));
      py.push_back(y);
      slope = (y - y0) / (float(x) - float(xm));
      lastX = float(x);
      lastY = y;
    }
  }
  if (px.size() < 3) return 0.f;
  float a = 0, b = 0;
  FitLine(px, py, a, b);
  return b;
}

bool ReadLayouts(Kind kind, const cv::Mat& ds, const std::vector<Layout>& layouts, ProfileRead& out);

}  // namespace

// Postnet and Planet digits from the tall flags in reading order: frame bars, five bars
// per digit with weights 7, 4, 2, 1, 0 (Postnet: two tall bars; Planet: two short ones),
// the last digit a check digit making the sum a multiple of ten.
bool DecodeTwoState(const std::vector<int>& tall, bool planet, std::string& text) {
  const size_t n = tall.size();
  if (n < 12 || (n - 2) % 5 != 0 || !tall.front() || !tall.back()) return false;
  static const int kWeights[5] = {7, 4, 2, 1, 0};
  std::string t;
  int sum = 0;
  for (size_t d = 0; d < (n - 2) / 5; ++d) {
    int ones = 0, v = 0;
    for (int k = 0; k < 5; ++k) {
      int bit = tall[1 + 5 * d + size_t(k)];
      if (planet) bit = !bit;
      ones += bit;
      v += bit * kWeights[k];
    }
    if (ones != 2) return false;
    if (v == 11) v = 0;
    if (v > 9) return false;
    sum += v;
    t += char('0' + v);
  }
  if (sum % 10 != 0) return false;
  text = t.substr(0, t.size() - 1);
  return true;
}

namespace {

// A view to read: the darkness of dark bars smoothed down the columns, the candidate
// layouts, and the vertical shear that made the band run along the rows (none: slant 0).
struct Candidate {
  cv::Mat ds;
  std::vector<Layout> layouts;
  float slant = 0, xm = 0;
  int extra = 0;
  cv::Point2f Back(cv::Point2f p) const { return {p.x, p.y + slant * (p.x - xm) - float(extra)}; }
};

// The view as it is and, when its band slants (a symbol drawn in perspective), sheared so
// that the band runs along the rows (the bars stay upright; only the rows about the band);
// the sheared one first. The
// edges and the layouts do not depend on the polarity: they are found once, on the
// darkness of dark bars; light bars read on its complement.
std::vector<Candidate> PrepareViews(const cv::Mat& view, const cv::Mat& valid, const std::function<bool()>& stop) {
  std::vector<Candidate> views;
  cv::Mat ds, edges;
  Prepare(view, valid, true, ds, edges);
  if (stop && stop()) return views;
  std::vector<Layout> layouts = FindLayouts(edges);
  if (layouts.empty()) return views;
  const Layout& first = layouts.front();
  const float slant = EstimateSlant(edges, first);
  if (std::fabs(slant) > 0.012f && std::fabs(slant) < 0.5f && !(stop && stop())) {
    Candidate c;
    c.slant = slant;
    c.xm = float(view.cols) / 2.f;
    const int extra = int(std::ceil(std::fabs(slant) * c.xm)) + 1;
    // Only the rows about the band whose slant this is are drawn (the other layouts stay
    // in the plain view): a strip of the sheared view, at a fraction of its cost.
    const float xc = 0.5f * float(first.x0 + first.x1);
    const float row = first.coreCentre + slant * (c.xm - xc) + float(extra);
    const float half = 0.5f * float(first.bandBottom - first.bandTop) + 48.f;
    const int lo = std::max(0, int(std::floor(row - half)));
    const int hi = std::min(view.rows + 2 * extra - 1, int(std::ceil(row + half)));
    c.extra = extra - lo;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 0, -slant, 1, slant * c.xm + c.extra);
    const cv::Size size(view.cols, hi - lo + 1);
    cv::Mat sv, smask, sedges;
    cv::warpAffine(view, sv, m, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const cv::Mat mask = valid.empty() ? cv::Mat(view.size(), CV_8UC1, cv::Scalar(255)) : valid;
    cv::warpAffine(mask, smask, m, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    Prepare(sv, smask, true, c.ds, sedges);
    c.layouts = FindLayouts(sedges);
    views.push_back(std::move(c));
  }
  Candidate plain;
  plain.ds = ds;
  plain.layouts = std::move(layouts);
  views.push_back(std::move(plain));
  return views;
}

}  // namespace

std::vector<BandProfile> FindBandProfiles(const cv::Mat& view, const cv::Mat& valid,
                                          const std::function<bool()>& stop) {
  std::vector<BandProfile> out;
  if (view.empty() || view.type() != CV_8UC1 || view.rows < 12 || view.cols < 48) return out;
  for (const Candidate& c : PrepareViews(view, valid, stop)) {
    for (const Layout& l : c.layouts) {
      // The band's rows: those of densest edges; its two halves keep apart by more than
      // the smoothing down the columns reaches, so that no row of the view goes into both.
      const int top = l.coreTop, bottom = l.coreBottom, mid = (top + bottom) / 2;
      if (bottom - top < 10) continue;
      for (const bool darkBars : {true, false}) {
        BandProfile b;
        b.darkBars = darkBars;
        b.x0 = l.x0;
        b.x1 = l.x1;
        b.centre = c.Back(cv::Point2f(0.5f * float(l.x0 + l.x1), float(mid)));
        b.slant = c.slant;
        auto sum = [&](int y0, int y1) {
          std::vector<float> p(size_t(c.ds.cols), 0.f);
          for (int y = y0; y <= y1; ++y) {
            const float* r = c.ds.ptr<float>(y);
            for (int x = 0; x < c.ds.cols; ++x) p[size_t(x)] += darkBars ? r[x] : 255.f - r[x];
          }
          for (float& v : p) v /= float(y1 - y0 + 1);
          return p;
        };
        b.whole = sum(top, bottom);
        b.upper = sum(top, mid - 4);
        b.lower = sum(mid + 4, bottom);
        out.push_back(std::move(b));
      }
    }
  }
  return out;
}

bool ReadProfile(Kind kind, const cv::Mat& view, const cv::Mat& valid, ProfileRead& out,
                 const std::function<bool()>& stop) {
  out = ProfileRead();
  if (view.empty() || view.type() != CV_8UC1 || view.rows < 12 || view.cols < 48) return false;
  auto stopped = [&] { return stop && stop(); };
  const std::vector<Candidate> views = PrepareViews(view, valid, stop);
  for (const Candidate& c : views) {
    for (const bool darkBars : {true, false}) {
      if (stopped()) return false;
      ProfileRead r;
      if (!ReadLayouts(kind, darkBars ? c.ds : cv::Mat(255.f - c.ds), c.layouts, r)) continue;
      r.start = c.Back(r.start);
      r.end = c.Back(r.end);
      if (!out.text.empty() && out.text != r.text) return false;  // two texts: no read
      if (out.text.empty() || r.confirmed) out = r;
      if (out.confirmed) return true;
    }
  }
  return !out.text.empty();
}

namespace {

bool ReadLayouts(Kind kind, const cv::Mat& ds, const std::vector<Layout>& layouts, ProfileRead& out) {
  out = ProfileRead();
  const std::vector<int> counts = kind == Kind::IntelligentMail ? std::vector<int>{65}
                                  : kind == Kind::Planet        ? std::vector<int>{62, 72}
                                                                : std::vector<int>{32, 52, 62};
  for (size_t li = 0; li < layouts.size(); ++li) {
    const Layout& l = layouts[li];
    // Runs of rows of print beside the symbol can end in the same layout as the symbol's.
    if (std::any_of(layouts.begin(), layouts.begin() + long(li), [&](const Layout& o) {
          return o.coreTop == l.coreTop && o.coreBottom == l.coreBottom && o.bandTop == l.bandTop &&
                 o.bandBottom == l.bandBottom && o.x0 == l.x0 && o.x1 == l.x1;
        }))
      continue;
    // The core rows' column profile: one peak per bar. It spans the whole view: the
    // tracking of the bars finds the symbol's ends, which the layout's columns may miss
    // where the light falls off.
    std::vector<float> p(size_t(ds.cols), 0.f);
    for (int y = l.coreTop; y <= l.coreBottom; ++y) {
      const float* s = ds.ptr<float>(y);
      for (int x = 0; x < ds.cols; ++x) p[size_t(x)] += s[x];
    }
    // The bars at a steady pitch (which a perspective view lets change slowly), tracked
    // out from the middle of the layout, over faint peaks and places without one where the
    // pitch puts a bar (FitCount then finds the symbol's ends in the run).
    ChainRules rules;
    rules.referenceRank = size_t(counts.front()) / 2;
    rules.minInner = 8;
    rules.faintShare = 0.1f;
    rules.halfMisses = 6;
    const std::vector<float> run =
        ChainBars(FindProfilePeaks(p, 0, int(p.size()) - 1), float(l.x0), float(l.x1), 0.f, float(p.size() - 1), rules);
    std::vector<float> inner;
    for (float x : run)
      if (x >= float(l.x0) && x <= float(l.x1)) inner.push_back(x);
    if (inner.size() < 8) continue;
    const float pitch0 = (inner.back() - inner.front()) / float(inner.size() - 1);
    std::vector<float> xs = FitCount(run, ds, BarCore(ds, l, inner, pitch0), pitch0, counts);
    if (xs.empty()) continue;
    float pitch = (xs.back() - xs.front()) / float(xs.size() - 1);
    Layout lc = BarCore(ds, l, xs, pitch);
    {
      // Once more along the bars' own core line, which follows the symbol where the first
      // rows left it (a slope, a thin tracker): the peaks are cleaner there.
      const int h = std::max(1, int(std::lround(lc.coreHalf)));
      std::vector<float> p2(size_t(ds.cols), 0.f);
      for (int x = 0; x < ds.cols; ++x) {
        const int yc = int(std::lround(lc.CentreAt(float(x))));
        for (int y = std::max(0, yc - h); y <= std::min(ds.rows - 1, yc + h); ++y) p2[size_t(x)] += ds.at<float>(y, x);
      }
      const std::vector<float> run2 =
          ChainBars(FindProfilePeaks(p2, 0, int(p2.size()) - 1), float(l.x0), float(l.x1), 0.f, float(p2.size() - 1), rules);
      const std::vector<float> xs2 = FitCount(run2, ds, lc, pitch, counts);
      if (!xs2.empty() && xs2 != xs) {
        xs = xs2;
        pitch = (xs.back() - xs.front()) / float(xs.size() - 1);
        lc = BarCore(ds, l, xs, pitch);
      }
    }
    // Two samplings: the columns a little left and a little right of each bar's centre.
    const float off = std::clamp(0.2f * pitch, 0.5f, 1.5f);
    std::string texts[2];
    bool flips[2] = {false, false};
    bool ok[2] = {false, false};
    float middle[2] = {0, 0};
    // First the darkness of the bars' columns; when neither sampling reads, the columns'
    // darkness over that of the spaces beside them, which print touching the bars' ends
    // (strokes and blobs wider than a bar) hardly raises.
    float spaces = 0.f;
    for (const float sp : {0.f, 0.5f * pitch}) {
      spaces = sp;
      for (int s = 0; s < 2; ++s)
        ok[s] = DecodeSampling(kind, ds, lc, xs, pitch, s ? off : -off, texts[s], flips[s], middle[s], spaces);
      if (ok[0] || ok[1]) break;
    }
    if (!ok[0] && !ok[1]) continue;
    if (ok[0] && ok[1] && (texts[0] != texts[1] || flips[0] != flips[1])) return false;
    const int k = ok[0] ? 0 : 1;
    // One sampling read, the other not (a doubtful end too many, a faint tracker on that
    // side of the bars): further columns are sampled, the bars' centres first, then nearer
    // and further out on the side that failed. The first that reads must read the same
    // (any other text: no read); it confirms the read as the failed sampling would have.
    bool extraAgrees = false;
    if (ok[0] != ok[1]) {
      const float side = k == 0 ? 1.f : -1.f;
      for (const float extra : {0.f, 0.5f * side * off, 1.5f * side * off}) {
        std::string t;
        bool f = false;
        float m = 0;
        if (!DecodeSampling(kind, ds, lc, xs, pitch, extra, t, f, m, spaces)) continue;
        if (t != texts[k] || f != flips[k]) return false;
        extraAgrees = true;
        break;
      }
    }
    const float xa = xs.front() - 0.25f * pitch, xb = xs.back() + 0.25f * pitch;
    cv::Point2f a(xa, lc.CentreAt(xa) + middle[k]), b(xb, lc.CentreAt(xb) + middle[k]);
    if (flips[k]) std::swap(a, b);
    if (!out.text.empty() && out.text != texts[k]) return false;
    out.text = texts[k];
    out.start = a;
    out.end = b;
    out.confirmed = (ok[0] && ok[1]) || extraAgrees;
    if (out.confirmed) return true;
  }
  return !out.text.empty();
}

}  // namespace

}  // namespace ZvPostal

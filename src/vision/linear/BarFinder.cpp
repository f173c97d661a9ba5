#include "BarFinder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "PostalProfile.h"

namespace ZvLinear {

namespace {

using ZvPostal::Median;

// More blobs than this in one binarisation are noise or texture, not a symbol's bars.
constexpr int kMaxBlobs = 6000;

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

}  // namespace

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

bool WidthsUniform(const Bars& bars, float lo, float hi) {
  std::vector<float> w;
  for (const Bar& b : bars) w.push_back(b.w);
  const float m = Median(w);
  if (m <= 0) return false;
  for (const Bar& b : bars)
    if (b.w < lo * m || b.w > hi * m) return false;
  return true;
}

bool PitchUniform(const Bars& bars, float tol, float* pitchOut) {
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

bool FindBars(const cv::Mat& binary, Bars& bars, Bars* blobs) {
  bars.clear();
  if (blobs) blobs->clear();
  // The blobs are labelled by the library; their outlines, areas and centroids are summed
  // here over the blobs' own pixels. The library's statistics visit every pixel of the view,
  // background included, at several times the cost of the labelling itself; the figures
  // are the same (the centroid is the sum of the columns, and of the rows, over the area).
  cv::Mat labels;
  const int n = cv::connectedComponents(binary, labels, 8, CV_32S);
  if (n - 1 > kMaxBlobs) return false;
  struct Blob {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    std::int64_t area = 0, sumX = 0, sumY = 0;
  };
  std::vector<Blob> stats(size_t(std::max(n, 1)));
  for (int y = 0; y < binary.rows; ++y) {
    const uchar* bin = binary.ptr<uchar>(y);
    const int* lab = labels.ptr<int>(y);
    // Runs of one blob's pixels along the row are added at once; eight pixels of
    // background at a time are passed over (most of a view is background).
    int x = 0;
    while (x < binary.cols) {
      if ((x & 7) == 0 && x + 8 <= binary.cols) {
        std::uint64_t word = 0;
        std::memcpy(&word, bin + x, 8);
        if (word == 0) {
          x += 8;
          continue;
        }
      }
      const int l = lab[x];
      if (l <= 0) {
        ++x;
        continue;
      }
      int last = x;
      while (last + 1 < binary.cols && lab[last + 1] == l) ++last;
      const std::int64_t count = last - x + 1;
      Blob& s = stats[size_t(l)];
      s.x0 = std::min(s.x0, x);
      s.x1 = std::max(s.x1, last);
      s.y0 = std::min(s.y0, y);
      s.y1 = y;
      s.area += count;
      s.sumX += count * (x + last) / 2;  // x + (x + 1) + ... + last
      s.sumY += count * y;
      x = last + 1;
    }
  }
  for (int i = 1; i < n; ++i) {
    const Blob& s = stats[size_t(i)];
    const int w = s.x1 - s.x0 + 1, h = s.y1 - s.y0 + 1;
    const int area = int(s.area);
    if (area < 4) continue;
    Bar b;
    b.x0 = float(s.x0);
    b.y0 = float(s.y0);
    b.x1 = b.x0 + float(w) - 1;
    b.y1 = b.y0 + float(h) - 1;
    b.h = float(h);
    b.w = float(area) / float(h);
    b.cx = float(double(s.sumX) / double(s.area));
    b.cy = float(double(s.sumY) / double(s.area));
    if (blobs) blobs->push_back(b);
    if (h < 4 || float(h) < 1.2f * float(w) || w > binary.cols / 4) continue;
    bars.push_back(b);
  }
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.cx < b.cx; });
  return true;
}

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

}  // namespace ZvLinear

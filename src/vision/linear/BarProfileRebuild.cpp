#include "BarProfileRebuild.h"

#include <algorithm>
#include <cmath>

namespace ZvBarRebuild {

namespace {

// Where p crosses level between columns x0 < x1 (p[x0] and p[x1] on either side of it):
// the middle of its first and its last crossing (noise on a slow edge can cross more than
// once), each interpolated linearly between the two columns around it.
float Crossing(const std::vector<float>& p, int x0, int x1, float level) {
  float first = -1.f, last = -1.f;
  for (int x = x0; x < x1; ++x) {
    const float u = p[size_t(x)] - level, v = p[size_t(x + 1)] - level;
    if ((u < 0.f) == (v < 0.f)) continue;
    const float at = float(x) + (u == v ? 0.5f : u / (u - v));
    if (first < 0.f) first = at;
    last = at;
  }
  return first < 0.f ? 0.5f * float(x0 + x1) : 0.5f * (first + last);
}

}  // namespace

std::vector<float> FindBarEdges(const std::vector<float>& p, int a, int b, float minSwing) {
  std::vector<float> edges;
  const int n = int(p.size());
  a = std::clamp(a, 0, n);
  b = std::clamp(b, a, n);
  if (b - a < 3 || !(minSwing > 0.f)) return edges;
  // The extremes, minima and maxima in turn, from a minimum (the quiet zone before the
  // symbol) to a minimum (the one after it). An extreme is taken once the profile has come
  // back from it by minSwing; a rise at the end that never falls again is no bar.
  struct Extreme {
    int x;
    float v;
  };
  std::vector<Extreme> ext;
  int lo = a, hi = a;
  bool seekMax = false;
  for (int x = a; x < b; ++x) {
    const float v = p[size_t(x)];
    if (v > p[size_t(hi)]) hi = x;
    if (v < p[size_t(lo)]) lo = x;
    if (seekMax && v < p[size_t(hi)] - minSwing) {
      ext.push_back({hi, p[size_t(hi)]});
      lo = x;
      seekMax = false;
    } else if (!seekMax && v > p[size_t(lo)] + minSwing) {
      ext.push_back({lo, p[size_t(lo)]});
      hi = x;
      seekMax = true;
    }
  }
  if (!seekMax && !ext.empty()) ext.push_back({lo, p[size_t(lo)]});  // the last bar's trailing minimum
  if (ext.size() < 3) return edges;
  // Each edge's level: halfway between the full darkness of the bars and the full
  // lightness of the spaces around it (the highest maximum and the lowest minimum among
  // the nearest few of each kind, so that light falling off across the symbol moves it
  // along). A narrow element under blur does not reach the full levels; a level halfway
  // between its own extreme and its neighbour's would widen it and narrow its wide
  // neighbours. The level stays inside the two extremes the edge joins, so that an
  // element too shallow to reach it keeps its place, narrow.
  constexpr size_t kReach = 6;  // extremes each way: three of either kind
  const size_t count = ext.size();
  edges.reserve(count - 1);
  for (size_t i = 0; i + 1 < count; ++i) {
    float top = -1e30f, bottom = 1e30f;
    for (size_t k = i > kReach ? i - kReach : 0; k <= std::min(count - 1, i + 1 + kReach); ++k) {
      top = std::max(top, ext[k].v);
      bottom = std::min(bottom, ext[k].v);
    }
    const float lo = std::min(ext[i].v, ext[i + 1].v), hi = std::max(ext[i].v, ext[i + 1].v);
    const float level = std::clamp(0.5f * (top + bottom), lo + 0.2f * (hi - lo), hi - 0.2f * (hi - lo));
    edges.push_back(Crossing(p, ext[i].x, ext[i + 1].x, level));
  }
  return edges;
}

cv::Mat DrawBars(const std::vector<float>& edges, float origin, float scale, int quiet, int rows) {
  const float end = edges.empty() ? origin : edges.back();
  const int width = 2 * quiet + std::max(1, int(std::ceil((end - origin) * scale)) + 1);
  cv::Mat img(std::max(1, rows), width, CV_8UC1, cv::Scalar(255));
  for (size_t i = 0; i + 1 < edges.size(); i += 2) {
    const int x0 = std::clamp(quiet + int(std::lround((edges[i] - origin) * scale)), 0, width);
    const int x1 = std::clamp(quiet + int(std::lround((edges[i + 1] - origin) * scale)), x0, width);
    if (x1 > x0) img.colRange(x0, x1).setTo(cv::Scalar(0));
  }
  return img;
}

}  // namespace ZvBarRebuild

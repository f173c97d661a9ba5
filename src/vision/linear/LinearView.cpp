#include "LinearView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace ZvLinear {

namespace {
// Pixels a band of the estimates covers between two asks of their stop: a millisecond or
// two of work.
constexpr int kStepPixels = 128 * 1024;
}  // namespace

// Candidate axis angles in degrees. With auto orientation: the strongest peaks of the
// magnitude-weighted histogram of gradient angles (modulo 180 degrees); without it only
// the upright direction. Each candidate is then refined by the structure tensor of the
// strong gradients within a few degrees of it, which measures the angle well below a
// degree without binning.
std::vector<double> EstimateAxisAngles(const cv::Mat& grey, bool autoOrient, const std::function<bool()>& stop) {
  // Every pass over the gradients goes a band of rows at a time and asks stop between
  // bands: on a large region one pass is tens of milliseconds.
  const int band = std::max(8, kStepPixels / std::max(1, grey.cols));
  auto stopped = [&] { return stop && stop(); };
  // The gradients band by band: a band's filters read the rows beyond it as the whole
  // region's would (a band is a view into the region), so the figures are the same.
  cv::Mat gx(grey.size(), CV_32F), gy(grey.size(), CV_32F), mag(grey.size(), CV_32F), ang(grey.size(), CV_32F);
  double maxMag = 0;
  for (int y0 = 0; y0 < grey.rows; y0 += band) {
    if (stopped()) return {};
    const cv::Range rows(y0, std::min(grey.rows, y0 + band));
    cv::Mat bx = gx.rowRange(rows), by = gy.rowRange(rows), bm = mag.rowRange(rows), ba = ang.rowRange(rows);
    cv::Scharr(grey.rowRange(rows), bx, CV_32F, 1, 0);
    cv::Scharr(grey.rowRange(rows), by, CV_32F, 0, 1);
    cv::cartToPolar(bx, by, bm, ba, true);
    double m = 0;
    cv::minMaxLoc(bm, nullptr, &m);
    maxMag = std::max(maxMag, m);
  }
  const float minMag = float(std::max(150.0, 0.15 * maxMag));
  // One pass over the gradients: the magnitude-weighted histogram of the strong ones'
  // angles (modulo 180 degrees), and the tensor terms of the ones taking part in the
  // refinement summed in one-degree bins, so that a window adds whole bins and tests only
  // the gradients of the bins its edges cut.
  struct Grad {
    float a, c, s;
  };
  const float tensorMag = float(0.05 * maxMag);  // at most minMag
  // The histogram's bin and the tensor's are one: the whole degrees of the angle modulo
  // 180 (the histogram's gradients, at least minMag, are all strong enough for the tensor).
  // A gradient too weak for any sum is marked with bin 180, which nothing reads.
  constexpr int kWeak = 180;
  std::vector<double> hist(180, 0.0), binC(180, 0.0), binS(180, 0.0);
  std::vector<int> binCount(180, 0);
  // Each gradient's bin is kept (one byte a pixel): the passes below that gather the
  // gradients of a few bins scan these bytes instead of the four float images.
  cv::Mat binOfPixel(grey.size(), CV_8UC1);
  // Per row: every pixel's bin, and the columns of the strong gradients gathered without a
  // branch (noise makes a test on the magnitude unpredictable); only those are summed, in
  // row order, so every bin's sums are those of its gradients in the order they come.
  std::vector<int> strong(size_t(mag.cols) + 1);
  for (int y = 0; y < mag.rows; ++y) {
    if (y % band == 0 && stopped()) return {};
    const float* m = mag.ptr<float>(y);
    const float* a = ang.ptr<float>(y);
    const float* px = gx.ptr<float>(y);
    const float* py = gy.ptr<float>(y);
    uchar* bins = binOfPixel.ptr<uchar>(y);
    // An angle of 360 degrees (a rounding of one just below) comes to bin 180 as well and
    // is not summed.
    int x = 0;
#if CV_SIMD
    {
      constexpr int kLanes = cv::v_float32::nlanes;
      const cv::v_float32 least = cv::vx_setall_f32(tensorMag);
      const cv::v_int32 half = cv::vx_setall_s32(180);
      for (; x + 4 * kLanes <= mag.cols; x += 4 * kLanes) {
        cv::v_int32 b[4];
        for (int k = 0; k < 4; ++k) {
          const cv::v_int32 whole = cv::v_trunc(cv::vx_load(a + x + k * kLanes));
          const cv::v_int32 strongHere = cv::v_reinterpret_as_s32(cv::vx_load(m + x + k * kLanes) >= least);
          b[k] = cv::v_select(strongHere, cv::v_select(whole >= half, whole - half, whole), half);
        }
        cv::v_store(bins + x, cv::v_pack_u(cv::v_pack(b[0], b[1]), cv::v_pack(b[2], b[3])));
      }
    }
#endif
    for (; x < mag.cols; ++x) {
      const int whole = int(a[x]);  // 0..360
      bins[x] = uchar(m[x] >= tensorMag ? (whole >= 180 ? whole - 180 : whole) : kWeak);
    }
    int n = 0;
    for (x = 0; x < mag.cols; ++x) {
      strong[size_t(n)] = x;
      n += bins[x] != kWeak;
    }
    for (int i = 0; i < n; ++i) {
      const int x = strong[size_t(i)];
      const size_t b = bins[x];
      hist[b] += autoOrient && m[x] >= minMag ? m[x] : 0.f;
      binC[b] += px[x] * px[x] - py[x] * py[x];
      binS[b] += 2.f * px[x] * py[x];
      ++binCount[b];
    }
  }
  // f(gradient, bin) for every gradient whose pixel mask marks (a byte a pixel, 0: no), in
  // row order; false when stop ended the pass. The mask is read eight pixels at a time:
  // most of a region shows no gradient of the few bins gathered.
  auto forMask = [&](const cv::Mat& mask, auto&& f) {
    for (int y = 0; y < mag.rows; ++y) {
      if (y % band == 0 && stopped()) return false;
      const uchar* m = mask.ptr<uchar>(y);
      const uchar* bins = binOfPixel.ptr<uchar>(y);
      for (int x0 = 0; x0 < mag.cols; x0 += 8) {
        const int n = std::min(8, mag.cols - x0);
        if (n == 8) {
          std::uint64_t word = 0;
          std::memcpy(&word, m + x0, 8);
          if (word == 0) continue;
        }
        for (int x = x0; x < x0 + n; ++x) {
          if (!m[x]) continue;
          const float a = ang.at<float>(y, x), px = gx.at<float>(y, x), py = gy.at<float>(y, x);
          f(Grad{a >= 180.f ? a - 180.f : a, px * px - py * py, 2.f * px * py}, int(bins[x]));
        }
      }
    }
    return true;
  };
  std::vector<double> peaks;
  if (autoOrient) {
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
  const float window = 30.f;
  // The gradients themselves are kept only for the bins a window edge may cut: within a
  // few degrees of a peak's window edges (the refinement moves a window by less), sorted
  // by bin in the order they came. A window that has moved further has the gradients of
  // the bins it cuts gathered again.
  constexpr int kKept = 6;
  std::vector<char> kept(180, 0);
  for (const double peak : peaks)
    for (const double edge : {peak - window, peak + window})
      for (int d = -kKept; d <= kKept; ++d) kept[size_t(((int(std::floor(edge)) + d) % 180 + 180) % 180)] = 1;
  std::vector<int> binStart(181, 0);
  for (size_t b = 0; b < 180; ++b) binStart[b + 1] = binStart[b] + (kept[b] ? binCount[b] : 0);
  // Left unset until the banded pass below fills it (millions of gradients on a large
  // region: zeroing them first would be one long unchecked step).
  const std::unique_ptr<Grad[]> grads(new Grad[static_cast<size_t>(binStart[180])]);
  {
    std::vector<int> fill(binStart.begin(), binStart.end() - 1);
    // The pixels of the kept bins (the weak gradients' bin 180 is never kept).
    cv::Mat table(1, 256, CV_8UC1, cv::Scalar(0)), keptPixels;
    for (int b = 0; b < 180; ++b) table.at<uchar>(b) = kept[size_t(b)] ? 1 : 0;
    cv::LUT(binOfPixel, table, keptPixels);
    const bool gathered =
        forMask(keptPixels, [&](const Grad& g, int b) { grads[size_t(fill[size_t(b)]++)] = g; });
    if (!gathered) return {};
  }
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
      auto addIfInside = [&](const Grad& g) {
        if (std::fabs(offset(g.a)) > window) return;
        c += g.c;
        s += g.s;
      };
      for (int b = 0; b < 180; ++b) {
        const float lo = offset(float(b)), hi = lo + 1.f;  // the bin's span about the centre
        if (lo >= -window && hi <= window) {
          c += binC[size_t(b)];
          s += binS[size_t(b)];
        } else if (hi > -window - 1.f && lo < window + 1.f) {
          if (kept[size_t(b)]) {
            for (int i = binStart[size_t(b)]; i < binStart[size_t(b) + 1]; ++i) addIfInside(grads[size_t(i)]);
          } else {
            cv::Mat binPixels;
            cv::compare(binOfPixel, b, binPixels, cv::CMP_EQ);
            const bool gathered = forMask(binPixels, [&](const Grad& g, int) { addIfInside(g); });
            if (!gathered) return {};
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

cv::Point2f MapPoint(const cv::Mat& t, cv::Point2f p) {
  return cv::Point2f(float(t.at<double>(0, 0) * p.x + t.at<double>(0, 1) * p.y + t.at<double>(0, 2)),
                     float(t.at<double>(1, 0) * p.x + t.at<double>(1, 1) * p.y + t.at<double>(1, 2)));
}

namespace {

// img (8-bit, one channel) drawn through the affine transform m (img to view) into view
// with bilinear interpolation, pixel for pixel as the library's warp draws it with a
// transparent border (the same fixed-point source positions, 1/32 of a pixel, and weights,
// the same rounding), at about half its cost: the library sorts every pixel of a row
// into runs inside and outside the image in a pass of its own and hands each run on
// separately. A view pixel whose 2 x 2 source pixels are not all inside img is left as it is.
// Only the view's rows in rows are drawn (each row is drawn alike whatever others are).
// Positions in 1/1024 of a pixel: a column's share and a row's share, rounded apart; a
// half of the final 1/32 step is added to the row's for rounding.
constexpr int kBits = 10, kFrac = 5, kScale = 1 << kBits, kRound = kScale >> (kFrac + 1);

// The view-to-image transform of m (image to view), inverted as the library's warp inverts it.
void ViewToImage(const cv::Mat& m, double M[6]) {
  for (int i = 0; i < 6; ++i) M[i] = m.at<double>(i / 3, i % 3);
  double D = M[0] * M[4] - M[1] * M[3];
  D = D != 0 ? 1. / D : 0;
  const double A11 = M[4] * D, A22 = M[0] * D;
  M[0] = A11;
  M[1] *= -D;
  M[3] *= -D;
  M[4] = A22;
  const double b1 = -M[0] * M[2] - M[1] * M[5];
  const double b2 = -M[3] * M[2] - M[4] * M[5];
  M[2] = b1;
  M[5] = b2;
}

// The source positions of a view's pixels as the library's warp works them out: a column's
// share is kept per column, a row's share is added per row (both in 1/1024 of a pixel).
struct FixedPointPositions {
  std::vector<int> colX, colY;
  double M[6];
  FixedPointPositions(const cv::Mat& m, int cols) : colX(size_t(std::max(cols, 0))), colY(colX.size()) {
    ViewToImage(m, M);
    for (int x = 0; x < cols; ++x) {
      colX[size_t(x)] = cvRound(M[0] * x * kScale);
      colY[size_t(x)] = cvRound(M[3] * x * kScale);
    }
  }
  int RowX(int y) const { return cvRound((M[1] * y + M[2]) * kScale) + kRound; }
  int RowY(int y) const { return cvRound((M[4] * y + M[5]) * kScale) + kRound; }
};

// The rows of view drawn with the library's remap through the fixed-point positions its warp
// works out for them (a whole pixel, and a 32nd of one across and down): the same pixels
// its warp draws there, whatever the interpolation, without drawing the other rows.
void WarpRowsByMaps(const cv::Mat& img, const cv::Mat& m, cv::Mat& view, cv::Range rows, int interpolation) {
  rows = cv::Range(std::max(0, rows.start), std::min(view.rows, rows.end));
  if (rows.size() <= 0 || view.cols <= 0) return;
  const int cols = view.cols;
  const FixedPointPositions at(m, cols);
  const std::vector<int>&colX = at.colX, &colY = at.colY;
  cv::Mat xy(rows.size(), cols, CV_16SC2), frac(rows.size(), cols, CV_16UC1);
  for (int y = rows.start; y < rows.end; ++y) {
    const int rowX = at.RowX(y), rowY = at.RowY(y);
    short* p = xy.ptr<short>(y - rows.start);
    ushort* f = frac.ptr<ushort>(y - rows.start);
    for (int x = 0; x < cols; ++x) {
      const int X = (rowX + colX[size_t(x)]) >> (kBits - kFrac), Y = (rowY + colY[size_t(x)]) >> (kBits - kFrac);
      p[2 * x] = cv::saturate_cast<short>(X >> kFrac);
      p[2 * x + 1] = cv::saturate_cast<short>(Y >> kFrac);
      f[x] = ushort((Y & ((1 << kFrac) - 1)) * (1 << kFrac) + (X & ((1 << kFrac) - 1)));
    }
  }
  cv::Mat part = view.rowRange(rows);
  cv::remap(img, part, xy, frac, interpolation, cv::BORDER_TRANSPARENT);
}

void WarpBilinear(const cv::Mat& img, const cv::Mat& m, cv::Mat& view, cv::Range rows) {
  const int cols = view.cols;
  const FixedPointPositions at(m, cols);
  const std::vector<int>&colX = at.colX, &colY = at.colY;
  const unsigned lastX = unsigned(std::max(img.cols - 1, 0)), lastY = unsigned(std::max(img.rows - 1, 0));
  const size_t step = img.step;
  for (int y = std::max(0, rows.start); y < std::min(view.rows, rows.end); ++y) {
    const int rowX = at.RowX(y), rowY = at.RowY(y);
    uchar* out = view.ptr<uchar>(y);
    for (int x = 0; x < cols; ++x) {
      const int X = (rowX + colX[size_t(x)]) >> (kBits - kFrac), Y = (rowY + colY[size_t(x)]) >> (kBits - kFrac);
      // The library keeps the whole pixel in 16 bits.
      const int sx = std::clamp(X >> kFrac, -32768, 32767), sy = std::clamp(Y >> kFrac, -32768, 32767);
      if (unsigned(sx) >= lastX || unsigned(sy) >= lastY) continue;
      const int fx = X & ((1 << kFrac) - 1), fy = Y & ((1 << kFrac) - 1);
      const uchar* s = img.data + size_t(sy) * step + size_t(sx);
      // The library's weights are these products times 32, summed and shifted by 15 bits
      // with rounding: the same figure.
      const int top = s[0] * (32 - fx) + s[1] * fx;
      const int bottom = s[step] * (32 - fx) + s[step + 1] * fx;
      out[x] = uchar((top * (32 - fy) + bottom * fy + 512) >> 10);
    }
  }
}

bool Bilinear(const cv::Mat& img, const cv::Mat& m, int interpolation) {
  return interpolation == cv::INTER_LINEAR && img.type() == CV_8UC1 && m.type() == CV_64F && m.rows == 2 && m.cols == 3;
}

}  // namespace

cv::Mat WarpRegion(const cv::Mat& img, const cv::Mat& m, cv::Size size, int interpolation, uchar fill, cv::Range rows) {
  // The view is filled first and only the pixels that fall on the region are drawn: a
  // border mode would interpolate every pixel of the view outside the region too (most of
  // the bounding box of a region turned by 45 degrees, at four to sixteen border look-ups
  // each). The pixels that straddle the region's edge keep the fill.
  cv::Mat view(size, CV_8UC1, cv::Scalar(fill));
  const bool all = rows == cv::Range::all() || (rows.start <= 0 && rows.end >= size.height);
  if (Bilinear(img, m, interpolation))
    WarpBilinear(img, m, view, all ? cv::Range(0, size.height) : rows);
  else if (all || img.type() != CV_8UC1 || m.type() != CV_64F)
    cv::warpAffine(img, view, m, size, interpolation, cv::BORDER_TRANSPARENT, cv::Scalar(fill));
  else
    WarpRowsByMaps(img, m, view, rows, interpolation);
  return view;
}

void WarpRegionRows(const cv::Mat& img, const cv::Mat& m, cv::Mat& view, cv::Range rows, int interpolation) {
  if (Bilinear(img, m, interpolation))
    WarpBilinear(img, m, view, rows);
  else
    WarpRowsByMaps(img, m, view, rows, interpolation);
}

View MakeView(const cv::Mat& grey, double angle, uchar fill, const ViewOptions& o) {
  const double scale = o.scale, scaleAlong = o.scaleAlong > 0 ? o.scaleAlong : o.scale;
  const int pad = o.pad;
  View v;
  v.angle = angle;
  if (std::fabs(angle) < 0.05 && scale == 1.0 && scaleAlong == 1.0 && pad == 0 && o.within.empty()) {
    v.img = grey;
    v.drawnRows = cv::Range(0, grey.rows);
    v.toView = (cv::Mat_<double>(2, 3) << 1, 0, 0, 0, 1, 0);
    v.toRegion = v.toView.clone();
    return v;
  }
  const cv::Point2f c(float(grey.cols) / 2.f, float(grey.rows) / 2.f);
  cv::Mat m = cv::getRotationMatrix2D(c, angle, 1.0);
  m.row(0) *= scale;
  m.row(1) *= scaleAlong;
  // The turned region's bounding box (or the part of it asked for), moved to the view's
  // origin (pad columns in).
  std::vector<cv::Point2f> box{{0.f, 0.f}, {float(grey.cols), 0.f}, {0.f, float(grey.rows)},
                               {float(grey.cols), float(grey.rows)}};
  cv::transform(box, box, m);
  float x0 = box[0].x, x1 = x0, y0 = box[0].y, y1 = y0;
  for (const cv::Point2f& p : box) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  if (!o.within.empty()) {
    const float wx0 = std::max(x0, float(scale) * o.within.x), wx1 = std::min(x1, float(scale) * (o.within.x + o.within.width));
    const float wy0 = std::max(y0, float(scaleAlong) * o.within.y),
                wy1 = std::min(y1, float(scaleAlong) * (o.within.y + o.within.height));
    if (wx1 - wx0 >= 1.f && wy1 - wy0 >= 1.f) x0 = wx0, x1 = wx1, y0 = wy0, y1 = wy1;
  }
  m.at<double>(0, 2) += pad - x0;
  m.at<double>(1, 2) -= y0;
  const cv::Size size(int(std::ceil(x1 - x0)) + 2 * pad, int(std::ceil(y1 - y0)));
  const int interpolation = o.interpolation;
  const int middle = size.height / 2;
  if (o.middleRows > 0 && size.height > 2 * o.middleRows && Bilinear(grey, m, interpolation)) {
    v.img = cv::Mat(size, CV_8UC1, cv::Scalar(fill));
    v.drawnRows = cv::Range(middle - o.middleRows, middle + o.middleRows);
    WarpBilinear(grey, m, v.img, v.drawnRows);
  } else {
    v.img = WarpRegion(grey, m, size, interpolation, fill);
    v.drawnRows = cv::Range(0, size.height);
  }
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

void DrawRest(const cv::Mat& grey, View& v) {
  if (v.drawnRows.start <= 0 && v.drawnRows.end >= v.img.rows) return;
  WarpBilinear(grey, v.toView, v.img, cv::Range(0, v.drawnRows.start));
  WarpBilinear(grey, v.toView, v.img, cv::Range(v.drawnRows.end, v.img.rows));
  v.drawnRows = cv::Range(0, v.img.rows);
}

uchar MedianGrey(const cv::Mat& grey, int step) {
  int hist[256] = {};
  long n = 0;
  for (int y = 0; y < grey.rows; y += step) {
    const uchar* p = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; x += step) ++hist[p[x]];
    n += (grey.cols + step - 1) / step;
  }
  const long half = n / 2;
  long acc = 0;
  for (int i = 0; i < 256; ++i) {
    acc += hist[i];
    if (acc > half) return uchar(i);
  }
  return 255;
}

double NoiseSigma(const cv::Mat& img, const std::function<bool()>& stop) {
  if (img.rows < 3 || img.cols < 3) return 0;
  const int band = std::max(8, kStepPixels / img.cols);
  // Each row's smallest second differences into a buffer (several pixels at a time), then
  // counted into a histogram.
  int hist[511] = {};
  long count = 0;
  const int w = img.cols;
  std::vector<ushort> least(size_t(w), 0);
  for (int y = 1; y < img.rows - 1; ++y) {
    if (y % band == 0 && stop && stop()) return -1;
    const uchar* a = img.ptr<uchar>(y - 1);
    const uchar* b = img.ptr<uchar>(y);
    const uchar* c = img.ptr<uchar>(y + 1);
    int x = 1;
#if CV_SIMD
    const auto load = [](const uchar* p) { return cv::v_reinterpret_as_s16(cv::vx_load_expand(p)); };
    for (; x + cv::v_int16::nlanes < w; x += cv::v_int16::nlanes) {
      const cv::v_int16 c0 = load(b + x) + load(b + x);
      const cv::v_uint16 d1 = cv::v_absdiff(load(b + x - 1) + load(b + x + 1), c0);
      const cv::v_uint16 d2 = cv::v_absdiff(load(a + x) + load(c + x), c0);
      const cv::v_uint16 d3 = cv::v_absdiff(load(a + x - 1) + load(c + x + 1), c0);
      const cv::v_uint16 d4 = cv::v_absdiff(load(a + x + 1) + load(c + x - 1), c0);
      cv::v_store(&least[size_t(x)], cv::v_min(cv::v_min(d1, d2), cv::v_min(d3, d4)));
    }
#endif
    for (; x < w - 1; ++x) {
      const int c0 = 2 * b[x];
      const int d1 = std::abs(b[x - 1] + b[x + 1] - c0), d2 = std::abs(a[x] + c[x] - c0);
      const int d3 = std::abs(a[x - 1] + c[x + 1] - c0), d4 = std::abs(a[x + 1] + c[x - 1] - c0);
      least[size_t(x)] = ushort(std::min(std::min(d1, d2), std::min(d3, d4)));
    }
    for (x = 1; x < w - 1; ++x) ++hist[least[size_t(x)]];
    count += w - 2;
  }
  long acc = 0;
  for (int i = 0; i < 511; ++i) {
    acc += hist[i];
    if (2 * acc >= count) return i / 0.57;
  }
  return 0;
}


}  // namespace ZvLinear

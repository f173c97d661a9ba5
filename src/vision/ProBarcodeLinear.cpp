// Linear bar codes. ZXing-cpp reads Code 39, Code 128, ITF, Codabar, UPC-A/E, EAN-8/13 and
// Code 93 inside the searched region. ZXing-cpp scans rows (and, turned, columns), so a code
// at another angle is first turned upright: the bars' direction comes from the region's
// structure tensor. Every read needs a second, independent one that agrees (ConfirmRead,
// the two halves of a sharpened view for blurred narrow bars: ReadSharpened, or two short
// bands of rows each rebuilt from its grey profile: ReadRebuilt). BC412, the postal and the
// pharmaceutical symbologies have their own decoders.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#include "linear/BarProfileRebuild.h"
#include "linear/LinearView.h"
#include "linear/OwnLinearDecoders.h"
#include "linear/PostalProfile.h"
#include "ProBarcode.h"


namespace {

ZXing::BarcodeFormats ZxingFormats(int bits) {
  ZXing::BarcodeFormats f;
  if (bits < 0) return f;
  if (bits & PRO_LINEAR_CODE39) f |= ZXing::BarcodeFormat::Code39;
  if (bits & PRO_LINEAR_CODE128) f |= ZXing::BarcodeFormat::Code128;
  if (bits & PRO_LINEAR_UPCA) f |= ZXing::BarcodeFormat::UPCA;
  if (bits & PRO_LINEAR_UPCE) f |= ZXing::BarcodeFormat::UPCE;
  if (bits & PRO_LINEAR_EAN8) f |= ZXing::BarcodeFormat::EAN8;
  if (bits & PRO_LINEAR_EAN13) f |= ZXing::BarcodeFormat::EAN13;
  if (bits & PRO_LINEAR_ITF) f |= ZXing::BarcodeFormat::ITF;
  if (bits & PRO_LINEAR_CODABAR) f |= ZXing::BarcodeFormat::Codabar;
  if (bits & PRO_LINEAR_CODE93) f |= ZXing::BarcodeFormat::Code93;
  return f;
}

struct LinearRead {
  std::string text;
  cv::Point2f start, end;
};

bool ReadZxingLinear(const cv::Mat& img, const ZXing::DecodeHints& hints, LinearRead& out) {
  ZXing::ImageView view(img.data, img.cols, img.rows, ZXing::ImageFormat::Lum, int(img.step));
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  if (!r.isValid()) return false;
  // The decoder may hand back a neighbouring symbology (an EAN-13 symbol for a UPC-A
  // request): a tool accepts only the symbologies it asks for.
  if (!hints.formats().empty() && !hints.formats().testFlag(r.format())) return false;
  const ZXing::ByteArray& b = r.bytes();
  out.text.assign(b.begin(), b.end());
  const ZXing::Position& p = r.position();
  out.start = cv::Point2f(float(p.topLeft().x + p.bottomLeft().x) / 2, float(p.topLeft().y + p.bottomLeft().y) / 2);
  out.end = cv::Point2f(float(p.topRight().x + p.bottomRight().x) / 2, float(p.topRight().y + p.bottomRight().y) / 2);
  return true;
}

// The most pixels of a region whose views at twice its resolution across the bars are
// drawn and read (the sharpened and the enlarged tries): the view (the turned region's
// bounding box, up to twice the region's area, twice over) and ZXing-cpp's pass over it
// are steps that the search's time checks cannot split, about ten milliseconds each at this
// size. Larger regions, whose steps would keep an abandoned search busy long after its
// deadline, are read at their own resolution only (the own decoders' finer views follow
// the same bound).
constexpr size_t kMaxFineRegionPixels = 3'000'000 / 4;

// Least coherence of a faint direction (see BarAngle).
constexpr double kFaintCoherence = 0.03;

// Where the bars stand in the region turned by angle about its centre (so that they stand
// upright; coordinates as ZvLinear::ViewOptions::within takes them): the band of rows that
// holds most of the gradient across the bars (its bins about the densest that keep a
// quarter of its height above the floor, the fifth quantile: noise gives gradient
// everywhere), grown by half its height and eight rows on either side, over the whole
// width of the turned region (the quiet zones beside a symbol are no sure guide to its
// ends: a wide bar leaves as long a stretch without gradient). gx, gy: the gradients of
// the region drawn at 1/step of its size. Empty when no band stands out.
cv::Rect2f BarBand(const cv::Mat& gx, const cv::Mat& gy, double step, double angle, cv::Point2f centre) {
  const cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
  const double a = m.at<double>(0, 0), b = m.at<double>(0, 1), ty = m.at<double>(1, 2);
  // The turned region spans at most its diagonal about the centre.
  const double reach = std::hypot(double(gx.cols), double(gx.rows)) * step / 2 + 2;
  const int bins = int(2 * reach) + 1;
  const double v0 = centre.y - reach;
  // The gradient across the bars (along the turned view's rows), squared, per view row;
  // every other pixel of every other row is plenty for where the band lies.
  std::vector<double> rows(size_t(bins), 0.0);
  for (int y = 0; y < gx.rows; y += 2) {
    const float* px = gx.ptr<float>(y);
    const float* py = gy.ptr<float>(y);
    const double ry = (y + 0.5) * step - 0.5;
    // The view row of pixel x of this row: v0 + dv * x.
    const double first = -b * (0.5 * step - 0.5) + a * ry + ty - v0, dv = -b * step;
    for (int x = 0; x < gx.cols; x += 2) {
      const float across = float(a) * px[x] + float(b) * py[x];
      const int v = int(first + dv * x);
      if (v >= 0 && v < bins) rows[size_t(v)] += double(across * across);
    }
  }
  std::vector<double> smooth(rows.size(), 0.0);
  for (int i = 0; i < bins; ++i)
    for (int k = -2; k <= 2; ++k) smooth[size_t(i)] += rows[size_t(std::clamp(i + k, 0, bins - 1))];
  std::vector<double> sorted = smooth;
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 5), sorted.end());
  const double floor = sorted[sorted.size() / 5];
  const int peak = int(std::max_element(smooth.begin(), smooth.end()) - smooth.begin());
  const double top = smooth[size_t(peak)] - floor;
  if (top <= 0) return {};
  int r0 = peak, r1 = peak;
  while (r0 > 0 && smooth[size_t(r0 - 1)] - floor >= 0.25 * top) --r0;
  while (r1 + 1 < bins && smooth[size_t(r1 + 1)] - floor >= 0.25 * top) ++r1;
  const double grow = 0.5 * (r1 - r0 + 1) + 8;
  return cv::Rect2f(float(centre.x - reach), float(v0 + r0 - grow), float(2 * reach), float(r1 - r0 + 1 + 2 * grow));
}

// Angle (degrees) by which the region must be turned so that its bars stand vertical; 0 when
// the region shows no clear direction (coherence of the structure tensor below
// minCoherence). Noise adds to the tensor alike in every direction: it lowers the
// coherence but leaves the direction, so a symbol of low contrast in a noisy region still
// gives its angle with a lower minCoherence. band (optional): where the bars stand in the
// region so turned (BarBand), empty without a direction.
double BarAngle(const cv::Mat& img, double minCoherence = 0.2, cv::Rect2f* band = nullptr) {
  if (band) *band = cv::Rect2f();
  cv::Mat small = img;
  // Direction does not need every pixel; halve large regions to keep this cheap.
  if (img.cols * img.rows > 160000) cv::resize(img, small, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  // The 3 x 3 Sobel gradients of 8-bit pixels are whole numbers: filtered in 16 bits (the
  // library's faster integer filter) and then widened, they are the floating-point
  // filter's figures.
  cv::Mat gx, gy, g16;
  cv::Sobel(small, g16, CV_16S, 1, 0, 3);
  g16.convertTo(gx, CV_32F);
  cv::Sobel(small, g16, CV_16S, 0, 1, 3);
  g16.convertTo(gy, CV_32F);
  const double jxx = gx.dot(gx), jyy = gy.dot(gy), jxy = gx.dot(gy);
  const double tr = jxx + jyy;
  if (tr <= 0) return 0;
  const double coherence = std::sqrt((jxx - jyy) * (jxx - jyy) + 4 * jxy * jxy) / tr;
  if (coherence < minCoherence) return 0;
  const double angle = 0.5 * std::atan2(2 * jxy, jxx - jyy) * 180.0 / CV_PI;
  if (band)
    *band = BarBand(gx, gy, double(img.cols) / double(small.cols), angle,
                    cv::Point2f(float(img.cols) / 2.f, float(img.rows) / 2.f));
  return angle;
}

// The rows either side of a turned view's middle that are drawn and read first (see
// ReadTurned).
constexpr int kFirstRows = 16;

// Turns img by angle (degrees) and scales it across the bars (fill: the grey around the
// turned region; along the bars the rows are averaged anyway), optionally smooths it along
// the (now vertical) bars over five rows, reads it, and maps the end points back into img.
// band: where the bars stand (BarBand; empty: anywhere), the only part drawn.
// ZXing-cpp reads the rows of a view from its middle row out, one row after the other
// (fewer than 256 rows, tried harder: every row), each row on its own, and stops at the first symbol
// that enough rows show. So a plain view (not enlarged, not smoothed) is first drawn and
// read only in the rows about its middle: a symbol read there is the one the whole view
// gives, found in the same rows (the view's downscaled copies, read only after its own
// rows, are left out of this first read). Otherwise the rest is drawn and the whole view read.
bool ReadTurned(const cv::Mat& img, double angle, double scale, bool smooth, uchar fill, const cv::Rect2f& band,
                const ZXing::DecodeHints& hints, LinearRead& r) {
  ZvLinear::ViewOptions drawn;
  drawn.scale = scale;
  drawn.scaleAlong = 1.0;
  drawn.interpolation = scale > 1.0 ? cv::INTER_CUBIC : cv::INTER_LINEAR;
  drawn.within = band;
  if (!smooth) drawn.middleRows = kFirstRows;
  ZvLinear::View turned = ZvLinear::MakeView(img, angle, fill, drawn);
  const cv::Range first = turned.drawnRows;
  if (first.size() < turned.img.rows && turned.img.rows < 256) {
    ZXing::DecodeHints middle = hints;
    middle.setTryDownscale(false);
    if (ReadZxingLinear(turned.img.rowRange(first), middle, r)) {
      r.start.y += float(first.start);
      r.end.y += float(first.start);
      r.start = ZvLinear::MapPoint(turned.toRegion, r.start);
      r.end = ZvLinear::MapPoint(turned.toRegion, r.end);
      return true;
    }
  }
  ZvLinear::DrawRest(img, turned);
  if (smooth) cv::blur(turned.img, turned.img, cv::Size(1, 5));
  if (!ReadZxingLinear(turned.img, hints, r)) return false;
  r.start = ZvLinear::MapPoint(turned.toRegion, r.start);
  r.end = ZvLinear::MapPoint(turned.toRegion, r.end);
  return true;
}

// A second, independent read of a symbol found along the line start-end of img: the band
// around that line is turned level, drawn again at another scale with another
// interpolation, and binarised with one threshold for the band instead of the first read's
// local one. A blurred narrow bar that the first read misjudged (and a check digit that
// happened to fit) rarely comes out the same way twice.
bool ConfirmRead(const cv::Mat& img, const LinearRead& first, uchar fill, const ZXing::DecodeHints& upright,
                 const std::function<bool()>& stop) {
  const cv::Point2f d = first.end - first.start;
  const float len = std::hypot(d.x, d.y);
  if (len < 8) return false;
  const double angle = std::atan2(d.y, d.x) * 180.0 / CV_PI;
  const cv::Point2f mid = (first.start + first.end) * 0.5f;
  // Two renderings (1.5 times, linear; twice, cubic), each binarised globally and then
  // locally: very narrow bars need the finer one.
  for (const double scale : {1.5, 2.0}) {
    // The quiet zones and the bars' height (at least a few rows) must come along.
    const int w = cvCeil((len * 1.4f + 24) * scale);
    const int h = cvCeil(std::max(24.f, len * 0.2f) * scale);
    cv::Mat m = cv::getRotationMatrix2D(mid, angle, scale);
    m.at<double>(0, 2) += w / 2.0 - mid.x;
    m.at<double>(1, 2) += h / 2.0 - mid.y;
    const int interpolation = scale < 2 ? cv::INTER_LINEAR : cv::INTER_CUBIC;
    // Not tried harder, the library reads at most 15 rows about the band's middle row, a
    // 32nd of its height apart (and a row or two beside one that reads): those are drawn
    // first. A read that finds a symbol there is the one the whole
    // band gives; one that finds nothing (the whole band's next step is its downscaled
    // copy) is made again on the whole band.
    const int rowStep = std::max(1, h / 32);
    const cv::Range visited(std::max(0, h / 2 - 8 * rowStep - 3), std::min(h, h / 2 + 8 * rowStep + 4));
    const bool partial = visited.size() < h;
    cv::Mat band = ZvLinear::WarpRegion(img, m, cv::Size(w, h), interpolation, fill,
                                        partial ? visited : cv::Range(0, h));
    bool whole = !partial;
    for (const auto binarizer : {ZXing::Binarizer::GlobalHistogram, ZXing::Binarizer::LocalAverage}) {
      if (stop()) return false;  // the quick step too must end by the deadline
      ZXing::DecodeHints hints = upright;
      hints.setBinarizer(binarizer);
      hints.setTryHarder(false);  // the band is level and narrow: a few rows suffice
      LinearRead second;
      if (!whole) {
        ZXing::DecodeHints middle = hints;
        middle.setTryDownscale(false);
        if (ReadZxingLinear(band, middle, second)) {
          if (second.text == first.text) return true;
          continue;
        }
        ZvLinear::WarpRegionRows(img, m, band, cv::Range(0, visited.start), interpolation);
        ZvLinear::WarpRegionRows(img, m, band, cv::Range(visited.end, h), interpolation);
        whole = true;
      }
      if (ReadZxingLinear(band, hints, second) && second.text == first.text) return true;
    }
  }
  return false;
}

// Blurred narrow bars (two pixels under a pixel of blur) leave the binarisers too little
// contrast in the narrow spaces. The region is turned upright at twice its size across the
// bars (cubic; fill: the grey around it), averaged along the bars and sharpened across
// them (an unsharp mask of the blur's own width), then read. The read counts only when
// two bands of the sharpened view, above and below the line it was read on and made from
// different rows of the region, each read the same text on their own: one marginal decode
// never does. stop is asked before and after the read of the whole view (the longest
// step) and before each half.
bool ReadSharpened(const cv::Mat& img, double angle, uchar fill, const ZXing::DecodeHints& upright, LinearRead& out,
                   const std::function<bool()>& stop) {
  // Twice the region's resolution across the bars only: along them every row is averaged
  // anyway, and half the rows halve the work.
  constexpr double kScale = 2.0;
  ZvLinear::ViewOptions drawn;
  drawn.scale = kScale;
  drawn.scaleAlong = 1.0;
  drawn.interpolation = cv::INTER_CUBIC;
  const ZvLinear::View view = ZvLinear::MakeView(img, angle, fill, drawn);
  const cv::Mat& turned = view.img;
  cv::Mat f, blurred;
  turned.convertTo(f, CV_32F);
  constexpr int kAlong = 7;  // rows averaged along the bars (three rows of the region each way)
  cv::blur(f, f, cv::Size(1, kAlong));
  cv::GaussianBlur(f, blurred, cv::Size(0, 0), kScale, 0.01);
  cv::Mat sharp;  // f + 1.5 (f - blurred), in one pass
  cv::addWeighted(f, 2.5, blurred, -1.5, 0.0, sharp, CV_8U);
  LinearRead r;
  if (stop() || !ReadZxingLinear(sharp, upright, r) || stop()) return false;
  // The bars' rows: where the read's columns show the edges of its line (half of them at
  // least). The upper and the lower half of them are read apart, with a gap between them
  // twice as wide as the averaging along the bars and the cubic interpolation reach, so
  // that no row of the region goes into both.
  const int x0 = std::clamp(int(std::min(r.start.x, r.end.x)), 0, sharp.cols - 2);
  const int x1 = std::clamp(int(std::max(r.start.x, r.end.x)), x0 + 1, sharp.cols - 1);
  const int line = std::clamp(int(std::lround((r.start.y + r.end.y) / 2)), 0, sharp.rows - 1);
  auto edgeSum = [&](int y) {
    const uchar* row = sharp.ptr<uchar>(y);
    long sum = 0;
    for (int x = x0; x < x1; ++x) sum += std::abs(int(row[x + 1]) - int(row[x]));
    return sum;
  };
  const long atLine = edgeSum(line);
  int top = line, bottom = line;
  while (top > 0 && 2 * edgeSum(top - 1) >= atLine) --top;
  while (bottom < sharp.rows - 1 && 2 * edgeSum(bottom + 1) >= atLine) ++bottom;
  const int gap = 2 * (kAlong / 2 + 2) + 1;
  const int mid = (top + bottom) / 2;
  const cv::Range halves[2] = {cv::Range(top, mid - gap / 2), cv::Range(mid + gap - gap / 2, bottom + 1)};
  for (const cv::Range& h : halves) {
    if (h.size() < 6 || stop()) return false;
    LinearRead part;
    if (!ReadZxingLinear(sharp.rowRange(h), upright, part) || part.text != r.text) return false;
  }
  out = r;
  out.start = ZvLinear::MapPoint(view.toRegion, r.start);
  out.end = ZvLinear::MapPoint(view.toRegion, r.end);
  return true;
}

// Reads the symbol from its grey profile. The region is turned so that its bars stand
// upright; PostalProfile's band finder gives the band of rows where the bars' edges are
// densest (and its slant, when perspective leaves the band running across the rows). The
// band's rows are those whose edges along the band's line are at least half as dense as
// on the line itself; they are cut into short bands (a few rows each, so that bars
// leaning in perspective stay within a column, and text touching the symbol spoils only
// the band next to it), with a gap between neighbours so that no row of the region (nor
// of the turned view's interpolation) goes into two. In each short band the darkness per
// column is averaged along the bars, turned into edges and drawn as a crisp symbol
// (BarProfileRebuild) that ZXing-cpp reads with its own checks; so is the mean of two
// neighbouring short bands and of each half of them. The read counts only when two
// disjoint sets of rows read the same text on their own and none reads another, or when
// one of them reads a text that an earlier read by another method (seen) gave. A text
// read without agreement is added to seen, for a later read by another method to confirm.
// polarities: those the tool reads (true: light bars on dark), in its order. stop is asked
// between the bands.
bool ReadRebuilt(const cv::Mat& img, double angle, uchar fill, const std::vector<bool>& polarities,
                 const ZXing::DecodeHints& upright, std::vector<std::string>& seen, LinearRead& out,
                 const std::function<bool()>& stop) {
  const std::vector<std::string> earlier = seen;
  ZvLinear::ViewOptions drawn;
  drawn.interpolation = cv::INTER_CUBIC;
  ZvLinear::View turned = ZvLinear::MakeView(img, angle, fill, drawn);
  if (stop()) return false;
  std::vector<ZvPostal::BandProfile> found = ZvPostal::FindBandProfiles(turned.img, turned.valid, stop);
  if (found.empty() && !stop()) {
    // The band finder tells the symbol's columns from the view's quieter ones; a symbol
    // that fills nearly the whole width of the view leaves it none. The view is drawn
    // again with empty columns (outside the region) on either side.
    drawn.pad = turned.img.cols / 3;
    turned = ZvLinear::MakeView(img, angle, fill, drawn);
    found = ZvPostal::FindBandProfiles(turned.img, turned.valid, stop);
  }
  const cv::Mat& view = turned.img;
  // The drawn symbol: three pixels per column of the view (a narrow bar of two columns
  // becomes six pixels, an edge's place rounds to a sixth of a column), rows alike.
  constexpr float kScale = 3.f;
  constexpr int kQuiet = 60, kRows = 4;
  constexpr int kGap = 3;       // rows left out between two short bands (cubic reach: two)
  constexpr int kMinRows = 8;   // rows a short band averages at least (noise)
  constexpr float kSwing = 0.15f;  // share of the contrast an extreme must stand out by
  ZXing::DecodeHints hints = upright;
  hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
  hints.setTryHarder(false);  // a few rows alike; the row decoders read either way round
  auto quantile = [](std::vector<float> v, float q) {
    if (v.empty()) return 0.f;
    const auto k = long(q * float(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[size_t(k)];
  };
  std::vector<cv::Vec4f> done;  // band geometries read already (a layout comes once per polarity)
  for (const ZvPostal::BandProfile& b : found) {
    if (stop()) return false;
    const cv::Vec4f geometry(float(b.x0), float(b.x1), b.centre.y, b.slant);
    if (std::find(done.begin(), done.end(), geometry) != done.end()) continue;
    if (done.size() >= 3) return false;
    done.push_back(geometry);
    // The row of the band's line at column x, for row offset dy from its centre (the line's
    // row worked out once per column of the view).
    auto lineRow = [&](int x) { return int(std::lround(b.centre.y + b.slant * (float(x) - b.centre.x))); };
    std::vector<int> line(size_t(view.cols));
    for (int x = 0; x < view.cols; ++x) line[size_t(x)] = lineRow(x);
    auto rowAt = [&](int x, int dy) {
      const int y = x >= 0 && x < view.cols ? line[size_t(x)] : lineRow(x);
      return std::clamp(y + dy, 0, view.rows - 1);
    };
    auto edgeSum = [&](int dy) {
      long sum = 0;
      for (int x = std::max(1, b.x0); x < std::min(view.cols - 1, b.x1); ++x) {
        const int y = rowAt(x, dy);
        sum += std::abs(int(view.at<uchar>(y, x + 1)) - int(view.at<uchar>(y, x - 1)));
      }
      return sum;
    };
    const long atLine = edgeSum(0);
    if (atLine <= 0) continue;
    int top = 0, bottom = 0;
    while (top > -view.rows && 2 * edgeSum(top - 1) >= atLine) --top;
    while (bottom < view.rows && 2 * edgeSum(bottom + 1) >= atLine) ++bottom;
    const int height = bottom - top + 1;
    const int bands = std::clamp((height + kGap) / (kMinRows + kGap), 2, 6);
    const int each = (height + kGap) / bands - kGap;
    if (each < 3) continue;
    // Columns searched: the band's, with room for the quiet zones and for ends that the
    // band's columns missed where the light falls off.
    const int margin = (b.x1 - b.x0) / 4 + 16;
    const int a = std::max(0, b.x0 - margin), e = std::min(view.cols, b.x1 + margin);
    // The polarity: the symbol's columns are darker on average than the quiet zones
    // beside them when the bars are dark. Only when the margins are too narrow to tell
    // are all the tool's polarities tried.
    std::vector<bool> lightBars = polarities;
    {
      double inside = 0, outside = 0;
      int nIn = 0, nOut = 0;
      for (int x = a; x < e; ++x) {
        const double g = view.at<uchar>(rowAt(x, (top + bottom) / 2), x);
        if (x >= b.x0 && x < b.x1) {
          inside += g;
          ++nIn;
        } else if (x < b.x0 - 2 || x >= b.x1 + 2) {
          outside += g;
          ++nOut;
        }
      }
      if (nIn > 0 && nOut >= 8) {
        const bool light = inside / nIn > outside / nOut;
        if (std::find(polarities.begin(), polarities.end(), light) == polarities.end()) continue;
        lightBars = {light};
      }
    }
    // The short bands' profiles, then the reads of row sets made of them: each band on its
    // own, then neighbouring pairs and the two halves (more rows, less noise). A text
    // counts once two disjoint sets read it and no set read another; every band on its
    // own is read before a text counts.
    std::vector<std::vector<float>> profiles(size_t(bands), std::vector<float>(size_t(view.cols), 0.f));
    for (int k = 0; k < bands; ++k) {
      const int r0 = top + k * (each + kGap);
      for (int x = a; x < e; ++x) {
        float s = 0.f;
        for (int dy = r0; dy < r0 + each; ++dy) s += float(view.at<uchar>(rowAt(x, dy), x));
        profiles[size_t(k)][size_t(x)] = s / float(each);
      }
    }
    // The noise of a pixel of the view: the bars run down the columns, so the difference of
    // two pixels a few rows apart within the band is noise (median absolute difference of
    // two samples: 0.954 sigma). Rows four apart: the turn's cubic interpolation makes
    // nearer rows alike.
    float noise = 0.f;
    {
      std::vector<float> d;
      for (int dy = top; dy + 4 <= bottom; dy += 2)
        for (int x = a; x < e; x += 2)
          d.push_back(std::fabs(float(view.at<uchar>(rowAt(x, dy), x)) - float(view.at<uchar>(rowAt(x, dy + 4), x))));
      noise = quantile(d, 0.5f) / 0.954f;
    }
    std::vector<unsigned> sets;
    for (int k = 0; k < bands; ++k) sets.push_back(1u << k);
    for (int k = 0; k + 1 < bands; k += 2) sets.push_back(3u << k);
    const unsigned all = (1u << bands) - 1, lowerHalf = (1u << (bands / 2)) - 1;
    for (const unsigned h : {lowerHalf, all & ~lowerHalf})
      if (std::find(sets.begin(), sets.end(), h) == sets.end()) sets.push_back(h);
    for (const bool light : lightBars) {
      struct SetRead {
        unsigned set;
        LinearRead r;
      };
      std::vector<SetRead> reads;
      bool conflict = false, agreed = false;
      for (size_t si = 0; si < sets.size() && !conflict && !(agreed && si >= size_t(bands)); ++si) {
        if (stop()) return false;
        const unsigned set = sets[si];
        std::vector<float> p(size_t(view.cols), 0.f);
        int n = 0, middle = 0;
        for (int k = 0; k < bands; ++k) {
          if (!(set >> k & 1u)) continue;
          for (int x = a; x < e; ++x) p[size_t(x)] += profiles[size_t(k)][size_t(x)];
          middle += top + k * (each + kGap) + each / 2;
          ++n;
        }
        middle /= n;
        for (int x = a; x < e; ++x) p[size_t(x)] = light ? p[size_t(x)] / float(n) : 255.f - p[size_t(x)] / float(n);
        // An extreme must stand out of the profile by a share of the symbol's contrast:
        // the bars' darkness inside the band against the paper around it.
        const float hi = quantile(std::vector<float>(p.begin() + b.x0, p.begin() + b.x1), 0.9f);
        const float lo = quantile(std::vector<float>(p.begin() + a, p.begin() + e), 0.05f);
        // And by four times the noise left after averaging the set's rows, so that noise in
        // the quiet zones does not draw bars there.
        const float swing = std::max(kSwing * (hi - lo), 4.f * noise / std::sqrt(float(n * each)));
        const std::vector<float> edges = ZvBarRebuild::FindBarEdges(p, a, e, swing);
        if (edges.size() < 8) continue;
        const float origin = edges.front();
        LinearRead r;
        if (!ReadZxingLinear(ZvBarRebuild::DrawBars(edges, origin, kScale, kQuiet, kRows), hints, r)) continue;
        // Back into the view: the drawn columns to the view's, the row on the band's line.
        for (cv::Point2f* pt : {&r.start, &r.end}) {
          pt->x = origin + (pt->x - float(kQuiet)) / kScale;
          pt->y = float(rowAt(int(std::lround(pt->x)), middle));
        }
        for (const SetRead& o : reads) {
          if (o.r.text != r.text) conflict = true;
          else if (!(o.set & set)) agreed = true;
        }
        if (std::find(earlier.begin(), earlier.end(), r.text) != earlier.end()) agreed = true;
        reads.push_back({set, r});
      }
      if (conflict) return false;  // two texts from one symbol: no read at all
      if (!agreed) {
        if (!reads.empty() && std::find(seen.begin(), seen.end(), reads.front().r.text) == seen.end())
          seen.push_back(reads.front().r.text);
        continue;
      }
      out = reads.front().r;
      out.start = ZvLinear::MapPoint(turned.toRegion, out.start);
      out.end = ZvLinear::MapPoint(turned.toRegion, out.end);
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<CProBarcode> CProBarcodeLinear::MakeWorker() const {
  auto w = std::make_unique<CProBarcodeLinear>();
  w->m_type = m_type;
  w->m_checkChar = m_checkChar;
  w->m_minChars = m_minChars;
  w->m_autoOrient = m_autoOrient;
  if (m_quickTried) w->m_handed = m_quick;
  return w;
}

bool CProBarcodeLinear::Decode(const CProImage& image) {
  cv::Point offset;
  const cv::Mat region = BeginExecute(image, offset);
  if (region.empty() || m_type <= 0) return false;

  const bool fixed = m_threshType == PRO_THRESH_FIXED;
  const cv::Mat work = fixed ? FixedBinarised(region) : region;
  cv::Mat flipped;
  const std::vector<bool> polarities = Polarities(region);

  const ZXing::BarcodeFormats formats = ZxingFormats(m_type);
  const std::function<bool()> timedOut = [this] { return TimedOut(); };
  if (!formats.empty()) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryRotate(m_autoOrient);
    hints.setTryHarder(true);
    hints.setValidateCode39CheckSum(m_checkChar);
    hints.setValidateITFCheckSum(m_checkChar);
    if (fixed) hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    ZXing::DecodeHints upright = hints;
    upright.setTryRotate(false);

    // With auto orientation, a code whose bars lean is turned upright before it is read:
    // a row scan across leaning bars can leave the code through its top or bottom and
    // return a shorter, still valid read (ITF has no check character to catch that).
    double angle = 0;
    // Where the bars stand in the region turned upright: the first read draws only that
    // band (the further tries, on harder prints, draw the whole region).
    cv::Rect2f band;
    if (m_quickOnly) m_quick = QuickStep{};
    // A worker after the quick step takes its direction and band (the same region's).
    const QuickStep& quick = m_handed;
    if (quick.done) {
      angle = quick.angle;
      band = quick.band;
    } else if (m_autoOrient) {
      angle = BarAngle(region, 0.2, &band);
    }
    const bool lean = std::abs(std::remainder(angle, 90.0)) > 4.0;
    int median = -1;  // the region's median grey, found when first needed
    auto workFill = [&] {
      if (median < 0) median = ZvLinear::MedianGrey(work, 2);
      return uchar(median);
    };
    for (size_t pi = 0; pi < polarities.size(); ++pi) {
      if (pi > 0 && TimedOut()) break;
      const bool inv = polarities[pi];
      if (inv && flipped.empty()) cv::bitwise_not(work, flipped);
      const cv::Mat& img = inv ? flipped : work;
      // The grey around a turned view: the region's median (of this polarity).
      const uchar fill = inv ? uchar(255 - workFill()) : workFill();
      // A read counts only once a second, independent read of the symbol agrees with it:
      // one marginal decode of blurred narrow bars can pass a check digit with wrong data.
      LinearRead r;
      bool ok = false;
      if (pi == 0 && quick.done) {
        // The quick step made this read and it did not count: only its text is of use.
        ok = quick.read;
        r.text = quick.text;
      } else {
        ok = lean ? ReadTurned(img, angle, 1.0, false, fill, band, upright, r) : ReadZxingLinear(img, hints, r);
        if (ok && !TimedOut() && ConfirmRead(img, r, fill, upright, timedOut) && int(r.text.size()) >= m_minChars) {
          SetResult(r.text, {r.start + cv::Point2f(offset), r.end + cv::Point2f(offset)});
          return true;
        }
      }
      if (m_quickOnly) {
        // The first polarity's first read only. A read cut short by the deadline is not
        // handed over (no worker starts after it anyway).
        if (!TimedOut()) m_quick = QuickStep{true, angle, band, ok, ok ? r.text : std::string()};
        return false;
      }
      std::vector<std::string> seen;
      if (ok) seen.push_back(r.text);
      if (pi == 0 && !TimedOut()) {
        // The grey profile finds bars of either polarity: once, before the further tries.
        LinearRead rr;
        // A noisy region of low contrast may show no clear direction to the first read; the
        // profile, read across many rows, takes the faint one it has.
        const double rebuiltAngle = !m_autoOrient ? 0.0 : angle != 0.0 ? angle : BarAngle(region, kFaintCoherence);
        if (ReadRebuilt(work, rebuiltAngle, workFill(), polarities, upright, seen, rr, timedOut) &&
            int(rr.text.size()) >= m_minChars) {
          SetResult(rr.text, {rr.start + cv::Point2f(offset), rr.end + cv::Point2f(offset)});
          return true;
        }
      }
      // Further tries while time is left: turned exactly upright, enlarged (narrow bars of
      // two pixels or less) and smoothed along the bars (noise on low contrast); twice, then
      // three times for a small region. Each confirms an earlier read (the first read or a
      // lone rebuilt one, above) or is confirmed itself.
      bool sharpenedTried = false;
      const bool fine = region.total() <= kMaxFineRegionPixels;
      for (const double scale : {2.0, 3.0}) {
        if (TimedOut() || !fine || (scale > 2.0 && region.total() > 300u * 300u)) break;
        if (scale > 2.0) {
          // Before the finer view: sharpened, read twice from different rows.
          if (TimedOut()) break;
          sharpenedTried = true;
          LinearRead rs;
          if (ReadSharpened(img, m_autoOrient ? angle : 0.0, fill, upright, rs, timedOut) &&
              int(rs.text.size()) >= m_minChars) {
            SetResult(rs.text, {rs.start + cv::Point2f(offset), rs.end + cv::Point2f(offset)});
            return true;
          }
          if (TimedOut()) break;
        }
        LinearRead rn;
        if (!ReadTurned(img, m_autoOrient ? angle : 0.0, scale, true, fill, {}, upright, rn)) continue;
        const bool agreed = std::find(seen.begin(), seen.end(), rn.text) != seen.end() ||
                            (!TimedOut() && ConfirmRead(img, rn, fill, upright, timedOut));
        if (agreed && int(rn.text.size()) >= m_minChars) {
          SetResult(rn.text, {rn.start + cv::Point2f(offset), rn.end + cv::Point2f(offset)});
          return true;
        }
        seen.push_back(rn.text);
      }
      // A large region skips the finer view, not the sharpened one (up to the bound above).
      if (!sharpenedTried && fine && !TimedOut()) {
        LinearRead rs;
        if (ReadSharpened(img, m_autoOrient ? angle : 0.0, fill, upright, rs, timedOut) &&
            int(rs.text.size()) >= m_minChars) {
          SetResult(rs.text, {rs.start + cv::Point2f(offset), rs.end + cv::Point2f(offset)});
          return true;
        }
      }
    }
  }
  if (m_quickOnly) return false;
  return ReadOwn(region, offset);
}

bool CProBarcodeLinear::ReadOwn(const cv::Mat& region, cv::Point offset) {
  struct Own {
    int bit;
    ZvOwnSymbology sym;
  };
  static const Own kOwn[] = {
      {PRO_LINEAR_BC412, ZvOwnSymbology::BC412},
      {PRO_LINEAR_PHARMA_STANDARD, ZvOwnSymbology::PharmaStandard},
      {PRO_LINEAR_PHARMA_WIDE, ZvOwnSymbology::PharmaWideSpace},
      {PRO_LINEAR_PHARMA_COMP, ZvOwnSymbology::PharmaComplementary},
      {PRO_LINEAR_POSTNET, ZvOwnSymbology::Postnet},
      {PRO_LINEAR_PLANET, ZvOwnSymbology::Planet},
      {PRO_LINEAR_IMB, ZvOwnSymbology::IntelligentMail},
  };
  // These decoders find bars of either polarity themselves; a fixed threshold is applied
  // first as for the other symbologies. Each gets the time left of the tool's time-out.
  const cv::Mat img = m_threshType == PRO_THRESH_FIXED ? FixedBinarised(region) : region;
  // The region's noise, axis angles and median grey are measured once for all of them.
  ZvOwnRegionEstimates estimates;
  for (const Own& o : kOwn) {
    if (!(m_type & o.bit)) continue;
    if (TimedOut()) return false;
    ZvLinearRead r;
    const double budget = m_timeoutEnabled ? std::max(1.0, double(RemainingMs())) : 0.0;
    if (DecodeOwnLinear(o.sym, img, m_autoOrient, m_checkChar, r, budget, &estimates) && int(r.text.size()) >= m_minChars) {
      SetResult(r.text, {r.start + cv::Point2f(offset), r.end + cv::Point2f(offset)});
      return true;
    }
  }
  return false;
}

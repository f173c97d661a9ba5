// Data Matrix reading: ZXing-cpp first, then our own locator and decoder (for blurred,
// noisy, pale and overprinted symbols, and rectangular ones, which ZXing-cpp 1.4 does not
// read), then ZXing-cpp on the region drawn at twice its size (small modules), then
// libdmtx, all inside the searched region only. libdmtx runs with the time
// left of the tool's time-out and never with its shrink option, which returns wrong
// content on small modules.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <dmtx.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "DataMatrixLocator.h"
#include "ProBarcode.h"

namespace {

// Largest region our own reader searches.
constexpr size_t kOwnReaderPixels = 1280u * 1024u;

// Data Matrix sizes in the order of the size codes 1..30 (rows, columns).
constexpr std::array<std::array<int, 2>, 30> kSizes = {{
    {10, 10},   {12, 12},   {14, 14},   {16, 16},   {18, 18},   {20, 20},   {22, 22},   {24, 24},
    {26, 26},   {32, 32},   {36, 36},   {40, 40},   {44, 44},   {48, 48},   {52, 52},   {64, 64},
    {72, 72},   {80, 80},   {88, 88},   {96, 96},   {104, 104}, {120, 120}, {132, 132}, {144, 144},
    {8, 18},    {8, 32},    {12, 26},   {12, 36},   {16, 36},   {16, 48},
}};

struct Read {
  std::string text;
  std::vector<cv::Point2f> corners;  // TL, TR, BR, BL of the symbol, region pixels
  int rows = 0;
  int cols = 0;
};

bool ReadZxing(const cv::Mat& img, bool binary, Read& out) {
  ZXing::ImageView view(img.data, img.cols, img.rows, ZXing::ImageFormat::Lum, int(img.step));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
  if (binary) hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  if (!r.isValid()) return false;
  const ZXing::ByteArray& b = r.bytes();
  out.text.assign(b.begin(), b.end());
  const ZXing::Position& p = r.position();
  out.corners.clear();
  for (int i = 0; i < 4; ++i) out.corners.emplace_back(float(p[i].x), float(p[i].y));
  return true;
}

// Stretches the grey levels between the 0.5 % and 99.5 % points of the histogram to the
// full range. libdmtx's edge following is tuned for good contrast: on a pale symbol it tries
// many false edges first and can take ten times as long.
cv::Mat Stretched(const cv::Mat& img) {
  int hist[256] = {};
  for (int y = 0; y < img.rows; ++y) {
    const uchar* p = img.ptr<uchar>(y);
    for (int x = 0; x < img.cols; ++x) ++hist[p[x]];
  }
  const long total = long(img.rows) * img.cols, cut = total / 200;
  int lo = 0, hi = 255;
  for (long acc = 0; lo < 255 && (acc += hist[lo]) <= cut;) ++lo;
  for (long acc = 0; hi > 0 && (acc += hist[hi]) <= cut;) --hi;
  cv::Mat out;
  if (hi - lo < 8) {
    img.copyTo(out);
    return out;
  }
  cv::Mat lut(1, 256, CV_8U);
  for (int i = 0; i < 256; ++i) lut.at<uchar>(i) = cv::saturate_cast<uchar>((i - lo) * 255.0 / (hi - lo));
  cv::LUT(img, lut, out);
  return out;
}

// libdmtx adds a time limit to the clock in an int of microseconds: a limit of this many
// milliseconds or more wraps around (and the addition then runs for ages), so such a limit
// is passed as none.
constexpr long kDmtxLongestLimitMs = 2000000;

// libdmtx on a contrast-stretched copy. sizeIdx is a libdmtx symbol size or
// DmtxSymbolShapeAuto.
bool ReadDmtx(const cv::Mat& img, bool stretch, long timeoutMs, int sizeIdx, Read& out) {
  cv::Mat px = stretch ? Stretched(img) : img.clone();
  DmtxImage* dimg = dmtxImageCreate(px.data, px.cols, px.rows, DmtxPack8bppK);
  if (!dimg) return false;
  // libdmtx counts rows from the bottom; the default flip lets it read top-first rows.
  DmtxDecode* dec = dmtxDecodeCreate(dimg, 1);  // scale 1: no shrinking
  bool ok = false;
  if (dec) {
    dmtxDecodeSetProp(dec, DmtxPropSymbolSize, sizeIdx);
    const bool limited = timeoutMs < kDmtxLongestLimitMs;
    DmtxTime until = limited ? dmtxTimeAdd(dmtxTimeNow(), std::max<long>(1, timeoutMs)) : DmtxTime{};
    while (!ok) {
      DmtxRegion* reg = dmtxRegionFindNext(dec, limited ? &until : nullptr);
      if (!reg) break;
      DmtxMessage* msg = dmtxDecodeMatrixRegion(dec, reg, DmtxUndefined);
      if (msg) {
        out.text.assign(reinterpret_cast<const char*>(msg->output), size_t(msg->outputIdx));
        out.rows = dmtxGetSymbolAttribute(DmtxSymAttribSymbolRows, reg->sizeIdx);
        out.cols = dmtxGetSymbolAttribute(DmtxSymAttribSymbolCols, reg->sizeIdx);
        out.corners.clear();
        // Fitted (0,0) is the corner of the L finder (bottom-left as printed), y up.
        const double fit[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const auto& f : fit) {
          DmtxVector2 v{f[0], f[1]};
          DmtxVector2 raw{};
          dmtxMatrix3VMultiply(&raw, &v, reg->fit2raw);
          out.corners.emplace_back(float(raw.X), float(px.rows - 1 - raw.Y));
        }
        dmtxMessageDestroy(&msg);
        ok = true;
      }
      dmtxRegionDestroy(&reg);
    }
    dmtxDecodeDestroy(&dec);
  }
  dmtxImageDestroy(&dimg);
  return ok;
}

// Grey values at the centres of a rows x cols module grid spanned by the four corners.
std::vector<float> SampleGrid(const cv::Mat& img, const std::vector<cv::Point2f>& c, int rows, int cols) {
  const cv::Point2f src[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const cv::Point2f dst[4] = {c[0], c[1], c[2], c[3]};
  const cv::Matx33d h = cv::getPerspectiveTransform(src, dst);
  std::vector<float> v(size_t(rows) * size_t(cols));
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < cols; ++k) {
      const double u = (k + 0.5) / cols, w = (r + 0.5) / rows;
      const cv::Vec3d p = h * cv::Vec3d(u, w, 1.0);
      const float x = float(p[0] / p[2]), y = float(p[1] / p[2]);
      float s = 0;
      if (x >= 0 && y >= 0 && x < img.cols - 1 && y < img.rows - 1) {
        const int x0 = int(x), y0 = int(y);
        const float fx = x - x0, fy = y - y0;
        const uchar* a = img.ptr<uchar>(y0) + x0;
        const uchar* b = img.ptr<uchar>(y0 + 1) + x0;
        s = (a[0] * (1 - fx) + a[1] * fx) * (1 - fy) + (b[0] * (1 - fx) + b[1] * fx) * fy;
      }
      v[size_t(r) * size_t(cols) + size_t(k)] = s;
    }
  }
  return v;
}

// Splits samples into dark and light by iterated 2-means; returns threshold and the means.
void TwoMeans(const std::vector<float>& s, float& t, float& dark, float& light) {
  auto [mn, mx] = std::minmax_element(s.begin(), s.end());
  t = (*mn + *mx) / 2;
  dark = *mn;
  light = *mx;
  for (int it = 0; it < 10; ++it) {
    double sd = 0, sl = 0;
    int nd = 0, nl = 0;
    for (float x : s) (x < t ? (sd += x, ++nd) : (sl += x, ++nl));
    if (nd == 0 || nl == 0) return;
    dark = float(sd / nd);
    light = float(sl / nl);
    const float nt = (dark + light) / 2;
    if (std::abs(nt - t) < 0.25f) break;
    t = nt;
  }
}

// Expected state of a border module (finder L on the left and bottom, timing on the top and
// right), true for dark; false for modules inside the symbol.
bool BorderModule(int r, int k, int rows, int cols, bool& dark) {
  if (k == 0 || r == rows - 1) return dark = true, true;
  if (r == 0) return dark = (k % 2 == 0), true;
  if (k == cols - 1) return dark = ((rows - 1 - r) % 2 == 0), true;
  return false;
}

// Share of border modules that match the finder and timing pattern for a candidate size.
double BorderMatch(const std::vector<float>& v, int rows, int cols) {
  float t, d, l;
  TwoMeans(v, t, d, l);
  int n = 0, ok = 0;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      bool dark;
      if (!BorderModule(r, k, rows, cols, dark)) continue;
      ++n;
      ok += ((v[size_t(r) * size_t(cols) + size_t(k)] < t) == dark);
    }
  return n ? double(ok) / n : 0.0;
}

// Finds the symbol size whose finder and timing pattern fit the outline best. img holds the
// symbol dark on light. Returns false when no size fits well.
bool MeasureSize(const cv::Mat& img, const std::vector<cv::Point2f>& c, int& rows, int& cols) {
  const double top = cv::norm(c[1] - c[0]), left = cv::norm(c[3] - c[0]);
  if (top < 4 || left < 4) return false;
  const double aspect = top / left;
  double best = 0;
  for (const auto& s : kSizes) {
    const double a = double(s[1]) / s[0];
    if (aspect / a > 1.3 || a / aspect > 1.3) continue;
    if (top / s[1] < 1.0) continue;  // below one pixel per module the grid cannot be seen
    const double m = BorderMatch(SampleGrid(img, c, s[0], s[1]), s[0], s[1]);
    if (m > best) best = m, rows = s[0], cols = s[1];
  }
  return best >= 0.85;
}

// Overall grade 0..4 (F..A) of a read symbol, our own measure in the spirit of print quality
// grading. The module grid is sampled at every module centre of the image (dark code on light
// ground) and the samples are split into dark and light by 2-means:
//  - symbol contrast SC = (mean light - mean dark) / 255: A >= 0.70, B >= 0.55, C >= 0.40,
//    D >= 0.20, else F;
//  - module quality: the share of modules whose sample lies at least a quarter of the
//    contrast away from the threshold (modules that read unambiguously): A >= 0.98,
//    B >= 0.94, C >= 0.88, D >= 0.80, else F;
//  - fixed pattern: the share of finder and timing modules in their printed state:
//    A 1.0, B >= 0.97, C >= 0.93, D >= 0.88, else F.
// The overall grade is the lowest of the three.
int GradeSymbol(const cv::Mat& img, const std::vector<cv::Point2f>& c, int rows, int cols) {
  if (rows <= 0 || cols <= 0 || c.size() != 4) return 0;
  const std::vector<float> v = SampleGrid(img, c, rows, cols);
  float t, dark, light;
  TwoMeans(v, t, dark, light);
  const double sc = std::max(0.f, light - dark) / 255.0;
  const float half = (light - dark) / 2;
  int good = 0;
  for (float x : v) good += (half > 0 && std::abs(x - t) >= half * 0.5f);
  const double mq = double(good) / double(v.size());
  const double fp = BorderMatch(v, rows, cols);
  auto grade = [](double x, double a, double b, double cc, double d) {
    return x >= a ? 4 : x >= b ? 3 : x >= cc ? 2 : x >= d ? 1 : 0;
  };
  const int g1 = grade(sc, 0.70, 0.55, 0.40, 0.20);
  const int g2 = grade(mq, 0.98, 0.94, 0.88, 0.80);
  const int g3 = grade(fp, 0.9999, 0.97, 0.93, 0.88);
  return std::min({g1, g2, g3});
}

// libdmtx corrects as many errors as a symbol's check codewords allow and, on a small
// symbol under printed text, now and then corrects a grid laid over text and modules into a
// text never printed. Its read stands only when our own decoder, sampling the grid of the
// same size at the corners libdmtx found (refined, in either polarity), reads the same text
// with check symbols to spare.
bool ConfirmedByOwnDecoder(const cv::Mat& work, const Read& r) {
  if (r.rows <= 0 || r.cols <= 0 || r.corners.size() != 4) return false;
  ZvDmOwnOptions o;
  o.rows = r.rows;
  o.cols = r.cols;
  o.minSpare = 2;
  cv::Mat inverted;
  cv::bitwise_not(work, inverted);
  for (const cv::Mat* img : std::array<const cv::Mat*, 2>{&work, &inverted}) {
    ZvDmOwnRead own;
    if (ZvDmReadAt(*img, r.corners, o, own) && own.text == r.text) return true;
  }
  return false;
}

}  // namespace

cv::Size CProBarcodeMatrix::SizeOfCode(int code) {
  if (code < 1 || code > int(kSizes.size())) return cv::Size(0, 0);
  return cv::Size(kSizes[size_t(code - 1)][1], kSizes[size_t(code - 1)][0]);
}

std::unique_ptr<CProBarcode> CProBarcodeMatrix::MakeWorker() const {
  auto w = std::make_unique<CProBarcodeMatrix>();
  w->m_sizeCode = m_sizeCode;
  w->m_autoSize = m_autoSize;
  w->m_gradeEnabled = m_gradeEnabled;
  w->m_skipFirstZxing = m_quickTried && m_quickZxingDone;
  return w;
}

void CProBarcodeMatrix::TakeResults(const CProBarcode& worker, cv::Point offset) {
  CProBarcode::TakeResults(worker, offset);
  const auto& w = static_cast<const CProBarcodeMatrix&>(worker);
  m_grade = w.m_grade;
  m_rows = w.m_rows;
  m_cols = w.m_cols;
  m_decoder = w.m_decoder;
}

bool CProBarcodeMatrix::Decode(const CProImage& image) {
  m_grade = 0;
  m_rows = m_cols = 0;
  m_decoder = 0;
  cv::Point offset;
  const cv::Mat region = BeginExecute(image, offset);
  if (region.empty()) return false;

  const bool fixed = m_threshType == PRO_THRESH_FIXED;
  const cv::Mat work = fixed ? FixedBinarised(region) : region;
  const cv::Size wanted = m_autoSize ? cv::Size(0, 0) : SizeOfCode(m_sizeCode);
  const bool anySize = wanted.area() == 0;

  Read read;
  bool found = false;
  bool inverted = false;
  cv::Mat flipped;  // the work image inverted, made once when needed
  auto view = [&](bool invert) -> const cv::Mat& {
    if (!invert) return work;
    if (flipped.empty()) cv::bitwise_not(work, flipped);
    return flipped;
  };
  const std::vector<bool> polarities = Polarities(region);

  // ZXing-cpp on one view of the region; scale: the view's pixels per region pixel.
  auto tryZxing = [&](const cv::Mat& img, bool inv, double scale) {
    Read r;
    if (!ReadZxing(img, fixed, r)) return false;
    for (cv::Point2f& p : r.corners) p *= float(1.0 / scale);
    // The size is measured from the finder and timing pattern; it is needed to honour a
    // fixed size setting and to grade the symbol.
    int rows = 0, cols = 0;
    const bool measured = (!anySize || m_gradeEnabled) && MeasureSize(view(inv), r.corners, rows, cols);
    if (!anySize && (!measured || rows != wanted.height || cols != wanted.width)) return false;
    r.rows = measured ? rows : 0;
    r.cols = measured ? cols : 0;
    read = r;
    found = true;
    inverted = inv;
    m_decoder = 1;
    return true;
  };
  if (m_quickOnly) m_quickZxingDone = false;
  for (bool inv : polarities) {
    if (found || (TimedOut() && inv != polarities.front())) break;
    if (m_quickOnly && inv != polarities.front()) return false;  // the first polarity only
    // A worker after a quick step that read nothing: that pass would fail again.
    if (m_skipFirstZxing && inv == polarities.front()) continue;
    tryZxing(view(inv), inv, 1.0);
  }
  if (!found && m_quickOnly) {
    m_quickZxingDone = true;
    return false;
  }
  // Our own reader: it finds symbols whose edges are broken by blur, noise or printed text,
  // samples each module over its centre area and corrects unsure codewords as erasures.
  // Its outline search filters the whole region several times; beyond about a megapixel
  // that alone outlasts a line's time-out (and an abandoned search would go on loading the
  // machine), so larger regions are left to the libraries.
  if (!found && !TimedOut() && region.total() <= kOwnReaderPixels) {
    ZvDmOwnOptions oo;
    oo.polarities = polarities;
    oo.rows = wanted.height;
    oo.cols = wanted.width;
    oo.timedOut = [this] { return TimedOut(); };
    ZvDmOwnRead own;
    if (ZvDmReadOwn(work, oo, own)) {
      read.text = own.text;
      read.corners = own.corners;
      read.rows = own.rows;
      read.cols = own.cols;
      found = true;
      inverted = own.lightOnDark;
      m_decoder = 3;
    }
  }
  // Small modules: ZXing-cpp's detector finds the symbol's edges better at twice the size.
  // After our own reader, which reads most of what this pass reads and more, at less cost
  // than drawing the region twice over and binarising four times its pixels in both
  // polarities.
  if (!found && !fixed && region.total() <= 400u * 400u) {
    cv::Mat big;
    for (bool inv : polarities) {
      if (found || TimedOut()) break;
      cv::resize(view(inv), big, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
      tryZxing(big, inv, 2.0);
    }
  }
  // The smallest symbol is 8 modules high; libdmtx must not see a smaller region (its scan
  // grid asserts on one).
  if (!found && std::min(region.rows, region.cols) >= 8) {
    int sizeIdx = DmtxSymbolShapeAuto;
    if (!anySize) sizeIdx = m_sizeCode - 1;
    // libdmtx follows edges of either polarity, so one pass serves both.
    Read r;
    // The grey levels as they are first; a pale symbol that libdmtx cannot find in its share
    // of the time is often found at once after stretching the contrast.
    bool got = !TimedOut() && ReadDmtx(work, false, std::max<long>(1, RemainingMs() * 6 / 10), sizeIdx, r);
    if (!got && !TimedOut()) {
      if (!fixed && region.total() <= 250u * 250u) {
        // A small region is drawn at twice the size first: libdmtx's edge following loses
        // modules of two or three pixels under blur.
        cv::Mat big;
        cv::resize(work, big, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
        cv::GaussianBlur(big, big, cv::Size(0, 0), 1.0);
        got = ReadDmtx(big, true, std::max<long>(1, RemainingMs() * 7 / 10), sizeIdx, r);
        if (got)
          for (cv::Point2f& p : r.corners) p *= 0.5f;
      }
      if (!got && !TimedOut()) {
        cv::Mat smooth;
        cv::GaussianBlur(work, smooth, cv::Size(0, 0), 0.6);
        got = ReadDmtx(smooth, true, RemainingMs(), sizeIdx, r);
      }
    }
    if (got && !ConfirmedByOwnDecoder(work, r)) got = false;
    if (got) {
      read = r;
      found = true;
      m_decoder = 2;
      // Which polarity was read: the L finder (left column) is darker than the ground.
      inverted = false;
      if (m_gradeEnabled || !m_autoLightDark) {
        const std::vector<float> v = SampleGrid(work, r.corners, r.rows, r.cols);
        double finder = 0, all = 0;
        for (int i = 0; i < r.rows; ++i) finder += v[size_t(i) * size_t(r.cols)];
        for (float x : v) all += x;
        inverted = finder / r.rows > all / double(v.size());
      }
      // A fixed polarity setting is honoured: a symbol of the other polarity is not read.
      if (!m_autoLightDark && inverted != m_lightCode) found = false;
    }
  }
  if (!found) return false;

  m_rows = read.rows;
  m_cols = read.cols;
  if (m_gradeEnabled) {
    // Grade on the camera's grey values (not a fixed-threshold copy), dark code on light.
    cv::Mat g;
    if (inverted) cv::bitwise_not(region, g);
    m_grade = GradeSymbol(inverted ? g : region, read.corners, read.rows, read.cols);
  }
  std::vector<cv::Point2f> pts = read.corners;
  for (cv::Point2f& p : pts) p += cv::Point2f(offset);
  SetResult(read.text, pts);
  return true;
}

#include "SymbolRenderer.h"

#include <zint.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace zvtest {

namespace {

struct ZintDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintPtr = std::unique_ptr<zint_symbol, ZintDeleter>;

// Encodes into a one-pixel-per-module mask (255 = dark module).
bool Encode(const SymbolRenderOptions& o, int option2, cv::Mat& mask, RenderedSymbol& out) {
  ZintPtr z(ZBarcode_Create());
  if (!z) {
    out.error = "libzint: out of memory";
    return false;
  }
  z->symbology = o.symbology;
  z->scale = 0.5f;  // one pixel per module in the raster
  z->show_hrt = 0;
  z->output_options = OUT_BUFFER_INTERMEDIATE;
  if (o.option1 >= 0) z->option_1 = o.option1;
  z->option_2 = option2;
  z->option_3 = o.option3;
  const int rc = ZBarcode_Encode_and_Buffer(
      z.get(), reinterpret_cast<const unsigned char*>(o.text.data()), int(o.text.size()), 0);
  if (rc >= ZINT_ERROR) {
    out.error = z->errtxt;
    return false;
  }
  mask = cv::Mat(z->bitmap_height, z->bitmap_width, CV_8UC1);
  for (int y = 0; y < z->bitmap_height; ++y)
    for (int x = 0; x < z->bitmap_width; ++x)
      mask.at<uchar>(y, x) = z->bitmap[y * z->bitmap_width + x] == '0' ? 0 : 255;
  out.rows = z->rows;
  out.columns = z->width;
  out.humanText = reinterpret_cast<const char*>(z->text);
  return true;
}

// A line of text drawn in ink into the supersampled symbol (k pixels a module, margin pixels
// of quiet zone around it) as o places it: drawn upright on a canvas of its own, then turned
// and moved so that the middle of the line (crossing) or the top of its strokes (touching)
// lands where asked.
void DrawPlacedText(const SymbolRenderOptions& o, int margin, int k, cv::Mat& big) {
  const int face = o.overprintFont;
  int unused = 0;
  const double capAtOne = cv::getTextSize("H", face, 1.0, 1, &unused).height;
  const double capPx = o.overprintHeight * k;
  const double fontScale = capPx / std::max(1.0, capAtOne);
  const int thick = std::max(1, int(std::lround(capPx / 7.0 * o.overprintWeight)));
  int baseline = 0;
  const cv::Size ts = cv::getTextSize(o.overprintText, face, fontScale, thick, &baseline);
  const int pad = thick + 2;
  cv::Mat canvas(ts.height + baseline + 2 * pad, ts.width + 2 * pad, CV_8UC1, cv::Scalar(0));
  cv::putText(canvas, o.overprintText, cv::Point(pad, pad + ts.height), face, fontScale, cv::Scalar(255), thick,
              cv::LINE_AA);
  const double w = big.cols - 2.0 * margin, h = big.rows - 2.0 * margin;
  const cv::Point2d centre(big.cols / 2.0, big.rows / 2.0);
  cv::Point2d anchor(canvas.cols / 2.0, pad + ts.height / 2.0), to;
  double angle = 0;  // counter-clockwise on screen
  if (o.overprint == 1) {
    angle = o.overprintAngleDeg;
    to = centre + cv::Point2d(o.overprintAlong * w, o.overprintShift * h);
  } else {
    anchor.y = pad;  // the top of the caps' strokes
    const double reach = o.overprintReach * k;
    switch (o.overprintSide & 3) {
      case 0: angle = 0, to = {centre.x + o.overprintAlong * w, margin + h - reach}; break;
      case 1: angle = 90, to = {margin + w - reach, centre.y - o.overprintAlong * h}; break;
      case 2: angle = 180, to = {centre.x - o.overprintAlong * w, margin + reach}; break;
      default: angle = -90, to = {margin + reach, centre.y + o.overprintAlong * h}; break;
    }
  }
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(anchor), angle, 1.0);
  m.at<double>(0, 2) += to.x - anchor.x;
  m.at<double>(1, 2) += to.y - anchor.y;
  cv::Mat placed;
  cv::warpAffine(canvas, placed, m, big.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::max(big, placed, big);
}

}  // namespace

bool RenderSymbol(const SymbolRenderOptions& o, RenderedSymbol& out) {
  out = RenderedSymbol();
  cv::Mat mask;
  if (o.symbology == BARCODE_DATAMATRIX && o.dmRectangle) {
    // Sizes 25..30 are the six rectangular ones (8x18 up to 16x48): take the first that fits.
    bool done = false;
    for (int size = 25; size <= 30 && !done; ++size) done = Encode(o, size, mask, out);
    if (!done) return false;
  } else if (!Encode(o, o.option2, mask, out)) {
    return false;
  }

  // Supersample the module mask so that edges stay sharp after rotation and scaling.
  const int k = 8;
  const int q = o.quietModules;
  cv::Mat big;
  cv::resize(mask, big, cv::Size(), k, k, cv::INTER_NEAREST);
  cv::copyMakeBorder(big, big, q * k, q * k, q * k, q * k, cv::BORDER_CONSTANT, cv::Scalar(0));
  const bool placedText = o.overprintFont != cv::FONT_HERSHEY_SIMPLEX || o.overprintWeight != 1.0 ||
                          o.overprintAngleDeg != 0.0 || o.overprintShift != 0.0 || o.overprintAlong != 0.0 ||
                          o.overprintSide != 0 || o.overprintReach != 0.0;
  if ((o.overprint == 1 || o.overprint == 2) && placedText) {
    DrawPlacedText(o, q * k, k, big);
  } else if (o.overprint == 1 || o.overprint == 2) {
    // A line of text in the symbol's own frame: through the middle rows, or just below the
    // bottom edge so that its caps touch the symbol.
    const double capPx = o.overprintHeight * k;
    const double fontScale = capPx / 22.0;  // Hershey simplex caps are about 22 units high
    const int thick = std::max(1, int(std::lround(capPx / 7.0)));
    int baseline = 0;
    const cv::Size ts = cv::getTextSize(o.overprintText, cv::FONT_HERSHEY_SIMPLEX, fontScale, thick, &baseline);
    const int x = q * k + std::max(0, (big.cols - 2 * q * k - ts.width) / 2) - ts.width / 4;
    const int y = o.overprint == 1 ? big.rows / 2 + ts.height / 2 : big.rows - q * k + ts.height + thick / 2 + 1;
    cv::putText(big, o.overprintText, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(255), thick,
                cv::LINE_AA);
  }

  const double a = o.angleDeg * CV_PI / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  double module = o.moduleSize;
  {
    // A symbol too large for the frame at this module size is drawn smaller, so that it and
    // its quiet zone always fit.
    const double w = double(big.cols) / k, h = double(big.rows) / k * o.heightScale;
    const double ew = std::abs(ca) * w + std::abs(sa) * h, eh = std::abs(sa) * w + std::abs(ca) * h;
    const double fit = std::min((o.frameWidth - 4) / ew, (o.frameHeight - 4) / eh);
    module = std::min(module, fit);
  }
  out.moduleSize = module;
  const double sx = module / k;
  const double sy = module * o.heightScale / k;
  // Source point p maps to centre + R * S * (p - symbolCentre); y points down, so a
  // counter-clockwise turn on screen is a negative angle in image coordinates.
  const cv::Point2d sc(big.cols / 2.0, big.rows / 2.0);
  auto map = [&](double x, double y, cv::Point2d c) {
    const double dx = (x - sc.x) * sx, dy = (y - sc.y) * sy;
    return cv::Point2d(c.x + ca * dx + sa * dy, c.y - sa * dx + ca * dy);
  };
  // Keep the whole symbol with its quiet zone inside the frame.
  cv::Point2d c(o.centre.x, o.centre.y);
  {
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (cv::Point2d p : {map(0, 0, {0, 0}), map(big.cols, 0, {0, 0}), map(big.cols, big.rows, {0, 0}),
                          map(0, big.rows, {0, 0})}) {
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
    c.x = std::clamp(c.x, -minx + 1, o.frameWidth - 1 - maxx);
    c.y = std::clamp(c.y, -miny + 1, o.frameHeight - 1 - maxy);
  }
  cv::Mat m = (cv::Mat_<double>(2, 3) << ca * sx, sa * sy, 0, -sa * sx, ca * sy, 0);
  const cv::Point2d t = map(0, 0, c);
  m.at<double>(0, 2) = t.x;
  m.at<double>(1, 2) = t.y;

  cv::Mat cover;  // 0..255 share of ink per frame pixel
  cv::warpAffine(big, cover, m, cv::Size(o.frameWidth, o.frameHeight), cv::INTER_AREA,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<cv::Point2f> perspectiveFrom, perspectiveTo;
  if (o.perspective > 0) {
    // Each corner of the symbol's bounding square moves by up to the given share of its size.
    cv::RNG rng(o.seed * 40503u + 3);
    const double ext = std::max(big.cols, big.rows) * module / k / 2;
    const cv::Point2f cc(float(c.x), float(c.y));
    for (cv::Point2f d : {cv::Point2f(-1, -1), cv::Point2f(1, -1), cv::Point2f(1, 1), cv::Point2f(-1, 1)}) {
      const cv::Point2f p = cc + d * float(ext);
      perspectiveFrom.push_back(p);
      perspectiveTo.push_back(p + cv::Point2f(float(rng.uniform(-1.0, 1.0) * o.perspective * ext),
                                              float(rng.uniform(-1.0, 1.0) * o.perspective * ext)));
    }
    const cv::Mat h = cv::getPerspectiveTransform(perspectiveFrom, perspectiveTo);
    cv::warpPerspective(cover, cover, h, cover.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  }
  if (module < k) {
    // Downscaling by warpAffine samples; smooth a little so that coverage is area-like.
    cv::GaussianBlur(cover, cover, cv::Size(0, 0), 0.35);
  }

  const int paper = o.lightOnDark ? o.ink : o.paper;
  const int ink = o.lightOnDark ? o.paper : o.ink;
  cv::Mat f;
  cover.convertTo(f, CV_32F, (ink - paper) / 255.0, paper);
  if (o.unevenLight > 0) {
    // Light falling off from one side of the frame to the other (a lamp to one side).
    cv::RNG rng(o.seed * 69069u + 11);
    const double a = rng.uniform(0.0, 2 * CV_PI);
    const double dx = std::cos(a), dy = std::sin(a);
    const double span = std::abs(dx) * f.cols + std::abs(dy) * f.rows;
    for (int y = 0; y < f.rows; ++y) {
      float* row = f.ptr<float>(y);
      for (int x = 0; x < f.cols; ++x) {
        const double t = ((x - f.cols / 2.0) * dx + (y - f.rows / 2.0) * dy) / span + 0.5;  // 0..1
        row[x] *= float(1.0 - o.unevenLight * t);
      }
    }
  }
  if (o.blurSigma > 0) cv::GaussianBlur(f, f, cv::Size(0, 0), o.blurSigma);
  if (o.noiseSigma > 0) {
    cv::Mat n(f.size(), CV_32F);
    cv::RNG rng(o.seed * 2654435761u + 17);
    rng.fill(n, cv::RNG::NORMAL, 0.0, o.noiseSigma);
    f += n;
  }
  f.convertTo(out.frame, CV_8U);

  const double x0 = q * k, y0 = q * k, x1 = big.cols - q * k, y1 = big.rows - q * k;
  for (cv::Point2d p : {map(x0, y0, c), map(x1, y0, c), map(x1, y1, c), map(x0, y1, c)})
    out.corners.emplace_back(float(p.x), float(p.y));
  if (!perspectiveFrom.empty())
    cv::perspectiveTransform(out.corners, out.corners, cv::getPerspectiveTransform(perspectiveFrom, perspectiveTo));
  if (o.bareLeft > 0) {
    // From a module outside the left edge to the share of the way across, top to bottom
    // (a module beyond both), in the symbol's own directions.
    const cv::Point2f& tl = out.corners[0];
    const cv::Point2f& tr = out.corners[1];
    const cv::Point2f& br = out.corners[2];
    const cv::Point2f& bl = out.corners[3];
    const cv::Point2f across = (tr - tl) * float(1.0 / std::max(1.0, cv::norm(tr - tl)));
    const cv::Point2f down = (bl - tl) * float(1.0 / std::max(1.0, cv::norm(bl - tl)));
    const float m = float(module);
    const float share = float(std::min(1.0, o.bareLeft));
    const std::vector<cv::Point> bare = {
        cv::Point(tl - across * m - down * m), cv::Point(tl + (tr - tl) * share - down * m),
        cv::Point(bl + (br - bl) * share + down * m), cv::Point(bl - across * m + down * m)};
    cv::fillConvexPoly(out.frame, bare, cv::Scalar(paper));
  }
  cv::Rect2f box = cv::boundingRect(out.corners);
  const float gx = box.width * float(o.searchMargin) + float(module) * 3;
  const float gy = box.height * float(o.searchMargin) + float(module) * 3;
  cv::Rect r(cvFloor(box.x - gx), cvFloor(box.y - gy), cvCeil(box.width + 2 * gx),
             cvCeil(box.height + 2 * gy));
  out.searchRect = r & cv::Rect(0, 0, o.frameWidth, o.frameHeight);
  return true;
}

std::vector<SymbolVariation> MakeVariations(int count, unsigned seed, bool clean, double minModule,
                                            double maxModule) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> module(minModule, maxModule);
  std::uniform_real_distribution<double> angle(0.0, 360.0);
  std::uniform_int_distribution<int> paper(150, 235);
  std::uniform_real_distribution<double> contrast(0.25, 0.85);
  std::uniform_real_distribution<double> blur(0.0, 1.2);
  std::uniform_real_distribution<double> noise(0.0, 8.0);
  std::vector<SymbolVariation> v;
  for (int i = 0; i < count; ++i) {
    SymbolVariation s{};
    s.moduleSize = module(gen);
    s.angleDeg = angle(gen);
    if (clean) {
      s.paper = 220;
      s.ink = 30;
      s.blurSigma = 0.0;
      s.noiseSigma = 0.0;
      s.lightOnDark = false;
    } else {
      s.paper = paper(gen);
      s.ink = int(std::lround(s.paper * (1.0 - contrast(gen))));
      s.blurSigma = blur(gen);
      s.noiseSigma = noise(gen);
      s.lightOnDark = (i % 4) == 3;
    }
    v.push_back(s);
  }
  return v;
}

void ApplyVariation(const SymbolVariation& v, SymbolRenderOptions& o) {
  o.moduleSize = v.moduleSize;
  o.angleDeg = v.angleDeg;
  o.paper = v.paper;
  o.ink = v.ink;
  o.blurSigma = v.blurSigma;
  o.noiseSigma = v.noiseSigma;
  o.lightOnDark = v.lightOnDark;
}

void ApplyVariation(const HardVariation& v, SymbolRenderOptions& o) {
  ApplyVariation(static_cast<const SymbolVariation&>(v), o);
  o.perspective = v.perspective;
  o.unevenLight = v.unevenLight;
  o.overprint = v.overprint;
}

std::vector<HardVariation> MakeHardVariations(int count, unsigned seed, double minModule, double maxModule,
                                              double minBlur, double maxBlur) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> module(minModule, maxModule);
  std::uniform_real_distribution<double> angle(0.0, 360.0);
  std::uniform_int_distribution<int> paper(150, 235);
  std::uniform_real_distribution<double> contrast(0.25, 0.85);
  std::uniform_real_distribution<double> blur(minBlur, maxBlur);
  std::uniform_real_distribution<double> noise(0.0, 10.0);
  std::uniform_real_distribution<double> persp(0.0, 0.08);
  std::uniform_real_distribution<double> light(0.0, 0.35);
  std::vector<HardVariation> v;
  for (int i = 0; i < count; ++i) {
    HardVariation s{};
    s.moduleSize = module(gen);
    s.angleDeg = angle(gen);
    s.paper = paper(gen);
    s.ink = int(std::lround(s.paper * (1.0 - contrast(gen))));
    s.blurSigma = blur(gen);
    s.noiseSigma = noise(gen);
    s.lightOnDark = (i % 4) == 3;
    s.perspective = persp(gen);
    s.unevenLight = light(gen);
    s.overprint = i % 5 == 1 ? 1 : i % 5 == 3 ? 2 : 0;
    v.push_back(s);
  }
  return v;
}

}  // namespace zvtest

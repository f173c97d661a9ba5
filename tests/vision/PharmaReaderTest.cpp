// Pharmacode read from the grey levels: two-track symbols whose bars blur together in
// every binarisation, the rules that keep such reads from returning a wrong value (bars
// in one track only, a bar in the quiet zone, blur heavy enough to hide every other
// bar), one-track symbols of low contrast, and the bar edges measured on a column profile.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>
#include <map>
#include <random>

#include "PostalRender.h"
#include "SymbolRenderer.h"
#include "vision/OwnLinearDecoders.h"
#include "vision/PharmaReader.h"

using zvtest::EncodedSymbol;
using zvtest::FrameOptions;

namespace {

EncodedSymbol Encode(int zint, const std::string& data) {
  EncodedSymbol s;
  std::string err;
  EXPECT_TRUE(zvtest::EncodeSymbol(zint, data, s, &err)) << err;
  return s;
}

struct Print {
  double modulePx, blur, noise, angle;
  bool lightBars;
  int dark = 60, light = 200;
};

cv::Mat Frame(const EncodedSymbol& sym, const Print& p, unsigned seed = 3) {
  FrameOptions o;
  o.modulePx = p.modulePx;
  o.blurSigma = p.blur;
  o.noiseSigma = p.noise;
  o.angleDeg = p.angle;
  o.lightBars = p.lightBars;
  o.dark = p.dark;
  o.light = p.light;
  o.seed = seed;
  return zvtest::RenderFrame(sym, o);
}

// The search region of a tool set up around the symbol in the middle of the frame.
cv::Mat Region(const cv::Mat& frame) { return frame(cv::Rect(180, 130, 280, 220)); }

}  // namespace

// Two-pixel modules blurred by up to a pixel: a full bar and the half bar beside it join
// in every binarisation, and the bars are read from the grey levels. Every print reads
// the exact value.
TEST(PharmaReader, TwoTrackBlurredTwoPixelModulesRead) {
  const std::vector<std::string> values = {"10903330", "64570079", "1234567", "29565255"};
  const std::vector<Print> prints = {
      {2.0, 0.9, 4, 0, false},   {2.1, 1.0, 6, -12, false}, {2.3, 0.8, 8, 33, false},
      {2.2, 1.0, 5, -48, true},  {2.5, 0.9, 10, 7, true},   {2.0, 0.7, 3, 55, false},
  };
  for (const std::string& v : values) {
    const EncodedSymbol sym = Encode(BARCODE_PHARMA_TWO, v);
    for (size_t i = 0; i < prints.size(); ++i) {
      SCOPED_TRACE(v + " print " + std::to_string(i));
      ZvLinearRead r;
      ASSERT_TRUE(DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, Frame(sym, prints[i]), true, false, r));
      EXPECT_EQ(r.text, v);
      EXPECT_FALSE(r.checkOk);
    }
  }
}

// Blur past what the reader can separate (up to 1.6 pixels on modules of two): neighbours
// in one track merge and a chain of every other bar can look like a symbol of its own.
// A print reads its own value or nothing.
TEST(PharmaReader, TwoTrackHeavyBlurNeverReadsAnotherValue) {
  const std::vector<std::string> values = {"14310635", "22222222", "100", "43046721", "5000000"};
  int reads = 0, frames = 0;
  for (const std::string& v : values) {
    const EncodedSymbol sym = Encode(BARCODE_PHARMA_TWO, v);
    for (const double blur : {0.9, 1.2, 1.6}) {
      for (const double angle : {0.0, 45.0, -30.0}) {
        ZvLinearRead r;
        const Print p{1.9, blur, 3, angle, false};
        ++frames;
        if (!DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, Frame(sym, p), true, false, r)) continue;
        ++reads;
        EXPECT_EQ(r.text, v) << "blur " << blur << " angle " << angle;
      }
    }
  }
  // Not a figure to reach, only proof that the sweep reads at all.
  EXPECT_GT(reads, frames / 3);
}

// Full and half bars cannot be told apart when the bars all stand in one track or all
// span both: such symbols are not read (upper only 80, lower only 40, full only 120),
// blurred or not.
TEST(PharmaReader, TwoTrackBarsOfOneKindAreNotRead) {
  for (const char* v : {"80", "40", "120", "3280", "9840"}) {
    const EncodedSymbol sym = Encode(BARCODE_PHARMA_TWO, v);
    for (const double blur : {0.0, 0.9}) {
      ZvLinearRead r;
      EXPECT_FALSE(DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, Frame(sym, {2.2, blur, 3, 0, false}), true,
                                   false, r))
          << v << " blur " << blur << " read " << r.text;
    }
  }
}

// A half bar printed three modules beyond the last bar (off the symbol's pitch) stands in
// its quiet zone: the bars could be a piece of a longer symbol, so nothing is read. The
// same symbol without it reads.
TEST(PharmaReader, TwoTrackMarkInTheQuietZoneIsNotRead) {
  const std::string v = "29565255";
  for (const bool mark : {false, true}) {
    EncodedSymbol sym = Encode(BARCODE_PHARMA_TWO, v);
    ASSERT_EQ(sym.rows.size(), 2u);
    if (mark) {
      for (auto& row : sym.rows) row.resize(size_t(sym.width + 5), false);
      sym.rows.front()[size_t(sym.width + 3)] = true;
      sym.width += 5;
    }
    for (const double blur : {0.5, 0.9}) {
      SCOPED_TRACE(std::string(mark ? "mark" : "clean") + " blur " + std::to_string(blur));
      ZvLinearRead r;
      const bool ok = DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, Frame(sym, {2.2, blur, 3, -8, false}), true,
                                      false, r);
      if (mark) {
        EXPECT_FALSE(ok) << "read " << r.text;
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.text, v);
      }
    }
  }
}

// One-track Pharmacode whose bars differ from the paper by only 30 grey levels (a
// quarter of a light paper) reads, confirmed by the bars' edges on the grey levels of
// two bands of rows.
TEST(PharmaReader, FaintOneTrackReads) {
  for (const char* v : {"1234", "131070", "90680", "3"}) {
    const EncodedSymbol sym = Encode(BARCODE_PHARMA, v);
    for (const Print& p : {Print{2.5, 0.6, 2, -10, false, 170, 200}, Print{3.0, 0.8, 3, 30, true, 150, 182}}) {
      SCOPED_TRACE(std::string(v) + " angle " + std::to_string(p.angle));
      ZvLinearRead r;
      ASSERT_TRUE(DecodeOwnLinear(ZvOwnSymbology::PharmaStandard, Frame(sym, p), true, false, r));
      EXPECT_EQ(r.text, v);
    }
  }
}

// Bars of 2 and 6 pixels (narrow and wide) blurred by a pixel: the edges lie at half the
// wide bar's contrast, where the narrow bar keeps its width (half of its own, lower
// contrast would widen it). Bars that blur into one at that level are refused.
TEST(PharmaReader, MeasureBarsFindsEdgesAtHalfTheFullContrast) {
  struct Case {
    std::vector<cv::Vec2f> bars;  // true edges, pixel units (left edge, right edge)
    double blur;
    bool measurable;
  } cases[] = {
      {{{40, 42}, {48, 54}, {60, 62}, {68, 74}}, 1.0, true},
      {{{40, 46}, {52, 54}, {60, 62}}, 0.7, true},
      {{{40, 42}, {43, 45}, {51, 57}}, 1.2, false},  // a space of one pixel
  };
  for (const Case& c : cases) {
    for (const bool darkBars : {true, false}) {
      SCOPED_TRACE(std::to_string(c.bars.size()) + " bars, dark " + std::to_string(darkBars));
      // Drawn at 8 times the size and reduced, so that the edges are exact.
      cv::Mat big(40 * 8, 120 * 8, CV_8UC1, cv::Scalar(darkBars ? 200 : 60));
      for (const cv::Vec2f& b : c.bars)
        cv::rectangle(big, cv::Rect(int(b[0] * 8), 10 * 8, int((b[1] - b[0]) * 8), 20 * 8),
                      cv::Scalar(darkBars ? 60 : 200), cv::FILLED);
      cv::Mat img;
      cv::resize(big, img, cv::Size(120, 40), 0, 0, cv::INTER_AREA);
      cv::GaussianBlur(img, img, cv::Size(0, 0), c.blur);
      std::vector<cv::Vec2f> approx;
      for (const cv::Vec2f& b : c.bars) approx.emplace_back(b[0] - 0.5f, b[1] + 0.5f);
      std::vector<ZvPharma::MeasuredBar> m;
      const bool ok = ZvPharma::MeasureBars(img, darkBars, 14, 26, approx, m);
      ASSERT_EQ(ok, c.measurable);
      if (!ok) continue;
      ASSERT_EQ(m.size(), c.bars.size());
      for (size_t i = 0; i < m.size(); ++i) {
        // Pixel k covers [k, k+1): an edge at e lies at e - 0.5 in pixel centres.
        EXPECT_NEAR(m[i].x0, c.bars[i][0] - 0.5f, 0.35f) << "bar " << i;
        EXPECT_NEAR(m[i].x1, c.bars[i][1] - 0.5f, 0.35f) << "bar " << i;
      }
    }
  }
}

// A degraded print of the decode bench (modules of 1.93 pixels blurred so far that the
// bars in one track merge, at 45 degrees) on which the bars' profile shows only every
// other bar clearly: that chain passed every test of its own and read 2281. Each track
// must dip between two neighbours; the print reads its own value or nothing.
TEST(PharmaReader, TwoTrackChainOfEveryOtherBarIsRefused) {
  const unsigned shift = 1000003u;  // the bench's frames for ZV_BENCH_SEED=1
  const auto vars = zvtest::MakeVariations(120, unsigned(BARCODE_PHARMA_TWO) + shift, false, 1.8, 4.0);
  std::mt19937 g(unsigned(BARCODE_PHARMA_TWO * 31) + shift);
  std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
  zvtest::SymbolRenderOptions o;
  for (int n = 0; n <= 96; ++n) {
    o = zvtest::SymbolRenderOptions();
    o.symbology = BARCODE_PHARMA_TWO;
    o.text = std::to_string(4 + g() % 64570077);
    zvtest::ApplyVariation(vars[size_t(n)], o);
    o.heightScale = 1.0;
    o.angleDeg = std::fmod(vars[size_t(n)].angleDeg, 120.0) - 60.0;
    o.overprintHeight = 6.0;
    o.seed = unsigned(n + 7) + shift;
    const float y = cy(g), x = cx(g);
    o.centre = cv::Point2f(x, y);
  }
  ASSERT_EQ(o.text, "14310635");
  zvtest::RenderedSymbol r;
  ASSERT_TRUE(zvtest::RenderSymbol(o, r)) << r.error;
  ZvLinearRead read;
  if (DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, r.frame(r.searchRect), true, false, read)) {
    EXPECT_EQ(read.text, o.text);
  }
}

// Faint one-track prints with sensor noise (30 grey levels of contrast, noise up to 10):
// every binarisation leaves noise blobs in the quiet zones and splits or joins bars, and
// the bars are read from the column profiles of two bands of rows, which must agree.
TEST(PharmaReader, NoisyFaintOneTrackReadsFromTheGreyLevels) {
  const std::vector<Print> prints = {
      {2.1, 0.7, 8, -20, false, 150, 180}, {2.0, 0.6, 10, 44, true, 140, 170}, {2.4, 0.8, 9, 12, false, 170, 200}};
  for (const char* v : {"108805", "77286", "4520", "94701"}) {
    const EncodedSymbol sym = Encode(BARCODE_PHARMA, v);
    for (size_t i = 0; i < prints.size(); ++i) {
      SCOPED_TRACE(std::string(v) + " print " + std::to_string(i));
      ZvLinearRead r;
      ASSERT_TRUE(
          DecodeOwnLinear(ZvOwnSymbology::PharmaStandard, Region(Frame(sym, prints[i], unsigned(7 + i))), true, false, r));
      EXPECT_EQ(r.text, v);
    }
  }
}

// The same faint, noisy print with one narrow bar more, five modules beyond the last (two
// and a half spaces: not a bar of the symbol, but within its quiet zone): the symbol could
// be a piece of a longer one, and nothing is read.
TEST(PharmaReader, NoisyFaintOneTrackWithAMarkInTheQuietZoneIsNotRead) {
  const std::string v = "94701";
  for (const bool mark : {false, true}) {
    EncodedSymbol sym = Encode(BARCODE_PHARMA, v);
    if (mark) {
      for (auto& row : sym.rows) {
        row.resize(size_t(sym.width + 6), false);
        row[size_t(sym.width + 5)] = true;
      }
      sym.width += 6;
    }
    for (const Print& p : {Print{2.1, 0.7, 8, -20, false, 150, 180}, Print{2.4, 0.8, 9, 12, false, 170, 200}}) {
      SCOPED_TRACE(std::string(mark ? "mark" : "clean") + " angle " + std::to_string(p.angle));
      ZvLinearRead r;
      const bool ok = DecodeOwnLinear(ZvOwnSymbology::PharmaStandard, Region(Frame(sym, p)), true, false, r);
      if (mark) {
        EXPECT_FALSE(ok) << "read " << r.text;
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(r.text, v);
      }
    }
  }
}

// Faint two-track prints of the decode bench's hard frames (ZV_BENCH_SEED=7: frames 2, 27
// and 57, contrast down to a quarter of the paper, noise to 10): no binarisation shows
// bar-shaped blobs, and the grey-level reading starts from the band of the view's densest
// vertical edges.
TEST(PharmaReader, NoisyFaintTwoTrackReadsFromTheEdgeBand) {
  const unsigned shift = 7u * 1000003u;
  auto vars = zvtest::MakeHardVariations(120, unsigned(BARCODE_PHARMA_TWO + 977) + shift, 2.0, 2.5, 0.5, 1.0);
  std::mt19937 g(unsigned(BARCODE_PHARMA_TWO * 31 - 1) + shift);
  std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
  const std::map<int, std::string> wanted = {{2, "10321257"}, {27, "64154458"}, {57, "1130338"}};
  for (int n = 0; n <= 57; ++n) {
    zvtest::SymbolRenderOptions o;
    o.symbology = BARCODE_PHARMA_TWO;
    o.text = std::to_string(4 + g() % 64570077);
    vars[size_t(n)].overprint = vars[size_t(n)].overprint ? 2 : 0;
    zvtest::ApplyVariation(vars[size_t(n)], o);
    o.heightScale = 1.0;
    o.angleDeg = std::fmod(vars[size_t(n)].angleDeg, 120.0) - 60.0;
    o.overprintHeight = 6.0;
    o.seed = unsigned(n + 7) + shift;
    const float y = cy(g), x = cx(g);
    o.centre = cv::Point2f(x, y);
    const auto it = wanted.find(n);
    if (it == wanted.end()) continue;
    SCOPED_TRACE("frame " + std::to_string(n));
    ASSERT_EQ(o.text, it->second);
    zvtest::RenderedSymbol r;
    ASSERT_TRUE(zvtest::RenderSymbol(o, r)) << r.error;
    ZvLinearRead read;
    ASSERT_TRUE(DecodeOwnLinear(ZvOwnSymbology::PharmaComplementary, r.frame(r.searchRect), true, false, read));
    EXPECT_EQ(read.text, o.text);
  }
}

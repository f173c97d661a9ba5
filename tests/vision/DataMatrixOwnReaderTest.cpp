// Our own Data Matrix reader (locator, corner fit, area sampler, grid decoder) on rendered
// prints the libraries do not read: text crossing or touching the symbol, rough corners to
// start from, and regions without a symbol, which must give nothing.
#include <gtest/gtest.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <random>

#include "BarcodeTestUtil.h"
#include "vision/DataMatrixLocator.h"

using namespace zvtest;

namespace {

SymbolRenderOptions Print(const std::string& text, double module, double angle, bool rect = false) {
  SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = text;
  o.dmRectangle = rect;
  o.option3 = rect ? 0 : DM_SQUARE;
  o.moduleSize = module;
  o.angleDeg = angle;
  o.centre = {300, 250};
  return o;
}

bool ZxingReads(const cv::Mat& roi) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
  hints.setTryHarder(true);
  return ZXing::ReadBarcode({roi.data, roi.cols, roi.rows, ZXing::ImageFormat::Lum, int(roi.step)}, hints).isValid();
}

// Largest distance of the read corners from the drawn ones, in modules.
double CornerError(const ZvDmOwnRead& read, const RenderedSymbol& r) {
  double worst = 0;
  for (int i = 0; i < 4; ++i)
    worst = std::max(worst, cv::norm(read.corners[size_t(i)] + cv::Point2f(r.searchRect.tl()) - r.corners[size_t(i)]));
  return worst / r.moduleSize;
}

// Reads a print's search rectangle on its own, as a tool hands its pixels over (the filters
// then see no pixels beyond its edges), and checks the read: the text, the size, the
// polarity and the corners within a module of the drawn ones.
void ExpectReadAlone(const SymbolRenderOptions& o, const ZvDmOwnOptions& options = {}) {
  RenderedSymbol r;
  ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
  ZvDmOwnRead read;
  ASSERT_TRUE(ZvDmReadOwn(r.frame(r.searchRect).clone(), options, read));
  EXPECT_EQ(read.text, o.text);
  EXPECT_EQ(read.rows, r.rows);
  EXPECT_EQ(read.cols, r.columns);
  EXPECT_EQ(read.lightOnDark, o.lightOnDark);
  EXPECT_LT(CornerError(read, r), 1.0);
}

// A print by the name of what it shows.
struct NamedPrint {
  const char* name;
  SymbolRenderOptions o;
};
void ExpectEachReadAlone(const std::vector<NamedPrint>& prints) {
  for (const NamedPrint& p : prints) {
    SCOPED_TRACE(p.name);
    ExpectReadAlone(p.o);
  }
}

// Prints whose outline only a later outline of their blob fits (a line crossing the symbol
// bulges its sides): the first tilts the side fits, the second turns both the same way.
SymbolRenderOptions LineOverTheTopRows() {
  return {.text = "iBcfg/976kgaN9SVXBPuO", .option3 = DM_SQUARE, .moduleSize = 5.42, .angleDeg = 13.2,
         .centre = {398, 252}, .paper = 161, .ink = 31, .blurSigma = 0.06, .noiseSigma = 0.2, .seed = 5,
         .perspective = 0.067, .unevenLight = 0.2, .overprint = 1, .overprintText = "NO 60640028 FL  Y5KAORMM",
         .overprintHeight = 3.5, .overprintFont = cv::FONT_HERSHEY_COMPLEX, .overprintWeight = 0.95,
         .overprintAngleDeg = -3.7, .overprintShift = -0.26, .overprintAlong = -0.09};
}
SymbolRenderOptions LineBelowTheMiddle() {
  return {.text = "yII7TnWGoSW506M", .option3 = DM_SQUARE, .moduleSize = 3.5, .angleDeg = 54.9, .centre = {368, 239},
         .paper = 191, .ink = 35, .blurSigma = 0.84, .noiseSigma = 7.8, .seed = 389, .perspective = 0.055,
         .unevenLight = 0.25, .overprint = 1, .overprintText = "8602 SPRINGFIELD  Y79R", .overprintHeight = 3.94,
         .overprintFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC, .overprintWeight = 0.77,
         .overprintAngleDeg = 2.5, .overprintShift = 0.14, .overprintAlong = 0.0};
}

}  // namespace

// Prints with printed text over or against the symbol, blur, noise, uneven light and
// perspective: the own reader reads them (ZXing-cpp does not), with the corners on the
// symbol in printed order, and names the polarity it found.
TEST(DataMatrixOwnReader, ReadsOverprintedAndDegradedPrints) {
  struct Case {
    const char* name;
    std::string text;
    double module, angle;
    bool rect;
    int overprint;
    double blur, noise, perspective, light;
    int paper, ink;
    bool lightOnDark;
  } cases[] = {
      {"text crossing", "ZENTROVA-MAIL-LABEL-000123456", 4.5, 23, false, 1, 0.6, 4, 0.03, 0.1, 210, 60, false},
      {"text touching", "ZV-4711-0815-abc", 4.0, 131, false, 2, 0.8, 6, 0.05, 0.2, 200, 90, false},
      {"text touching, rectangular", "RECT-TOUCH-42", 4.5, 287, true, 2, 0.5, 3, 0.02, 0.0, 220, 70, false},
      {"pale, blurred, light on dark", "PALE/blur.0815", 3.5, 201, false, 0, 1.0, 5, 0.04, 0.25, 180, 120, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolRenderOptions o = Print(c.text, c.module, c.angle, c.rect);
    o.overprint = c.overprint;
    o.blurSigma = c.blur;
    o.noiseSigma = c.noise;
    o.perspective = c.perspective;
    o.unevenLight = c.light;
    o.paper = c.paper;
    o.ink = c.ink;
    o.lightOnDark = c.lightOnDark;
    o.seed = 7;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    const cv::Mat roi = r.frame(r.searchRect);
    EXPECT_FALSE(ZxingReads(roi)) << "ZXing-cpp reads this print: it no longer shows the own reader's use";
    ZvDmOwnRead read;
    ASSERT_TRUE(ZvDmReadOwn(roi, ZvDmOwnOptions{}, read));
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.rows, r.rows);
    EXPECT_EQ(read.cols, r.columns);
    EXPECT_EQ(read.lightOnDark, c.lightOnDark);
    EXPECT_GE(read.spare, 4);
    EXPECT_LT(CornerError(read, r), 1.0);
  }
}

// Text touching a timing edge (the dashed top row or right column) joins the symbol's
// outline beyond that edge, where no solid bar tells where the symbol ends: the reader
// finds the edge by its dashes. Each side, in both polarities.
TEST(DataMatrixOwnReader, ReadsPrintsWithTextAgainstATimingEdge) {
  struct Case {
    const char* name;
    int side;
    double module, angle, reach;
    bool rect, lightOnDark;
  } cases[] = {
      {"text on the top edge", 2, 4.1, 63, 0.2, false, false},
      {"text on the right edge", 1, 4.8, 301, 0.1, false, true},
      {"text on the top edge, rectangular", 2, 3.7, 152, 0.3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolRenderOptions o = Print("TIMING-EDGE-0815", c.module, c.angle, c.rect);
    o.overprint = 2;
    o.overprintText = "520 Station Road";
    o.overprintSide = c.side;
    o.overprintReach = c.reach;
    o.overprintHeight = 2.5;
    o.blurSigma = 0.4;
    o.noiseSigma = 3;
    o.paper = 205;
    o.ink = 50;
    o.lightOnDark = c.lightOnDark;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    const cv::Mat roi = r.frame(r.searchRect);
    ZvDmOwnRead read;
    ASSERT_TRUE(ZvDmReadOwn(roi, ZvDmOwnOptions{}, read));
    EXPECT_EQ(read.text, "TIMING-EDGE-0815");
    EXPECT_EQ(read.rows, r.rows);
    EXPECT_EQ(read.cols, r.columns);
    EXPECT_LT(CornerError(read, r), 1.0);
  }
}

// A line of heavy text (strokes about half a module wide) across the symbol flips more
// modules than its check symbols correct as unknown errors. Cases marked by the decoder's
// erasures: the codewords with several doubtful modules under the band are the wrong ones;
// marked by the sampling: the light showing beside a stroke tells a light module under it;
// by the lightest samples: a light module a stroke covers but for an edge.
TEST(DataMatrixOwnReader, ReadsSymbolsUnderABandOfHeavyText) {
  struct Case {
    const char* name;
    std::string text;
    bool rect;
    double module, angle, blur;
    const char* line;
    int font;
    double height, weight, turn, shift;
  } cases[] = {
      {"erasures, square", "PARCEL 4711 0815", false, 4.38, 75.6, 0.19, "PO BOX 5512", 4, 2.77, 1.11, 0.6, -0.12},
      {"erasures, rectangular", "PARCEL 4711 0815", true, 3.68, 244.8, 0.17, "NO 48213377 KRT", 1, 3.07, 0.95, 6.0, 0.144},
      {"sampling, rectangular", "ZV-20931-A", true, 3.78, 338.4, 0.13, "PO BOX 5512", 0, 3.10, 1.08, -6.2, 0.124},
      {"sampling, turned line", "NO 3345123 XK", true, 4.24, 151.2, 0.38, "8020 Oberdorf  X7Q2", 3, 3.40, 0.97, -6.0, 0.172},
      {"sampling, square", "1234567890123", false, 3.48, 115.2, 0.40, "8020 Oberdorf  X7Q2", 3, 3.28, 0.96, 7.4, -0.068},
      {"lightest samples", "ZV-20931-A", true, 3.9, 288.0, 0.324, "PO BOX 5512", 2, 2.53, 1.104, -0.2, -0.112},
      {"lightest samples, blurred", "NO 3345123 XK", true, 3.02, 93.6, 0.45, "12 MAIN STREET 4711", 1, 3.52, 1.05, 5.6, 0.028},
      {"lightest samples, turned line", "NO 3345123 XK", true, 3.0, 190.8, 0.012, "NO 48213377 KRT", 1, 2.545, 1.197, -8.2, 0.048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolRenderOptions o = Print(c.text, c.module, c.angle, c.rect);
    o.blurSigma = c.blur;
    o.noiseSigma = 4;
    o.seed = 3;
    o.overprint = 1;
    o.overprintText = c.line;
    o.overprintFont = c.font;
    o.overprintHeight = c.height;
    o.overprintWeight = c.weight;
    o.overprintAngleDeg = c.turn;
    o.overprintShift = c.shift;
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    ZvDmOwnRead read;
    if (!ZvDmReadOwn(r.frame(r.searchRect), ZvDmOwnOptions{}, read)) {
      ADD_FAILURE() << "not read";
      continue;
    }
    EXPECT_EQ(read.text, c.text);
    EXPECT_LT(CornerError(read, r), 1.0);
  }
}

// Text along a part of an edge turns the outline's side out from one corner (a finder side
// as well as a timing side), and a line crossing a small rectangular symbol grows its
// outline where the line leaves it: prints as a mail line makes them, with its faults
// (blur, noise, perspective, uneven light, low contrast, both polarities).
TEST(DataMatrixOwnReader, ReadsPrintsWhoseOutlineTextTurnedOut) {
  ExpectEachReadAlone({
      {"a part of the bottom edge, rectangular",
       {.text = "SNsldpYGx8", .dmRectangle = true, .moduleSize = 5.59, .angleDeg = 27.0, .centre = {234, 252},
        .paper = 152, .ink = 90, .lightOnDark = true, .noiseSigma = 8.9, .seed = 72, .perspective = 0.011,
        .unevenLight = 0.01, .overprint = 2, .overprintText = "NO 18124698 KHM", .overprintHeight = 3.55,
        .overprintWeight = 0.72, .overprintAlong = -0.30, .overprintSide = 0, .overprintReach = 0.11}},
      {"a part of the right edge",
       {.text = "fhnnkbjS4lwBpk6RIfsBtk9g", .option3 = DM_SQUARE, .moduleSize = 5.82, .angleDeg = 13.2,
        .centre = {407, 306}, .paper = 196, .ink = 95, .lightOnDark = true, .blurSigma = 0.83, .noiseSigma = 9.8,
        .seed = 296, .perspective = 0.009, .unevenLight = 0.01, .overprint = 2, .overprintText = "NO 85933397 PG",
        .overprintHeight = 2.85, .overprintFont = cv::FONT_HERSHEY_PLAIN, .overprintWeight = 0.78,
        .overprintAlong = -0.44, .overprintSide = 1, .overprintReach = 0.17}},
      {"a part of the left edge",
       {.text = ".izmkVmdhwLr", .option3 = DM_SQUARE, .moduleSize = 3.26, .angleDeg = 119.3, .centre = {162, 110},
        .paper = 217, .ink = 93, .blurSigma = 0.44, .noiseSigma = 9.0, .seed = 38, .perspective = 0.033,
        .unevenLight = 0.25, .overprint = 2, .overprintText = "1 Kirchweg", .overprintHeight = 3.67,
        .overprintFont = cv::FONT_HERSHEY_PLAIN, .overprintWeight = 0.71, .overprintAlong = 0.54,
        .overprintSide = 3, .overprintReach = 0.11}},
      {"a line crossing, rectangular",
       {.text = "t.B/zWjExe/1W", .dmRectangle = true, .moduleSize = 4.12, .angleDeg = 83.2, .centre = {266, 318},
        .paper = 175, .ink = 121, .lightOnDark = true, .blurSigma = 0.28, .noiseSigma = 10.0, .seed = 15,
        .perspective = 0.053, .unevenLight = 0.01, .overprint = 1, .overprintText = "NO 025234 LAW  DJ3U2YU7",
        .overprintHeight = 2.07, .overprintFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC,
        .overprintAngleDeg = 0.8, .overprintShift = 0.30, .overprintAlong = 0.07}},
  });
}

// A line of heavy text across a small rectangular symbol flips more of its light modules
// than the check symbols correct even when every module under the line is read as under
// text: the line, seen where it runs on into the quiet zone on both sides, tells the modules
// under it from the others, which are then read plainly (light ones on the line stay sure,
// dark ones are the erasures). Prints as a mail line makes them: both polarities, blur,
// noise, perspective, uneven light, the line along the rows and turned against them.
TEST(DataMatrixOwnReader, ReadsSymbolsUnderALineOfTextSeenBesideThem) {
  ExpectEachReadAlone({
      {"along the rows, blurred",
       {.text = "kxDsQJRdW1Llk", .dmRectangle = true, .moduleSize = 5.515, .angleDeg = 309.12, .centre = {277, 97},
        .paper = 183, .ink = 53, .lightOnDark = true, .blurSigma = 0.916, .noiseSigma = 7.42, .seed = 111,
        .perspective = 0.0192, .unevenLight = 0.237, .overprint = 1, .overprintText = "44753 Lakeside  FODZN",
        .overprintHeight = 2.989, .overprintFont = cv::FONT_HERSHEY_TRIPLEX, .overprintWeight = 0.763,
        .overprintAngleDeg = 4.78, .overprintShift = -0.031, .overprintAlong = 0.016}},
      {"small modules, perspective",
       {.text = "DQIZhYud/Uou2y8afyHsLGo", .dmRectangle = true, .moduleSize = 2.660, .angleDeg = 328.77,
        .centre = {242, 207}, .paper = 215, .ink = 123, .lightOnDark = true, .blurSigma = 1.001, .noiseSigma = 4.69,
        .seed = 51, .perspective = 0.0732, .unevenLight = 0.076, .overprint = 1,
        .overprintText = "NO 6222367 WG  AVBBDFTU", .overprintHeight = 2.826, .overprintFont = cv::FONT_HERSHEY_DUPLEX,
        .overprintWeight = 0.956, .overprintAngleDeg = 3.33, .overprintShift = -0.213, .overprintAlong = -0.097}},
      {"turned against the rows",
       {.text = "mP5JbzSTX", .dmRectangle = true, .moduleSize = 3.145, .angleDeg = 81.44, .centre = {526, 273},
        .paper = 172, .ink = 98, .blurSigma = 0.243, .noiseSigma = 6.63, .seed = 237, .perspective = 0.0472,
        .unevenLight = 0.239, .overprint = 1, .overprintText = "22777 Oberdorf  D80", .overprintHeight = 3.415,
        .overprintFont = cv::FONT_HERSHEY_SIMPLEX, .overprintWeight = 0.740, .overprintAngleDeg = -20.56,
        .overprintShift = -0.295, .overprintAlong = -0.023}},
  });
}

// A line of text across a symbol darkens light modules of its timing pattern, and the
// corner fit moves the grid off the symbol's modules to where its samples miss the strokes:
// those grids fit well but do not decode. Read on the outline as found, and on the grid
// refined from it with the darkest light border modules left out of the fit.
TEST(DataMatrixOwnReader, ReadsSymbolsWhoseGridALineOfTextPullsOff) {
  ExpectEachReadAlone({
      {"along the rows, light on dark",
       {.text = "RCqEbnO", .dmRectangle = true, .moduleSize = 4.575, .angleDeg = 350.20, .centre = {252, 125},
        .paper = 224, .ink = 71, .lightOnDark = true, .blurSigma = 0.617, .noiseSigma = 5.13, .seed = 231,
        .perspective = 0.0583, .unevenLight = 0.348, .overprint = 1, .overprintText = "73029 Oberdorf  0F9Q8XLI",
        .overprintHeight = 2.676, .overprintFont = cv::FONT_HERSHEY_COMPLEX, .overprintWeight = 1.034,
        .overprintAngleDeg = 4.08, .overprintShift = -0.112, .overprintAlong = -0.067}},
      {"over the top rows, light on dark",
       {.text = "p8OL3w36.qp.Zo6bHnM-7wS", .dmRectangle = true, .moduleSize = 5.686, .angleDeg = 50.95,
        .centre = {107, 345}, .paper = 178, .ink = 104, .lightOnDark = true, .blurSigma = 0.020, .noiseSigma = 3.14,
        .seed = 327, .perspective = 0.0277, .unevenLight = 0.023, .overprint = 1,
        .overprintText = "NO 795924514 MJM  8R3", .overprintHeight = 2.124, .overprintFont = cv::FONT_HERSHEY_SIMPLEX,
        .overprintWeight = 0.907, .overprintAngleDeg = -10.04, .overprintShift = -0.300, .overprintAlong = -0.036}},
  });
}

// Text over a rectangle's rows grows or cuts the outlines the kernels find, while a later
// outline of its blob follows the symbol's edges and fits its border far better: that one
// takes its other rounds before the kernels' outlines are trimmed, so the read comes early
// in the search. The reader asks whether its time is up before each step; a budget of such
// questions (a count, not a time) shows where in the search the read comes (a line of text
// along the rows of a rectangle; without a budget it read before too).
TEST(DataMatrixOwnReader, TriesALaterOutlineThatFitsFarBetterBeforeTrimmingTheOthers) {
  const SymbolRenderOptions lineAlongTheRows = {
      .text = "dRBaOSmDxjxxHxJaj", .dmRectangle = true, .moduleSize = 5.668, .angleDeg = 306.72,
      .centre = {545, 229}, .paper = 193, .ink = 82, .blurSigma = 0.229, .noiseSigma = 9.50, .seed = 321,
      .perspective = 0.0090, .unevenLight = 0.253, .overprint = 1, .overprintText = "46569 NORTH HAVEN  CJB6",
      .overprintHeight = 2.653, .overprintFont = cv::FONT_HERSHEY_DUPLEX, .overprintWeight = 0.969,
      .overprintAngleDeg = -5.38, .overprintShift = -0.041, .overprintAlong = -0.024};
  ExpectReadAlone(lineAlongTheRows);
  long asked = 0;
  ZvDmOwnOptions budget;
  budget.timedOut = [&asked] { return ++asked > 180; };
  ExpectReadAlone(lineAlongTheRows, budget);
}

// Text over the symbol near an edge leaves, after the opening, a bump on the sides it runs
// across, and a least-squares fit of each side tilts towards it: the outline on the lines
// most of each side's points lie on reads (a line crossing the top rows, both polarities;
// characters reaching into the finder's bar of a rectangular symbol).
TEST(DataMatrixOwnReader, ReadsPrintsWhoseSidesTextBulges) {
  ExpectEachReadAlone({
      {"a line over the top rows", LineOverTheTopRows()},
      {"a line over the top rows, light on dark",
       {.text = "LBJWE78pzWQz8ao2hM3", .option3 = DM_SQUARE, .moduleSize = 4.6, .angleDeg = 123.9,
        .centre = {429, 270}, .paper = 157, .ink = 65, .lightOnDark = true, .blurSigma = 0.06, .noiseSigma = 3.6,
        .seed = 167, .perspective = 0.067, .unevenLight = 0.03, .overprint = 1,
        .overprintText = "9 AVENUE DES PINS  WZIL0", .overprintHeight = 3.0, .overprintFont = cv::FONT_HERSHEY_TRIPLEX,
        .overprintWeight = 0.97, .overprintAngleDeg = 2.2, .overprintShift = -0.17, .overprintAlong = 0.13}},
      {"characters into the bottom bar, rectangular",
       {.text = "CsHXQCWSuofuKVIwOEWgG", .dmRectangle = true, .moduleSize = 5.27, .angleDeg = 146.2,
        .centre = {522, 101}, .paper = 228, .ink = 40, .blurSigma = 0.9, .noiseSigma = 4.6, .seed = 78,
        .perspective = 0.019, .unevenLight = 0.13, .overprint = 2, .overprintText = "990 PO BOX",
        .overprintHeight = 3.94, .overprintFont = cv::FONT_HERSHEY_TRIPLEX, .overprintWeight = 0.8,
        .overprintAlong = -0.41, .overprintSide = 0, .overprintReach = 0.35}},
  });
}

// Text against a short side of a rectangular symbol lengthens its outline, so that at the
// module size its columns give, the 8 rows count 7: the rows' module size counts them again,
// and the outline is moved onto the finder's bars and trimmed (both sides, both polarities).
TEST(DataMatrixOwnReader, ReadsRectanglesWithTextAgainstAShortSide) {
  ExpectEachReadAlone({
      {"text against the left side, light on dark",
       {.text = "67AaBQ", .dmRectangle = true, .moduleSize = 4.83, .angleDeg = 29.4, .centre = {330, 167},
        .paper = 233, .ink = 148, .lightOnDark = true, .blurSigma = 0.71, .noiseSigma = 6.2, .seed = 288,
        .perspective = 0.045, .unevenLight = 0.26, .overprint = 2, .overprintText = "NO 176696 BUZ",
        .overprintHeight = 3.61, .overprintFont = cv::FONT_HERSHEY_COMPLEX, .overprintWeight = 0.74,
        .overprintAlong = -0.53, .overprintSide = 3, .overprintReach = 0.23}},
      {"text against the right side",
       {.text = "k1stF09", .dmRectangle = true, .moduleSize = 3.64, .angleDeg = 342.1, .centre = {284, 269},
        .paper = 182, .ink = 86, .blurSigma = 0.18, .noiseSigma = 5.8, .seed = 174, .perspective = 0.061,
        .unevenLight = 0.24, .overprint = 2, .overprintText = "4920 PORT ELLEN", .overprintHeight = 3.18,
        .overprintFont = cv::FONT_HERSHEY_TRIPLEX, .overprintWeight = 0.93, .overprintAlong = -0.31,
        .overprintSide = 1, .overprintReach = 0.37}},
  });
}

// A line crossing the symbol leaves small bumps on both sides it runs across, enough to turn
// both side fits the same way round, so that the outline narrows like a trapezoid and no
// size fits it: the outline with those sides squared to the other two about their middles
// reads.
TEST(DataMatrixOwnReader, ReadsPrintsWhoseSidesALineTurned) {
  ExpectEachReadAlone({
      {"a line below the middle", LineBelowTheMiddle()},
      {"a line above the middle",
       {.text = "RFrAzLbc5U.gLzxCp9KJbt5", .option3 = DM_SQUARE, .moduleSize = 3.3281578817234281,
        .angleDeg = 348.50130174240661, .centre = {311.42156982421875f, 307.53253173828125f}, .paper = 209,
        .ink = 50, .blurSigma = 0.93545999863638607, .noiseSigma = 3.0125104861430527, .seed = 125,
        .perspective = 0.0050742630057618509, .unevenLight = 0.20425354390378059, .overprint = 1,
        .overprintText = "NO 603872 NL  EVM9HY", .overprintHeight = 2.9297316492266843,
        .overprintFont = cv::FONT_HERSHEY_TRIPLEX, .overprintWeight = 0.98390222890856815,
        .overprintAngleDeg = -0.068252300257207743, .overprintShift = -0.17401396299991076,
        .overprintAlong = -0.13427055668826621}},
  });
}

// The first round of the blobs' later outlines (one refinement each) comes before the other
// rounds of the kernels' outlines (finder snaps, next best hypotheses, trimmed outlines:
// several refinements each), so that a print only a later outline fits is read before a
// line's time-out. The time-out is stood in for by a budget of the reader's checks of it,
// a count of its steps that does not depend on the machine's speed: these prints are read
// within 40, where those rounds alone take twice as many.
TEST(DataMatrixOwnReader, TriesTheLaterOutlinesBeforeTheLongerRounds) {
  for (const SymbolRenderOptions& o : {LineOverTheTopRows(), LineBelowTheMiddle()}) {
    SCOPED_TRACE(o.text);
    int checks = 0;
    ZvDmOwnOptions budget;
    budget.timedOut = [&checks] { return ++checks > 40; };
    ExpectReadAlone(o, budget);
  }
}

// Corners up to three quarters of a module off, and given from any corner round, are fitted
// onto the finder and timing pattern before sampling.
TEST(DataMatrixOwnReader, FitsRoughCornersOntoTheSymbol) {
  SymbolRenderOptions o = Print("ROUGH-CORNERS-0042", 5.0, 37);
  o.perspective = 0.05;
  o.blurSigma = 0.7;
  o.noiseSigma = 3;
  RenderedSymbol r;
  ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
  const cv::Mat roi = r.frame(r.searchRect);
  std::mt19937 g(3);
  std::uniform_real_distribution<float> off(-0.75f, 0.75f);
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    std::vector<cv::Point2f> rough;
    for (int k = 0; k < 4; ++k) {
      const cv::Point2f p = r.corners[size_t((k + turn) % 4)] - cv::Point2f(r.searchRect.tl());
      rough.push_back(p + cv::Point2f(off(g), off(g)) * float(r.moduleSize));
    }
    ZvDmOwnRead read;
    ASSERT_TRUE(ZvDmReadAt(roi, rough, ZvDmOwnOptions{}, read));
    EXPECT_EQ(read.text, "ROUGH-CORNERS-0042");
    EXPECT_LT(CornerError(read, r), 0.5);
  }
  // A fixed size setting of another size reads nothing.
  ZvDmOwnOptions other;
  other.rows = other.cols = 26;
  ZvDmOwnRead read;
  EXPECT_FALSE(ZvDmReadOwn(roi, other, read));
}

// Regions without a symbol: printed text alone, a checkerboard of module-sized squares
// (a perfect timing pattern everywhere) and noise blobs give no read.
TEST(DataMatrixOwnReader, RegionsWithoutASymbolGiveNothing) {
  cv::Mat text(200, 300, CV_8UC1, cv::Scalar(210));
  cv::putText(text, "12 MAIN STREET", {10, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(40), 3);
  cv::putText(text, "4711 ZENTROVA", {10, 150}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(40), 4);
  cv::Mat board(200, 200, CV_8UC1, cv::Scalar(210));
  for (int y = 40; y < 160; y += 5)
    for (int x = 40; x < 160; x += 5)
      if (((x + y) / 5) % 2) board(cv::Rect(x, y, 5, 5)).setTo(40);
  cv::Mat blobs(240, 240, CV_8UC1);
  cv::Mat small(48, 48, CV_8UC1);
  cv::randu(small, 0, 255);
  cv::threshold(small, small, 128, 255, cv::THRESH_BINARY);
  cv::resize(small, blobs, blobs.size(), 0, 0, cv::INTER_NEAREST);
  cv::GaussianBlur(blobs, blobs, cv::Size(0, 0), 1.0);
  for (const cv::Mat& m : {text, board, blobs}) {
    ZvDmOwnRead read;
    EXPECT_FALSE(ZvDmReadOwn(m, ZvDmOwnOptions{}, read)) << read.text;
  }
}

// A polarity whose outlines fit the finder and timing pattern well holds the symbol (in the
// other its border fits at 0): when its outlines' rounds fail, the later rounds of its
// blobs' later outlines come before a search of the other polarity. This print, text
// touching an edge of a light symbol on dark, searched in its own polarity first as the
// tool's guess orders it, reads only in those later rounds. The time-out is stood in for by
// a budget of the reader's checks of it (a count of its steps, not of time): it reads within
// 110, where the search of the other polarity first takes 150.
TEST(DataMatrixOwnReader, TriesAWellFittingPolarityToTheEndFirst) {
  const SymbolRenderOptions lightTouchedOnTop = {
      .text = "d5DAPZBE2Flq4/30o3b5yko1RNLfV0", .option3 = DM_SQUARE, .moduleSize = 4.2986992841759673,
      .angleDeg = 283.27130876951941, .centre = {556.329224f, 282.940308f}, .paper = 187, .ink = 126,
      .lightOnDark = true, .blurSigma = 0.54612649647414158, .noiseSigma = 8.5270799785543012, .seed = 352,
      .perspective = 0.07663442169464231, .unevenLight = 0.092198408573522447, .overprint = 2,
      .overprintText = "NO 06332959 LK", .overprintHeight = 2.2701267443883255,
      .overprintFont = cv::FONT_HERSHEY_DUPLEX, .overprintWeight = 0.94338424420839151,
      .overprintAlong = 0.52470426476845689, .overprintSide = 2, .overprintReach = 0.37511448886068854};
  int checks = 0;
  ZvDmOwnOptions budget;
  budget.polarities = {true, false};
  budget.timedOut = [&checks] { return ++checks > 110; };
  ExpectReadAlone(lightTouchedOnTop, budget);
}

// Text over a symbol leaves many of its codewords unsure and flips light modules to dark
// in codewords spread among them, so that no first few of the least sure (nor of the most
// doubtful) hold every wrong one: erasing one candidate more than a read may, and counting
// only the codewords the correction changes, reads them (characters reaching into a side,
// a line crossing the top rows).
TEST(DataMatrixOwnReader, ReadsSymbolsWhoseWrongCodewordsTextSpreadsAmongTheUnsure) {
  ExpectEachReadAlone({
      {"22x22, characters into the right side, light on dark",
       {.text = "bkUkeaZ9voh5RNLv4MSUy2jua", .option3 = DM_SQUARE, .moduleSize = 2.7700093661713772,
        .angleDeg = 352.5262188895079, .centre = {129.036072f, 324.988922f}, .paper = 233, .ink = 169,
        .lightOnDark = true, .blurSigma = 0.93577237301715632, .noiseSigma = 8.3813960192452122, .seed = 184,
        .perspective = 0.050230558073092027, .unevenLight = 0.099722171126270187, .overprint = 2,
        .overprintText = "NO 948662825 FNL", .overprintHeight = 3.5618093768661492,
        .overprintFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC, .overprintWeight = 0.97581864633889603,
        .overprintAlong = 0.1372214736306745, .overprintSide = 1, .overprintReach = 0.22627748549737131}},
      {"12x36, a line over the top rows, small modules",
       {.text = "ireL-DbO3FLD2Xt2QWc5C4EB", .dmRectangle = true, .moduleSize = 2.657, .angleDeg = 163.37,
        .centre = {122.89, 104.86}, .paper = 176, .ink = 46, .blurSigma = 1.073, .noiseSigma = 9.33, .seed = 117,
        .perspective = 0.034, .unevenLight = 0.029, .overprint = 1, .overprintText = "65117 Oberdorf  FKVE0BN",
        .overprintHeight = 3.201, .overprintWeight = 1.057, .overprintAngleDeg = 2.61, .overprintShift = -0.269,
        .overprintAlong = -0.065}},
  });
}

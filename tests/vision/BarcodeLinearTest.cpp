#include <gtest/gtest.h>

#include "BarcodeTestUtil.h"

using namespace zvtest;

namespace {

struct Symbology {
  const char* name;
  int zint;
  int bit;
  const char* data;      // what libzint encodes
  const char* expected;  // what the reader returns
};

// The symbologies ZXing-cpp reads, with the text each returns (EAN/UPC with their check
// digit, Codabar without its start and stop characters).
const Symbology kZxingSymbologies[] = {
    {"Code 39", BARCODE_CODE39, PRO_LINEAR_CODE39, "ZV-12345", "ZV-12345"},
    {"Code 128", BARCODE_CODE128, PRO_LINEAR_CODE128, "Zv/128-abc", "Zv/128-abc"},
    {"ITF", BARCODE_C25INTER, PRO_LINEAR_ITF, "12345678", "12345678"},
    {"Codabar", BARCODE_CODABAR, PRO_LINEAR_CODABAR, "A40156B", "40156"},
    {"UPC-A", BARCODE_UPCA, PRO_LINEAR_UPCA, "01234567890", "012345678905"},
    {"UPC-E", BARCODE_UPCE, PRO_LINEAR_UPCE, "0123456", "01234565"},
    {"EAN-8", BARCODE_EANX, PRO_LINEAR_EAN8, "1234567", "12345670"},
    {"EAN-13", BARCODE_EANX, PRO_LINEAR_EAN13, "123456789012", "1234567890128"},
    {"Code 93", BARCODE_CODE93, PRO_LINEAR_CODE93, "CODE93-ZV", "CODE93-ZV"},
};

SymbolRenderOptions Linear(int zint, const std::string& data, double angle = 0.0, double module = 2.5) {
  SymbolRenderOptions o;
  o.symbology = zint;
  o.text = data;
  o.angleDeg = angle;
  o.moduleSize = module;
  o.heightScale = 0.5;
  return o;
}

RenderedSymbol Render(const SymbolRenderOptions& o) {
  RenderedSymbol r;
  EXPECT_TRUE(RenderSymbol(o, r)) << r.error;
  return r;
}

CProBarcodeLinear& Configure(CProBarcodeLinear& l, int bits) {
  // As the linear reader sets it up, but without a time-out, so that a busy machine cannot
  // cut a search short: these tests are about what is read, the time-out tests about when.
  l.SetTimeoutEnabled(false);
  l.SetType(bits);
  l.SetCheckCharEnabled(false);
  l.SetMinNumChars(1);
  l.SetAutoOrientation(true);
  l.SetAutoLightDark(true);
  return l;
}

}  // namespace

// Each symbology reads upright and at angles; the two end points lie on the symbol and span
// most of its length.
TEST(ProBarcodeLinear, ReadsEverySymbologyWithEndPoints) {
  for (const Symbology& s : kZxingSymbologies) {
    for (double angle : {0.0, 37.0, 90.0, 200.0, 303.0}) {
      SCOPED_TRACE(testing::Message() << s.name << " at " << angle);
      SymbolRenderOptions o = Linear(s.zint, s.data, angle);
      o.centre = {300, 260};
      RenderedSymbol r = Render(o);
      CProImage img = ViewSearchRect(r);
      CProBarcodeLinear l;
      ASSERT_TRUE(Configure(l, s.bit).Execute(img));
      EXPECT_STREQ(l.GetResultBuffer(0), s.expected);
      const CProVector* loc = l.GetResultLocation(0);
      ASSERT_NE(loc, nullptr);
      ASSERT_EQ(loc->GetCount(), 2);
      for (int i = 0; i < 2; ++i) EXPECT_LT(OutsideBy(r.corners, float(loc->X(i)), float(loc->Y(i))), 4.0);
      const double length = cv::norm(r.corners[1] - r.corners[0]);
      EXPECT_GT(std::hypot(loc->X(1) - loc->X(0), loc->Y(1) - loc->Y(0)), 0.7 * length);
    }
  }
}

// A code leaning a little is read whole: a row scan that leaves the bars through their top
// must not return a shorter ITF (which has no check character).
TEST(ProBarcodeLinear, LeaningInterleavedTwoOfFiveIsNotCutShort) {
  for (double angle : {5.0, 8.0, 14.0, 15.0, 21.0, 164.0, 195.0, 291.0}) {
    SCOPED_TRACE(angle);
    SymbolRenderOptions o = Linear(BARCODE_C25INTER, "72294604271936", angle, 2.2);
    o.heightScale = 0.35;
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    if (Configure(l, PRO_LINEAR_ITF).Execute(img)) {
      EXPECT_STREQ(l.GetResultBuffer(), "72294604271936");
    } else {
      ADD_FAILURE() << "not read";
    }
  }
}

// EAN-13 symbols of two-pixel bars under a blur of about one pixel, turned at an angle:
// one decode of such a symbol can pass the check digit with wrong digits. Such a frame must
// read right or not at all.
TEST(ProBarcodeLinear, BlurredNarrowEan13IsNeverMisread) {
  struct Frame {
    const char* data;
    double module, blur, noise, angle;
    int paper, ink;
    unsigned seed;
    float x, y;
  } frames[] = {
      {"668188491797", 2.020, 0.984, 2.6, 353, 226, 133, 162, 234, 100},
      {"795235782366", 2.315, 0.992, 3.2, 48, 202, 66, 652, 415, 324},
      {"197853293294", 2.025, 0.952, 2.2, 324, 212, 99, 928, 105, 324},
      {"387727346813", 2.010, 0.884, 2.5, 298, 163, 65, 939, 373, 362},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.data);
    SymbolRenderOptions o = Linear(BARCODE_EANX, f.data, f.angle, f.module);
    o.blurSigma = f.blur;
    o.noiseSigma = f.noise;
    o.paper = f.paper;
    o.ink = f.ink;
    o.seed = f.seed;
    o.centre = {f.x, f.y};
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    l.SetType(PRO_LINEAR_EAN13);
    l.SetAutoOrientation(true);
    l.SetAutoLightDark(true);
    if (l.Execute(img)) {
      EXPECT_EQ(std::string(l.GetResultBuffer()), r.humanText);
    }
  }
}

// Two-pixel bars under a pixel of blur, at angles: the spaces between wide bars keep too
// little contrast for a plain read. Each must read exactly (from the sharpened view, whose
// two halves must agree), and its end points must lie on the symbol.
TEST(ProBarcodeLinear, BlurredTwoPixelBarsRead) {
  struct Frame {
    int zint, bit;
    const char* data;
    const char* expected;
    double module, angle, blur, noise;
    int paper, ink;
    unsigned seed;
  } frames[] = {
      {BARCODE_CODE39, PRO_LINEAR_CODE39, "ZV7-PIECE", "ZV7-PIECE", 2.0, 12, 1.0, 5, 200, 120, 3},
      {BARCODE_CODE39, PRO_LINEAR_CODE39, "MAIL 2231", "MAIL 2231", 2.1, 167, 0.95, 8, 180, 100, 4},
      {BARCODE_CODABAR, PRO_LINEAR_CODABAR, "A40156-77B", "40156-77", 2.0, 33, 1.0, 5, 200, 110, 6},
      {BARCODE_CODABAR, PRO_LINEAR_CODABAR, "A9:2/1.+4B", "9:2/1.+4", 2.2, 214, 0.95, 7, 190, 120, 7},
      {BARCODE_EANX, PRO_LINEAR_EAN13, "400638133393", "4006381333931", 2.0, 95, 1.0, 6, 210, 120, 8},
      {BARCODE_CODE93, PRO_LINEAR_CODE93, "CODE93 ZV", "CODE93 ZV", 2.0, 150, 1.0, 6, 200, 120, 10},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.data);
    SymbolRenderOptions o = Linear(f.zint, f.data, f.angle, f.module);
    o.blurSigma = f.blur;
    o.noiseSigma = f.noise;
    o.paper = f.paper;
    o.ink = f.ink;
    o.seed = f.seed;
    o.centre = {320, 240};
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    Configure(l, f.bit);
    ASSERT_TRUE(l.Execute(img));
    EXPECT_STREQ(l.GetResultBuffer(), f.expected);
    const CProVector* loc = l.GetResultLocation(0);
    ASSERT_NE(loc, nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_LT(OutsideBy(r.corners, float(loc->X(i)), float(loc->Y(i))), 4.0);
  }
}

TEST(ProBarcodeLinear, ReadsOnlyTheChosenSymbologies) {
  RenderedSymbol r = Render(Linear(BARCODE_CODE128, "ONLY-128"));
  CProImage img = ViewSearchRect(r);
  struct Case {
    int bits;
    bool reads;
  } cases[] = {
      {PRO_LINEAR_CODE128, true},
      {PRO_LINEAR_CODE39 | PRO_LINEAR_CODE128, true},
      {PRO_LINEAR_CODE39, false},
      {PRO_LINEAR_CODE93 | PRO_LINEAR_ITF, false},
      {0, false},
      {-1, false},  // an unknown bar-code type selects nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    CProBarcodeLinear l;
    EXPECT_EQ(Configure(l, c.bits).Execute(img), c.reads);
    EXPECT_EQ(l.GetResultBuffer() != nullptr, c.reads);
  }
}

// Optional check characters: Code 39's is checked and removed, ITF's is checked and kept
// (it is part of the number, as in ITF-14); without one, a check-enabled read fails.
TEST(ProBarcodeLinear, HonoursTheCheckCharacter) {
  struct Case {
    int zint, bit, option2;
    const char* data;
    bool check;
    const char* expected;  // null: not read
  } cases[] = {
      {BARCODE_CODE39, PRO_LINEAR_CODE39, 1, "ZV12345", true, "ZV12345"},
      {BARCODE_CODE39, PRO_LINEAR_CODE39, 1, "ZV12345", false, "ZV12345 "},  // mod 43 check is ' '
      {BARCODE_CODE39, PRO_LINEAR_CODE39, 0, "ZV12344", true, nullptr},
      {BARCODE_C25INTER, PRO_LINEAR_ITF, 1, "1234567", true, "12345670"},
      {BARCODE_C25INTER, PRO_LINEAR_ITF, 0, "12345678", true, nullptr},
      {BARCODE_C25INTER, PRO_LINEAR_ITF, 0, "12345678", false, "12345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << " check " << c.check << " option " << c.option2);
    SymbolRenderOptions o = Linear(c.zint, c.data, 25.0);
    o.option2 = c.option2;
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    Configure(l, c.bit).SetCheckCharEnabled(c.check);
    EXPECT_EQ(l.Execute(img), c.expected != nullptr);
    if (c.expected) {
      EXPECT_STREQ(l.GetResultBuffer(), c.expected);
    }
  }
}

TEST(ProBarcodeLinear, HonoursOrientationPolarityAndMinimumLength) {
  struct Case {
    const char* what;
    double angle;
    bool lightBars;
    bool autoOrient;
    int lightDarkMode;  // 0 automatic, 1 dark bars on light, 2 light bars on dark
    int minChars;
    bool reads;
  } cases[] = {
      {"upright, fixed orientation", 0, false, false, 1, 1, true},
      {"diagonal, fixed orientation", 45, false, false, 1, 1, false},
      {"diagonal, auto orientation", 45, false, true, 1, 1, true},
      {"light bars, automatic", 10, true, true, 0, 1, true},
      {"light bars, set light", 10, true, true, 2, 1, true},
      {"light bars, set dark", 10, true, true, 1, 1, false},
      {"dark bars, set light", 10, false, true, 2, 1, false},
      {"too short", 0, false, true, 0, 9, false},
      {"long enough", 0, false, true, 0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SymbolRenderOptions o = Linear(BARCODE_CODE128, "MIN-8CHR", c.angle);
    o.lightOnDark = c.lightBars;
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    Configure(l, PRO_LINEAR_CODE128);
    l.SetAutoOrientation(c.autoOrient);
    l.SetMinNumChars(c.minChars);
    l.SetAutoLightDark(c.lightDarkMode == 0);
    l.SetLightCode(c.lightDarkMode == 2);
    EXPECT_EQ(l.Execute(img), c.reads);
  }
}

TEST(ProBarcodeLinear, ThresholdFiguresAndImage) {
  SymbolRenderOptions o = Linear(BARCODE_CODE39, "THRESH", 0.0, 3.0);
  o.paper = 190;
  o.ink = 50;
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  CProBarcodeLinear l;
  Configure(l, PRO_LINEAR_CODE39);
  l.SetThreshType(PRO_THRESH_FIXED);
  l.SetThreshValue(120);
  l.SetThreshNumHorzBlocks(8);
  l.SetThreshNumVertBlocks(8);
  ASSERT_TRUE(l.Execute(img));
  EXPECT_EQ(l.GetThreshType(), PRO_THRESH_FIXED);
  EXPECT_EQ(l.GetThreshValue(), 120);
  const CProImage* t = l.GetResultThreshImage();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), r.searchRect.width);
  // Exactly two grey levels; about as many dark pixels as the bars cover.
  cv::Mat dark = t->Mat() == 0;
  EXPECT_EQ(cv::countNonZero(dark) + cv::countNonZero(t->Mat() == 255), int(t->Mat().total()));
  cv::Mat inkMask = r.frame(r.searchRect) < 120;
  EXPECT_EQ(cv::countNonZero(dark), cv::countNonZero(inkMask));

  // A fixed threshold below the ink splits nothing: no read.
  l.SetThreshValue(30);
  EXPECT_FALSE(l.Execute(img));
  EXPECT_EQ(l.GetThreshValue(), 30);
}

// The postal and pharmaceutical symbologies go to their own decoders: each bit reaches its
// decoder, the check-character flag passes through (BC412), the end points come back in
// image coordinates, and another symbology's bit reads nothing.
TEST(ProBarcodeLinear, OwnSymbologiesReachTheirDecoders) {
  struct Case {
    const char* name;
    int zint, bit;
    const char* data;
    bool check;
    const char* expected;
  } cases[] = {
      {"Postnet", BARCODE_POSTNET, PRO_LINEAR_POSTNET, "12345678901", false, "12345678901"},
      {"Planet", BARCODE_PLANET, PRO_LINEAR_PLANET, "12345678901", false, "12345678901"},
      {"Intelligent Mail", BARCODE_USPS_IMAIL, PRO_LINEAR_IMB, "01234567094987654321-01234567891", false,
       "0123456709498765432101234567891"},
      {"Pharmacode", BARCODE_PHARMA, PRO_LINEAR_PHARMA_STANDARD, "123456", false, "123456"},
      {"Pharmacode two-track", BARCODE_PHARMA_TWO, PRO_LINEAR_PHARMA_COMP, "123456", false, "123456"},
      {"BC412 with check", BARCODE_BC412, PRO_LINEAR_BC412, "AQ45670", true, "AQ45670"},
      {"BC412 as printed", BARCODE_BC412, PRO_LINEAR_BC412, "AQ45670", false, "AQQ45670"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SymbolRenderOptions o = Linear(c.zint, c.data, 0.0, 3.0);
    o.heightScale = c.zint == BARCODE_BC412 ? 0.5 : 1.0;
    o.centre = {400, 300};
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeLinear l;
    Configure(l, c.bit).SetCheckCharEnabled(c.check);
    ASSERT_TRUE(l.Execute(img));
    EXPECT_STREQ(l.GetResultBuffer(), c.expected);
    const CProVector* loc = l.GetResultLocation();
    ASSERT_NE(loc, nullptr);
    ASSERT_EQ(loc->GetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_LT(OutsideBy(r.corners, float(loc->X(i)), float(loc->Y(i))), 6.0);
    CProBarcodeLinear other;
    Configure(other, c.bit == PRO_LINEAR_POSTNET ? PRO_LINEAR_BC412 : PRO_LINEAR_POSTNET);
    EXPECT_FALSE(other.Execute(img));
    // A tool with the three postal bits as well measures the region once for all its own
    // decoders: a decoder tried after others that found nothing reads on those figures.
    CProBarcodeLinear several;
    Configure(several, c.bit | PRO_LINEAR_POSTNET | PRO_LINEAR_PLANET | PRO_LINEAR_IMB).SetCheckCharEnabled(c.check);
    ASSERT_TRUE(several.Execute(img));
    EXPECT_STREQ(several.GetResultBuffer(), c.expected);
  }
}

// Degenerate search rectangles (a pixel, a line, partly or wholly off the image) read
// nothing and fail cleanly, for both kinds of bar code.
TEST(ProBarcode, DegenerateRegionsReadNothing) {
  RenderedSymbol r = Render(Linear(BARCODE_CODE128, "EDGE"));
  const CProRect rects[] = {{0, 0, 1, 1},      {10, 10, 2, 2},    {5, 5, 3, 200},   {5, 5, 300, 3},
                            {639, 479, 1, 1},  {630, 470, 50, 50}, {-20, -20, 25, 25}, {700, 500, 10, 10},
                            {0, 0, 8, 8},      {0, 0, 8, 300},     {0, 0, 300, 8},     {3, 3, 9, 9}};
  for (const CProRect& rc : rects) {
    SCOPED_TRACE(testing::Message() << rc.x << "," << rc.y << " " << rc.width << "x" << rc.height);
    CProImage img;
    img.Set(r.frame.cols, r.frame.rows, PRO_FORMAT_GREY8, &rc, r.frame.data);
    // A rectangle wholly outside the image means the whole image (the image's rule).
    const bool whole = img.RoiRect() == cv::Rect(0, 0, r.frame.cols, r.frame.rows);
    CProBarcodeLinear l;
    Configure(l, PRO_LINEAR_CODE128);
    EXPECT_EQ(l.Execute(img), whole);
    CProBarcodeMatrix m;
    m.SetTimeoutEnabled(true);
    m.SetTimeout(20.f);
    m.SetMatrixQualityEnabled(true);
    EXPECT_FALSE(m.Execute(img));
    for (CProBarcode* b : {static_cast<CProBarcode*>(&l), static_cast<CProBarcode*>(&m)}) {
      b->SetThreshType(PRO_THRESH_ADAPTIVE);
      EXPECT_NE(b->GetResultThreshImage(), nullptr);
    }
  }
}

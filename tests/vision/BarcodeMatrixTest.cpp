#include <gtest/gtest.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <random>

#include "BarcodeTestUtil.h"

using namespace zvtest;

namespace {

SymbolRenderOptions Dm(const std::string& text, double module = 4.0, double angle = 0.0) {
  SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = text;
  o.option3 = DM_SQUARE;
  o.moduleSize = module;
  o.angleDeg = angle;
  return o;
}

RenderedSymbol Render(const SymbolRenderOptions& o) {
  RenderedSymbol r;
  EXPECT_TRUE(RenderSymbol(o, r)) << r.error;
  return r;
}

// These tests judge what is read: without a time-out, so that a busy machine cannot cut a
// search short (the time-out tests are in BarcodeTimeoutTest.cpp).
CProBarcodeMatrix& Configure(CProBarcodeMatrix& m) {
  m.SetTimeoutEnabled(false);
  m.SetAutoLightDark(true);
  return m;
}

}  // namespace

// A read gives the text and the four corners of the symbol in image coordinates (the region
// of interest is off the origin), in the printed order, at any angle.
TEST(ProBarcodeMatrix, ReadsTextAndCornersAtAnyAngle) {
  for (double angle : {0.0, 27.0, 90.0, 161.0, 235.0, 318.0}) {
    SCOPED_TRACE(angle);
    SymbolRenderOptions o = Dm("ZV-4711-0815", 4.0, angle);
    o.centre = {420, 300};
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    ASSERT_TRUE(Configure(m).Execute(img));
    ASSERT_NE(m.GetResultBuffer(0), nullptr);
    EXPECT_STREQ(m.GetResultBuffer(0), "ZV-4711-0815");
    const CProVector* loc = m.GetResultLocation(0);
    ASSERT_NE(loc, nullptr);
    ASSERT_EQ(loc->GetCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_LT(Dist(*loc, i, r.corners[size_t(i)]), 4.0) << "corner " << i;
  }
}

// Rectangular symbols of every width class read, square ones of several sizes too; the
// reported size is the printed one when the size is asked for.
TEST(ProBarcodeMatrix, ReadsSquareAndRectangularSymbols) {
  struct Case {
    const char* text;
    bool rect;
    double angle;
  } cases[] = {
      {"AB12", true, 0},  {"ZENTROVA-1234567", true, 12},  {"ZENTROVA-1234567890-ABCDEF", true, 200},
      {"A", false, 45},   {"0123456789012345678901234567890123456789", false, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SymbolRenderOptions o = Dm(c.text, 4.0, c.angle);
    o.option3 = c.rect ? 0 : DM_SQUARE;
    o.dmRectangle = c.rect;
    RenderedSymbol r = Render(o);
    if (c.rect) {
      EXPECT_NE(r.rows, r.columns);
    }
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    Configure(m).SetMatrixQualityEnabled(true);
    ASSERT_TRUE(m.Execute(img));
    EXPECT_STREQ(m.GetResultBuffer(), c.text);
    EXPECT_EQ(m.GetResultRows(), r.rows);
    EXPECT_EQ(m.GetResultColumns(), r.columns);
  }
}

TEST(ProBarcodeMatrix, NothingFoundLeavesNoResult) {
  cv::Mat blank(480, 640, CV_8UC1, cv::Scalar(200));
  cv::randn(blank, 200, 6);
  CProImage img;
  img.Set(640, 480, PRO_FORMAT_GREY8, nullptr, blank.data);
  img.SetRoi(CProRect(100, 100, 200, 200));
  CProBarcodeMatrix m;
  Configure(m).SetMatrixQualityEnabled(true);
  EXPECT_FALSE(m.Execute(img));
  EXPECT_EQ(m.GetResultBuffer(0), nullptr);
  EXPECT_EQ(m.GetResultLocation(0), nullptr);
  EXPECT_EQ(m.GetOverallGrade(0), 0);

  // An empty image is refused without a crash, and leaves no threshold image.
  CProImage empty;
  EXPECT_FALSE(m.Execute(empty));
  EXPECT_EQ(m.GetResultThreshImage(), nullptr);
}

// A previous read does not survive a failed one.
TEST(ProBarcodeMatrix, FailedReadClearsThePreviousResult) {
  RenderedSymbol r = Render(Dm("FIRST"));
  CProImage img = ViewSearchRect(r);
  CProBarcodeMatrix m;
  ASSERT_TRUE(Configure(m).Execute(img));
  r.frame.setTo(cv::Scalar(210));
  EXPECT_FALSE(m.Execute(img));
  EXPECT_EQ(m.GetResultBuffer(), nullptr);
  EXPECT_EQ(m.GetResultLocation(), nullptr);
}

// Only the region of interest is searched.
TEST(ProBarcodeMatrix, SearchesOnlyTheRegionOfInterest) {
  SymbolRenderOptions o = Dm("OUTSIDE");
  o.centre = {500, 380};
  RenderedSymbol r = Render(o);
  CProImage img = ViewWithRoi(r, cv::Rect(0, 0, 300, 240));
  CProBarcodeMatrix m;
  EXPECT_FALSE(Configure(m).Execute(img));
}

TEST(ProBarcodeMatrix, HonoursThePolaritySetting) {
  struct Case {
    bool lightSymbol;
    bool autoLightDark;
    bool lightCode;
    bool reads;
  } cases[] = {
      {false, true, false, true},  {true, true, false, true},   // automatic reads both
      {false, false, false, true}, {true, false, true, true},   // the set polarity reads
      {true, false, false, false}, {false, false, true, false},  // the other one does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lightSymbol << c.autoLightDark << c.lightCode);
    for (bool rect : {false, true}) {
      SymbolRenderOptions o = Dm("POLARITY-9", 4.0, 20.0);
      o.dmRectangle = rect;
      o.option3 = rect ? 0 : DM_SQUARE;
      o.lightOnDark = c.lightSymbol;
      RenderedSymbol r = Render(o);
      CProImage img = ViewSearchRect(r);
      CProBarcodeMatrix m;
      Configure(m);
      m.SetAutoLightDark(c.autoLightDark);
      m.SetLightCode(c.lightCode);
      EXPECT_EQ(m.Execute(img), c.reads) << "rectangular " << rect;
      if (c.reads) {
        EXPECT_STREQ(m.GetResultBuffer(), "POLARITY-9");
      }
    }
  }
}

// A fixed size reads only symbols of that size; automatic reads any.
TEST(ProBarcodeMatrix, HonoursTheMatrixSize) {
  SymbolRenderOptions sq = Dm("SIZE-16");  // 16 x 16
  sq.option2 = 4;
  SymbolRenderOptions re = Dm("SIZE-12x26");
  re.option3 = 0;
  re.option2 = 27;  // 12 x 26
  struct Case {
    SymbolRenderOptions o;
    int code;
    bool reads;
  } cases[] = {{sq, 0, true}, {sq, 4, true}, {sq, 5, false}, {sq, 27, false},
               {re, 0, true}, {re, 27, true}, {re, 28, false}, {re, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.o.text << " code " << c.code);
    RenderedSymbol r = Render(c.o);
    const cv::Size printed(r.columns, r.rows);
    if (c.code == 0) {
      EXPECT_TRUE(printed == CProBarcodeMatrix::SizeOfCode(c.o.option2));
    }
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    Configure(m);
    m.SetMatrixSize(c.code);
    m.SetAutoMatrixSize(c.code == 0);
    EXPECT_EQ(m.Execute(img), c.reads);
  }
}

// The grade follows the symbol's contrast and module quality; without grading it is 0.
TEST(ProBarcodeMatrix, GradesContrastAndModuleQuality) {
  struct Case {
    int paper, ink;
    double blur, noise;
    int minGrade, maxGrade;
  } cases[] = {
      {230, 20, 0.0, 0.0, 4, 4},   // crisp black on white: A
      {200, 110, 0.0, 0.0, 1, 2},  // symbol contrast 0.35: D or C
      {170, 125, 0.0, 0.0, 0, 1},  // symbol contrast 0.18: F or D
      {230, 20, 1.4, 14.0, 0, 3},  // blurred and noisy: never A
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << "/" << c.ink << " blur " << c.blur);
    SymbolRenderOptions o = Dm("GRADE-TEST-0001", 5.0, 10.0);
    o.paper = c.paper;
    o.ink = c.ink;
    o.blurSigma = c.blur;
    o.noiseSigma = c.noise;
    RenderedSymbol r = Render(o);
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    Configure(m).SetMatrixQualityEnabled(true);
    ASSERT_TRUE(m.Execute(img));
    EXPECT_GE(m.GetOverallGrade(0), c.minGrade);
    EXPECT_LE(m.GetOverallGrade(0), c.maxGrade);
    m.SetMatrixQualityEnabled(false);
    ASSERT_TRUE(m.Execute(img));
    EXPECT_EQ(m.GetOverallGrade(0), 0);
  }
}

// Threshold type and value as set (fixed), found (automatic) or the local mean (adaptive);
// the threshold image covers the searched region with dark modules 0 and light ground 255.
TEST(ProBarcodeMatrix, ReportsThresholdAndThresholdImage) {
  SymbolRenderOptions o = Dm("THRESHOLD", 5.0);
  o.paper = 200;
  o.ink = 60;
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  struct Case {
    int type, value;
    bool reads;
    int minValue, maxValue;
  } cases[] = {
      {PRO_THRESH_FIXED, 130, true, 130, 130},
      {PRO_THRESH_FIXED, 230, false, 230, 230},  // everything dark: nothing to read
      {PRO_THRESH_AUTO, 0, true, 80, 180},
      {PRO_THRESH_ADAPTIVE, 0, true, 60, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
    CProBarcodeMatrix m;
    Configure(m);
    m.SetThreshType(c.type);
    m.SetThreshValue(c.value);
    EXPECT_EQ(m.Execute(img), c.reads);
    EXPECT_EQ(m.GetThreshType(), c.type);
    EXPECT_GE(m.GetThreshValue(), c.minValue);
    EXPECT_LE(m.GetThreshValue(), c.maxValue);
    const CProImage* t = m.GetResultThreshImage();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), r.searchRect.width);
    EXPECT_EQ(t->GetHeight(), r.searchRect.height);
    // Paper at the corner of the region is light (unless the fixed value is above it);
    // the symbol's top-left corner module is dark.
    const cv::Point tl = cv::Point(r.corners[0]) - r.searchRect.tl() + cv::Point(2, 2);
    EXPECT_EQ(t->Mat().at<uchar>(tl), 0);
    EXPECT_EQ(t->Mat().at<uchar>(0, 0), c.value > 200 ? 0 : 255);
  }
}

// The time-out bounds the search on a frame full of edges: without it libdmtx scans this
// frame for minutes. The read fails, and the search it left behind ends at its next step
// check (how soon after the time-out the call returns is measured by bench/vision_decode).
TEST(ProBarcodeMatrix, TimeOutBoundsTheSearch) {
  cv::Mat noise(480, 640, CV_8UC1);
  cv::Mat small(60, 80, CV_8UC1);
  cv::randu(small, 0, 255);
  cv::resize(small, noise, noise.size(), 0, 0, cv::INTER_NEAREST);
  CProImage img;
  img.Set(640, 480, PRO_FORMAT_GREY8, nullptr, noise.data);
  CProBarcodeMatrix m;
  m.SetTimeoutEnabled(true);
  m.SetTimeout(20.f);
  EXPECT_FALSE(m.Execute(img));
  EXPECT_EQ(m.GetResultBuffer(), nullptr);
  EXPECT_TRUE(CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(60)));
}

// Where ZXing-cpp finds nothing (here a pale rectangular symbol on its side), the readers
// after it (our own, then libdmtx) read it, and the corners come out in the same printed
// order. With a time-out (one that a busy machine cannot reach) the search runs on a worker,
// whose results (text, outline, size, grade, decoder) the reader takes over.
TEST(ProBarcodeMatrix, FallsBackPastZxing) {
  SymbolRenderOptions o = Dm("FALLBACK-RECT-42", 5.0, 271.0);
  o.option3 = 0;
  o.dmRectangle = true;
  o.paper = 230;
  o.ink = 160;
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  {
    const cv::Mat roi = r.frame(r.searchRect);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    ASSERT_FALSE(ZXing::ReadBarcode({roi.data, roi.cols, roi.rows, ZXing::ImageFormat::Lum, int(roi.step)}, hints)
                     .isValid())
        << "the frame no longer shows the fallback";
  }
  for (const bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed" : "without a time-out");
    CProBarcodeMatrix m;
    Configure(m).SetMatrixQualityEnabled(true);
    m.SetTimeoutEnabled(timed);
    m.SetTimeout(120000.f);
    ASSERT_TRUE(m.Execute(img));
    EXPECT_NE(m.GetResultDecoder(), 1);
    // Symbol contrast (230 - 160) / 255 = 0.27 grades D; the grid from the reader's outline
    // sits on the modules (a misplaced grid would grade F on module quality).
    EXPECT_EQ(m.GetOverallGrade(), 1);
    EXPECT_EQ(m.GetResultRows(), r.rows);
    EXPECT_EQ(m.GetResultColumns(), r.columns);
    EXPECT_STREQ(m.GetResultBuffer(), "FALLBACK-RECT-42");
    const CProVector* loc = m.GetResultLocation();
    ASSERT_NE(loc, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_LT(Dist(*loc, i, r.corners[size_t(i)]), 5.0) << "corner " << i;
  }
}

// A symbol with a line of printed text across it, which ZXing-cpp does not read, is read
// by our own reader (decoder 3) with the tool's settings honoured: the polarity (the other
// fixed polarity reads nothing), the matrix size (another size reads nothing) and grading
// (on the grid the own reader found).
TEST(ProBarcodeMatrix, ReadsPrintedTextAcrossTheSymbolWithTheToolsSettings) {
  SymbolRenderOptions o = Dm("OVERPRINTED-MAIL-LABEL-0042", 4.5, 212.0);
  o.overprint = 1;
  o.blurSigma = 0.6;
  o.noiseSigma = 3;
  o.lightOnDark = true;
  o.paper = 200;
  o.ink = 40;
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  struct Case {
    bool autoLightDark, lightCode;
    int sizeCode;
    bool reads;
  } cases[] = {
      {true, false, 0, true},
      {false, true, 0, true},
      {false, false, 0, false},
      {true, false, 6, true},   // 20x20, the symbol's size
      {true, false, 7, false},  // 22x22
  };
  ASSERT_EQ(CProBarcodeMatrix::SizeOfCode(6), cv::Size(r.columns, r.rows)) << "the symbol's size changed";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoLightDark << c.lightCode << " size " << c.sizeCode);
    CProBarcodeMatrix m;
    Configure(m).SetMatrixQualityEnabled(true);
    m.SetAutoLightDark(c.autoLightDark);
    m.SetLightCode(c.lightCode);
    m.SetMatrixSize(c.sizeCode);
    m.SetAutoMatrixSize(c.sizeCode == 0);
    ASSERT_EQ(m.Execute(img), c.reads);
    if (!c.reads) {
      EXPECT_EQ(m.GetResultBuffer(), nullptr);
      continue;
    }
    EXPECT_EQ(m.GetResultDecoder(), 3);
    EXPECT_STREQ(m.GetResultBuffer(), "OVERPRINTED-MAIL-LABEL-0042");
    EXPECT_EQ(m.GetResultRows(), r.rows);
    EXPECT_EQ(m.GetResultColumns(), r.columns);
    // Contrast (200 - 40) / 255 = 0.63 would grade B; the modules under the text read
    // ambiguously, which grades the symbol down, but not to F.
    EXPECT_GE(m.GetOverallGrade(), 1);
    EXPECT_LE(m.GetOverallGrade(), 3);
    const CProVector* loc = m.GetResultLocation();
    ASSERT_NE(loc, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_LT(Dist(*loc, i, r.corners[size_t(i)]), r.moduleSize) << "corner " << i;
  }
}

// A band of heavy text (strokes about half a module wide, over light modules but for an
// edge) across a rectangular symbol flips more modules than its check symbols correct as
// errors: the tool reads it with its default settings through our own reader.
TEST(ProBarcodeMatrix, ReadsASymbolUnderABandOfHeavyText) {
  SymbolRenderOptions o = Dm("NO 3345123 XK", 3.0, 190.8);
  o.option3 = 0;
  o.dmRectangle = true;
  o.centre = {300, 250};
  o.blurSigma = 0.012;
  o.noiseSigma = 4;
  o.seed = 3;
  o.overprint = 1;
  o.overprintText = "NO 48213377 KRT";
  o.overprintFont = 1;
  o.overprintHeight = 2.545;
  o.overprintWeight = 1.197;
  o.overprintAngleDeg = -8.2;
  o.overprintShift = 0.048;
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  CProBarcodeMatrix m;
  ASSERT_TRUE(Configure(m).Execute(img));
  EXPECT_EQ(m.GetResultDecoder(), 3);
  EXPECT_STREQ(m.GetResultBuffer(), "NO 3345123 XK");
  EXPECT_EQ(m.GetResultRows(), r.rows);
  EXPECT_EQ(m.GetResultColumns(), r.columns);
}

// A code whose left part did not print (the demonstration line's damaged codes: its solid
// left edge and the modules beside it bare paper) is read by neither decoder, at any angle;
// the same code printed whole is read.
TEST(ProBarcodeMatrix, ACodeWhoseLeftPartDidNotPrintIsNotRead) {
  for (const char* text : {"K00005", "K00025", "K03917"}) {
    for (double angle : {0.0, 90.0, 213.0}) {
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(angle));
      SymbolRenderOptions o;
      o.text = text;
      o.moduleSize = 5;
      o.angleDeg = angle;
      RenderedSymbol whole = Render(o);
      CProImage wholeImage = ViewSearchRect(whole);
      CProBarcodeMatrix reader;
      ASSERT_TRUE(Configure(reader).Execute(wholeImage));
      ASSERT_NE(reader.GetResultBuffer(0), nullptr);
      EXPECT_STREQ(reader.GetResultBuffer(0), text);

      o.bareLeft = 0.4;
      RenderedSymbol damaged = Render(o);
      CProImage damagedImage = ViewSearchRect(damaged);
      CProBarcodeMatrix again;
      const bool read = Configure(again).Execute(damagedImage) && again.GetResultBuffer(0) != nullptr;
      EXPECT_FALSE(read) << "read " << (read ? again.GetResultBuffer(0) : "");
    }
  }
}

// A small symbol under a line of thin printed text, light on dark, which libdmtx reads as
// a text never printed when given the time (a grid over text and modules that its error
// correction makes fit): the tool reads the printed text or nothing, never another one.
TEST(ProBarcodeMatrix, GivesNoTextLibdmtxMadeUpUnderPrintedText) {
  const SymbolRenderOptions o{.text = "B9-u0mBe", .option3 = DM_SQUARE, .moduleSize = 4.354, .angleDeg = 218.044,
                              .centre = {186.23f, 197.37f}, .paper = 190, .ink = 41, .lightOnDark = true,
                              .blurSigma = 1.112, .noiseSigma = 7.671, .seed = 11, .perspective = 0.0577,
                              .unevenLight = 0.1473, .overprint = 1, .overprintText = "NO 4030309 MKD  DVXCA",
                              .overprintHeight = 2.972, .overprintFont = cv::FONT_HERSHEY_PLAIN,
                              .overprintWeight = 0.890, .overprintAngleDeg = 7.151, .overprintShift = -0.164,
                              .overprintAlong = -0.009};
  RenderedSymbol r = Render(o);
  CProImage img = ViewSearchRect(r);
  CProBarcodeMatrix m;
  Configure(m);
  if (m.Execute(img)) {
    EXPECT_STREQ(m.GetResultBuffer(), "B9-u0mBe") << "decoder " << m.GetResultDecoder();
  }
}

// Corpus tests: generated frames at many module sizes, all angles, contrasts, blur, noise and
// both polarities. Each corpus has a share that must read and no misread is allowed. The
// readers search without a time-out, so that the outcome does not depend on the machine's
// speed or load; read rates at the tool's default time-out are the decode benchmark's
// business.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "BarcodeTestUtil.h"

using namespace zvtest;

namespace {

std::string RandomText(std::mt19937& g, int minLen, int maxLen, const std::string& alphabet) {
  std::uniform_int_distribution<int> len(minLen, maxLen);
  std::uniform_int_distribution<size_t> ch(0, alphabet.size() - 1);
  std::string s;
  for (int i = len(g); i > 0; --i) s += alphabet[ch(g)];
  return s;
}

std::string Digits(std::mt19937& g, int n) { return RandomText(g, n, n, "0123456789"); }

void Apply(const SymbolVariation& v, SymbolRenderOptions& o) {
  o.moduleSize = v.moduleSize;
  o.angleDeg = v.angleDeg;
  o.paper = v.paper;
  o.ink = v.ink;
  o.blurSigma = v.blurSigma;
  o.noiseSigma = v.noiseSigma;
  o.lightOnDark = v.lightOnDark;
}

struct Outcome {
  int frames = 0, reads = 0, misreads = 0;
};

}  // namespace

TEST(BarcodeCorpus, DataMatrixSquareAndRectangular) {
  std::mt19937 g(4242);
  std::uniform_real_distribution<float> cx(60, 580), cy(60, 420);
  const auto vars = MakeVariations(90, 99, false, 2.2, 7.0);
  Outcome out;
  for (size_t i = 0; i < vars.size(); ++i) {
    SymbolRenderOptions o;
    o.symbology = BARCODE_DATAMATRIX;
    o.text = RandomText(g, 4, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./");
    o.dmRectangle = i % 3 == 2;
    o.option3 = o.dmRectangle ? 0 : DM_SQUARE;
    Apply(vars[i], o);
    o.seed = unsigned(i + 1);
    o.centre = {cx(g), cy(g)};
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    m.SetTimeoutEnabled(false);
    m.SetAutoLightDark(true);
    ++out.frames;
    if (m.Execute(img)) {
      const bool right = o.text == m.GetResultBuffer();
      out.reads += right;
      out.misreads += !right;
      EXPECT_TRUE(right) << "frame " << i << " read " << m.GetResultBuffer() << " instead of " << o.text;
    }
  }
  EXPECT_EQ(out.misreads, 0);
  EXPECT_GE(out.reads, out.frames * 95 / 100) << out.reads << " of " << out.frames;
}

TEST(BarcodeCorpus, LinearSymbologies) {
  struct Case {
    const char* name;
    int zint, bit;
    std::string (*data)(std::mt19937&);
  } cases[] = {
      {"Code 39", BARCODE_CODE39, PRO_LINEAR_CODE39,
       [](std::mt19937& g) { return RandomText(g, 4, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }},
      {"Code 128", BARCODE_CODE128, PRO_LINEAR_CODE128,
       [](std::mt19937& g) { return RandomText(g, 4, 14, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./"); }},
      {"ITF", BARCODE_C25INTER, PRO_LINEAR_ITF, [](std::mt19937& g) { return Digits(g, 2 * (3 + int(g() % 5))); }},
      {"Codabar", BARCODE_CODABAR, PRO_LINEAR_CODABAR,
       [](std::mt19937& g) { return "A" + RandomText(g, 4, 10, "0123456789-$:/.+") + "B"; }},
      {"UPC-A", BARCODE_UPCA, PRO_LINEAR_UPCA, [](std::mt19937& g) { return Digits(g, 11); }},
      {"UPC-E", BARCODE_UPCE, PRO_LINEAR_UPCE, [](std::mt19937& g) {
         // Number system 0, then a number that zero suppression can shorten: with a last
         // digit of 5 to 9 the fifth digit must not be 0.
         return "0" + Digits(g, 4) + char('1' + g() % 9) + char('5' + g() % 5);
       }},
      {"EAN-8", BARCODE_EANX, PRO_LINEAR_EAN8, [](std::mt19937& g) { return Digits(g, 7); }},
      {"EAN-13", BARCODE_EANX, PRO_LINEAR_EAN13, [](std::mt19937& g) { return Digits(g, 12); }},
      {"Code 93", BARCODE_CODE93, PRO_LINEAR_CODE93,
       [](std::mt19937& g) { return RandomText(g, 4, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }},
  };
  for (const Case& c : cases) {
    for (bool clean : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (clean ? " clean" : " degraded"));
      std::mt19937 g(unsigned(c.zint * 7 + clean));
      std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
      const auto vars = MakeVariations(clean ? 20 : 16, unsigned(c.zint * 13 + clean), clean, 1.8, 4.0);
      Outcome out;
      for (size_t i = 0; i < vars.size(); ++i) {
        SymbolRenderOptions o;
        o.symbology = c.zint;
        o.text = c.data(g);
        o.heightScale = 0.5;
        Apply(vars[i], o);
        o.seed = unsigned(i + 3);
        o.centre = {cx(g), cy(g)};
        RenderedSymbol r;
        ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
        // The readable text less Code 39's asterisks and Codabar's start and stop.
        std::string want = r.humanText;
        if (c.zint == BARCODE_CODE39 || c.zint == BARCODE_CODABAR) want = want.substr(1, want.size() - 2);
        CProImage img = ViewSearchRect(r);
        CProBarcodeLinear l;
        l.SetType(c.bit);
        l.SetTimeoutEnabled(false);
        l.SetAutoOrientation(true);
        l.SetAutoLightDark(true);
        l.SetMinNumChars(1);
        ++out.frames;
        if (l.Execute(img)) {
          const bool right = want == l.GetResultBuffer();
          out.reads += right;
          out.misreads += !right;
          EXPECT_TRUE(right) << "frame " << i << " read " << l.GetResultBuffer() << " instead of " << want;
        }
      }
      EXPECT_EQ(out.misreads, 0);
      // Clean frames all read; degraded ones at least four in five.
      EXPECT_GE(out.reads, clean ? out.frames : out.frames * 4 / 5) << out.reads << " of " << out.frames;
    }
  }
}

// The hard corpus: inkjet prints on a moving line (blur to 1.2 px, noise to sigma 10,
// contrast down to 25 %, modules from 2 px, perspective, uneven light, text crossing and
// touching the symbol, rectangular symbols, every rotation). Nothing may be misread; the
// read share is a floor under what the readers manage today.
TEST(BarcodeCorpus, DataMatrixHardPrints) {
  std::mt19937 g(8080);
  std::uniform_real_distribution<float> cx(80, 560), cy(80, 400);
  const auto vars = MakeHardVariations(50, 31, 2.0, 6.0);
  Outcome out;
  for (size_t i = 0; i < vars.size(); ++i) {
    SymbolRenderOptions o;
    o.symbology = BARCODE_DATAMATRIX;
    o.text = RandomText(g, 6, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./");
    o.dmRectangle = i % 3 == 2;
    o.option3 = o.dmRectangle ? 0 : DM_SQUARE;
    ApplyVariation(vars[i], o);
    o.seed = unsigned(i + 1);
    o.centre = {cx(g), cy(g)};
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    m.SetTimeoutEnabled(false);
    m.SetAutoLightDark(true);
    ++out.frames;
    if (m.Execute(img)) {
      const bool right = o.text == m.GetResultBuffer();
      out.reads += right;
      out.misreads += !right;
      EXPECT_TRUE(right) << "frame " << i << " read " << m.GetResultBuffer() << " instead of " << o.text;
    }
  }
  EXPECT_EQ(out.misreads, 0);
  EXPECT_GE(out.reads, out.frames * 84 / 100) << out.reads << " of " << out.frames;
}

// Hard prints with a line of printed text over every symbol, crossing it (through its
// middle rows) or touching its finder edge, in turn. Modules under the text read as
// erasures; nothing may be misread.
TEST(BarcodeCorpus, DataMatrixPrintedTextOverSymbol) {
  std::mt19937 g(6161);
  std::uniform_real_distribution<float> cx(80, 560), cy(80, 400);
  auto vars = MakeHardVariations(40, 63, 3.0, 6.0);
  Outcome crossing, touching;
  for (size_t i = 0; i < vars.size(); ++i) {
    SymbolRenderOptions o;
    o.symbology = BARCODE_DATAMATRIX;
    o.text = RandomText(g, 10, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./");
    o.dmRectangle = i % 4 == 3;
    o.option3 = o.dmRectangle ? 0 : DM_SQUARE;
    vars[i].overprint = i % 2 ? 2 : 1;
    ApplyVariation(vars[i], o);
    o.seed = unsigned(i + 11);
    o.centre = {cx(g), cy(g)};
    RenderedSymbol r;
    ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
    CProImage img = ViewSearchRect(r);
    CProBarcodeMatrix m;
    m.SetTimeoutEnabled(false);
    m.SetAutoLightDark(true);
    Outcome& out = o.overprint == 1 ? crossing : touching;
    ++out.frames;
    if (m.Execute(img)) {
      const bool right = o.text == m.GetResultBuffer();
      out.reads += right;
      out.misreads += !right;
      EXPECT_TRUE(right) << "frame " << i << " read " << m.GetResultBuffer() << " instead of " << o.text;
    }
  }
  EXPECT_EQ(crossing.misreads + touching.misreads, 0);
  EXPECT_GE(crossing.reads * 100, crossing.frames * 90) << crossing.reads << " of " << crossing.frames;
  EXPECT_GE(touching.reads * 100, touching.frames * 85) << touching.reads << " of " << touching.frames;
}

TEST(BarcodeCorpus, LinearHardPrints) {
  struct Case {
    const char* name;
    int zint, bit;
    std::string (*data)(std::mt19937&);
    double heightScale;
    int minPercent;
    double maxLean = 180.0;  // Pharmacode reads one way only: it leans at most this far
  } cases[] = {
      {"Code 128", BARCODE_CODE128, PRO_LINEAR_CODE128,
       [](std::mt19937& g) { return RandomText(g, 4, 14, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./"); }, 0.5, 93},
      {"Codabar", BARCODE_CODABAR, PRO_LINEAR_CODABAR,
       [](std::mt19937& g) { return "A" + RandomText(g, 4, 10, "0123456789-$:/.+") + "B"; }, 0.5, 93},
      {"EAN-13", BARCODE_EANX, PRO_LINEAR_EAN13, [](std::mt19937& g) { return Digits(g, 12); }, 0.5, 93},
      {"UPC-E", BARCODE_UPCE, PRO_LINEAR_UPCE,
       [](std::mt19937& g) { return "0" + Digits(g, 4) + char('1' + g() % 9) + char('5' + g() % 5); }, 0.5, 93},
      // Blurred two-pixel bars read from a sharpened view, confirmed by its two halves.
      {"Code 39", BARCODE_CODE39, PRO_LINEAR_CODE39,
       [](std::mt19937& g) { return RandomText(g, 4, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }, 0.5, 93},
      {"ITF", BARCODE_C25INTER, PRO_LINEAR_ITF, [](std::mt19937& g) { return Digits(g, 2 * (3 + int(g() % 5))); }, 0.5, 93},
      {"UPC-A", BARCODE_UPCA, PRO_LINEAR_UPCA, [](std::mt19937& g) { return Digits(g, 11); }, 0.5, 85},
      {"EAN-8", BARCODE_EANX, PRO_LINEAR_EAN8, [](std::mt19937& g) { return Digits(g, 7); }, 0.5, 93},
      {"Code 93", BARCODE_CODE93, PRO_LINEAR_CODE93,
       [](std::mt19937& g) { return RandomText(g, 4, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. $/+%"); }, 0.5, 93},
      {"Postnet", BARCODE_POSTNET, PRO_LINEAR_POSTNET, [](std::mt19937& g) { return Digits(g, 11); }, 1.0, 93},
      // The postal codes at two-pixel bars blurred up to a pixel (read from the grey profile).
      {"Postnet blurred", BARCODE_POSTNET, PRO_LINEAR_POSTNET, [](std::mt19937& g) { return Digits(g, 5); }, 1.0, 93},
      {"Planet blurred", BARCODE_PLANET, PRO_LINEAR_PLANET, [](std::mt19937& g) { return Digits(g, 11); }, 1.0, 93},
      {"Intelligent Mail blurred", BARCODE_USPS_IMAIL, PRO_LINEAR_IMB,
       [](std::mt19937& g) { return "0" + std::string(1, char('0' + g() % 5)) + Digits(g, 18) + "-" + Digits(g, 11); }, 1.0, 93},
      {"BC412", BARCODE_BC412, PRO_LINEAR_BC412,
       [](std::mt19937& g) { return RandomText(g, 7, 12, "0123456789ABCDEFGHIJKLMNPQRSTUVWXYZ"); }, 0.5, 93},
      // No check character: text touching the bars is split off by its height.
      {"Pharmacode", BARCODE_PHARMA, PRO_LINEAR_PHARMA_STANDARD,
       [](std::mt19937& g) { return std::to_string(3 + g() % 131068); }, 0.5, 93, 60.0},
      // Bars and spaces of one module that blur together: read from the tracks' grey levels.
      {"Pharmacode two-track", BARCODE_PHARMA_TWO, PRO_LINEAR_PHARMA_COMP,
       [](std::mt19937& g) { return std::to_string(4 + g() % 64570077); }, 1.0, 87, 60.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 g(unsigned(c.zint * 5 + 1));
    std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
    auto vars = MakeHardVariations(16, unsigned(c.zint * 17), 2.0, 2.5, 0.5, 1.0);
    Outcome out;
    for (size_t i = 0; i < vars.size(); ++i) {
      SymbolRenderOptions o;
      o.symbology = c.zint;
      o.text = c.data(g);
      ApplyVariation(vars[i], o);
      o.overprint = o.overprint ? 2 : 0;  // text touches the bars; none crosses them
      o.overprintHeight = 6.0;
      o.heightScale = c.heightScale;
      if (c.maxLean < 180.0) o.angleDeg = std::fmod(o.angleDeg, 2 * c.maxLean) - c.maxLean;
      o.seed = unsigned(i + 5);
      o.centre = {cx(g), cy(g)};
      RenderedSymbol r;
      ASSERT_TRUE(RenderSymbol(o, r)) << r.error;
      std::string want = r.humanText;
      if (c.zint == BARCODE_CODE39 || c.zint == BARCODE_CODABAR) want = want.substr(1, want.size() - 2);
      if (want.empty()) {
        want = o.text;
        want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
      }
      CProImage img = ViewSearchRect(r);
      CProBarcodeLinear l;
      l.SetType(c.bit);
      l.SetTimeoutEnabled(false);
      l.SetAutoOrientation(true);
      l.SetAutoLightDark(true);
      ++out.frames;
      if (l.Execute(img)) {
        const bool right = want == l.GetResultBuffer();
        out.reads += right;
        out.misreads += !right;
        EXPECT_TRUE(right) << "frame " << i << " read " << l.GetResultBuffer() << " instead of " << want;
      }
    }
    EXPECT_EQ(out.misreads, 0);
    EXPECT_GE(out.reads * 100, out.frames * c.minPercent) << out.reads << " of " << out.frames;
    std::printf("[          ] %s: %d of %d read\n", c.name, out.reads, out.frames);
  }
}

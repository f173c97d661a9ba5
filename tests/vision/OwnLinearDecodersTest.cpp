// Own linear decoders on frames drawn from libzint symbols: every symbology over a table
// of payloads and a table of conditions (module size, angle, contrast, blur, noise,
// polarity), check-character pass and fail, damaged symbols, wrong symbologies and empty
// frames. A read must be the exact expected text; a damaged symbol must not read.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "PostalRender.h"
#include "SymbolRenderer.h"
#include "vision/linear/IntelligentMailCodec.h"
#include "vision/linear/OwnLinearDecoders.h"
#include "vision/linear/PostalProfile.h"

using zvtest::EncodedSymbol;
using zvtest::FrameOptions;

namespace {

struct Payload {
  ZvOwnSymbology sym;
  int zint;
  std::string data;
  std::string expected;  // text with the check flag set
  int respace = 0;       // Pharmacode wide space: spaces of this many modules
};

const std::vector<Payload>& Payloads() {
  static const std::vector<Payload> p = {
      {ZvOwnSymbology::BC412, BARCODE_BC412, "A000000", "A000000"},
      {ZvOwnSymbology::BC412, BARCODE_BC412, "ZENTRVA12", "ZENTRVA12"},
      {ZvOwnSymbology::BC412, BARCODE_BC412, "1Q2W3E4R5T6Y7U8I9P", "1Q2W3E4R5T6Y7U8I9P"},
      {ZvOwnSymbology::PharmaStandard, BARCODE_PHARMA, "1234", "1234"},
      {ZvOwnSymbology::PharmaStandard, BARCODE_PHARMA, "3", "3"},
      {ZvOwnSymbology::PharmaStandard, BARCODE_PHARMA, "131070", "131070"},
      {ZvOwnSymbology::PharmaStandard, BARCODE_PHARMA, "65535", "65535"},
      {ZvOwnSymbology::PharmaWideSpace, BARCODE_PHARMA, "1234", "1234", 4},
      {ZvOwnSymbology::PharmaWideSpace, BARCODE_PHARMA, "98765", "98765", 4},
      {ZvOwnSymbology::PharmaWideSpace, BARCODE_PHARMA, "255", "255", 4},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "1234", "1234"},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "1234567", "1234567"},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "5", "5"},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "12345", "12345"},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "555551237", "555551237"},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "98765432109", "98765432109"},
      {ZvOwnSymbology::Planet, BARCODE_PLANET, "12345678901", "12345678901"},
      {ZvOwnSymbology::Planet, BARCODE_PLANET, "4012345678901", "4012345678901"},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "01234567094987654321-01234567891",
       "0123456709498765432101234567891"},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "00040123456200800001-987654321",
       "00040123456200800001987654321"},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "53379777234994544928-51135",
       "5337977723499454492851135"},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "01234567094987654321",
       "01234567094987654321"},
  };
  return p;
}

bool IsPharma(ZvOwnSymbology s) {
  return s == ZvOwnSymbology::PharmaStandard || s == ZvOwnSymbology::PharmaWideSpace ||
         s == ZvOwnSymbology::PharmaComplementary;
}

EncodedSymbol Encode(const Payload& p) {
  EncodedSymbol s;
  std::string err;
  EXPECT_TRUE(zvtest::EncodeSymbol(p.zint, p.data, s, &err)) << err;
  if (p.respace) zvtest::RespaceBars(s, p.respace);
  return s;
}

struct Condition {
  const char* name;
  FrameOptions o;
};

std::vector<Condition> Conditions(bool pharma) {
  auto make = [](double px, double angle, int dark, int light, double blur, double noise, bool inv) {
    FrameOptions o;
    o.modulePx = px;
    o.angleDeg = angle;
    o.dark = dark;
    o.light = light;
    o.blurSigma = blur;
    o.noiseSigma = noise;
    o.lightBars = inv;
    return o;
  };
  // Pharmacode has no reading direction of its own: it is read the way up that is
  // closer to upright, so its angles stay within a quarter turn.
  const double a1 = pharma ? -35 : 145, a2 = pharma ? 62 : 243, a3 = pharma ? -80 : 300;
  return {
      {"clean 3px", make(3, 0, 25, 225, 0, 0, false)},
      {"small 2px", make(2, 0, 25, 225, 0, 0, false)},
      {"large 5px", make(5, 0, 25, 225, 0, 0, false)},
      {"rotated 17", make(3, 17, 25, 225, 0, 0, false)},
      {"rotated a1", make(3, a1, 25, 225, 0, 0, false)},
      {"rotated a2 light bars", make(3, a2, 25, 225, 0, 0, true)},
      {"rotated a3", make(3.5, a3, 25, 225, 0, 0, false)},
      {"upright 90", make(3, pharma ? 45 : 90, 25, 225, 0, 0, false)},
      {"low contrast", make(3, 8, 100, 160, 0, 0, false)},
      {"blur", make(3, -12, 25, 225, 0.9, 0, false)},
      {"noise", make(3, 33, 40, 210, 0, 12, false)},
      {"blur noise light bars", make(4, 5, 30, 220, 0.8, 8, true)},
  };
}

bool Read(ZvOwnSymbology sym, const cv::Mat& frame, ZvLinearRead& r, bool checkChar = true, bool autoOrient = true) {
  return DecodeOwnLinear(sym, frame, autoOrient, checkChar, r);
}

float Dist(cv::Point2f a, cv::Point2f b) { return float(cv::norm(a - b)); }

}  // namespace

TEST(OwnLinearDecoders, ReadsEveryPayloadUnderEveryCondition) {
  int frames = 0;
  for (const Payload& p : Payloads()) {
    const EncodedSymbol sym = Encode(p);
    for (const Condition& c : Conditions(IsPharma(p.sym))) {
      SCOPED_TRACE(p.data + " / " + c.name);
      cv::Point2f s, e;
      const cv::Mat frame = zvtest::RenderFrame(sym, c.o, &s, &e);
      ZvLinearRead r;
      const bool ok = Read(p.sym, frame, r);
      EXPECT_TRUE(ok);
      if (!ok) continue;
      EXPECT_EQ(r.text, p.expected);
      EXPECT_EQ(r.checkOk, !IsPharma(p.sym));
      // The end points are the symbol's reading line, in reading order.
      const float tol = float(3 * c.o.modulePx + 4);
      EXPECT_LT(Dist(r.start, s), tol) << r.start << " vs " << s;
      EXPECT_LT(Dist(r.end, e), tol) << r.end << " vs " << e;
      ++frames;
    }
  }
  EXPECT_GT(frames, 200);
}

TEST(OwnLinearDecoders, UprightWithoutAutoOrientation) {
  // Without auto orientation only upright symbols (slightly tilted, or upside down for
  // the symbologies with a reading direction) read.
  struct Case {
    size_t payload;
    double angle;
    bool reads;
  };
  const std::vector<Case> cases = {{0, 0, true}, {0, 2, true}, {0, 180, true}, {0, 40, false},
                                   {3, 0, true}, {13, 1.5, true}, {13, 180, true}, {18, 180, true},
                                   {18, -2, true}, {18, 75, false}};
  for (const Case& c : cases) {
    const Payload& p = Payloads()[c.payload];
    SCOPED_TRACE(p.data + " at " + std::to_string(c.angle));
    FrameOptions o;
    o.angleDeg = c.angle;
    ZvLinearRead r;
    const bool ok = Read(p.sym, zvtest::RenderFrame(Encode(p), o), r, true, false);
    EXPECT_EQ(ok, c.reads);
    if (ok) {
      EXPECT_EQ(r.text, p.expected);
    }
  }
}

TEST(OwnLinearDecoders, RegionsCutCloseAroundTheSymbol) {
  // The search region may hold little more than the symbol. Pharmacode, without a check
  // character, needs its quiet zones inside the region (twice its widest bar distance).
  struct Case {
    size_t payload;
    int margin;
    bool reads;
  };
  const std::vector<Case> cases = {{0, 3, true},  {13, 3, true},  {16, 3, true}, {18, 3, true},
                                   {10, 10, true}, {3, 30, true}, {3, 6, false}};
  for (const Case& c : cases) {
    const Payload& p = Payloads()[c.payload];
    SCOPED_TRACE(p.data + " margin " + std::to_string(c.margin));
    const cv::Mat frame = zvtest::RenderFrame(Encode(p), FrameOptions());
    cv::Mat ink;
    cv::threshold(frame, ink, 128, 255, cv::THRESH_BINARY_INV);
    cv::Rect r = cv::boundingRect(ink);
    r.x -= c.margin;
    r.y -= c.margin;
    r.width += 2 * c.margin;
    r.height += 2 * c.margin;
    ZvLinearRead read;
    EXPECT_EQ(Read(p.sym, frame(r & cv::Rect(0, 0, frame.cols, frame.rows)), read), c.reads) << read.text;
    if (c.reads) {
      EXPECT_EQ(read.text, p.expected);
    }
  }
}

TEST(OwnLinearDecoders, Bc412CheckCharacterFlag) {
  EncodedSymbol sym = Encode(Payloads()[0]);  // "A000000" is encoded as "AS000000"
  ASSERT_EQ(sym.text, "AS000000");
  FrameOptions o;
  o.angleDeg = 21;
  ZvLinearRead r;
  ASSERT_TRUE(Read(ZvOwnSymbology::BC412, zvtest::RenderFrame(sym, o), r, false));
  EXPECT_EQ(r.text, "AS000000");
  EXPECT_TRUE(r.checkOk);

  // Third character '0' (bars at modules 0, 2, 4, 6) becomes '1' (0, 2, 4, 7): the check
  // character no longer matches.
  const int base = 3 + 12 * 2;
  sym.rows[0][size_t(base + 6)] = false;
  sym.rows[0][size_t(base + 7)] = true;
  const cv::Mat bad = zvtest::RenderFrame(sym, o);
  EXPECT_FALSE(Read(ZvOwnSymbology::BC412, bad, r, true));
  ASSERT_TRUE(Read(ZvOwnSymbology::BC412, bad, r, false));
  EXPECT_EQ(r.text, "AS100000");
  EXPECT_FALSE(r.checkOk);
}

TEST(OwnLinearDecoders, PostnetWithWrongCheckDigitDoesNotRead) {
  // "12345": the first digit 1 (short short short tall tall) becomes 2 (tall at the
  // third and fifth bar): a valid pattern, but the digits no longer add up.
  EncodedSymbol sym = Encode(Payloads()[13]);
  FrameOptions o;
  o.angleDeg = -25;
  ZvLinearRead r;
  ASSERT_TRUE(Read(ZvOwnSymbology::Postnet, zvtest::RenderFrame(sym, o), r));
  sym.rows[0][2 * 3] = true;
  sym.rows[0][2 * 4] = false;
  EXPECT_FALSE(Read(ZvOwnSymbology::Postnet, zvtest::RenderFrame(sym, o), r));
}

TEST(OwnLinearDecoders, DamagedSymbolsDoNotRead) {
  struct Case {
    size_t payload;
    int x0, x1;  // module columns blotted out (background drawn over every row)
  };
  const std::vector<Case> cases = {{1, 40, 47}, {14, 30, 36}, {16, 60, 66}, {18, 50, 58}, {6, 10, 12}};
  for (const Case& c : cases) {
    const Payload& p = Payloads()[c.payload];
    SCOPED_TRACE(p.data);
    EncodedSymbol sym = Encode(p);
    for (auto& row : sym.rows)
      for (int x = c.x0; x <= c.x1 && x < sym.width; ++x) row[size_t(x)] = false;
    FrameOptions o;
    o.angleDeg = 11;
    ZvLinearRead r;
    const bool ok = Read(p.sym, zvtest::RenderFrame(sym, o), r);
    EXPECT_FALSE(ok) << r.text;
  }
}

TEST(OwnLinearDecoders, IntelligentMailRepairsOneBarAndRejectsMore) {
  const Payload& p = Payloads()[18];
  EncodedSymbol sym = Encode(p);
  // One ascender missing: the damaged character is repaired by the frame check.
  EncodedSymbol one = sym;
  int bar = -1;
  for (int b = 0; b < 65 && bar < 0; ++b)
    if (one.rows[0][size_t(2 * b)]) bar = b;
  one.rows[0][size_t(2 * bar)] = false;
  FrameOptions o;
  o.angleDeg = 160;
  ZvLinearRead r;
  ASSERT_TRUE(Read(ZvOwnSymbology::IntelligentMail, zvtest::RenderFrame(one, o), r));
  EXPECT_EQ(r.text, p.expected);
  // Five bars changed: no read.
  EncodedSymbol five = sym;
  for (int b : {3, 17, 29, 44, 60}) five.rows[2][size_t(2 * b)] = !five.rows[2][size_t(2 * b)];
  EXPECT_FALSE(Read(ZvOwnSymbology::IntelligentMail, zvtest::RenderFrame(five, o), r));
}

TEST(OwnLinearDecoders, IntelligentMailCodecNeverMisreadsDamagedBars) {
  // Straight on the bar states: every single damaged bar half is repaired or rejected,
  // and random damage of two to six bars never gives a wrong text.
  const Payload& p = Payloads()[19];
  const EncodedSymbol sym = Encode(p);
  std::vector<int> states(65);
  for (int b = 0; b < 65; ++b)
    states[size_t(b)] = (sym.rows[0][size_t(2 * b)] ? ZvImb::Ascender : 0) | (sym.rows[2][size_t(2 * b)] ? ZvImb::Descender : 0);
  ZvImb::DecodeResult res;
  ASSERT_TRUE(ZvImb::DecodeBars(states, res));
  EXPECT_EQ(res.tracking + res.routing, p.expected);
  EXPECT_EQ(res.correctedBars, 0);
  int repaired = 0;
  for (int b = 0; b < 65; ++b)
    for (int half : {ZvImb::Ascender, ZvImb::Descender}) {
      std::vector<int> s = states;
      s[size_t(b)] ^= half;
      ZvImb::DecodeResult r;
      if (ZvImb::DecodeBars(s, r)) {
        EXPECT_EQ(r.tracking + r.routing, p.expected);
        ++repaired;
      }
    }
  // A repair is refused when two candidates pass the frame check; most single damages
  // have one.
  EXPECT_GE(repaired, 120);
  std::mt19937 rng(5);
  int wrong = 0;
  for (int t = 0; t < 3000; ++t) {
    std::vector<int> s = states;
    const int n = 2 + int(rng() % 5);
    for (int k = 0; k < n; ++k) s[rng() % 65] ^= 1 + int(rng() % 3);
    ZvImb::DecodeResult r;
    if (ZvImb::DecodeBars(s, r) && r.tracking + r.routing != p.expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  states.pop_back();
  EXPECT_FALSE(ZvImb::DecodeBars(states, res));
}

TEST(OwnLinearDecoders, OtherSymbologiesAndEmptyFramesDoNotRead) {
  const std::vector<ZvOwnSymbology> all = {ZvOwnSymbology::BC412,      ZvOwnSymbology::PharmaStandard,
                                           ZvOwnSymbology::PharmaWideSpace, ZvOwnSymbology::PharmaComplementary,
                                           ZvOwnSymbology::Postnet,    ZvOwnSymbology::Planet,
                                           ZvOwnSymbology::IntelligentMail};
  FrameOptions o;
  o.angleDeg = 7;
  // One symbol of each payload group (the first of each symbology and of the tricky
  // one-class Pharmacode values).
  for (size_t i : {0, 3, 4, 5, 7, 9, 10, 12, 13, 16, 18}) {
    const Payload& p = Payloads()[i];
    const cv::Mat frame = zvtest::RenderFrame(Encode(p), o);
    for (ZvOwnSymbology s : all) {
      if (s == p.sym) continue;
      ZvLinearRead r;
      const bool ok = Read(s, frame, r);
      // The two one-track Pharmacode variants differ only in their spaces: a symbol of one
      // width class reads the same under either, which is no misread.
      const bool oneTrackPair = (s == ZvOwnSymbology::PharmaStandard && p.sym == ZvOwnSymbology::PharmaWideSpace) ||
                                (s == ZvOwnSymbology::PharmaWideSpace && p.sym == ZvOwnSymbology::PharmaStandard);
      if (ok && oneTrackPair) {
        EXPECT_EQ(r.text, p.expected);
      } else {
        EXPECT_FALSE(ok) << p.data << " read as " << int(s) << ": " << r.text;
      }
    }
  }
  cv::Mat blank(480, 640, CV_8UC1, cv::Scalar(200));
  cv::Mat noise(480, 640, CV_8UC1);
  cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat stripes(480, 640, CV_8UC1, cv::Scalar(220));
  std::mt19937 rng(9);
  for (int x = 20; x < 620;) {
    const int w = 1 + int(rng() % 6);
    const int top = 100 + int(rng() % 40), bottom = 300 + int(rng() % 40);
    cv::rectangle(stripes, cv::Rect(x, top, w, bottom - top), cv::Scalar(30), cv::FILLED);
    x += w + 1 + int(rng() % 8);
  }
  for (const cv::Mat& m : {blank, noise, stripes})
    for (ZvOwnSymbology s : all) {
      ZvLinearRead r;
      EXPECT_FALSE(Read(s, m, r)) << int(s) << ": " << r.text;
    }
  ZvLinearRead r;
  // A time-out that has passed before the first binarisation ends the search.
  const cv::Mat good = zvtest::RenderFrame(Encode(Payloads()[13]), o);
  EXPECT_TRUE(DecodeOwnLinear(ZvOwnSymbology::Postnet, good, true, true, r, 1000.0));
  EXPECT_FALSE(DecodeOwnLinear(ZvOwnSymbology::Postnet, good, true, true, r, 1e-6));
  EXPECT_FALSE(Read(ZvOwnSymbology::Postnet, cv::Mat(), r));
  EXPECT_FALSE(Read(ZvOwnSymbology::Postnet, cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)), r));
}

// Height-coded symbols of narrow bars (1.8-2.7 px modules) drawn by libzint at one pixel
// per module and turned: a tracker of three pixels, spaces under two pixels, and an axis
// estimate a degree or two short of the true tilt (the staircase edges of thin bars pull
// it towards upright) lost the short bars or merged neighbours. Each must read exactly,
// its reading line through the symbol in reading order.
TEST(OwnLinearDecoders, NarrowTurnedHeightCodedSymbols) {
  struct Case {
    ZvOwnSymbology sym;
    int zint;
    const char* data;
    const char* expected;
    double module, angle;
  };
  const Case cases[] = {
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "00902942969740766580-00315986661",
       "0090294296974076658000315986661", 2.29, 356},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "02415440981753617428-07083785968",
       "0241544098175361742807083785968", 1.82, 74},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "01668297730321509817-75858463631",
       "0166829773032150981775858463631", 1.80, 331},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "01757628423445892223-19576386040",
       "0175762842344589222319576386040", 1.88, 135},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "04803553970154951494-62628424519",
       "0480355397015495149462628424519", 1.85, 309},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "02750023450590635484-09690779642",
       "0275002345059063548409690779642", 2.66, 282},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "34989", "34989", 1.87, 171},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "44368939", "44368939", 1.82, -10},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "56870887", "56870887", 1.85, 0},
      {ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "38544342", "38544342", 1.83, -7},
  };
  for (const Case& c : cases) {
    for (const cv::Point2f centre : {cv::Point2f(320.f, 240.f), cv::Point2f(201.3f, 157.6f)}) {
      SCOPED_TRACE(std::string(c.data) + " module " + std::to_string(c.module) + " angle " + std::to_string(c.angle));
      zvtest::SymbolRenderOptions o;
      o.symbology = c.zint;
      o.text = c.data;
      o.moduleSize = c.module;
      o.angleDeg = c.angle;
      o.centre = centre;
      o.paper = 220;
      o.ink = 30;
      zvtest::RenderedSymbol rs;
      ASSERT_TRUE(zvtest::RenderSymbol(o, rs)) << rs.error;
      ZvLinearRead r;
      const bool ok = DecodeOwnLinear(c.sym, rs.frame(rs.searchRect), true, true, r);
      EXPECT_TRUE(ok);
      if (!ok) continue;
      EXPECT_EQ(r.text, c.expected);
      EXPECT_TRUE(r.checkOk || c.sym == ZvOwnSymbology::PharmaComplementary);
      // The reading line runs from the symbol's left edge to its right edge (corners:
      // top-left, top-right, bottom-right, bottom-left of the upright symbol).
      const cv::Point2f off(float(rs.searchRect.x), float(rs.searchRect.y));
      const cv::Point2f left = (rs.corners[0] + rs.corners[3]) * 0.5f - off;
      const cv::Point2f right = (rs.corners[1] + rs.corners[2]) * 0.5f - off;
      const float tol = float(3 * rs.moduleSize + 4);
      EXPECT_LT(cv::norm(r.start - left), tol) << r.start << " vs " << left;
      EXPECT_LT(cv::norm(r.end - right), tol) << r.end << " vs " << right;
    }
  }
}

// The two-means split of bar ends into two parallel lines: ends beyond their own line (a
// bar end carried on by touching print) are no doubt their own, ends between the lines
// are; the share towards the other line is reported for each end.
TEST(PostalProfile, SplitTwoLinesDoubtsOnlyEndsBetweenTheLines) {
  struct Case {
    const char* name;
    int index;        // the end moved (-1: none)
    float moveBy;     // towards the other line (+) or away from it (-), in line distances
    bool betweenOnly;
    float maxShare;
    bool splits;
  } cases[] = {
      {"clean, strict", -1, 0.f, false, 0.35f, true},
      {"beyond its line, strict", 4, -0.6f, false, 0.35f, false},
      {"beyond its line, between only", 4, -0.6f, true, 0.35f, true},
      {"between the lines", 4, 0.4f, true, 0.35f, false},
      {"between the lines, tolerated", 4, 0.4f, true, 0.5f, true},
      {"lower end between the lines", 5, 0.4f, true, 0.35f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Upper ends at 0 and lower ends at 10, on a slope of a tenth of a pixel per column.
    std::vector<float> x, y;
    for (int i = 0; i < 20; ++i) {
      x.push_back(float(4 * i));
      float v = (i % 2 == 0) ? 0.f : 10.f;
      if (i == c.index) v += (i % 2 == 0 ? 10.f : -10.f) * c.moveBy;
      y.push_back(v + 0.1f * x.back());
    }
    std::vector<int> upper;
    std::vector<float> toward;
    float sep = 0;
    EXPECT_EQ(ZvPostal::SplitTwoLines(x, y, upper, 2.f, c.maxShare, &sep, c.betweenOnly, &toward), c.splits);
    if (!c.splits) continue;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(upper[size_t(i)], i % 2 == 0 ? 1 : 0) << i;
    EXPECT_NEAR(sep, 10.f, 1.5f);
    if (c.index >= 0) {
      EXPECT_NEAR(toward[size_t(c.index)], c.moveBy, 0.15f);  // the moved end pulls its line a little
    }
  }
}

// The grey-profile reading of an upright view: blurred two-pixel bars read in either
// polarity, confirmed by both column samplings; a Postnet bar cut short (one digit then
// has one tall bar) gives no read at all.
TEST(PostalProfile, ReadsUprightBlurredViewsOfEitherPolarity) {
  struct Case {
    ZvPostal::Kind kind;
    int zint;
    const char* data;
    const char* expected;
    bool cutBar;
    bool reads;
  } cases[] = {
      {ZvPostal::Kind::Postnet, BARCODE_POSTNET, "555551237", "555551237", false, true},
      {ZvPostal::Kind::Planet, BARCODE_PLANET, "4012345678901", "4012345678901", false, true},
      {ZvPostal::Kind::IntelligentMail, BARCODE_USPS_IMAIL, "01234567094987654321-01234567891",
       "0123456709498765432101234567891", false, true},
      {ZvPostal::Kind::Postnet, BARCODE_POSTNET, "555551237", "", true, false},
  };
  for (const Case& c : cases) {
    for (const bool lightBars : {false, true}) {
      SCOPED_TRACE(std::string(c.data) + (lightBars ? " light bars" : "") + (c.cutBar ? " cut" : ""));
      Payload p{ZvOwnSymbology::Postnet, c.zint, c.data, c.expected};
      EncodedSymbol sym = Encode(p);
      if (c.cutBar) {
        // The first tall bar of the second digit loses its upper part: it stands short.
        const int col = [&] {
          int bars = 0;
          for (int x = 0; x < sym.width; ++x)
            if (sym.rows[0][size_t(x)] && ++bars > 6) return x;
          return -1;
        }();
        ASSERT_GE(col, 0);
        sym.rows[0][size_t(col)] = false;
      }
      FrameOptions o;
      o.modulePx = 2.0;
      o.blurSigma = 1.0;
      o.noiseSigma = 4;
      o.dark = 60;
      o.light = 200;
      o.lightBars = lightBars;
      const cv::Mat frame = zvtest::RenderFrame(sym, o);
      ZvPostal::ProfileRead r;
      const bool ok = ZvPostal::ReadProfile(c.kind, frame, cv::Mat(), r);
      EXPECT_EQ(ok, c.reads) << r.text;
      if (!ok || !c.reads) continue;
      EXPECT_EQ(r.text, c.expected);
      EXPECT_TRUE(r.confirmed);
      EXPECT_LT(r.start.x, r.end.x);  // upright: read left to right
    }
  }
}

// Postal symbols as the line prints them: two-pixel bars under a pixel of blur, noise,
// perspective, light falling off, text touching the bars. None of these read before the
// bars were measured on the grey profile; each must now read exactly.
TEST(OwnLinearDecoders, BlurredPostalPrintsOfTheLine) {
  struct Case {
    ZvOwnSymbology sym;
    int zint;
    const char* data;
    const char* expected;
    double module, angle, blur, noise, perspective, light;
    int paper, ink, overprint;
    unsigned seed;
  } cases[] = {
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "28436", "28436", 2.0, 225, 1.0, 6, 0.06, 0.30, 200, 140, 2, 11},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "43006950081", "43006950081", 2.1, 313, 0.9, 8, 0.07, 0.10, 180, 120,
       0, 12},
      {ZvOwnSymbology::Planet, BARCODE_PLANET, "0123456789012", "0123456789012", 2.3, 107, 0.8, 10, 0.08, 0.35, 170,
       110, 0, 15},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "00040123456200800001-987654321",
       "00040123456200800001987654321", 2.2, 196, 0.9, 6, 0.08, 0.15, 190, 120, 0, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    zvtest::SymbolRenderOptions o;
    o.symbology = c.zint;
    o.text = c.data;
    o.moduleSize = c.module;
    o.angleDeg = c.angle;
    o.blurSigma = c.blur;
    o.noiseSigma = c.noise;
    o.perspective = c.perspective;
    o.unevenLight = c.light;
    o.paper = c.paper;
    o.ink = c.ink;
    o.overprint = c.overprint;
    o.overprintHeight = 6.0;
    o.seed = c.seed;
    o.centre = {300.f, 250.f};
    zvtest::RenderedSymbol rs;
    ASSERT_TRUE(zvtest::RenderSymbol(o, rs)) << rs.error;
    ZvLinearRead r;
    ASSERT_TRUE(DecodeOwnLinear(c.sym, rs.frame(rs.searchRect), true, true, r));
    EXPECT_EQ(r.text, c.expected);
    // The reading line runs along the symbol from its left end to its right end.
    const cv::Point2f off(float(rs.searchRect.x), float(rs.searchRect.y));
    const cv::Point2f left = (rs.corners[0] + rs.corners[3]) * 0.5f - off;
    const cv::Point2f right = (rs.corners[1] + rs.corners[2]) * 0.5f - off;
    const float tol = float(4 * rs.moduleSize + 6);
    EXPECT_LT(cv::norm(r.start - left), tol) << r.start << " vs " << left;
    EXPECT_LT(cv::norm(r.end - right), tol) << r.end << " vs " << right;
  }
}

// A BC412 symbol needs its quiet zones: print a few modules before its start bar (as when
// the first characters of a blurred symbol merge into one blob and the rest reads as a
// shorter symbol) stops the read; the same print further away does not.
TEST(OwnLinearDecoders, Bc412NeedsClearQuietZones) {
  struct Case {
    double gapModules;  // between the print and the start bar
    bool reads;
  } cases[] = {{3, false}, {5, false}, {20, true}};
  const Payload& p = Payloads()[1];  // ZENTRVA12
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gapModules);
    FrameOptions o;
    o.modulePx = 3.0;
    cv::Point2f start, end;
    cv::Mat frame = zvtest::RenderFrame(Encode(p), o, &start, &end);
    // A solid square of eight modules, centred on the reading line: not bar-shaped, so it
    // joins no group of bars.
    const float m = float(o.modulePx);
    const cv::Rect block(int(start.x - float(c.gapModules + 8) * m), int(start.y - 4 * m), int(8 * m), int(8 * m));
    frame(block).setTo(o.dark);
    ZvLinearRead r;
    EXPECT_EQ(Read(p.sym, frame, r, false), c.reads) << r.text;
    if (c.reads) {
      EXPECT_EQ(r.text, Encode(p).text);  // without the check flag: every character as printed
    }
  }
}

// One-track Pharmacode with a line of text touching the ends of its bars (an address
// printed too close): the text joins the bars in every binarisation and stands in the
// quiet zones. The bars are told from the text by their height, so the symbol reads; a
// short piece of a bar among the bars' rows beside the symbol is no text and still stops
// the read (without a check character, it could be a bar of the symbol the binary lost).
TEST(OwnLinearDecoders, PharmacodeWithTextTouchingItsBars) {
  struct Case {
    const char* data;
    double module, angle, blur;
    int noise;
    double perspective, light;
    bool lightOnDark;
    unsigned seed;
  } cases[] = {
      {"89606", 2.15, -4, 0.8, 6, 0.06, 0.2, false, 21},
      {"34951", 2.02, 2, 0.7, 8, 0.05, 0.3, false, 22},
      {"1604", 2.21, 23, 0.9, 5, 0.08, 0.1, true, 23},
      {"121451", 2.3, -45, 1.0, 10, 0.04, 0.25, false, 24},
      {"3", 2.5, 10, 0.6, 4, 0.0, 0.0, false, 25},
  };
  for (const Case& c : cases) {
    for (const bool piece : {false, true}) {
      SCOPED_TRACE(std::string(c.data) + (piece ? " with a bar piece beside it" : ""));
      zvtest::SymbolRenderOptions o;
      o.symbology = BARCODE_PHARMA;
      o.text = c.data;
      o.moduleSize = c.module;
      o.heightScale = 0.5;
      o.angleDeg = c.angle;
      o.blurSigma = c.blur;
      o.noiseSigma = c.noise;
      o.perspective = c.perspective;
      o.unevenLight = c.light;
      o.lightOnDark = c.lightOnDark;
      o.paper = 190;
      o.ink = 70;
      o.overprint = 2;
      o.overprintHeight = 6.0;
      o.seed = c.seed;
      o.centre = {320.f, 240.f};
      zvtest::RenderedSymbol rs;
      ASSERT_TRUE(zvtest::RenderSymbol(o, rs)) << rs.error;
      cv::Mat frame = rs.frame.clone();
      if (piece) {
        // Two modules before the first bar (the symbol's own space), over the middle half
        // of the bars' height, one narrow bar wide, in ink.
        const cv::Point2f left = (rs.corners[0] + rs.corners[3]) * 0.5f;
        const cv::Point2f along = (rs.corners[1] - rs.corners[0]) / float(cv::norm(rs.corners[1] - rs.corners[0]));
        const cv::Point2f up = (rs.corners[0] - rs.corners[3]) * 0.25f;
        const cv::Point2f at = left - along * float(2.5 * rs.moduleSize);
        const float half = float(0.5 * rs.moduleSize);
        std::vector<cv::Point> quad = {at - along * half + up, at + along * half + up, at + along * half - up,
                                       at - along * half - up};
        cv::fillConvexPoly(frame, quad, cv::Scalar(o.lightOnDark ? o.paper : o.ink), cv::LINE_AA);
      }
      ZvLinearRead r;
      const bool ok = DecodeOwnLinear(ZvOwnSymbology::PharmaStandard, frame(rs.searchRect), true, false, r);
      if (piece) {
        EXPECT_FALSE(ok) << r.text;
      } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(r.text, c.data);
      }
    }
  }
}

// Two-track Pharmacode whose last two bars, a full bar and a lower half bar, are joined
// over the lower track (their space filled, as blur on a narrow space leaves it in the
// binary): the joined blob has a full bar's height and, on average, hardly more than a
// bar's width. It must not read as one full bar (the value without its last digit, a
// misread); the same symbol without the join reads.
TEST(OwnLinearDecoders, PharmacodeTwoTrackJoinedBarsDoNotReadShort) {
  const Payload p{ZvOwnSymbology::PharmaComplementary, BARCODE_PHARMA_TWO, "10903330", "10903330"};
  for (const bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "joined" : "intact");
    EncodedSymbol sym = Encode(p);
    ASSERT_GE(sym.rows.size(), 2u);
    if (joined) {
      // The last two bars' columns on the bottom row (the lower track): a full bar, then
      // a half bar; the space between them is filled over the lower half of the rows.
      const auto& bottom = sym.rows.back();
      std::vector<int> starts, ends;
      for (int x = 0; x < sym.width; ++x) {
        const bool on = bottom[size_t(x)], before = x > 0 && bottom[size_t(x - 1)];
        if (on && !before) starts.push_back(x);
        if (on && (x + 1 == sym.width || !bottom[size_t(x + 1)])) ends.push_back(x);
      }
      ASSERT_GE(starts.size(), 2u);
      ASSERT_TRUE(sym.rows.front()[size_t(starts[starts.size() - 2])]);   // a full bar
      ASSERT_FALSE(sym.rows.front()[size_t(starts.back())]);              // then a lower bar
      for (size_t y = sym.rows.size() / 2; y < sym.rows.size(); ++y)
        for (int x = ends[ends.size() - 2] + 1; x < starts.back(); ++x) sym.rows[y][size_t(x)] = true;
    }
    for (const double angle : {0.0, -16.0, 25.0}) {
      FrameOptions o;
      o.modulePx = 2.1;
      o.angleDeg = angle;
      o.blurSigma = 0.6;
      o.noiseSigma = 4;
      ZvLinearRead r;
      const bool ok = Read(p.sym, zvtest::RenderFrame(sym, o), r, false);
      if (joined) {
        EXPECT_FALSE(ok && r.text != p.expected) << "angle " << angle << " misread " << r.text;
      } else {
        EXPECT_TRUE(ok) << "angle " << angle;
        EXPECT_EQ(r.text, p.expected) << "angle " << angle;
      }
    }
  }
}

// Blurred Intelligent Mail prints of the hard corpus (drawn as the decode bench draws its
// hard frames) on which one sampling of the bars' ends reads and the other does not (a
// doubtful end too many on that side): a further sampling (the bars' centres, or nearer
// to or further out on the failing side) confirms the read. Nothing is misread.
TEST(OwnLinearDecoders, IntelligentMailConfirmedByAFurtherSampling) {
  auto digits = [](std::mt19937& g, int n) {
    std::string s;
    std::uniform_int_distribution<int> d(0, 9);
    for (int i = 0; i < n; ++i) s += char('0' + d(g));
    return s;
  };
  std::mt19937 g(unsigned(BARCODE_USPS_IMAIL * 31 - 1));
  auto vars = zvtest::MakeHardVariations(120, unsigned(BARCODE_USPS_IMAIL + 977), 2.0, 2.5, 0.5, 1.0);
  std::uniform_real_distribution<float> cx(100, 540), cy(100, 380);
  const std::vector<int> oneSided = {7, 23, 25, 32, 51};
  int n = 0;
  for (auto& v : vars) {
    if (n > oneSided.back()) break;
    v.overprint = v.overprint ? 2 : 0;
    zvtest::SymbolRenderOptions o;
    o.symbology = BARCODE_USPS_IMAIL;
    o.text = "0" + digits(g, 1) + digits(g, 18) + "-" + digits(g, 11);
    zvtest::ApplyVariation(v, o);
    o.heightScale = 1.0;
    o.overprintHeight = 6.0;
    o.seed = unsigned(n + 7);
    o.centre = cv::Point2f(cx(g), cy(g));
    zvtest::RenderedSymbol rs;
    if (!zvtest::RenderSymbol(o, rs)) continue;
    const bool named = std::find(oneSided.begin(), oneSided.end(), n) != oneSided.end();
    SCOPED_TRACE("frame " + std::to_string(n));
    ++n;
    if (!named && n % 4) continue;  // the named frames and every fourth of the others
    std::string want = o.text;
    want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
    ZvLinearRead r;
    const bool ok = DecodeOwnLinear(ZvOwnSymbology::IntelligentMail, rs.frame(rs.searchRect), true, true, r);
    if (ok) { EXPECT_EQ(r.text, want); }
    if (named) { EXPECT_TRUE(ok); }
  }
  EXPECT_GT(n, oneSided.back());
}

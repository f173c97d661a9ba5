// The postal codes read from the grey profile (PostalProfile.h) on the prints that are
// hardest for it: two-pixel bars blurred by about a pixel whose end bars barely show, or
// whose peaks fade for a few bars in a row, and text touching one side of an Intelligent
// Mail symbol, which leaves many bar ends in doubt. Also the four-state decoder's guessing
// of doubtful bar halves, straight on the bar states.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <random>

#include "PostalRender.h"
#include "SymbolRenderer.h"
#include "vision/linear/IntelligentMailCodec.h"
#include "vision/linear/OwnLinearDecoders.h"

namespace {

std::vector<int> ImbStates(const std::string& data) {
  zvtest::EncodedSymbol sym;
  EXPECT_TRUE(zvtest::EncodeSymbol(BARCODE_USPS_IMAIL, data, sym));
  std::vector<int> states(65);
  for (int b = 0; b < 65; ++b)
    states[size_t(b)] =
        (sym.rows[0][size_t(2 * b)] ? ZvImb::Ascender : 0) | (sym.rows[2][size_t(2 * b)] ? ZvImb::Descender : 0);
  return states;
}

std::string Text(const ZvImb::DecodeResult& r) { return r.tracking + r.routing; }

}  // namespace

TEST(PostalProfile, IntelligentMailDoubtfulHalvesAreGuessedByCharacter) {
  const std::string want = "0123456709498765432101234567891";
  const std::vector<int> states = ImbStates("01234567094987654321-01234567891");
  struct Case {
    const char* what;
    std::vector<int> damaged;  // bars whose half (side) is wrong
    std::vector<int> doubtful; // bars whose half (side) is in doubt
    int side;
    bool reads;                // exactly the right text comes back
  } cases[] = {
      {"ten ascenders under print, all wrong and in doubt", {2, 9, 15, 22, 30, 37, 41, 50, 57, 63},
       {2, 9, 15, 22, 30, 37, 41, 50, 57, 63}, ZvImb::Ascender, true},
      {"four of ten descenders in doubt wrong", {5, 19, 33, 48}, {1, 5, 12, 19, 26, 33, 40, 48, 55, 61},
       ZvImb::Descender, true},
      {"ends in doubt all right", {}, {0, 8, 16, 24, 32, 40, 48, 56}, ZvImb::Ascender, true},
      // A wrong half that is not in doubt: the guesses must not cover it up.
      {"one wrong half outside the doubtful ones", {7}, {3, 11, 20, 29, 38, 47}, ZvImb::Ascender, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> s = states;
    for (int b : c.damaged) s[size_t(b)] ^= c.side;
    std::vector<std::pair<int, int>> d;
    for (int b : c.doubtful) d.emplace_back(b, c.side);
    const std::vector<ZvImb::DecodeResult> r = ZvImb::DecodeBarsDoubtful(s, d);
    if (c.reads) {
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(Text(r[0]), want);
      EXPECT_EQ(r[0].correctedBars, 0);
    } else {
      for (const ZvImb::DecodeResult& x : r) EXPECT_EQ(Text(x), want);
      // The plain decoder repairs the single wrong half; with guesses it is refused.
      EXPECT_TRUE(r.empty());
    }
  }
  // Every half in doubt: too many combinations to prove anything.
  std::vector<std::pair<int, int>> all;
  for (int b = 0; b < 65; ++b) {
    all.emplace_back(b, ZvImb::Ascender);
    all.emplace_back(b, ZvImb::Descender);
  }
  EXPECT_TRUE(ZvImb::DecodeBarsDoubtful(states, all).empty());
  // A half that is no bar half, or too few bars: nothing.
  EXPECT_TRUE(ZvImb::DecodeBarsDoubtful(states, {{70, ZvImb::Ascender}}).empty());
  EXPECT_TRUE(ZvImb::DecodeBarsDoubtful(std::vector<int>(states.begin(), states.end() - 1), {}).empty());
}

TEST(PostalProfile, IntelligentMailGuessesAlwaysHoldTheTrueReading) {
  // Random wrong halves on one side, all of them in doubt among right ones: the true
  // combination is always among the guesses, whatever the characters they fall in.
  const std::string want = "5337977723499454492851135";
  const std::vector<int> states = ImbStates("53379777234994544928-51135");
  std::mt19937 rng(17);
  int several = 0;
  for (int t = 0; t < 400; ++t) {
    const int side = t % 2 ? ZvImb::Ascender : ZvImb::Descender;
    std::vector<int> s = states;
    std::vector<std::pair<int, int>> d;
    const int n = 4 + int(rng() % 7);
    for (int k = 0; k < n; ++k) {
      const int b = int(rng() % 65);
      d.emplace_back(b, side);
      if (rng() % 2) s[size_t(b)] ^= side;
    }
    const std::vector<ZvImb::DecodeResult> r = ZvImb::DecodeBarsDoubtful(s, d);
    bool found = false;
    for (const ZvImb::DecodeResult& x : r) found |= Text(x) == want;
    EXPECT_TRUE(found) << "trial " << t;
    several += r.size() > 1;
  }
  // Two guesses that both pass are rare; the reader refuses them.
  EXPECT_LT(several, 8);
}

TEST(PostalProfile, HardPrintsRead) {
  // Prints of the hard corpus the profile reading once missed: end bars or runs of bars
  // whose peaks blur fades (the run of bars is grown while the places beyond it show a
  // bar's contrast), text touching one side of an Intelligent Mail symbol (up to ten
  // doubtful ends on that side are guessed), and bars whose peaks fade or stand off the
  // grid in the middle of the symbol.
  struct Case {
    ZvOwnSymbology sym;
    int zint;
    const char* text;
    double module, angle;
    int paper, ink;
    double blur, noise;
    bool lightOnDark;
    double perspective, uneven;
    int overprint;
    unsigned seed;
    cv::Point2f centre;
  } cases[] = {
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "03954144103", 2.046, 106.51, 222, 46, 0.99, 8.84, false, 0.0279,
       0.0057, 0, 39, {132.0f, 272.6f}},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "15882770304", 2.153, 90.88, 169, 43, 0.881, 2.18, false, 0.0764,
       0.1001, 0, 104, {356.9f, 210.8f}},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "74889244103", 2.098, 151.90, 198, 38, 0.916, 2.21, true, 0.0159,
       0.2096, 0, 146, {174.8f, 219.6f}},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "04278853206490250643-09639040581", 2.211, 122.57, 212,
       116, 0.966, 3.06, true, 0.0376, 0.0004, 2, 75, {436.8f, 108.4f}},
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "00573770304004473774-73367148236", 2.031, 286.33, 220,
       124, 0.902, 0.41, false, 0.0491, 0.3068, 0, 113, {183.5f, 337.4f}},
      // Faint peaks carry the walk along the bars; the places it predicts follow the line
      // through the last bars, so that peaks off the grid do not let it drift by a bar.
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "00435467269076068701-89185726425", 2.048, 284.18, 185, 75,
       0.961, 7.91, true, 0.0696, 0.1542, 2, 49, {449.8f, 375.4f}},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "17981680857", 2.085, 203.27, 165, 118, 0.998, 8.21, true, 0.0192,
       0.1213, 0, 3000023, {151.1f, 363.6f}},
      {ZvOwnSymbology::Postnet, BARCODE_POSTNET, "34142945775", 2.043, 275.46, 166, 68, 0.84, 1.42, false, 0.0207,
       0.2963, 0, 3000228, {436.8f, 197.9f}},
      {ZvOwnSymbology::Planet, BARCODE_PLANET, "51832570759", 2.066, 293.96, 171, 54, 0.943, 5.46, false, 0.0739,
       0.0607, 0, 3000173, {369.6f, 368.8f}},
      // Text touching the ascenders makes more than ten of them look tall or doubtful; the
      // bars' darkness over that of the spaces beside them shows their true ends.
      {ZvOwnSymbology::IntelligentMail, BARCODE_USPS_IMAIL, "03065424031186073018-84077136679", 2.241, 157.55, 188,
       100, 0.902, 6.84, true, 0.0397, 0.0357, 2, 60, {126.4f, 278.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zvtest::SymbolRenderOptions o;
    o.symbology = c.zint;
    o.text = c.text;
    o.moduleSize = c.module;
    o.angleDeg = c.angle;
    o.paper = c.paper;
    o.ink = c.ink;
    o.blurSigma = c.blur;
    o.noiseSigma = c.noise;
    o.lightOnDark = c.lightOnDark;
    o.perspective = c.perspective;
    o.unevenLight = c.uneven;
    o.overprint = c.overprint;
    o.overprintHeight = 6.0;
    o.seed = c.seed;
    o.centre = c.centre;
    zvtest::RenderedSymbol r;
    ASSERT_TRUE(zvtest::RenderSymbol(o, r)) << r.error;
    std::string want = c.text;
    want.erase(std::remove(want.begin(), want.end(), '-'), want.end());
    ZvLinearRead read;
    ASSERT_TRUE(DecodeOwnLinear(c.sym, r.frame(r.searchRect).clone(), true, true, read));
    EXPECT_EQ(read.text, want);
  }
}

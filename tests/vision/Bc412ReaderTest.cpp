// BC412 on prints of the line: light falling off along the symbol, the first characters of
// a blurred symbol merged into one blob. A symbol with clear quiet zones reads whatever
// the light does; the rest of a symbol whose first characters merged never reads as a
// shorter symbol of its own.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

#include "PostalRender.h"
#include "SymbolRenderer.h"
#include "vision/linear/Bc412Reader.h"
#include "vision/linear/OwnLinearDecoders.h"

namespace {

using zvtest::EncodedSymbol;
using zvtest::FrameOptions;

EncodedSymbol Encode(const std::string& data) {
  EncodedSymbol s;
  std::string err;
  EXPECT_TRUE(zvtest::EncodeSymbol(BARCODE_BC412, data, s, &err)) << err;
  return s;
}

// Light falling off along the frame's x axis: the grey of every pixel scaled from 1 at
// the bright edge down to 1 - falloff at the other, as a lamp lights one end of the
// symbol better than the other.
cv::Mat FallingLight(const cv::Mat& frame, double falloff, bool brightLeft) {
  cv::Mat ramp(frame.size(), CV_32F);
  for (int x = 0; x < frame.cols; ++x) {
    const double t = double(x) / (frame.cols - 1);
    ramp.col(x).setTo(1.0 - falloff * (brightLeft ? t : 1.0 - t));
  }
  cv::Mat f, out;
  frame.convertTo(f, CV_32F);
  f = f.mul(ramp);
  f.convertTo(out, CV_8U);
  return out;
}

struct Print {
  const char* name;
  double module, angle, blur, noise, falloff;
  bool brightLeft, lightBars;
};

const Print kPrints[] = {
    {"falling to the right", 2.3, 0, 0.8, 6, 0.55, true, false},
    {"falling to the left", 2.2, 0, 0.9, 8, 0.55, false, false},
    {"turned, falling to the right", 2.4, 180, 0.7, 5, 0.5, true, false},
    {"light bars, falling to the left", 2.3, 0, 0.8, 6, 0.5, false, true},
    {"steep, small modules", 2.0, 0, 0.6, 4, 0.6, true, false},
};

FrameOptions Options(const Print& p) {
  FrameOptions o;
  o.modulePx = p.module;
  o.heightScale = 0.5;
  o.angleDeg = p.angle;
  o.blurSigma = p.blur;
  o.noiseSigma = p.noise;
  o.lightBars = p.lightBars;
  o.dark = 60;
  o.light = 210;
  o.seed = 7;
  return o;
}

// A column profile (darkness per column) of a one-row symbol: module u spans columns
// x(u) .. x(u + 1) with x(u) = x0 + pitch u + bend u^2 (a pitch changing along the
// symbol, as perspective draws it), every bar blurred by a Gaussian of sigma columns,
// contrast 60 on paper 20, and Gaussian noise of the given deviation (seeded).
std::vector<float> Profile(const std::vector<bool>& modules, double pitch, double bend, double sigma, double noise,
                           unsigned seed, bool reversed = false) {
  const double x0 = 30;
  auto at = [&](double u) { return x0 + pitch * u + bend * u * u; };
  const int cols = int(at(double(modules.size())) + 30);
  std::vector<float> p(size_t(cols), 20.f);
  for (size_t u = 0; u < modules.size(); ++u) {
    if (!modules[reversed ? modules.size() - 1 - u : u]) continue;
    const double l = at(double(u)), r = at(double(u + 1));
    for (int x = 0; x < cols; ++x)
      p[size_t(x)] += float(30.0 * (std::erf((x + 0.5 - l) / (std::sqrt(2.0) * sigma)) -
                                    std::erf((x + 0.5 - r) / (std::sqrt(2.0) * sigma))));
  }
  std::mt19937 g(seed);
  std::normal_distribution<float> n(0.f, float(noise));
  if (noise > 0)
    for (float& v : p) v += n(g);
  return p;
}

// Confirmation by fixed profiles, whatever the bars read.
ZvBc412::Confirm Others(std::vector<std::vector<float>> profiles) {
  return [profiles](const std::vector<float>&) { return profiles; };
}

}  // namespace

// Profiles the peaks alone do not read: modules of 2.0 columns growing to 2.5 along the
// symbol (perspective: no fixed pitch fits the whole symbol to a third of a module) with
// blur and noise that move, add and drown peaks; and blur of 1.15 columns on modules of
// 2.0, which fills every one-module space between two bars to above the middle between
// the bars' and the paper's darkness. The grid fitted to the peaks that do show reads
// every character, either way round, and says which way it read.
TEST(Bc412Reader, GridReadsUnderAChangingPitchBlurAndNoise) {
  struct Case {
    double pitch, bend, blur, noise;
  } cases[] = {{2.0, 0.0015, 1.0, 3.0}, {2.0, 0.0, 1.15, 1.0}};
  const EncodedSymbol sym = Encode("ZENTRVA12QWE");
  const std::vector<bool>& row = sym.rows[0];
  const int bars = int(std::count(row.begin(), row.end(), true));
  for (const Case& c : cases) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
      for (const bool reversed : {false, true}) {
        SCOPED_TRACE("blur " + std::to_string(c.blur) + ", seed " + std::to_string(seed) +
                     (reversed ? ", right to left" : ", left to right"));
        const std::vector<float> p = Profile(row, c.pitch, c.bend, c.blur, c.noise, seed, reversed);
        ZvBc412::GridRead g;
        ASSERT_TRUE(ZvBc412::ReadGrid(p, 30, int(p.size()) - 30, Others({p}), g));
        EXPECT_EQ(g.chars, sym.text);
        EXPECT_EQ(g.flipped, reversed);
        EXPECT_EQ(int(g.bars.size()), bars);
        EXPECT_TRUE(ZvBc412::CheckOk(g.chars));
      }
    }
  }
}

// The other samplings confirm only by reading the same characters on their own: two
// noisy profiles of the same symbol do; a profile of another symbol of the same length,
// or of this one with a bar lost (its character then has only three bars), does not.
TEST(Bc412Reader, GridNeedsEverySamplingToReadTheSameCharacters) {
  const EncodedSymbol sym = Encode("ZENTRVA12QWE"), other = Encode("QWERTYZENT12");
  ASSERT_EQ(sym.rows[0].size(), other.rows[0].size());
  // The sixth character loses its first free bar.
  std::vector<bool> lost = sym.rows[0];
  for (size_t m = 3 + 12 * 5 + 2; m < 3 + 12 * 6; ++m)
    if (lost[m]) {
      lost[m] = false;
      break;
    }
  const std::vector<float> p = Profile(sym.rows[0], 2.2, 0.0008, 1.0, 3.0, 1);
  const std::vector<float> a = Profile(sym.rows[0], 2.2, 0.0008, 1.0, 4.0, 2);
  const std::vector<float> b = Profile(sym.rows[0], 2.2, 0.0008, 1.0, 4.0, 3);
  const std::vector<float> o = Profile(other.rows[0], 2.2, 0.0008, 1.0, 4.0, 4);
  const std::vector<float> l = Profile(lost, 2.2, 0.0008, 1.0, 4.0, 5);
  const int x1 = int(p.size()) - 30;
  ZvBc412::GridRead g;
  ASSERT_TRUE(ZvBc412::ReadGrid(p, 30, x1, Others({a, b}), g));
  EXPECT_EQ(g.chars, sym.text);
  EXPECT_FALSE(ZvBc412::ReadGrid(p, 30, x1, Others({a, o}), g));
  EXPECT_FALSE(ZvBc412::ReadGrid(p, 30, x1, Others({l, a}), g));
  // No other profile to confirm with: no read.
  EXPECT_FALSE(ZvBc412::ReadGrid(p, 30, x1, Others({}), g));
  // Read on its own, the profile with the lost bar gives no characters either.
  EXPECT_FALSE(ZvBc412::ReadGrid(l, 30, x1, Others({l}), g));
}

// A long symbol whose light falls off from one end to the other by half or more: the far
// end's paper is darker than the near end's by more than a fifth of the bars' contrast.
// Its quiet zones are clear all the same and it reads, with and without the check flag.
TEST(Bc412Reader, ReadsUnderLightFallingOffAlongTheSymbol) {
  const EncodedSymbol sym = Encode("ZENTRVA12QWE");
  for (const Print& p : kPrints) {
    SCOPED_TRACE(p.name);
    const cv::Mat frame = FallingLight(zvtest::RenderFrame(sym, Options(p)), p.falloff, p.brightLeft);
    ZvLinearRead r;
    ASSERT_TRUE(DecodeOwnLinear(ZvOwnSymbology::BC412, frame, true, false, r));
    EXPECT_EQ(r.text, sym.text);
    ASSERT_TRUE(DecodeOwnLinear(ZvOwnSymbology::BC412, frame, true, true, r));
    EXPECT_EQ(r.text, "ZENTRVA12QWE");
  }
}

// The same prints with the first characters merged into one dark blob (as blur merges
// them) a module or two before the bars that follow: those bars decode as a shorter
// symbol of their own (without the blob they do read so), but the blob stands in its quiet
// zone, however the light falls. Without the check flag nothing else would refuse it.
TEST(Bc412Reader, MergedFirstCharactersDoNotReadAsAShorterSymbol) {
  const EncodedSymbol whole = Encode("ZENTRVA12QWE");
  for (const int merged : {2, 3}) {
    for (const int gap : {0, 1, 2}) {
      for (const bool blob : {false, true}) {
        // The shorter symbol: a start bar three modules before character "merged" of the
        // whole symbol, then the rest as printed; before it, the blob (or paper).
        EncodedSymbol sym = whole;
        const int s = 3 + 12 * merged;
        for (auto& row : sym.rows) {
          for (int m = 0; m < s; ++m) row[size_t(m)] = blob && m < s - 4 - gap;
          row[size_t(s - 3)] = true;
        }
        for (const Print& p : kPrints) {
          SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(merged) + " characters, gap " +
                       std::to_string(gap) + (blob ? ", merged" : ", blank"));
          const cv::Mat frame = FallingLight(zvtest::RenderFrame(sym, Options(p)), p.falloff, p.brightLeft);
          ZvLinearRead r;
          const bool read = DecodeOwnLinear(ZvOwnSymbology::BC412, frame, true, false, r);
          if (blob) {
            EXPECT_FALSE(read) << r.text;
          } else {
            ASSERT_TRUE(read);
            EXPECT_EQ(r.text, whole.text.substr(size_t(merged)));
          }
        }
      }
    }
  }
}

// Perspective slants a symbol's band in the upright view while its bars stand upright:
// rows straight across the view leave the bars part way along, and what they do cross
// ends in two bars that may pass for a stop. A read must then be the whole symbol, never
// the part straight rows show (read here without the check character, which would refuse
// most such parts). Prints of the line where that happened: the first two read whole; the
// third (modules of 1.9 pixels, text touching, light falling off by a third, whose band
// rows lose the symbol's last characters) may not read, but never reads short.
TEST(Bc412Reader, SlantedBandReadsWhole) {
  struct Case {
    const char* text;
    double module, angle;
    int paper, ink;
    double blur, noise, perspective, light;
    int overprint;
    unsigned seed;
    cv::Point2f centre;
    bool reads;
  } cases[] = {
      {"MBN04WPG1X", 2.0546927818969247, 315.21624073541864, 210, 92, 0.92942288798904138, 9.8671544557883131,
       0.067176655703365687, 0.0093730050781783095, 0, 4000076, {384.563263f, 297.846252f}, true},
      {"9273HC63J", 2.3620196678816203, 303.82543064638008, 169, 120, 0.72056000764037831, 7.6649390305926026,
       0.062864556443093772, 0.12688397900405568, 0, 15000091, {241.411591f, 198.598373f}, true},
      {"CT3GX4ZU", 1.9078921358424987, 289.33261376069316, 155, 84, 0.99498320097225768, 4.8146303637926415,
       0.079546686687233678, 0.32659240235109854, 2, 4000094, {268.998383f, 135.173355f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    zvtest::SymbolRenderOptions o;
    o.symbology = BARCODE_BC412;
    o.text = c.text;
    o.moduleSize = c.module;
    o.heightScale = 0.5;
    o.angleDeg = c.angle;
    o.paper = c.paper;
    o.ink = c.ink;
    o.blurSigma = c.blur;
    o.noiseSigma = c.noise;
    o.perspective = c.perspective;
    o.unevenLight = c.light;
    o.overprint = c.overprint;
    o.overprintHeight = 6.0;
    o.seed = c.seed;
    o.centre = c.centre;
    zvtest::RenderedSymbol r;
    ASSERT_TRUE(zvtest::RenderSymbol(o, r)) << r.error;
    ZvLinearRead read;
    const bool ok = DecodeOwnLinear(ZvOwnSymbology::BC412, r.frame(r.searchRect), true, false, read);
    if (c.reads) {
      ASSERT_TRUE(ok);
    }
    if (ok) {
      EXPECT_EQ(read.text, r.humanText);
    }
  }
}

// BC412 on prints of the line: light falling off along the symbol, the first characters of
// a blurred symbol merged into one blob. A symbol with clear quiet zones reads whatever
// the light does; the rest of a symbol whose first characters merged never reads as a
// shorter symbol of its own.
#include <gtest/gtest.h>
#include <zint.h>

#include <opencv2/imgproc.hpp>

#include "PostalRender.h"
#include "vision/OwnLinearDecoders.h"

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

}  // namespace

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

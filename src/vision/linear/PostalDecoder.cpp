#include "PostalDecoder.h"

#include <algorithm>
#include <cmath>

#include "IntelligentMailCodec.h"
#include "PostalProfile.h"

namespace ZvLinear {

// Postnet and Planet: frame bar, five bars per digit (weights 7, 4, 2, 1, 0; Postnet
// digits have two tall bars, Planet digits three, tall and short exchanged), frame bar.
// The last digit is the check digit: the sum of all digits is a multiple of 10.

using ZvPostal::FitLine;

bool DecodePostnetPlanet(const Bars& input, bool planet, Decoded& out, bool* flippedOut) {
  const int n = int(input.size());
  const bool countOk = planet ? (n == 62 || n == 72) : (n == 32 || n == 52 || n == 62);
  if (!countOk) return false;
  if (!WidthsUniform(input, 0.5f, 1.9f)) return false;
  if (!PitchUniform(input, 0.3f)) return false;
  float hmin = input[0].h, hmax = input[0].h;
  for (const Bar& b : input) {
    hmin = std::min(hmin, b.h);
    hmax = std::max(hmax, b.h);
  }
  if (hmax < 1.4f * hmin || hmax - hmin < 2.f) return false;
  const float thr = (hmin + hmax) / 2, band = 0.15f * (hmax - hmin);
  std::vector<int> tall(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const float h = input[size_t(i)].h;
    if (std::fabs(h - thr) < band) return false;
    tall[size_t(i)] = h > thr;
  }
  // Upright, the short bars stand on the same base line as the tall ones.
  std::vector<float> tx, ttop, tbot;
  for (int i = 0; i < n; ++i)
    if (tall[size_t(i)]) {
      tx.push_back(input[size_t(i)].cx);
      ttop.push_back(input[size_t(i)].y0);
      tbot.push_back(input[size_t(i)].y1);
    }
  float at, bt, ab, bb;
  FitLine(tx, ttop, at, bt);
  FitLine(tx, tbot, ab, bb);
  double dTop = 0, dBottom = 0;
  for (int i = 0; i < n; ++i)
    if (!tall[size_t(i)]) {
      const Bar& b = input[size_t(i)];
      dTop += std::fabs(b.y0 - (at + bt * b.cx));
      dBottom += std::fabs(b.y1 - (ab + bb * b.cx));
    }
  const bool upright = dBottom < dTop;
  if (!upright) std::reverse(tall.begin(), tall.end());
  if (flippedOut) *flippedOut = !upright;
  if (!tall.front() || !tall.back()) return false;
  std::string text;
  if (!ZvPostal::DecodeTwoState(tall, planet, text)) return false;
  out.text = text;
  out.checkOk = true;
  return true;
}

// Intelligent Mail: 65 bars; a bar's top is either at the ascender line or at the top of
// the tracker, its bottom at the descender line or at the bottom of the tracker. Each
// set of ends is split into two parallel lines (one slope, two offsets, refined by
// reassignment) so that a small residual tilt does not blur the classes.

using ZvPostal::SplitTwoLines;

bool DecodeImb(const Bars& bars, Decoded& out) {
  if (bars.size() != 65) return false;
  if (!WidthsUniform(bars, 0.5f, 1.9f)) return false;
  if (!PitchUniform(bars, 0.3f)) return false;
  std::vector<float> x, tops, bottoms;
  for (const Bar& b : bars) {
    x.push_back(b.cx);
    tops.push_back(b.y0);
    bottoms.push_back(b.y1);
  }
  std::vector<int> highTop, highBottom;
  if (!SplitTwoLines(x, tops, highTop)) return false;
  if (!SplitTwoLines(x, bottoms, highBottom)) return false;
  std::vector<int> states(65);
  for (size_t i = 0; i < 65; ++i) {
    int s = 0;
    if (highTop[i]) s |= ZvImb::Ascender;
    if (!highBottom[i]) s |= ZvImb::Descender;
    states[i] = s;
  }
  ZvImb::DecodeResult r;
  if (!ZvImb::DecodeBars(states, r)) return false;
  out.text = r.tracking + r.routing;
  out.checkOk = true;
  return true;
}

}  // namespace ZvLinear

#pragma once
// The frames of the Data Matrix corpora, shared by the decode benchmark's corpora and the
// over-printed corpus: a random text and the options of frame i.
#include <zint.h>

#include <random>
#include <string>

#include "vision/SymbolRenderer.h"

namespace dmframes {

inline std::string RandomText(std::mt19937& g, int minLen, int maxLen, const std::string& alphabet) {
  std::uniform_int_distribution<int> len(minLen, maxLen);
  std::uniform_int_distribution<size_t> ch(0, alphabet.size() - 1);
  std::string s;
  for (int i = len(g); i > 0; --i) s += alphabet[ch(g)];
  return s;
}

// Frame i of a Data Matrix corpus: a random text, every third symbol rectangular, the
// variation's print and camera faults, a random place.
inline zvtest::SymbolRenderOptions DataMatrixOptions(std::mt19937& g, int i, const zvtest::HardVariation& v,
                                              std::uniform_real_distribution<float>& cx,
                                              std::uniform_real_distribution<float>& cy) {
  zvtest::SymbolRenderOptions o;
  o.symbology = BARCODE_DATAMATRIX;
  o.text = RandomText(g, 6, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./");
  o.dmRectangle = (i % 3) == 2;
  o.option3 = o.dmRectangle ? 0 : DM_SQUARE;
  zvtest::ApplyVariation(v, o);
  o.seed = unsigned(i + 1);
  o.centre = cv::Point2f(cx(g), cy(g));
  return o;
}

}  // namespace dmframes

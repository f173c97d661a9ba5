#pragma once
// The over-printed Data Matrix corpus: symbols drawn by the test renderer with the line
// faults of the hard corpus (blur, noise, low contrast, perspective, uneven light, every
// angle, both polarities, modules 2.5-6 px) and a line of printed text over them, as an
// address line or a sequence number runs over the code on a mail piece. Half the frames
// have a line crossing the symbol (any height, turned up to a right angle against the
// rows), half a line beside one of its four edges with a few characters touching or
// reaching into it. Fonts, cap heights and stroke widths vary. Drawn from a seed, so that
// every run (and every build compared) reads the same frames.
#include <zint.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "DataMatrixFrames.h"
#include "vision/SymbolRenderer.h"

namespace overprint {

struct Frame {
  cv::Mat region;  // the search rectangle's pixels
  std::string want;
  zvtest::SymbolRenderOptions options;  // as drawn
  std::vector<cv::Point2f> corners;  // the symbol's corners in the region, as RenderedSymbol's
  bool crossing = false;  // a line crossing the symbol (else characters touching an edge)
  bool lightOnDark = false;
  bool rect = false;
  double module = 0;
  double blur = 0;
  double noise = 0;
  int contrast = 0;       // grey levels between paper and ink
  double turn = 0;        // crossing: the text's turn against the rows, degrees
  double cap = 0;         // cap height, modules
  double stroke = 0;      // stroke width, modules
  int font = 0;
  int side = 0;           // touching: the edge (0 bottom, 1 right, 2 top, 3 left)
};

// A line as printed on mail: a street address, a town line or a sequence number.
inline std::string PrintedLine(std::mt19937& g, bool shortLine) {
  static const char* const kStreets[] = {"MAIN STREET", "HIGH ST", "Station Road", "AVENUE DES PINS", "Kirchweg",
                                         "PO BOX", "Industriestr.", "ELM DRIVE"};
  static const char* const kTowns[] = {"SPRINGFIELD", "Lakeside", "NORTH HAVEN", "Oberdorf", "PORT ELLEN"};
  const std::string digits = "0123456789";
  std::uniform_int_distribution<int> kind(0, 2);
  std::string s;
  switch (kind(g)) {
    case 0:
      s = dmframes::RandomText(g, 1, 4, digits) + " " + kStreets[std::uniform_int_distribution<int>(0, 7)(g)];
      break;
    case 1:
      s = dmframes::RandomText(g, 4, 5, digits) + " " + kTowns[std::uniform_int_distribution<int>(0, 4)(g)];
      break;
    default:
      s = "NO " + dmframes::RandomText(g, 6, 9, digits) + " " + dmframes::RandomText(g, 2, 3, "ABCDEFGHJKLMNPRSTUVWXYZ");
      break;
  }
  if (!shortLine) s += "  " + dmframes::RandomText(g, 3, 8, digits + "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  return s;
}

// count frames from seed; frame i crosses when i is even and is light on dark when i / 2
// is odd, so that both halves hold both polarities alike.
inline std::vector<Frame> MakeCorpus(int count, unsigned seed = 31337) {
  static const int kFonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_COMPLEX,
                               cv::FONT_HERSHEY_TRIPLEX, cv::FONT_HERSHEY_PLAIN,
                               cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC};
  std::mt19937 g(seed);
  const std::vector<zvtest::HardVariation> vars = zvtest::MakeHardVariations(count, seed + 1, 2.5, 6.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<float> cx(80, 560), cy(80, 400);
  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i) {
    zvtest::HardVariation v = vars[size_t(i)];
    v.lightOnDark = (i / 2) % 2 == 1;
    const bool crossing = i % 2 == 0;
    v.overprint = crossing ? 1 : 2;
    zvtest::SymbolRenderOptions o = dmframes::DataMatrixOptions(g, i, v, cx, cy);
    o.overprintText = PrintedLine(g, !crossing);
    o.overprintFont = kFonts[std::uniform_int_distribution<int>(0, 5)(g)];
    o.overprintHeight = 2.0 + 2.0 * unit(g);
    o.overprintWeight = 0.7 + 0.4 * unit(g);
    if (crossing) {
      // Mostly along the rows; a quarter turned up to 30 degrees, one in eight across.
      const double r = unit(g);
      o.overprintAngleDeg = r < 0.625 ? 8 * (2 * unit(g) - 1) : r < 0.875 ? 30 * (2 * unit(g) - 1) : 85 + 10 * unit(g);
      o.overprintShift = 0.6 * (unit(g) - 0.5);
      o.overprintAlong = 0.3 * (unit(g) - 0.5);
    } else {
      o.overprintSide = std::uniform_int_distribution<int>(0, 3)(g);
      o.overprintReach = 0.4 * unit(g);
      o.overprintAlong = 1.2 * (unit(g) - 0.5);
    }
    zvtest::RenderedSymbol r;
    if (!zvtest::RenderSymbol(o, r)) continue;
    Frame f;
    f.region = r.frame(r.searchRect).clone();
    f.want = o.text;
    f.options = o;
    for (const cv::Point2f& p : r.corners) f.corners.push_back(p - cv::Point2f(r.searchRect.tl()));
    f.crossing = crossing;
    f.lightOnDark = v.lightOnDark;
    f.rect = o.dmRectangle;
    f.module = r.moduleSize;
    f.blur = v.blurSigma;
    f.noise = v.noiseSigma;
    f.contrast = v.paper - v.ink;
    f.turn = crossing ? o.overprintAngleDeg : 0;
    f.cap = o.overprintHeight;
    f.stroke = std::max(1.0, std::round(o.overprintHeight * 8 / 7.0 * o.overprintWeight)) / 8;
    f.font = o.overprintFont;
    f.side = o.overprintSide;
    frames.push_back(std::move(f));
  }
  return frames;
}

}  // namespace overprint

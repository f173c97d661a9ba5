#pragma once
// Test symbol renderer shared by the vision tests and the benchmarks: encodes a text with
// libzint (an encoder independent of the decoders under test) and draws the symbol into a
// grey camera frame at a chosen module size, angle, position, contrast, blur, noise and
// polarity. It also reports where the symbol landed and a search rectangle around it, as a
// tool would be set up on the line.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace zvtest {

struct SymbolRenderOptions {
  int symbology = 71;        // libzint symbology id (BARCODE_DATAMATRIX, BARCODE_CODE39, ...)
  std::string text;          // data to encode
  int option1 = -1;          // passed to libzint as option_1 when >= 0
  int option2 = 0;           // libzint option_2 (Data Matrix size, check digit, ...)
  int option3 = 0;           // libzint option_3 (DM_SQUARE, ...)
  bool dmRectangle = false;  // Data Matrix: choose the smallest rectangular size that fits
  double moduleSize = 4.0;   // pixels per module (narrow bar width for linear codes)
  double heightScale = 1.0;  // extra vertical scale of linear and postal symbols
  double angleDeg = 0.0;     // rotation, counter-clockwise on screen
  cv::Point2f centre{320.f, 240.f};
  int quietModules = 6;      // quiet zone drawn around the symbol, in modules
  int paper = 210;           // background grey level
  int ink = 40;              // grey level of dark modules
  bool lightOnDark = false;  // swaps paper and ink (light code on a dark background)
  double blurSigma = 0.0;    // Gaussian blur of the optics, pixels
  double noiseSigma = 0.0;   // Gaussian sensor noise, grey levels
  unsigned seed = 1;         // noise seed
  int frameWidth = 640;
  int frameHeight = 480;
  double searchMargin = 0.35;  // search rectangle grows by this share of the symbol's extent
  // Print and camera faults of a moving line.
  double perspective = 0.0;  // corners moved by up to this share of the symbol's size
  double unevenLight = 0.0;  // light falls off across the frame by up to this share
  // Printed text beside the symbol: 0 none, 1 a line crossing the symbol, 2 a line touching
  // its edge (no quiet zone between them). Drawn in ink, turned with the symbol.
  int overprint = 0;
  std::string overprintText = "12 MAIN STREET 4711";
  double overprintHeight = 3.0;  // cap height of the text in modules
  // Where and how the text is drawn; at these defaults a crossing line runs through the
  // middle rows along them and a touching line lies below the bottom edge, in
  // FONT_HERSHEY_SIMPLEX with strokes a seventh of the cap height.
  int overprintFont = 0;           // OpenCV Hershey face (cv::HersheyFonts, FONT_ITALIC allowed)
  double overprintWeight = 1.0;    // stroke width as a share of the default (cap height / 7)
  double overprintAngleDeg = 0.0;  // crossing: the text's turn against the symbol's rows
  double overprintShift = 0.0;     // crossing: the line moved down by this share of the symbol's height
  double overprintAlong = 0.0;     // the line moved along itself by this share of the symbol's width
  int overprintSide = 0;           // touching: 0 bottom, 1 right, 2 top, 3 left edge (text turned to it)
  double overprintReach = 0.0;     // touching: how far the strokes reach into the symbol, modules
  // A print that did not come out whole: this share of the symbol's width, from its left
  // edge (its solid finder edge) on, is bare paper. 0: the whole symbol printed.
  double bareLeft = 0.0;
};

struct RenderedSymbol {
  cv::Mat frame;                    // 8-bit grey frame
  std::vector<cv::Point2f> corners; // symbol corners in the frame: top-left, top-right,
                                    // bottom-right, bottom-left of the upright symbol
  cv::Rect searchRect;              // symbol bounding box grown by the margin, clipped
  int rows = 0;                     // symbol rows (modules) and columns, as encoded
  int columns = 0;
  double moduleSize = 0;            // module size drawn (smaller than asked when the symbol
                                    // would not fit the frame)
  std::string humanText;            // libzint's human readable text (may hold check digits)
  std::string error;                // libzint's error text when encoding failed
};

// Encodes and draws; false (with error set) when libzint refuses the data.
bool RenderSymbol(const SymbolRenderOptions& options, RenderedSymbol& out);

// Pins a 640 x 480 frame's module sizes and angles for a quick table.
struct SymbolVariation {
  double moduleSize;
  double angleDeg;
  int paper;
  int ink;
  double blurSigma;
  double noiseSigma;
  bool lightOnDark;
};

// Frames as an inkjet on a moving line prints them: every fault of SymbolVariation plus
// perspective, uneven light and printed text crossing or touching the symbol.
struct HardVariation : SymbolVariation {
  double perspective;
  double unevenLight;
  int overprint;  // as SymbolRenderOptions::overprint
};

// Hard variations: modules minModule..maxModule, all angles, contrast 25-85 %, blur
// 0..maxBlur, noise 0..10 grey levels, perspective up to 8 %, light falling off by up to
// 35 %, text crossing (one in five) or touching (one in five) the symbol, both polarities.
std::vector<HardVariation> MakeHardVariations(int count, unsigned seed, double minModule, double maxModule,
                                              double minBlur = 0.0, double maxBlur = 1.2);

// Copies a variation's figures into render options.
void ApplyVariation(const SymbolVariation& v, SymbolRenderOptions& o);
void ApplyVariation(const HardVariation& v, SymbolRenderOptions& o);

// A reproducible set of variations: module sizes, all angles, contrasts, blur, noise and both
// polarities, drawn from a seeded generator. clean gives sharp, high-contrast, noise-free
// frames (angles and sizes still vary).
std::vector<SymbolVariation> MakeVariations(int count, unsigned seed, bool clean,
                                            double minModule, double maxModule);

}  // namespace zvtest

#pragma once
// Test frames for the own linear decoders: a symbol encoded by libzint (an encoder
// independent of our decoders) drawn into a 640 x 480 grey frame at a chosen module
// size, angle, contrast, blur, noise and polarity.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace zvtest {

// The encoded symbol: rows of modules (true = bar) with their heights in modules.
struct EncodedSymbol {
  std::vector<std::vector<bool>> rows;
  std::vector<double> rowHeights;
  int width = 0;
  std::string text;  // libzint's human-readable text (BC412: with its check character)
};

// Encodes data with the libzint symbology number (BARCODE_*). False with a message in
// error when libzint refuses the data.
bool EncodeSymbol(int zintSymbology, const std::string& data, EncodedSymbol& out, std::string* error = nullptr);

// Re-spaces a one-row symbol so that every space between two bars is spaceModules wide.
void RespaceBars(EncodedSymbol& symbol, int spaceModules);

struct FrameOptions {
  double modulePx = 3.0;   // pixels per module (reduced when the symbol would not fit)
  double heightScale = 1.0;
  double angleDeg = 0.0;   // counter-clockwise on screen
  int dark = 25;           // grey of the bars
  int light = 225;         // grey of the background
  double blurSigma = 0.0;
  double noiseSigma = 0.0;
  bool lightBars = false;  // light bars on a dark ground
  cv::Point2d centre{320.0, 240.0};
  unsigned seed = 1;
};

// The frame, 640 x 480, CV_8UC1. startOut/endOut (optional) receive where the reading
// line's ends land (left and right end of the upright symbol).
cv::Mat RenderFrame(const EncodedSymbol& symbol, const FrameOptions& options, cv::Point2f* startOut = nullptr,
                    cv::Point2f* endOut = nullptr);

}  // namespace zvtest

#pragma once
// Our own Data Matrix reader for prints the libraries give up on: it finds the symbol's
// body as a blob (dark modules joined, printed text cut off by its thin height), fits the
// solid L finder and the dashed timing edges to the blob's corners with a perspective fit,
// samples every module over its centre area against a threshold that follows uneven light,
// and decodes the grid with our own ECC 200 decoder, marking unsure codewords (modules under
// a stroke of text, blurred edges) as erasures.
#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

struct ZvDmOwnRead {
  std::string text;
  std::vector<cv::Point2f> corners;  // top-left, top-right, bottom-right, bottom-left as printed
  int rows = 0, cols = 0;
  bool lightOnDark = false;
  int errors = 0, erasures = 0, spare = 0;
};

struct ZvDmOwnOptions {
  std::vector<bool> polarities{false, true};  // false: dark code on light ground
  int rows = 0, cols = 0;                     // a fixed symbol size, 0 for any
  int minSpare = 4;                           // check symbols a read must leave unused
  std::function<bool()> timedOut;             // checked between steps; may be empty
};

// Reads one symbol in an 8-bit grey region.
bool ZvDmReadOwn(const cv::Mat& grey, const ZvDmOwnOptions& options, ZvDmOwnRead& out);

// Samples and decodes the symbol whose corners (top-left, top-right, bottom-right,
// bottom-left as printed, region pixels) are about known, at one of the sizes allowed
// (all when rows is 0): the corners are refined against the finder and timing pattern
// first. img holds the code dark on light.
bool ZvDmReadAt(const cv::Mat& img, const std::vector<cv::Point2f>& corners, const ZvDmOwnOptions& options,
                ZvDmOwnRead& out);

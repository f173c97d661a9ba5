#pragma once
// Our own Data Matrix reader for prints the libraries give up on: it finds the symbol's
// body as a blob (dark modules joined, printed text cut off by its thin height), fits the
// solid L finder, the dashed timing edges and the module grid inside to the blob's corners
// with a perspective fit (moving a side onto the finder's bar where text touching the
// symbol joined the blob), samples every module over its centre area against a threshold
// that follows uneven light (again from unsharp-masked copies of the region when the grid
// does not decode), and decodes the grid with our own ECC 200 decoder, marking unsure
// codewords (modules under a stroke of text, blurred edges) as erasures. A read must leave
// check symbols unused (ZvDmOwnOptions::minSpare), which is what confirms it.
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
  // Check symbols a read must leave unused per block. A wrong grid (a misplaced outline, a
  // wrong size) that passed the border fit decodes by chance with a probability of about
  // 256^-minSpare (2e-10 with 4) per decoding try; a region without a readable symbol
  // takes at most some thousands of tries, and the data must then still decode into valid
  // codewords and pads.
  int minSpare = 4;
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

#pragma once
// The bar detector of the Blob debug window: finds the dark bars of a 65-bar four-state
// postal code in an 8-bit grey image without the vision library, and names each bar
// F (full), A (ascender), D (descender) or T (tracker). The labelling is one pass over
// the pixels in run-length form with two fixed run lists; chains of neighbouring bars
// are followed from left to right; the classification measures every bar against the
// nearest tracker.
#include <QRect>
#include <cstdint>
#include <vector>

// A blob as the labelling finds it (right and last row inclusive).
struct CBarBlob {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int number = 0;
};

// A candidate rectangle: right and bottom exclusive, image coordinates.
struct CBarRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Height() const { return bottom - top; }
};

// One classified bar.
struct CBarResult {
  int candidate = 0;  // index into the candidates
  char letter = 'U';
  int upperLine = 0;
  int lowerLine = 0;
};

class CBarDetector {
 public:
  static constexpr int kMaxRuns = 752;
  static constexpr int kMaxChain = 100;
  static constexpr int kBarCount = 65;
  static constexpr int kMaxBarHeight = 40;  // a bar is lower than this
  static constexpr int kMaxBarWidth = 30;
  static constexpr int kChainGap = 10;

  // pixels: width * height bytes, rows contiguous. roi: right and bottom exclusive.
  CBarDetector(const std::uint8_t* pixels, int width, int height, int threshold, const QRect& roi);

  // Labels the dark pixels (below the threshold) of the ROI into blobs.
  void LabelBlobs();
  const std::vector<CBarBlob>& GetBlobs() const { return m_blobs; }

  // The blobs that may be bars: height from minBarHeight to below 40, width at most 30.
  static std::vector<CBarRect> SelectCandidates(const std::vector<CBarBlob>& blobs, int minBarHeight);
  // Sorts candidates by left edge.
  static void SortCandidates(std::vector<CBarRect>& candidates);
  // The longest chain of neighbouring candidates (indexes in sorted order); the search
  // stops at the first chain of 65 or more.
  static std::vector<int> FindBarChain(const std::vector<CBarRect>& candidates);
  // The chain starting at b (empty when b has no neighbour).
  static std::vector<int> ChainFrom(const std::vector<CBarRect>& candidates, int b);
  // Letters of a 65-bar chain; any other length gives 'U' for every bar.
  static std::vector<CBarResult> ClassifyBars(const std::vector<CBarRect>& candidates, const std::vector<int>& chain);
  // The letters of the results as a string.
  static std::string Letters(const std::vector<CBarResult>& bars);

 private:
  struct Run {
    int start = 0;
    int end = 0;
    int blobIndex = 0;
  };

  int m_stride;
  const std::uint8_t* m_pixels;
  int m_threshold;
  QRect m_roi;  // left, top, right (exclusive) and bottom (exclusive) in x, y, width, height
  std::vector<CBarBlob> m_blobs;
};

#pragma once
// Picks, among the blobs of a blob analysis, the first left-to-right chain of `count`
// character-sized blobs that follow each other like the characters of one printed line,
// and the rectangle around it (the OCR reader narrows its reading region to it; the OCR
// training dialog shows it).
//
// The chain search is depth-first, first success wins, in the order of the blobs sorted
// by left edge. A chain's continuation depends only on its last blob and on how many
// blobs it still needs, so a continuation that failed once is remembered and never
// searched again: the search visits each (blob, blobs still needed) pair at most once
// and takes polynomial time however noisy the image, where an unremembered search takes
// exponential time on a page of speckle. A time-out bounds it further.
#include <vector>

class CProBlob;

class CCharLineFinder {
 public:
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
  };

  int count = 0;             // characters wanted
  bool minMaxOnly = false;   // no chain search: the rectangle holds all blobs
  double spacingMult = 1.0;  // largest gap to the next blob, in widths of the last one
  double heightMult = 0.5;   // largest top and bottom shift, in heights of the last one
  std::vector<Rect> rects;   // every blob's bounding box
  std::vector<int> chain;    // indices into rects
  Rect textRect;
  double timeoutMs = 0;      // 0 or below: no limit

  // Fills rects, chain and textRect from the blob analysis. False only when the time-out
  // ended the search; the rectangle then holds all blobs, as when no chain exists.
  bool FindLine(const CProBlob& blobs);

 private:
  bool Fits(const Rect& last, const Rect& cand) const;
};

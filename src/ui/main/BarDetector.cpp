#include "BarDetector.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

CBarDetector::CBarDetector(const std::uint8_t* pixels, int width, int height, int threshold, const QRect& roi)
    : m_stride(width), m_pixels(pixels), m_threshold(threshold) {
  // The searched rectangle never leaves the image.
  m_roi = roi.intersected(QRect(0, 0, width, height));
  m_blobs.reserve(1000);
}

void CBarDetector::LabelBlobs() {
  m_blobs.clear();
  if (!m_pixels || m_roi.isEmpty()) return;
  // Two fixed run lists, swapped row by row; a row with more runs keeps its first ones.
  std::array<std::vector<Run>, 2> lists;
  lists[0].reserve(kMaxRuns);
  lists[1].reserve(kMaxRuns);
  std::vector<Run>* previous = &lists[0];
  std::vector<Run>* current = &lists[1];
  const int left = m_roi.left();
  const int right = m_roi.left() + m_roi.width();  // exclusive
  for (int y = m_roi.top(); y < m_roi.top() + m_roi.height(); ++y) {
    const std::uint8_t* row = m_pixels + size_t(y) * size_t(m_stride);
    current->clear();
    int x = left;
    while (x < right && int(current->size()) < kMaxRuns) {
      if (row[x] >= m_threshold) {
        ++x;
        continue;
      }
      Run run;
      run.start = x;
      while (x < right && row[x] < m_threshold) ++x;
      run.end = x - 1;
      // The first overlapping run of the row above joins this run to its blob; later
      // overlapping runs are not looked at and blobs are never merged.
      bool joined = false;
      for (const Run& above : *previous) {
        if (above.start <= run.end && run.start <= above.end) {
          CBarBlob& blob = m_blobs[size_t(above.blobIndex)];
          blob.left = std::min(blob.left, run.start);
          blob.right = std::max(blob.right, run.end);
          blob.bottom = y;
          run.blobIndex = above.blobIndex;
          joined = true;
          break;
        }
      }
      if (!joined) {
        CBarBlob blob;
        blob.left = run.start;
        blob.right = run.end;
        blob.top = y;
        blob.bottom = y;
        blob.number = int(m_blobs.size());
        run.blobIndex = int(m_blobs.size());
        m_blobs.push_back(blob);
      }
      current->push_back(run);
    }
    std::swap(previous, current);
  }
}

std::vector<CBarRect> CBarDetector::SelectCandidates(const std::vector<CBarBlob>& blobs, int minBarHeight) {
  std::vector<CBarRect> out;
  for (const CBarBlob& b : blobs) {
    const int height = b.bottom - b.top + 1;
    const int width = b.right - b.left + 1;
    if (height >= minBarHeight && height < kMaxBarHeight && width <= kMaxBarWidth)
      out.push_back(CBarRect{b.left, b.top, b.left + width, b.top + height});
  }
  return out;
}

void CBarDetector::SortCandidates(std::vector<CBarRect>& candidates) {
  std::sort(candidates.begin(), candidates.end(),
            [](const CBarRect& a, const CBarRect& b) { return a.left < b.left; });
}

std::vector<int> CBarDetector::ChainFrom(const std::vector<CBarRect>& candidates, int b) {
  // Followed link by link (not recursively): each candidate has at most one successor.
  std::vector<int> chain;
  int at = b;
  while (int(chain.size()) < kMaxChain) {
    const CBarRect& from = candidates[size_t(at)];
    int next = -1;
    for (size_t c = size_t(at) + 1; c < candidates.size(); ++c) {
      const CBarRect& r = candidates[c];
      if (r.left - kChainGap > from.right) break;
      if (r.top >= from.bottom || r.bottom <= from.top) continue;
      next = int(c);
      break;
    }
    if (next < 0) break;
    if (chain.empty()) chain.push_back(at);
    if (int(chain.size()) >= kMaxChain) break;
    chain.push_back(next);
    at = next;
  }
  return chain;
}

std::vector<int> CBarDetector::FindBarChain(const std::vector<CBarRect>& candidates) {
  std::vector<int> best;
  for (int i = 0; i < int(candidates.size()); ++i) {
    std::vector<int> chain = ChainFrom(candidates, i);
    if (chain.size() > best.size()) best = std::move(chain);
    if (int(best.size()) >= kBarCount) break;
  }
  return best;
}

std::vector<CBarResult> CBarDetector::ClassifyBars(const std::vector<CBarRect>& candidates,
                                                   const std::vector<int>& chain) {
  std::vector<CBarResult> bars(chain.size());
  for (size_t i = 0; i < chain.size(); ++i) bars[i].candidate = chain[i];
  if (int(chain.size()) != kBarCount) return bars;  // every letter stays 'U'

  auto height = [&](int position) { return candidates[size_t(chain[size_t(position)])].Height(); };
  std::vector<int> byHeight(chain.size());
  for (size_t i = 0; i < byHeight.size(); ++i) byHeight[i] = int(i);
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](int a, int b) { return height(a) < height(b); });
  const int reference = height(byHeight[3]);

  auto findTracker = [&](int from, int refHeight) {
    for (int p = from; p < kBarCount; ++p)
      if (std::abs(height(p) - refHeight) <= 3) return p;
    return -1;
  };
  int previous = -1;
  int next = findTracker(0, reference);
  for (int p = 0; p < kBarCount; ++p) {
    int tracker;
    if (next < 0)
      tracker = previous;
    else if (previous < 0)
      tracker = next;
    else
      tracker = (p - previous < next - p) ? previous : next;
    if (tracker < 0) continue;  // cannot happen: the reference bar itself qualifies
    const CBarRect& t = candidates[size_t(chain[size_t(tracker)])];
    const CBarRect& bar = candidates[size_t(chain[size_t(p)])];
    CBarResult& result = bars[size_t(p)];
    result.upperLine = t.top - 3;
    result.lowerLine = t.bottom + 3;
    const bool ascending = bar.top < result.upperLine;
    const bool descending = bar.bottom > result.lowerLine;
    result.letter = ascending ? (descending ? 'F' : 'A') : (descending ? 'D' : 'T');
    if (result.letter == 'T' && p == next) {
      previous = p;
      next = findTracker(p + 1, bar.Height());
    }
  }
  return bars;
}

std::string CBarDetector::Letters(const std::vector<CBarResult>& bars) {
  std::string s;
  for (const CBarResult& b : bars) s.push_back(b.letter);
  return s;
}

#include "CharLineFinder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ProBlob.h"
#include "core/Utilities.h"

bool CCharLineFinder::Fits(const Rect& last, const Rect& cand) const {
  const int w = last.right - last.left;
  const int h = last.bottom - last.top;
  const int dx = TruncatedPixels(w * spacingMult);
  const int dy = TruncatedPixels(h * heightMult);
  return cand.left > last.right && cand.left <= last.right + dx && last.top - dy < cand.top &&
         cand.top < last.top + dy && last.bottom - dy < cand.bottom && cand.bottom < last.bottom + dy;
}

bool CCharLineFinder::FindLine(const CProBlob& blobs) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeoutMs > 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::microseconds(static_cast<long long>(limited ? timeoutMs * 1000.0 : 0));
  bool timedOut = false;

  rects.clear();
  chain.clear();
  for (int i = 0; i < blobs.GetNumBlobs(); ++i)
    rects.push_back(Rect{blobs.GetBBoxTopLeftX(i), blobs.GetBBoxTopLeftY(i), blobs.GetBBoxBottomRightX(i),
                         blobs.GetBBoxBottomRightY(i)});
  const int n = int(rects.size());

  // A chain of one blob never completes (it must gain a blob before it can end), so
  // there is nothing to search for fewer than two characters.
  if (!minMaxOnly)
    std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
      return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
  // Each blob of a chain starts right of the one before it, so a chain of `count` blobs
  // needs at least that many blobs and that many columns. A longer count (a damaged job's
  // mask) cannot be met and is not searched: its table of dead ends alone would take
  // blobs x count bytes.
  long long columns = 0;
  if (n > 0) {
    int minLeft = rects[0].left, maxRight = rects[0].right;
    for (const Rect& r : rects) minLeft = std::min(minLeft, r.left), maxRight = std::max(maxRight, r.right);
    columns = static_cast<long long>(maxRight) - minLeft + 1;
  }
  const bool chainPossible = count <= n && count <= columns;
  if (!minMaxOnly && count >= 2 && n > 0 && chainPossible) {
    // failed[j * (count + 1) + k]: a chain ending at j that needs k more blobs cannot be
    // completed from j + 1 on.
    std::vector<std::uint8_t> failed(size_t(n) * size_t(count + 1), 0);
    std::vector<int> work;
    long long steps = 0;
    // Extends the chain in work (ending at position p - 1) by `needed` blobs.
    auto extend = [&](auto&& self, int p, int needed) -> bool {
      const int last = work.back();
      std::uint8_t& memo = failed[size_t(last) * size_t(count + 1) + size_t(needed)];
      if (memo) return false;
      const Rect& L = rects[size_t(last)];
      const int limit = L.right + TruncatedPixels((L.right - L.left) * spacingMult);
      for (int q = p; q < n; ++q) {
        if (limited && (++steps & 0x3ff) == 0 && Clock::now() > deadline) timedOut = true;
        if (timedOut) return false;
        if (n - q < needed) break;
        const Rect& cand = rects[size_t(q)];
        if (cand.left > limit) break;
        if (!Fits(L, cand)) continue;
        work.push_back(q);
        if (needed == 1) return true;
        if (self(self, q + 1, needed - 1)) return true;
        work.pop_back();
      }
      if (!timedOut) memo = 1;
      return false;
    };
    for (int i = 0; i < n && !timedOut; ++i) {
      work.assign(1, i);
      if (extend(extend, i + 1, count - 1)) {
        chain = work;
        break;
      }
    }
  }

  if (n > 0) {
    const std::vector<int>* members = &chain;
    std::vector<int> all;
    if (chain.empty()) {
      all.resize(size_t(n));
      for (int i = 0; i < n; ++i) all[size_t(i)] = i;
      members = &all;
    }
    Rect r = rects[size_t(members->front())];
    for (int i : *members) {
      r.left = std::min(r.left, rects[size_t(i)].left);
      r.top = std::min(r.top, rects[size_t(i)].top);
      r.right = std::max(r.right, rects[size_t(i)].right);
      r.bottom = std::max(r.bottom, rects[size_t(i)].bottom);
    }
    textRect = r;
  }
  return !timedOut;
}

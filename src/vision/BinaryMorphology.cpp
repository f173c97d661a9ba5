#include "BinaryMorphology.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Word = std::uint64_t;

// One row of the element: its offset from the anchor row and its run of columns, as
// offsets lo..hi from the anchor column.
struct ElementRow {
  int dy, lo, hi;
};

// The packed image: rows of words, bit b of word w is pixel 64 w + b.
struct Packed {
  int rows = 0, cols = 0, words = 0;
  std::vector<Word> bits;
  Word* Row(int y) { return bits.data() + size_t(y) * size_t(words); }
  const Word* Row(int y) const { return bits.data() + size_t(y) * size_t(words); }
};

Packed Pack(const cv::Mat& src) {
  Packed p;
  p.rows = src.rows;
  p.cols = src.cols;
  p.words = (src.cols + 63) / 64;
  p.bits.assign(size_t(p.rows) * size_t(p.words), 0);
  for (int y = 0; y < src.rows; ++y) {
    const uchar* s = src.ptr<uchar>(y);
    Word* d = p.Row(y);
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time: the sign bits of their set masks.
    const cv::v_uint8x16 zero = cv::v_setzero_u8();
    for (; x + 16 <= src.cols; x += 16) {
      const cv::v_uint8x16 set = cv::v_load(s + x) != zero;
      d[x >> 6] |= Word(unsigned(cv::v_signmask(set))) << (x & 63);
    }
#endif
    for (; x < src.cols; ++x)
      if (s[x]) d[x >> 6] |= Word(1) << (x & 63);
  }
  return p;
}

void Unpack(const Packed& p, cv::Mat& dst) {
  // Each byte of bits as its eight pixels.
  static const auto kPixels = [] {
    std::array<std::uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b)
        if (v >> b & 1) t[size_t(v)] |= std::uint64_t(0xFF) << (8 * b);
    return t;
  }();
  dst.create(p.rows, p.cols, CV_8UC1);
  for (int y = 0; y < p.rows; ++y) {
    const Word* s = p.Row(y);
    uchar* d = dst.ptr<uchar>(y);
    int x = 0;
    for (; x + 8 <= p.cols; x += 8) {
      const std::uint64_t eight = kPixels[size_t((s[x >> 6] >> (x & 63)) & 0xFF)];
      std::memcpy(d + x, &eight, 8);  // the table's bytes are in pixel order on this little-endian machine
    }
    for (; x < p.cols; ++x) d[x] = (s[x >> 6] >> (x & 63)) & 1 ? 255 : 0;
  }
}

// A row of n words between pad words of fill on either side (the pixels beyond the row,
// and its last word's unused bits, read as fill), for shifts without bounds checks.
struct PaddedRow {
  int n = 0, pad = 0;
  std::vector<Word> words;
  void Load(const Word* in, int n_, int cols, int pad_, Word fill) {
    n = n_;
    pad = pad_;
    words.assign(size_t(n + 2 * pad + 1), fill);
    std::copy(in, in + n, words.begin() + pad);
    const int lastBits = cols - 64 * (n - 1);
    if (lastBits < 64) {
      const Word used = (Word(1) << lastBits) - 1;
      Word& last = words[size_t(pad + n - 1)];
      last = (last & used) | (fill & ~used);
    }
  }
  // out[x] = row[x + d] for every pixel x, |d| < 64 * pad.
  void Shifted(int d, Word* out) const {
    const int whole = d >= 0 ? d >> 6 : -((-d + 63) >> 6);  // floor(d / 64)
    const int part = d - 64 * whole;                         // 0..63
    const Word* w = words.data() + pad + whole;
    if (part == 0) {
      std::copy(w, w + n, out);
      return;
    }
    for (int i = 0; i < n; ++i) out[i] = (w[i] >> part) | (w[i + 1] << (64 - part));
  }
};

// Erosion (Dilate false) or dilation of p by the element rows.
template <bool Dilate>
Packed Apply(const Packed& p, const std::vector<ElementRow>& element) {
  const Word fill = Dilate ? 0 : ~Word(0);
  const int n = p.words;
  auto combine = [](Word a, Word b) { return Dilate ? a | b : a & b; };
  // The element's distinct runs. Each is applied along every image row once: along[k]
  // holds, per image row, the OR (dilation) or AND (erosion) of the row's shifts over run
  // k's columns. A run through the anchor column (every run of an ellipse, a rectangle or
  // a cross) is its part right of the anchor combined with its part left of it, and those
  // parts grow one shift at a time from the anchor outwards, so a row costs one shift per
  // column of the widest run.
  std::vector<std::pair<int, int>> runs;
  std::vector<int> runOf(element.size());
  int maxHi = 0, minLo = 0;
  for (size_t i = 0; i < element.size(); ++i) {
    const std::pair<int, int> r(element[i].lo, element[i].hi);
    size_t k = 0;
    while (k < runs.size() && runs[k] != r) ++k;
    if (k == runs.size()) runs.push_back(r);
    runOf[i] = int(k);
    if (r.first <= 0 && r.second >= 0) {
      maxHi = std::max(maxHi, r.second);
      minLo = std::min(minLo, r.first);
    }
  }
  std::vector<Word> alongBits(runs.size() * size_t(p.rows) * size_t(n));
  auto along = [&](size_t k, int y) { return alongBits.data() + (k * size_t(p.rows) + size_t(y)) * size_t(n); };
  // right(h) / left(l): the row combined over its shifts 0..h / -l..0.
  std::vector<Word> rightBits((size_t(maxHi) + 1) * size_t(n)), leftBits((size_t(-minLo) + 1) * size_t(n));
  auto right = [&](int h) { return rightBits.data() + size_t(h) * size_t(n); };
  auto left = [&](int l) { return leftBits.data() + size_t(l) * size_t(n); };
  std::vector<Word> shifted(static_cast<size_t>(n));
  int reach = std::max(maxHi, -minLo);
  for (const auto& r : runs) reach = std::max({reach, std::abs(r.first), std::abs(r.second)});
  PaddedRow row;
  for (int y = 0; y < p.rows; ++y) {
    row.Load(p.Row(y), n, p.cols, reach / 64 + 1, fill);
    row.Shifted(0, right(0));
    std::copy(right(0), right(0) + n, left(0));
    for (int h = 1; h <= maxHi; ++h) {
      row.Shifted(h, shifted.data());
      for (int w = 0; w < n; ++w) right(h)[w] = combine(right(h - 1)[w], shifted[size_t(w)]);
    }
    for (int l = 1; l <= -minLo; ++l) {
      row.Shifted(-l, shifted.data());
      for (int w = 0; w < n; ++w) left(l)[w] = combine(left(l - 1)[w], shifted[size_t(w)]);
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      Word* out = along(k, y);
      const auto [lo, hi] = runs[k];
      if (lo <= 0 && hi >= 0) {
        for (int w = 0; w < n; ++w) out[w] = combine(right(hi)[w], left(-lo)[w]);
        continue;
      }
      // A run beside the anchor column: its shifts one by one.
      for (int d = lo; d <= hi; ++d) {
        row.Shifted(d, shifted.data());
        for (int w = 0; w < n; ++w) out[w] = d == lo ? shifted[size_t(w)] : combine(out[w], shifted[size_t(w)]);
      }
    }
  }
  Packed q;
  q.rows = p.rows;
  q.cols = p.cols;
  q.words = n;
  q.bits.assign(p.bits.size(), fill);
  for (size_t i = 0; i < element.size(); ++i) {
    // The image rows this element row reaches (beyond the image: the fill, which changes
    // nothing).
    const int dy = element[i].dy;
    const int y0 = std::max(0, -dy), y1 = std::min(p.rows, p.rows - dy);
    for (int y = y0; y < y1; ++y) {
      Word* out = q.Row(y);
      const Word* in = along(size_t(runOf[i]), y + dy);
      for (int w = 0; w < n; ++w) out[w] = combine(out[w], in[w]);
    }
  }
  return q;
}

}  // namespace

bool ZvBinaryMorphology(const cv::Mat& src, cv::Mat& dst, int op, const cv::Mat& element) {
  CV_Assert(src.type() == CV_8UC1 && element.type() == CV_8UC1);
  const int ax = element.cols / 2, ay = element.rows / 2;
  std::vector<ElementRow> rows;
  for (int i = 0; i < element.rows; ++i) {
    const uchar* e = element.ptr<uchar>(i);
    int lo = -1, hi = -1;
    for (int j = 0; j < element.cols; ++j) {
      if (!e[j]) continue;
      if (lo < 0) lo = j;
      else if (hi != j - 1) return false;  // a second run in this row
      hi = j;
    }
    if (lo >= 0) rows.push_back({i - ay, lo - ax, hi - ax});
  }
  if (src.empty()) {
    dst = cv::Mat(src.size(), CV_8UC1);
    return true;
  }
  if (rows.empty()) {
    // An empty element: OpenCV leaves the image as it is.
    src.copyTo(dst);
    return true;
  }
  const Packed p = Pack(src);
  Packed q;
  switch (op) {
    case cv::MORPH_ERODE: q = Apply<false>(p, rows); break;
    case cv::MORPH_DILATE: q = Apply<true>(p, rows); break;
    case cv::MORPH_OPEN: q = Apply<true>(Apply<false>(p, rows), rows); break;
    case cv::MORPH_CLOSE: q = Apply<false>(Apply<true>(p, rows), rows); break;
    default: CV_Error(cv::Error::StsBadArg, "unsupported morphological operation");
  }
  Unpack(q, dst);
  return true;
}

#include "ProOcr.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/DebugOutput.h"

namespace {

constexpr int kNormSide = 32;    // side of the matching box
constexpr int kNormInner = 28;   // the character's longer side inside it
// More character parts than this in one region is noise, not print.
constexpr int kMaxParts = 40000;
// A line stops growing when the next character is this many character heights away.
constexpr double kLineBreakHeights = 3.0;
// Correlation above which a trained glyph counts as already in the font.
constexpr float kSameGlyph = 0.98f;
// Weight of the squared log difference of aspects in the score.
constexpr double kAspectWeight = 2.5;

// Matching form of a character: its pixels scaled, aspect kept, into the box, smoothed,
// with zero mean and unit norm.
cv::Mat Normalise(const cv::Mat& mask) {
  cv::Mat out = cv::Mat::zeros(kNormSide, kNormSide, CV_32F);
  if (mask.empty()) return out;
  const double s = double(kNormInner) / std::max(mask.cols, mask.rows);
  const int w = std::max(1, int(std::lround(mask.cols * s)));
  const int h = std::max(1, int(std::lround(mask.rows * s)));
  cv::Mat f, scaled;
  mask.convertTo(f, CV_32F, 1.0 / 255.0);
  cv::resize(f, scaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
  scaled.copyTo(out(cv::Rect((kNormSide - w) / 2, (kNormSide - h) / 2, w, h)));
  cv::GaussianBlur(out, out, cv::Size(5, 5), 1.2);
  out -= cv::mean(out)[0];
  const double n = cv::norm(out);
  if (n > 1e-9) out /= n;
  return out;
}

float Correlate(const cv::Mat& a, const cv::Mat& b) { return float(a.dot(b)); }

// Any two smoothed character shapes of the same size correlate somewhat (their ink sits
// in the same box), unrelated ones typically around 0.3 to 0.5. The score therefore
// counts from a correlation of 0.4 (score 0) to 1 (score 100), so that the default
// acceptance of 50 already turns away most shapes the font does not hold.
constexpr float kScoreZero = 0.4f;
float CorrelationToScore(float c) { return std::clamp((c - kScoreZero) / (1.f - kScoreZero) * 100.f, 0.f, 100.f); }

struct Part {
  int left, top, right, bottom, area, label;
};

struct Glyph {
  int left, top, right, bottom, area;
  std::vector<int> labels;
  int W() const { return right - left + 1; }
  int H() const { return bottom - top + 1; }
};

int Find(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) {
    parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    i = parent[size_t(i)];
  }
  return i;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Base

CProOcrBase::CProOcrBase(CProOcrFontKind kind) : m_font(kind) {}
CProOcrBase::~CProOcrBase() = default;

void CProOcrBase::ResetParameters(bool clearFont) {
  m_p = Params();
  if (clearFont) ClearFont();
}

bool CProOcrBase::LoadFont(const std::string& path, bool reportErrors) {
  CProOcrFont loaded(m_font.Kind());
  m_fontLoadError.clear();
  if (!loaded.Load(path, &m_fontLoadError)) {
    m_font.Clear();
    FontChanged();
    if (reportErrors) ZvDebug::Output(QString::fromStdString(m_fontLoadError + "\n"));
    return false;
  }
  m_font = std::move(loaded);
  FontChanged();
  return true;
}

bool CProOcrBase::SaveFont(const std::string& path) { return m_font.Save(path); }

void CProOcrBase::ClearFont() {
  m_font.Clear();
  FontChanged();
}

bool CProOcrBase::RemoveFontEntry(int index) {
  if (!m_font.Remove(index)) return false;
  FontChanged();
  return true;
}

int CProOcrBase::GetFontWidth(int index) const {
  const auto* e = m_font.At(index);
  return e ? e->image.GetWidth() : 0;
}

int CProOcrBase::GetFontHeight(int index) const {
  const auto* e = m_font.At(index);
  return e ? e->image.GetHeight() : 0;
}

const CProImage* CProOcrBase::GetFontImage(int index) const {
  const auto* e = m_font.At(index);
  return e ? &e->image : nullptr;
}

std::string CProOcrBase::GetFontLabel(int index) const {
  const auto* e = m_font.At(index);
  return e ? e->label : std::string();
}

const CProOcrBase::Char* CProOcrBase::ResultChar(int ch, int string) const {
  if (string < 0 || string >= int(m_strings.size())) return nullptr;
  const auto& chars = m_strings[size_t(string)].chars;
  if (ch < 0 || ch >= int(chars.size())) return nullptr;
  return &chars[size_t(ch)];
}

int CProOcrBase::GetResultNumChars(int string) const {
  return string >= 0 && string < int(m_strings.size()) ? int(m_strings[size_t(string)].chars.size()) : 0;
}

std::string CProOcrBase::GetResultString(int string) const {
  std::string s;
  if (string < 0 || string >= int(m_strings.size())) return s;
  for (const Char& c : m_strings[size_t(string)].chars) s += ProCharUtf8(c.label);
  return s;
}

char32_t CProOcrBase::ReadChar(const std::string& label) {
  std::u32string chars;
  if (!ProUtf8Chars(label, chars) || chars.empty() || !CProOcrFont::CanHoldLabelChar(chars.front())) return U'?';
  return chars.front();
}

float CProOcrBase::GetResultScore(int ch, int string) const {
  const Char* c = ResultChar(ch, string);
  return c ? c->score : 0.f;
}

CProRect CProOcrBase::GetResultBoundingBox(int ch, int string) const {
  const Char* c = ResultChar(ch, string);
  return c ? c->box : CProRect();
}

int CProOcrBase::GetResultFontIndex(int ch, int string) const {
  const Char* c = ResultChar(ch, string);
  return c ? c->fontIndex : -1;
}

const CProImage* CProOcrBase::GetResultThreshImage(int ch, int string) const {
  const Char* c = ResultChar(ch, string);
  return c && !c->thresh.IsEmpty() ? &c->thresh : nullptr;
}

void CProOcrBase::ClearResults() {
  m_strings.clear();
  m_haveThresh = false;
}

void CProOcrBase::BeginRead() {
  ClearResults();
  m_hasDeadline = m_p.timeoutMs > 0.f;
  if (m_hasDeadline)
    m_deadline = Clock::now() + std::chrono::microseconds(static_cast<long long>(m_p.timeoutMs * 1000.0));
}

bool CProOcrBase::FailTimeout() {
  // The characters read so far are dropped; a threshold image already made is whole and
  // stays, so that a dialog showing the threshold still shows it after a slow read.
  m_strings.clear();
  CProManager::SetLastErrorString("OCR read timed out");
  return false;
}

// ---------------------------------------------------------------------------------------
// Binary engines

void CProOcrBinaryBase::FontChanged() {
  m_norm.clear();
  m_readChars.clear();
  m_maxAspect = 0;
  for (int i = 0; i < m_font.Count(); ++i) {
    const cv::Mat& img = m_font.At(i)->image.Mat();
    cv::Mat mask;
    cv::compare(img, 128, mask, cv::CMP_LT);  // character pixels are the dark ones
    m_norm.push_back(Normalise(mask));
    m_readChars.push_back(ReadChar(m_font.At(i)->label));
    m_maxAspect = std::max(m_maxAspect, double(img.cols) / img.rows);
  }
}

void CProOcrBinaryBase::Match(const cv::Mat& glyph, Char& out) const {
  out.score = 0.f;
  out.fontIndex = -1;
  out.label = U'?';
  if (m_norm.empty()) return;
  const cv::Mat n = Normalise(glyph);
  float best = -1.f;
  int bestIndex = -1;
  for (size_t i = 0; i < m_norm.size(); ++i) {
    const cv::Mat& g = m_font.At(int(i))->image.Mat();
    const double scale = double(glyph.rows) / g.rows;
    if (scale < m_p.minScale || scale > m_p.maxScale) continue;
    // Width the glyph would have at the character's height; strokes do not scale exactly
    // with the text, so two pixels of slack.
    const double expected = g.cols * scale;
    if (std::fabs(glyph.cols - expected) > m_p.aspectTolerance * std::max<double>(glyph.cols, expected) + 2.0)
      continue;
    // Glyphs of the same shape but another width ('O' and '0') differ mostly in aspect:
    // the correlation is weighted down by the difference of the aspects, measured with
    // a stroke's allowance so that thin characters are not judged by a pixel or two.
    const double arChar = (glyph.cols + 0.2 * glyph.rows) / glyph.rows;
    const double arGlyph = (g.cols + 0.2 * g.rows) / g.rows;
    const double d = std::log(arChar / arGlyph);
    const float c = Correlate(n, m_norm[i]) * float(std::exp(-kAspectWeight * d * d));
    if (c > best) {
      best = c;
      bestIndex = int(i);
    }
  }
  if (bestIndex < 0) return;
  out.fontIndex = bestIndex;
  out.score = CorrelationToScore(best);
  if (out.score >= m_p.acceptance) out.label = m_readChars[size_t(bestIndex)];
}

bool CProOcrBinaryBase::Read(const CProImage& image) {
  BeginRead();
  if (image.IsEmpty()) {
    CProManager::SetLastErrorString("OCR read: empty image");
    return false;
  }
  const cv::Rect roi = image.RoiRect();
  const cv::Mat src = image.Mat()(roi);

  // 1. Character pixels become 255.
  cv::Mat fg;
  if (m_p.threshType == 1) {
    cv::threshold(src, fg, 0, 255, (m_p.lightChar ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV) | cv::THRESH_OTSU);
  } else {
    const int lo = std::clamp(m_p.threshLow, 0, 255);
    const int hi = std::clamp(m_p.threshHigh, 0, 255);
    cv::inRange(src, cv::Scalar(std::min(lo, hi)), cv::Scalar(std::max(lo, hi)), fg);
  }
  cv::bitwise_not(fg, m_thresh.Mat());
  m_haveThresh = true;
  if (TimedOut()) return FailTimeout();

  // 2. Character parts.
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8, CV_32S);
  if (TimedOut()) return FailTimeout();
  if (n - 1 > kMaxParts) {
    ClearResults();
    CProManager::SetLastErrorString("OCR read: too many objects in the region");
    return false;
  }
  const int maxW = m_p.maxCharWidth > 0 ? m_p.maxCharWidth : 1 << 30;
  const int maxH = m_p.maxCharHeight > 0 ? m_p.maxCharHeight : 1 << 30;
  std::vector<Part> parts;
  parts.reserve(size_t(std::max(0, n - 1)));
  for (int l = 1; l < n; ++l) {
    Part p;
    p.left = stats.at<int>(l, cv::CC_STAT_LEFT);
    p.top = stats.at<int>(l, cv::CC_STAT_TOP);
    p.right = p.left + stats.at<int>(l, cv::CC_STAT_WIDTH) - 1;
    p.bottom = p.top + stats.at<int>(l, cv::CC_STAT_HEIGHT) - 1;
    p.area = stats.at<int>(l, cv::CC_STAT_AREA);
    p.label = l;
    const int w = p.right - p.left + 1, h = p.bottom - p.top + 1;
    if (m_p.discardUndersize && (w < m_p.minCharWidth || h < m_p.minCharHeight)) continue;
    if (m_p.discardOversize && (w > maxW || h > maxH)) continue;
    if (p.area < 2) continue;  // single pixels are never print
    parts.push_back(p);
  }
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });

  // 3. Join the parts of one character: stacked parts (overlapping at least half of the
  // narrower one horizontally) within maxGapY, and parts side by side (overlapping
  // vertically) within maxGapX. A sweep over the parts sorted by left edge.
  std::vector<int> parent(parts.size());
  std::iota(parent.begin(), parent.end(), 0);
  long long steps = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& a = parts[i];
    for (size_t j = i + 1; j < parts.size() && parts[j].left <= a.right + m_p.maxGapX; ++j) {
      if ((++steps & 0xfff) == 0 && TimedOut()) return FailTimeout();
      const Part& b = parts[j];
      const int xOverlap = std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
      const int yGap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) - 1;
      const int narrower = std::min(a.right - a.left, b.right - b.left) + 1;
      bool join = false;
      if (xOverlap * 2 >= narrower && yGap <= m_p.maxGapY) join = true;
      else if (m_p.maxGapX > 0 && yGap < 0 && -xOverlap < m_p.maxGapX) join = true;
      if (join) parent[size_t(Find(parent, int(i)))] = Find(parent, int(j));
    }
  }
  std::vector<int> glyphOf(parts.size(), -1);
  std::vector<Glyph> glyphs;
  for (size_t i = 0; i < parts.size(); ++i) {
    const int r = Find(parent, int(i));
    if (glyphOf[size_t(r)] < 0) {
      glyphOf[size_t(r)] = int(glyphs.size());
      glyphs.push_back(Glyph{parts[i].left, parts[i].top, parts[i].right, parts[i].bottom, 0, {}});
    }
    Glyph& g = glyphs[size_t(glyphOf[size_t(r)])];
    g.left = std::min(g.left, parts[i].left);
    g.top = std::min(g.top, parts[i].top);
    g.right = std::max(g.right, parts[i].right);
    g.bottom = std::max(g.bottom, parts[i].bottom);
    g.area += parts[i].area;
    g.labels.push_back(parts[i].label);
  }
  glyphs.erase(std::remove_if(glyphs.begin(), glyphs.end(),
                              [&](const Glyph& g) {
                                return g.area < m_p.minCharArea || g.W() < m_p.minCharWidth ||
                                       g.H() < m_p.minCharHeight || g.W() > maxW || g.H() > maxH;
                              }),
               glyphs.end());
  std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  if (TimedOut()) return FailTimeout();

  // 4. Lines: each character joins the open line whose last character overlaps it most
  // vertically (at least half of the lower of the two); a line closes when the next
  // character would be too far right. The open lines at any place are the lines that
  // cross it, so the work is linear in the characters times the lines of one column.
  struct Line {
    std::vector<int> members;
    bool open = true;
  };
  std::vector<Line> lines;
  std::vector<int> open;  // indices into lines
  for (size_t gi = 0; gi < glyphs.size(); ++gi) {
    if ((gi & 0xff) == 0 && TimedOut()) return FailTimeout();
    const Glyph& g = glyphs[gi];
    int best = -1, bestOverlap = 0;
    for (size_t k = 0; k < open.size();) {
      Line& line = lines[size_t(open[k])];
      const Glyph& last = glyphs[size_t(line.members.back())];
      const double spacing = m_p.minStringSpacing > 0 ? m_p.minStringSpacing : kLineBreakHeights;
      if (g.left - last.right - 1 > std::max(2.0, spacing * last.H())) {
        line.open = false;
        open.erase(open.begin() + std::ptrdiff_t(k));
        continue;
      }
      const int overlap = std::min(g.bottom, last.bottom) - std::max(g.top, last.top) + 1;
      if (overlap * 2 >= std::min(g.H(), last.H()) && overlap > bestOverlap) {
        best = open[k];
        bestOverlap = overlap;
      }
      ++k;
    }
    if (best < 0) {
      lines.push_back(Line{});
      best = int(lines.size()) - 1;
      open.push_back(best);
    }
    lines[size_t(best)].members.push_back(int(gi));
  }
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const Line& l) { return int(l.members.size()) < std::max(1, m_p.minCharPerString); }),
              lines.end());

  // 5. Strings: one per line, top to bottom and left to right within a row; a single
  // string reads the line with the most characters.
  auto top = [&](const Line& l) {
    int t = 1 << 30;
    for (int m : l.members) t = std::min(t, glyphs[size_t(m)].top);
    return t;
  };
  auto bottom = [&](const Line& l) {
    int b = -1;
    for (int m : l.members) b = std::max(b, glyphs[size_t(m)].bottom);
    return b;
  };
  if (!m_p.multiString) {
    auto it = std::max_element(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
      if (a.members.size() != b.members.size()) return a.members.size() < b.members.size();
      return top(a) > top(b);  // equal counts: the upper line wins
    });
    if (it != lines.end()) {
      Line keep = *it;
      lines.assign(1, keep);
    }
  } else {
    struct Key {
      int row, left;
      size_t index;
    };
    std::vector<size_t> byTop(lines.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return top(lines[a]) < top(lines[b]); });
    std::vector<Key> keys;
    int row = -1, rowBottom = -1;
    for (size_t idx : byTop) {
      const int t = top(lines[idx]);
      const int centre = (t + bottom(lines[idx])) / 2;
      if (row < 0 || centre > rowBottom) {
        ++row;
        rowBottom = bottom(lines[idx]);
      }
      keys.push_back(Key{row, glyphs[size_t(lines[idx].members.front())].left, idx});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return a.row != b.row ? a.row < b.row : a.left < b.left; });
    std::vector<Line> ordered;
    for (const Key& k : keys) ordered.push_back(lines[k.index]);
    if (m_p.maxStrings > 0 && int(ordered.size()) > m_p.maxStrings) ordered.resize(size_t(m_p.maxStrings));
    lines = std::move(ordered);
  }

  // 6. Match every character of the strings kept.
  for (const Line& line : lines) {
    String s;
    for (int m : line.members) {
      if (TimedOut()) return FailTimeout();
      const Glyph& g = glyphs[size_t(m)];
      const cv::Rect box(g.left, g.top, g.W(), g.H());
      cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
      const cv::Mat lab = labels(box);
      for (int l : g.labels) mask.setTo(255, lab == l);
      MatchOrSplit(mask, cv::Point(roi.x + box.x, roi.y + box.y), 0, s.chars);
    }
    m_strings.push_back(std::move(s));
  }
  return true;
}

namespace {
// The part of a mask that holds pixels, with its offset; empty when it holds none.
cv::Rect InkBox(const cv::Mat& mask) {
  std::vector<cv::Point> pts;
  cv::findNonZero(mask, pts);
  return pts.empty() ? cv::Rect() : cv::boundingRect(pts);
}
}  // namespace

void CProOcrBinaryBase::MatchOrSplit(const cv::Mat& mask, cv::Point origin, int depth, std::vector<Char>& out) const {
  Char c;
  c.box = CProRect(origin.x, origin.y, mask.cols, mask.rows);
  Match(mask, c);
  // Characters printed so close that they touch come as one object wider than any glyph
  // of the font. Such an object that reads below the acceptance level is cut where the
  // fewest pixels stand in a column of its middle half; the cut is kept only when the
  // left part and everything right of it (cut again, up to three characters) read at or
  // above the acceptance level. A single character is never cut: it is no wider than
  // the widest glyph.
  constexpr int kMaxPieces = 3;
  constexpr double kWiderThanFont = 1.3;
  if (depth < kMaxPieces - 1 && c.score < m_p.acceptance && m_maxAspect > 0 &&
      mask.cols > mask.rows * m_maxAspect * kWiderThanFont && mask.cols >= 6) {
    cv::Mat columns;
    cv::reduce(mask, columns, 0, cv::REDUCE_SUM, CV_32S);
    std::vector<int> cuts;
    for (int x = mask.cols / 4; x <= 3 * mask.cols / 4; ++x) cuts.push_back(x);
    std::stable_sort(cuts.begin(), cuts.end(),
                     [&](int a, int b) { return columns.at<int>(0, a) < columns.at<int>(0, b); });
    if (cuts.size() > 4) cuts.resize(4);
    std::vector<Char> best;
    float bestScore = -1.f;
    for (int cut : cuts) {
      const cv::Mat left = mask(cv::Rect(0, 0, cut, mask.rows));
      const cv::Mat right = mask(cv::Rect(cut, 0, mask.cols - cut, mask.rows));
      const cv::Rect lb = InkBox(left), rb = InkBox(right);
      if (lb.empty() || rb.empty()) continue;
      std::vector<Char> pieces;
      MatchOrSplit(left(lb).clone(), origin + lb.tl(), kMaxPieces, pieces);
      if (pieces.back().score < m_p.acceptance) continue;
      MatchOrSplit(right(rb).clone(), origin + cv::Point(cut, 0) + rb.tl(), depth + 1, pieces);
      float worst = 100.f;
      for (const Char& p : pieces) worst = std::min(worst, p.score);
      if (worst >= m_p.acceptance && worst > bestScore) {
        bestScore = worst;
        best = std::move(pieces);
      }
    }
    if (!best.empty()) {
      for (Char& p : best) out.push_back(std::move(p));
      return;
    }
  }
  cv::Mat shown;
  cv::bitwise_not(mask, shown);
  c.thresh.Assign(shown);
  out.push_back(std::move(c));
}

bool CProOcrBinaryBase::Train(const std::string& text) {
  int total = 0;
  for (const String& s : m_strings) total += int(s.chars.size());
  if (total == 0) {
    CProManager::SetLastErrorString("OCR train: no characters were read to train");
    return false;
  }
  std::u32string chars;
  if (!ProUtf8Chars(text, chars)) {
    CProManager::SetLastErrorString("OCR train: the text is not UTF-8");
    return false;
  }
  if (chars.size() > size_t(total)) {
    CProManager::SetLastErrorString("OCR train: the text has more characters than were read");
    return false;
  }
  // Every label is checked before the first glyph goes in, so a refused text trains nothing.
  for (const char32_t c : chars) {
    if (!IsTrainableChar(c)) {
      CProManager::SetLastErrorString("OCR train: a glyph cannot be labelled with the character " +
                                      CProOcrFont::DescribeChar(c));
      return false;
    }
  }
  size_t k = 0;
  for (const String& s : m_strings) {
    for (const Char& c : s.chars) {
      if (k >= chars.size()) break;
      const char32_t letter = chars[k++];
      if (SkipsTrainChar(letter)) continue;
      const std::string label = ProCharUtf8(letter);
      const cv::Mat& img = c.thresh.Mat();
      cv::Mat mask;
      cv::compare(img, 128, mask, cv::CMP_LT);
      const cv::Mat n = Normalise(mask);
      bool known = false;
      for (int i = 0; i < m_font.Count() && !known; ++i) {
        if (m_font.At(i)->label == label && m_font.At(i)->image.GetWidth() == img.cols &&
            m_font.At(i)->image.GetHeight() == img.rows && Correlate(n, m_norm[size_t(i)]) >= kSameGlyph)
          known = true;
      }
      if (known) continue;
      if (!m_font.Add(label, img)) {
        CProManager::SetLastErrorString("OCR train: the font cannot take another entry");
        return false;
      }
      m_norm.push_back(n);
      m_readChars.push_back(letter);
      m_maxAspect = std::max(m_maxAspect, double(img.cols) / img.rows);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Grey engine (logos)

bool CProOcrGray::Train(const std::string& label, const CProImage& image) {
  if (image.IsEmpty()) {
    CProManager::SetLastErrorString("logo train: empty image");
    return false;
  }
  const cv::Mat region = image.Mat()(image.RoiRect());
  if (region.cols < 4 || region.rows < 4) {
    CProManager::SetLastErrorString("logo train: the region is too small");
    return false;
  }
  if (!m_font.Add(label, region)) {
    CProManager::SetLastErrorString("logo train: bad label or region size");
    return false;
  }
  return true;
}

bool CProOcrGray::Read(const CProImage& image) {
  BeginRead();
  if (image.IsEmpty()) {
    CProManager::SetLastErrorString("logo read: empty image");
    return false;
  }
  const cv::Rect roi = image.RoiRect();
  const cv::Mat src = image.Mat()(roi);
  struct Hit {
    cv::Rect box;
    float score;
    int index;
  };
  std::vector<Hit> hits;
  const float accept = std::max(0.f, m_p.acceptance) / 100.f;
  constexpr int kMaxHitsPerEntry = 100;
  for (int i = 0; i < m_font.Count(); ++i) {
    if (TimedOut()) return FailTimeout();
    const cv::Mat& tpl = m_font.At(i)->image.Mat();
    if (tpl.cols > src.cols || tpl.rows > src.rows) continue;
    cv::Mat result;
    cv::matchTemplate(src, tpl, result, cv::TM_CCOEFF_NORMED);
    cv::patchNaNs(result, 0.0);
    for (int h = 0; h < kMaxHitsPerEntry; ++h) {
      double maxVal;
      cv::Point maxLoc;
      cv::minMaxLoc(result, nullptr, &maxVal, nullptr, &maxLoc);
      // A flat template correlates with nothing; values above 1 come from rounding.
      if (maxVal < accept || maxVal > 1.0001) break;
      hits.push_back(Hit{cv::Rect(maxLoc.x, maxLoc.y, tpl.cols, tpl.rows), float(std::min(1.0, maxVal)), i});
      // No second hit of this entry overlapping this one by more than half.
      const cv::Rect clear(maxLoc.x - tpl.cols / 2, maxLoc.y - tpl.rows / 2, tpl.cols, tpl.rows);
      result(clear & cv::Rect(0, 0, result.cols, result.rows)).setTo(-1.f);
    }
  }
  if (TimedOut()) return FailTimeout();
  // Best hits first; a hit overlapping a better one by more than a third of the smaller
  // is dropped.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
  std::vector<Hit> kept;
  for (const Hit& h : hits) {
    bool clash = false;
    for (const Hit& k : kept) {
      const int inter = (h.box & k.box).area();
      if (inter * 3 > std::min(h.box.area(), k.box.area())) {
        clash = true;
        break;
      }
    }
    if (!clash) kept.push_back(h);
  }
  // Rows of vertically overlapping logos, top to bottom, each left to right.
  std::sort(kept.begin(), kept.end(), [](const Hit& a, const Hit& b) { return a.box.y < b.box.y; });
  std::vector<std::vector<Hit>> rows;
  for (const Hit& h : kept) {
    const int centre = h.box.y + h.box.height / 2;
    if (rows.empty() || centre > rows.back().front().box.br().y) rows.emplace_back();
    rows.back().push_back(h);
  }
  for (auto& row : rows) {
    std::sort(row.begin(), row.end(), [](const Hit& a, const Hit& b) { return a.box.x < b.box.x; });
    String s;
    for (const Hit& h : row) {
      Char c;
      c.box = CProRect(roi.x + h.box.x, roi.y + h.box.y, h.box.width, h.box.height);
      c.score = h.score * 100.f;
      c.fontIndex = h.index;
      c.label = ReadChar(m_font.At(h.index)->label);
      s.chars.push_back(std::move(c));
    }
    m_strings.push_back(std::move(s));
    if (m_p.maxStrings > 0 && int(m_strings.size()) >= m_p.maxStrings) break;
  }
  return true;
}

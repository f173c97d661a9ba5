#include "BlobReader.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>

#include "core/DebugOutput.h"
#include "vision/ProBlob.h"

void ConfigureBlobThreshold(CProBlob& engine, int thresholdType, int value) {
  if (thresholdType == 1) {
    engine.SetThresholdMethod(0);
    engine.SetThresholdType(1);
  } else if (thresholdType == 2) {
    engine.SetThresholdMethod(1);
    engine.SetThresholdType(1);
  } else {
    engine.SetThresholdMethod(0);
    engine.SetThresholdType(0);
    engine.SetThresholdLevels(1);
    engine.SetThresholdLo(value);
  }
}

void ConfigureBlobEngine(CProBlob& e, int thresholdType, int value) {
  e.SetImageType(2);
  e.SetBackgroundValue(0xffff);
  ConfigureBlobThreshold(e, thresholdType, value);
  e.SetThresholdOffsetMethod(1);
  e.SetFeaturesToCompute(1);
  e.SetIntermediateResultsMode(0);
  e.SetBackgroundLight();
}

// ---------------------------------------------------------------------------------------
// Line grouping

namespace {

// Floor of the blob cap: a region of printed lines, even a large one full of small
// characters, holds a few thousand blobs; tens of thousands only come from speckle.
constexpr long long kMinBlobCap = 20000;
// Scan steps between two looks at the clock while chaining.
constexpr long long kStepsPerClockCheck = 1024;

}  // namespace

int CBlobLineGrouper::MaxBlobs() const {
  // A symbol that passes has at most maxNumLines counted lines of at most maxBlobsLine
  // blobs each. Four times that leaves room for the rejected lines and loose specks a
  // real print brings along; beyond it (and beyond the floor) the region holds noise,
  // not a symbol, and chaining it would only spend the read's time.
  const long long perSymbol = (long long)std::max(maxBlobsLine, 1) * std::max(maxNumLines, 1);
  return int(std::min<long long>(std::max(kMinBlobCap, 4 * perSymbol), INT_MAX));
}

void CBlobLineGrouper::Group(const CProBlob& blobs, Clock::time_point deadline) {
  ok = false;
  tooFewLines = false;
  tooManyLines = false;
  tooManyBlobs = false;
  timedOut = false;
  rects.clear();
  const int n = blobs.GetNumBlobs();
  for (int i = 0; i < n; ++i)
    rects.emplace_back(blobs.GetBBoxTopLeftX(i), blobs.GetBBoxTopLeftY(i), blobs.GetBBoxBottomRightX(i),
                       blobs.GetBBoxBottomRightY(i));
  std::stable_sort(rects.begin(), rects.end(), [](const CRect& a, const CRect& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  order.clear();
  for (int i = 0; i < n; ++i) order.push_back(i);
  lines.clear();

  const int cap = MaxBlobs();
  if (n > cap) {
    tooManyBlobs = true;
    ZvDebug::Output(QStringLiteral("Blob tool: %1 blobs found, more than the %2 a printed symbol can give; "
                                   "lines not grouped, the read fails\n")
                        .arg(n)
                        .arg(cap));
    return;
  }

  // The blobs not yet in a line, in sorted order, as a doubly linked list over the
  // positions of rects (rects is sorted, so a position is also the blob's index): a chain
  // is taken out in time proportional to its length, and each extension walks only the
  // blobs left between the chain's last blob and its spacing limit.
  const int end = n;
  std::vector<int> next(std::size_t(n) + 1), prev(std::size_t(n) + 1);
  for (int i = 0; i <= n; ++i) {
    next[std::size_t(i)] = i + 1;
    prev[std::size_t(i)] = i - 1;
  }
  int head = 0;
  long long steps = 0;
  std::vector<int> chain;
  while (head != end) {
    chain.assign(1, head);
    for (;;) {
      const CRect& last = rects[std::size_t(chain.back())];
      const long long limit = (long long)last.right + maxBlobSpacing;
      int found = end;
      for (int q = next[std::size_t(chain.back())]; q != end; q = next[std::size_t(q)]) {
        const CRect& c = rects[std::size_t(q)];
        if (c.left > limit) break;
        if (last.bottom >= c.top && c.bottom >= last.top) {
          found = q;
          break;
        }
        if (++steps % kStepsPerClockCheck == 0 && Clock::now() >= deadline) {
          timedOut = true;
          lines.clear();
          ZvDebug::Output(QStringLiteral("Blob tool: line grouping of %1 blobs ran out of the time-out; "
                                         "the read fails\n")
                              .arg(n));
          return;
        }
      }
      if (found == end) break;
      chain.push_back(found);
    }
    Line line;
    line.blobs = chain;
    lines.push_back(std::move(line));
    for (int p : chain) {
      const int before = prev[std::size_t(p)], after = next[std::size_t(p)];
      if (before >= 0) next[std::size_t(before)] = after;
      prev[std::size_t(after)] = before;
      if (p == head) head = after;
    }
  }
  order.clear();

  std::vector<Line> kept;
  kept.reserve(lines.size());
  for (Line& line : lines) {
    if (int(line.blobs.size()) < minBlobsLine) continue;
    if (int(line.blobs.size()) > maxBlobsLine) {
      line.valid = false;
      line.reason = 0;
    }
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int b : line.blobs) {
      const CRect& r = rects[std::size_t(b)];
      box.left = std::min(box.left, r.left);
      box.top = std::min(box.top, r.top);
      box.right = std::max(box.right, r.right);
      box.bottom = std::max(box.bottom, r.bottom);
    }
    line.box = box;
    kept.push_back(std::move(line));
  }
  lines = std::move(kept);

  // A line fails as overlapping when any earlier line's box, valid or not, shares a row
  // with its box. The rows covered by earlier boxes are kept as disjoint inclusive
  // spans (first row -> last row), so each line costs a logarithmic look-up.
  std::map<long long, long long> covered;
  int counter = 0;
  for (Line& line : lines) {
    const long long top = line.box.top, bottom = line.box.bottom;
    auto it = covered.upper_bound(bottom);
    if (it != covered.begin() && std::prev(it)->second >= top) {
      line.valid = false;
      line.reason = 1;
    }
    long long from = top, to = bottom;
    it = covered.upper_bound(to + 1);
    while (it != covered.begin()) {
      auto span = std::prev(it);
      if (span->second + 1 < from) break;
      from = std::min(from, span->first);
      to = std::max(to, span->second);
      it = covered.erase(span);
    }
    covered[from] = to;
    if (line.valid) {
      ++counter;
      if (counter > maxNumLines) {
        line.valid = false;
        line.reason = 2;
      }
    }
  }
  tooFewLines = counter < minNumLines;
  tooManyLines = counter > maxNumLines;
  ok = !tooFewLines && !tooManyLines;
}

void CBlobLineGrouper::GetUngroupedBlobs(std::vector<int>& out) const {
  out.clear();
  std::vector<bool> inLine(rects.size(), false);
  for (const Line& line : lines)
    for (int b : line.blobs) inLine[std::size_t(b)] = true;
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (!inLine[i]) out.push_back(int(i));
}

// ---------------------------------------------------------------------------------------
// Reader

CBlobReader::CBlobReader(bool on) : CToolReader(on) {
  clipToImage = true;
  if (enabled) engine = std::make_unique<CProBlob>(1024, 1024);
}

CBlobReader::~CBlobReader() = default;

void CBlobReader::Configure() {
  if (!enabled || !engine) return;
  CProBlob& e = *engine;
  ConfigureBlobEngine(e, thresholdType, threshold);
  e.SetMinWidth(minBlobWidth);
  e.SetMaxWidth(maxBlobWidth);
  e.SetMinHeight(minBlobHeight);
  e.SetMaxHeight(maxBlobHeight);
  grouper.maxBlobSpacing = maxBlobSpacing;
  grouper.minBlobsLine = minBlobsLine;
  grouper.maxBlobsLine = maxBlobsLine;
  grouper.minNumLines = minNumLines;
  grouper.maxNumLines = maxNumLines;
}

std::unique_ptr<CToolResult> CBlobReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  // The read's time-out (milliseconds, 0 or below: none) bounds the line grouping, the
  // one step whose cost grows with the number of blobs beyond linear.
  const auto start = CBlobLineGrouper::Clock::now();
  const auto deadline = timeout > 0.f ? start + std::chrono::duration_cast<CBlobLineGrouper::Clock::duration>(
                                                    std::chrono::duration<double, std::milli>(timeout))
                                      : CBlobLineGrouper::Clock::time_point::max();
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  const bool ran = engine->Execute(pro);
  result->hasGrade = false;
  result->text.clear();
  if (!ran) return result;
  if (showThresholdImage) {
    if (const CProImage* t = engine->GetThresholdImage()) {
      auto bitmap = std::make_shared<CGreyBitmap>();
      CreateBitmapFromProImage(*t, true, *bitmap);
      result->thresholdBitmap = bitmap;
    }
  }
  const int n = engine->GetNumBlobs();
  if (n == 0) return result;

  COutlineGroup& group = result->AddOutlineGroup();
  for (int i = 0; i < n; ++i)
    group.push_back(ClosedRect(engine->GetBBoxTopLeftX(i), engine->GetBBoxTopLeftY(i),
                               engine->GetBBoxBottomRightX(i), engine->GetBBoxBottomRightY(i)));

  grouper.Group(*engine, deadline);
  if (grouper.ok) {
    if (expectedLength == 0 || expectedLength == 1) {
      result->pass = true;
      result->text = QStringLiteral("P");
    }
  }

  for (const CBlobLineGrouper::Line& line : grouper.lines) {
    for (int b : line.blobs) result->AddPolygon(ClosedRect(grouper.rects[std::size_t(b)]), line.valid);
    if (line.valid) {
      if (!result->positionValid) {
        result->position = line.box.TopLeft();
        result->positionValid = true;
      } else {
        result->position.setX(std::min(result->position.x(), line.box.left));
        result->position.setY(std::min(result->position.y(), line.box.top));
      }
    }
    CRect grown = line.box;
    grown.InflateRect(2, 2);
    result->AddPolygon(ClosedRect(grown), line.valid);
  }
  return result;
}

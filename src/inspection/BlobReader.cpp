#include "BlobReader.h"

#include <algorithm>
#include <climits>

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

// ---------------------------------------------------------------------------------------
// Line grouping

void CBlobLineGrouper::Group(const CProBlob& blobs) {
  ok = false;
  tooFewLines = false;
  tooManyLines = false;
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

  while (!order.empty()) {
    std::vector<std::size_t> chain{0};
    for (;;) {
      const CRect& last = rects[std::size_t(order[chain.back()])];
      const long long limit = (long long)last.right + maxBlobSpacing;
      bool extended = false;
      for (std::size_t q = chain.back() + 1; q < order.size(); ++q) {
        const CRect& c = rects[std::size_t(order[q])];
        if (c.left > limit) break;
        if (last.bottom >= c.top && c.bottom >= last.top) {
          chain.push_back(q);
          extended = true;
          break;
        }
      }
      if (!extended) break;
    }
    Line line;
    for (std::size_t p : chain) line.blobs.push_back(order[p]);
    lines.push_back(std::move(line));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) order.erase(order.begin() + std::ptrdiff_t(*it));
  }

  for (auto it = lines.begin(); it != lines.end();) {
    if (int(it->blobs.size()) < minBlobsLine) {
      it = lines.erase(it);
      continue;
    }
    if (int(it->blobs.size()) > maxBlobsLine) {
      it->valid = false;
      it->reason = 0;
    }
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int b : it->blobs) {
      const CRect& r = rects[std::size_t(b)];
      box.left = std::min(box.left, r.left);
      box.top = std::min(box.top, r.top);
      box.right = std::max(box.right, r.right);
      box.bottom = std::max(box.bottom, r.bottom);
    }
    it->box = box;
    ++it;
  }

  int counter = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CRect& box = lines[i].box;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const CRect& later = lines[j].box;
      if (later.top <= box.bottom && later.bottom >= box.top) {
        lines[j].valid = false;
        lines[j].reason = 1;
      }
    }
    if (lines[i].valid) {
      ++counter;
      if (counter > maxNumLines) {
        lines[i].valid = false;
        lines[i].reason = 2;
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
  e.SetImageType(2);
  e.SetBackgroundValue(0xffff);
  ConfigureBlobThreshold(e, thresholdType, threshold);
  e.SetThresholdOffsetMethod(1);
  e.SetFeaturesToCompute(1);
  e.SetIntermediateResultsMode(0);
  e.SetBackgroundLight();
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

  grouper.Group(*engine);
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

#include "OcrAddressReader.h"

#include <algorithm>
#include <vector>

#include "GreyBitmap.h"
#include "vision/ProOcr.h"

namespace {
CRect BoxOf(const CProRect& r) { return CRect(r.x, r.y, r.x + r.width, r.y + r.height); }
}  // namespace

COcrAddressReader::COcrAddressReader() : CToolReader(true), engine(std::make_unique<CProOcrBinary2>()) {}

COcrAddressReader::~COcrAddressReader() = default;

void ConfigureOcrAddressEngine(CProOcrBinary2& e, const COcrAddressEngineSetup& setup) {
  e.SetMinCharPerString(1);
  e.SetMultiStringEnabled(true);
  e.SetMaxStrings(100);
  e.SetMinStringSpacing(1);
  e.SetMinCharWidth(1);
  e.SetMinCharHeight(5);
  e.SetMinCharArea(10);
  e.SetTimeout(setup.timeout);
  e.LoadFont(setup.fontFile.toStdString(), true);
  e.SetThreshType(0);
  e.SetThreshValue(setup.threshold);
  e.SetMaxGapX(setup.maxGapHorz);
  e.SetMaxGapY(setup.maxGapVert);
  e.SetMinScale(float(setup.minScale));
  e.SetMaxScale(float(setup.maxScale));
  e.SetAspectRatioTolerance(float(setup.aspectTolerance));
}

void COcrAddressReader::Configure() {
  ConfigureOcrAddressEngine(*engine, {fontFile, timeout, threshold, maxGapVert, maxGapHorz, minScale, maxScale,
                                      aspectTolerance});
}

std::unique_ptr<CToolResult> COcrAddressReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  result->hasGrade = false;
  result->pass = false;
  result->text.clear();
  CProOcrBinary2& e = *engine;
  const bool read = e.Read(pro);
  if (showThreshImg) {
    if (const CProImage* t = e.GetResultThreshImage()) {
      auto bitmap = std::make_shared<CGreyBitmap>();
      CreateBitmapFromProImage(*t, true, *bitmap);
      result->thresholdBitmap = bitmap;
    }
  }
  if (!read) return result;

  // The engine splits a text line into strings at wide gaps (between words): the strings
  // whose heights overlap by at least half of the lower one make one line, read left to
  // right; the lines are counted top to bottom.
  struct Part {
    int string;
    CRect box;
  };
  std::vector<Part> parts;
  for (int s = 0; s < e.GetResultNumStrings(); ++s) {
    const int count = e.GetResultNumChars(s);
    if (count <= 0) continue;
    CRect box = BoxOf(e.GetResultBoundingBox(0, s));
    for (int k = 1; k < count; ++k) {
      const CRect c = BoxOf(e.GetResultBoundingBox(k, s));
      box.left = std::min(box.left, c.left);
      box.top = std::min(box.top, c.top);
      box.right = std::max(box.right, c.right);
      box.bottom = std::max(box.bottom, c.bottom);
    }
    parts.push_back({s, box});
  }
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.box.top < b.box.top; });
  std::vector<std::vector<Part>> lines;
  CRect span;
  for (const Part& piece : parts) {
    const int overlap = std::min(span.bottom, piece.box.bottom) - std::max(span.top, piece.box.top);
    const int lower = std::min(span.bottom - span.top, piece.box.bottom - piece.box.top);
    if (lines.empty() || overlap * 2 < lower) {
      lines.emplace_back();
      span = piece.box;
    } else {
      span.top = std::min(span.top, piece.box.top);
      span.bottom = std::max(span.bottom, piece.box.bottom);
    }
    lines.back().push_back(piece);
  }

  for (size_t l = 0; l < lines.size(); ++l) {
    std::vector<Part>& line = lines[l];
    std::stable_sort(line.begin(), line.end(), [](const Part& a, const Part& b) { return a.box.left < b.box.left; });
    const bool wanted = int(l) == lineIndex;
    bool pass = true;
    bool first = true;
    QString text;
    for (const Part& piece : line) {
      const int s = piece.string;
      text += QString::fromStdString(e.GetResultString(s));
      for (int k = 0; k < e.GetResultNumChars(s); ++k) {
        float score = e.GetResultScore(k, s);
        if (score < 0 || score > 100) score = 0;
        const bool good = score >= float(minScore);
        result->AddPolygon(ClosedRect(BoxOf(e.GetResultBoundingBox(k, s))), good);
        if (!wanted) continue;
        if (!good) pass = false;
        if (first || score < result->score) result->score = score;
        first = false;
      }
    }
    if (!wanted) continue;
    result->text = text;
    result->pass = pass && !text.isEmpty() && !text.contains(QLatin1Char('?'));
  }
  return result;
}

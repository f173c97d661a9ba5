#include "OcrAddressReader.h"

#include "GreyBitmap.h"
#include "vision/ProOcr.h"

namespace {
CRect BoxOf(const CProRect& r) { return CRect(r.x, r.y, r.x + r.width, r.y + r.height); }
}  // namespace

COcrAddressReader::COcrAddressReader() : CToolReader(true), engine(std::make_unique<CProOcrBinary2>()) {}

COcrAddressReader::~COcrAddressReader() = default;

void COcrAddressReader::Configure() {
  CProOcrBinary2& e = *engine;
  e.SetMinCharPerString(1);
  e.SetMultiStringEnabled(true);
  e.SetMaxStrings(100);
  e.SetMinStringSpacing(1);
  e.SetMinCharWidth(1);
  e.SetMinCharHeight(5);
  e.SetMinCharArea(10);
  e.SetTimeout(timeout);
  e.LoadFont(fontFile.toStdString(), true);
  e.SetThreshType(0);
  e.SetThreshValue(threshold);
  e.SetMaxGapX(maxGapHorz);
  e.SetMaxGapY(maxGapVert);
  e.SetMinScale(float(minScale));
  e.SetMaxScale(float(maxScale));
  e.SetAspectRatioTolerance(float(aspectTolerance));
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
  // The engine gives its strings top to bottom (left to right within a row).
  const int line = lineIndex;
  for (int s = 0; s < e.GetResultNumStrings(); ++s) {
    const bool wanted = s == line;
    const int count = e.GetResultNumChars(s);
    for (int k = 0; k < count; ++k) {
      float score = e.GetResultScore(k, s);
      if (score < 0 || score > 100) score = 0;
      const bool good = score >= float(minScore);
      result->AddPolygon(ClosedRect(BoxOf(e.GetResultBoundingBox(k, s))), good && wanted);
      if (!wanted) continue;
      if (k == 0 || score < result->score) result->score = score;
    }
    if (!wanted || count <= 0) continue;
    result->text = QString::fromStdString(e.GetResultString(s));
    bool pass = true;
    for (int k = 0; k < count; ++k) {
      float score = e.GetResultScore(k, s);
      if (score < 0 || score > 100) score = 0;
      if (score < float(minScore)) pass = false;
    }
    if (result->text.contains(QLatin1Char('?'))) pass = false;
    result->pass = pass;
  }
  return result;
}

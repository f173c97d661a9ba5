#include "OcrAddressReader.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "GreyBitmap.h"
#include "OcrReadText.h"
#include "vision/ProOcr.h"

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
  // The engine takes floats; a factor beyond float's range (a job's or the page's number
  // can be any double) becomes the largest float of its sign, as float() of it is undefined.
  const auto narrowed = [](double v) { return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX))); };
  e.SetMinScale(narrowed(setup.minScale));
  e.SetMaxScale(narrowed(setup.maxScale));
  e.SetAspectRatioTolerance(narrowed(setup.aspectTolerance));
}

std::vector<int> ChooseAddressLine(const std::vector<CRect>& boxes, int lineNumber) {
  const auto overlap = [](const CRect& a, const CRect& b) { return !(a.bottom < b.top || b.bottom < a.top); };
  std::vector<std::vector<int>> lines;
  std::vector<int> pool(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) pool[i] = int(i);
  while (!pool.empty()) {
    const int first = pool.front();
    std::vector<int> line{first};
    std::vector<int> rest;
    for (size_t k = 1; k < pool.size(); ++k) (overlap(boxes[size_t(first)], boxes[size_t(pool[k])]) ? line : rest).push_back(pool[k]);
    std::stable_sort(line.begin(), line.end(), [&boxes](int a, int b) { return boxes[size_t(a)].left < boxes[size_t(b)].left; });
    lines.push_back(std::move(line));
    pool = std::move(rest);
  }
  if (lineNumber < 1 || int(lines.size()) < lineNumber) return {};
  std::stable_sort(lines.begin(), lines.end(), [&boxes](const std::vector<int>& a, const std::vector<int>& b) {
    return boxes[size_t(a.front())].top < boxes[size_t(b.front())].top;
  });
  return lines[size_t(lineNumber - 1)];
}

void COcrAddressReader::Configure() {
  ConfigureOcrAddressEngine(*engine, setup);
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

  // Every character framed by its score; the tool's line is the characters the address
  // training dialog shows as that line, and a character under the minimum score reads as
  // "?" there and here alike, so that the dialog's test and the line compare the same text.
  struct Char {
    int string;
    int index;
    float score;
  };
  std::vector<Char> chars;
  std::vector<CRect> boxes;
  for (int s = 0; s < e.GetResultNumStrings(); ++s) {
    for (int k = 0; k < e.GetResultNumChars(s); ++k) {
      float score = e.GetResultScore(k, s);
      if (score < 0 || score > 100) score = 0;
      chars.push_back({s, k, score});
      boxes.push_back(CRectFromProRect(e.GetResultBoundingBox(k, s)));
      result->AddPolygon(ClosedRect(boxes.back()), score >= float(minScore));
    }
  }
  const std::vector<int> line = ChooseAddressLine(boxes, lineIndex + 1);
  // Each string's characters, one per glyph read, as the font's letters.
  std::vector<QString> strings;
  for (int s = 0; s < e.GetResultNumStrings(); ++s) strings.push_back(QString::fromStdString(e.GetResultString(s)));
  QString text;
  bool pass = !line.empty();
  for (size_t i = 0; i < line.size(); ++i) {
    const Char& c = chars[size_t(line[i])];
    const QString& labels = strings[size_t(c.string)];
    const bool good = c.score >= float(minScore);
    const QChar label = c.index < labels.size() ? labels.at(c.index) : QLatin1Char('?');
    text += good ? label : QLatin1Char('?');
    if (!good || label == QLatin1Char('?')) pass = false;
    if (i == 0 || c.score < result->score) result->score = c.score;
  }
  result->text = OcrReadText(text);
  result->pass = pass;
  return result;
}

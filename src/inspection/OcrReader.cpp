#include "OcrReader.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>

#include "OcrEnginePool.h"
#include "OcrReadText.h"
#include "core/AppCore.h"
#include "core/Utilities.h"
#include "vision/CharLineFinder.h"
#include "vision/ProBlob.h"
#include "vision/ProOcr.h"

// ---------------------------------------------------------------------------------------
// OCR reader

COcrReader::COcrReader(bool on) : CToolReader(on) {
  clipToImage = true;
  if (!enabled) return;
  blob = std::make_unique<CProBlob>(1024, 1024);
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  ocr = COcrEnginePool::Acquire();
}

COcrReader::~COcrReader() {
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  COcrEnginePool::Release(ocr);
  ocr = nullptr;
  blob.reset();
}

namespace {
// A font file that is there but cannot be used (a FIFO, a device, too large, damaged) is
// named in the log with the reason; a tool that has no font file yet says nothing.
void LogFontRefusal(const QString& toolName, const QString& fontFile, const std::string& why) {
  if (fontFile.isEmpty() || !QFileInfo::exists(fontFile)) return;
  InspectionLog(LOG_ERROR, QStringLiteral("Tool \"%1\": %2").arg(toolName, QString::fromStdString(why)));
}
}  // namespace

void COcrReader::Configure() {
  if (!enabled || !blob) return;
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  CProBlob& b = *blob;
  b.SetImageType(2);
  b.SetBackgroundValue(0xffff);
  b.SetThresholdLevels(1);
  b.SetThresholdOffsetMethod(1);
  b.SetFeaturesToCompute(1);
  b.SetIntermediateResultsMode(0);
  b.SetThresholdMethod(0);
  b.SetThresholdType(0);
  b.SetThresholdLo(threshold);
  if (lightOnDark)
    b.SetBackgroundDark();
  else
    b.SetBackgroundLight();
  if (ocr == nullptr) {
    InspectionLog(LOG_ERROR, QStringLiteral("No free OCR engine (all %1 in use): every read of OCR tool \"%2\" fails")
                                 .arg(COcrEnginePool::kEngineCount)
                                 .arg(name));
    return;
  }

  CProOcrBinary& o = *ocr;
  o.ResetParameters(false);
  o.SetThreshType(0);
  if (lightOnDark) {
    o.SetThreshLow(threshold);
    o.SetThreshHigh(255);
  } else {
    o.SetThreshLow(0);
    o.SetThreshHigh(threshold);
  }
  o.SetLightChar(lightOnDark);
  o.SetAcceptanceLevel(float(minScore));
  o.SetTimeout(timeout);
  if (!o.LoadFont(fontFile.toStdString())) LogFontRefusal(name, fontFile, o.GetFontLoadError());

  QSize smallest, largest, average;
  const bool haveGlyphs = GetOcrFontGlyphSizes(o, smallest, largest, average);
  if (haveGlyphs) {
    tolerance = QSize(TruncatedPixels(average.width() * boundingBoxMult + 0.5),
                      TruncatedPixels(average.height() * boundingBoxMult + 0.5));
  } else {
    tolerance = QSize(5, 7);
    b.SetMinWidth(5);
    b.SetMinHeight(10);
  }
  if (sizeFilter) {
    b.SetMinWidth(minCharSize.width());
    b.SetMinHeight(minCharSize.height());
    b.SetMaxWidth(maxCharSize.width());
    b.SetMaxHeight(maxCharSize.height());
    o.SetDiscardUndersizeObjects(true);
    o.SetDiscardOversizeObjects(true);
    o.SetMinCharWidth(minCharSize.width());
    o.SetMaxCharWidth(maxCharSize.width());
    o.SetMinCharHeight(minCharSize.height());
    o.SetMaxCharHeight(maxCharSize.height());
  } else if (haveGlyphs) {
    b.SetMinWidth(smallest.width() - tolerance.width());
    b.SetMinHeight(smallest.height() - tolerance.height());
    b.SetMaxWidth(largest.width() + tolerance.width());
    b.SetMaxHeight(largest.height() + tolerance.height());
  }
  if (expectedLength != 0) {
    o.SetMultiStringEnabled(false);
  } else {
    o.SetMultiStringEnabled(true);
    if (!sizeFilter && haveGlyphs) {
      o.SetMinCharWidth(int(smallest.width() * 0.75));
      o.SetMaxCharWidth(int(largest.width() * 1.5));
      o.SetMinCharHeight(int(smallest.height() * 0.75));
      o.SetMaxCharHeight(int(largest.height() * 1.5));
    }
  }
}

std::unique_ptr<CToolResult> COcrReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  std::lock_guard<std::mutex> lock(COcrEnginePool::Mutex());
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!blob || !BeginExecute(this, image, work, pro, result)) return nullptr;
  result->hasGrade = false;
  // Without an engine from the pool every read fails (the shortage was logged when the
  // reader was made).
  if (ocr == nullptr) return result;
  if (!blob->Execute(pro)) {
    result->text.clear();
    return result;
  }
  if (showThresholdImage) {
    if (const CProImage* t = blob->GetThresholdImage()) {
      auto bitmap = std::make_shared<CGreyBitmap>();
      CreateBitmapFromProImage(*t, true, *bitmap);
      result->thresholdBitmap = bitmap;
    }
  }

  if (expectedLength != 0 && blobMethod != 2) {
    CCharLineFinder finder;
    finder.count = expectedLength;
    finder.minMaxOnly = blobMethod == 1;
    finder.spacingMult = charSpacingMult;
    finder.heightMult = charHeightMult;
    finder.timeoutMs = timeout;
    finder.FindLine(*blob);
    COutlineGroup& group = result->AddOutlineGroup();
    for (const CCharLineFinder::Rect& r : finder.rects) group.push_back(ClosedRect(r.left, r.top, r.right, r.bottom));
    if (!finder.rects.empty()) {
      const CCharLineFinder::Rect& t = finder.textRect;
      int left = t.left - tolerance.width();
      int top = t.top - tolerance.height();
      int right = left + (t.right - t.left) + 2 * tolerance.width() + 1;
      int bottom = top + (t.bottom - t.top) + 2 * tolerance.height() + 1;
      const CRect& region = result->region;
      left = std::max(left, region.left);
      top = std::max(top, region.top);
      right = std::min(right, region.right);
      bottom = std::min(bottom, region.bottom);
      if (right - left < 1) right = left + 1;
      if (bottom - top < 1) bottom = top + 1;
      pro.SetRoi(CProRect(left, top, right - left, bottom - top));
      group.push_back(ClosedRect(left, top, right, bottom));
    }
  }

  if (!ocr->Read(pro) || ocr->GetResultNumStrings() < 1) return result;
  int str = 0;
  if (sizeFilter) {
    for (int s = 0; s < ocr->GetResultNumStrings(); ++s) {
      if (ocr->GetResultNumChars(s) > 0) {
        str = s;
        break;
      }
    }
  }
  // One character per glyph read ("?" for one not known), as the font's letters.
  const QString chars = QString::fromStdString(ocr->GetResultString(str));
  result->text = OcrReadText(chars);
  const int count = ocr->GetResultNumChars(str);
  if (count <= 0) return result;

  result->pass = expectedLength == 0 || (expectedLength != -1 && count == expectedLength);
  result->score = 0;
  CRect all;
  for (int k = 0; k < count; ++k) {
    float score = ocr->GetResultScore(k, str);
    if (score < 0 || score > 100) score = 0;
    const CRect box = CRectFromProRect(ocr->GetResultBoundingBox(k, str));
    if (k == 0)
      all = box;
    else
      UniteRect(all, box);
    if (score < float(minScore)) result->pass = false;
    if (k == 0 || score < result->score) result->score = score;
    const bool unread = k < chars.size() && chars.at(k) == QLatin1Char('?');
    if (unread) result->pass = false;
    result->AddPolygon(ClosedRect(box), !unread && score >= float(minScore));
    if (showCharImages) {
      CCharImage ci;
      ci.rect = box;
      if (const CProImage* t = ocr->GetResultThreshImage(k, str)) {
        ci.bitmap = std::make_shared<CGreyBitmap>();
        CreateBitmapFromProImage(*t, true, *ci.bitmap);
      }
      result->charImages.push_back(std::move(ci));
    }
  }
  if (expectedLength == 0) {
    all.InflateRect(6, 6);
    result->AddPolygon(ClosedRect(all), result->pass);
    for (int s = 0; s < ocr->GetResultNumStrings(); ++s) {
      if (s == str) continue;
      for (int k = 0; k < ocr->GetResultNumChars(s); ++k) {
        float score = ocr->GetResultScore(k, s);
        if (score < 0 || score > 100) score = 0;
        result->AddPolygon(ClosedRect(CRectFromProRect(ocr->GetResultBoundingBox(k, s))), score >= float(minScore));
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Logo reader

CLogoReader::CLogoReader(bool on) : CToolReader(on) {
  if (enabled) engine = std::make_unique<CProOcrGray>();
}

CLogoReader::~CLogoReader() = default;

void CLogoReader::Configure() {
  if (!enabled || !engine) return;
  engine->SetTimeout(timeout);
  if (!engine->LoadFont(fontFile.toStdString())) LogFontRefusal(name, fontFile, engine->GetFontLoadError());
}

std::unique_ptr<CToolResult> CLogoReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  result->hasGrade = false;
  result->pass = false;
  bool allPassed = true;
  if (!engine->Read(pro)) {
    result->text.clear();
  } else if (engine->GetResultNumStrings() >= 1) {
    result->pass = true;
    result->score = 100;
    CRect bound;
    int found = 0;
    for (int s = 0; s < engine->GetResultNumStrings(); ++s) {
      for (int k = 0; k < engine->GetResultNumChars(s); ++k) {
        const float score = engine->GetResultScore(k, s);
        const CRect box = CRectFromProRect(engine->GetResultBoundingBox(k, s));
        const bool ok = score >= float(minScore);
        result->AddPolygon(ClosedRect(box), ok);
        if (!ok) {
          allPassed = false;
          result->pass = false;
        }
        result->score = std::min(result->score, score);
        result->text += QString::fromStdString(engine->GetFontLabel(engine->GetResultFontIndex(k, s)));
        if (found == 0) {
          result->positionValid = true;
          bound = box;
        } else {
          UniteRect(bound, box);
        }
        ++found;
      }
      if (found > 1) {
        bound.InflateRect(4, 4);
        result->AddPolygon(ClosedRect(bound), result->pass);
      }
      if (found > 0) result->position = bound.TopLeft();
    }
  }
  result->text = OcrReadText(result->text);
  const bool lengthOk = expectedLength == 0 || (expectedLength != -1 && expectedLength == result->text.size());
  result->pass = result->pass && allPassed && lengthOk;
  return result;
}

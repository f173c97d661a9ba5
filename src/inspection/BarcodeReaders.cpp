#include "BarcodeReaders.h"

#include <algorithm>

#include "vision/ProBarcode.h"

namespace {

// Grade-independent results every bar-code read carries: the threshold in use and, when
// asked for, the threshold image.
void CopyThreshold(CProBarcode& engine, bool showImage, CToolResult& result) {
  result.adaptiveThreshold = engine.GetThreshType() == 1;
  result.thresholdValue = engine.GetThreshValue();
  if (showImage) {
    if (const CProImage* t = engine.GetResultThreshImage()) {
      auto bitmap = std::make_shared<CGreyBitmap>();
      CreateBitmapFromProImage(*t, true, *bitmap);
      result.thresholdBitmap = bitmap;
    }
  }
}

bool LengthPasses(int expectedLength, const QString& text) {
  if (expectedLength == -1) return false;
  if (expectedLength == 0) return true;
  return text.size() == expectedLength;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Data Matrix

CDataMatrixReader::CDataMatrixReader(bool on) : CToolReader(on) {
  if (enabled) engine = std::make_unique<CProBarcodeMatrix>();
}

CDataMatrixReader::~CDataMatrixReader() = default;

void CDataMatrixReader::Configure() {
  if (!engine) return;
  CProBarcodeMatrix& e = *engine;
  e.SetAutoLightDark(autoLightDark);
  e.SetLightCode(lightCode == 1);
  e.SetTimeoutEnabled(true);
  e.SetTimeout(timeout);
  e.SetMatrixSize(matrixSize);
  e.SetAutoMatrixSize(matrixSize == 0);
  e.SetMatrixQualityEnabled(calcGrade);
  e.SetThreshType(thresholdType);
  e.SetThreshValue(threshold);
}

std::unique_ptr<CToolResult> CDataMatrixReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  const bool read = engine->Execute(pro);
  const char* buffer = read ? engine->GetResultBuffer(0) : nullptr;
  result->text = buffer ? QString::fromLatin1(buffer) : QString();
  if (read && !result->text.isEmpty()) {
    if (const CProVector* corners = engine->GetResultLocation(0); corners && corners->GetCount() >= 4) {
      std::vector<QPoint> points;
      int minX = corners->X(0), minY = corners->Y(0);
      for (int i = 0; i < 4; ++i) {
        points.emplace_back(corners->X(i), corners->Y(i));
        minX = std::min(minX, corners->X(i));
        minY = std::min(minY, corners->Y(i));
      }
      points.push_back(points.front());
      result->AddPolygon(std::move(points), true);
      result->positionValid = true;
      result->position = QPoint(minX, minY);
    }
    result->pass = LengthPasses(expectedLength, result->text);
  }
  // The engine says 0 (F) also for a symbol it did not grade: a grade is only taken when
  // the tool asks for one and a symbol was read; otherwise it is unknown (-1, shown "-").
  result->grade = calcGrade && read ? engine->GetOverallGrade(0) : -1;
  CopyThreshold(*engine, showThresholdImage, *result);
  return result;
}

// ---------------------------------------------------------------------------------------
// Linear

int CLinearReader::SymbologyBit(int type) {
  static const int kBits[16] = {0x1,   0x2,   0x40,  0x100,  0x80,   0x4,    0x8,     0x10,
                                0x20,  0x200, 0x400, 0x800,  0x1000, 0x2000, 0x80000, 0x8000};
  return type >= 0 && type < 16 ? kBits[type] : -1;
}

CLinearReader::CLinearReader(bool on) : CToolReader(on) {
  if (enabled) engine = std::make_unique<CProBarcodeLinear>();
}

CLinearReader::~CLinearReader() = default;

void CLinearReader::Configure() {
  if (!engine) return;
  CProBarcodeLinear& e = *engine;
  e.SetTimeoutEnabled(true);
  e.SetTimeout(timeout);
  e.SetType(SymbologyBit(barCodeType));
  e.SetCheckCharEnabled(checkChar);
  e.SetThreshType(thresholdType);
  e.SetThreshNumHorzBlocks(threshBlockHorz);
  e.SetThreshNumVertBlocks(threshBlockVert);
  e.SetThreshValue(threshold);
  e.SetMinNumChars(1);
  e.SetAutoOrientation(true);
  if (lightDarkMode == 0) {
    e.SetAutoLightDark(true);
  } else {
    e.SetAutoLightDark(false);
    e.SetLightCode(lightDarkMode == 2);
  }
}

std::unique_ptr<CToolResult> CLinearReader::Execute(const CQueuedImage& image, const CInspectionResult& work) {
  CProImage pro;
  std::unique_ptr<CToolResult> result;
  if (!engine || !BeginExecute(this, image, work, pro, result)) return nullptr;
  const bool read = engine->Execute(pro);
  const char* buffer = read ? engine->GetResultBuffer(0) : nullptr;
  QString text = buffer ? QString::fromLatin1(buffer) : QString();
  if (barCodeType == 14) text.remove(QLatin1Char(' '));
  result->text = text;
  if (read && !text.isEmpty()) {
    if (const CProVector* ends = engine->GetResultLocation(0); ends && ends->GetCount() >= 2) {
      result->AddPolygon({QPoint(ends->X(0), ends->Y(0)), QPoint(ends->X(1), ends->Y(1))}, true, true);
      result->positionValid = true;
      result->position = QPoint(ends->X(1), ends->Y(1));
    }
    result->pass = LengthPasses(expectedLength, text);
  }
  CopyThreshold(*engine, showThresholdImage, *result);
  return result;
}

#pragma once
// The Data Matrix and linear bar-code readers.
#include <memory>

#include "ToolReader.h"

class CProBarcodeMatrix;
class CProBarcodeLinear;

class CDataMatrixReader : public CToolReader {
 public:
  explicit CDataMatrixReader(bool enabled);
  ~CDataMatrixReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  bool showThresholdImage = false;
  int expectedLength = 0;
  std::unique_ptr<CProBarcodeMatrix> engine;
  bool autoLightDark = false;
  int lightCode = 1;  // 1: light code on a dark ground
  float timeout = 30.f;
  int matrixSize = 0;
  bool calcGrade = false;
  int thresholdType = 1;
  int threshold = 128;
};

class CLinearReader : public CToolReader {
 public:
  explicit CLinearReader(bool enabled);
  ~CLinearReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  // The symbology bit of a bar-code type 0..15; -1 for any other type.
  static int SymbologyBit(int barCodeType);

  float timeout = 30.f;
  int barCodeType = 0;
  int lightDarkMode = 0;  // 0 automatic, 1 dark bars on light, 2 light bars on dark
  bool checkChar = false;
  int expectedLength = 0;
  int thresholdType = 1;
  int threshBlockHorz = 8;
  int threshBlockVert = 8;
  int threshold = 128;
  bool showThresholdImage = false;
  std::unique_ptr<CProBarcodeLinear> engine;
};

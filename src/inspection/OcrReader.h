#pragma once
// The OCR tool's reader (a line of printed characters read with a trained font: a blob
// pass finds the character-sized blobs, the line finder narrows the region to the
// expected line, and a pooled binary OCR engine reads it) and the logo tool's reader
// (grey template matching with a logo font; the text is the labels of the logos found).
#include <QSize>
#include <QString>
#include <memory>

#include "ToolReader.h"

class CProBlob;
class CProOcrBinary;
class CProOcrGray;

class COcrReader : public CToolReader {
 public:
  // With enabled, makes its blob engine and takes an engine from the OCR engine pool
  // (holding the pool's mutex). When the pool has none free, one log line says so and
  // every read of the reader fails.
  explicit COcrReader(bool enabled);
  // Gives the engine back to the pool, holding the pool's mutex.
  ~COcrReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;
  bool HasEngine() const { return ocr != nullptr; }

  float timeout = 30.f;
  int threshold = 128;
  bool lightOnDark = false;
  int blobMethod = 0;  // 0 full, 1 min/max, 2 none
  bool showThresholdImage = false;
  bool showBlobOutlines = false;
  int minScore = 50;
  bool showCharImages = false;
  QString fontFile;
  int expectedLength = 0;
  double boundingBoxMult = 0.15;
  double charSpacingMult = 0.66;
  double charHeightMult = 0.5;
  bool sizeFilter = false;
  QSize minCharSize{5, 5};
  QSize maxCharSize{50, 50};
  std::unique_ptr<CProBlob> blob;
  CProOcrBinary* ocr = nullptr;  // from the pool
  QSize tolerance{0, 0};
};

class CLogoReader : public CToolReader {
 public:
  explicit CLogoReader(bool enabled);
  ~CLogoReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  float timeout = 30.f;
  int expectedLength = 0;
  int minScore = 50;
  QString fontFile;
  std::unique_ptr<CProOcrGray> engine;
};

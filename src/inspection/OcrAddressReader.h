#pragma once
// The OCR address tool's reader: holds a configured binary OCR engine for the address
// block but makes no read of its own during inspection (its Execute is the base's and
// yields no result); the address comparison is the application's record match.
#include <QString>
#include <memory>

#include "ToolReader.h"

class CProOcrBinary2;

class COcrAddressReader : public CToolReader {
 public:
  COcrAddressReader();
  ~COcrAddressReader() override;
  void Configure();

  float timeout = 30.f;
  int lineIndex = 0;
  int minScore = 75;
  int passRate = 100;
  int threshold = 75;
  int maxGapVert = 0;
  int maxGapHorz = 0;
  double minScale = 0.8;
  double maxScale = 1.5;
  double aspectTolerance = 50.0;
  QString fontFile;
  bool showThreshImg = false;
  std::unique_ptr<CProOcrBinary2> engine;
};

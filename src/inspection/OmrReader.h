#pragma once
// The OMR tool's reader: a track of printed marks read as a 14-position code. The first
// mark along the reading direction is the reference and position 0; positions 1 to 13
// lie at equal steps along the track, which is the tool's length long. A position with a
// mark reads '1', an empty one '0'.
#include <memory>

#include "ToolReader.h"

class CProBlob;

class COmrReader : public CToolReader {
 public:
  explicit COmrReader(bool enabled);
  ~COmrReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  float timeout = 30.f;
  int expectedLength = 0;
  int thresholdType = 1;
  int threshold = 128;
  bool showThresholdImage = false;
  int direction = 0;
  int barHeightMin = 0;
  int barHeightMax = 0;
  int barWidthMin = 0;
  int barWidthMax = 0;
  int length = 0;
  double errorCenter = 0.33;
  std::unique_ptr<CProBlob> engine;
};

#pragma once
// The OCR address tool's reader: reads the address block in the search rectangle with a
// configured binary OCR engine and yields the text of the tool's line (the text lines of
// the block counted from 1 top to bottom, each read left to right without blanks). The
// comparison of that text with the piece's record is the application's record match.
#include <QString>
#include <memory>
#include <vector>

#include "ToolGeometry.h"
#include "ToolReader.h"

class CProOcrBinary2;

// What an address engine reads with besides its fixed set-up: the font, the time-out and
// the tool's threshold, gaps and scale limits.
struct COcrAddressEngineSetup {
  QString fontFile;
  float timeout = 30.f;
  int threshold = 75;
  int maxGapVert = 0;
  int maxGapHorz = 0;
  double minScale = 0.8;
  double maxScale = 1.5;
  double aspectTolerance = 50.0;
};

// Sets an engine up to read an address block, every line a string of its own. The reader
// and the training dialog both read this way, so what the operator trains on is what the
// line reads.
void ConfigureOcrAddressEngine(CProOcrBinary2& engine, const COcrAddressEngineSetup& setup);

// The address line among a block's characters: each line holds the characters whose boxes
// overlap in height the first character not yet placed, read left to right; the lines are
// ordered by the top of their leftmost character and count from 1. The indexes into `boxes` of line `lineNumber`, or none when
// the block has fewer lines. The reader and the training dialog both take the line so.
std::vector<int> ChooseAddressLine(const std::vector<CRect>& boxes, int lineNumber);

class COcrAddressReader : public CToolReader {
 public:
  COcrAddressReader();
  ~COcrAddressReader() override;
  void Configure();
  // The tool's line as read: passed when the line is there and every character of it was
  // recognised with at least the minimum score; a missing line gives an empty failed
  // result. Null when the image cannot be read (no image, disabled).
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  // The engine's font, time-out, threshold, gaps and scale limits (Configure applies them).
  COcrAddressEngineSetup setup;
  int lineIndex = 0;
  int minScore = 75;
  int passRate = 100;
  bool showThreshImg = false;
  std::unique_ptr<CProOcrBinary2> engine;
};

#pragma once
// The blob tool's reader: finds dark blobs on a light ground, groups them into
// horizontal lines of neighbouring blobs and passes when the number of acceptable lines
// lies within the tool's limits (read text "P"). The grouping is shared with the blob
// parameter dialog.
#include <chrono>
#include <memory>
#include <vector>

#include "ToolReader.h"

class CProBlob;

class CBlobLineGrouper {
 public:
  struct Line {
    bool valid = true;
    int reason = 0;  // 0 too many blobs, 1 overlaps an earlier line, 2 beyond the maximum number of lines
    std::vector<int> blobs;
    CRect box;
  };

  using Clock = std::chrono::steady_clock;

  // Groups the blobs of the engine's last read: fills rects and lines, sets the flags.
  // Stops, with no lines and ok false, when the engine found more blobs than MaxBlobs
  // (tooManyBlobs) or when the deadline passes while grouping (timedOut); either way a
  // trace line on the debugger output says why.
  void Group(const CProBlob& blobs, Clock::time_point deadline = Clock::time_point::max());
  // The most blobs grouped into lines under the current limits.
  int MaxBlobs() const;
  // Indices into rects of the blobs in no line, ascending.
  void GetUngroupedBlobs(std::vector<int>& out) const;

  int maxBlobSpacing = 0;
  int minBlobsLine = 0;
  int maxBlobsLine = 0;
  int minNumLines = 0;
  int maxNumLines = 0;
  bool ok = false;
  bool tooFewLines = false;
  bool tooManyLines = false;
  bool tooManyBlobs = false;
  bool timedOut = false;
  // Blob boxes: left, top and the last pixel's x and y as right and bottom.
  std::vector<CRect> rects;
  std::vector<Line> lines;
  std::vector<int> order;
};

class CBlobReader : public CToolReader {
 public:
  explicit CBlobReader(bool enabled);
  ~CBlobReader() override;
  void Configure();
  std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work) override;

  float timeout = 30.f;
  int thresholdType = 1;
  int threshold = 128;
  bool showThresholdImage = false;
  int minBlobWidth = 0;
  int maxBlobWidth = 0;
  int minBlobHeight = 0;
  int maxBlobHeight = 0;
  int maxBlobSpacing = 0;
  int minBlobsLine = 0;
  int maxBlobsLine = 0;
  int minNumLines = 0;
  int maxNumLines = 0;
  int expectedLength = 0;
  std::unique_ptr<CProBlob> engine;
  CBlobLineGrouper grouper;
};

// Sets a blob engine's threshold from a tool's threshold type (1 adaptive global,
// 2 adaptive local, other fixed at value); shared by the blob and OMR readers.
void ConfigureBlobThreshold(CProBlob& engine, int thresholdType, int value);

// The settings the blob and OMR readers give their engine alike: grey image, no
// background value, the tool's threshold, bounding boxes only, no intermediate images,
// marks darker than a light background. Size limits are each reader's own.
void ConfigureBlobEngine(CProBlob& engine, int thresholdType, int value);

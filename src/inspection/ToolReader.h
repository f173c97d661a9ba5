#pragma once
// The run-time reader of one tool: built by the tool with its settings copied in and its
// vision objects configured, run by the camera's inspection queue on each image (on the
// queue's thread), yielding one result per image. The base reads nothing: it is the
// external tool's reader and yields no result.
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

#include "ToolGeometry.h"
#include "ToolResult.h"

class CProImage;

class CToolReader {
 public:
  explicit CToolReader(bool enabled) : enabled(enabled) {}
  virtual ~CToolReader() = default;
  CToolReader(const CToolReader&) = delete;
  CToolReader& operator=(const CToolReader&) = delete;

  // Reads the queued image; work holds the results of this image so far (anchors). Null
  // when the reader cannot read.
  virtual std::unique_ptr<CToolResult> Execute(const CQueuedImage& image, const CInspectionResult& work);

  // The steps before every read: takes the camera image under its lock, makes the
  // result, places the region (at the anchor's read position for a relative reader whose
  // anchor found one), clips it to the image when the reader clips, and sets the vision
  // image to view the camera pixels with the region as region of interest. False, with
  // no result, for a missing or disabled reader, a missing image or an image whose lock
  // is not had.
  static bool BeginExecute(const CToolReader* reader, const CQueuedImage& image, const CInspectionResult& work,
                           CProImage& proImage, std::unique_ptr<CToolResult>& result);

  // Fits x, width to an image extent the way the clipping readers do.
  static void ClipSpan(int extent, int& pos, int& size);

  QString name;
  bool searchRectActive = false;
  bool clipToImage = false;
  CRect region;
  bool relative = false;
  int anchorIndex = -1;
  QPoint relOffset;
  int dependents = 0;
  int toolIndex = 0;
  bool enabled = true;
};

// Formats a read with a tool's mask: '#' keeps the character, '-' drops it, any other mask
// character is written in its place; the output ends with the shorter of mask and text.
// An empty mask copies the text.
void ApplyResultMask(const QString& mask, const QString& text, QString& out);

// A log line of the inspection side from any thread: it goes to the application log (from
// another thread it is handed to the application's thread); without an application
// object it goes to the debugger output.
void InspectionLog(int type, const QString& text);

// A camera's readers as it hands them to its inspection queue: the readers by tool index
// (owned) and the same readers in the order they run. Deleting the list deletes every
// reader.
class CReaderList {
 public:
  std::vector<std::unique_ptr<CToolReader>> byTool;
  std::vector<CToolReader*> runOrder;
};

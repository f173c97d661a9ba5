#pragma once
// The result of one tool on one image, and the work item that carries one image with the
// results of all tools of its camera.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "GreyBitmap.h"
#include "core/PerfTime.h"
#include "ToolGeometry.h"

class CCameraImage;

// An outline to draw. A closed rectangle is five points, the first repeated at the end.
struct CToolPolygon {
  bool pass = true;       // drawn as passed or failed
  bool scanLine = false;  // the two-point line of a linear bar code
  std::vector<QPoint> points;
};

using CPolyline = std::vector<QPoint>;
using COutlineGroup = std::vector<CPolyline>;

struct CCharImage {
  CRect rect;
  std::shared_ptr<CGreyBitmap> bitmap;
};

// A closed rectangle polygon of a rectangle's corners (five points).
std::vector<QPoint> ClosedRect(int left, int top, int right, int bottom);
inline std::vector<QPoint> ClosedRect(const CRect& r) { return ClosedRect(r.left, r.top, r.right, r.bottom); }

class CToolResult {
 public:
  CToolResult() = default;
  virtual ~CToolResult() = default;

  // Appends an empty outline group and returns it.
  COutlineGroup& AddOutlineGroup();
  void AddPolygon(std::vector<QPoint> points, bool passed, bool scanLine = false) {
    polygons.push_back(CToolPolygon{passed, scanLine, std::move(points)});
  }

  bool pass = false;
  std::vector<CToolPolygon> polygons;
  std::vector<COutlineGroup> outlineGroups;
  bool hasGrade = true;
  int grade = -1;
  float score = 0.f;
  bool adaptiveThreshold = false;
  int thresholdValue = 0;
  std::shared_ptr<CGreyBitmap> thresholdBitmap;
  std::vector<CCharImage> charImages;
  double decodeTime = 0;
  bool positionValid = false;
  QPoint position;
  bool searchRectActive = false;
  CRect region;
  bool anchored = false;
  QPoint anchorPosition;
  QString text;
};

// One image on its way through inspection. Holds a reference to the camera image for
// its lifetime.
class CQueuedImage {
 public:
  // Takes a reference to the image (may be null).
  CQueuedImage(CCameraImage* image, int cameraNumber, int sourceId, std::uint32_t timeStamp);
  ~CQueuedImage();
  CQueuedImage(const CQueuedImage&) = delete;
  CQueuedImage& operator=(const CQueuedImage&) = delete;

  CCameraImage* GetImage() const { return m_image; }
  int cameraNumber;
  int sourceId;
  std::uint32_t timeStamp;
  // When the item was made: the decode time of its result counts from here.
  CPerfTime created;

 private:
  CCameraImage* m_image;
};

// One image with one result slot per tool of its camera, indexed by the reader's tool
// index. Owns the queued image and every result.
class CInspectionResult {
 public:
  CInspectionResult(std::unique_ptr<CQueuedImage> image, int toolCount)
      : queuedImage(std::move(image)), results(std::size_t(toolCount > 0 ? toolCount : 0)) {}
  // The result in slot index, null when the slot is empty or out of range.
  const CToolResult* Result(int index) const {
    return index >= 0 && std::size_t(index) < results.size() ? results[std::size_t(index)].get() : nullptr;
  }

  std::unique_ptr<CQueuedImage> queuedImage;
  std::vector<std::unique_ptr<CToolResult>> results;
};

#pragma once
// Helpers between the program's camera images, the vision layer's images and the
// windows that show them: wrapping a camera image as a vision image and back, geometry
// correction through a camera's calibration, clipping a rectangle to an image, the OCR
// look-alike rule, fitting an image into a window (pure geometry) and the text form of a
// GUID.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>

#include "inspection/ToolGeometry.h"
#include "vision/ProImage.h"

class CCameraImage;
class CProCalib;

// Sets the vision image to view the camera image's pixels (8-bit grey, no copy). The
// camera image must stay alive and unchanged (hold its lock) while the vision image is
// used. False when the camera image has no pixels.
bool CameraImageToProImage(CCameraImage& cameraImage, CProImage& proImage);

// A new camera image (one reference, the caller releases it) holding a copy of the
// vision image's width x height pixels as they are; null when the vision image is empty.
CCameraImage* ProImageToCameraImage(const CProImage& proImage);

// Restores the image through the geometry calibration. The corrected image (one
// reference, with the source's orientation, sequence number and time stamp) when the
// restore succeeds and keeps the image's size; null otherwise (no calibration, restore
// failed, another size, the image's lock not had): the caller keeps the uncorrected
// image. The caller holds the camera's geometry-calibration lock.
CCameraImage* CorrectImageGeometry(const CProCalib* calibration, CCameraImage& image);

// Clips a tool's rectangle (left, top, width, height) to the image and writes it as a
// vision rectangle. A rectangle entirely outside keeps a width or height of 1 at the
// nearest edge.
void ClipRectToImage(const QRect& ownerRect, CProRect& out, const CProImage& image);
void ClipRectToImage(const QRect& ownerRect, CProRect& out, int imageWidth, int imageHeight);
// Sets the image's region of interest to a tool rectangle clipped to the image (as above)
// and returns that region.
CProRect SetClippedRoi(CProImage& image, const CRect& rect);

// The braced, upper-case text form of a GUID in single-byte characters.
void GuidToString(QByteArray& out, const QUuid& guid);

// True when the read character may stand for the expected one: "0" for "O" or "o", "1"
// for "l" or "i", "O" and "o" for "0", "i" for "l", "l" for "i". Equal characters and all
// other pairs give false.
bool IsOcrLookAlike(char expected, char read);

// An image drawn fitted into a control, keeping its aspect ratio, centred.
class CImageFitLayout {
 public:
  CImageFitLayout() = default;
  void Update();

  QRect m_control;
  int m_imageWidth = 0;
  int m_imageHeight = 0;
  int m_margin = 0;
  int m_originX = 0;
  int m_originY = 0;
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
};

// Maps source coordinates into a destination area keeping the aspect ratio, centred.
class CScaleToFit {
 public:
  CScaleToFit(const QSize& destination, const QSize& source);
  void MapPoint(QPoint& out, const QPointF& point) const;
  void ScaleSize(QSize& out, const QSize& size) const;

  double m_scale = 0;
  int m_offsetX = 0;
  int m_offsetY = 0;
};

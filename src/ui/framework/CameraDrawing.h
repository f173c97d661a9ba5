#pragma once
// Drawing shared by the camera windows (the thumbnails and the camera image window) and the
// tool windows that show a camera image (the tool image view and the tool dialogs): the
// fixed colours, the mapping of image pixels to window pixels, frames, texts placed from
// the right edge, the camera image and result bitmaps as Qt images, the result polygons
// and outlines of a tool, and the state texts of a camera without a device.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include "inspection/ToolGeometry.h"

class CCamera;
class CCameraImage;
class CGreyBitmap;
class CToolDisplayResult;
class QPainter;

namespace CameraDrawing {

// Fixed colours of the camera windows.
inline const QColor kToolColour{0, 0, 192};           // a tool's search rectangle
inline const QColor kSelectedColour{0, 204, 255};     // the selected tool, the selected camera
inline const QColor kPassColour{0, 204, 0};
inline const QColor kFailColour{255, 0, 0};
inline const QColor kCannotRunColour{204, 51, 204};
inline const QColor kNoResultColour{255, 255, 0};
inline const QColor kBlobOutlineColour{35, 233, 233};
inline const QColor kTextColour{0, 0, 192};
inline const QColor kErrorStopColour{192, 0, 0};
inline const QColor kMarkerColour{255, 0, 255};       // found points and anchor lines

// Image pixels to window pixels: a point is scaled, then moved by the offset, and
// truncated to whole pixels.
struct CImageMapping {
  double scale = 1.0;
  QPointF offset;
  QPoint Map(const QPoint& pt) const {
    return QPoint(int(pt.x() * scale + offset.x()), int(pt.y() * scale + offset.y()));
  }
  // A rectangle (right and bottom outside) as the window pixels it covers.
  QRect MapRect(const CRect& r) const {
    const QPoint a = Map(QPoint(r.left, r.top));
    const QPoint b = Map(QPoint(r.right, r.bottom));
    return QRect(a, QPoint(b.x() - 1, b.y() - 1));
  }
};

// A frame of the thickness inside the rectangle.
void DrawFrame(QPainter& p, const QRect& r, int thickness, const QColor& colour);

// Draws the text with its right edge `right` pixels from the client's right edge and its
// bottom `bottom` pixels from the client's bottom (or its top `top` from the top).
void DrawTextFromRight(QPainter& p, const QSize& client, const QString& text, int right, int bottom, int top = -1);

// The camera image's pixels as an 8-bit grey image that shares them (valid while the
// image is locked and unchanged); null without pixels.
QImage WrapCameraImage(CCameraImage& image);

// A copy of a vision image's pixels as an 8-bit grey image; null without an image, without
// pixels or for an image that is not 8-bit grey.
QImage CopyProImage(const CProImage* image);
// A result bitmap (stored bottom row first) as an upright grey image.
QImage GreyBitmapImage(const CGreyBitmap& bitmap);

// The tool's result polygons: a line through each polygon's points in the pass colour
// when it passed, else the fail colour; with markFirst a filled 5 x 5 square at the first
// point of a marked polygon (a linear code's scan line).
void DrawResultPolygons(QPainter& p, const CToolDisplayResult& result, const CImageMapping& mapping, int penWidth,
                        bool markFirst);
// Every blob or character outline of the result, in the blob-outline colour.
void DrawResultOutlines(QPainter& p, const CToolDisplayResult& result, const CImageMapping& mapping);

// What an external reader's last read shows: "Read: FAIL" for a failed empty read, else
// the read quoted, as the loaded data file's characters.
QString ExternalReadText(const CToolDisplayResult& result);
// The corner text of a camera without a device: "NOT OPEN" for an external reader whose
// port is closed, "Emulator" for a camera that never had one, else "Camera Not
// Connected"; empty while the camera has its device (or its port is open).
QString NoDeviceText(const CCamera& camera);

}  // namespace CameraDrawing

#pragma once
// The large image area of the camera panel: the selected camera's current image at one of
// six zooms with both scroll bars, every tool's search rectangle and, while the camera
// decodes, each tool's last result drawn over it (processed images, character images,
// outlines, result polygons, an external reader's read text). Without an image it shows
// "No camera selected", "Image unavailable" and, at the bottom right, "NOT OPEN",
// "Emulator" or "Camera Not Connected"; "Error stop" at the top right while the stop
// latch holds.
//
// Mouse: a click picks the tool whose search rectangle holds the point (the smallest
// one); moving reports "Point: x,y     Intenisty=v" in the status bar while the camera
// has a device and an image; the wheel zooms about the point under the mouse. While the
// panel has armed rectangle drawing, a press starts a rectangle, a drag stretches it
// (scrolling when the pointer leaves the window) and the release stores it as the
// selected tool's search rectangle under the application lock; a rectangle narrower or
// lower than 6 image pixels is dropped. A rectangle drawn in relative mode goes to the
// tool the relative search rectangle dialog names, placed relative to its anchor tool's
// read position.
//
// Zoom indices (the program-wide Camera.Zoom): 0 50%, 1 100%, 2 200%, 3 25%, 4 400%,
// 5 800%; any other index counts as 200%.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include "ui/framework/CameraDrawing.h"

class CCamera;
class CTool;
struct CRect;

// The search-rectangle drawing state the camera panel arms and the image window drives:
// mode 0 off, 1 armed (the next press starts a rectangle), 2 dragging; start and end are
// image points.
struct CSearchRectDrawing {
  bool relative = false;
  QString anchorName;
  int mode = 0;
  QPoint start;
  QPoint end;
};

// What the image window needs of its panel.
class ICameraImageOwner {
 public:
  virtual ~ICameraImageOwner() = default;
  virtual CCamera* GetSelectedCamera() const = 0;
  // The panel's selected tool (the camera's first tool when no row is selected); null
  // when the camera has none.
  virtual CTool* GetSelectedTool() const = 0;
  virtual void SelectTool(CTool* tool) = 0;
  virtual CSearchRectDrawing& GetDrawing() = 0;
  virtual const CSearchRectDrawing& GetDrawing() const = 0;
  // The stop latch holds (a failed read froze the display).
  virtual bool IsErrorStop() const = 0;
  // The drawn rectangle was finished: stored as the selected tool's search rectangle, or
  // dropped (too small, no tool). Drawing is off again.
  virtual void OnRectangleDrawn(bool stored) = 0;
  // A tool was double-clicked in the image: its property sheet opens.
  virtual void EditTool(CTool* tool) { (void)tool; }
};

// The mapping of the selected camera's image into the window at the current zoom and
// scroll positions.
struct CViewTransform {
  QSize client;
  double factor = 1.0;
  QSize image;   // the camera's image size
  QSize scaled;  // image size x factor, truncated
  QPoint offset;
  bool hasCamera = false;

  int Scale(int v) const { return int(v * factor); }
  QPoint ToClient(const QPoint& imagePoint) const {
    return QPoint(int(imagePoint.x() * factor) + offset.x(), int(imagePoint.y() * factor) + offset.y());
  }
  QPoint ToImage(const QPoint& clientPoint) const {
    return QPoint(int((clientPoint.x() - offset.x()) / factor), int((clientPoint.y() - offset.y()) / factor));
  }
  // ToImage limited to the image.
  QPoint ToImageLimited(const QPoint& clientPoint) const;
  CameraDrawing::CImageMapping Mapping() const { return {factor, QPointF(offset)}; }
};

class CCameraImageWnd : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMinRectSize = 6;
  static constexpr int kDragTimerMs = 100;

  explicit CCameraImageWnd(ICameraImageOwner* owner, QWidget* parent = nullptr);

  // The factor of a zoom index (see the class comment).
  static double ZoomFactor(int index);
  // The next index along 25% .. 800% (in) or back (out); the ends stay; an unknown index
  // gives index 2.
  static int WheelZoomIndex(int index, bool zoomIn);
  // The program-wide zoom index.
  static int GetZoomIndex();

  // Both scroll bars for the selected camera and zoom, centred.
  void ResetScroll();
  // Keeps the image point at the window's centre in place, stores the index as the
  // program-wide zoom and sets the scroll bars.
  void SetZoom(int index);

  CViewTransform GetTransform() const;
  // The tool at the image point: the smallest search rectangle holding it (a tool
  // without one covers the whole sensor when no other tool was found first); null
  // without an image.
  CTool* HitTest(const QPoint& imagePoint) const;
  // The texts the window shows now, in drawing order (assistive technology's description).
  QStringList StateTexts() const;
  // The window's image area as it paints now.
  QImage RenderClient() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  bool IsDrawing() const;
  void PaintClient(QPainter& p, const QSize& client, QStringList* texts) const;
  void PaintTool(QPainter& p, const CCamera& camera, const CTool& tool, const CViewTransform& t, bool decoding,
                 const CTool* selected, QStringList* texts) const;
  void DrawToolOutline(QPainter& p, const CCamera& camera, const CTool& tool, const CViewTransform& t,
                       bool selected) const;
  // Sets one axis's bar: with a camera and a window smaller than the scaled image the
  // range covers the image and the position is the one given (limited); otherwise the bar
  // is disabled at 0.
  void SetScrollAxis(Qt::Orientation axis, int position);
  // Keeps the image point at the client point while the zoom becomes the index.
  void ZoomAbout(int index, const QPoint& clientPoint);
  void DragUpdate();
  void FinishRectangle();
  // A rectangle drawn in relative mode: the relative search rectangle dialog names the
  // anchor and the tool; on OK the tool's rectangle follows the anchor's read position.
  void FinishRelativeRectangle(CCamera& camera, CTool* selected, const CRect& rect);
  void UpdateStatusText(const QPoint& clientPoint);

  ICameraImageOwner* m_owner;
  QPoint m_lastMouse;
  // The last press began a rectangle: the double click that may follow it draws, too.
  bool m_pressDrew = false;
  QTimer m_dragTimer;
};

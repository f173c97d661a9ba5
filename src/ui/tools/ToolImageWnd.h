#pragma once
// The zoomable, scrollable image window of the image tool dialogs. It shows one camera
// image at a zoom factor with both scroll bars, the dialog's overlays (bitmaps, frames,
// lines) and the tool's search rectangle over it, reports the pixel under the mouse to the
// dialog's position and value readouts, and offers two editing modes that the dialog
// switches on: drawing and adjusting one line (line graphs, measuring) and drawing one
// rectangle (training). Everything the window stores is in image coordinates; only
// drawing and hit tests work in window coordinates.
//
// Zoom ladder of the mouse wheel: forward 0.25 -> 0.5 -> 1 -> 2 (any other zoom -> 2),
// backward 2 -> 1 -> 0.5 (any other zoom -> 0.25); the pixel under the mouse stays put.
// An image smaller than the window is centred and its scroll bars stay visible but
// disabled.
#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

#include "inspection/ToolGeometry.h"

class CCameraImage;
class CImageToolDialog;

// One overlay item: a bitmap stretched into a rectangle, a frame around it and/or a line.
struct CImageOverlay {
  CRect rectangle;          // image coordinates: where the bitmap and the frame go
  QImage bitmap;            // drawn stretched into the rectangle (none when null)
  int showRectangle = 1;    // draw a frame around the rectangle
  QColor frameColour;
  int frameWidth = 1;       // window pixels
  bool partOfBitmap = false;  // the bitmap is image-sized; only its part under the rectangle is drawn
  bool showLine = false;
  QPoint lineStart, lineEnd;  // image coordinates
  QColor lineColour;
};

// Two flags and a rectangle: in the image window, rectangle mode is on and a rectangle
// has been drawn; the rectangle is the drawn one (image coordinates, normalised).
struct COptionalRect {
  bool on = false;
  bool drawn = false;
  CRect rect;
  COptionalRect() = default;
  explicit COptionalRect(const CRect& r) : rect(r) {}
};

// Where the image lies in the window at the current zoom and scroll positions.
struct CToolImageGeometry {
  QSize client;
  double zoom = 1.0;
  QPoint origin;      // window position of image pixel (0, 0)
  QSize imageSize;    // the image's size, or the size given at creation without an image
  QSize zoomedSize;   // image size x zoom, truncated

  QPoint ImageToWindow(double x, double y) const {
    return QPoint(int(long(x * zoom + 0.01)) + origin.x(), int(long(y * zoom + 0.01)) + origin.y());
  }
  QPoint ImageToWindow(const QPoint& p) const { return ImageToWindow(p.x(), p.y()); }
  QSize ImageToWindowSize(double w, double h) const {
    return QSize(int(long(w * zoom + 0.01)), int(long(h * zoom + 0.01)));
  }
  // The image point under a window point (no limit to the image).
  QPoint WindowToImage(const QPoint& p) const {
    return QPoint(int(long((p.x() - origin.x()) / zoom)), int(long((p.y() - origin.y()) / zoom)));
  }
};

class CToolImageWnd : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Distances of the line editing: a press within kEndGrab window pixels of an end drags
  // that end; a line whose ends lie kMinLineLength image pixels apart or closer is dropped.
  static constexpr int kEndGrab = 4;
  static constexpr double kMinLineLength = 3.0;
  // The distance label of measure mode.
  static constexpr int kLabelWidth = 148;
  static constexpr int kLabelHeight = 33;
  static inline const QColor kRectangleColour{196, 0, 0};

  explicit CToolImageWnd(QWidget* parent = nullptr);
  ~CToolImageWnd() override;

  // Takes the placeholder's place in its parent's layout (or its geometry when it is in
  // none) and deletes the placeholder; remembers the owner and the image size used while no
  // image is held. The window id names the window (its object name).
  void CreateOverControl(CImageToolDialog* dialog, const QSize& imageSize, QWidget* placeholder, int windowId);
  CImageToolDialog* GetOwner() const { return m_owner; }

  // Releases the held image and keeps a reference of its own to the given one (or none).
  void SetImage(CCameraImage* image);
  CCameraImage* GetImage() const { return m_image; }

  // Keeps the image point at the window's centre in place while the zoom changes.
  void SetZoom(double factor);
  double GetZoom() const { return m_zoom; }
  // Sets the zoom member alone (a stored zoom restored before the first layout).
  void SetZoomDirect(double factor) { m_zoom = factor; }
  // The next zoom of the wheel ladder.
  static double WheelZoom(double zoom, bool forward);

  // With the flag, recomputes both scroll bars; always repaints.
  void UpdateView(bool recomputeScrollBars);

  // Appends a new overlay with the defaults and returns it (owned by the window).
  CImageOverlay* AddOverlay();
  // Deletes every overlay and switches the search rectangle off.
  void ClearOverlays();
  const std::vector<std::unique_ptr<CImageOverlay>>& GetOverlays() const { return m_overlays; }

  // Rectangle mode on, no rectangle drawn, cross-hair at (0, 0).
  void BeginRectangle();
  int GetRectanglePhase() const { return m_rectPhase; }

  CToolImageGeometry ComputeGeometry() const;
  // The image point under a window point; with clamp, limited to the held image.
  QPoint WindowToImage(const QPoint& windowPoint, bool clamp) const;

  // The zoomed image with the frame and both bars, within 320 x 240 and 800 x 600.
  QSize sizeHint() const override;

  // The client area as it paints now.
  QImage RenderClient() const;
  // What assistive technology reads of the window: zoom, image, lines drawn.
  QString Describe() const;

  // Set by the owning dialog.
  bool m_showSearchRect = false;
  CRect m_searchRect;
  bool m_lineMode = false;
  QColor m_lineColour{255, 0, 0};
  bool m_hasLine = false;
  QPoint m_lineStart, m_lineEnd;
  COptionalRect m_rectState;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void PaintClient(QPainter& p, const QSize& client) const;
  void DrawMeasureLabel(QPainter& p, const CToolImageGeometry& g) const;
  // One bar: with an image and a client smaller than the zoomed extent the bar covers the
  // zoomed image at the position given (limited); otherwise it is disabled at 0.
  void SetScrollBar(Qt::Orientation axis, int position);
  void UpdateScrollBars();
  // Scrolls so that the image coordinate lands at the window coordinate.
  void SetScrollForAnchor(Qt::Orientation axis, int windowCoordinate, int imageCoordinate);
  bool NearLineEnd(const QPoint& windowPoint, bool* atStart) const;
  // The two points limited to the image become the line when they lie far enough apart.
  void SetLineFrom(QPoint a, QPoint b);
  void UpdateCursor(const QPoint& windowPoint);
  void UpdateReadouts(const QPoint& imagePoint);
  void UpdateDescription();

  double m_zoom = 1.0;
  CCameraImage* m_image = nullptr;
  std::vector<std::unique_ptr<CImageOverlay>> m_overlays;
  CImageToolDialog* m_owner = nullptr;
  QSize m_imageSize;
  int m_measuring = 0;
  QPoint m_measureStart, m_measureEnd;
  int m_draggingEnd = 0;
  bool m_draggingStartEnd = false;
  QPoint m_dragPoint;
  int m_rectPhase = 0;
  QPoint m_corner1, m_corner2;
};

#pragma once
// A drawing surface in memory: windows that draw much (the gauge, the run screen's health
// list, the slot display) draw into it and copy the result to the screen in one piece, so
// that nothing flickers. It is a painter over an image of its own; a long-lived surface
// calls Resize at every paint and keeps its image until the size changes, so a window that
// repaints often allocates no image memory per paint.
//
// The bitmap operations take the raster operations a surface is usually asked for: a plain
// copy, or the source combined with what is already there (and, or, exclusive or).
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSize>

class QPaintDevice;

class COffscreenDC : public QPainter {
 public:
  enum RasterOp : int {
    kSrcCopy = 0,    // the source replaces the surface
    kSrcPaint = 1,   // source OR surface
    kSrcAnd = 2,     // source AND surface
    kSrcInvert = 3,  // source XOR surface
  };

  // An empty surface (no image until Resize).
  COffscreenDC() = default;
  // A surface of that size made at once, for the reference device (its pixel ratio).
  COffscreenDC(const QPaintDevice* reference, const QSize& size);
  ~COffscreenDC();
  COffscreenDC(const COffscreenDC&) = delete;
  COffscreenDC& operator=(const COffscreenDC&) = delete;

  // Makes the surface that size: nothing happens when it already is and has its image;
  // otherwise the old image is released and a new one made (its contents undefined) and
  // painted on. The surface is painted on from then on.
  void Resize(const QPaintDevice* reference, const QSize& size);
  QSize GetSize() const { return m_size; }
  // The surface's image (null before the first Resize); tests compare identities with it.
  const QImage& GetBitmap() const { return m_bitmap; }
  qint64 GetBitmapKey() const { return m_bitmap.cacheKey(); }

  // Copies the whole surface to the target at (0, 0).
  void BlitTo(QPainter& target);
  // A solid frame of thickness t drawn as four filled strips (top, left, right, bottom);
  // a thickness of half the size or more fills the rectangle.
  void DrawFrame(const QPoint& topLeft, const QSize& size, int thickness, const QColor& color);
  void DrawFrameRect(const QRect& rect, int thickness, const QColor& color);
  // The bitmap's part at (sx, sy) of the destination's size onto the surface at (x, y).
  void DrawBitmap(int x, int y, int width, int height, const QImage& bitmap, int sx, int sy, RasterOp op);
  void DrawBitmapAt(const QPoint& topLeft, const QSize& size, const QImage& bitmap, RasterOp op);
  // The whole bitmap (of its size sourceSize), or its part at sourcePoint, stretched into
  // the destination rectangle.
  void StretchBitmap(const QPoint& topLeft, const QSize& size, const QImage& bitmap, const QSize& sourceSize,
                     RasterOp op);
  void StretchBitmapPart(const QPoint& topLeft, const QSize& size, const QImage& bitmap, const QPoint& sourcePoint,
                         const QSize& sourceSize, RasterOp op);

 private:
  // Draws with the raster operation and puts the painter's mode back.
  void DrawWithOp(const QRect& target, const QImage& bitmap, const QRect& source, RasterOp op);

  QSize m_size{0, 0};
  QImage m_bitmap;
};

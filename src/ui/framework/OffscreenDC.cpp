#include "OffscreenDC.h"

#include <QPaintDevice>

namespace {
qreal PixelRatio(const QPaintDevice* reference) { return reference ? reference->devicePixelRatioF() : 1.0; }
}  // namespace

COffscreenDC::COffscreenDC(const QPaintDevice* reference, const QSize& size) { Resize(reference, size); }

COffscreenDC::~COffscreenDC() {
  // The painter lets go of the image before the image goes.
  if (isActive()) end();
}

void COffscreenDC::Resize(const QPaintDevice* reference, const QSize& size) {
  const qreal ratio = PixelRatio(reference);
  if (size == m_size && !m_bitmap.isNull() && qFuzzyCompare(m_bitmap.devicePixelRatio(), ratio)) {
    if (!isActive()) begin(&m_bitmap);
    return;
  }
  if (isActive()) end();
  m_size = size;
  m_bitmap = QImage();
  if (size.isEmpty()) return;
  m_bitmap = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
  m_bitmap.setDevicePixelRatio(ratio);
  begin(&m_bitmap);
}

void COffscreenDC::BlitTo(QPainter& target) {
  if (m_bitmap.isNull()) return;
  const QPainter::CompositionMode mode = target.compositionMode();
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QPoint(0, 0), m_bitmap);
  target.setCompositionMode(mode);
}

void COffscreenDC::DrawFrame(const QPoint& topLeft, const QSize& size, int thickness, const QColor& color) {
  if (!isActive()) return;
  const int x = topLeft.x();
  const int y = topLeft.y();
  const int w = size.width();
  const int h = size.height();
  const int t = thickness;
  fillRect(QRect(x, y, w, t), color);
  fillRect(QRect(x, y, t, h), color);
  fillRect(QRect(x + w - t, y, t, h), color);
  fillRect(QRect(x, y + h - t, w, t), color);
}

void COffscreenDC::DrawFrameRect(const QRect& rect, int thickness, const QColor& color) {
  DrawFrame(rect.topLeft(), rect.size(), thickness, color);
}

void COffscreenDC::DrawWithOp(const QRect& target, const QImage& bitmap, const QRect& source, RasterOp op) {
  if (!isActive() || bitmap.isNull()) return;
  const QPainter::CompositionMode before = compositionMode();
  switch (op) {
    case kSrcPaint: setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case kSrcAnd: setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case kSrcInvert: setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case kSrcCopy:
    default: setCompositionMode(QPainter::CompositionMode_Source); break;
  }
  drawImage(target, bitmap, source);
  setCompositionMode(before);
}

void COffscreenDC::DrawBitmap(int x, int y, int width, int height, const QImage& bitmap, int sx, int sy,
                              RasterOp op) {
  // The source is taken in the bitmap's own pixels, the destination in the surface's.
  const qreal ratio = bitmap.devicePixelRatio();
  DrawWithOp(QRect(x, y, width, height), bitmap,
             QRect(int(sx * ratio), int(sy * ratio), int(width * ratio), int(height * ratio)), op);
}

void COffscreenDC::DrawBitmapAt(const QPoint& topLeft, const QSize& size, const QImage& bitmap, RasterOp op) {
  DrawBitmap(topLeft.x(), topLeft.y(), size.width(), size.height(), bitmap, 0, 0, op);
}

void COffscreenDC::StretchBitmap(const QPoint& topLeft, const QSize& size, const QImage& bitmap,
                                 const QSize& sourceSize, RasterOp op) {
  StretchBitmapPart(topLeft, size, bitmap, QPoint(0, 0), sourceSize, op);
}

void COffscreenDC::StretchBitmapPart(const QPoint& topLeft, const QSize& size, const QImage& bitmap,
                                     const QPoint& sourcePoint, const QSize& sourceSize, RasterOp op) {
  const qreal ratio = bitmap.devicePixelRatio();
  DrawWithOp(QRect(topLeft, size), bitmap,
             QRect(int(sourcePoint.x() * ratio), int(sourcePoint.y() * ratio), int(sourceSize.width() * ratio),
                   int(sourceSize.height() * ratio)),
             op);
}

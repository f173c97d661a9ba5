#pragma once
// A bitmap of equal square images turned into one strip ready to copy from, so that a
// display painting many small symbols (the slot display) copies each with one call.
// Pixels of the mask colour take the background colour in the strip.
#include <QImage>
#include <QPixmap>

#include "core/IniFile.h"  // ZvColorRef

class QPainter;

class CIconStrip {
 public:
  // Image-list flags of the bitmap: with kMask the mask colour's pixels are transparent
  // (they take the background colour).
  static constexpr unsigned kMask = 0x0001;

  // The strip of the bitmap's square images (cellSize wide each, as many as fit in its
  // width); false for an empty bitmap or a cell size that fits no image.
  bool Create(const QImage& bitmap, int cellSize, unsigned flags, ZvColorRef maskColor, ZvColorRef backgroundColor);
  // Copies size pixels of image index to the point (no scaling, no bounds test: the
  // caller passes an index below the image count).
  void Draw(QPainter& painter, int index, const QPoint& point, const QSize& size) const;

  int GetCellSize() const { return m_cellSize; }
  int GetImageCount() const { return m_cellSize > 0 ? m_strip.width() / m_cellSize : 0; }
  const QPixmap& GetStrip() const { return m_strip; }

 private:
  int m_cellSize = 0;
  QPixmap m_strip;
};

#pragma once
// Rectangles of the inspection side in image pixels, kept as left, top, right and
// bottom with the right and bottom edges outside the rectangle (width = right - left),
// and their conversions to the vision layer's (x, y, width, height) rectangles.
#include <QPoint>

#include "vision/ProImage.h"

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  QPoint TopLeft() const { return QPoint(left, top); }
  void InflateRect(int dx, int dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
  }
  bool operator==(const CRect&) const = default;
};

// The rectangle given as x, y, width and height.
void RectFromPosSize(int x, int y, int width, int height, CRect& out);
void CRectToProRect(const CRect& rect, CProRect& out);
CProRect ProRectFromCRect(const CRect& rect);
CRect CRectFromProRect(const CProRect& rect);
// Grows into to take in r as well.
void UniteRect(CRect& into, const CRect& r);

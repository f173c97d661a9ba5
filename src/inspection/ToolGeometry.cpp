#include "ToolGeometry.h"

void RectFromPosSize(int x, int y, int width, int height, CRect& out) { out = CRect(x, y, x + width, y + height); }

void CRectToProRect(const CRect& rect, CProRect& out) { out = CProRect(rect.left, rect.top, rect.Width(), rect.Height()); }

CProRect ProRectFromCRect(const CRect& rect) {
  CProRect r;
  CRectToProRect(rect, r);
  return r;
}

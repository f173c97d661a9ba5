#include "ToolGeometry.h"

#include <algorithm>

void RectFromPosSize(int x, int y, int width, int height, CRect& out) { out = CRect(x, y, x + width, y + height); }

void CRectToProRect(const CRect& rect, CProRect& out) { out = CProRect(rect.left, rect.top, rect.Width(), rect.Height()); }

CProRect ProRectFromCRect(const CRect& rect) {
  CProRect r;
  CRectToProRect(rect, r);
  return r;
}

CRect CRectFromProRect(const CProRect& rect) { return CRect(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height); }

void UniteRect(CRect& into, const CRect& r) {
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

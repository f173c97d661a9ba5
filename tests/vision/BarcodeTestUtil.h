#pragma once
// Small helpers of the bar-code tests: an image viewing a rendered frame with the frame's
// search rectangle as region of interest, and point checks.
#include <zint.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "SymbolRenderer.h"
#include "vision/ProBarcode.h"

namespace zvtest {

inline CProImage ViewWithRoi(RenderedSymbol& r, cv::Rect roi) {
  CProImage img;
  img.Set(r.frame.cols, r.frame.rows, PRO_FORMAT_GREY8, nullptr, r.frame.data);
  img.SetRoi(CProRect(roi.x, roi.y, roi.width, roi.height));
  return img;
}

inline CProImage ViewSearchRect(RenderedSymbol& r) { return ViewWithRoi(r, r.searchRect); }

inline double Dist(const CProVector& v, int i, cv::Point2f p) {
  return std::hypot(v.X(i) - p.x, v.Y(i) - p.y);
}

// Distance of point (x, y) from the quadrilateral's outline when outside it, 0 inside.
inline double OutsideBy(const std::vector<cv::Point2f>& quad, float x, float y) {
  return std::max(0.0, -cv::pointPolygonTest(quad, cv::Point2f(x, y), true));
}

}  // namespace zvtest

#include "PostalRender.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace zvtest {

bool EncodeSymbol(int zintSymbology, const std::string& data, EncodedSymbol& out, std::string* error) {
  out = EncodedSymbol();
  zint_symbol* s = ZBarcode_Create();
  if (!s) return false;
  s->symbology = zintSymbology;
  const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  if (rc >= ZINT_ERROR) {
    if (error) *error = s->errtxt;
    ZBarcode_Delete(s);
    return false;
  }
  out.width = s->width;
  out.text = reinterpret_cast<const char*>(s->text);
  double fixed = 0;
  int unset = 0;
  for (int r = 0; r < s->rows; ++r) {
    if (s->row_height[r] > 0)
      fixed += s->row_height[r];
    else
      ++unset;
  }
  for (int r = 0; r < s->rows; ++r) {
    std::vector<bool> row(size_t(s->width));
    for (int c = 0; c < s->width; ++c) row[size_t(c)] = (s->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    out.rows.push_back(row);
    double h = s->row_height[r];
    if (h <= 0) h = std::max(1.0, (double(s->height) - fixed) / std::max(1, unset));
    out.rowHeights.push_back(h);
  }
  ZBarcode_Delete(s);
  return true;
}

void RespaceBars(EncodedSymbol& symbol, int spaceModules) {
  if (symbol.rows.size() != 1) return;
  const std::vector<bool>& row = symbol.rows[0];
  std::vector<bool> out;
  size_t i = 0;
  while (i < row.size()) {
    if (row[i]) {
      out.push_back(true);
      ++i;
    } else {
      size_t j = i;
      while (j < row.size() && !row[j]) ++j;
      const bool inner = i > 0 && j < row.size();
      const size_t len = inner ? size_t(spaceModules) : j - i;
      out.insert(out.end(), len, false);
      i = j;
    }
  }
  symbol.rows[0] = out;
  symbol.width = int(out.size());
}

cv::Mat RenderFrame(const EncodedSymbol& symbol, const FrameOptions& o, cv::Point2f* startOut, cv::Point2f* endOut) {
  const int W = 640, H = 480;
  double totalRows = 0;
  for (double h : symbol.rowHeights) totalRows += h;
  totalRows *= o.heightScale;
  double px = o.modulePx;
  // Keep the symbol inside the frame at any angle.
  const double diag = std::hypot(double(symbol.width), totalRows);
  px = std::min(px, 440.0 / std::max(1.0, diag));
  const double symW = symbol.width * px, symH = totalRows * px;
  std::vector<double> rowTop;
  double acc = 0;
  for (double h : symbol.rowHeights) {
    rowTop.push_back(acc);
    acc += h * o.heightScale;
  }
  rowTop.push_back(acc);
  const double a = o.angleDeg * CV_PI / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  // Symbol coordinates (u right along the symbol, v down across it, origin at its centre)
  // to frame: x = cx + u cos a + v sin a, y = cy - u sin a + v cos a (counter-clockwise).
  cv::Mat frame(H, W, CV_32F, cv::Scalar(o.light));
  const int ss = 3;
  // Only the symbol's bounding box needs sampling.
  const double ex = std::fabs(symW / 2 * ca) + std::fabs(symH / 2 * sa) + 2;
  const double ey = std::fabs(symW / 2 * sa) + std::fabs(symH / 2 * ca) + 2;
  const int bx0 = std::max(0, int(o.centre.x - ex)), bx1 = std::min(W - 1, int(o.centre.x + ex));
  const int by0 = std::max(0, int(o.centre.y - ey)), by1 = std::min(H - 1, int(o.centre.y + ey));
  for (int y = by0; y <= by1; ++y) {
    float* row = frame.ptr<float>(y);
    for (int x = bx0; x <= bx1; ++x) {
      int hits = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const double fx = x + (sx + 0.5) / ss - o.centre.x, fy = y + (sy + 0.5) / ss - o.centre.y;
          const double u = fx * ca - fy * sa + symW / 2, v = fx * sa + fy * ca + symH / 2;
          if (u < 0 || v < 0 || u >= symW || v >= symH) continue;
          const int col = int(u / px);
          const double vm = v / px;
          size_t r = 0;
          while (r + 1 < rowTop.size() - 1 && vm >= rowTop[r + 1]) ++r;
          if (col < symbol.width && symbol.rows[r][size_t(col)]) ++hits;
        }
      row[x] = float(o.light + (o.dark - o.light) * double(hits) / (ss * ss));
    }
  }
  if (o.blurSigma > 0) cv::GaussianBlur(frame, frame, cv::Size(0, 0), o.blurSigma);
  if (o.noiseSigma > 0) {
    cv::Mat noise(H, W, CV_32F);
    cv::RNG rng(o.seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, o.noiseSigma);
    frame += noise;
  }
  if (o.lightBars) frame = 255.0 - frame;
  cv::Mat out;
  frame.convertTo(out, CV_8U);
  auto toFrame = [&](double u, double v) {
    u -= symW / 2;
    v -= symH / 2;
    return cv::Point2f(float(o.centre.x + u * ca + v * sa), float(o.centre.y - u * sa + v * ca));
  };
  if (startOut) *startOut = toFrame(0, symH / 2);
  if (endOut) *endOut = toFrame(symW, symH / 2);
  return out;
}

}  // namespace zvtest

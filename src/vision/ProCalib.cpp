#include "ProCalib.h"

#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "core/InputFile.h"

namespace {
const char kSignature[8] = {'Z', 'V', 'G', 'E', 'O', 'C', 'A', 'L'};
constexpr int kHeaderInts = 11;
constexpr int kHeaderSize = 8 + 4 + kHeaderInts * 4;
constexpr int kNodeSize = 12;

std::uint32_t Crc32(const char* data, std::size_t length) {
  static std::uint32_t table[256];
  static bool ready = [] {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return true;
  }();
  (void)ready;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ std::uint8_t(data[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutLe32(QByteArray& out, std::uint32_t v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
  out.append(char((v >> 16) & 0xFF));
  out.append(char((v >> 24) & 0xFF));
}
std::uint32_t GetLe32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(u[0]) | (std::uint32_t(u[1]) << 8) | (std::uint32_t(u[2]) << 16) | (std::uint32_t(u[3]) << 24);
}
void PutFloat(QByteArray& out, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  PutLe32(out, v);
}
float GetFloat(const char* p) {
  const std::uint32_t v = GetLe32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A mapping from normalised input coordinates to output coordinates: a perspective
// transform plus (for the polynomial method) a cubic correction of what it leaves.
struct Model {
  cv::Matx33d h;
  cv::Matx<double, 10, 2> poly = cv::Matx<double, 10, 2>::zeros();
  cv::Point2d inCentre;
  double inScale = 1;

  static void Terms(double x, double y, double* t) {
    t[0] = 1;
    t[1] = x;
    t[2] = y;
    t[3] = x * x;
    t[4] = x * y;
    t[5] = y * y;
    t[6] = x * x * x;
    t[7] = x * x * y;
    t[8] = x * y * y;
    t[9] = y * y * y;
  }
  cv::Point2d Map(cv::Point2d in) const {
    const double x = (in.x - inCentre.x) / inScale;
    const double y = (in.y - inCentre.y) / inScale;
    const double w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
    double ox = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w;
    double oy = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w;
    double t[10];
    Terms(x, y, t);
    for (int k = 0; k < 10; ++k) {
      ox += poly(k, 0) * t[k];
      oy += poly(k, 1) * t[k];
    }
    return {ox, oy};
  }

  // Least-squares fit of in -> out. False when the points do not determine a model.
  bool Fit(const std::vector<cv::Point2d>& in, const std::vector<cv::Point2d>& out, bool polynomial,
           cv::Point2d centre, double scale) {
    inCentre = centre;
    inScale = scale > 0 ? scale : 1;
    std::vector<cv::Point2f> a, b;
    for (std::size_t i = 0; i < in.size(); ++i) {
      a.emplace_back(float((in[i].x - inCentre.x) / inScale), float((in[i].y - inCentre.y) / inScale));
      b.emplace_back(float(out[i].x), float(out[i].y));
    }
    cv::Mat hm;
    try {
      hm = cv::findHomography(a, b, 0);
    } catch (const cv::Exception&) {
      return false;
    }
    if (hm.empty()) return false;
    h = cv::Matx33d(hm);
    poly = cv::Matx<double, 10, 2>::zeros();
    if (!polynomial) return true;
    cv::Mat A(int(in.size()), 10, CV_64F), R(int(in.size()), 2, CV_64F);
    for (int i = 0; i < int(in.size()); ++i) {
      const cv::Point2d m = Map(in[std::size_t(i)]);
      Terms(a[std::size_t(i)].x, a[std::size_t(i)].y, A.ptr<double>(i));
      R.at<double>(i, 0) = out[std::size_t(i)].x - m.x;
      R.at<double>(i, 1) = out[std::size_t(i)].y - m.y;
    }
    cv::Mat c;
    if (!cv::solve(A, R, c, cv::DECOMP_SVD)) return false;
    for (int k = 0; k < 10; ++k) {
      poly(k, 0) = c.at<double>(k, 0);
      poly(k, 1) = c.at<double>(k, 1);
    }
    return true;
  }
};

struct Blob {
  cv::Point2f centre;
  int area;
};

// Dark (or light) compact blobs of similar size, with grey-weighted centres.
std::vector<cv::Point2f> FindDots(const cv::Mat& image) {
  cv::Mat blurred, bin;
  cv::GaussianBlur(image, blurred, cv::Size(3, 3), 0);
  const double t = cv::threshold(blurred, bin, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  bool dark = true;
  if (cv::countNonZero(bin) > int(image.total() / 2)) {
    cv::threshold(blurred, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    dark = false;
  }
  (void)t;
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(bin, labels, stats, centroids, 8, CV_32S);
  std::vector<std::pair<int, int>> kept;  // label, area
  for (int l = 1; l < n; ++l) {
    const int x = stats.at<int>(l, cv::CC_STAT_LEFT), y = stats.at<int>(l, cv::CC_STAT_TOP);
    const int w = stats.at<int>(l, cv::CC_STAT_WIDTH), h = stats.at<int>(l, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(l, cv::CC_STAT_AREA);
    if (area < 5 || x == 0 || y == 0 || x + w >= image.cols || y + h >= image.rows) continue;
    const double aspect = double(w) / h;
    if (aspect < 0.33 || aspect > 3.0 || double(area) / (double(w) * h) < 0.4) continue;
    kept.emplace_back(l, area);
  }
  std::vector<cv::Point2f> dots;
  if (kept.empty()) return dots;
  std::vector<int> areas;
  for (auto& k : kept) areas.push_back(k.second);
  std::nth_element(areas.begin(), areas.begin() + long(areas.size() / 2), areas.end());
  const int median = areas[areas.size() / 2];
  for (auto& [l, area] : kept) {
    if (area * 4 < median || area > median * 4) continue;
    // Grey-weighted centre over the blob and the ground around it: the weight of a pixel
    // is how far it lies from the local ground level towards the dot's level.
    cv::Rect box(stats.at<int>(l, cv::CC_STAT_LEFT) - 2, stats.at<int>(l, cv::CC_STAT_TOP) - 2,
                 stats.at<int>(l, cv::CC_STAT_WIDTH) + 4, stats.at<int>(l, cv::CC_STAT_HEIGHT) + 4);
    box &= cv::Rect(0, 0, image.cols, image.rows);
    double groundSum = 0;
    int groundCount = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x)
        if (labels.at<int>(y, x) == 0) {
          groundSum += image.at<std::uint8_t>(y, x);
          ++groundCount;
        }
    if (groundCount == 0) continue;
    const double ground = groundSum / groundCount;
    double sw = 0, sx = 0, sy = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const int lab = labels.at<int>(y, x);
        if (lab != l && lab != 0) continue;
        const double p = image.at<std::uint8_t>(y, x);
        const double w = dark ? ground - p : p - ground;
        if (w <= 0) continue;
        sw += w;
        sx += w * x;
        sy += w * y;
      }
    if (sw <= 0) continue;
    dots.emplace_back(float(sx / sw), float(sy / sw));
  }
  return dots;
}

double Dist(cv::Point2f a, cv::Point2f b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }
}  // namespace

int CProFPointImage::CountValid() const {
  return int(std::count_if(m_points.begin(), m_points.end(), [](const CProFPoint& p) { return p.IsValid(); }));
}

bool CProCalib::FindDotGrid(const cv::Mat& image, CProFPointImage& grid, std::string& error) {
  if (image.empty() || image.type() != CV_8UC1) {
    error = "calibration pattern image is empty or not 8-bit grey";
    return false;
  }
  const std::vector<cv::Point2f> pts = FindDots(image);
  const int n = int(pts.size());
  if (n < kMinNodes) {
    error = "too few calibration dots found (" + std::to_string(n) + ")";
    return false;
  }
  if (n > 20000) {
    error = "too many blobs for a calibration pattern";
    return false;
  }
  // Typical spacing: the median distance to the nearest neighbour.
  std::vector<double> nearest(static_cast<std::size_t>(n), 1e300);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i != j) nearest[std::size_t(i)] = std::min(nearest[std::size_t(i)], Dist(pts[std::size_t(i)], pts[std::size_t(j)]));
  std::vector<double> sorted = nearest;
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  const double spacing = sorted[std::size_t(n / 2)];

  // Seed: the dot nearest the middle of all dots; its neighbours give the two grid axes,
  // the first one nearest to the image's x axis, the second nearest to its y axis.
  cv::Point2f mean(0, 0);
  for (auto& p : pts) mean += p;
  mean *= 1.0f / float(n);
  int seed = 0;
  for (int i = 1; i < n; ++i)
    if (Dist(pts[std::size_t(i)], mean) < Dist(pts[std::size_t(seed)], mean)) seed = i;
  cv::Point2f e1, e2;
  double best1 = 0.7, best2 = 0.7;
  for (int j = 0; j < n; ++j) {
    if (j == seed) continue;
    const cv::Point2f v = pts[std::size_t(j)] - pts[std::size_t(seed)];
    const double len = std::hypot(double(v.x), double(v.y));
    if (len > 1.6 * spacing || len <= 0) continue;
    if (v.x / len > best1) best1 = v.x / len, e1 = v;
    if (v.y / len > best2) best2 = v.y / len, e2 = v;
  }
  if (best1 <= 0.7 || best2 <= 0.7) {
    error = "calibration dots do not form a grid";
    return false;
  }

  // Walk the grid from the seed: each step predicts the neighbour with the local axes of
  // the dot it starts from, so a smoothly distorted grid is followed.
  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<int> gi(count), gj(count);
  std::vector<bool> assigned(count, false);
  std::vector<cv::Point2f> a1(count), a2(count);
  std::map<std::pair<int, int>, int> taken;
  std::deque<int> queue;
  assigned[std::size_t(seed)] = true;
  gi[std::size_t(seed)] = gj[std::size_t(seed)] = 0;
  a1[std::size_t(seed)] = e1;
  a2[std::size_t(seed)] = e2;
  taken[{0, 0}] = seed;
  queue.push_back(seed);
  const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  while (!queue.empty()) {
    const int p = queue.front();
    queue.pop_front();
    for (const auto& d : dirs) {
      const cv::Point2f step = a1[std::size_t(p)] * float(d[0]) + a2[std::size_t(p)] * float(d[1]);
      const cv::Point2f pred = pts[std::size_t(p)] + step;
      const double tolerance = 0.3 * std::hypot(double(step.x), double(step.y));
      int q = -1;
      double bestDist = tolerance;
      for (int k = 0; k < n; ++k) {
        const double dist = Dist(pts[std::size_t(k)], pred);
        if (dist < bestDist) bestDist = dist, q = k;
      }
      if (q < 0 || assigned[std::size_t(q)]) continue;
      const std::pair<int, int> key{gi[std::size_t(p)] + d[0], gj[std::size_t(p)] + d[1]};
      if (taken.count(key)) continue;
      assigned[std::size_t(q)] = true;
      gi[std::size_t(q)] = key.first;
      gj[std::size_t(q)] = key.second;
      a1[std::size_t(q)] = a1[std::size_t(p)];
      a2[std::size_t(q)] = a2[std::size_t(p)];
      const cv::Point2f actual = pts[std::size_t(q)] - pts[std::size_t(p)];
      if (d[0] != 0) a1[std::size_t(q)] = actual * float(d[0]);
      else a2[std::size_t(q)] = actual * float(d[1]);
      taken[key] = q;
      queue.push_back(q);
    }
  }
  int minI = 0, maxI = 0, minJ = 0, maxJ = 0;
  for (auto& [key, idx] : taken) {
    minI = std::min(minI, key.first);
    maxI = std::max(maxI, key.first);
    minJ = std::min(minJ, key.second);
    maxJ = std::max(maxJ, key.second);
  }
  const int w = maxI - minI + 1, h = maxJ - minJ + 1;
  const int found = int(taken.size());
  if (w < 4 || h < 4 || found < kMinNodes) {
    error = "calibration grid too small (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  if (w > kMaxGridSize || h > kMaxGridSize || found * 2 < w * h) {
    error = "calibration grid is irregular";
    return false;
  }
  grid.Create(w, h);
  for (auto& [key, idx] : taken) grid.At(key.first - minI, key.second - minJ) = CProFPoint(pts[std::size_t(idx)].x, pts[std::size_t(idx)].y);
  return true;
}

void CProCalib::SetPatternImage(const CProImage& image) {
  m_pattern = image.Mat().empty() ? cv::Mat() : image.Mat().clone();
  m_sourceWidth = m_pattern.cols;
  m_sourceHeight = m_pattern.rows;
}

bool CProCalib::ApplyCalibration() {
  std::string error;
  m_mapX.release();
  m_mapY.release();
  m_invMapX.release();
  m_invMapY.release();
  if (m_patternType != PATTERN_DOT_GRID) {
    CProManager::SetLastErrorString("unsupported calibration pattern type " + std::to_string(m_patternType));
    return false;
  }
  if (!m_pattern.empty()) {
    CProFPointImage grid;
    if (!FindDotGrid(m_pattern, grid, error)) {
      CProManager::SetLastErrorString(error);
      return false;
    }
    m_grid = grid;
    m_sourceWidth = m_pattern.cols;
    m_sourceHeight = m_pattern.rows;
  }
  if (!Fit(error)) {
    CProManager::SetLastErrorString(error);
    m_mapX.release();
    m_mapY.release();
    m_invMapX.release();
    m_invMapY.release();
    return false;
  }
  return true;
}

bool CProCalib::Fit(std::string& error) {
  if (m_method != METHOD_PERSPECTIVE && m_method != METHOD_PERSPECTIVE_POLYNOMIAL) {
    error = "unknown calibration method " + std::to_string(m_method);
    return false;
  }
  if (!IsImageSizeAllowed(m_sourceWidth, m_sourceHeight)) {
    error = "calibration pattern image size " + std::to_string(m_sourceWidth) + "x" +
            std::to_string(m_sourceHeight) + " missing or out of range";
    return false;
  }
  if (m_destWidth <= 0) m_destWidth = m_sourceWidth;
  if (m_destHeight <= 0) m_destHeight = m_sourceHeight;
  if (!IsImageSizeAllowed(m_destWidth, m_destHeight)) {
    error = "calibration destination size " + std::to_string(m_destWidth) + "x" + std::to_string(m_destHeight) +
            " out of range";
    return false;
  }
  const int gw = m_grid.GetWidth(), gh = m_grid.GetHeight();
  std::vector<cv::Point2d> world, seen;
  double stepSum = 0;
  int steps = 0;
  for (int j = 0; j < gh; ++j)
    for (int i = 0; i < gw; ++i) {
      const CProFPoint& p = m_grid.At(i, j);
      if (!p.IsValid()) continue;
      world.emplace_back(i, j);
      seen.emplace_back(p.x, p.y);
      if (i + 1 < gw && m_grid.At(i + 1, j).IsValid())
        stepSum += std::hypot(double(m_grid.At(i + 1, j).x - p.x), double(m_grid.At(i + 1, j).y - p.y)), ++steps;
      if (j + 1 < gh && m_grid.At(i, j + 1).IsValid())
        stepSum += std::hypot(double(m_grid.At(i, j + 1).x - p.x), double(m_grid.At(i, j + 1).y - p.y)), ++steps;
    }
  if (int(world.size()) < kMinNodes || steps == 0) {
    error = "too few calibration grid nodes";
    return false;
  }
  const bool polynomial = m_method == METHOD_PERSPECTIVE_POLYNOMIAL;
  const cv::Point2d worldCentre((gw - 1) / 2.0, (gh - 1) / 2.0);
  const double worldScale = std::max(gw - 1, gh - 1) / 2.0;
  const cv::Point2d imageCentre(m_sourceWidth / 2.0, m_sourceHeight / 2.0);
  const double imageScale = std::max(m_sourceWidth, m_sourceHeight) / 2.0;
  Model forward, inverse;
  if (!forward.Fit(world, seen, polynomial, worldCentre, worldScale) ||
      !inverse.Fit(seen, world, polynomial, imageCentre, imageScale)) {
    error = "calibration grid does not determine a mapping";
    return false;
  }
  double sq = 0;
  for (std::size_t k = 0; k < world.size(); ++k) {
    const cv::Point2d d = forward.Map(world[k]) - seen[k];
    sq += d.dot(d);
  }
  m_fitResidual = std::sqrt(sq / double(world.size()));

  // The ideal grid in the destination: the pattern's mean spacing and centre, upright.
  const double sx = double(m_destWidth) / m_sourceWidth, sy = double(m_destHeight) / m_sourceHeight;
  const double spacing = stepSum / steps * std::min(sx, sy);
  const cv::Point2d centreSeen = forward.Map(worldCentre);
  const cv::Point2d centre(centreSeen.x * sx, centreSeen.y * sy);
  if (!(spacing > 0) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    error = "calibration grid does not determine a mapping";
    return false;
  }

  cv::Mat fx(m_destHeight, m_destWidth, CV_32F), fy(m_destHeight, m_destWidth, CV_32F);
  for (int v = 0; v < m_destHeight; ++v) {
    float* px = fx.ptr<float>(v);
    float* py = fy.ptr<float>(v);
    for (int u = 0; u < m_destWidth; ++u) {
      const cv::Point2d w((u - centre.x) / spacing + worldCentre.x, (v - centre.y) / spacing + worldCentre.y);
      const cv::Point2d s = forward.Map(w);
      px[u] = std::isfinite(s.x) ? float(s.x) : -1e6f;
      py[u] = std::isfinite(s.y) ? float(s.y) : -1e6f;
    }
  }
  cv::Mat ix(m_sourceHeight, m_sourceWidth, CV_32F), iy(m_sourceHeight, m_sourceWidth, CV_32F);
  for (int y = 0; y < m_sourceHeight; ++y) {
    float* px = ix.ptr<float>(y);
    float* py = iy.ptr<float>(y);
    for (int x = 0; x < m_sourceWidth; ++x) {
      const cv::Point2d w = inverse.Map(cv::Point2d(x, y));
      const double u = centre.x + spacing * (w.x - worldCentre.x);
      const double v = centre.y + spacing * (w.y - worldCentre.y);
      px[x] = std::isfinite(u) ? float(u) : -1e6f;
      py[x] = std::isfinite(v) ? float(v) : -1e6f;
    }
  }
  cv::convertMaps(fx, fy, m_mapX, m_mapY, CV_16SC2);
  cv::convertMaps(ix, iy, m_invMapX, m_invMapY, CV_16SC2);
  return true;
}

bool CProCalib::GetImageGrid(CProFPointImage& grid) const {
  if (m_grid.GetWidth() <= 0) return false;
  grid = m_grid;
  return true;
}

bool CProCalib::Restore(const CProImage& source, CProImage& target, int direction) const {
  if (!IsCalibrated() || source.IsEmpty() || source.Mat().type() != CV_8UC1) return false;
  const cv::Mat *mx, *my;
  int inW, inH;
  if (direction == RESTORE_CORRECT) {
    mx = &m_mapX, my = &m_mapY, inW = m_sourceWidth, inH = m_sourceHeight;
  } else if (direction == RESTORE_DISTORT) {
    mx = &m_invMapX, my = &m_invMapY, inW = m_destWidth, inH = m_destHeight;
  } else {
    return false;
  }
  if (source.GetWidth() != inW || source.GetHeight() != inH) return false;
  cv::Mat out;
  cv::remap(source.Mat(), out, *mx, *my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  target.Mat() = out;
  target.ClearRoi();
  return true;
}

bool CProCalib::Save(const std::string& path) const {
  const int gw = m_grid.GetWidth(), gh = m_grid.GetHeight();
  if (gw <= 0 || gh <= 0) {
    CProManager::SetLastErrorString("calibration holds no grid to save");
    return false;
  }
  QByteArray bytes;
  bytes.reserve(kHeaderSize + gw * gh * kNodeSize + 4);
  bytes.append(kSignature, 8);
  PutLe32(bytes, kFileVersion);
  const int header[kHeaderInts] = {m_patternType, m_imageGridMode, m_method, m_focalCenterMode, m_worldGridMode,
                                   m_destWidth,   m_destHeight,    m_sourceWidth, m_sourceHeight, gw, gh};
  for (int v : header) PutLe32(bytes, std::uint32_t(v));
  for (int j = 0; j < gh; ++j)
    for (int i = 0; i < gw; ++i) {
      const CProFPoint& p = m_grid.At(i, j);
      PutFloat(bytes, p.IsValid() ? p.x : 0.f);
      PutFloat(bytes, p.IsValid() ? p.y : 0.f);
      PutLe32(bytes, p.IsValid() ? 1 : 0);
    }
  PutLe32(bytes, Crc32(bytes.constData(), std::size_t(bytes.size())));

  QSaveFile file(QString::fromStdString(path));
  // Unbuffered, so that a short write shows in the write's own result.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    CProManager::SetLastErrorString("cannot create calibration file " + path);
    return false;
  }
  qint64 written = 0;
  while (written < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
    if (n <= 0) {
      file.cancelWriting();
      CProManager::SetLastErrorString("cannot write calibration file " + path);
      return false;
    }
    written += n;
  }
  if (!file.commit()) {
    CProManager::SetLastErrorString("cannot write calibration file " + path);
    return false;
  }
  return true;
}

bool CProCalib::Load(const std::string& path, std::string* why) {
  auto failWith = [&](const std::string& text) {
    CProManager::SetLastErrorString(text);
    if (why) *why = text;
    return false;
  };
  auto fail = [&](const std::string& reason) { return failWith("calibration file " + path + ": " + reason); };
  // Only a regular file no longer than the largest grid's is read: a FIFO would hold the
  // loader for ever (and the exit that waits for it), a device would never end.
  constexpr qint64 kMaxBytes = kHeaderSize + qint64(kMaxGridSize) * kMaxGridSize * kNodeSize + 4;
  QByteArray bytes;
  QString refusal;
  if (!ZvInputFile::ReadAll(QString::fromStdString(path), kMaxBytes, bytes, &refusal))
    return failWith("calibration file \"" + path + "\" " + refusal.toStdString());
  const qint64 size = bytes.size();
  if (size < kHeaderSize + 4) return fail("wrong length");
  const char* p = bytes.constData();
  if (std::memcmp(p, kSignature, 8) != 0) return fail("not a calibration file");
  if (int(GetLe32(p + 8)) != kFileVersion) return fail("unknown version");
  int h[kHeaderInts];
  for (int k = 0; k < kHeaderInts; ++k) h[k] = int(GetLe32(p + 12 + 4 * k));
  const int destW = h[5], destH = h[6], srcW = h[7], srcH = h[8], gw = h[9], gh = h[10];
  if (gw < 4 || gh < 4 || gw > kMaxGridSize || gh > kMaxGridSize) return fail("bad grid size");
  if (!IsImageSizeAllowed(destW, destH) || !IsImageSizeAllowed(srcW, srcH)) return fail("bad image size");
  if (size != kHeaderSize + qint64(gw) * gh * kNodeSize + 4) return fail("length does not match the grid size");
  if (GetLe32(p + size - 4) != Crc32(p, std::size_t(size - 4))) return fail("checksum mismatch");
  CProFPointImage grid;
  grid.Create(gw, gh);
  const char* node = p + kHeaderSize;
  for (int j = 0; j < gh; ++j)
    for (int i = 0; i < gw; ++i, node += kNodeSize) {
      const std::uint32_t valid = GetLe32(node + 8);
      if (valid > 1) return fail("bad grid node");
      if (!valid) continue;
      const float x = GetFloat(node), y = GetFloat(node + 4);
      // A node lies near the pattern image (a little outside is possible for a dot cut
      // by the border, nothing far away).
      if (!std::isfinite(x) || !std::isfinite(y) || x < -srcW || x > 2.0f * srcW || y < -srcH || y > 2.0f * srcH)
        return fail("bad grid node");
      grid.At(i, j) = CProFPoint(x, y);
    }
  if (grid.CountValid() < kMinNodes) return fail("too few grid nodes");
  m_patternType = h[0];
  m_imageGridMode = h[1];
  m_method = h[2];
  m_focalCenterMode = h[3];
  m_worldGridMode = h[4];
  m_destWidth = destW;
  m_destHeight = destH;
  m_sourceWidth = srcW;
  m_sourceHeight = srcH;
  m_grid = grid;
  m_pattern.release();
  m_fitResidual = 0;
  m_mapX.release();
  m_mapY.release();
  m_invMapX.release();
  m_invMapY.release();
  return true;
}

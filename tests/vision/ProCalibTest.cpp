// Geometry calibration: grid finding, correction of a warped grid image measured against
// a regular grid, file round trip and rejection of damaged files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <complex>
#include <opencv2/imgproc.hpp>

#include "vision/OcrFont.h"
#include "vision/ProCalib.h"

namespace {
constexpr int kW = 640, kH = 480;
constexpr int kCols = 15, kRows = 11, kSpacing = 40;

// Dark dots (radius 6) on a light ground, drawn at 4x and reduced so the edges are
// anti-aliased. skip lists grid nodes to leave out.
cv::Mat DotGrid(const std::vector<std::pair<int, int>>& skip = {}) {
  const int f = 4;
  cv::Mat big(kH * f, kW * f, CV_8UC1, cv::Scalar(220));
  const double x0 = kW / 2.0 - (kCols - 1) * kSpacing / 2.0, y0 = kH / 2.0 - (kRows - 1) * kSpacing / 2.0;
  for (int j = 0; j < kRows; ++j)
    for (int i = 0; i < kCols; ++i) {
      if (std::find(skip.begin(), skip.end(), std::make_pair(i, j)) != skip.end()) continue;
      // Output pixel x covers big pixels 4x..4x+3, whose middle is 4x + 1.5; the centre is
      // given in quarter pixels (shift 2).
      const auto q = [&](double v) { return int(std::lround((v * f + 1.5) * 4)); };
      cv::circle(big, cv::Point(q(x0 + i * kSpacing), q(y0 + j * kSpacing)), 6 * f * 4, cv::Scalar(30), cv::FILLED,
                 cv::LINE_AA, 2);
    }
  cv::Mat out;
  cv::resize(big, out, cv::Size(kW, kH), 0, 0, cv::INTER_AREA);
  return out;
}

// What a camera with a tilted, rotated view and barrel distortion makes of the image.
cv::Mat Warp(const cv::Mat& ideal) {
  cv::Mat mx(kH, kW, CV_32F), my(kH, kW, CV_32F);
  const double angle = 3.0 * CV_PI / 180.0, k = 0.07;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double dx = x - kW / 2.0, dy = y - kH / 2.0;
      const double r2 = (dx * dx + dy * dy) / (400.0 * 400.0);
      dx *= 1 + k * r2;
      dy *= 1 + k * r2;
      // Rotation and a slight keystone (the top of the view further away).
      const double rx = std::cos(angle) * dx - std::sin(angle) * dy;
      const double ry = std::sin(angle) * dx + std::cos(angle) * dy;
      const double w = 1.0 + 0.00012 * ry;
      mx.at<float>(y, x) = float(kW / 2.0 + rx / w);
      my.at<float>(y, x) = float(kH / 2.0 + ry / w);
    }
  cv::Mat out;
  cv::remap(ideal, out, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(220));
  return out;
}

struct GridFit {
  double rms;
  double angleDeg;
  int nodes;
};

// Fits the found grid with a similarity (scale, rotation, shift) of the node indices and
// reports how far the nodes lie from it: a perfect regular grid gives 0.
GridFit MeasureGrid(const cv::Mat& image) {
  CProFPointImage grid;
  std::string error;
  EXPECT_TRUE(CProCalib::FindDotGrid(image, grid, error)) << error;
  std::vector<std::complex<double>> w, z;
  for (int j = 0; j < grid.GetHeight(); ++j)
    for (int i = 0; i < grid.GetWidth(); ++i)
      if (grid.At(i, j).IsValid()) {
        w.emplace_back(i, j);
        z.emplace_back(grid.At(i, j).x, grid.At(i, j).y);
      }
  std::complex<double> wm = 0, zm = 0;
  for (std::size_t k = 0; k < w.size(); ++k) wm += w[k], zm += z[k];
  wm /= double(w.size());
  zm /= double(w.size());
  std::complex<double> num = 0;
  double den = 0;
  for (std::size_t k = 0; k < w.size(); ++k) num += (z[k] - zm) * std::conj(w[k] - wm), den += std::norm(w[k] - wm);
  const std::complex<double> a = num / den;
  double sq = 0;
  for (std::size_t k = 0; k < w.size(); ++k) sq += std::norm(z[k] - (zm + a * (w[k] - wm)));
  return {std::sqrt(sq / double(w.size())), std::arg(a) * 180.0 / CV_PI, int(w.size())};
}

CProImage View(cv::Mat& m) {
  CProImage image;
  image.Set(m.cols, m.rows, PRO_FORMAT_GREY8, nullptr, m.data);
  return image;
}

bool Calibrate(CProCalib& calib, cv::Mat& pattern) {
  calib.SetPatternImage(View(pattern));
  calib.SetPatternType(3);
  calib.SetImageGridMode(0);
  calib.SetCalibrationMethod(2);
  calib.SetFocalCenterMode(0);
  calib.SetWorldGridMode(0);
  calib.SetDestinationWidth(kW);
  calib.SetDestinationHeight(kH);
  return calib.ApplyCalibration();
}
}  // namespace

TEST(ProCalib, FindsTheFullGridOfAnUndistortedPattern) {
  cv::Mat ideal = DotGrid();
  CProCalib calib;
  ASSERT_TRUE(Calibrate(calib, ideal)) << CProManager::GetLastErrorString();
  CProFPointImage grid;
  ASSERT_TRUE(calib.GetImageGrid(grid));
  EXPECT_EQ(grid.GetWidth(), kCols);
  EXPECT_EQ(grid.GetHeight(), kRows);
  EXPECT_EQ(grid.CountValid(), kCols * kRows);
  // Node (0, 0) is the top-left dot.
  EXPECT_NEAR(grid.At(0, 0).x, kW / 2.0 - (kCols - 1) * kSpacing / 2.0, 0.2);
  EXPECT_NEAR(grid.At(0, 0).y, kH / 2.0 - (kRows - 1) * kSpacing / 2.0, 0.2);
  EXPECT_LT(MeasureGrid(ideal).rms, 0.1);
}

TEST(ProCalib, RestoreStraightensAWarpedGrid) {
  // The pattern as the camera sees it: clean; with sensor noise and focus blur; with light
  // dots on a dark ground.
  cv::Mat clean = Warp(DotGrid());
  cv::Mat noisy;
  cv::GaussianBlur(clean, noisy, cv::Size(5, 5), 1.2);
  cv::Mat noise(noisy.size(), CV_16SC1);
  cv::RNG(11).fill(noise, cv::RNG::NORMAL, 0, 8);
  cv::Mat noisy16;
  noisy.convertTo(noisy16, CV_16SC1);
  cv::add(noisy16, noise, noisy16);
  noisy16.convertTo(noisy, CV_8UC1);
  cv::Mat inverted = 255 - clean;
  const struct {
    const char* name;
    cv::Mat* image;
    double maxRms;
  } cases[] = {{"clean", &clean, 0.3}, {"noise and blur", &noisy, 0.5}, {"light dots", &inverted, 0.3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat& warped = *c.image;
    const GridFit before = MeasureGrid(warped);
    ASSERT_GT(before.rms, 2.0);  // the warp really bends the grid
    ASSERT_GT(std::abs(before.angleDeg), 2.0);

    CProCalib calib;
    ASSERT_TRUE(Calibrate(calib, warped)) << CProManager::GetLastErrorString();
    EXPECT_LT(calib.GetFitResidual(), c.maxRms);
    CProImage source = View(warped), target;
    ASSERT_TRUE(calib.Restore(source, target, CProCalib::RESTORE_CORRECT));
    ASSERT_EQ(target.GetWidth(), kW);
    ASSERT_EQ(target.GetHeight(), kH);

    cv::Mat corrected = target.Mat().clone();
    if (&warped == &inverted) corrected = 255 - corrected;  // measured on dark dots again
    const GridFit after = MeasureGrid(corrected);
    RecordProperty(std::string("rms_before_") + std::to_string(&c - cases), std::to_string(before.rms));
    RecordProperty(std::string("rms_after_") + std::to_string(&c - cases), std::to_string(after.rms));
    EXPECT_GE(after.nodes, before.nodes - 4);
    EXPECT_LT(after.rms, c.maxRms + 0.05) << "before " << before.rms;
    EXPECT_LT(std::abs(after.angleDeg), 0.2);

    // The reverse direction brings the corrected image back to the camera's view.
    CProImage back;
    ASSERT_TRUE(calib.Restore(target, back, CProCalib::RESTORE_DISTORT));
    const cv::Rect middle(160, 120, 320, 240);
    cv::Mat diff;
    cv::absdiff(back.Mat()(middle), warped(middle), diff);
    EXPECT_LT(cv::mean(diff)[0], 6.0);
  }
}

TEST(ProCalib, MissingDotsLeaveInvalidNodesAndStillCalibrate) {
  cv::Mat pattern = Warp(DotGrid({{3, 3}, {7, 5}, {8, 5}}));
  CProCalib calib;
  ASSERT_TRUE(Calibrate(calib, pattern)) << CProManager::GetLastErrorString();
  CProFPointImage grid;
  ASSERT_TRUE(calib.GetImageGrid(grid));
  ASSERT_EQ(grid.GetWidth(), kCols);
  EXPECT_FALSE(grid.At(3, 3).IsValid());
  EXPECT_FALSE(grid.At(7, 5).IsValid());
  EXPECT_TRUE(grid.At(6, 5).IsValid());
  EXPECT_LT(calib.GetFitResidual(), 0.3);
}

TEST(ProCalib, ImagesWithoutAGridFail) {
  cv::Mat blank(kH, kW, CV_8UC1, cv::Scalar(200));
  cv::Mat noise(kH, kW, CV_8UC1);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat fewDots(kH, kW, CV_8UC1, cv::Scalar(220));
  for (int i = 0; i < 5; ++i) cv::circle(fewDots, cv::Point(100 + 40 * i, 200), 6, cv::Scalar(30), cv::FILLED);
  for (cv::Mat* m : {&blank, &noise, &fewDots}) {
    CProCalib calib;
    CProManager::SetLastErrorString("");
    EXPECT_FALSE(Calibrate(calib, *m));
    EXPECT_FALSE(calib.IsCalibrated());
    EXPECT_FALSE(CProManager::GetLastErrorString().empty());
    CProImage source = View(*m), target;
    EXPECT_FALSE(calib.Restore(source, target, 0));
  }
}

TEST(ProCalib, RestoreRefusesWrongSizeAndUnknownDirection) {
  cv::Mat pattern = Warp(DotGrid());
  CProCalib calib;
  ASSERT_TRUE(Calibrate(calib, pattern));
  cv::Mat small(240, 320, CV_8UC1, cv::Scalar(0));
  CProImage wrong = View(small), target, empty;
  EXPECT_FALSE(calib.Restore(wrong, target, 0));
  EXPECT_FALSE(calib.Restore(empty, target, 0));
  CProImage good = View(pattern);
  EXPECT_FALSE(calib.Restore(good, target, 2));
  EXPECT_TRUE(calib.Restore(good, target, 0));
}

TEST(ProCalib, AssignedCopyRestoresLikeTheOriginal) {
  cv::Mat pattern = Warp(DotGrid());
  CProCalib a;
  ASSERT_TRUE(Calibrate(a, pattern));
  CProCalib b;
  b = a;
  ASSERT_TRUE(b.ApplyCalibration());
  CProImage source = View(pattern), ra, rb;
  ASSERT_TRUE(a.Restore(source, ra, 0));
  ASSERT_TRUE(b.Restore(source, rb, 0));
  EXPECT_EQ(cv::norm(ra.Mat(), rb.Mat(), cv::NORM_INF), 0.0);
}

class ProCalibFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    m_pattern = Warp(DotGrid());
    ASSERT_TRUE(Calibrate(m_calib, m_pattern));
    m_path = QDir(m_dir.path()).filePath("camera1.geo").toStdString();
    ASSERT_TRUE(m_calib.Save(m_path)) << CProManager::GetLastErrorString();
    QFile f(QString::fromStdString(m_path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    m_bytes = f.readAll();
  }
  std::string Write(const QByteArray& bytes) {
    const std::string path = QDir(m_dir.path()).filePath("damaged.geo").toStdString();
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  }
  QTemporaryDir m_dir;
  cv::Mat m_pattern;
  CProCalib m_calib;
  std::string m_path;
  QByteArray m_bytes;
};

TEST_F(ProCalibFile, SaveLoadRoundTripRestoresIdentically) {
  EXPECT_EQ(m_bytes.size(), 56 + kCols * kRows * 12 + 4);
  CProCalib loaded;
  ASSERT_TRUE(loaded.Load(m_path)) << CProManager::GetLastErrorString();
  EXPECT_FALSE(loaded.IsCalibrated());  // needs ApplyCalibration, as after a load from disk
  ASSERT_TRUE(loaded.ApplyCalibration());
  EXPECT_EQ(loaded.GetDestinationWidth(), kW);
  EXPECT_EQ(loaded.GetDestinationHeight(), kH);
  CProFPointImage g1, g2;
  ASSERT_TRUE(m_calib.GetImageGrid(g1));
  ASSERT_TRUE(loaded.GetImageGrid(g2));
  ASSERT_EQ(g1.GetWidth(), g2.GetWidth());
  for (int j = 0; j < g1.GetHeight(); ++j)
    for (int i = 0; i < g1.GetWidth(); ++i) {
      ASSERT_EQ(g1.At(i, j).IsValid(), g2.At(i, j).IsValid());
      if (g1.At(i, j).IsValid()) {
        EXPECT_EQ(g1.At(i, j).x, g2.At(i, j).x);
        EXPECT_EQ(g1.At(i, j).y, g2.At(i, j).y);
      }
    }
  CProImage source = View(m_pattern), r1, r2;
  ASSERT_TRUE(m_calib.Restore(source, r1, 0));
  ASSERT_TRUE(loaded.Restore(source, r2, 0));
  EXPECT_EQ(cv::norm(r1.Mat(), r2.Mat(), cv::NORM_INF), 0.0);
}

TEST_F(ProCalibFile, DamagedFilesAreRejectedAndTheHeldCalibrationKept) {
  auto setInt = [](QByteArray b, int offset, int value) {
    for (int k = 0; k < 4; ++k) b[offset + k] = char((unsigned(value) >> (8 * k)) & 0xFF);
    return b;
  };
  QByteArray flipped = m_bytes;
  flipped[56 + 12 * 20 + 1] = char(flipped[56 + 12 * 20 + 1] ^ 0x40);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"header only", m_bytes.left(56)},
      {"one byte short", m_bytes.left(m_bytes.size() - 1)},
      {"one byte long", m_bytes + QByteArray(1, '\0')},
      {"wrong signature", QByteArray("XVGEOCAL") + m_bytes.mid(8)},
      {"unknown version", setInt(m_bytes, 8, 2)},
      {"grid larger than the file", setInt(m_bytes, 12 + 9 * 4, kCols + 1)},
      {"huge grid", setInt(m_bytes, 12 + 10 * 4, 100000)},
      {"negative image size", setInt(m_bytes, 12 + 7 * 4, -640)},
      {"node bit flipped", flipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProCalib calib = m_calib;
    CProManager::SetLastErrorString("");
    EXPECT_FALSE(calib.Load(Write(c.bytes)));
    EXPECT_FALSE(CProManager::GetLastErrorString().empty());
    EXPECT_TRUE(calib.IsCalibrated());
  }
  CProCalib none;
  EXPECT_FALSE(none.Load(QDir(m_dir.path()).filePath("missing.geo").toStdString()));
}

// A file whose checksum is right but whose sizes ask for remapping tables far beyond any
// camera image is refused when loaded, and a calibration set up in memory with such sizes
// does not build its tables.
TEST_F(ProCalibFile, ImageSizesBeyondACameraImageAreRefused) {
  auto withSize = [this](int offset, int width, int height) {
    QByteArray b = m_bytes.left(m_bytes.size() - 4);
    for (int k = 0; k < 4; ++k) {
      b[offset + k] = char((unsigned(width) >> (8 * k)) & 0xFF);
      b[offset + 4 + k] = char((unsigned(height) >> (8 * k)) & 0xFF);
    }
    const unsigned crc = ProCrc32(reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size()));
    for (int k = 0; k < 4; ++k) b.append(char((crc >> (8 * k)) & 0xFF));
    return b;
  };
  const int dest = 12 + 5 * 4, source = 12 + 7 * 4;
  const struct {
    const char* name;
    int offset, width, height;
    bool loads;
  } cases[] = {
      {"2K line-scan destination", dest, 2048, 2048, true},
      {"long line-scan destination", dest, 2048, 4096, true},
      {"huge destination", dest, 16384, 16384, false},
      {"destination side too long", dest, 8192, 100, false},
      {"destination area too large", dest, 4096, 4096, false},
      {"huge pattern image", source, 16384, 16384, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CProCalib calib;
    CProManager::SetLastErrorString("");
    EXPECT_EQ(calib.Load(Write(withSize(c.offset, c.width, c.height))), c.loads) << CProManager::GetLastErrorString();
    if (!c.loads) {
      EXPECT_NE(CProManager::GetLastErrorString().find("image size"), std::string::npos);
    }
  }

  CProCalib big = m_calib;
  big.SetDestinationWidth(16384);
  big.SetDestinationHeight(16384);
  EXPECT_FALSE(big.ApplyCalibration());
  EXPECT_FALSE(big.IsCalibrated());
  EXPECT_NE(CProManager::GetLastErrorString().find("out of range"), std::string::npos);
}

TEST(ProCalib, SaveWithoutGridWritesNothing) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("none.geo").toStdString();
  CProCalib calib;
  EXPECT_FALSE(calib.Save(path));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// Image helpers: camera and vision images converted both ways, geometry correction,
// rectangle clipping, the OCR look-alike rule and fitting images into windows.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "cameras/CameraCalibration.h"
#include "vision/CameraImage.h"
#include "cameras/ImageConversion.h"
#include "support/TestSupport.h"
#include "vision/ProCalib.h"

namespace {
struct Ref {
  CCameraImage* image;
  explicit Ref(CCameraImage* i) : image(i) {}
  ~Ref() {
    if (image) image->Release();
  }
  CCameraImage* operator->() const { return image; }
};

CCameraImage* FromMat(const cv::Mat& m) {
  auto* image = (new CCameraImage)->AddRef();
  EXPECT_TRUE(image->SetPixels(m.cols, m.rows, 8, m.cols, m.data, std::uint32_t(m.total()), 1));
  return image;
}

// A 640 x 480 pattern of dark dots, 13 x 9 at 44 pixels, slightly rotated.
cv::Mat DotPattern() {
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(215));
  const double a = 2.0 * CV_PI / 180.0;
  for (int j = -4; j <= 4; ++j)
    for (int i = -6; i <= 6; ++i) {
      const double x = 320 + 44 * (i * std::cos(a) - j * std::sin(a));
      const double y = 240 + 44 * (i * std::sin(a) + j * std::cos(a));
      cv::circle(m, cv::Point(int(x * 16), int(y * 16)), 7 * 16, cv::Scalar(25), cv::FILLED, cv::LINE_AA, 4);
    }
  return m;
}

bool Calibrate(CProCalib& calib, cv::Mat& pattern, int destW, int destH) {
  CProImage image;
  image.Set(pattern.cols, pattern.rows, PRO_FORMAT_GREY8, nullptr, pattern.data);
  calib.SetPatternImage(image);
  calib.SetPatternType(3);
  calib.SetCalibrationMethod(2);
  calib.SetDestinationWidth(destW);
  calib.SetDestinationHeight(destH);
  return calib.ApplyCalibration();
}
}  // namespace

TEST(ImageConversion, CameraAndVisionImagesConvertBothWays) {
  cv::Mat m(7, 13, CV_8UC1);
  cv::randu(m, 0, 256);
  Ref camera(FromMat(m));
  CProImage view;
  ASSERT_TRUE(CameraImageToProImage(*camera.image, view));
  EXPECT_EQ(view.GetWidth(), 13);
  EXPECT_EQ(view.GetHeight(), 7);
  EXPECT_EQ(view.GetFormat(), PRO_FORMAT_GREY8);
  EXPECT_EQ(view.GetData(), camera->GetPixels());  // a view, not a copy

  Ref back(ProImageToCameraImage(view));
  ASSERT_NE(back.image, nullptr);
  EXPECT_EQ(back->GetRefCount(), 1);
  EXPECT_EQ(back->GetSize(), QSize(13, 7));
  EXPECT_EQ(back->GetStride(), 13);
  EXPECT_EQ(std::memcmp(back->GetPixels(), m.data, 13 * 7), 0);
  EXPECT_NE(back->GetPixels(), camera->GetPixels());

  Ref empty((new CCameraImage)->AddRef());
  CProImage none;
  EXPECT_FALSE(CameraImageToProImage(*empty.image, none));
  EXPECT_EQ(ProImageToCameraImage(none), nullptr);
}

TEST(ImageConversion, GeometryCorrectionKeepsFrameDataAndRefusesAnotherSize) {
  cv::Mat pattern = DotPattern();
  CProCalib calib;
  ASSERT_TRUE(Calibrate(calib, pattern, 640, 480)) << CProManager::GetLastErrorString();
  Ref camera(FromMat(pattern));
  camera->SetSequenceNumber(812);
  camera->SetTimeStamp(4242u);
  camera->SetOrientation(2);
  Ref corrected(CorrectImageGeometry(&calib, *camera.image));
  ASSERT_NE(corrected.image, nullptr);
  EXPECT_EQ(corrected->GetSize(), QSize(640, 480));
  EXPECT_EQ(corrected->GetSequenceNumber(), 812);
  EXPECT_EQ(corrected->GetTimeStamp(), 4242u);
  EXPECT_EQ(corrected->GetOrientation(), 2);
  // The same result as restoring through the vision layer directly.
  CProImage source, target;
  source.Set(640, 480, PRO_FORMAT_GREY8, nullptr, pattern.data);
  ASSERT_TRUE(calib.Restore(source, target, 0));
  EXPECT_EQ(std::memcmp(corrected->GetPixels(), target.GetData(), 640 * 480), 0);
  // The rotated pattern comes out upright: the dot row through the centre is level.
  CProFPointImage grid;
  std::string error;
  cv::Mat out(480, 640, CV_8UC1, corrected->GetPixels());
  ASSERT_TRUE(CProCalib::FindDotGrid(out, grid, error)) << error;
  const int row = grid.GetHeight() / 2;
  EXPECT_NEAR(grid.At(0, row).y, grid.At(grid.GetWidth() - 1, row).y, 0.5);

  EXPECT_EQ(CorrectImageGeometry(nullptr, *camera.image), nullptr);
  CProCalib smaller;
  ASSERT_TRUE(Calibrate(smaller, pattern, 320, 240));
  EXPECT_EQ(CorrectImageGeometry(&smaller, *camera.image), nullptr);
  CProCalib uncalibrated;
  EXPECT_EQ(CorrectImageGeometry(&uncalibrated, *camera.image), nullptr);
}

TEST(ImageConversion, GeometryBlockReplacesTheImageOnlyWhenEnabledAndLoaded) {
  cv::Mat pattern = DotPattern();
  CGeoCalibrationBlock block;
  CCameraImage* image = FromMat(pattern);
  CCameraImage* original = image;
  block.enabled = true;
  ApplyGeometryCalibration(block, image);  // nothing loaded
  EXPECT_EQ(image, original);
  block.calibration = std::make_unique<CProCalib>();
  ASSERT_TRUE(Calibrate(*block.calibration, pattern, 640, 480));
  block.enabled = false;
  ApplyGeometryCalibration(block, image);
  EXPECT_EQ(image, original);
  block.enabled = true;
  original->AddRef();
  ApplyGeometryCalibration(block, image);
  EXPECT_NE(image, original);
  EXPECT_EQ(original->GetRefCount(), 1);
  image->Release();
  original->Release();
}

TEST(ImageConversion, ClipRectToImageTable) {
  const struct {
    QRect in;
    CProRect out;
  } cases[] = {
      {QRect(630, 10, 20, 5), CProRect(630, 10, 10, 5)},   // cut at the right edge
      {QRect(645, 10, 20, 5), CProRect(638, 10, 1, 5)},    // entirely right of the image
      {QRect(-5, 10, 3, 5), CProRect(0, 10, 1, 5)},        // entirely left
      {QRect(-5, 10, 30, 5), CProRect(0, 10, 25, 5)},      // cut at the left edge
      {QRect(10, 470, 5, 20), CProRect(10, 470, 5, 10)},   // cut at the bottom
      {QRect(10, -8, 5, 20), CProRect(10, 0, 5, 12)},      // cut at the top
      {QRect(10, 20, 30, 40), CProRect(10, 20, 30, 40)},   // inside
  };
  cv::Mat m(480, 640, CV_8UC1, cv::Scalar(0));
  CProImage image;
  image.Set(640, 480, PRO_FORMAT_GREY8, nullptr, m.data);
  for (const auto& c : cases) {
    CProRect out;
    ClipRectToImage(c.in, out, image);
    EXPECT_EQ(out, c.out) << c.in.x() << "," << c.in.y() << " " << c.in.width() << "x" << c.in.height();
  }
}

TEST(ImageConversion, OcrLookAlikeTable) {
  const struct {
    char expected, read;
    bool alike;
  } cases[] = {
      {'O', '0', true},  {'o', '0', true},  {'0', 'O', true}, {'0', 'o', true}, {'l', '1', true},
      {'i', '1', true},  {'l', 'i', true},  {'i', 'l', true}, {'1', 'l', false}, {'0', '0', false},
      {'O', 'O', false}, {'I', '1', false}, {'1', 'i', false}, {'B', '8', false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOcrLookAlike(c.expected, c.read), c.alike) << c.expected << " read as " << c.read;
}

TEST(ImageConversion, ScaleToFitKeepsTheAspectAndCentres) {
  CScaleToFit fit(QSize(320, 320), QSize(640, 480));
  EXPECT_DOUBLE_EQ(fit.m_scale, 0.5);
  EXPECT_EQ(fit.m_offsetX, 0);
  EXPECT_EQ(fit.m_offsetY, 40);
  QPoint p;
  fit.MapPoint(p, QPointF(100, 100));
  EXPECT_EQ(p, QPoint(50, 90));
  QSize s;
  fit.ScaleSize(s, QSize(640, 480));
  EXPECT_EQ(s, QSize(320, 240));
  CScaleToFit nothing(QSize(320, 320), QSize(0, 0));  // no image yet: no division by zero
  EXPECT_EQ(nothing.m_scale, 0.0);
}

TEST(ImageConversion, FitLayoutCentresTheScaledImageInsideTheMargin) {
  CImageFitLayout layout;
  layout.m_control = QRect(10, 20, 400, 400);
  layout.m_imageWidth = 640;
  layout.m_imageHeight = 480;
  layout.m_margin = 20;
  layout.Update();
  EXPECT_EQ(layout.m_scaledWidth, 360);
  EXPECT_EQ(layout.m_scaledHeight, 270);
  EXPECT_EQ(layout.m_originX, 10 + 20);
  EXPECT_EQ(layout.m_originY, 20 + (400 - 270) / 2);
  CImageFitLayout empty;
  empty.m_control = QRect(0, 0, 100, 100);
  empty.Update();
  EXPECT_EQ(empty.m_scaledWidth, 0);
}

TEST(ImageConversion, GuidTextIsBracedUpperCase) {
  QByteArray text;
  GuidToString(text, QUuid("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
  EXPECT_EQ(text, QByteArray("{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
}

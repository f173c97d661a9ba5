#pragma once
// Camera images and work items for the reader tests.
#include <opencv2/core.hpp>

#include <memory>

#include "vision/CameraImage.h"
#include "inspection/ToolReader.h"

namespace readertest {

// A reader's time-out (milliseconds) far beyond any read these tests make: what a test
// judges a reader on reading must not depend on how busy the machine is.
constexpr int kPatientTimeoutMs = 120000;

// A camera image holding a copy of the matrix's pixels, kept alive by one reference.
class HeldImage {
 public:
  explicit HeldImage(const cv::Mat& m) : m_image(new CCameraImage()) {
    m_image->AddRef();
    cv::Mat c = m.isContinuous() ? m : m.clone();
    m_image->SetPixels(c.cols, c.rows, 8, c.cols, c.data, std::uint32_t(c.total()), 1);
  }
  HeldImage(int width, int height, int value = 255) : HeldImage(cv::Mat(height, width, CV_8UC1, cv::Scalar(value))) {}
  ~HeldImage() { m_image->Release(); }
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  CCameraImage* Get() const { return m_image; }

 private:
  CCameraImage* m_image;
};

// A work item for the image with slots for count tools.
inline std::unique_ptr<CInspectionResult> Work(CCameraImage* image, int count = 4) {
  return std::make_unique<CInspectionResult>(std::make_unique<CQueuedImage>(image, 1, 0, 0), count);
}

// Runs a reader on the image as the inspection queue does.
inline std::unique_ptr<CToolResult> Run(CToolReader& reader, CCameraImage* image) {
  auto work = Work(image);
  return reader.Execute(*work->queuedImage, *work);
}

}  // namespace readertest

#pragma once
// What the image tool tests share: grey camera images made from a pixel rule, and an image
// tool dialog that records what its image window reports and has the position and pixel
// readouts and the Measure button, and records the thresholds a line graph sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QLabel>
#include <QTest>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/Patience.h"
#include "ui/tools/ImageToolDialog.h"
#include "ui/tools/ToolImageWnd.h"
#include "vision/CameraImage.h"

namespace zvtest {

// A camera image of the size whose pixel (x, y) is pixel(x, y); the holder owns one reference.
class TestImage {
 public:
  TestImage(int width, int height, const std::function<std::uint8_t(int, int)>& pixel) : m_image(new CCameraImage()) {
    m_image->AddRef();
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = pixel(x, y);
    EXPECT_TRUE(m_image->SetPixels(width, height, 8, width, pixels.data(), std::uint32_t(pixels.size()), 1));
  }
  ~TestImage() { m_image->Release(); }
  TestImage(const TestImage&) = delete;
  TestImage& operator=(const TestImage&) = delete;
  CCameraImage* Get() const { return m_image; }

 private:
  CCameraImage* m_image;
};

class RecordingToolDialog : public CImageToolDialog {
 public:
  struct Line {
    QPoint start, end;
  };
  explicit RecordingToolDialog(int templateId, CCameraImage* image = nullptr, bool measure = true)
      : CImageToolDialog(templateId) {
    m_hasMeasureButton = measure;
    if (image) GetImageWnd().SetImage(image);
  }
  void OnLineDrawn(const QPoint& start, const QPoint& end) override { lines.push_back({start, end}); }
  void OnRectangleDrawn() override { ++rectangles; }
  void OnGraphThreshold(int value) override { thresholds.push_back(value); }

  std::vector<Line> lines;
  int rectangles = 0;
  std::vector<int> thresholds;
  QLabel* position = nullptr;
  QLabel* value = nullptr;

 protected:
  bool OnInitControls() override {
    CImageToolDialog::OnInitControls();
    position = new QLabel(this);
    value = new QLabel(this);
    GetImageRowLayout()->insertWidget(0, position);
    GetImageRowLayout()->insertWidget(1, value);
    SetReadouts(position, value);
    InitZoomButton();
    return true;
  }
};

// Shows the dialog at the size and waits until it is on the screen.
inline void ShowAt(QWidget& dialog, const QSize& size) {
  dialog.resize(size);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kPatientMs));
  QCoreApplication::processEvents();
}

}  // namespace zvtest

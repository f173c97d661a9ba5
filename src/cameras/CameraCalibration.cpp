#include "CameraCalibration.h"

#include "vision/CameraImage.h"
#include "ImageConversion.h"

void ApplyLightCalibration(CLightCalibrationBlock& block, CCameraImage*& image) {
  if (!image) return;
  std::lock_guard<std::mutex> lock(block.mutex);
  if (!block.enabled || !block.calibration.IsValid()) return;
  if (CCameraImage* corrected = block.calibration.Apply(*image)) {
    image->Release();
    image = corrected;
  }
}

void ApplyGeometryCalibration(CGeoCalibrationBlock& block, CCameraImage*& image) {
  if (!image) return;
  std::lock_guard<std::mutex> lock(block.mutex);
  if (!block.enabled || !block.calibration) return;
  if (CCameraImage* corrected = CorrectImageGeometry(block.calibration.get(), *image)) {
    image->Release();
    image = corrected;
  }
}

#pragma once
// What the camera window tests give a camera: a 640 x 480 grey image made from a pixel
// rule, held as the camera's current image, and a Data Matrix tool of a given name.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cameras/Camera.h"
#include "core/Settings.h"
#include "inspection/ToolKinds.h"
#include "vision/CameraImage.h"

namespace zvtest {

inline void GiveCameraImage(CCamera& camera, const std::function<std::uint8_t(int x, int y)>& pixel) {
  std::vector<std::uint8_t> pixels(640 * 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[size_t(y * 640 + x)] = pixel(x, y);
  auto* image = new CCameraImage();
  image->AddRef();
  ASSERT_TRUE(image->SetPixels(640, 480, 8, 640, pixels.data(), std::uint32_t(pixels.size()), 1));
  camera.SetCurrentImage(image);
}

inline CTool& AddDataMatrixTool(CCamera& camera, const CSettings& settings, const QString& name) {
  camera.tools.push_back(std::make_unique<CDataMatrixTool>(camera.number, name, settings));
  return *camera.tools.back();
}

}  // namespace zvtest

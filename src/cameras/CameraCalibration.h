#pragma once
// The two calibration blocks every camera owns, each guarded by its own lock: lighting
// (flat-field gains) and geometry (the vision layer's calibration object). The image
// dispatcher takes them one after the other (lighting, then geometry) while it holds the
// application lock; the user interface takes each one when it replaces a calibration.
#include <QString>
#include <memory>
#include <mutex>

#include "LightCalibration.h"
#include "vision/ProCalib.h"

class CCameraImage;

struct CLightCalibrationBlock {
  std::mutex mutex;
  bool enabled = false;  // job key LC.Enable
  CLightCalibration calibration;  // its file name is job key LC.FileName
};

struct CGeoCalibrationBlock {
  std::mutex mutex;
  bool enabled = false;  // job key Geo.Enable
  QString fileName;      // job key Geo.FileName
  std::unique_ptr<CProCalib> calibration;  // null until loaded
  int pendingLoad = 0;   // number of the pending load request, 0 when none
};

// Under the block's lock: when the block is enabled and holds gains, replaces image by
// its corrected copy (releasing the old reference). The image is left as it is when the
// correction is off or cannot be made.
void ApplyLightCalibration(CLightCalibrationBlock& block, CCameraImage*& image);
// Under the block's lock: when the block is enabled and a calibration is loaded, replaces
// image by its geometry-corrected copy when the correction yields one.
void ApplyGeometryCalibration(CGeoCalibrationBlock& block, CCameraImage*& image);

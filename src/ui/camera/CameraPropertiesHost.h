#pragma once
// What the camera property dialogs need of the view that opened them: the selected camera
// (whose image and calibrations they show) and the apply of each kind's dialog (the
// dialog's values into the selected camera). The view implements it.
class CCamera;
class RheDlgCameraProperties;
class RheDlgExternalCameraProperties;
class RheDlgGigECameraProperties;
class RheDlgGigELineScanCameraProperties;

class ICameraPropertiesHost {
 public:
  // The job camera selected in the view; null when none is selected.
  virtual CCamera* GetSelectedCamera() const = 0;

  virtual void ApplyUsbProperties(RheDlgCameraProperties& dialog) = 0;
  virtual void ApplyGigEProperties(RheDlgGigECameraProperties& dialog) = 0;
  virtual void ApplyLineScanProperties(RheDlgGigELineScanCameraProperties& dialog) = 0;
  virtual void ApplyExternalProperties(RheDlgExternalCameraProperties& dialog) = 0;

 protected:
  ~ICameraPropertiesHost() = default;
};

#pragma once
// What the run screen's slot display needs of the program's view: a camera of the line
// double-clicked opens its property dialog, and a device switched on or off marks the job
// modified. The view implements it.
class ISlotDisplayHost {
 public:
  // The job camera with the number becomes the selected one and its property dialog runs;
  // false when the job has no camera with the number.
  virtual bool ShowCameraProperties(int cameraNumber) = 0;
  // The job holds unsaved changes.
  virtual void MarkJobModified() = 0;

  // The program's view as this host; null when there is none (or it is not one).
  static ISlotDisplayHost* Current();

 protected:
  ~ISlotDisplayHost() = default;
};

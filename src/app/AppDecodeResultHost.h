#pragma once
// The application's side of the decode-result router: its job cameras, run state, result
// outputs, snapshot saver and batch decoding; and the tracking engine's read entry.
#include "ui/main/DecodeResultRouter.h"

class CAppSubsystems;
class CCameraRead;

class CAppDecodeResultHost : public IDecodeResultHost {
 public:
  explicit CAppDecodeResultHost(CAppSubsystems& app) : m_app(app) {}

  const std::vector<CCamera*>& JobCameras() override;
  int IndexOfCameraByInstance(int instance) override;
  int GetRunState() override;
  CResultOutputs* GetResultOutputs() override;
  void QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText) override;
  bool HasPendingDecodeFiles() override;
  void DecodeNextImageFile(CCamera* selected) override;
  void UpdateRunState() override;
  CCamera* FindGigEAreaCameraBySerial(int serialNumber) override;

 private:
  CAppSubsystems& m_app;
};

// The engine's form of one camera read (tool reads point to their tools' settings).
void MakeEngineCameraRead(const CEngineCameraRead& read, CCameraRead& out);

// The road of a tracked read into the tracking engine: the router's engine read sink.
// The engine takes camera reads at its read entry (reads paired with the camera's
// triggers); until that entry exists the read is traced and goes no further.
void SubmitCameraReadToEngine(CAppSubsystems& app, const CEngineCameraRead& read);

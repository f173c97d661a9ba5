#pragma once
// The application's side of the view's camera commands and of the Add Camera dialog:
// the two camera lists, the camera listeners, the dispatcher's preview device, the
// engine's slots, the job's modified flag and run state, and the result routes.
#include "ui/camera/CameraCommandHost.h"

class CAppSubsystems;

class CAppCameraCommandHost : public ICameraCommandHost {
 public:
  explicit CAppCameraCommandHost(CAppSubsystems& app) : m_app(app) {}

  std::vector<CCamera*>& JobCameras() override;
  std::vector<CCamera*>& AvailableCameras() override;
  int AddCameraListener(std::function<void(CCamera*)> listener) override;
  void RemoveCameraListener(int id) override;
  void SetPreviewInstance(int instance) override;
  int GetMaxCameras() override;
  int GetSlotCount() override;
  int GetCameraSlot(int cameraIndex) override;
  bool AddChosenCamera(RheDlgAddCamera& dialog) override;

  void SetJobModified() override;
  void UpdateRunState() override;
  bool IsReadyToRun() override;
  bool IsSequentialRecordMode() override;
  const CSettings& Settings() override;
  QString MakeUniqueToolName(const QString& base) override;
  void RemoveJobCamera(CCamera* camera) override;
  void BindResultRoutes(CCamera& camera) override;
  RouteProblem GetResultRouteProblem(const CCamera& camera) override;
  CDataFileFront* GetDataFileFront() override;

 private:
  CAppSubsystems& m_app;
};

#pragma once
// What the Debug dialog asks of the application: its camera lists, the selected camera,
// the network camera list, the batch decoding of image files and the TCP result server.
#include "ui/main/RheDlgDebug.h"

class CAppSubsystems;

class CAppDebugDialogHost : public IDebugDialogHost {
 public:
  explicit CAppDebugDialogHost(CAppSubsystems& app) : m_app(app) {}

  const std::vector<CCamera*>& DebugJobCameras() override;
  const std::vector<CCamera*>& DebugAvailableCameras() override;
  CCamera* DebugSelectedCamera() override;
  void RefreshSelectedCamera() override;
  void ReloadNetworkCameras() override;
  void ResetImageCounts() override;
  void DecodeImageFiles(const QStringList& files) override;
  const CExternalCameraDefaults& ExternalCameraDefaults() override;
  bool IsTcpResultServerRunning() override;
  QString TcpResultServerPort() override;
  int TcpResultClientCount() override;

 private:
  CAppSubsystems& m_app;
};

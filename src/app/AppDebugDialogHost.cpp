#include "AppDebugDialogHost.h"

#include "AppSubsystems.h"
#include "cameras/network/GigEManager.h"
#include "core/AppCore.h"
#include "ui/main/DecodeResultRouter.h"
#include "ui/main/KovCameraView.h"

const std::vector<CCamera*>& CAppDebugDialogHost::DebugJobCameras() { return m_app.GetJobCameras(); }

const std::vector<CCamera*>& CAppDebugDialogHost::DebugAvailableCameras() { return m_app.GetAvailableCameras(); }

CCamera* CAppDebugDialogHost::DebugSelectedCamera() {
  KovCameraView* view = CAppSubsystems::GetView();
  return view ? view->GetSelectedCamera() : nullptr;
}

void CAppDebugDialogHost::RefreshSelectedCamera() {
  if (KovCameraView* view = CAppSubsystems::GetView()) view->RefreshSelectedCamera();
}

void CAppDebugDialogHost::ReloadNetworkCameras() {
  if (CGigEManager* manager = m_app.GetGigEManager()) manager->LoadSettings(false);
}

void CAppDebugDialogHost::ResetImageCounts() { m_app.GetDecodeResultRouter().ResetDumpCounters(); }

void CAppDebugDialogHost::DecodeImageFiles(const QStringList& files) {
  m_app.QueueDecodeFiles(files);
  m_app.DecodeNextImageFile(DebugSelectedCamera());
}

const CExternalCameraDefaults& CAppDebugDialogHost::ExternalCameraDefaults() {
  return GetAppCore()->GetSettings().ExternalCameraDefaults;
}

bool CAppDebugDialogHost::IsTcpResultServerRunning() {
  return m_app.GetResultOutputs().GetTcpSettings().Enable && m_app.GetResultOutputs().GetServer().ListeningPort() != 0;
}

QString CAppDebugDialogHost::TcpResultServerPort() { return m_app.GetResultOutputs().GetTcpSettings().ServerPortNo; }

int CAppDebugDialogHost::TcpResultClientCount() { return m_app.GetResultOutputs().GetServer().ConnectedCount(); }

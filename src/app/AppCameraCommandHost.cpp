#include "AppCameraCommandHost.h"

#include "AppSubsystems.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"
#include "tracking/Zentrova.h"
#include "ui/main/KovCameraView.h"

std::vector<CCamera*>& CAppCameraCommandHost::JobCameras() { return m_app.GetJobCameras(); }

std::vector<CCamera*>& CAppCameraCommandHost::AvailableCameras() { return m_app.GetAvailableCameras(); }

int CAppCameraCommandHost::AddCameraListener(std::function<void(CCamera*)> listener) {
  return m_app.AddCameraListener(std::move(listener));
}

void CAppCameraCommandHost::RemoveCameraListener(int id) { m_app.RemoveCameraListener(id); }

void CAppCameraCommandHost::SetPreviewInstance(int instance) { m_app.GetImageDispatcher().SetPreviewInstance(instance); }

int CAppCameraCommandHost::GetMaxCameras() { return m_app.Settings().System.MaxCameras; }

int CAppCameraCommandHost::GetSlotCount() {
  CZentrova* engine = m_app.GetEngine();
  return engine ? engine->GetSlotCount() : 0;
}

int CAppCameraCommandHost::GetCameraSlot(int cameraIndex) {
  CZentrova* engine = m_app.GetEngine();
  return engine ? engine->GetCameraSlot(cameraIndex) : -1;
}

bool CAppCameraCommandHost::AddChosenCamera(RheDlgAddCamera& dialog) {
  KovCameraView* view = CAppSubsystems::GetView();
  return view && view->AddChosenCamera(dialog);
}

void CAppCameraCommandHost::SetJobModified() { m_app.SetJobModified(); }

void CAppCameraCommandHost::UpdateRunState() { m_app.UpdateRunState(); }

bool CAppCameraCommandHost::IsReadyToRun() { return m_app.IsReadyToRun(); }

bool CAppCameraCommandHost::IsSequentialRecordMode() { return m_app.Settings().System.SequentialRecordMode; }

const CSettings& CAppCameraCommandHost::Settings() { return m_app.Settings(); }

CDataFileFront* CAppCameraCommandHost::GetDataFileFront() { return &m_app.GetDataFileFront(); }

QString CAppCameraCommandHost::MakeUniqueToolName(const QString& base) { return m_app.MakeUniqueToolName(base); }

void CAppCameraCommandHost::RemoveJobCamera(CCamera* camera) {
  m_app.RemoveJobCamera(camera, true, true);
  // A camera with a device joined the available list: the listeners and the count hear.
  const std::vector<CCamera*>& available = m_app.GetAvailableCameras();
  if (std::find(available.begin(), available.end(), camera) != available.end()) m_app.AvailableCamerasChanged(camera);
}

void CAppCameraCommandHost::BindResultRoutes(CCamera& camera) {
  camera.resultRoutes.BindSerialResultRoute(m_app.GetResultOutputs(), true);
  camera.resultRoutes.BindTcpResultRoute(m_app.GetResultOutputs(), true);
}

ICameraCommandHost::RouteProblem CAppCameraCommandHost::GetResultRouteProblem(const CCamera& camera) {
  const CResultOutputs& outputs = m_app.GetResultOutputs();
  if (outputs.IsSerialResultsEnabled()) return outputs.IsSerialResultRouteReady(camera.resultRoutes) ? ROUTE_READY : ROUTE_SERIAL;
  if (outputs.IsTcpResultsEnabled() && !outputs.IsResultRouteReady(camera.resultRoutes))
    return camera.resultRoutes.GetTcpRoute() ? ROUTE_TCP_CLIENT : ROUTE_TCP_PORT;
  return ROUTE_READY;
}

#include "AppDecodeResultHost.h"

#include "tracking/ToolErrorRegistry.h"

#include "AppSubsystems.h"
#include "cameras/Camera.h"
#include "cameras/CameraDevice.h"
#include "cameras/CameraKinds.h"
#include "core/DebugOutput.h"
#include "tracking/Piece.h"
#include "tracking/Zentrova.h"

const std::vector<CCamera*>& CAppDecodeResultHost::JobCameras() { return m_app.GetJobCameras(); }

int CAppDecodeResultHost::IndexOfCameraByInstance(int instance) { return m_app.IndexOfCameraByInstance(instance); }

int CAppDecodeResultHost::GetRunState() { return m_app.GetRunState(); }

CResultOutputs* CAppDecodeResultHost::GetResultOutputs() { return &m_app.GetResultOutputs(); }

void CAppDecodeResultHost::QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText) {
  m_app.QueueImageSave(image, camera, readText);
}

bool CAppDecodeResultHost::HasPendingDecodeFiles() { return !m_app.GetPendingDecodeFiles().isEmpty(); }

void CAppDecodeResultHost::DecodeNextImageFile(CCamera* selected) { m_app.DecodeNextImageFile(selected); }

void CAppDecodeResultHost::UpdateRunState() { m_app.UpdateRunState(); }

CCamera* CAppDecodeResultHost::FindGigEAreaCameraBySerial(int serialNumber) {
  auto find = [serialNumber](const std::vector<CCamera*>& list) -> CCamera* {
    for (CCamera* camera : list) {
      if (camera->GetKind() == CCamera::KIND_GIGE_AREA && camera->GetDevice() &&
          static_cast<const CGigEAreaCamera*>(camera)->serialNumber == serialNumber)
        return camera;
    }
    return nullptr;
  };
  if (CCamera* camera = find(m_app.GetJobCameras())) return camera;
  return find(m_app.GetAvailableCameras());
}

void MakeEngineCameraRead(const CEngineCameraRead& read, CCameraRead& out) {
  out.m_cameraIndex = read.cameraIndex;
  out.m_external = read.external;
  out.m_sequenceNumber = read.sequenceNumber;
  out.m_timeValue = int(read.timeStamp);
  out.m_toolReads.clear();
  out.m_marker.reset();
  for (const CEngineToolRead& tool : read.toolReads) {
    // An OCR address-block read carries its record of camera and text; it is the camera
    // read's marker (the engine gives it to the piece in sequential record mode).
    std::shared_ptr<COcrAddressRead> address;
    if (tool.ocrAddress) {
      address = std::make_shared<COcrAddressRead>(read.cameraNumber, tool.text);
      if (!out.m_marker) out.m_marker = address;
    }
    out.m_toolReads.append(CToolRead(tool.text, tool.settings, address));
  }
}

void SubmitCameraReadToEngine(CAppSubsystems& app, const CEngineCameraRead& read) {
  if (!app.GetEngine()) return;
  CCameraRead engineRead;
  MakeEngineCameraRead(read, engineRead);
  // The registry fills each read's rule field and masked text and hands the read to the
  // engine, which pairs it with its trigger.
  CToolErrorRegistry::Get().SubmitRead(engineRead);
}

#include "AppZentrovaHost.h"

#include "AppSubsystems.h"
#include "cameras/Camera.h"
#include "core/AppCore.h"

QString CAppZentrovaHost::GetLineSettingsPath() const {
  KovAppCore* app = GetAppCore();
  if (app && !app->m_lineSettingsPath.isEmpty()) return app->m_lineSettingsPath;
  return app ? app->GetProgramFolder() + QStringLiteral("Settings.ini") : QStringLiteral("Settings.ini");
}

QString CAppZentrovaHost::GetIoSetupPath() const {
  KovAppCore* app = GetAppCore();
  if (app && !app->m_ioSetupPath.isEmpty()) return app->m_ioSetupPath;
  return app ? app->GetProgramFolder() + QStringLiteral("IoSetup.ini") : QStringLiteral("IoSetup.ini");
}

std::vector<CJobCameraInfo> CAppZentrovaHost::GetJobCameras() const {
  std::vector<CJobCameraInfo> out;
  for (const CCamera* camera : m_app.GetJobCameras()) {
    CJobCameraInfo info;
    info.number = camera->number;
    info.slotIndex = camera->slotNumber;
    info.triggerDelay = camera->triggerDelay;
    for (const auto& tool : camera->tools)
      if (tool && tool->matchSettings) info.tools.push_back(tool->matchSettings.get());
    out.push_back(info);
  }
  return out;
}

int CAppZentrovaHost::GetDataFileRecordCount() const {
  const CDataSource* source = m_app.GetDataSource();
  return source ? source->GetRecordCount() : 0;
}

bool CAppZentrovaHost::GetRecordFields(int index, QStringList& fields) const { return m_app.GetRecordFields(index, fields); }

void CAppZentrovaHost::CenterRecordInDataPane(int) {}

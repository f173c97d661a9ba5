#include "AppSubsystems.h"

#include "core/AppCore.h"
#include "ui/main/KovCameraView.h"
#include "vision/ProImage.h"

void CAppSubsystems::SetVisionErrorMode(int mode) { CProManager::SetErrorMode(mode); }

void CAppSubsystems::SetVisionThreadCount(int count) { CProOperator::SetThreadCount(count); }

bool CAppSubsystems::GetDecodingLibraryVersion(std::array<int, 4>& version) {
  // The vision layer is built with the program and carries the program's version.
  version = {{ZV_VERSION_MAJOR, ZV_VERSION_MINOR, ZV_VERSION_PATCH, ZV_VERSION_TWEAK}};
  return true;
}

void CAppSubsystems::SetMachineIdLabel(const QString& text) {
  if (KovAppCore* app = GetAppCore())
    if (auto* view = qobject_cast<KovCameraView*>(app->GetView())) view->SetMachineIdLabel(text);
}

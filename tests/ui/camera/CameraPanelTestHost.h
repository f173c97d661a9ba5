#pragma once
// The host the camera panel tests give the panel: it hands out the camera the test sets and
// counts the panel's calls back (job modified, run state, camera refreshed, camera turned).
#include "ui/camera/CameraPanelDlg.h"

class CCamera;

namespace zvtest {

class CameraPanelTestHost : public ICameraPanelHost {
 public:
  CCamera* GetSelectedCamera() const override { return camera; }
  bool IsErrorStop() const override { return false; }
  void SetJobModified() override { ++modified; }
  void UpdateRunState() override { ++runStates; }
  void RefreshSelectedCamera() override { ++refreshes; }
  void OnCameraTurned() override { ++turned; }
  CCamera* camera = nullptr;
  int modified = 0, runStates = 0, refreshes = 0, turned = 0;
};

}  // namespace zvtest

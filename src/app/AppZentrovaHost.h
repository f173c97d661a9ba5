#pragma once
// The application as the tracking engine's host: the paths of the line files, the job's
// cameras and the records of the loaded data file.
#include "tracking/ZentrovaHost.h"

class CAppSubsystems;

class CAppZentrovaHost : public IZentrovaHost {
 public:
  explicit CAppZentrovaHost(CAppSubsystems& app) : m_app(app) {}

  QString GetLineSettingsPath() const override;
  QString GetIoSetupPath() const override;
  std::vector<CJobCameraInfo> GetJobCameras() const override;
  int GetDataFileRecordCount() const override;
  bool GetRecordFields(int index, QStringList& fields) const override;
  // The data pane is not shown by this program's window yet: nothing to scroll.
  void CenterRecordInDataPane(int index) override;

 private:
  CAppSubsystems& m_app;
};

#pragma once
// The application as the tracking engine's host: the paths of the line files, the job's
// cameras and the records of the loaded data file.
#include <memory>

#include "tracking/ZentrovaHost.h"


class CAppSubsystems;

class CAppZentrovaHost : public IZentrovaHost {
 public:
  explicit CAppZentrovaHost(CAppSubsystems& app);
  ~CAppZentrovaHost() override;

  QString GetLineSettingsPath() const override;
  QString GetIoSetupPath() const override;
  std::vector<CJobCameraInfo> GetJobCameras() const override;
  int GetDataFileRecordCount() const override;
  bool GetRecordFields(int index, QStringList& fields) const override;
  // Through the key index the data file's load built (none for records from elsewhere).
  int FindRecordByKey(const QString& key) override;
  std::unique_ptr<IRecordReader> CreateRecordReader() override;
  void CenterRecordInDataPane(int index) override;
  // The application's record match with the rules of the camera's OCR address tool.
  bool MatchOcrAddressRead(int cameraNumber, const QString& readText, const QStringList& fields) override;

 private:
  CAppSubsystems& m_app;
};

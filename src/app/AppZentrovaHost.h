#pragma once
// The application as the tracking engine's host: the paths of the line files, the job's
// cameras and the records of the loaded data file.
#include <memory>

#include "tracking/ZentrovaHost.h"

class CRecordKeyIndex;
class CDataSource;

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
  // Through the key index of the loaded data file, built at the first look-up of each
  // loaded file.
  int FindRecordByKey(const QString& key) override;
  std::unique_ptr<IRecordReader> CreateRecordReader() override;
  // The data pane is not shown by this program's window yet: nothing to scroll.
  void CenterRecordInDataPane(int index) override;

 private:
  CAppSubsystems& m_app;
  std::unique_ptr<CRecordKeyIndex> m_keyIndex;
  const CDataSource* m_indexedSource = nullptr;
  QString m_indexedPath;
  int m_indexedCount = -1;
};

// Job files: any file loads without fault; what was loaded, saved and loaded again saves
// to the same bytes.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "app/JobFile.h"
#include "cameras/Camera.h"
#include "core/IniFile.h"
#include "core/Settings.h"

namespace {

class FuzzHost : public IJobLoadHost {
 public:
  CCamera* TakeAvailableCamera(int, int) override { return nullptr; }
  void ReturnAvailableCamera(CCamera* camera) override { delete camera; }
  void GetCameraSlotSettings(int, int& triggerDelay, int& slot) override { triggerDelay = 0, slot = 0; }
  void SetCameraConnected(int, bool, bool) override {}
  void BindResultRoutes(CCamera&) override {}
  void LoadGeoCalibration(CCamera&) override {}
  void LogError(const QString&) override {}
  bool OpenDevices() const override { return false; }
};

struct Job {
  std::vector<CCamera*> cameras;
  CMasterToolProperties master;
  CDataFileSettings columns;
  std::vector<CJobDeviceEntry> diverters, printers;
  bool used = false;
  QString dataFile;
  CDataFileDefinition definition;
  ~Job() {
    for (CCamera* c : cameras) delete c;
  }
};

bool Load(const QString& path, const CSettings& settings, Job& job) {
  CIniFile ini(path);
  if (ini.Load() != 0) return false;
  FuzzHost host;
  CJobFileReader reader(ini, settings, host);
  if (!reader.CheckHeader(path).isEmpty()) return false;
  reader.ReadCameras(job.cameras);
  reader.ReadMasterTool(job.master);
  reader.ReadDataFileSettings(job.columns);
  reader.ReadDevices(QStringLiteral("Diverter"), job.diverters);
  reader.ReadDevices(QStringLiteral("Printer"), job.printers);
  job.used = reader.ReadDataFile(job.dataFile, job.definition);
  return true;
}

QByteArray Save(const QString& path, const Job& job) {
  CIniFile ini(path);
  CJobSaveInput in;
  in.cameras = &job.cameras;
  in.masterTool = &job.master;
  in.dataFileSettings = &job.columns;
  in.diverters = &job.diverters;
  in.printers = &job.printers;
  in.writeDataFile = job.used;
  in.dataFilePath = job.dataFile;
  in.dataFileDefinition = &job.definition;
  CJobFileWriter::Write(ini, in);
  if (ini.Save() != 0) zvfuzz::Fail("JobFile", "job file could not be written");
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zvfuzz::EnsureApp();
  const QString path = zvfuzz::ScratchPath("JobFile", ".cjb");
  zvfuzz::WriteFile(path, data, size);
  static const CSettings settings;
  {
    Job first;
    if (Load(path, settings, first)) {
      const QByteArray once = Save(path, first);
      Job second;
      if (!Load(path, settings, second)) zvfuzz::Fail("JobFile", "a saved job does not load");
      if (Save(path, second) != once) zvfuzz::Fail("JobFile", "a saved job saves differently after loading");
    }
  }
  QFile::remove(path);
  return 0;
}

#pragma once
// The job file (*.cjb): a text file in the program's INI format holding the job's
// cameras with their settings and tools, the master tool's key-field settings, the four
// user data columns, the enabled diverters and printers and, when records come from the
// local data file, the data file with its layout.
//
// CJobFileWriter fills a CIniFile in the file's section and key order (the caller saves
// it); CJobFileReader reads the sections back into new camera objects and the other job
// members. Both run on the user-interface thread. The reader never trusts the file: a
// section, count or rectangle that makes no sense is refused with a log line and the
// rest of the job still loads.
#include <QString>
#include <functional>
#include <vector>

#include "core/DataFileDefinition.h"
#include "datafile/DataFileSettings.h"
#include "inspection/MasterToolProperties.h"
#include "tracking/RunScreen.h"

class CCamera;
class CIniFile;
class CSettings;

// One entry of the diverter or printer list of the job: the program-wide device enable
// lists (tracking/RunScreen.h) are what a job saves and an opened job rebuilds.
using CJobDeviceEntry = CDeviceEnableEntry;

namespace JobFile {
inline constexpr const char* kSignature = "CameraJobSig";
inline constexpr int kFileVersion = 4;
// A job holds at most this many cameras (the tracking engine's camera table).
inline constexpr int kMaxCameras = 12;
// A camera holds at most this many tools.
inline constexpr int kMaxToolsPerCamera = 64;
}  // namespace JobFile

// What the writer writes.
struct CJobSaveInput {
  const std::vector<CCamera*>* cameras = nullptr;
  const CMasterToolProperties* masterTool = nullptr;
  const CDataFileSettings* dataFileSettings = nullptr;
  const std::vector<CJobDeviceEntry>* diverters = nullptr;
  const std::vector<CJobDeviceEntry>* printers = nullptr;
  // Written as the [File] section when set (records from the local data file and a data
  // file loaded).
  bool writeDataFile = false;
  QString dataFilePath;
  const CDataFileDefinition* dataFileDefinition = nullptr;
};

class CJobFileWriter {
 public:
  // Sets every key in the file's order.
  static void Write(CIniFile& ini, const CJobSaveInput& input);
  // The keys of one camera section.
  static void WriteCamera(CIniFile& ini, const QString& section, const CCamera& camera);
};

// The services the reader needs of the application while it loads cameras.
class IJobLoadHost {
 public:
  virtual ~IJobLoadHost() = default;
  // Takes the first connected camera of the kind with the serial number out of the
  // available list; null when there is none.
  virtual CCamera* TakeAvailableCamera(int kind, int serialNumber) = 0;
  // Puts a camera taken above back into the available list (the job refused it).
  virtual void ReturnAvailableCamera(CCamera* camera) = 0;
  // Trigger delay and slot of a camera index when the job file has none.
  virtual void GetCameraSlotSettings(int cameraIndex, int& triggerDelay, int& slot) = 0;
  // The engine (when it exists) is told the camera's connection state.
  virtual void SetCameraConnected(int cameraIndex, bool connected, bool external) = 0;
  // Binds the camera's serial and TCP result routes.
  virtual void BindResultRoutes(CCamera& camera) = 0;
  // Loads (or queues the load of) the camera's geometry calibration.
  virtual void LoadGeoCalibration(CCamera& camera) = 0;
  // An error line in the log.
  virtual void LogError(const QString& text) = 0;
  // Whether camera devices are configured and ports opened (the program: yes; a fuzzer:
  // no).
  virtual bool OpenDevices() const { return true; }
};

class CJobFileReader {
 public:
  CJobFileReader(CIniFile& ini, const CSettings& settings, IJobLoadHost& host);

  // "" when the signature and version are right, else the message to show (piece 0 or 1
  // of string 40008).
  QString CheckHeader(const QString& path);
  // Reads NumCameras camera sections with their tools. Cameras are appended to out in
  // job order.
  void ReadCameras(std::vector<CCamera*>& out);
  void ReadMasterTool(CMasterToolProperties& master);
  void ReadDataFileSettings(CDataFileSettings& settings);
  // The diverter (or printer) sections from 1 upward until one has no "Id".
  void ReadDevices(const QString& kind, std::vector<CJobDeviceEntry>& out);
  // The [File] section: false when Used is off; else the path and the definition.
  bool ReadDataFile(QString& path, CDataFileDefinition& definition);

 private:
  CCamera* ReadCamera(int index, const std::vector<CCamera*>& loaded);
  void ReadTools(CCamera& camera, int index, bool useCameraRect, bool rectActive, const struct CRect& rect);
  void CheckDuplicateSections();

  CIniFile& m_ini;
  const CSettings& m_settings;
  IJobLoadHost& m_host;
};

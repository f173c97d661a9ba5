#pragma once
// What the tracking engine needs of the application: the paths of the two line files,
// the job's cameras (read only when a job is bound) and the loaded data file. The
// application implements it; without one the engine uses the program folder, a job
// without cameras and no data file.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CToolMatchSettings;

struct CJobCameraInfo {
  int number = 0;        // camera number, from 1
  int slotIndex = 0;     // slot at which the camera reads (index, from 0)
  int triggerDelay = 0;  // the camera's trigger-delay setting
  std::vector<CToolMatchSettings*> tools;  // the camera's tools in order (not owned)
};

// Reads records of the loaded data file on the thread that made it (the missed-record
// report's worker has its own).
class IRecordReader {
 public:
  virtual ~IRecordReader() = default;
  // Fields of record index (from 0); false when it cannot be read.
  virtual bool ReadRecord(int index, QStringList& fields) = 0;
};

class IZentrovaHost {
 public:
  virtual ~IZentrovaHost() = default;
  // Full paths of Settings.ini and IoSetup.ini.
  virtual QString GetLineSettingsPath() const = 0;
  virtual QString GetIoSetupPath() const = 0;
  // The job's cameras in job order.
  virtual std::vector<CJobCameraInfo> GetJobCameras() const = 0;
  // Number of records of the loaded data file; 0 when none is loaded.
  virtual int GetDataFileRecordCount() const = 0;
  // Fields of one record (index from 0); false when there is no such record.
  virtual bool GetRecordFields(int index, QStringList& fields) const = 0;
  // The record whose key field equals the key; -1 when there is none or no data file.
  virtual int FindRecordByKey(const QString& key) { (void)key; return -1; }
  // A reader of the loaded data file for another thread; null without a data file.
  virtual std::unique_ptr<IRecordReader> CreateRecordReader() { return nullptr; }
  // Scrolls the data pane so that the record is about in its middle.
  virtual void CenterRecordInDataPane(int index) = 0;
  // Whether an OCR address-block read of the camera (number from 1) matches the record's
  // fields by the rules of the camera's OCR address tool; false when it cannot be judged.
  virtual bool MatchOcrAddressRead(int cameraNumber, const QString& readText, const QStringList& fields) {
    (void)cameraNumber, (void)readText, (void)fields;
    return false;
  }
};

#pragma once
// The road of every finished inspection from the view to the rest of the program: the
// camera's current image and counter, each tool's displayed result and pass/fail counts,
// the serial and TCP result outputs, the tracking engine's read entry, the read log lines,
// the snapshots and bitmap dumps, and the stop-on-error latch. It also keeps the images
// of cameras that do not decode, the ping list of silent USB cameras, and the geometry
// calibration loader.
//
// The class has no widgets: the view hands it each record it receives and fills the
// display interface with its windows; the application owns it and gives it the host (its
// camera lists, run state, outputs, image saver) and the engine's read sink. Everything
// here runs on the user-interface thread.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/PerfTime.h"
#include "core/PostedMsg.h"

class CCamera;
class CCameraImage;
class CDecodeResultMsg;
class CGeoCalibLoader;
class CNewImageMsg;
class CResultOutputs;
class CTool;
class CToolMatchSettings;
class CToolResult;

// One tool's read as the tracking engine takes it.
struct CEngineToolRead {
  QString text;                           // the read (empty for a failed read, except OCR address)
  CToolMatchSettings* settings = nullptr; // the tool's match settings (not owned)
  bool ocrAddress = false;                // an OCR address-block read: the engine attaches its record
};

// One camera's reads of one image (or one external reader's line) for the engine.
struct CEngineCameraRead {
  int cameraIndex = 0;       // camera number - 1
  int cameraNumber = 0;
  bool external = false;     // an external reader's line
  int sequenceNumber = 0;    // the trigger's sequence number (0 for external lines)
  std::uint32_t timeStamp = 0;  // the driver's time stamp (0 for external lines)
  std::vector<CEngineToolRead> toolReads;  // in tool order
};

// What the router needs of the application.
class IDecodeResultHost {
 public:
  virtual ~IDecodeResultHost() = default;
  // The job cameras in job order.
  virtual const std::vector<CCamera*>& JobCameras() = 0;
  // The job camera whose device has the instance; -1 when none.
  virtual int IndexOfCameraByInstance(int instance) = 0;
  // 1 ready to run, anything else not.
  virtual int GetRunState() = 0;
  // The result outputs (null: none).
  virtual CResultOutputs* GetResultOutputs() = 0;
  // Queues a JPEG snapshot of the image with the camera's number and the read text.
  virtual void QueueImageSave(CCameraImage* image, const CCamera& camera, const QString& readText) = 0;
  // Batch decoding of image files: whether files wait, and submitting the next one to
  // the camera (null: none selected).
  virtual bool HasPendingDecodeFiles() = 0;
  virtual void DecodeNextImageFile(CCamera* selected) = 0;
  // The run readiness is to be computed again.
  virtual void UpdateRunState() = 0;
  // The network area-scan camera with the serial number that has a device (job cameras
  // first, then the available ones); null when none.
  virtual CCamera* FindGigEAreaCameraBySerial(int serialNumber) = 0;
};

// What the router needs of the windows (the view fills it).
class IDecodeResultDisplay {
 public:
  virtual ~IDecodeResultDisplay() = default;
  // The job camera's image or results changed: its thumbnail and, when it is the selected
  // camera, the camera panel show it again.
  virtual void ShowCamera(int jobIndex) = 0;
  // The selected job camera index; -1 when none.
  virtual int GetSelectedCameraIndex() const = 0;
};

// One entry of the ping list: a USB camera that did not answer in time.
struct CPingListEntry {
  int serialNumber = 0;
  QString devicePath;
  CPerfTime time;
};

class CDecodeResultRouter {
 public:
  // The tracking engine's read entry.
  using EngineReadSink = std::function<void(const CEngineCameraRead&)>;

  explicit CDecodeResultRouter(IDecodeResultHost& host);
  ~CDecodeResultRouter();
  CDecodeResultRouter(const CDecodeResultRouter&) = delete;
  CDecodeResultRouter& operator=(const CDecodeResultRouter&) = delete;

  // The router the view talks to (set by the application; null when none).
  static CDecodeResultRouter* GetCurrent();
  static void SetCurrent(CDecodeResultRouter* router);

  void SetDisplay(IDecodeResultDisplay* display) { m_display = display; }
  IDecodeResultDisplay* GetDisplay() const { return m_display; }
  const std::vector<CCamera*>& JobCameras() { return m_host.JobCameras(); }
  void SetEngineReadSink(EngineReadSink sink) { m_engineSink = std::move(sink); }
  CGeoCalibLoader& GetGeoCalibLoader() { return *m_geoLoader; }

  // --- Records ---------------------------------------------------------------------------
  // One inspected image with its tool results.
  void OnDecodeResult(CDecodeResultMsg& msg);
  // One line of an external code reader.
  void OnExternalLine(int cameraNumber, const QString& line);
  // An image of a camera that does not decode: it becomes the camera's current image.
  void OnNewImage(CNewImageMsg& msg);
  // A USB camera did not answer in time: one entry per device path.
  void OnPingTime(int serialNumber, const QString& devicePath, const CPerfTime& time);
  const std::vector<CPingListEntry>& GetPingList() const { return m_pingList; }
  // The camera watchdog of the main dialog prunes the list as it reports.
  std::vector<CPingListEntry>& GetPingListForUpdate() { return m_pingList; }
  // A network area-scan camera reported a communication error.
  void OnGigECommError(int serialNumber, const QString& text);

  // --- Stop on error -----------------------------------------------------------------------
  // The operator's switch; switching it off also clears the latch.
  void SetStopOnError(bool on);
  bool IsStopOnError() const { return m_stopOnError; }
  bool IsStopLatched() const { return m_stopLatched; }
  void ClearStopError() { m_stopLatched = false; }

  // --- Read log ---------------------------------------------------------------------------
  // Starts the time base of the next read line again (the view does it when it is made).
  void RestartReadStopwatch() { m_readStopwatch.Reset(); }
  // "Grade: %c,  " for a graded result (A for 4 down to F for 0, '-' for any other grade),
  // else "Score: %5.1f,  ".
  static QString QualityText(bool hasGrade, int grade, float score);

  // --- Bitmap dumps -------------------------------------------------------------------------
  // The folder the Debug dialog's "Save images" switch writes into (by default "Images"
  // in the program folder).
  void SetDumpFolder(const QString& folder) { m_dumpFolder = folder; }
  int GetDumpCounter(int cameraNumber) const;
  // The Debug dialog's "Reset counts": the dumps of every camera are numbered from 1 again.
  void ResetDumpCounters() { m_dumpCounters.clear(); }

 private:
  CCamera* CameraOfInstance(int instance, int& index);
  void UpdateDisplayedResult(CTool& tool, CToolResult& result);
  void SendToOutputs(const CCamera& camera, const CTool& tool, bool tracked, bool passed, const QString& text);
  void LogReads(const CCamera& camera, int sequenceNumber, std::uint32_t timeStamp,
                const std::vector<const CToolResult*>& results);
  void WriteBitmapDump(const CCamera& camera, bool firstPassed);
  void ShowCamera(int index);
  void ContinueBatchDecoding();

  IDecodeResultHost& m_host;
  IDecodeResultDisplay* m_display = nullptr;
  EngineReadSink m_engineSink;
  std::unique_ptr<CGeoCalibLoader> m_geoLoader;
  bool m_stopOnError = false;
  bool m_stopLatched = false;
  CPerfTime m_readStopwatch;
  std::vector<CPingListEntry> m_pingList;
  QString m_dumpFolder;
  std::vector<int> m_dumpCounters;  // by camera number
};

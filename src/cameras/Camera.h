#pragma once
// One camera of the job as the rest of the program sees it: its settings (as saved in
// the job file), its tools, its inspection queue, the images it shows and, while the
// physical camera is connected, the attached driver-level device.
//
// Four kinds exist (CameraKinds.h), chosen by the kind code that is also the job file's
// "Type" value: 0 USB area camera, 2 network area-scan camera, 3 network 2K line-scan
// camera, 4 external code reader on a serial port.
//
// Threads: the user-interface thread owns the camera and calls every operation except
// the completion callback (on the inspection queue's worker) and the frame counting,
// busy flag and calibration reads of the image dispatcher (under the application lock).
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "CameraCalibration.h"
#include "core/PerfTime.h"
#include "inspection/CameraResultRoutes.h"
#include "inspection/Tool.h"

class CCameraDevice;
class CCameraImage;
class CInspectionQueue;
class CInspectionResult;
class CResultOutputs;
class CSettings;

class CCamera : public IToolCamera {
 public:
  enum : int { KIND_USB = 0, KIND_GIGE_AREA = 2, KIND_GIGE_LINESCAN = 3, KIND_EXTERNAL = 4 };
  // Sequence numbers of decode results run from 0 to this value inclusive.
  static constexpr int kMaxSequenceNumber = 10000;
  // The frame rate is measured over this many frames.
  static constexpr int kFrameRateWindow = 59;

  ~CCamera() override;
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  // --- Settings -------------------------------------------------------------------------
  int GetKind() const { return m_kind; }
  virtual void SetExposure(int value);
  virtual void SetGain(int value);
  virtual void SetTriggerMode(int value);
  virtual void SetInvertImages(bool invert);

  // --- Device ---------------------------------------------------------------------------
  // Stores the device, then configures it (ConfigureDevice).
  virtual void AttachDevice(CCameraDevice* device);
  // Pushes the settings into the attached device and starts it (kinds 0, 2, 3).
  virtual void ConfigureDevice() {}
  // Clears the device pointer and every tool's read position, stops the device and
  // deletes it (the network kinds leave the deleting to their manager).
  virtual void DetachDevice();
  CCameraDevice* GetDevice() const { return m_device; }

  // --- Decoding -------------------------------------------------------------------------
  // Builds one reader per tool in the order relative search rectangles need, hands them
  // to the inspection queue and clears the busy flag. Without tools or with decoding off
  // the queue gets no readers and decoding stays inactive.
  virtual void StartDecoding();
  // Stops the queue's worker (waiting for it), deletes every tool (dropping references
  // to it first when clearReferences is set) and stops an attached device; the camera
  // number then becomes -1.
  virtual void StopDecoding(bool clearReferences);
  // Decoding off and the inspection queue without readers (waiting for the worker to
  // finish the image it reads), so that a tool can be deleted; StartDecoding resumes.
  void ReleaseReaders();
  bool IsDecodingActive() const { return m_decodingActive.load(); }
  // Whether the tracking engine exists: without it StartDecoding builds no readers. The
  // application installs the query; without one the engine counts as present.
  static void SetEngineQuery(std::function<bool()> query);
  // Submits a copy of an image that did not come from the driver (an image file, a
  // re-decode after a tool change), with sequence number -1 and source id
  // -(jobIndex + 1), under the application lock. Nothing happens without an image,
  // without active decoding or when the lock is not had.
  void SubmitImage(CCameraImage* image, int jobIndex);
  CInspectionQueue& GetQueue() { return *m_queue; }

  // --- Sizes and state ------------------------------------------------------------------
  QSize GetImageSize() const override;
  virtual QSize GetSensorSize() const;
  virtual bool IsEmulator() const { return false; }
  virtual bool IsConnected() const { return m_device != nullptr; }
  virtual bool CanRun() const;
  bool IsTurnedQuarter() const { return orientation == 1 || orientation == 3; }

  // --- Images held for display ------------------------------------------------------------
  // Releases every held image, then keeps the given one (taking over the caller's
  // reference); null leaves the list empty.
  void SetCurrentImage(CCameraImage* image);
  CCameraImage* GetCurrentImage() const { return m_images.empty() ? nullptr : m_images.front(); }

  // --- Tools ----------------------------------------------------------------------------
  // The first tool whose name equals the text exactly; index -1 and null when none.
  CTool* FindToolByName(const QString& name, int& index) const;
  // False when the tool's search rectangle is off. Otherwise the tool's rectangle, moved
  // to its anchor's read position plus the tool's offset when it is relative and the
  // anchor holds a read position.
  bool GetToolSearchRect(const CTool& tool, CRect& rect) const;
  bool GetSaveImages() const { return saveImages; }

  // --- Result routes ----------------------------------------------------------------------
  // The result outputs the routes are bound to (not owned; null: none, every camera is
  // ready). Set by whoever binds the routes.
  void SetResultOutputs(const CResultOutputs* outputs) { m_resultOutputs = outputs; }
  // Drops both routes.
  void UnbindResultRoutes() { resultRoutes = CCameraResultRoutes(number); }

  // --- IToolCamera ------------------------------------------------------------------------
  // Whether the camera's result output is ready (see CResultOutputs::IsResultRouteReady).
  bool IsResultRouteReady() const override;
  const CSettings& GetSettings() const override { return m_settings; }

  // Takes the counter's value as the next sequence number and advances the counter,
  // back to 0 after kMaxSequenceNumber; one atomic step.
  static int TakeSequenceNumber(std::atomic<int>& counter);

  // The frame counting of the image dispatcher: one more frame; every kFrameRateWindow
  // frames the frame rate (frames per second x 10, rounded) is measured from the stamp
  // and the window starts again at now.
  void CountFrame(const CPerfTime& now);

  // Members, as saved in the job file.
  int number = -1;          // "Number"; -1 while not in the job
  int triggerMode = 0;      // "Trigger": 1 externally triggered, 0 free running
  int exposure = 0;         // "Exposure"
  int gain = 0;             // "Gain"
  int orientation = 0;      // "Orientation": quarter turns 0..3
  bool invertImages = false;  // "InvertImages"
  bool decode = true;       // "Decode"
  CLightCalibrationBlock lightCalibration;
  CGeoCalibrationBlock geoCalibration;
  int triggerDelay = 0;     // "TriggerDealy"
  int slotNumber = 0;       // "SlotNum"
  bool saveImages = false;  // "SaveImages"
  int imageNumber = 1;      // number shown with the current image
  std::vector<std::unique_ptr<CTool>> tools;
  CCameraResultRoutes resultRoutes;  // serial and TCP result routes

  // Frame rate and busy state (image dispatcher, under the application lock).
  CPerfTime frameRateStamp;
  int frameCount = 0;
  int frameRate = -1;
  std::atomic<bool> busy{false};

 protected:
  CCamera(int kind, const CSettings& settings);
  // Posts the result to the view with a number from the counter (the kinds' completion
  // callbacks). On a closing application or a failed post the result is dropped and the
  // camera's busy flag cleared.
  static bool PostDecodeResult(std::atomic<int>& counter, std::unique_ptr<CInspectionResult>& result,
                               void* camera);
  // Stops and deletes the device (the base DetachDevice).
  void DetachAndDelete();
  // Stops the device without deleting it (network kinds).
  void DetachOnly();

  const CSettings& m_settings;
  CCameraDevice* m_device = nullptr;

 private:
  const CResultOutputs* m_resultOutputs = nullptr;
  const int m_kind;
  std::unique_ptr<CInspectionQueue> m_queue;
  std::atomic<bool> m_decodingActive{false};
  std::vector<CCameraImage*> m_images;
};

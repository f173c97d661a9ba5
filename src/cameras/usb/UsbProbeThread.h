#pragma once
// Probes newly found USB cameras on a thread of its own: reads serial number, firmware
// version and identifier, refuses firmware older than required, writes the probe
// register and hands a new CUsbCameraDevice to the view (WM_CAM_USB_CONNECTED) or tells
// it why it could not (WM_CAM_INIT_ERROR).
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/PostedMsg.h"
#include "core/Settings.h"

class CUsbCameraDevice;

// Payload of WM_CAM_USB_CONNECTED: the new device, deleted with the record unless the
// handler took it.
class CUsbProbeMsg : public CPostedMsg {
 public:
  explicit CUsbProbeMsg(CUsbCameraDevice* device);
  ~CUsbProbeMsg() override;
  CUsbCameraDevice* TakeDevice();
  CUsbCameraDevice* GetDevice() const { return m_device; }

 private:
  CUsbCameraDevice* m_device;
};

// Payload of WM_CAM_INIT_ERROR.
class CUsbProbeErrorMsg : public CPostedMsg {
 public:
  enum : int { KIND_OPEN = 0, KIND_FIRMWARE = 1, KIND_REQUEST = 2 };
  CUsbProbeErrorMsg() : CPostedMsg(WM_CAM_INIT_ERROR) {}
  int failureKind = KIND_OPEN;
  QString devicePath;
  int errorCode = 0;
  bool serialKnown = false;
  int serialNumber = 0;
  int firmwareMajor = 0;
  int firmwareMinor = 0;
  int firmwareBuild = 0;
  bool requestFailed = false;
  int requestCount = 0;
  unsigned char cameraStatus = 0;

  // The report of the failure: the error lines for the log and the text of the message
  // box; required is the CameraFirmware setting.
  void Describe(const CVersionNumber& required, QStringList& logLines, QString& boxText) const;
};

class CUsbProbeThread {
 public:
  static constexpr int kStopWaitMs = 5000;
  CUsbProbeThread();
  ~CUsbProbeThread();
  CUsbProbeThread(const CUsbProbeThread&) = delete;
  CUsbProbeThread& operator=(const CUsbProbeThread&) = delete;

  // The firmware version a camera needs at least (the CameraFirmware setting).
  void SetRequiredFirmware(const CVersionNumber& version) { m_required = version; }
  void Start();
  void QueueProbe(const QString& devicePath);
  // Queues the quit request behind the pending probes and waits at most 5000 ms.
  void Stop();
  int GetState() const { return m_state.load(); }
  bool HasEnded() const { return m_ended.load(); }

  // Probes one camera on the calling thread and posts the outcome to the view.
  void Probe(const QString& devicePath);
  // Probes one camera and returns the outcome: a CUsbProbeMsg or a CUsbProbeErrorMsg.
  std::unique_ptr<CPostedMsg> RunProbe(const QString& devicePath);

 private:
  struct Request {
    int kind;  // 0 probe, 1 quit
    QString path;
  };
  void Queue(int kind, const QString& path);
  void Run();

  CVersionNumber m_required{4, 0, 1, 0};
  std::mutex m_mutex;
  std::condition_variable m_event;
  bool m_signalled = false;
  std::deque<std::unique_ptr<Request>> m_queue;
  std::atomic<int> m_state{0};
  std::atomic<bool> m_ended{false};
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

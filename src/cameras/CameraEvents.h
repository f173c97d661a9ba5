#pragma once
// What the camera devices report, turned into images for the dispatcher, log lines and
// records for the view; and the handlers that keep the job and available camera lists
// in step with cameras coming and going. The device-family callbacks run on the devices'
// threads and only copy and post; the connect and removal handlers run on the
// user-interface thread and change the lists under the application lock.
#include <QString>
#include <cstdint>
#include <vector>

#include "core/PerfTime.h"
#include "core/PostedMsg.h"

class CCamera;
class CImageDispatcher;
class CSettings;
class CUsbCameraDevice;
class CUsbProbeThread;
class CUsbProbeErrorMsg;
struct CUsbCameraEvent;
struct CGigECameraEvent;
class CGigECameraDevice;

// WM_CAM_PING_RESPONSE: the reply bytes of a USB camera's snap request.
class CPingReplyMsg : public CPostedMsg {
 public:
  CPingReplyMsg() : CPostedMsg(WM_CAM_PING_RESPONSE) {}
  int32_t cameraNumber = 0;
  std::vector<std::uint8_t> bytes;
};

// WM_CAM_PING_LIST: a triggered USB camera did not accept its arm request in time.
class CPingTimeMsg : public CPostedMsg {
 public:
  CPingTimeMsg() : CPostedMsg(WM_CAM_PING_LIST) {}
  int32_t serialNumber = 0;
  QString devicePath;
  CPerfTime time;
};

// What the handlers need of the application. Every call runs on the user-interface
// thread except Dispatcher (any thread).
class ICameraEventHost {
 public:
  virtual ~ICameraEventHost() = default;
  // The two camera lists; changed only under the application lock.
  virtual std::vector<CCamera*>& JobCameras() = 0;
  virtual std::vector<CCamera*>& AvailableCameras() = 0;
  virtual CImageDispatcher* Dispatcher() = 0;
  virtual const CSettings& Settings() = 0;
  virtual bool IsClosing() = 0;
  // The tracking engine: camera index (number - 1) connected or not.
  virtual void SetCameraConnected(int cameraIndex, bool connected, bool external) = 0;
  // The view redraws the job camera at the index.
  virtual void RefreshCamera(int jobIndex) = 0;
  // The available list changed by this camera (added, or taken out and about to be
  // deleted): the main dialog's count and every camera listener.
  virtual void AvailableCamerasChanged(CCamera* camera) = 0;
  virtual void UpdateRunState() = 0;
  // The USB probe thread (null when none runs).
  virtual CUsbProbeThread* ProbeThread() = 0;
};

namespace CameraEvents {
// The application (not owned); null turns the handlers off.
void SetHost(ICameraEventHost* host);
ICameraEventHost* GetHost();

// The USB device family's callback (device threads).
void OnUsbCameraEvent(const CUsbCameraEvent& event);

// The network device families' callbacks (images on the stream's receive thread,
// everything else on the user-interface thread). A disconnect event deletes its device.
void OnGigEAreaCameraEvent(CGigECameraEvent& event);
void OnGigELineScanCameraEvent(CGigECameraEvent& event);
// A network camera's link is up: attached to the job camera of its kind with its serial
// number or made an available camera. Takes the device.
void OnGigECameraConnected(CGigECameraDevice* device);
// A network camera was lost: its job camera lets it go, or its available camera is
// deleted. The caller deletes the device afterwards.
void OnGigEAreaCameraDisconnected(CGigECameraDevice* device);
void OnGigELineScanCameraDisconnected(CGigECameraDevice* device);

// Communication error texts of the network cameras by code; "Unknown error: %d" for
// codes without a text (code 10 only for line-scan cameras).
QString GigECommErrorText(int code, bool lineScan);

// Arrival of a camera path: queues its probe.
void OnCameraDeviceArrival(const QString& devicePath);
// Removal of a camera path.
void OnCameraDeviceRemoval(const QString& devicePath);
// A probed camera: attached to the job camera with its serial number or made an
// available camera. Takes the device.
void OnUsbCameraConnected(CUsbCameraDevice* device);
// A camera the probe could not take: error lines and one message box.
void OnUsbProbeError(const CUsbProbeErrorMsg& msg);
// WM_CAM_ERROR: the camera's line, then the text, as errors.
void OnCameraError(int instance, const QString& text);
// WM_CAM_PING_RESPONSE: one notice line with the reply bytes.
void OnPingResponse(int instance, const std::vector<std::uint8_t>& bytes);

// The kind-0 camera whose device has the path (without regard to case): job list
// first, then the available list; index receives its position.
CCamera* FindUsbCameraByPath(const QString& devicePath, int* index = nullptr, bool* inJob = nullptr);
// Once per run: reads the driver version and compares it with the CameraDriver setting.
void CheckCameraDriverVersion();
// Forgets that the check ran (tests).
void ResetDriverVersionCheck();
// Sorts the available list: USB, network area-scan, line-scan, kind 1, then external
// cameras; by serial number within a kind.
void SortAvailableCameras(std::vector<CCamera*>& cameras);
}  // namespace CameraEvents

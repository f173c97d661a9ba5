#pragma once
// The USB camera: one physical 640 x 480 8-bit camera reached through the USB device
// layer. A started device runs a command thread (sensor settings, snap, stop-trigger-
// wait) and one image thread (free running or externally triggered) that hands every
// picture to the process-wide USB camera event callback.
//
// Stop ends every thread within a bounded time: after a short grace for the normal end
// it cancels the pending transfers of the image threads, and it always joins the threads,
// so no thread of the device outlives it (the destructor stops the device too).
#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cameras/CameraDevice.h"
#include "core/PerfTime.h"
#include "UsbDeviceLayer.h"

// Picture size of the camera.
constexpr int kUsbImageWidth = 640;
constexpr int kUsbImageHeight = 480;
constexpr int kUsbImageBytes = kUsbImageWidth * kUsbImageHeight;

// Control request bytes.
enum : std::uint8_t {
  USB_REQ_SET_CCD_REGISTER = 0xE6,
  USB_REQ_SET_EXPOSURE = 0xF6,
  USB_REQ_SNAP = 0xE4,
  USB_REQ_STOP_TRIGGER_WAIT = 0xF2,
  USB_REQ_READ_SERIAL = 0xEC,
  USB_REQ_READ_FIRMWARE = 0xEF,
  USB_REQ_READ_IDENTIFIER = 0xEA,
};
// Second byte of a register write.
constexpr std::uint8_t kUsbRegisterWriteTag = 0x48;
// Sensor registers.
enum : int { USB_REG_PROBE = 7, USB_REG_EXPOSURE = 11, USB_REG_LED = 27, USB_REG_COMPANDING = 28,
             USB_REG_VREF = 44, USB_REG_GAIN = 53 };
// Requests on PIPE00.
constexpr int kUsbFreeRunRequestSize = 10;
constexpr int kUsbArmRequestSize = 64;
constexpr int kUsbTriggerReportSize = 64;
constexpr std::uint8_t kUsbFreeRunRequest = 0xE0;
constexpr std::uint8_t kUsbArmRequest = 0xE4;
constexpr std::uint8_t kUsbEndReport = 0xFF;

// A command for the command thread (heap record, deleted once run).
struct CUsbCommand {
  enum : int { KIND_QUIT = 0, KIND_SET_REGISTER = 1, KIND_SNAP = 2, KIND_EXPOSURE = 3 };
  int kind = KIND_QUIT;
  int reg = 0;    // sensor register (set register)
  int step = 0;   // 1 exposure, 2 gain, 3 companding, 4 reference voltage, 5 LED
  int value = 0;  // register value, exposure, or the stop-trigger-wait flag of a quit
};

// What a device tells the application; lives on the device thread's stack for the call.
struct CUsbCameraEvent {
  enum : int { KIND_IMAGE = 0, KIND_ERROR = 1, KIND_SNAP_REPLY = 2, KIND_TRIGGER_TIMEOUT = 3 };
  int kind = KIND_IMAGE;
  int cameraNumber = 0;
  // Image.
  const std::uint8_t* pixels = nullptr;  // kUsbImageBytes, row after row as sent
  int sequenceNumber = -1;
  std::uint32_t timeStamp = 0;
  bool invert = false;
  // Error.
  const char* text = nullptr;
  // Snap reply.
  int byteCount = 0;
  const std::uint8_t* bytes = nullptr;
  // Trigger time-out.
  int serialNumber = 0;
  const char* devicePath = nullptr;
  CPerfTime time;
};
using UsbCameraEventCallback = void (*)(const CUsbCameraEvent& event);

// Status of one thread of the device, for the stop protocol and the camera status dump.
struct CUsbThreadStatus {
  std::atomic<bool> running{false};
  std::atomic<int> state{0};
  std::atomic<bool> stop{false};  // the command thread's quit flag
  std::atomic<bool> error{false};
  std::atomic<int> loops{0};
};

class CUsbCameraDevice : public CCameraDevice {
 public:
  // Bounds of Stop: how long a thread may take to end by itself before its transfers are
  // cancelled.
  static constexpr int kCommandStopWaitMs = 6000;
  static constexpr int kImageStopGraceMs = 1000;

  explicit CUsbCameraDevice(const QString& devicePath);
  // Stops the threads when they still run.
  ~CUsbCameraDevice() override;

  void InitFromProbe(int serialNumber, int major, int minor, int build, const std::array<std::uint8_t, 16>& identifier);

  void Start() override;
  void Stop() override;
  void SetTriggerMode(int mode) override;
  void SetExposure(int value) override;
  void SetGain(int value) override;
  void SetCompanding(bool on) override;
  void SetVRef(int value) override;
  void SetEnableLed(bool on) override;
  void RequestSnap();
  int GetSerialNumber() const override { return m_serialNumber; }

  QString GetDevicePath() const { return m_devicePath; }
  const std::array<std::uint8_t, 16>& GetIdentifier() const { return m_identifier; }
  int GetFirmwareMajor() const { return m_firmwareMajor; }
  int GetFirmwareMinor() const { return m_firmwareMinor; }
  int GetFirmwareBuild() const { return m_firmwareBuild; }
  QString GetFirmwareText() const;
  int GetTriggerMode() const { return m_triggerMode; }
  int GetExposure() const { return m_exposure; }
  int GetGain() const { return m_gain; }

  bool IsCommandThreadRunning() const { return m_command.running.load(); }
  int GetCommandThreadState() const { return m_command.state.load(); }
  bool IsInternalThreadRunning() const { return m_freeRun.running.load(); }
  int GetInternalThreadState() const { return m_freeRun.state.load(); }
  bool HasInternalThreadError() const { return m_freeRun.error.load(); }
  int GetInternalLoopCount() const { return m_freeRun.loops.load(); }
  bool IsExternalThreadRunning() const { return m_triggered.running.load(); }
  int GetExternalThreadState() const { return m_triggered.state.load(); }
  bool HasExternalThreadError() const { return m_triggered.error.load(); }
  int GetExternalLoopCount() const { return m_triggered.loops.load(); }
  // Commands waiting for the command thread.
  int PendingCommandCount() const;

  // The one callback of every USB camera device (null: events are dropped).
  static void SetUsbCameraEventCallback(UsbCameraEventCallback callback);
  // Process-wide tuning: the fine exposure cut-off (29) and the free-run pause (50 ms).
  static void SetFineExposureCutoff(int value);
  static int GetFineExposureCutoff();
  static void SetFreeRunPauseMs(int ms);
  static int GetFreeRunPauseMs();
  // Time limit of the image threads' transfers (10,000 ms; tests shorten it).
  static void SetTransferTimeoutMs(int ms);
  static int GetTransferTimeoutMs();
  // Register values the setters send.
  static int ExposureRegisterValue(int exposure);
  static int GainRegisterValue(int gain);

 private:
  void QueueCommand(std::unique_ptr<CUsbCommand> command);
  std::unique_ptr<CUsbCommand> PopFrontOrNull();
  void ClearCommandQueue();
  void RunCommandThread();
  void RunFreeRunThread();
  void RunTriggeredThread();
  bool SetCcdRegister(int reg, int value);
  void SendExposure(int exposure);
  bool SendCameraCommand(std::uint8_t buffer[kUsbControlSize]);
  void RaiseErrorEvent(const QString& text);
  void RaiseImageEvent(const CUsbThreadStatus& status, const std::uint8_t* buffer, int sequence, std::uint32_t stamp);
  // Opens one pipe of an image thread and registers it for cancelling; null when the
  // pipe cannot be opened or the thread has been cancelled.
  std::unique_ptr<IUsbPipe> OpenPipe(int pipe, int thread);
  void ClosePipes(int thread);
  void CancelPipes(int thread);
  static bool WaitUntilClear(const std::atomic<bool>& flag, int timeoutMs);
  void JoinThreads();

  QString m_devicePath;
  std::array<std::uint8_t, 16> m_identifier{};
  int m_firmwareMajor = 0;
  int m_firmwareMinor = 0;
  int m_firmwareBuild = 0;
  int m_serialNumber = 0;
  int m_triggerMode = 0;
  int m_exposure = 0;
  int m_gain = 0;
  bool m_companding = false;
  int m_vRef = 4;
  bool m_ledEnabled = true;

  mutable std::mutex m_queueMutex;
  std::condition_variable m_queueEvent;
  bool m_queueSignalled = false;
  std::deque<std::unique_ptr<CUsbCommand>> m_queue;

  CUsbThreadStatus m_command;
  CUsbThreadStatus m_freeRun;
  CUsbThreadStatus m_triggered;
  std::thread m_commandThread;
  std::thread m_imageThread;

  // Open pipes of the image threads (0 free run, 1 triggered), for cancelling.
  std::mutex m_pipeMutex;
  std::vector<IUsbPipe*> m_pipes[2];
  bool m_pipesCancelled[2] = {false, false};
  std::vector<std::uint8_t> m_picture[2];
};

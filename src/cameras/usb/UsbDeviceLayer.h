#pragma once
// The channel between the USB camera code and the cameras themselves. Everything above
// it (command thread, image threads, probe, events) speaks the camera's protocol: 64-byte
// control requests answered in place, and three data pipes (PIPE00 to the camera, PIPE01
// with trigger reports and PIPE02 with pictures from it). Below it two layers carry
// that protocol:
//   - CLibUsbLayer: real cameras through libusb-1.0 (vendor control transfers, bulk
//     endpoints, libusb hot-plug or periodic enumeration);
//   - CSocketUsbLayer: cameras reached through Unix-domain sockets in a folder (the
//     simulated cameras of the test aids), chosen when ZV_USB_SIM names that folder.
// The program uses one process-wide layer (UsbDeviceLayer()).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// Size of every control request and reply.
constexpr int kUsbControlSize = 64;
// Pipe numbers (PIPE00, PIPE01, PIPE02).
enum : int { USB_PIPE_COMMAND = 0, USB_PIPE_TRIGGER = 1, USB_PIPE_PICTURE = 2 };

// Outcome of one pipe transfer.
enum class UsbTransferResult { Done, TimedOut, Cancelled, Failed };

// One opened data pipe. Transfer runs on the calling thread; Cancel may be called from
// any other thread and makes the pending and every later transfer end with Cancelled.
class IUsbPipe {
 public:
  virtual ~IUsbPipe() = default;
  // Writes (pipe 0) or reads (pipes 1 and 2) up to length bytes. timeoutMs < 0 waits
  // without limit. transferred receives the bytes moved, also when the result is not
  // Done. A read is Done when it has the length, or ends short when the camera ends the
  // transfer (a short packet); Failed when the device went away.
  virtual UsbTransferResult Transfer(std::uint8_t* buffer, int length, int timeoutMs, int& transferred) = 0;
  virtual void Cancel() = 0;
};

// The control channel of one camera.
class IUsbControl {
 public:
  virtual ~IUsbControl() = default;
  // Sends the 64-byte request and overwrites it with the 64-byte reply. False when the
  // transfer itself failed; lastError then holds the layer's error code.
  virtual bool Request(std::uint8_t buffer[kUsbControlSize], int& lastError) = 0;
  // Asks for the version text of what carries the requests into the 64-byte buffer
  // (zero-terminated); false when the transfer failed.
  virtual bool DriverVersion(std::uint8_t buffer[kUsbControlSize], int& lastError) = 0;
};

class CUsbDeviceLayer {
 public:
  virtual ~CUsbDeviceLayer() = default;
  // The layer's name for its logs ("libusb" or "simulated").
  virtual QString Name() const = 0;
  // Appends the path of every present camera; at most maxCount. False when the layer
  // could not enumerate at all.
  virtual bool Enumerate(QStringList& paths, int maxCount) = 0;
  // Opens the control channel of a camera; null with lastError set when it cannot.
  virtual std::unique_ptr<IUsbControl> OpenControl(const QString& path, int& lastError) = 0;
  // Opens one data pipe; null with lastError set when it cannot.
  virtual std::unique_ptr<IUsbPipe> OpenPipe(const QString& path, int pipe, int& lastError) = 0;
  // Hot-plug: the callbacks run on a thread of the layer with the camera's path. Start
  // may be called once; Stop ends the watching thread (no callback runs after it).
  using PathCallback = std::function<void(const QString& path)>;
  virtual void StartWatching(PathCallback arrival, PathCallback removal) = 0;
  virtual void StopWatching() = 0;
};

// The process-wide layer: the socket layer on the folder ZV_USB_SIM names, otherwise
// libusb. Made at the first call.
CUsbDeviceLayer& UsbDeviceLayer();
// Replaces the process-wide layer (tests); null goes back to the choice above at the next
// call. The old layer is deleted.
void SetUsbDeviceLayer(std::unique_ptr<CUsbDeviceLayer> layer);

// Camera paths as the rest of the program knows them.
// Appends the path of every present camera (at most four) and returns true.
bool EnumerateCameraDevicePaths(QStringList& paths);
// Reads the version text of the camera driver; false when unreadable.
bool GetCameraDriverVersion(QString& text);

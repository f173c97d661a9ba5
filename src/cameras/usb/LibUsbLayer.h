#pragma once
// Real cameras through libusb-1.0. A camera is a device with the configured vendor and
// product ids; its path is "usb:BBB:AAA" (bus and address). Each 64-byte control request
// becomes one vendor control transfer (UsbControlTransferFor), the three pipes are the
// camera's bulk endpoints in descriptor order (the OUT endpoint for PIPE00, the first
// and second IN endpoints for PIPE01 and PIPE02), and arrivals and removals come from
// libusb's hot-plug events, or from enumeration once a second where libusb has none.
#include <libusb.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "PeriodicWatcher.h"
#include "UsbDeviceLayer.h"

// How one 64-byte control request travels as a vendor transfer: the request byte is the
// transfer's request, bytes 1-2 its value and bytes 3-4 its index (big-endian, as the
// request carries them), and the camera answers with 64 bytes in the data stage.
struct UsbControlTransfer {
  std::uint8_t requestType;  // vendor, device, device-to-host
  std::uint8_t request;
  std::uint16_t value;
  std::uint16_t index;
  std::uint16_t length;
};
UsbControlTransfer UsbControlTransferFor(const std::uint8_t request[kUsbControlSize]);

class CLibUsbLayer : public CUsbDeviceLayer {
 public:
  // Defaults of the settings keys that name the camera's ids.
  static constexpr int kDefaultVendorId = 0x04B4;
  static constexpr int kDefaultProductId = 0x1004;
  // Keys of the settings file's [Camera.Default] section: the camera's vendor and
  // product ids, hexadecimal with "0x" or decimal.
  static constexpr const char* kVendorKey = "UsbVendorId";
  static constexpr const char* kProductKey = "UsbProductId";
  // Reads both ids from the settings file; an absent or unusable value keeps the default
  // (an unusable one is named in problems).
  static void ReadCameraIds(const QString& settingsPath, int& vendorId, int& productId, QStringList& problems);

  CLibUsbLayer(int vendorId, int productId);
  ~CLibUsbLayer() override;

  QString Name() const override { return QStringLiteral("libusb"); }
  bool Enumerate(QStringList& paths, int maxCount) override;
  std::unique_ptr<IUsbControl> OpenControl(const QString& path, int& lastError) override;
  std::unique_ptr<IUsbPipe> OpenPipe(const QString& path, int pipe, int& lastError) override;
  void StartWatching(PathCallback arrival, PathCallback removal) override;
  void StopWatching() override;
  // Whether libusb could be initialised at all.
  bool IsReady() const { return m_context != nullptr; }

  struct OpenDevice;

 private:
  std::shared_ptr<OpenDevice> Open(const QString& path, int& lastError);
  static QString PathOf(libusb_device* device);
  static int OnHotplug(libusb_context* context, libusb_device* device, libusb_hotplug_event event, void* self);

  libusb_context* m_context = nullptr;
  int m_vendorId;
  int m_productId;
  std::mutex m_mutex;
  std::map<QString, std::weak_ptr<OpenDevice>> m_open;
  // Hot-plug.
  PathCallback m_arrival;
  PathCallback m_removal;
  libusb_hotplug_callback_handle m_hotplugHandle = 0;
  bool m_hotplugRegistered = false;
  std::atomic<bool> m_eventsQuit{false};
  std::thread m_eventThread;
  CPeriodicWatcher m_watcher;
};

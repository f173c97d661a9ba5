#include "LibUsbLayer.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/IniFile.h"

UsbControlTransfer UsbControlTransferFor(const std::uint8_t request[kUsbControlSize]) {
  UsbControlTransfer t;
  t.requestType = std::uint8_t(int(LIBUSB_REQUEST_TYPE_VENDOR) | int(LIBUSB_RECIPIENT_DEVICE) | int(LIBUSB_ENDPOINT_IN));
  t.request = request[0];
  t.value = std::uint16_t((request[1] << 8) | request[2]);
  t.index = std::uint16_t((request[3] << 8) | request[4]);
  t.length = kUsbControlSize;
  return t;
}

// One opened camera shared by its control channel and pipes: libusb lets one handle
// claim the interface, so every channel of a path uses the same handle.
struct CLibUsbLayer::OpenDevice {
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  int interfaceNumber = -1;
  std::uint8_t endpoints[3] = {0, 0, 0};
  ~OpenDevice() {
    if (!handle) return;
    if (interfaceNumber >= 0) libusb_release_interface(handle, interfaceNumber);
    libusb_close(handle);
  }
};

namespace {

class CLibUsbControl : public IUsbControl {
 public:
  explicit CLibUsbControl(std::shared_ptr<CLibUsbLayer::OpenDevice> device) : m_device(std::move(device)) {}
  bool Request(std::uint8_t buffer[kUsbControlSize], int& lastError) override;
  bool DriverVersion(std::uint8_t buffer[kUsbControlSize], int& lastError) override;

 private:
  std::shared_ptr<CLibUsbLayer::OpenDevice> m_device;
};

bool CLibUsbControl::Request(std::uint8_t buffer[kUsbControlSize], int& lastError) {
  const UsbControlTransfer t = UsbControlTransferFor(buffer);
  std::uint8_t reply[kUsbControlSize] = {};
  const int n = libusb_control_transfer(m_device->handle, t.requestType, t.request, t.value, t.index, reply,
                                        t.length, 5000);
  if (n < 0) {
    lastError = -n;
    return false;
  }
  std::memcpy(buffer, reply, kUsbControlSize);
  return true;
}

bool CLibUsbControl::DriverVersion(std::uint8_t buffer[kUsbControlSize], int& /*lastError*/) {
  // Without a kernel driver of its own the requests are carried by libusb: its version
  // is the driver version.
  const libusb_version* v = libusb_get_version();
  std::memset(buffer, 0, kUsbControlSize);
  std::snprintf(reinterpret_cast<char*>(buffer), kUsbControlSize, "%u.%u.%u.%u", v->major, v->minor, v->micro,
                v->nano);
  return true;
}

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

class CLibUsbPipe : public IUsbPipe {
 public:
  CLibUsbPipe(std::shared_ptr<CLibUsbLayer::OpenDevice> device, std::uint8_t endpoint)
      : m_device(std::move(device)), m_endpoint(endpoint) {}

  UsbTransferResult Transfer(std::uint8_t* buffer, int length, int timeoutMs, int& transferred) override {
    transferred = 0;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return UsbTransferResult::Failed;
    int completed = 0;
    libusb_fill_bulk_transfer(transfer, m_device->handle, m_endpoint, buffer, length, OnTransferDone, &completed,
                              timeoutMs < 0 ? 0u : unsigned(timeoutMs));
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_cancelled || libusb_submit_transfer(transfer) != 0) {
        const bool cancelled = m_cancelled;
        libusb_free_transfer(transfer);
        return cancelled ? UsbTransferResult::Cancelled : UsbTransferResult::Failed;
      }
      m_pending = transfer;
    }
    while (!completed) {
      timeval tick{0, 100000};
      libusb_handle_events_timeout_completed(m_device->context, &tick, &completed);
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_pending = nullptr;
    }
    transferred = transfer->actual_length;
    const libusb_transfer_status status = transfer->status;
    libusb_free_transfer(transfer);
    switch (status) {
      case LIBUSB_TRANSFER_COMPLETED: return UsbTransferResult::Done;
      case LIBUSB_TRANSFER_TIMED_OUT: return UsbTransferResult::TimedOut;
      case LIBUSB_TRANSFER_CANCELLED: return UsbTransferResult::Cancelled;
      default: return UsbTransferResult::Failed;
    }
  }

  void Cancel() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_pending) libusb_cancel_transfer(m_pending);
  }

 private:
  std::shared_ptr<CLibUsbLayer::OpenDevice> m_device;
  std::uint8_t m_endpoint;
  std::mutex m_mutex;
  libusb_transfer* m_pending = nullptr;
  bool m_cancelled = false;
};

}  // namespace

void CLibUsbLayer::ReadCameraIds(const QString& settingsPath, int& vendorId, int& productId, QStringList& problems) {
  vendorId = kDefaultVendorId;
  productId = kDefaultProductId;
  if (settingsPath.isEmpty()) return;
  CIniFile ini(settingsPath);
  if (ini.Load() != 0) return;
  auto read = [&](const char* key, int& id) {
    QString text;
    if (ini.GetString(QStringLiteral("Camera.Default"), QLatin1String(key), text) != 0) return;
    text = text.trimmed();
    bool ok = false;
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                  : text.toInt(&ok, 10);
    if (ok && value >= 0 && value <= 0xFFFF)
      id = value;
    else
      problems << QStringLiteral("Camera.Default %1=%2 is not a USB id; 0x%3 is used.")
                      .arg(QLatin1String(key), text, QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0')));
  };
  read(kVendorKey, vendorId);
  read(kProductKey, productId);
}

CLibUsbLayer::CLibUsbLayer(int vendorId, int productId) : m_vendorId(vendorId), m_productId(productId) {
  if (libusb_init(&m_context) != 0) m_context = nullptr;
}

CLibUsbLayer::~CLibUsbLayer() {
  StopWatching();
  if (m_context) libusb_exit(m_context);
}

QString CLibUsbLayer::PathOf(libusb_device* device) {
  return QString::asprintf("usb:%03d:%03d", libusb_get_bus_number(device), libusb_get_device_address(device));
}

bool CLibUsbLayer::Enumerate(QStringList& paths, int maxCount) {
  if (!m_context) return false;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(m_context, &list);
  if (count < 0) return false;
  int found = 0;
  for (ssize_t i = 0; i < count && found < maxCount; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor != m_vendorId || descriptor.idProduct != m_productId) continue;
    paths << PathOf(list[i]);
    ++found;
  }
  libusb_free_device_list(list, 1);
  return true;
}

std::shared_ptr<CLibUsbLayer::OpenDevice> CLibUsbLayer::Open(const QString& path, int& lastError) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto known = m_open.find(path);
  if (known != m_open.end())
    if (auto device = known->second.lock()) return device;
  if (!m_context) {
    lastError = ENODEV;
    return nullptr;
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(m_context, &list);
  if (count < 0) {
    lastError = EIO;
    return nullptr;
  }
  std::shared_ptr<OpenDevice> opened;
  lastError = ENOENT;
  for (ssize_t i = 0; i < count; ++i) {
    if (PathOf(list[i]) != path) continue;
    auto device = std::make_shared<OpenDevice>();
    device->context = m_context;
    const int rc = libusb_open(list[i], &device->handle);
    if (rc != 0) {
      lastError = -rc;
      break;
    }
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(list[i], &config) == 0 && config->bNumInterfaces > 0) {
      const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
      int inCount = 0;
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) == 0) {
          if (!device->endpoints[0]) device->endpoints[0] = ep.bEndpointAddress;
        } else if (inCount < 2) {
          device->endpoints[1 + inCount++] = ep.bEndpointAddress;
        }
      }
      libusb_set_auto_detach_kernel_driver(device->handle, 1);
      if (libusb_claim_interface(device->handle, alt.bInterfaceNumber) == 0) device->interfaceNumber = alt.bInterfaceNumber;
    }
    if (config) libusb_free_config_descriptor(config);
    opened = device;
    m_open[path] = device;
    break;
  }
  libusb_free_device_list(list, 1);
  return opened;
}

std::unique_ptr<IUsbControl> CLibUsbLayer::OpenControl(const QString& path, int& lastError) {
  auto device = Open(path, lastError);
  if (!device) return nullptr;
  return std::make_unique<CLibUsbControl>(device);
}

std::unique_ptr<IUsbPipe> CLibUsbLayer::OpenPipe(const QString& path, int pipe, int& lastError) {
  if (pipe < 0 || pipe > 2) {
    lastError = EINVAL;
    return nullptr;
  }
  auto device = Open(path, lastError);
  if (!device) return nullptr;
  if (device->interfaceNumber < 0 || !device->endpoints[pipe]) {
    lastError = ENXIO;
    return nullptr;
  }
  const std::uint8_t endpoint = device->endpoints[pipe];
  return std::make_unique<CLibUsbPipe>(std::move(device), endpoint);
}

int CLibUsbLayer::OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
  auto* layer = static_cast<CLibUsbLayer*>(self);
  const QString path = PathOf(device);
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    if (layer->m_arrival) layer->m_arrival(path);
  } else if (layer->m_removal) {
    layer->m_removal(path);
  }
  return 0;
}

void CLibUsbLayer::StartWatching(PathCallback arrival, PathCallback removal) {
  if (!m_context || m_hotplugRegistered || m_eventThread.joinable()) return;
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    m_arrival = std::move(arrival);
    m_removal = std::move(removal);
    const int rc = libusb_hotplug_register_callback(
        m_context, libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_NO_FLAGS, m_vendorId, m_productId, LIBUSB_HOTPLUG_MATCH_ANY, &CLibUsbLayer::OnHotplug, this,
        &m_hotplugHandle);
    if (rc == 0) {
      m_hotplugRegistered = true;
      m_eventsQuit = false;
      m_eventThread = std::thread([this] {
        while (!m_eventsQuit.load()) {
          timeval tick{0, 200000};
          libusb_handle_events_timeout_completed(m_context, &tick, nullptr);
        }
      });
      return;
    }
    arrival = m_arrival;
    removal = m_removal;
  }
  m_watcher.Start([this](QStringList& paths) { return Enumerate(paths, 1 << 20); }, 1000, std::move(arrival),
                  std::move(removal));
}

void CLibUsbLayer::StopWatching() {
  m_watcher.Stop();
  if (m_hotplugRegistered) {
    m_eventsQuit = true;
    libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);  // wakes the event thread
    if (m_eventThread.joinable()) m_eventThread.join();
    m_hotplugRegistered = false;
  }
}

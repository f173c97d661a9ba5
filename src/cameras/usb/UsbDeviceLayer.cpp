#include "UsbDeviceLayer.h"

#include <QtGlobal>
#include <mutex>

#include "LibUsbLayer.h"
#include "SocketUsbLayer.h"
#include "core/MessageBoxService.h"

namespace {
std::mutex g_layerMutex;
std::unique_ptr<CUsbDeviceLayer> g_layer;
}  // namespace

CUsbDeviceLayer& UsbDeviceLayer() {
  std::lock_guard<std::mutex> lock(g_layerMutex);
  if (!g_layer) {
    const QString folder = qEnvironmentVariable("ZV_USB_SIM");
    if (!folder.isEmpty())
      g_layer = std::make_unique<CSocketUsbLayer>(folder);
    else
      g_layer = std::make_unique<CLibUsbLayer>(CLibUsbLayer::kDefaultVendorId, CLibUsbLayer::kDefaultProductId);
  }
  return *g_layer;
}

void SetUsbDeviceLayer(std::unique_ptr<CUsbDeviceLayer> layer) {
  std::unique_ptr<CUsbDeviceLayer> old;
  {
    std::lock_guard<std::mutex> lock(g_layerMutex);
    old = std::move(g_layer);
    g_layer = std::move(layer);
  }
}

bool EnumerateCameraDevicePaths(QStringList& paths) {
  UsbDeviceLayer().Enumerate(paths, 4);
  return true;
}

bool GetCameraDriverVersion(QString& text) {
  text.clear();
  CUsbDeviceLayer& layer = UsbDeviceLayer();
  QStringList paths;
  layer.Enumerate(paths, 1 << 20);
  for (const QString& path : paths) {
    int lastError = 0;
    std::unique_ptr<IUsbControl> control = layer.OpenControl(path, lastError);
    if (!control) {
      ZvMessageBox(QString::asprintf("FAILED to open %s\n", qUtf8Printable(path)), QStringLiteral("zentrousb"), 0);
      continue;
    }
    std::uint8_t buffer[kUsbControlSize] = {};
    if (!control->DriverVersion(buffer, lastError)) return false;
    buffer[kUsbControlSize - 1] = 0;
    text = QString::fromLatin1(reinterpret_cast<const char*>(buffer));
    return true;
  }
  return false;
}

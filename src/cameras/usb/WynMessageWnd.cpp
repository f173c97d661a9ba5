#include "WynMessageWnd.h"

#include <QMetaObject>
#include <QPointer>
#include <memory>
#include <mutex>
#include <vector>

#include "UsbDeviceLayer.h"

namespace {
std::mutex g_listMutex;
std::vector<CameraDeviceCallback> g_arrival;
std::vector<CameraDeviceCallback> g_removal;
std::unique_ptr<WynMessageWnd> g_window;

std::vector<CameraDeviceCallback> Copy(const std::vector<CameraDeviceCallback>& list) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  return list;
}
}  // namespace

bool RegisterCameraArrivalCallback(CameraDeviceCallback callback) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  g_arrival.push_back(callback);
  return true;
}

bool RegisterCameraRemovalCallback(CameraDeviceCallback callback) {
  std::lock_guard<std::mutex> lock(g_listMutex);
  g_removal.push_back(callback);
  return true;
}

void ClearCameraDeviceCallbacks() {
  std::lock_guard<std::mutex> lock(g_listMutex);
  g_arrival.clear();
  g_removal.clear();
}

WynMessageWnd::WynMessageWnd() {
  setObjectName(QStringLiteral("wynmessage"));
  // The watching thread ends in the destructor before this object goes, so the target
  // stays valid for every queued call it makes.
  QPointer<WynMessageWnd> self(this);
  WynMessageWnd* target = this;
  UsbDeviceLayer().StartWatching(
      [self, target](const QString& path) {
        QMetaObject::invokeMethod(target, [self, path] { if (self) self->OnDeviceArrival(path); }, Qt::QueuedConnection);
      },
      [self, target](const QString& path) {
        QMetaObject::invokeMethod(target, [self, path] { if (self) self->OnDeviceRemoval(path); }, Qt::QueuedConnection);
      });
}

WynMessageWnd::~WynMessageWnd() { UsbDeviceLayer().StopWatching(); }

void WynMessageWnd::OnDeviceArrival(const QString& path) {
  for (CameraDeviceCallback callback : Copy(g_arrival)) callback(path);
}

void WynMessageWnd::OnDeviceRemoval(const QString& path) {
  for (CameraDeviceCallback callback : Copy(g_removal)) callback(path);
}

void CreateDeviceNotifyWindow() {
  if (!g_window) g_window = std::make_unique<WynMessageWnd>();
}

void DestroyDeviceNotifyWindow() { g_window.reset(); }

WynMessageWnd* GetDeviceNotifyWindow() { return g_window.get(); }

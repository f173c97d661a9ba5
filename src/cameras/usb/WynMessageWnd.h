#pragma once
// The hidden receiver of camera arrivals and removals. The device layer reports them on a
// thread of its own; this object, living on the user-interface thread, hands each path
// there to the registered callbacks in registration order.
#include <QObject>
#include <QString>

using CameraDeviceCallback = void (*)(const QString& devicePath);

// Append to the process-wide arrival or removal list; true.
bool RegisterCameraArrivalCallback(CameraDeviceCallback callback);
bool RegisterCameraRemovalCallback(CameraDeviceCallback callback);
// Empties both lists (tests).
void ClearCameraDeviceCallbacks();

class WynMessageWnd : public QObject {
  Q_OBJECT
 public:
  // Starts the device layer's watching; the object must live on the thread that is to
  // run the callbacks.
  WynMessageWnd();
  // Stops the watching; no callback runs afterwards.
  ~WynMessageWnd() override;

  void OnDeviceArrival(const QString& path);
  void OnDeviceRemoval(const QString& path);
};

// The program's one window: created at start-up, destroyed at exit.
void CreateDeviceNotifyWindow();
void DestroyDeviceNotifyWindow();
WynMessageWnd* GetDeviceNotifyWindow();

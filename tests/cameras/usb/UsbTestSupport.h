#pragma once
// Shared pieces of the USB camera tests: a simulated camera in a temporary folder with
// the device layer pointed at it, and a recorder of the devices' events.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <vector>

#include "cameras/usb/SocketUsbLayer.h"
#include "cameras/usb/UsbCameraDevice.h"
#include "peers/SimUsbCamera.h"

namespace usbtest {

// One event as the callback saw it (copied).
struct RecordedEvent {
  int kind = 0;
  int cameraNumber = 0;
  QByteArray pixels;
  int sequenceNumber = 0;
  std::uint32_t timeStamp = 0;
  bool invert = false;
  QString text;
  QByteArray bytes;
  int serialNumber = 0;
  QString devicePath;
};

// Records every event of every USB camera device while it lives.
class EventRecorder {
 public:
  EventRecorder();
  ~EventRecorder();
  std::vector<RecordedEvent> Events() const;
  std::vector<RecordedEvent> EventsOf(int kind) const;
  int Count(int kind) const { return int(EventsOf(kind).size()); }
  void Clear();

 private:
  static void OnEvent(const CUsbCameraEvent& event);
  static EventRecorder* s_current;
  mutable std::mutex m_mutex;
  std::vector<RecordedEvent> m_events;
};

// A folder with one simulated camera and the device layer on that folder.
class SimFolder {
 public:
  SimFolder();
  ~SimFolder();
  QString Folder() const { return m_dir.path(); }
  zvtest::SimUsbCamera& Camera() { return *m_camera; }
  // Replaces the camera by a new one with the same name (a camera plugged in again).
  zvtest::SimUsbCamera& Replug(int serialNumber = 1234);
  // Takes the camera away for good (its destructor runs).
  void Unplug() { m_camera.reset(); }

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<zvtest::SimUsbCamera> m_camera;
};

// Every frame distinct: the frame number in the first bytes over a gradient.
QByteArray NumberedFrame(int number);

}  // namespace usbtest

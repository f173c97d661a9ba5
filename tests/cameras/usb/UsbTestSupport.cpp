#include "UsbTestSupport.h"

namespace usbtest {

EventRecorder* EventRecorder::s_current = nullptr;

EventRecorder::EventRecorder() {
  s_current = this;
  CUsbCameraDevice::SetUsbCameraEventCallback(&EventRecorder::OnEvent);
}

EventRecorder::~EventRecorder() {
  CUsbCameraDevice::SetUsbCameraEventCallback(nullptr);
  s_current = nullptr;
}

void EventRecorder::OnEvent(const CUsbCameraEvent& event) {
  EventRecorder* self = s_current;
  if (!self) return;
  RecordedEvent r;
  r.kind = event.kind;
  r.cameraNumber = event.cameraNumber;
  if (event.pixels) r.pixels = QByteArray(reinterpret_cast<const char*>(event.pixels), kUsbImageBytes);
  r.sequenceNumber = event.sequenceNumber;
  r.timeStamp = event.timeStamp;
  r.invert = event.invert;
  if (event.text) r.text = QString::fromLatin1(event.text);
  if (event.bytes) r.bytes = QByteArray(reinterpret_cast<const char*>(event.bytes), event.byteCount);
  r.serialNumber = event.serialNumber;
  if (event.devicePath) r.devicePath = QString::fromLocal8Bit(event.devicePath);
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_events.push_back(r);
}

std::vector<RecordedEvent> EventRecorder::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

std::vector<RecordedEvent> EventRecorder::EventsOf(int kind) const {
  std::vector<RecordedEvent> out;
  for (const RecordedEvent& e : Events())
    if (e.kind == kind) out.push_back(e);
  return out;
}

void EventRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}

SimFolder::SimFolder() {
  m_camera = std::make_unique<zvtest::SimUsbCamera>(m_dir.path(), QStringLiteral("cam0"));
  SetUsbDeviceLayer(std::make_unique<CSocketUsbLayer>(m_dir.path()));
}

SimFolder::~SimFolder() {
  m_camera.reset();
  SetUsbDeviceLayer(nullptr);
}

zvtest::SimUsbCamera& SimFolder::Replug(int serialNumber) {
  m_camera.reset();
  m_camera = std::make_unique<zvtest::SimUsbCamera>(m_dir.path(), QStringLiteral("cam0"), serialNumber);
  return *m_camera;
}

QByteArray NumberedFrame(int number) {
  QByteArray frame(zvtest::SimUsbCamera::kFrameBytes, Qt::Uninitialized);
  for (int i = 0; i < frame.size(); ++i) frame[i] = char((i / 640 + i % 640) & 0xFF);
  frame[0] = char(number & 0xFF);
  frame[1] = char((number >> 8) & 0xFF);
  frame[frame.size() - 1] = char(0x5A ^ number);
  return frame;
}

}  // namespace usbtest

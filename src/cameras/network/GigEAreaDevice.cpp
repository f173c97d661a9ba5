#include "GigEAreaDevice.h"

#include <algorithm>
#include <atomic>

using namespace GigE;

namespace {
std::atomic<GigEEventCallback> g_callback{nullptr};
std::atomic<void*> g_user{nullptr};
std::atomic<int> g_freeRunPause{50};
}  // namespace

void CGigEAreaDevice::SetGigECameraEventCallback(GigEEventCallback callback, void* user) {
  g_user.store(user);
  g_callback.store(callback);
}

void CGigEAreaDevice::SetFreeRunPauseMs(int ms) { g_freeRunPause.store(ms); }

CGigEAreaDevice::CGigEAreaDevice(uint32_t serial, int controlPort, const QString& addressText,
                                 const QString& macText, const std::array<uint8_t, 6>& mac)
    : CGigECameraDevice(2, kHeaderSize, serial, controlPort, addressText, macText, mac) {
  for (Parameter& p : m_table) p = {-1, 0, 0, 0, 0, 0};
}

CGigEAreaDevice::~CGigEAreaDevice() = default;

bool CGigEAreaDevice::PostEvent(CGigECameraEvent& event) {
  GigEEventCallback callback = g_callback.load();
  if (!callback) return false;
  callback(event, g_user.load());
  return true;
}

void CGigEAreaDevice::OnCameraType(uint32_t type) {
  if (m_cameraType == 0) m_cameraType = type;
  if (m_cameraType != 100 || TableReady()) return;
  m_table[P_HEIGHT] = {3, 480, 480, 1, 480, 1};
  m_table[P_WIDTH] = {4, 752, 752, 1, 752, 1};
  m_table[P_COLUMN] = {1, 1, 1, 1, 752, 1};
  m_table[P_ROW] = {2, 1, 1, 1, 478, 1};
  m_table[P_GAIN] = {53, 16, 16, 16, 64, 1};
  m_table[P_UNUSED] = {0, 100, 100, 1, 2000, 1};
  m_table[P_VREF] = {44, 4, 4, 0, 7, 1};
  m_table[P_COMPANDING] = {28, 2, 2, 2, 3, 1};
}

void CGigEAreaDevice::SetParameter(int entry, int value) {
  if (!TableReady()) return;
  Parameter& p = m_table[entry];
  if (value < p.min || value > p.max) return;
  p.value = value;
  SendCommand(kCmdParameter, uint32_t(p.id), uint32_t(value));
}

void CGigEAreaDevice::Start() {
  SendCommand(kCmdExposure, uint32_t(m_exposure), 0);
  SetGain(m_gain);
  SetCompanding(m_companding);
  SendCommand(kCmdLed, m_led ? 1 : 0, 0);
  SetVRef(m_vRef);
  SendCommand(kCmdWindow, uint32_t(m_column) << 16 | uint32_t(m_row & 0xFFFF),
              uint32_t(m_width) << 16 | uint32_t(m_height & 0xFFFF));
  if (m_commError || !IsGigabitLink()) return;
  m_started = true;
  if (m_triggerMode.load() == 0) {
    SendCommand(kCmdStop, 0, 0);
    m_interval = g_freeRunPause.load();
    SendCommand(kCmdFreeRun, 1, uint32_t(m_interval));
    m_freeRunning = true;
  } else {
    SendCommand(kCmdTriggered, 0, 0);
  }
}

void CGigEAreaDevice::SetExposure(int value) {
  m_exposure = value;
  SendCommand(kCmdExposure, uint32_t(value), 0);
}

void CGigEAreaDevice::SetGain(int value) {
  m_gain = value;
  SetParameter(P_GAIN, int(std::clamp<int64_t>(int64_t(value) + 15, 16, 64)));
}

void CGigEAreaDevice::SetCompanding(bool on) {
  m_companding = on;
  SetParameter(P_COMPANDING, on ? 3 : 2);
}

void CGigEAreaDevice::SetVRef(int value) {
  m_vRef = value;
  SetParameter(P_VREF, value);
}

void CGigEAreaDevice::SetLedEnabled(bool on, bool second) {
  m_led = on;
  SendCommand(kCmdLed, on ? 1 : 0, second ? 1 : 0);
}

void CGigEAreaDevice::SetImageWindow(int column, int row, int width, int height) {
  m_column = column;
  m_row = row;
  m_width = width;
  m_height = height;
  m_table[P_COLUMN].value = column;
  m_table[P_ROW].value = row;
  m_table[P_WIDTH].value = width;
  m_table[P_HEIGHT].value = height;
  SendCommand(kCmdWindow, uint32_t(column) << 16 | uint32_t(row & 0xFFFF), uint32_t(width) << 16 | uint32_t(height & 0xFFFF));
}

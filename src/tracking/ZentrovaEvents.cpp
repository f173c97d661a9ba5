// The engine's timers, sensor events, camera-trigger dispatch and the controller
// queries of the I/O test and timing displays.
#include "RunScreen.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }

CZentrova::JamRecoveryDialogFactory& JamDialogFactory() {
  static CZentrova::JamRecoveryDialogFactory factory;
  return factory;
}
}  // namespace

void CZentrova::SetJamRecoveryDialogFactory(JamRecoveryDialogFactory factory) { JamDialogFactory() = std::move(factory); }

IJamRecoveryDialog* CZentrova::CreateJamRecoveryDialog() {
  const JamRecoveryDialogFactory& factory = JamDialogFactory();
  return factory ? factory(*this) : nullptr;
}

void CZentrova::OnTimer(int timerId) {
  if (timerId >= kTimerControllerSetup && timerId < kTimerControllerSetup + kMaxDevices) {
    OnControllerSetupTimer(timerId - kTimerControllerSetup);
    return;
  }
  switch (timerId) {
    case kTimerEStopAck: OnEStopAckTimer(); break;
    case kTimerCameraChange: OnCameraChangeTimer(); break;
    case kTimerPing: PingControllers(); break;
    case kTimerZombie: OnZombieTimeout(); break;
    default: break;
  }
}

bool CZentrova::OnSensorTriggered(int, const CIoMessage&, int sensorId, int tick) {
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->FlashSensor(sensorId);
  ProcessSensorEvent(sensorId, tick);
  return true;
}

int CZentrova::QueryEncoders() {
  int k = 0;
  for (; k < kMaxDevices && m_controllers[size_t(k)]; ++k) {
    CIoController* c = m_controllers[size_t(k)].get();
    if (c->IsConnected()) c->RequestEncoderCount();
  }
  return k;
}

void CZentrova::TakeControllerByteCounts(int* counts) {
  if (!counts) return;
  for (int i = 0; i < kMaxDevices; ++i) counts[i] = 0;
  for (int i = 0; i < kMaxDevices; ++i) {
    CIoController* c = m_controllers[size_t(i)].get();
    if (!c) {
      counts[i] = -1;
      continue;
    }
    counts[i] = c->m_linkStats.GetRate();
    c->m_linkStats.Reset();
  }
}

// The trigger's bookkeeping and trace; the trigger is queued for its camera's read by
// the camera-read pairing.
void CZentrova::OnCameraTrigger(int a, int tick, int count) {
  if (!ValidCamera(a)) return;
  const CCameraEntry& cam = m_cameras[size_t(a)];
  if (!cam.connected || !cam.inUse) return;
  int& lastSeq = m_lastTriggerSequence[size_t(a)];
  int& lastTick = m_lastTriggerTick[size_t(a)];
  if (!m_readsEnabled || cam.external) {
    if (!m_readsEnabled) ZvTracef(ZV_TRACE_INFO, "Ignoring Cam%d trigger (Reads Disabled)", a + 1);
    else ZvTracef(ZV_TRACE_INFO, "Ignoring Simulated/External Cam%d trigger", a + 1);
    ++lastSeq;
    lastTick = tick;
    return;
  }
  const bool first = lastSeq == 0;
  if (!first) {
    const int expected = (lastSeq + 1) & 0xFFFF;
    if (count != expected) {
      QString text;
      FormatString(text, "Camera%d Trigger Sequence of %d does not match expected %d", a + 1, count, expected);
      ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
      EStop(text, false, 0);
    }
  }
  lastSeq = count;
  int interval = tick - lastTick;
  if (tick < lastTick) interval += 65536;
  lastTick = tick;
  const int slot = GetCameraSlot(a);
  if (!GetSlotPiece(slot)) ZvTracef(ZV_TRACE_ERROR, "Cam%d triggered when no piece in slot %d!", a + 1, slot + 1);
  ZvTracef(ZV_TRACE_ENGINE, "Cam%d Triggered at msecs=%d (seq=%d,dt=%d)", a + 1, tick, count, interval);
}

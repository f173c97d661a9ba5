// The engine's timers, sensor events, camera-trigger dispatch and the controller
// queries of the I/O test and timing displays.
#include "OutputChecker.h"
#include "RunScreen.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

namespace {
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
  if (m_outputChecker && !m_outputChecker->OnSensorEvent(sensorId, tick)) {
    EStop(QStringLiteral("Sequence irregularity detected at output - check synchronization!"), false, 0);
    m_outputChecker->Clear();
  }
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

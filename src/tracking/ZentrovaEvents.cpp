// The engine's timers, sensor events, camera-trigger dispatch and the controller
// queries of the I/O test and timing displays.
#include "OutputChecker.h"
#include "RunScreen.h"
#include "Zentrova.h"
#include "core/AppCore.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

namespace {
CZentrova::JamRecoveryDialogFactory& JamDialogFactory() {
  static CZentrova::JamRecoveryDialogFactory factory;
  return factory;
}
}  // namespace

void CZentrova::SetJamRecoveryDialogFactory(JamRecoveryDialogFactory factory) { JamDialogFactory() = std::move(factory); }

CZentrova::ToolStopEventsDialog& CZentrova::ToolStopDialog() {
  static ToolStopEventsDialog dialog;
  return dialog;
}

void CZentrova::SetToolStopEventsDialog(ToolStopEventsDialog dialog) { ToolStopDialog() = std::move(dialog); }

bool CZentrova::ApplyPieceEdits(std::uint64_t pieceId, const CToolStatus& edited) {
  // The piece is looked up again: while the operator edited, the line went on and the
  // piece may have been logged and deleted.
  int slotIndex = -1;
  CPiece* piece = FindPieceById(pieceId, 0, &slotIndex, nullptr);
  const char* refusal = !piece                          ? "Edit Piece: the piece left the line before its edits were applied"
                        : piece->m_printersSent != 0 ? "Edit Piece: the piece was sent to a printer before its edits were applied"
                                                     : nullptr;
  if (refusal) {
    // The operator's edits are dropped: the log says so.
    ZvTracef(ZV_TRACE_INFO, "%s", refusal);
    if (KovAppCore* app = GetAppCore()) app->LogWarningF("%s", refusal);
    return false;
  }
  piece->m_invalidRecord = false;
  piece->m_duplicate = false;
  piece->m_toolStatus->ApplyEdits(edited);
  piece->m_toolStatus->RecheckAfterEdit(piece);
  // The changed reads, as the piece's check lists them (reads and the operator's texts,
  // escaped so that each stays on the one line).
  const QByteArray edits = TracedName(piece->m_toolStatus->GetEditList());
  ZvTracef(ZV_TRACE_INFO, "Edit Piece: slot %d: %s", slotIndex + 1, edits.constData());
  if (KovAppCore* app = GetAppCore()) app->LogF("Piece in slot %d edited: %s", slotIndex + 1, edits.constData());
  return true;
}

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

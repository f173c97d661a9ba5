// Camera triggers and reads: each camera queues one record per trigger (naming the piece
// that was in its slot) and one per read, and pairs them oldest with oldest, checking
// the sequence numbers and the camera's image interval against the trigger interval.
// A paired read is applied to its piece; its tool stop events stop the line.
#include <cmath>

#include "RunScreen.h"
#include "ToolErrorRegistry.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/PrivateProfile.h"
#include "core/TextUtil.h"

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }
constexpr int kReadSequenceLast = 254;  // read sequence numbers run 0 to 254
}  // namespace

void CZentrova::ResetTriggerSequence(int a) {
  if (!ValidCamera(a)) return;
  m_lastTriggerSequence[size_t(a)] = 0;
  m_triggerSequenceStarted[size_t(a)] = false;
}

void CZentrova::ResetCameraQueues() {
  for (auto& q : m_triggerQueues) q.clear();
  for (auto& q : m_readQueues) q.clear();
  m_lastReadSequence.fill(0);
  m_lastTriggerSequence.fill(0);
  m_lastTriggerTick.fill(0);
  m_triggerSequenceStarted.fill(false);
  m_readSequenceStarted.fill(false);
}

void CZentrova::OnCameraTrigger(int a, int tick, int count) {
  if (!ValidCamera(a)) return;
  const CCameraEntry& cam = m_cameras[size_t(a)];
  if (!cam.connected || !cam.inUse) return;
  int& lastSeq = m_lastTriggerSequence[size_t(a)];
  int& lastTick = m_lastTriggerTick[size_t(a)];
  if (!m_readsEnabled || cam.external) {
    if (!m_readsEnabled) ZvTracef(ZV_TRACE_INFO, "Ignoring Cam%d trigger (Reads Disabled)", a + 1);
    else ZvTracef(ZV_TRACE_INFO, "Ignoring Simulated/External Cam%d trigger", a + 1);
    // The count goes on with the controller's, so that the first tracked trigger is
    // checked against it.
    lastSeq = (lastSeq + 1) & 0xFFFF;
    m_triggerSequenceStarted[size_t(a)] = true;
    lastTick = tick;
    return;
  }
  // The first trigger of a sequence is told by its flag, not by a count of 0: a count
  // that wrapped from 65535 to 0 is checked like any other.
  const bool first = !m_triggerSequenceStarted[size_t(a)];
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
  m_triggerSequenceStarted[size_t(a)] = true;
  int interval = tick - lastTick;
  if (tick < lastTick) interval += 65536;
  lastTick = tick;
  const int slot = GetCameraSlot(a);
  CPiece* piece = GetSlotPiece(slot);
  if (!piece) ZvTracef(ZV_TRACE_ERROR, "Cam%d triggered when no piece in slot %d!", a + 1, slot + 1);
  std::deque<CCameraTrigger>& triggers = m_triggerQueues[size_t(a)];
  triggers.push_back({first ? 0 : count, interval, piece ? piece->m_id : 0});
  ZvTracef(ZV_TRACE_ENGINE, "Cam%d Triggered at msecs=%d (seq=%d,dt=%d)", a + 1, tick, count, interval);
  if (m_maxCamTriggerQueue > 0 && int(triggers.size()) >= m_maxCamTriggerQueue) {
    QString text;
    FormatString(text, "Camera %d not responding to triggers. Verify trigger connection and/or reset camera.", a + 1);
    EStop(text, true, 0);
  }
  const QString result = ReconcileCameraRead(a);
  if (!result.isEmpty()) ZvTracef(ZV_TRACE_INFO, "Reconcile Camera Read: %s", ZvTraceText(result).constData());
}

void CZentrova::OnCameraRead(const CCameraRead& read) {
  const int a = read.m_cameraIndex;
  if (m_passiveMode) {
    ZvTracef(ZV_TRACE_ENGINE, "Ignoring Passive Mode Cam%d Read(%3d/%d)", a + 1, read.m_sequenceNumber, read.m_timeValue);
    LogPassiveRead(read);
    return;
  }
  if (!ValidCamera(a)) return;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->FlashCamera(a);
  const CCameraEntry& cam = m_cameras[size_t(a)];
  if (!cam.inUse) {
    ZvTracef(ZV_TRACE_ENGINE, "Ignoring Cam%d read (job has this camera disabled).", a + 1);
    return;
  }
  if (cam.external) {
    // The read brings its own trigger.
    const CPiece* piece = GetSlotPiece(GetCameraSlot(a));
    m_triggerQueues[size_t(a)].push_back({0, 0, piece ? piece->m_id : 0});
  }
  m_readQueues[size_t(a)].push_back(read);
  ZvTracef(ZV_TRACE_ENGINE, "Processing Cam%d read...", a + 1);
  const QString result = ReconcileCameraRead(a);
  ZvTracef(ZV_TRACE_ENGINE, "Cam%d Read(%3d/%d) %s", a + 1, read.m_sequenceNumber, read.m_timeValue, ZvTraceText(result).constData());
}

CPiece* CZentrova::FindPieceById(std::uint64_t id, int firstSlot, int* slotIndex, bool* onZombieList) {
  if (onZombieList) *onZombieList = false;
  if (id == 0) return nullptr;
  for (int i = std::max(firstSlot, 0); i < GetSlotCount(); ++i) {
    CPiece* p = m_slots[size_t(i)]->m_piece;
    if (p && p->m_id == id) {
      if (slotIndex) *slotIndex = i;
      return p;
    }
  }
  for (CPiece* p : m_zombieList) {
    if (p->m_id == id) {
      if (slotIndex) *slotIndex = p->m_slotIndex;
      if (onZombieList) *onZombieList = true;
      return p;
    }
  }
  return nullptr;
}

QString CZentrova::ReconcileCameraRead(int a) {
  if (!ValidCamera(a)) return {};
  std::deque<CCameraRead>& reads = m_readQueues[size_t(a)];
  std::deque<CCameraTrigger>& triggers = m_triggerQueues[size_t(a)];
  if (reads.empty()) return {};
  if (triggers.empty()) {
    // The read came before its trigger: it waits for it.
    const QString result = QStringLiteral("- Beat Trigger! (buffered)");
    if (m_maxCamReadQueue > 0 && int(reads.size()) > m_maxCamReadQueue) {
      QString text;
      FormatString(text, "Camera %d reads occurring with no triggers!", a + 1);
      EStop(text, true, 0);
    }
    return result;
  }
  const CCameraRead read = reads.front();
  reads.pop_front();
  const CCameraTrigger trigger = triggers.front();
  triggers.pop_front();

  // An external reader's reads carry no sequence of their own.
  if (!m_cameras[size_t(a)].external) {
    int& last = m_lastReadSequence[size_t(a)];
    if (m_readSequenceStarted[size_t(a)]) {
      const int expected = last + 1 > kReadSequenceLast ? 0 : last + 1;
      if (read.m_sequenceNumber != expected) {
        last = read.m_sequenceNumber;
        QString text;
        FormatString(text, "Camera Read Sequence of %d does not match expected (%d)", read.m_sequenceNumber, expected);
        EStop(text, true, 0);
        return QString::asprintf("Cam seq of %d does not = previous+1 (%d)", read.m_sequenceNumber, expected);
      }
    }
    last = read.m_sequenceNumber;
    m_readSequenceStarted[size_t(a)] = true;
  }

  // A time value of 0 is no measurement: there is nothing to compare.
  if (read.m_timeValue > 0 && read.m_timeValue < 60000 && trigger.sequenceNumber > 1) {
    const double ratio = double(unsigned(trigger.interval)) / double(unsigned(read.m_timeValue));
    if (std::fabs(ratio - 1.0) > m_camReadVariance) {
      QString text = QString::asprintf("Cam%d read when not triggered!\n Ttrig=%d, Tread=%d, diff=%f", a + 1, trigger.interval,
                                       read.m_timeValue, ratio);
      EStop(text, true, 0);
      return QString::asprintf("- Camera not triggered! (Tcam=%d, Tio=%d, ratio=%f)", read.m_timeValue, trigger.interval,
                               ratio);
    }
  }

  if (trigger.pieceId == 0) return QString::asprintf("Cam%d read corresponds to trigger on NULL piece => discarding.", a + 1);

  const int camSlot = GetCameraSlot(a);
  int foundSlot = -1;
  bool fromZombies = false;
  CPiece* piece = FindPieceById(trigger.pieceId, camSlot, &foundSlot, &fromZombies);
  if (!piece) {
    ZvTracef(ZV_TRACE_ERROR, "Camera Read's Piece not found! TargetSlot=%d", camSlot + 1);
    return QStringLiteral("piece not found");
  }
  if (fromZombies) {
    int pos = 0;
    for (auto it = m_zombieList.begin(); it != m_zombieList.end(); ++it, ++pos) {
      if (*it != piece) continue;
      // Positions count from the oldest piece of the list.
      ZvTracef(ZV_TRACE_ENGINE2, ">Piece with tag=%d removed from zombie list at pos %d", piece->m_tag,
               int(m_zombieList.size()) - 1 - pos);
      m_zombieList.erase(it);
      break;
    }
    if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
  }
  if (piece->m_cameraRead[size_t(a)]) {
    ZvTracef(ZV_TRACE_ERROR, "Cam%d read twice on same piece in slot(%d)\n", a + 1, camSlot + 1);
    QString text;
    FormatString(text, "Camera %d read same piece multiple times!", a + 1);
    EStop(text, false, 0);
    // A piece taken off the zombie list goes back there.
    if (fromZombies) PutOnZombieList(piece);
    return text;
  }
  QString result = QString::asprintf("assigned to piece in slot %d", foundSlot + 1);
  piece->m_cameraRead[size_t(a)] = true;
  // The read's marker goes to the piece before the read is applied: applying it asks for
  // the piece's record, by the next sequential index when the piece carries a marker.
  if (m_sequentialRecordMode && read.m_marker) piece->m_marker = read.m_marker;
  CPiece* next = foundSlot + 1 < GetSlotCount() && foundSlot >= 0 ? m_slots[size_t(foundSlot + 1)]->m_piece : nullptr;
  result += ApplyCameraRead(piece, a, next, &read, camSlot);
  if (m_selIns.enabled && a == m_selIns.cameraIndex) SendSelectiveInsert(piece);
  bool incomplete = piece->GetIncompleteText(piece->m_slotIndex);
  if (piece->m_printersPending != 0 && piece->m_toolStatus->KeyHasResult()) {
    for (int j = 0; j < kMaxDevices; ++j) {
      const quint32 bit = 1u << j;
      if (!(piece->m_printersPending & bit)) continue;
      ZvTracef(ZV_TRACE_PRINTER, "Printer%d printing pending Piece (tag=%d) at (slot %d).", j + 1, piece->m_tag, foundSlot + 1);
      piece->m_printersPending &= ~bit;
      if (piece->IsBad(-1)) SendBlankToPrinter(piece, j);
      else SendRecordToPrinter(piece, j);
      incomplete = true;
    }
  }
  bool deleted = false;
  if (piece->m_logPending && !incomplete) {
    ZvTracef(ZV_TRACE_ENGINE2, "Logging pending Limbo piece (tag=%d)...", piece->m_tag);
    LogPiece(piece, piece->m_slotIndex);
  }
  if (fromZombies) {
    if (incomplete) {
      PutOnZombieList(piece);
    } else {
      delete piece;
      deleted = true;
    }
  }
  (void)deleted;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Redraw(false);
  return result;
}

QString CZentrova::ApplyCameraRead(CPiece* piece, int, CPiece* nextPiece, const CCameraRead* read, int) {
  if (!piece) return {};
  CToolStatus& status = *piece->m_toolStatus;
  if (read) status.AddCameraRead(piece, nextPiece, *read);
  else status.CheckPiece(piece);
  QString text;
  if (!status.HasStopEvents(&text)) return {};
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Redraw(true);
  if (m_stopEvents) {
    status.MoveStopEvents(m_stopEvents->toolEvents);
    ZvTracef(ZV_TRACE_INFO, "<*><*><*><*><*><*> Multiple reads adding errors to Estop Dialog!!! <*><*><*><*><*><*>");
  } else {
    m_stopEvents = std::make_unique<CEStopEvents>();
    m_stopEvents->kind = CEStopEvents::kToolStops;
    status.MoveStopEvents(m_stopEvents->toolEvents);
    EStop(text, false, 0);
  }
  return text;
}

void CZentrova::LogPassiveRead(const CCameraRead& read) {
  CPiece piece;
  for (int a = 0; a < kMaxCameras; ++a)
    if (m_cameras[size_t(a)].inUse) piece.m_cameraRead[size_t(a)] = true;
  for (int i = 0; i < read.m_toolReads.size(); ++i) {
    piece.m_toolStatus->AddSingleRead(&piece, read, i, nullptr);
    LogPiece(&piece, read.m_cameraIndex);
    piece.m_logged = false;
  }
}

void CZentrova::TriggerCameraManually(int a) {
  if (a < 0 || a >= kMaxCameras) return;
  const int id = m_cameras[size_t(a)].triggerId;
  CPrivateProfile io(m_ioSetupPath, false);
  int controller = -1;
  int output = 0;
  bool found = false;
  for (int n = 1;; ++n) {
    io.SetSection(QString::asprintf("Encoder Sensor %d", n));
    if (!io.SectionExists()) break;
    if (io.GetInt(QStringLiteral("id"), 0) == id) {
      controller = io.GetInt(QStringLiteral("controller"), 1) - 1;
      output = io.GetInt(QStringLiteral("output"), 0);
      found = true;
      break;
    }
  }
  for (int n = 1; !found; ++n) {
    io.SetSection(QString::asprintf("IO Command %d", n));
    if (!io.SectionExists()) break;
    if (io.GetInt(QStringLiteral("id"), 0) == id) {
      controller = io.GetInt(QStringLiteral("controller"), 1) - 1;
      output = io.GetInt(QStringLiteral("output"), 1);
      found = true;
    }
  }
  if (!found) {
    ZvTracef(ZV_TRACE_ERROR, "Unable to locate output definition (id=%d) for Camera %d", id, a + 1);
    return;
  }
  if (controller < 0 || controller >= kMaxDevices || !m_controllers[size_t(controller)]) return;
  m_controllers[size_t(controller)]->PulseOutput(output, 1, 10, 3);
  ZvTracef(ZV_TRACE_INFO, "Manually triggering camera %d on controller %d, output %d", a + 1, controller, output);
}

// One cycle step per sensor event: every slot reacts to the sensor id in each role that
// names it (shift, divert, print, verify printed, verify diverted, done, remove). A piece
// is owned by exactly one place at a time: a slot, the jam list or the zombie list; it
// is taken out of one before it is put into another or deleted.
#include <limits>

#include "RunScreen.h"
#include "TavrinPrinter.h"
#include "ToolErrorRegistry.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }
}  // namespace

CPiece* CZentrova::TakeSlotPiece(int i) {
  CSlot* slot = GetSlot(i);
  if (!slot) return nullptr;
  CPiece* piece = slot->m_piece;
  slot->m_piece = nullptr;
  return piece;
}

void CZentrova::RemoveAndLog(CPiece* piece, const QString& removeText, int slotIndex) {
  piece->m_removed = true;
  piece->m_removeText = removeText;
  LogPiece(piece, slotIndex);
}

void CZentrova::ProcessSensorEvent(int sensorId, int) {
  ++m_sensorEventCount;
  // From the last slot to the first, so that a piece moved on in this step is not seen
  // again by the slot it moved into.
  for (int i = GetSlotCount() - 1; i >= 0; --i) {
    CSlot* slot = m_slots[size_t(i)];
    CPiece* piece = slot->m_piece;
    if (sensorId == slot->m_shiftSensor) ShiftRole(i, piece);
    const QString name = GetPieceName(piece);
    if (sensorId == slot->m_divertSensor) DivertRole(i, piece);
    if (sensorId == slot->m_printSensor) PrintRole(i, piece);
    if (sensorId == slot->m_verifyPrintedSensor && piece && piece->m_printersSent != 0) {
      ZvTracef(ZV_TRACE_ERROR, "Piece \"%s\" (tag=%d) at slot %d did not print!", TracedName(name).constData(), piece->m_tag,
               i + 1);
      QString text;
      FormatString(text, "Piece \"%s\" at %s (slot %d) did not print!", QuotedName(name), slot->m_name, i + 1);
      EStop(text, false, 0);
    }
    if (sensorId == slot->m_verifyDivertedSensor && piece && piece->m_diverted) {
      QString text;
      FormatString(text, "Piece \"%s\" in slot %d did not divert!", QuotedName(name), i + 1);
      EStop(text, false, 0);
    }
    if (sensorId == slot->m_doneSensor && piece) {
      // A piece logged already (at a diverter) that owes no read or acknowledgement has
      // nothing to wait for: marked log-pending it would become a zombie at the remove
      // sensor, kept (with no zombie timeout) until the next clear.
      const bool incomplete = piece->GetIncompleteText(i);
      if (!piece->m_logged || incomplete) {
        piece->m_logPending = true;
        if (!incomplete) LogPiece(piece, i);
        else ZvTracef(ZV_TRACE_ENGINE2, "Log pending on limbo piece %s (tag=%d)", TracedName(name).constData(), piece->m_tag);
      }
    }
    if (sensorId == slot->m_removeSensor && piece) RemoveRole(i, piece);
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Redraw(false);
}

void CZentrova::ShiftRole(int i, CPiece*& piece) {
  CSlot* slot = m_slots[size_t(i)];
  CSlot* next = i + 1 < GetSlotCount() ? m_slots[size_t(i + 1)] : nullptr;
  if (piece) {
    // The piece is still here when the next one arrives: it jammed or was taken off.
    CPiece* p = TakeSlotPiece(i);
    bool jammed = false;
    if (!p->m_diverted) {
      if ((slot->m_detectJams || (next && next->m_jammed)) && !m_jamRecoveryInProgress && !m_estopActive) {
        slot->m_jammed = true;
        AddToJamList(p, i);  // false only when already listed: listed either way
        jammed = true;
        if (!m_stopEvents) {
          m_stopEvents = std::make_unique<CEStopEvents>();
          m_stopEvents->kind = CEStopEvents::kJam;
          QString text;
          FormatString(text, "Piece Jam detected at %s (slot %d)", slot->m_name, i + 1);
          ZvTracef(ZV_TRACE_JAM, "%s", U8(text).constData());
          EStop(text, false, 0);
        }
      } else if (!p->m_logged) {
        ZvTracef(ZV_TRACE_INFO, "Piece \"%s\" at %s (slot %d) was jammed/removed", TracedName(GetPieceName(p)).constData(),
                 U8(slot->m_name).constData(), i + 1);
        RemoveAndLog(p, QStringLiteral("Removed or Jammed"), i);
      }
    }
    if (p->m_printersSent != 0) {
      // The printers that were sent this piece are the ones that must drop their queue.
      const QString pieceName = GetPieceName(p);
      QString text;
      if (pieceName.isEmpty())
        FormatString(text, "Piece at %s (slot %d) already buffered to print was removed!\nPrinter will be purged.",
                     slot->m_name, i + 1);
      else
        FormatString(text,
                     "Piece \"%s\" at %s (slot %d) was removed after buffered for printing.\nPrinter will be purged.",
                     QuotedName(pieceName), slot->m_name, i + 1);
      EStop(text, false, p->m_printersSent);
    }
    if (!jammed) delete p;
    piece = nullptr;
  }
  if (i > 0) {
    CPiece* q = TakeSlotPiece(i - 1);
    if (q && slot->m_jammed) {
      AddToJamList(q, i - 1);
      q = nullptr;
    } else if (!q && m_jamRecoveryInProgress && m_slots[size_t(i - 1)]->m_jammed) {
      // Jammed pieces go back on the line where they left it: into the slot after the
      // jammed one, which the jam keeps empty. A gap anywhere else on the line is no
      // place for them (their records would reach the wrong printer or diverter).
      q = TakeFromJamList();
      if (q) q->m_jamRecovered = true;
    }
    slot->m_piece = q;
    piece = q;
    if (q) {
      q->m_slotIndex = i;
      q->m_placeholder = false;
    } else if (slot->m_detectPhantoms) {
      QString text;
      FormatString(text, "Phantom piece at %s (slot %d)!", slot->m_name, i + 1);
      EStop(text, false, 0);
    }
    return;
  }
  // A new piece enters slot 1.
  CheckLineReady();
  auto* created = new CPiece;
  created->m_tag = ++m_tagCounter;
  created->m_slotIndex = 0;
  slot->m_piece = created;
  piece = created;
  const double elapsed = m_pieceStopwatch->GetElapsedSeconds();
  m_pieceStopwatch->Start();
  const int rate = PiecesPerHour(elapsed);
  ZvTracef(ZV_TRACE_INFO, "---------------------------- New Piece inserted in slot 1 (%d pph)", rate);
  if (m_pingPeriod != 0) m_pingTimer.start(m_pingPeriod);
  if (m_autoPrintMode == 1 && !m_estopActive) {
    for (int j = 0; j < kMaxDevices; ++j) {
      CTavrinPrinter* printer = GetPrinter(j);
      if (printer && printer->IsEnabled() && printer->IsConnected() && printer->GetPrintStatus() != 1)
        SendPrintCommand(j);
    }
  }
}

void CZentrova::DivertRole(int i, CPiece*& piece) {
  const CSlot* slot = m_slots[size_t(i)];
  const QString name = GetPieceName(piece);
  for (int d = 0; d < kMaxDevices; ++d) {
    CDiverter* diverter = m_diverters[size_t(d)].get();
    if (!diverter || diverter->m_id != slot->m_diverterId || !diverter->m_enabled) continue;
    bool incomplete = false;
    // An empty slot is diverted too: whatever is there is a phantom.
    const bool divert = piece ? piece->IsBad(i, &incomplete) : true;
    diverter->Activate(divert);
    if (divert) {
      if (piece) {
        piece->m_diverted = true;
        piece->m_removed = true;
        piece->m_removeText = QString::asprintf("Diverter %d Removed", d + 1);
      }
      ZvTracef(ZV_TRACE_INFO, "Diverter %d diverting piece %s in slot %d.", d + 1, TracedName(name).constData(), i + 1);
      LogPiece(piece, i);
    }
    if (piece && incomplete) {
      QString text;
      FormatString(text, "Unread and/or Unprinted piece \"%s\" reached diverter %d!", QuotedName(name), d + 1);
      if (diverter->m_estopOnLimbo) {
        EStop(text, false, 0);
      } else {
        text += QString::asprintf("(Div %d: EStop Limbos = false)", d + 1);
        ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
      }
    }
  }
}

void CZentrova::PrintRole(int i, CPiece*& piece) {
  const CSlot* slot = m_slots[size_t(i)];
  for (int j = 0; j < kMaxDevices; ++j) {
    CTavrinPrinter* printer = GetPrinter(j);
    if (!printer || !printer->IsEnabled() || printer->GetId() != slot->m_printerId) continue;
    const QString name = GetPieceName(piece);
    const quint32 bit = 1u << j;
    bool dropPiece = false;
    if (printer->GetPrintStatus() == 1) {
      if (piece) {
        if (piece->m_toolStatus->KeyHasResult()) {
          ZvTracef(ZV_TRACE_PRINTER, "Piece \"%s\" at %s (slot %d) will be sent to printer %d.", TracedName(name).constData(),
                   U8(slot->m_name).constData(), i + 1, j + 1);
          if (piece->IsBad(i)) {
            // A piece this printer does not print cannot be logged good, even when what
            // keeps it from being printed here passes before it is logged (an earlier
            // printer's acknowledgement still to come): it lacks this printer's print.
            if (!piece->IsBad(-1)) piece->m_unableToPrint = true;
            SendBlankToPrinter(piece, j);
          } else {
            SendRecordToPrinter(piece, j);
          }
        } else if (m_allowPrintPends) {
          piece->m_printersPending |= bit;
          ZvTracef(ZV_TRACE_PRINTER, "Piece \"%s\" at %s (slot %d) marked printer%d-pending.", TracedName(name).constData(),
                   U8(slot->m_name).constData(), i + 1, j + 1);
        } else {
          QString text;
          FormatString(text, "No Data-File or unread piece \"%s\" reached printer %d!", QuotedName(name), j + 1);
          EStop(text, false, 0);
          piece->m_unableToPrint = true;
          dropPiece = true;
        }
      } else if (!slot->m_detectPhantoms) {
        SendBlankToPrinter(nullptr, j);
      }
    } else {
      QString text;
      FormatString(text, "Printer %d not in Print Mode!", j + 1);
      EStop(text, false, 0);
      dropPiece = piece != nullptr;
    }
    if (dropPiece) {
      // The piece cannot be printed: it is logged as unprinted and taken off the line.
      CPiece* p = TakeSlotPiece(i);
      p->m_printersSent |= bit;
      LogPiece(p, i);
      delete p;
      piece = nullptr;
    }
  }
}

void CZentrova::RemoveRole(int i, CPiece*& piece) {
  CPiece* p = TakeSlotPiece(i);
  piece = nullptr;
  if (p->m_logPending) {
    // Its work is not complete: late reads and acknowledgements still find it there.
    PutOnZombieList(p);
    return;
  }
  ZvTracef(ZV_TRACE_ENGINE2, "Piece %s deleted", TracedName(GetPieceName(p)).constData());
  delete p;
}

int CZentrova::PiecesPerHour(double elapsedSeconds) {
  // Pieces that follow each other within microseconds (a flood of events) would give a
  // rate beyond an int; it is held at the largest one.
  const double perHour = elapsedSeconds > 0 ? 3600.0 / elapsedSeconds : 0;
  return perHour >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(perHour);
}

bool CZentrova::CheckLineReady() {
  QString text;
  for (int a = 0; a < kMaxCameras; ++a) {
    const CCameraEntry& cam = m_cameras[size_t(a)];
    if (!cam.inUse || cam.connected) continue;
    if (text.isEmpty()) text = QStringLiteral("One or more cameras not online/connected: ");
    text += QString::asprintf("Cam%d,", a + 1);
  }
  while (text.startsWith(QLatin1Char(','))) text.remove(0, 1);
  while (text.endsWith(QLatin1Char(','))) text.chop(1);
  for (int j = 0; j < kMaxDevices; ++j) {
    CTavrinPrinter* printer = GetPrinter(j);
    if (printer && printer->IsEnabled() && !printer->IsConnected())
      text += QString::asprintf("\nPrinter %d not online/connected!", j + 1);
  }
  // A rule that compares a read with a field of the piece's record can never pass
  // without a data file: every piece would wait for its record and fail unseen.
  if (CToolErrorRegistry::Get().HasDataRecordRule() && !IsDataFilePresent())
    text += QStringLiteral("\nOne or more rules requires a Datafile, which is not present!");
  if (text.isEmpty()) return true;
  while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
  EStop(text, false, 0);
  return false;
}

// Clearing selected pieces and the jam list with its recovery. The whole-line clear is
// ClearAll (Zentrova.cpp).
#include <algorithm>

#include "RunScreen.h"
#include "TavrinPrinter.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"

void CZentrova::ClearSelected(int count, const int* rows) {
  if (count <= 0 || !rows) return;
  quint32 printersToStop = 0;
  int zombiesTaken = 0;
  const int slotCount = GetSlotCount();
  for (int k = 0; k < count; ++k) {
    const int row = rows[k];
    CPiece* piece = nullptr;
    int slot = -1;
    if (row < 0) continue;
    if (row < slotCount) {
      piece = TakeSlotPiece(row);
      slot = row;
    } else if (m_showZombies) {
      // Rows after the slots show the zombie list in its order; each zombie taken
      // shifts the ones behind it up by one row.
      const int index = row - slotCount - zombiesTaken;
      if (index < int(m_zombieList.size())) {
        auto it = std::next(m_zombieList.begin(), index);
        piece = *it;
        m_zombieList.erase(it);
        ++zombiesTaken;
        slot = piece->m_slotIndex;
      }
    }
    if (!piece) continue;
    printersToStop |= piece->m_printersSent;
    ZvTracef(ZV_TRACE_INFO, "User Manually Deleted Piece \"%s\"", TracedName(GetPieceName(piece)).constData());
    if (!piece->m_diverted) RemoveAndLog(piece, QStringLiteral("Software Clear-Selected"), slot);
    delete piece;
  }
  for (int j = 0; j < kMaxDevices; ++j)
    if (printersToStop & (1u << j)) StopPrinter(j);
  IZentrovaRunScreen* screen = ZvRunScreen::Get();
  if (zombiesTaken > 0 && screen) screen->UpdateRowCount();
  if ((screen = ZvRunScreen::Get())) screen->Redraw(false);
}

bool CZentrova::AddToJamList(CPiece* piece, int slotIndex) {
  if (!piece) return false;
  for (const CPiece* listed : m_jamList)
    if (listed->m_id == piece->m_id) return false;
  piece->m_slotIndex = slotIndex;
  m_jamList.push_front(piece);
  ZvTracef(ZV_TRACE_JAM, "piece %s added to Jam List (%d) id=%llu", TracedName(GetPieceName(piece)).constData(),
           int(m_jamList.size()), static_cast<unsigned long long>(piece->m_id));
  if (m_jamRecoveryDialog) m_jamRecoveryDialog->SetPieceCount(int(m_jamList.size()));
  return true;
}

CPiece* CZentrova::TakeFromJamList() {
  if (m_jamList.empty()) return nullptr;
  CPiece* piece = m_jamList.back();  // the one that jammed first
  m_jamList.pop_back();
  if (m_jamRecoveryDialog) m_jamRecoveryDialog->SetPieceCount(int(m_jamList.size()));
  return piece;
}

void CZentrova::ResumeAfterJam() {
  m_jamRecoveryInProgress = true;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Invalidate();
  int first = -1;
  for (int i = 0; i < GetSlotCount() && first == -1; ++i)
    if (m_slots[size_t(i)]->m_jammed) first = i;
  if (first != -1) {
    // The first printer at or after the jam restarts, sending again what it still owes;
    // the E-stop outputs stay on until the recovery ends.
    for (int s = first; s < GetSlotCount(); ++s) {
      const int id = m_slots[size_t(s)]->m_printerId;
      if (id == 0) continue;
      for (int j = 0; j < kMaxDevices; ++j) {
        CTavrinPrinter* printer = GetPrinter(j);
        if (printer && printer->IsEnabled() && printer->GetId() == id) {
          StopPrinter(j);
          return;
        }
      }
    }
  }
  SetEStopOutputs(false);
}

void CZentrova::DeleteJamListPieces(int count, const int* positions) {
  if (count > 0 && positions) {
    int deleted = 0;
    for (int k = 0; k < count; ++k) {
      const int position = positions[k] - deleted;
      if (position < 0 || position >= int(m_jamList.size())) continue;
      auto it = std::next(m_jamList.begin(), position);
      CPiece* piece = *it;
      m_jamList.erase(it);
      ++deleted;
      ZvTracef(ZV_TRACE_INFO, "User Manually Deleted Piece \"%s\"", TracedName(GetPieceName(piece)).constData());
      if (!piece->m_diverted) RemoveAndLog(piece, QStringLiteral("Software Clear-Selected"), piece->m_slotIndex);
      delete piece;
    }
  }
  if (m_jamRecoveryDialog) m_jamRecoveryDialog->SetPieceCount(int(m_jamList.size()));
}

void CZentrova::EndJamRecovery() {
  // The jam list is emptied before its pieces are logged and deleted, so nothing can
  // find a piece that is on its way out.
  std::list<CPiece*> jammed;
  jammed.swap(m_jamList);
  while (!jammed.empty()) {
    CPiece* piece = jammed.back();
    jammed.pop_back();
    RemoveAndLog(piece, QStringLiteral("Jammed"), piece->m_slotIndex);
    delete piece;
  }
  for (CSlot* slot : m_slots) slot->m_jammed = false;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Invalidate();
  m_jamRecoveryInProgress = false;
  SetEStopOutputs(false);
}

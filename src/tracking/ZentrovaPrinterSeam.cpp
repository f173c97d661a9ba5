// The printer and zombie work that the piece cycle, the E-stop purge and the clears
// call, in the form this engine can give it without the printer protocol: the zombie
// list and its time-out in full; the stopped-by-program flag of a stopped printer. The
// printer messages themselves (records, blanks, print and stop commands) belong to the
// printer protocol; until it exists these calls send nothing and say so in the trace.
#include "RunScreen.h"
#include "TavrinPrinter.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

CTavrinPrinter* CZentrova::GetPrinter(int index) const {
  return index >= 0 && index < kMaxDevices ? m_printers[size_t(index)].get() : nullptr;
}

void CZentrova::SendRecordToPrinter(CPiece* piece, int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: record of tag %d not sent (no printer protocol)", printerIndex + 1,
           piece ? piece->m_tag : -1);
}

void CZentrova::SendBlankToPrinter(CPiece* piece, int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: blank of tag %d not sent (no printer protocol)", printerIndex + 1,
           piece ? piece->m_tag : -1);
}

void CZentrova::StopPrinter(int printerIndex) {
  CTavrinPrinter* printer = GetPrinter(printerIndex);
  if (!printer || !printer->IsEnabled()) return;
  printer->m_stoppedByProgram = true;
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: stop command not sent (no printer protocol)", printerIndex + 1);
}

void CZentrova::StopPrintingPrinters() {
  for (int j = 0; j < kMaxDevices; ++j) {
    CTavrinPrinter* printer = GetPrinter(j);
    if (!printer || !printer->IsEnabled()) continue;
    if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RedrawPrinter(printer->GetId());
    // A printing printer drops its queue; its report that it stopped starts it again.
    if (printer->GetPrintStatus() == 1) StopPrinter(j);
  }
}

void CZentrova::SendPrintCommand(int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: print command not sent (no printer protocol)", printerIndex + 1);
}

void CZentrova::PutOnZombieList(CPiece* piece) {
  if (!piece) return;
  m_zombieList.push_front(piece);
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
  if (m_zombieTimeout != 0) m_zombieTimer.start(m_zombieTimeout);
  ZvTracef(ZV_TRACE_ENGINE2, ">Piece with tag=%d put on zombie list!", piece->m_tag);
}

void CZentrova::OnZombieTimeout() {
  m_zombieTimer.stop();
  if (!m_zombieList.empty())
    ZvTracef(ZV_TRACE_ENGINE2, "Zombie Timeout after %d secs: clearing %d piece(s) on zombie list.", m_zombieTimeout,
             int(m_zombieList.size()));
  QString unprintedName;
  quint32 unprintedPrinters = 0;
  bool noted = false;
  while (!m_zombieList.empty()) {
    CPiece* piece = m_zombieList.front();
    m_zombieList.pop_front();
    if (piece->m_printersSent != 0) {
      noted = true;
      unprintedName = GetPieceName(piece);
      unprintedPrinters = piece->m_printersSent;
    }
    delete piece;
  }
  if (noted) {
    QString text;
    FormatString(text, "Printer did not print piece %s", unprintedName);
    EStop(text, false, unprintedPrinters);
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
}

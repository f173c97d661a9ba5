// The printer work that the piece cycle, the E-stop purge and the clears call. What the
// engine can do without the printer protocol is done here: the checks that need no
// printer message and the stopped-by-program flag. Sending records, blanks and the
// print and stop commands is the printer protocol's; until it exists these calls send
// nothing and say so in the trace.
#include "TavrinPrinter.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"

void CZentrova::SendRecordToPrinter(CPiece* piece, int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: record of tag %d not sent (no printer protocol)", printerIndex + 1,
           piece ? piece->m_tag : -1);
}

void CZentrova::SendBlankToPrinter(CPiece* piece, int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: blank of tag %d not sent (no printer protocol)", printerIndex + 1,
           piece ? piece->m_tag : -1);
}

void CZentrova::StopPrinter(int printerIndex) {
  CTavrinPrinter* printer = PrinterAt(printerIndex);
  if (!printer || !printer->IsEnabled()) return;
  printer->m_stoppedByProgram = true;
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: stop command not sent (no printer protocol)", printerIndex + 1);
}

void CZentrova::SendPrintCommand(int printerIndex) {
  ZvTracef(ZV_TRACE_PRINTER, "Printer %d: print command not sent (no printer protocol)", printerIndex + 1);
}

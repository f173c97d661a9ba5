// Printing and zombies: what the engine sends each printer for a piece at its print
// slot, how the printers' acknowledgements find their pieces, the printers' status and
// error reports, the stop-and-restart that purges a printer, and the zombie list of
// pieces that left the slots before their work was done.
#include "PrintJournal.h"
#include "RunScreen.h"
#include "Zentrova.h"
#include "core/DebugTrace.h"
#include "core/TextUtil.h"

namespace {
QByteArray U8(const QString& s) { return s.toUtf8(); }

void RedrawScreen() {
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->Redraw(false);
}
}  // namespace

CTavrinPrinter* CZentrova::GetPrinter(int index) const {
  return index >= 0 && index < CIoSetup::kMaxPrinters ? m_printers[size_t(index)].get() : nullptr;
}

CTavrinPrinter* CZentrova::FindPrinter(int id) const {
  for (const auto& p : m_printers)
    if (p && p->GetId() == id) return p.get();
  return nullptr;
}

// --- Sending -------------------------------------------------------------------------------

void CZentrova::SendRecordToPrinter(CPiece* piece, int j) {
  QString text;
  // Whatever keeps the piece's record off the printer leaves the piece unprinted: it is
  // marked so and never logged as good.
  const auto fail = [&](const QString& estopText) {
    if (piece) piece->m_unableToPrint = true;
    EStop(estopText, false, 0);
  };
  if (!IsDataFilePresent()) {
    ZvTracef(ZV_TRACE_ERROR, "CANNOT SEND RECORD TO PRINTER - NO DATA-FILE LOADED");
    fail(QStringLiteral("No Data-File is loaded for the printer!"));
    return;
  }
  CTavrinPrinter* printer = GetPrinter(j);
  if (!printer || !printer->IsEnabled()) {
    ZvTracef(ZV_TRACE_ERROR, "CANNOT SEND RECORD TO PRINTER - PRINTER IS DISABLED");
    fail(QStringLiteral("Trying to send data to a disabled printer!"));
    return;
  }
  if (!printer->IsConnected()) {
    ZvTracef(ZV_TRACE_ERROR, "CANNOT SEND RECORD TO PRINTER %d - PRINTER IS NOT CONNECTED!", j + 1);
    FormatString(text, "Printer %d is not connected", j + 1);
    fail(text);
    return;
  }
  if (!piece) {
    if (printer->SendBlank(-1)) {
      ZvTracef(ZV_TRACE_ENGINE2, "BLANK SENT TO PRINTER %d FOR PHANTOM PIECE!", j + 1);
    } else {
      FormatString(text, "Sending a blank to printer %d failed!", j + 1);
      fail(text);
    }
    RedrawScreen();
    return;
  }
  const QString name = GetPieceName(piece);
  const quint32 bit = 1u << j;
  const auto noRecord = [&] {
    FormatString(text, "Piece %s at printer %d has no record to print!", QuotedName(name), j + 1);
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
    fail(text);
  };
  const auto sendFailed = [&] {
    FormatString(text, "Sending piece %s to printer %d failed: it will not be printed!", QuotedName(name), j + 1);
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
    fail(text);
  };
  if (printer->GetRecordMode() == 0) {
    const DataRecord* record = piece->m_dataRecord.get();
    if (!record || record->index == -1 || record->fields.isEmpty()) {
      noRecord();
    } else if (!NoteRecordSent(piece) || !HandOverRecord(piece, j)) {
      // Kept off the printer by the journal, which has stopped the line.
    } else if (!printer->SendRecordData(record->fields, piece->m_tag)) {
      sendFailed();
    } else {
      piece->m_printersSent |= bit;
      piece->m_printersBlank &= ~bit;
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RedrawPrinter(printer->GetId());
      ZvTracef(ZV_TRACE_ENGINE2, "PIECE %s DATA SENT TO PRINTER %d (tag=%d)\n", TracedName(piece->GetKeyText()).constData(),
               j + 1, piece->m_tag);
    }
  } else {
    const QString& key = piece->m_recordKey;
    if (key.isEmpty()) {
      noRecord();
    } else if (key.size() > PrinterMsg::kMaxKeyChars) {
      // A cut key would print another record's key: the piece is not printed instead.
      FormatString(text, "Record key of piece %s has %d characters, more than printer %d takes (%d)!", QuotedName(name),
                   int(key.size()), j + 1, PrinterMsg::kMaxKeyChars);
      ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
      fail(text);
    } else if (!NoteRecordSent(piece) || !HandOverRecord(piece, j)) {
      // Kept off the printer by the journal, which has stopped the line.
    } else if (!printer->SendRecordKey(piece->m_tag, key)) {
      sendFailed();
    } else {
      piece->m_printersSent |= bit;
      piece->m_printersBlank &= ~bit;
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RedrawPrinter(printer->GetId());
      ZvTracef(ZV_TRACE_ENGINE2, "PIECE/KEY=%s KEY SENT TO PRINTER %d (tag=%d)\n", TracedName(key).constData(), j + 1,
               piece->m_tag);
    }
  }
  RedrawScreen();
}

bool CZentrova::NoteRecordSent(CPiece* piece) {
  const DataRecord* record = piece->m_dataRecord.get();
  if (!m_printJournal || !record || record->index < 0 || piece->m_journalIndex == record->index) return true;
  // A record that cannot be noted is not sent: after a stop of the program nothing would
  // tell that it may be on paper. (A piece whose record changed after it was sent keeps
  // the note of the first one open: that record may be on paper too.)
  CloseUnsentNote(piece);
  if (!m_printJournal->NoteRecord(record->index)) {
    ZvTracef(ZV_TRACE_ERROR, "Piece %s: record %d not sent to the printers: the print journal cannot be written.",
             TracedName(GetPieceName(piece)).constData(), record->index);
    piece->m_journalFault = CPiece::kNoteNotWritten;
    OnFileWriteFailed(m_printJournal->GetPath(), CPrintJournal::kWhat, m_printJournal->GetErrorText());
    return false;
  }
  piece->m_journalIndex = record->index;
  piece->m_journalMark = m_printJournal->GetLastMark();
  piece->m_journalHanded = false;
  if (!m_printJournal->HasUnwrittenLines() && !m_journalSyncFailed) ClearFileFault(m_printJournal->GetPath());
  return true;
}

bool CZentrova::HandOverRecord(CPiece* piece, int j) {
  const DataRecord* record = piece->m_dataRecord.get();
  if (!m_printJournal || !record || record->index < 0 || piece->m_journalIndex != record->index) return true;
  // The record goes to the printer now, whether its note is on the disk yet or not. A
  // printer puts what it gets on the next piece that passes it, so a record that waited
  // for its note would have to go before its piece passes the printer, and nothing tells
  // the engine in time when that is: between the print sensor and the shift that takes
  // the piece out of the print slot it hears nothing about the piece that is sure to come
  // first, and it hears of the shift only once the piece has left (a record sent then
  // would go on the piece behind). Nor can a deadline computed from the cycles gone by
  // hold: the line may run faster from one cycle to the next by any factor, and then no
  // wait is short enough. So a good piece is never failed for its note: the note is
  // written as soon as the piece has its record, and synced while the piece travels to
  // its printer (NoteRecordAhead); a print made before it is on the disk is counted, in
  // the trace and in the health list (only a power cut in that moment could print that
  // record again).
  if (!piece->m_journalHanded) {
    if (!m_printJournal->NoteHandedOver(piece->m_journalIndex)) {
      ZvTracef(ZV_TRACE_ERROR, "Piece %s: record %d not sent to printer %d: the print journal cannot be written.",
               TracedName(GetPieceName(piece)).constData(), piece->m_journalIndex, j + 1);
      piece->m_journalFault = CPiece::kNoteNotWritten;
      OnFileWriteFailed(m_printJournal->GetPath(), CPrintJournal::kWhat, m_printJournal->GetErrorText());
      return false;
    }
    piece->m_journalHanded = true;
  }
  CountPrintBeforeNoteDurable(piece, j);
  return true;
}

void CZentrova::CountPrintBeforeNoteDurable(CPiece* piece, int j) {
  if (!m_printJournal || m_printJournal->IsDurable(piece->m_journalMark)) return;
  ++m_printsBeforeNoteDurable;
  piece->m_printedBeforeNoteDurable = true;
  ZvTracef(ZV_TRACE_PRINTER,
           "Piece \"%s\" (tag=%d): record %d goes to printer %d before its print journal note is on the disk (%lld "
           "such prints so far).",
           TracedName(GetPieceName(piece)).constData(), piece->m_tag, piece->m_journalIndex, j + 1,
           m_printsBeforeNoteDurable);
}

void CZentrova::NoteRecordAhead(CPiece* piece) {
  const DataRecord* record = piece ? piece->m_dataRecord.get() : nullptr;
  if (!m_printJournal || !record || record->index < 0 || piece->m_journalIndex == record->index) return;
  // A line without a printer sends no record: nothing to note.
  bool prints = false;
  for (const auto& p : m_printers) prints = prints || (p && p->IsEnabled());
  if (!prints) return;
  // The sync of the note (milliseconds on a disk) runs while the piece travels from the
  // camera to its printer, so that the record need not wait for it there. A note whose
  // record never reaches a printer is closed as such (a restarted program prints the
  // record when its key comes again); after a power cut every open note counts as in
  // flight, and such a record is taken as a duplicate.
  CloseUnsentNote(piece);
  if (!m_printJournal->NoteRecord(record->index)) {
    // Noted when the record is sent instead, which stops the line if it still cannot be.
    ZvTracef(ZV_TRACE_ERROR, "Piece %s: record %d not noted ahead in the print journal: %s",
             TracedName(GetPieceName(piece)).constData(), record->index, U8(m_printJournal->GetErrorText()).constData());
    return;
  }
  piece->m_journalIndex = record->index;
  piece->m_journalMark = m_printJournal->GetLastMark();
  piece->m_journalHanded = false;
  if (!m_printJournal->HasUnwrittenLines() && !m_journalSyncFailed) ClearFileFault(m_printJournal->GetPath());
}

void CZentrova::CloseUnsentNote(CPiece* piece) {
  if (piece && !piece->m_journalHanded) CloseJournalNote(piece);
}

void CZentrova::CloseJournalNote(CPiece* piece) {
  if (!piece || piece->m_journalIndex < 0) return;
  if (m_printJournal && !m_printJournal->NoteClosed(piece->m_journalIndex, piece->m_journalHanded))
    OnFileWriteFailed(m_printJournal->GetPath(), CPrintJournal::kWhat, m_printJournal->GetErrorText());
  piece->m_journalIndex = -1;
  piece->m_journalHanded = false;
}

void CZentrova::OnPrintJournalSynced(const QString& error) {
  if (!m_printJournal) return;
  if (!error.isEmpty()) {
    // The line stops, and the sync is tried again; records go to the printers meanwhile
    // (counted, their notes not on the disk).
    m_journalSyncFailed = true;
    ZvTracef(ZV_TRACE_ERROR, "Print journal \"%s\": its notes cannot be synced to the disk: %s",
             ZvTraceText(m_printJournal->GetPath()).constData(), U8(error).constData());
    ReportFileFault(m_printJournal->GetPath(), CPrintJournal::kWhat, QStringLiteral("synced to the disk"), error,
                    QStringLiteral("Records go to the printers before their notes are on the disk until it can be "
                                   "synced again."));
    return;
  }
  if (m_journalSyncFailed && m_printJournal->IsDurable(m_printJournal->GetLastMark())) {
    m_journalSyncFailed = false;
    if (!m_printJournal->HasUnwrittenLines()) ClearFileFault(m_printJournal->GetPath());
  }
}

void CZentrova::SettlePrintJournal() {
  if (!m_printJournal) return;
  // No more news of this journal's syncs: it goes (and syncs what it noted as it goes).
  m_printJournal->SetSyncHandler({});
  // The pieces' notes belong to this journal: a record noted and never handed over is
  // closed in it, and a piece sends its record under a note in the next journal (one
  // handed over keeps its note here until the piece is logged, where it is taken as in
  // flight when read).
  const auto leave = [this](CPiece* piece) {
    CloseUnsentNote(piece);
    piece->m_journalIndex = -1;
    piece->m_journalHanded = false;
  };
  for (CSlot* slot : m_slots)
    if (slot->m_piece) leave(slot->m_piece);
  for (CPiece* piece : m_zombieList) leave(piece);
  for (CPiece* piece : m_jamList) leave(piece);
  if (m_printsBeforeNoteDurable > 0)
    ZvTracef(ZV_TRACE_PRINTER, "Print journal \"%s\": %lld prints went to a printer before their note was on the disk.",
             ZvTraceText(m_printJournal->GetPath()).constData(), m_printsBeforeNoteDurable);
  m_journalSyncFailed = false;
}

void CZentrova::SendBlankToPrinter(CPiece* piece, int j) {
  CTavrinPrinter* printer = GetPrinter(j);
  if (!printer || !printer->IsEnabled()) {
    ZvTracef(ZV_TRACE_ERROR, "CANNOT SEND BLANK TO PRINTER - PRINTER IS DISABLED");
    if (piece) piece->m_unableToPrint = true;
    EStop(QStringLiteral("Trying to send a blank piece to a disabled printer!"), false, 0);
    return;
  }
  if (!printer->IsConnected()) return;
  const int tag = piece ? piece->m_tag : -1;
  if (!printer->SendBlank(tag)) {
    // The printer would be one message short: its acknowledgements would no longer
    // match the line's pieces.
    QString text;
    FormatString(text, "Sending a blank to printer %d failed!", j + 1);
    if (piece) piece->m_unableToPrint = true;
    EStop(text, false, 0);
  } else if (piece) {
    piece->m_printersSent |= 1u << j;
    piece->m_printersBlank |= 1u << j;
    ZvTracef(ZV_TRACE_ENGINE2, "BLANK SENT TO PRINTER %d (tag=%d)\n", j + 1, piece->m_tag);
  } else {
    ZvTracef(ZV_TRACE_ENGINE2, "BLANK SENT TO PRINTER %d FOR PHANTOM PIECE!", j + 1);
  }
  RedrawScreen();
}

// --- Acknowledgements ----------------------------------------------------------------------

void CZentrova::OnPrintAck(int printerId, int tag) {
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (p && p->IsEnabled() && p->GetId() == printerId) {
      HandlePrintAck(j, tag, true);
      return;
    }
  }
}

void CZentrova::OnPrintNak(int printerId, int tag) {
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (p && p->IsEnabled() && p->GetId() == printerId) {
      HandlePrintAck(j, tag, false);
      return;
    }
  }
}

void CZentrova::HandlePrintAck(int j, int tag, bool printed) {
  const quint32 bit = 1u << j;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get())
    if (CTavrinPrinter* p = GetPrinter(j)) screen->FlashPrinter(p->GetId());

  CPiece* piece = nullptr;
  bool fromZombies = false;
  int foundSlot = -1;
  // The oldest piece that owes this printer: the zombies from the oldest, then the slots
  // from the furthest down the line.
  int position = int(m_zombieList.size()) - 1;
  for (auto it = m_zombieList.rbegin(); it != m_zombieList.rend(); ++it, --position) {
    if (((*it)->m_printersSent & bit) == 0) continue;
    piece = *it;
    fromZombies = true;
    foundSlot = piece->m_slotIndex;
    ZvTracef(ZV_TRACE_ENGINE2, ">Printer%d Ack: Piece with tag=%d removed from zombie list at pos %d", j + 1,
             piece->m_tag, position);
    m_zombieList.erase(std::next(it).base());
    if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
    break;
  }
  if (!piece) {
    for (int i = GetSlotCount() - 1; i >= 0; --i) {
      CPiece* p = m_slots[size_t(i)]->m_piece;
      if (p && (p->m_printersSent & bit) != 0) {
        piece = p;
        foundSlot = i;
        break;
      }
    }
  }

  QString text;
  if (piece) {
    if (tag == piece->m_tag) {
      const bool wasBlank = (piece->m_printersBlank & bit) != 0;
      if (printed)
        ZvTracef(ZV_TRACE_ENGINE2, "Printer%d PrintAck rcvd for Piece \"%s\" now in slot %d (tag=%d)", j + 1,
                 TracedName(GetPieceName(piece)).constData(), foundSlot + 1, tag);
      else
        ZvTracef(ZV_TRACE_ENGINE2, "Printer%d PrintAck rcvd for Misread/Phantom Piece now in slot %d (tag=%d)", j + 1,
                 foundSlot + 1, tag);
      piece->m_printersSent &= ~bit;
      piece->m_printersBlank &= ~bit;
      if (!printed && !wasBlank) {
        // The printer says it did not print a piece that was sent its record or key: the
        // piece is not printed, and the line is stopped rather than the piece passed.
        piece->m_unableToPrint = true;
        FormatString(text, "Printer %d did not print piece \"%s\" (tag=%d)!", j + 1, QuotedName(GetPieceName(piece)), tag);
        ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
        EStop(text, false, 0);
      }
      if (piece->m_printersSent == 0) piece->m_printed = true;
      RedrawScreen();
    } else if (printed) {
      QString expected = piece->GetKeyText();
      if (expected.isEmpty()) FormatString(expected, "Blank #%d", piece->m_tag);
      FormatString(text,
                   "Printer%d printed wrong piece! Expected \"%s\" (tag=%d), got (tag=%d).  Printer's buffer will be "
                   "purged.",
                   j + 1, QuotedName(expected), piece->m_tag, tag);
      ZvTracef(ZV_TRACE_ENGINE2, "%s", U8(text).constData());
      EStop(text, false, bit);
    } else {
      ZvTracef(ZV_TRACE_PRINTER, "Printer Ack'd Phantom blank piece (1)");
    }
  } else if (!printed) {
    ZvTracef(ZV_TRACE_PRINTER, "Printer Ack'd Phantom blank piece (2)");
  } else {
    ZvTracef(ZV_TRACE_PRINTER, "Printer printed when no pieces were sent! (tag=%d)\n", tag);
    EStop(QStringLiteral("Printer printed when no pieces were sent!"), false, 1u);
  }

  if (!piece) return;
  const bool incomplete = piece->GetIncompleteText(piece->m_slotIndex);
  if (piece->m_logPending && !incomplete) {
    ZvTracef(ZV_TRACE_ENGINE2, "Logging pending Limbo piece (tag=%d)...", piece->m_tag);
    LogPiece(piece, piece->m_slotIndex);
  }
  if (fromZombies) {
    if (incomplete) {
      m_zombieList.push_back(piece);
      if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
    } else {
      delete piece;
    }
  }
}

// --- Status, errors and the purge ----------------------------------------------------------

void CZentrova::OnPrinterStatus(int printerId, int printing) {
  bool anyPrinting = false;
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (!p || !p->IsEnabled() || p->GetId() != printerId) continue;
    if (printing) {
      // A printer drops its queue whenever it stops printing; only when it starts again
      // does it need what it still owes. A repeated "printing" report (or one after the
      // link came back) finds the queue still there, and resending would print twice.
      if (p->GetPreviousReportedStatus() != 1) ResendToPrinter(j);
      else ZvTracef(ZV_TRACE_PRINTER, "Printer %d still printing: nothing sent again.", j + 1);
    } else if (p->m_stoppedByProgram) {
      p->SendPrintCommand();
    }
  }
  for (const auto& p : m_printers)
    if (p && p->IsEnabled() && p->GetPrintStatus() == 1) anyPrinting = true;
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) {
    screen->ShowPrintState(anyPrinting);
    screen->RebuildSlotDisplay();
  }
}

void CZentrova::ResendToPrinter(int j) {
  const quint32 bit = 1u << j;
  std::vector<CPiece*> owed;
  for (auto it = m_zombieList.rbegin(); it != m_zombieList.rend(); ++it)
    if ((*it)->m_printersSent & bit) owed.push_back(*it);
  for (int i = GetSlotCount() - 1; i >= 0; --i) {
    CPiece* p = m_slots[size_t(i)]->m_piece;
    if (p && (p->m_printersSent & bit)) owed.push_back(p);
  }
  for (CPiece* p : owed) {
    if (p->IsBad(-1)) SendBlankToPrinter(p, j);
    else SendRecordToPrinter(p, j);
  }
}

void CZentrova::OnPrinterError(int printerId, int code) {
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (!p || p->GetId() != printerId) continue;
    if (!p->IsEnabled()) return;
    QString text;
    switch (code) {
      case 0: FormatString(text, "Printer %d Error: Controller Off.", j + 1); break;
      case 1: FormatString(text, "Printer %d Error: Conveyor too fast.", j + 1); break;
      case 2: FormatString(text, "Printer %d Error: Serial Underflow.", j + 1); break;
      case 3: FormatString(text, "Printer %d Error: Pen Failure(s).", j + 1); break;
      default: FormatString(text, "Printer %d Error.", j + 1); break;
    }
    EStop(text, false, 0);
    return;
  }
}

void CZentrova::OnPrinterLinkFault(int printerId, const QString& why) {
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (!p || p->GetId() != printerId) continue;
    QString text;
    FormatString(text, "Printer %d: %s!\nIts connection is closed and made again.", j + 1, why);
    ZvTracef(ZV_TRACE_ERROR, "%s", U8(text).constData());
    EStop(text, false, 0);
    return;
  }
}

void CZentrova::OnPrinterQueueOverflow(int printerId, int queueLength, int) {
  for (int j = 0; j < CIoSetup::kMaxPrinters; ++j) {
    CTavrinPrinter* p = GetPrinter(j);
    if (!p || p->GetId() != printerId) continue;
    QString text;
    FormatString(text, "Printer %d Que Length of %d exceeds maximum (too many blues)!", j + 1, queueLength);
    EStop(text, false, 0);
    return;
  }
}

void CZentrova::OnPrinterConnected(int printerId) {
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetPrinterOnline(printerId, true);
}

void CZentrova::OnPrinterDisconnected(int printerId) {
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetPrinterOnline(printerId, false);
}

void CZentrova::StopPrinter(int j) {
  CTavrinPrinter* p = GetPrinter(j);
  if (!p || !p->IsEnabled()) return;
  p->m_stoppedByProgram = true;
  p->SendStopCommand();
}

void CZentrova::SendPrintCommand(int j) {
  if (CTavrinPrinter* p = GetPrinter(j)) p->SendPrintCommand();
}

void CZentrova::StartStopPrinters(bool start) {
  for (const auto& p : m_printers) {
    if (!p || !p->IsEnabled() || !p->IsConnected()) continue;
    if (start) p->SendPrintCommand();
    else p->SendStopCommand();
  }
}

void CZentrova::StopPrintingPrinters() {
  for (const auto& p : m_printers) {
    if (!p || !p->IsEnabled()) continue;
    if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->RedrawPrinter(p->GetId());
    if (p->GetPrintStatus() == 1) {
      p->m_stoppedByProgram = true;
      p->SendStopCommand();
    }
  }
}

int CZentrova::GetPrinterQueueLength(int printerId) const {
  for (const auto& p : m_printers)
    if (p && p->IsEnabled() && p->GetPrintStatus() == 1 && (printerId == 0 || p->GetId() == printerId))
      return p->GetQueueLength();
  return 0;
}

void CZentrova::SetPrinterEnabled(int printerId, bool enabled) {
  if (CTavrinPrinter* p = FindPrinter(printerId)) p->SetEnabled(enabled);
  ZvRunScreen::SetPrinterEnabled(printerId, enabled);
}

// --- Zombies -------------------------------------------------------------------------------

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
    CloseUnsentNote(piece);
    delete piece;
  }
  if (noted) {
    QString text;
    FormatString(text, "Printer did not print piece %s", QuotedName(unprintedName));
    EStop(text, false, unprintedPrinters);
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->UpdateRowCount();
}

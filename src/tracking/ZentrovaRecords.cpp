// Records: asking the record source for each piece's record, taking its answers
// (invalid keys, duplicates and their E-stops), the processed-record map and the
// missed-record report.
#include "DuplicateChecker.h"
#include "MissedRecordReport.h"
#include "PrintJournal.h"
#include "RecordSource.h"
#include "RunScreen.h"
#include "ToolErrorRegistry.h"
#include "Zentrova.h"
#include "ZentrovaHost.h"
#include "core/DebugTrace.h"
#include "core/MessageBoxService.h"
#include "core/TextUtil.h"
#include "datafile/DataFileSettings.h"
#include "inspection/MasterToolProperties.h"

namespace {
constexpr unsigned kReportTagBit = 0x80000000u;
constexpr unsigned kManualTagBit = 0x40000000u;
// "record was" or "records were", as count asks.
const char* Records(int count) { return count == 1 ? "record was" : "records were"; }
}  // namespace

void CZentrova::RequestPieceRecord(CPiece* piece, int tag, const QString& key) {
  if (!piece || !m_recordSource || m_recordSource->GetRecordCount() == 0) return;
  piece->m_recordRequested = true;
  if (!piece->m_marker) {
    piece->m_recordKey = key;
    m_recordSource->RequestByKey(tag, key);
  } else if (piece->m_marker->m_recordIndex >= 0) {
    // The piece has its place in the sequence already (a request after the operator
    // edited its read): the same record again, so that no record is skipped.
    m_recordSource->RequestByIndex(tag, piece->m_marker->m_recordIndex);
  } else {
    piece->m_marker->m_recordIndex = m_nextSequentialRecord;
    const int index = m_nextSequentialRecord;
    m_nextSequentialRecord += m_sequentialIncrement;
    m_recordSource->RequestByIndex(tag, index);
  }
}

bool CZentrova::RequestRecordByIndex(int tag, int recordIndex) {
  return m_recordSource && m_recordSource->RequestByIndex(tag, recordIndex);
}

void CZentrova::HandleDataRecord(std::unique_ptr<DataRecord> record) {
  if (!record) return;
  ZvTracef(ZV_TRACE_PRINTER, "HandleDataRecord (tag=%d)\n", record->tag);
  if (unsigned(record->tag) & kReportTagBit) {
    CMissedRecordReport* report = m_duplicateChecker ? m_duplicateChecker->GetReport() : nullptr;
    if (!report || !report->IsRunning()) return;  // a cancelled report's late answer
    if (record->index == -1) {
      // The chain cannot go on without this record, so the report ends instead of
      // waiting. The record server's count is only a guess: a record it does not have
      // is past the end of its data, and the report is complete.
      if (m_recordLocation == 2) {
        report->Complete();
      } else {
        report->Fail(QStringLiteral("record %1 was not found by the record source")
                         .arg(int(unsigned(record->tag) & ~kReportTagBit)));
      }
      return;
    }
    WriteProcessedRecordLine(record.get(), report);
    const int next = m_duplicateChecker->NextMissed();
    if (next != -1 && !RequestRecordByIndex(int(unsigned(next) | kReportTagBit), next))
      report->Fail(QStringLiteral("record %1 could not be requested").arg(next));
    return;
  }
  const bool manual = (unsigned(record->tag) & kManualTagBit) != 0;
  record->tag = int(unsigned(record->tag) & ~kManualTagBit);

  CPiece* piece = nullptr;
  for (CSlot* slot : m_slots) {
    if (slot->m_piece && slot->m_piece->m_tag == record->tag) {
      piece = slot->m_piece;
      break;
    }
  }
  if (!piece) {
    ZvTracef(ZV_TRACE_PRINTER, "Rcvd Record from printer not in queue!\n");
    return;
  }
  if (!piece->m_recordRequested) {
    // Tags start again at every clear, and the sources' own request for record 0 has
    // tag 0: such an answer must not become the record of a piece that asked for none.
    ZvTracef(ZV_TRACE_PRINTER, "Record %d (tag=%d) dropped: the piece asked for no record.", record->index,
             record->tag);
    return;
  }
  if (record->index == -1) {
    ZvTracef(ZV_TRACE_PRINTER, "Record not found in printer's data-file!");
    piece->m_invalidRecord = true;
    if (piece->m_toolStatus) piece->m_toolStatus->CheckPiece(piece);
    if (const CMasterToolProperties* job = CMasterToolProperties::GetCurrent(); job && job->stopOnInvalidRecord) {
      QString text;
      FormatString(text, "Invalid Record Key: \"%s\"", QuotedName(piece->m_recordKey));
      EStop(text, false, 0);
    }
  } else {
    ZvTracef(ZV_TRACE_PRINTER, "Record data rcvd for piece (%s).\n", TracedName(piece->GetKeyText()).constData());
    if (piece->m_dataRecord) ZvTracef(ZV_TRACE_ERROR, "Received Record for piece that already had a record!!!");
    piece->m_dataRecord = std::move(record);
    piece->m_invalidRecord = false;
    if (piece->m_marker) {
      const auto* read = dynamic_cast<const COcrAddressRead*>(piece->m_marker.get());
      const bool match =
          manual || (read && m_host &&
                     m_host->MatchOcrAddressRead(read->m_cameraNumber, read->m_readText, piece->m_dataRecord->fields));
      piece->m_marker->m_match = match;
      ZvTracef(ZV_TRACE_INFO, "OCR Record Match=%s", match ? "true" : "false");
      // The key column shows the record's number from now on.
      if (piece->m_toolStatus) piece->m_toolStatus->UpdateColumnText(piece);
    }
    const CMasterToolProperties* job = CMasterToolProperties::GetCurrent();
    const int duplicate = job && job->checkDups ? DuplicateReason(piece) : 0;
    if (duplicate != 0) {
      piece->m_duplicate = true;
      if (job->stopOnDups) {
        QString text;
        const char* format = "Duplicate Record: \"%s\" already processed ok.";
        if (duplicate == 2) format = "Duplicate Record: \"%s\" was already handed to a printer for a piece that was never logged.";
        if (duplicate == 3) format = "Duplicate Record: \"%s\" may have been handed to a printer for a piece that was never logged.";
        if (duplicate == 4) format = "Duplicate Record: \"%s\" is noted for another piece that was not logged yet.";
        FormatString(text, format, QuotedName(GetPieceName(piece)));
        EStop(text, false, 0);
      }
    }
    // A record from the printer or the record server comes after the read: the rules
    // that compare with record fields are checked now.
    if (m_recordLocation != 0 && CToolErrorRegistry::Get().HasDataRecordRule())
      ApplyCameraRead(piece, -1, nullptr, nullptr, -1);
    // A piece that will be printed has its record noted now, its note on the disk by the
    // time it reaches a printer.
    if (!piece->m_logged && !piece->IsBad(-1)) NoteRecordAhead(piece);
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) {
    screen->FitGridColumns();
    screen->Redraw(false);
  }
}

int CZentrova::RecordIndexToNumber(int recordIndex) const {
  if (recordIndex == -1) return 0;
  CRecordLineFormat format = GetRecordLineFormat();
  return format.Number(recordIndex);
}

CRecordLineFormat CZentrova::GetRecordLineFormat() const {
  CRecordLineFormat format;
  const CDataFileSettings& settings = CDataFileSettings::Get();
  format.columnFields = settings.m_columnFields;
  format.namesInFirstRecord = settings.m_namesInFirstRecord;
  format.hasSource = m_recordSource != nullptr;
  return format;
}

void CZentrova::WriteProcessedRecordLine(const DataRecord* record, CMissedRecordReport* report) {
  if (!record || !report) return;
  report->WriteRecord(*record);
}

std::unique_ptr<IRecordReader> CZentrova::CreateRecordReader() {
  return m_host ? m_host->CreateRecordReader() : nullptr;
}

void CZentrova::ReportMissedRecords() {
  if (!IsDataFilePresent()) {
    ZvMessageBox(QStringLiteral("Data-File must be open."), QString(), ZV_MB_OK);
    return;
  }
  if (!m_duplicateChecker) {
    ZvMessageBox(QStringLiteral("The processed-record data-base is not available."), QString(), ZV_MB_OK);
    return;
  }
  // Marks made before the report are on the disk too when it starts.
  SaveProcessedRecordMap();
  m_duplicateChecker->ReportMissed(this);
}

// --- The processed-record map -----------------------------------------------------------------

void CZentrova::OpenProcessedRecordMap() {
  if (m_jobPath.isEmpty() || !IsDataFilePresent()) return;
  if (m_duplicateChecker && m_duplicateChecker->GetReport()) {
    // A printer that comes back while its report runs: the map stays until the report
    // has ended (the report is working on it).
    ZvTracef(ZV_TRACE_ERROR, "Processed-record map kept: a missed-record report is running.");
    return;
  }
  SettleProcessedRecordMap();
  m_duplicateChecker.reset();
  const CPathParts parts(m_jobPath);
  QString title;
  parts.GetTitle(title);
  const int count = m_recordSource->GetRecordCount();
  // The record server's count is only a first guess that grows: a map stored with more
  // records is no mismatch, so it is taken as it is and made to fit the guess.
  const bool guessedCount = m_recordLocation == 2;
  m_duplicateChecker = std::make_unique<CDuplicateChecker>(parts.m_folder, title, guessedCount ? 0 : count);
  if (guessedCount) m_duplicateChecker->Grow(count);
  m_duplicateChecker->SetSyncHandler([this](const QString& error) { OnProcessedRecordMapSynced(error); });
  // The map's and the journal's texts both reach the operator, whatever E-stop is pending.
  // A refusal's note stays until a box that showed it is acknowledged.
  TakeRefusalNotice(m_duplicateChecker->GetRefusalNotice());
  if (!m_duplicateChecker->GetMessage().isEmpty()) {
    EStopShown(m_duplicateChecker->GetMessage(), m_estopTextsNotShown);
    m_duplicateChecker->ClearMessage();
  }
  // The journal of records sent to the printers lives beside the map, for the job.
  const QString journalPath = parts.m_folder + title + QStringLiteral(".sent");
  if (!m_printJournal || m_printJournal->GetPath() != journalPath) {
    if (m_printJournal) m_printJournal->Flush();
    SettlePrintJournal();
    // A record found in flight whose mark is on the disk (its piece was logged good before
    // the program stopped, and its note was not closed yet) leaves the journal: the map
    // keeps it from being printed again.
    const CDuplicateChecker* map = m_duplicateChecker.get();
    m_printJournal = std::make_unique<CPrintJournal>(
        journalPath, [map](int index) { return map->AreLoadedMarksDurable() && map->HasMark(index); });
    m_printJournal->SetSyncHandler([this](const QString& error) {
      // Lines the sync thread could not write wait for the retries, and stop the line.
      if (m_printJournal->HasUnwrittenLines())
        OnFileWriteFailed(m_printJournal->GetPath(), CPrintJournal::kWhat, m_printJournal->GetErrorText());
      OnPrintJournalSynced(error);
    });
    TakeRefusalNotice(m_printJournal->GetRefusalNotice());
    if (!m_printJournal->GetMessage().isEmpty()) EStopShown(m_printJournal->GetMessage(), m_estopTextsNotShown);
    // What the journal tells of the pieces a stopped program left: records handed to a
    // printer, records whose hand-over is not known (noted before the machine restarted,
    // by an earlier version, or under a boot of the machine the system does not tell),
    // records logged good, and notes of records never handed over.
    if (const int handed = m_printJournal->GetLoadedHandedCount())
      ZvTracef(ZV_TRACE_ERROR,
               "Print journal: %d %s handed to a printer for pieces that were never logged (the program "
               "stopped); read again %s taken as %s.",
               handed, Records(handed), handed == 1 ? "it is" : "they are", handed == 1 ? "a duplicate" : "duplicates");
    if (const int unsure = m_printJournal->GetLoadedUnsureCount(); unsure && m_printJournal->IsBootKnown())
      ZvTracef(ZV_TRACE_ERROR,
               "Print journal: %d %s noted for pieces that were never logged before the machine restarted (or "
               "by an earlier version of the program), and may have been handed to a printer; read again %s taken "
               "as %s.",
               unsure, Records(unsure), unsure == 1 ? "it is" : "they are", unsure == 1 ? "a duplicate" : "duplicates");
    else if (unsure)
      ZvTracef(ZV_TRACE_ERROR,
               "Print journal: %d %s noted for pieces that were never logged, and may have been handed to a "
               "printer: the boot of the machine is not known (the system does not tell it), so whether %s "
               "handed over before the program stopped is not known; read again %s taken as %s.",
               unsure, Records(unsure), unsure == 1 ? "it was" : "they were", unsure == 1 ? "it is" : "they are",
               unsure == 1 ? "a duplicate" : "duplicates");
    if (const int settled = m_printJournal->GetSettledCount())
      ZvTracef(ZV_TRACE_ERROR,
               "Print journal: %d %s in flight %s logged good before the program stopped (%s on "
               "the disk); %s the journal.",
               settled, settled == 1 ? "record" : "records", settled == 1 ? "was" : "were",
               settled == 1 ? "its mark is" : "their marks are", settled == 1 ? "it leaves" : "they leave");
    if (const int dropped = m_printJournal->GetDroppedNoteCount())
      ZvTracef(ZV_TRACE_ERROR,
               "Print journal: %d %s noted for pieces that were never logged and never handed to a printer "
               "(the program stopped); read again %s printed.",
               dropped, Records(dropped), dropped == 1 ? "it is" : "they are");
  }
  if (IZentrovaRunScreen* screen = ZvRunScreen::Get()) screen->SetRecordsProcessed(m_duplicateChecker->GetProcessedCount());
}

void CZentrova::OnRecordCountGrown(int count) {
  if (m_duplicateChecker) m_duplicateChecker->Grow(count);
}

void CZentrova::SaveProcessedRecordMap() {
  m_mapSaveTimer.stop();
  if (!m_duplicateChecker) return;
  if (m_duplicateChecker->Save())
    ClearFileFault(m_duplicateChecker->GetMapPath());
  else
    OnFileWriteFailed(m_duplicateChecker->GetMapPath(), QStringLiteral("processed-record map"),
                      m_duplicateChecker->GetWriteError());
}

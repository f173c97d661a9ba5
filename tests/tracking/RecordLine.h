#pragma once
// A headless engine on a job with the local data file of n records ("K<i>", "Name <i>"),
// four slots and no controller, and pieces made with a key read: what the record
// handling tests and the job-file tests share.
#include "EngineRig.h"
#include "ToolRig.h"
#include "inspection/MasterToolProperties.h"
#include "tracking/PrintJournal.h"

namespace zvtest {

// Four slots; controller 1 on a loopback address where nothing listens, so the engine
// runs without a controller (and without its disconnection E-stop).
inline const QByteArray kRecordLineSettings =
    "[Controller 1]\r\nInterface=tcpip\r\nTCP/IP Address=127.0.17.100\r\n"
    "[System]\r\nNum Slots=4\r\n[Debug]\r\nEnabled=0\r\n";

class RecordLine {
 public:
  // journal, map: the job's print journal and processed-record map as a run before this
  // one left them. sequential: the engine runs in sequential record mode.
  explicit RecordLine(int records = 10, const QByteArray& journal = {}, bool sequential = false,
                      const QByteArray& map = {}) {
    rig.WriteSettings(kRecordLineSettings);
    rig.WriteIoSetup("");
    if (!journal.isEmpty()) rig.folder.Write("job.sent", journal);
    if (!map.isEmpty()) rig.folder.Write("job.dup", map);
    for (int i = 0; i < records; ++i) rig.host.records.push_back({QString("K%1").arg(i), QString("Name %1").arg(i)});
    CMasterToolProperties::SetCurrent(&job);
    job.masterToolName = QStringLiteral("Key");
    engine = &rig.Start(sequential);
    engine->SetJob(rig.folder.File("job.cjb"));
  }
  ~RecordLine() {
    rig.Stop();
    CMasterToolProperties::SetCurrent(nullptr);
  }
  // A piece with the tag and a key read, placed in the slot (the engine owns it).
  CPiece* Piece(int tag, int slot, const QString& keyRead = QString()) {
    // The key tool numbered again after the engine's job rebuilt the tool list, so that
    // the piece is made with it and its read is the key read.
    keys.Use();
    job.ResolveMasterTool();
    auto* p = new CPiece;
    p->m_tag = tag;
    if (!keyRead.isEmpty()) keys.ReadKey(*p, keyRead);
    if (slot >= 0) engine->SetSlotPiece(slot, p);
    return p;
  }

  // Logs a good piece with the record from slot 1 (its record handed to a printer first,
  // as the engine notes it in the print journal, when handedOver); true when logged.
  bool LogGood(int tag, int record, bool handedOver = false) {
    const QString key = QString("K%1").arg(record);
    CPiece* piece = Piece(tag, 1, key);
    engine->RequestPieceRecord(piece, tag, key);
    if (!piece->m_dataRecord) return false;
    CPrintJournal* journal = engine->GetPrintJournal();
    if (handedOver && (!journal || !journal->NoteRecord(record) || !journal->NoteHandedOver(record))) return false;
    if (handedOver) {
      piece->m_journalIndex = record;
      piece->m_journalMark = journal->GetLastMark();
      piece->m_journalHanded = true;
    }
    engine->LogPiece(piece, 1);
    engine->SetSlotPiece(1, nullptr);
    const bool logged = piece->m_logged;
    delete piece;
    return logged;
  }

  ToolRig keys{KeyToolSpec()};
  EngineRig rig;
  CMasterToolProperties job;
  CZentrova* engine = nullptr;
};

}  // namespace zvtest

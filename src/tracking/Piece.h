#pragma once
// One mail piece as the tracking engine sees it from slot 1 until it is logged, and the
// records in which the camera view hands reads to the engine.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

#include "DataRecord.h"
#include "ToolStatus.h"

class CToolMatchSettings;

// A marker handed from a camera read to its piece (sequential-record mode): the piece's
// record is then asked for by the next sequential index instead of by key, and the
// record that comes is checked against the read.
class CSequentialRecordMarker {
 public:
  virtual ~CSequentialRecordMarker() = default;
  bool m_match = false;    // the record matched the read
  int m_recordIndex = -1;  // the record asked for by index
};

// The read of an OCR address-block tool: the camera that read it and the text as read.
// In sequential record mode it is the marker its piece carries.
class COcrAddressRead : public CSequentialRecordMarker {
 public:
  COcrAddressRead(int cameraNumber, const QString& readText) : m_cameraNumber(cameraNumber), m_readText(readText) {}
  int m_cameraNumber;  // from 1
  QString m_readText;
};

// One tool's read of one image.
class CToolRead {
 public:
  CToolRead(const QString& rawText, CToolMatchSettings* settings,
            std::shared_ptr<COcrAddressRead> ocrAddress = nullptr)
      : m_rawText(rawText), m_settings(settings), m_ocrAddress(std::move(ocrAddress)) {}

  QString m_rawText;
  QString m_readText;
  bool m_edited = false;
  bool m_editUnchecked = false;  // edited since the piece was last checked for its edits
  QString m_previousText;
  CToolMatchSettings* m_settings;     // not owned
  // The OCR address-block read, shared with the camera read's marker (null for other tools).
  std::shared_ptr<COcrAddressRead> m_ocrAddress;
  CToolRead* m_matchedRead = nullptr; // a read of the same piece, not owned
  int m_status = 0;                   // 0 no result, 1 misread, 2 read
  bool m_mismatchChecked = false;
  bool m_ruleChecked = false;
};

// All tool reads of one camera for one image.
class CCameraRead {
 public:
  int m_cameraIndex = 1;
  bool m_external = false;
  int m_sequenceNumber = 1;
  int m_timeValue = 1;
  // Handed to the piece the read is assigned to (sequential record mode); shared so that
  // a read that is dropped or copied into the read queues neither leaks nor frees it.
  std::shared_ptr<CSequentialRecordMarker> m_marker;
  QList<CToolRead> m_toolReads;
};

class CPiece {
 public:
  CPiece();
  ~CPiece();
  // Pieces alive now (made and not yet deleted).
  static long long GetLiveCount();
  CPiece(const CPiece&) = delete;
  CPiece& operator=(const CPiece&) = delete;

  QString GetKeyText() const { return m_toolStatus->GetKeyReadText(); }
  // Bad: a record, removal or print flag, a failed tool status, or (slot index >= 0)
  // incomplete work at that slot.
  bool IsBad(int slotIndex, bool* incomplete = nullptr);
  // "+Unprinted", "+Unread Cams:..." and "+No Data-Record" items; true when any.
  bool GetIncompleteText(int slotIndex, QString* text = nullptr);
  // The status used when the piece is logged; moves the piece to the slot.
  bool GetLogStatus(int slotIndex, QString* text = nullptr, bool* incomplete = nullptr);
  QString GetDisplayStatus();
  // The status words of a journal fault ("+Print journal not written"); empty without one.
  QString JournalFaultText() const;
  // 0x00BBGGRR.
  std::uint32_t GetColor();

  // The piece's identity, unique for the program's run; pieces are found by it, never
  // by their address (an address is reused once a piece is deleted).
  const std::uint64_t m_id;
  std::array<bool, 12> m_cameraRead{};
  std::uint32_t m_printersSent = 0;
  std::uint32_t m_printersPending = 0;
  // Bit j: what is owed by printer j is a blank (nothing to print), not the record.
  std::uint32_t m_printersBlank = 0;
  bool m_unableToPrint = false;
  bool m_printed = false;
  int m_tag = 0;
  bool m_diverted = false;
  bool m_logPending = false;
  bool m_logged = false;
  QString m_recordKey;
  // The piece asked its record source for a record (only such a piece takes one).
  bool m_recordRequested = false;
  bool m_invalidRecord = false;
  bool m_duplicate = false;
  // The record index noted in the print journal for the piece (-1: none): noted as soon
  // as the piece has its record, on a line that prints (so that the note is on the disk
  // by the time the piece reaches a printer), or else when the record is first sent. The
  // note is closed when the piece is logged; and when the piece goes without a log line,
  // or takes another record, before the record went to any printer.
  int m_journalIndex = -1;
  // The mark of that note (CPrintJournal::GetLastMark): a print of the record made before
  // the note is on the disk is counted.
  quint64 m_journalMark = 0;
  // The noted record was handed to a printer (the journal says so): the note stays until
  // the piece is logged, and then closes as handed over.
  bool m_journalHanded = false;
  // A print of the piece's record went before its note was on the disk.
  bool m_printedBeforeNoteDurable = false;
  // What kept the piece's record from a printer was the print journal, not the printer:
  // its note could not be written (kNoteNotWritten).
  enum JournalFault : std::uint8_t { kNoJournalFault, kNoteNotWritten };
  JournalFault m_journalFault = kNoJournalFault;
  bool m_removed = false;
  bool m_jamRecovered = false;
  // Put before the first camera by a clear and not moved by a shift since: it stands for
  // a piece nobody saw, and the next clear drops it without a log line.
  bool m_placeholder = false;
  int m_slotIndex = -1;
  QString m_removeText;
  std::uint32_t m_feederSet = 0;
  std::uint8_t m_leadDigit = 0;
  std::unique_ptr<DataRecord> m_dataRecord;
  std::shared_ptr<CSequentialRecordMarker> m_marker;
  // The piece's record did not match its OCR address read.
  bool IsOcrMismatch() const { return m_marker && m_dataRecord && !m_marker->m_match; }
  std::unique_ptr<CToolStatus> m_toolStatus;
};

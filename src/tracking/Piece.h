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
class COcrAddressRead;

// A marker handed from a camera read to its piece (sequential-record mode).
class CSequentialRecordMarker {
 public:
  virtual ~CSequentialRecordMarker() = default;
  // Whether the read that brought the marker matches the record's fields (the
  // application's OCR record match); false unless the read knows how to match.
  virtual bool MatchRecord(const QStringList& fields) const { (void)fields; return false; }
  int m_recordIndex = -1;  // the record asked for by index
  bool m_match = false;    // the record matched the read
};

// One tool's read of one image.
class CToolRead {
 public:
  CToolRead(const QString& rawText, CToolMatchSettings* settings, COcrAddressRead* ocrAddress = nullptr)
      : m_rawText(rawText), m_settings(settings), m_ocrAddress(ocrAddress) {}

  QString m_rawText;
  QString m_readText;
  bool m_edited = false;
  bool m_editUnchecked = false;  // edited since the piece was last checked for its edits
  QString m_previousText;
  CToolMatchSettings* m_settings;     // not owned
  COcrAddressRead* m_ocrAddress;      // not owned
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
  CSequentialRecordMarker* m_marker = nullptr;  // not owned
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
  // The record index noted in the print journal when the piece's record was first sent
  // to a printer (-1: none); the note is closed when the piece is logged.
  int m_journalIndex = -1;
  bool m_removed = false;
  bool m_jamRecovered = false;
  int m_slotIndex = -1;
  QString m_removeText;
  std::uint32_t m_feederSet = 0;
  std::uint8_t m_leadDigit = 0;
  std::unique_ptr<DataRecord> m_dataRecord;
  std::unique_ptr<CSequentialRecordMarker> m_marker;
  std::unique_ptr<CToolStatus> m_toolStatus;
};

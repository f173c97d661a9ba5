#pragma once
// The judgement of one piece's tool results. This is the part the piece record, the run
// log and the run screen read: state, colour, summary text and the key read. Reads enter
// through RecordKeyRead, which takes the key tool's result of the piece.
#include <QString>
#include <cstdint>

class CPiece;

class CToolStatus {
 public:
  // States: 0 failed by a misread or a sequence error, 1 failed by a mismatch or a
  // rule, 2 good so far, 3 complete and good.
  enum { kFailedMisread = 0, kFailedMismatch = 1, kGoodSoFar = 2, kPassed = 3 };

  CToolStatus() = default;

  // Takes the key tool's result: a read with its text, or a misread (empty text).
  void RecordKeyRead(const QString& text);

  // Re-evaluates state, colour, summary and column text.
  void CheckPiece(const CPiece* piece);
  // The check made when the piece is logged at a slot; false when the piece failed.
  bool CheckAtSlot(const CPiece* piece, int slotIndex);

  int GetState() const { return m_state; }
  bool IsUnread() const { return m_reported == 0; }
  bool KeyHasResult() const { return m_keyStatus != 0; }
  bool IsKeyRead() const { return m_keyStatus == 2; }
  QString GetKeyReadText() const { return m_keyStatus == 0 ? QString() : m_keyText; }
  const QString& GetSummaryText() const { return m_summary; }
  const QString& GetColumnText() const { return m_columnText; }
  const QString& GetDetailText() const { return m_detail; }
  bool IsNonSequential() const { return m_nonSequential; }
  int GetMisreadCount() const { return m_misreadCount; }
  int GetMismatchCount() const { return m_mismatchCount; }
  int GetRuleFailureCount() const { return m_ruleFailureCount; }
  // True when a data-record rule has read and the piece has no record yet.
  bool NeedsRecordForRule(const CPiece*) const { return false; }
  // Colour as 0x00BBGGRR; recomputed first when a read changed it.
  std::uint32_t GetColor(const CPiece* piece);
  // The detail text built from the failure lists; false when the piece failed.
  bool BuildDetailText();

 private:
  void UpdateColor();
  void UpdateSummaryText(const CPiece* piece);
  void UpdateColumnText(const CPiece* piece);

  int m_toolCount = 1;  // the key tool
  int m_reported = 0;
  int m_reads = 0;
  int m_state = kGoodSoFar;
  int m_keyStatus = 0;  // 0 no result, 1 misread, 2 read
  QString m_keyText;
  std::uint32_t m_color = 0xE0FFFF;  // 255, 255, 224
  bool m_colorStale = false;
  QString m_summary;
  QString m_columnText = QStringLiteral("No Piece");
  QString m_detail;
  QString m_misreadList;
  bool m_nonSequential = false;
  int m_misreadCount = 0;
  int m_mismatchCount = 0;
  int m_ruleFailureCount = 0;
};

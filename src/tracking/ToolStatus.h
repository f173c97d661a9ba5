#pragma once
// The judgement of one piece's tool results: one read per tool of the tool-error
// registry (numbered as the registry numbers them when the piece is made), the pairs of
// tools that must read alike, the per-tool rules, sequential numbers with multi-feed
// detection, misread stop counts and operator edits. It keeps the piece's state, colour,
// summary and column texts, the failure lists, and the stop events that make the engine
// stop the line.
#include <QString>
#include <cstdint>
#include <vector>

class CPiece;
class CCameraRead;
class CToolRead;
class CToolMatchSettings;

// One stop event of a piece check. The kinds are also the tools' ignore-flag bits.
struct CToolStopEvent {
  enum { kMismatch = 1, kMisread = 2, kRuleFailed = 4, kSequence = 8 };
  int kind = 0;
  QString toolName;
  QString description;
  QString detail;
  bool handled = false;
  // "Mismatch", "Misread", "Rule failed" or "Sequence".
  static QString KindName(int kind);
};

class CToolStatus {
 public:
  // States: 0 failed by a misread or a sequence error, 1 failed by a mismatch or a
  // rule, 2 good so far, 3 complete and good.
  enum { kFailedMisread = 0, kFailedMismatch = 1, kGoodSoFar = 2, kPassed = 3 };

  // One empty read per registered tool, bound to the tool's settings.
  CToolStatus();
  ~CToolStatus();
  // A copy for the Edit Piece dialog: its reads' matched reads point into the copy.
  CToolStatus(const CToolStatus& other);
  CToolStatus& operator=(const CToolStatus&) = delete;

  // Applies every tool read of the camera read to the piece, then checks the piece.
  void AddCameraRead(CPiece* piece, CPiece* previous, const CCameraRead& read);
  // Applies read index readIndex of the camera read alone; the key column shows its text once.
  void AddSingleRead(CPiece* piece, const CCameraRead& read, int readIndex, CPiece* previous);
  // Re-evaluates state, failure lists, colour, summary and column text.
  void CheckPiece(const CPiece* piece);
  // CheckPiece when some registered tool has a data-record rule.
  void Recheck(const CPiece* piece);
  // The check made when the piece is logged at a slot; false when the piece failed.
  bool CheckAtSlot(const CPiece* piece, int slotIndex);
  // True when stop events are pending, with "ToolStatus CheckPiece: %u tools have errors\n".
  bool HasStopEvents(QString* text = nullptr) const;
  // Moves every pending stop event to the end of target.
  void MoveStopEvents(std::vector<CToolStopEvent>& target);
  const std::vector<CToolStopEvent>& GetStopEvents() const { return m_stopEvents; }

  // Operator edits: takes the texts of the edited copy, then re-checks.
  void ApplyEdits(const CToolStatus& edited);
  // Checks the piece again after the operator's edits and logs the reads that changed.
  void RecheckAfterEdit(CPiece* piece);
  // Asks the engine for the piece's record by the key read (masked with the master tool's
  // key-field mask), when the engine has a data file and the read is not empty; flags are
  // or-ed into the piece's tag (kReRequestFlag after an edit).
  void RequestKeyRecord(CPiece* piece, const CToolRead& read, unsigned flags);
  static constexpr unsigned kReRequestFlag = 0x40000000u;

  int GetToolReadCount() const;
  // The read text of a tool, or null for a number outside the list.
  const QString* GetToolRead(int number) const;
  void SetToolRead(int number, const QString& text);
  bool HasToolResult(int number) const;
  bool IsToolRead(int number) const;
  // Status 1, or true for a number outside the list.
  bool IsToolMisread(int number) const;

  int GetState() const { return m_state; }
  bool IsUnread() const { return m_reported == 0; }
  bool KeyHasResult() const;
  bool IsKeyRead() const;
  QString GetKeyReadText() const;
  const QString& GetSummaryText() const { return m_summary; }
  const QString& GetColumnText() const { return m_columnText; }
  const QString& GetDetailText() const { return m_detail; }
  const QString& GetMatchList() const { return m_matchList; }
  const QString& GetMismatchList() const { return m_mismatchList; }
  const QString& GetFailedRuleList() const { return m_failedRuleList; }
  const QString& GetMisreadList() const { return m_misreadList; }
  const QString& GetEditList() const { return m_editList; }
  const QString& GetNonSequentialList() const { return m_nonSequentialList; }
  bool IsNonSequential() const { return m_nonSequential; }
  bool IsEdited() const { return m_edited; }
  int GetMisreadCount() const { return m_misreadCount; }
  int GetMismatchCount() const { return m_mismatchCount; }
  int GetRuleFailureCount() const { return m_ruleFailureCount; }
  // True when a data-record rule tool has read and the piece has no record yet.
  bool NeedsRecordForRule(const CPiece* piece) const;
  // Colour as 0x00BBGGRR.
  std::uint32_t GetColor(const CPiece* piece);
  // The detail text built from the failure lists; false when the piece failed.
  bool BuildDetailText();
  void UpdateColor();
  void UpdateSummaryText(const CPiece* piece);
  void UpdateColumnText(const CPiece* piece);

 private:
  // The read's tool settings when the tool still exists, else null.
  static CToolMatchSettings* Tool(const CToolRead& read);
  void RecordResult(CToolRead& read, bool misread);
  void CheckSequence(CPiece* piece, CPiece* previous, CToolRead& read);
  void AddMismatch(CToolRead& read, bool misreadSide);
  void AddRuleFailure(CToolRead& read, const CPiece* piece);
  void LinkMatches();
  CToolRead* ReadAt(int number);
  const CToolRead* ReadAt(int number) const;

  std::vector<CToolRead> m_reads;  // never resized after construction: reads point into it
  int m_reported = 0;
  int m_readCount = 0;
  int m_state = kGoodSoFar;
  int m_keyIndex = -1;
  std::uint32_t m_color = 0xE0FFFF;  // 255, 255, 224
  QString m_summary;
  QString m_columnText = QStringLiteral("No Piece");
  bool m_edited = false;
  bool m_nonSequential = false;
  int m_misreadCount = 0;
  int m_mismatchCount = 0;
  int m_ruleFailureCount = 0;
  QString m_misreadList;
  QString m_matchList;
  QString m_mismatchList;
  QString m_failedRuleList;
  QString m_editList;
  QString m_nonSequentialList;
  QString m_detail;
  QString m_columnOverride;
  const CPiece* m_piece = nullptr;
  std::vector<CToolStopEvent> m_stopEvents;
};

// Every decimal digit of the text, in order, as one number; a number of more than nine
// digits keeps its last nine, so that it always fits an int.
int SequenceNumberOfText(const QString& text);

#pragma once
// How well the line has been running over its last pieces: the share that passed and,
// per error kind of the tool-error registry and per piece failure, how often and how
// recently it occurred among the kept samples; beside them, how many of those pieces had
// a print go to a printer before its record's print journal note was on the disk (good
// pieces as a rule; a power cut at that moment could have had the record printed twice).
// Those pieces are no failure: their row is marked as counting good pieces, has a scale of
// its own (their share of the kept pieces) and leaves the failure rows' scale alone.
#include <QString>
#include <array>
#include <deque>
#include <vector>

class CPiece;

class CHealthMeter {
 public:
  static constexpr int kMaxColumns = 32;
  // Columns after the registry's: removed, duplicate, invalid record, sequence error.
  static constexpr int kPieceColumns = 4;
  // Registry error ids that fit beside the pass column, the piece columns and the
  // report's end row; further ids are left out of the samples and the report.
  static constexpr int kMaxErrorIds = kMaxColumns - 1 - kPieceColumns - 1;

  struct ReportRow {
    QString label;
    int value = -1;
    double recency = 0;
    // The row counts pieces that passed (the passed row, the row of the pieces printed before
    // their journal note was on the disk), not a failure: the run screen draws it apart
    // from the failures.
    bool goodPieces = false;
  };

  CHealthMeter() { Reset(); }

  void Reset();
  // Adds one logged piece with its outcome.
  void AddPiece(const CPiece& piece, bool passed);
  // 100 without samples, else the passed share in whole percent.
  int GetPassPercent() const;
  int GetSampleCount() const { return int(m_samples.size()); }
  int GetColumnCount() const { return m_columnCount; }
  int GetTotal(int column) const { return column >= 0 && column < kMaxColumns ? m_totals[size_t(column)] : 0; }
  // The report rows ending with the end row (empty label, value -1); empty without samples.
  // The failure rows (when a piece failed) are shares of the most frequent failure; after
  // them comes the row of the pieces printed before their journal note was on the disk,
  // when there were any, as their share of the kept pieces in whole percent (at least 1).
  std::vector<ReportRow> GetReport() const;

  bool m_enabled = true;
  int m_sampleLimit = 1000;
  int m_scaleMinimum = 0;

 private:
  using Sample = std::array<int, kMaxColumns>;
  int m_columnCount = 0;
  std::deque<Sample> m_samples;
  std::array<int, kMaxColumns> m_sinceLast{};
  std::array<int, kMaxColumns> m_totals{};
  // Per kept sample: its piece was printed before its journal note was on the disk.
  std::deque<bool> m_printedBeforeNote;
  int m_printedBeforeNoteTotal = 0;
  int m_printedBeforeNoteSinceLast = 0;
};

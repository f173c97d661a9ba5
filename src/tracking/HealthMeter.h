#pragma once
// How well the line has been running over its last pieces: the share that passed and,
// per failure reason, how often it occurred among the kept samples.
#include <QString>
#include <array>
#include <deque>

class CPiece;

class CHealthMeter {
 public:
  static constexpr int kMaxColumns = 32;
  CHealthMeter() { Reset(); }

  void Reset();
  // Adds one logged piece with its outcome.
  void AddPiece(const CPiece& piece, bool passed);
  // 100 without samples, else the passed share in whole percent.
  int GetPassPercent() const;
  int GetSampleCount() const { return int(m_samples.size()); }

  bool m_enabled = true;
  int m_sampleLimit = 1000;
  int m_scaleMinimum = 0;

 private:
  using Sample = std::array<int, kMaxColumns>;
  int m_columnCount = 0;
  std::deque<Sample> m_samples;
  std::array<int, kMaxColumns> m_sinceLast{};
  std::array<int, kMaxColumns> m_totals{};
};

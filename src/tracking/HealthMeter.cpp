#include "HealthMeter.h"

#include "Piece.h"

void CHealthMeter::Reset() {
  m_samples.clear();
  m_columnCount = 0;
  m_sinceLast.fill(0);
  m_totals.fill(0);
}

void CHealthMeter::AddPiece(const CPiece& piece, bool passed) {
  // Columns: passed, then removed, duplicate, invalid record and sequence error.
  Sample sample{};
  int n = 0;
  sample[size_t(n++)] = passed ? 1 : 0;
  sample[size_t(n++)] = piece.m_removed ? 1 : 0;
  sample[size_t(n++)] = piece.m_duplicate ? 1 : 0;
  sample[size_t(n++)] = piece.m_invalidRecord ? 1 : 0;
  sample[size_t(n++)] = piece.m_toolStatus->IsNonSequential() ? 1 : 0;
  const int count = int(m_samples.size());
  for (int i = 0; i < n; ++i) {
    if (sample[size_t(i)] != 0) m_sinceLast[size_t(i)] = 0;
    else if (m_sinceLast[size_t(i)] < count) ++m_sinceLast[size_t(i)];
  }
  m_columnCount = n;
  m_samples.push_back(sample);
  for (int i = 0; i < n; ++i) m_totals[size_t(i)] += sample[size_t(i)];
  if (int(m_samples.size()) > m_sampleLimit) {
    const Sample& oldest = m_samples.front();
    for (int i = 0; i < m_columnCount; ++i) m_totals[size_t(i)] -= oldest[size_t(i)];
    m_samples.pop_front();
  }
}

int CHealthMeter::GetPassPercent() const {
  if (m_samples.empty()) return 100;
  return m_totals[0] * 100 / int(m_samples.size());
}

#include "HealthMeter.h"

#include <algorithm>

#include "Piece.h"
#include "ToolErrorRegistry.h"

namespace {
// The name of the row of the pieces printed before their journal note was on the disk:
// short enough to show whole in the run screen's health list where it is narrowest, at the
// main window's first size on a 1024 x 768 screen.
constexpr char kPrintedEarlyLabel[] = "Printed, journal late";
}  // namespace

void CHealthMeter::Reset() {
  m_samples.clear();
  m_columnCount = 0;
  m_sinceLast.fill(0);
  m_totals.fill(0);
  m_printedBeforeNote.clear();
  m_printedBeforeNoteTotal = 0;
  m_printedBeforeNoteSinceLast = 0;
}

void CHealthMeter::AddPiece(const CPiece& piece, bool passed) {
  const CToolErrorRegistry& registry = CToolErrorRegistry::Get();
  const CToolStatus& status = *piece.m_toolStatus;
  Sample sample{};
  int n = 0;
  sample[size_t(n++)] = passed ? 1 : 0;
  const int ids = std::min(registry.GetErrorIdCount(), kMaxErrorIds);
  for (int i = 0; i < ids; ++i) {
    const int id = registry.GetErrorId(i);
    int v = 0;
    switch (id & CToolErrorRegistry::kKindMask) {
      case CToolErrorRegistry::kMisreadId: v = status.IsToolMisread(id & 0xFFF) ? 1 : 0; break;
      case CToolErrorRegistry::kMismatchId: v = status.GetMismatchCount(); break;
      case CToolErrorRegistry::kRuleId: v = status.GetRuleFailureCount(); break;
      default: break;
    }
    sample[size_t(n++)] = v;
  }
  sample[size_t(n++)] = piece.m_removed ? 1 : 0;
  sample[size_t(n++)] = piece.m_duplicate ? 1 : 0;
  sample[size_t(n++)] = piece.m_invalidRecord ? 1 : 0;
  sample[size_t(n++)] = status.IsNonSequential() ? 1 : 0;
  const int count = int(m_samples.size());
  for (int i = 0; i < n; ++i) {
    if (sample[size_t(i)] != 0) m_sinceLast[size_t(i)] = 0;
    else if (m_sinceLast[size_t(i)] < count) ++m_sinceLast[size_t(i)];
  }
  const bool early = piece.m_printedBeforeNoteDurable;
  if (early) m_printedBeforeNoteSinceLast = 0;
  else if (m_printedBeforeNoteSinceLast < count) ++m_printedBeforeNoteSinceLast;
  m_printedBeforeNote.push_back(early);
  m_printedBeforeNoteTotal += early ? 1 : 0;
  m_columnCount = n;
  m_samples.push_back(sample);
  for (int i = 0; i < n; ++i) m_totals[size_t(i)] += sample[size_t(i)];
  if (int(m_samples.size()) > m_sampleLimit) {
    // Every column of the oldest sample leaves the totals (a sample taken before the
    // registry grew has zeros in the columns it lacked).
    const Sample& oldest = m_samples.front();
    for (int i = 0; i < kMaxColumns; ++i) m_totals[size_t(i)] -= oldest[size_t(i)];
    m_samples.pop_front();
    m_printedBeforeNoteTotal -= m_printedBeforeNote.front() ? 1 : 0;
    m_printedBeforeNote.pop_front();
  }
}

int CHealthMeter::GetPassPercent() const {
  if (m_samples.empty()) return 100;
  return m_totals[0] * 100 / int(m_samples.size());
}

std::vector<CHealthMeter::ReportRow> CHealthMeter::GetReport() const {
  std::vector<ReportRow> rows;
  const int n = int(m_samples.size());
  if (n == 0) return rows;
  rows.push_back({QString::asprintf("%d of %d Passed", m_totals[0], n), m_totals[0] * 100 / n, 1.0, true});
  auto recency = [&](int sinceLast) { return double(n - sinceLast) / double(n); };
  if (n - m_totals[0] > 0) {
    const CToolErrorRegistry& registry = CToolErrorRegistry::Get();
    const int ids = std::min(registry.GetErrorIdCount(), kMaxErrorIds);
    int column = 1;
    for (int i = 0; i < ids; ++i, ++column)
      rows.push_back({registry.GetErrorNames().value(i), m_totals[size_t(column)], recency(m_sinceLast[size_t(column)])});
    for (const char* label : {"Removed", "Duplicate", "Invalid Record", "Sequence Error"}) {
      rows.push_back({QString::fromLatin1(label), m_totals[size_t(column)], recency(m_sinceLast[size_t(column)])});
      ++column;
    }
  }
  int largest = 1;
  for (size_t r = 1; r < rows.size(); ++r) largest = std::max(largest, rows[r].value);
  for (size_t r = 1; r < rows.size(); ++r) rows[r].value = rows[r].value * 100 / largest;
  // Counted apart from the failures: however many pieces went to a printer before their
  // note was on the disk (every one of them on a slow disk), a failure's bar keeps its
  // length. A row that shows is never an empty bar.
  if (m_printedBeforeNoteTotal > 0)
    rows.push_back({QString::fromLatin1(kPrintedEarlyLabel), std::max(1, m_printedBeforeNoteTotal * 100 / n),
                    recency(m_printedBeforeNoteSinceLast), true});
  rows.push_back({QString(), -1, 0});
  return rows;
}

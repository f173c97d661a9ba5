#include "TraceRecorder.h"

namespace zvtest {

TraceRecorder::TraceRecorder(unsigned mask) {
  CDebugTrace::DeleteProgramTrace();
  m_trace = new CDebugTrace(&m_window);
  m_trace->SetActive(true);
  m_trace->SetCategoryMask(mask);
  CDebugTrace::Publish(m_trace);
}

TraceRecorder::~TraceRecorder() {
  CDebugTrace::Publish(nullptr);
  delete m_trace;
}

int TraceRecorder::Count(const QString& text) const {
  int n = 0;
  for (const QString& l : m_window.Lines()) n += l.contains(text);
  return n;
}

}  // namespace zvtest

#include "PerfTime.h"

void CPerfTime::Sample() {
  m_value = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
}

CPerfSpan CPerfTime::operator-(const CPerfTime& earlier) const {
  return CPerfSpan(double(m_value - earlier.m_value) / 1e9);
}

double SecondsSince(const CPerfTime& stamp) { return (CPerfTime() - stamp).GetSeconds(); }

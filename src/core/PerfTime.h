#pragma once
// Time stamps for log lines, posted records and timings: a steady-clock sample taken at
// construction, and the difference of two samples in seconds.
#include <chrono>
#include <cstdint>

class CPerfSpan {
 public:
  CPerfSpan() = default;
  explicit CPerfSpan(double seconds) : m_seconds(seconds) {}
  double GetSeconds() const { return m_seconds; }

 private:
  double m_seconds = 0.0;
};

class CPerfTime {
 public:
  CPerfTime() { Sample(); }
  // Samples the clock again.
  void Sample();
  void Reset() { Sample(); }
  // The raw counter value (nanoseconds of the steady clock).
  int64_t GetValue() const { return m_value; }
  void SetValue(int64_t value) { m_value = value; }
  CPerfSpan operator-(const CPerfTime& earlier) const;

 private:
  int64_t m_value = 0;
};

// Seconds from the stamp to now.
double SecondsSince(const CPerfTime& stamp);

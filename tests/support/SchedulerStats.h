#pragma once
// How long the calling thread has waited for a processor, from the kernel's per-thread
// scheduler statistics: a time measure that a loaded machine, not the code under test,
// accounts for.
#include <cstdio>

namespace zvtest {

// Milliseconds the calling thread has spent runnable but waiting for a processor; 0 where
// the kernel keeps no such figure.
inline double RunQueueMs() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0;
  unsigned long long run = 0, wait = 0;
  const bool ok = std::fscanf(f, "%llu %llu", &run, &wait) == 2;
  std::fclose(f);
  return ok ? double(wait) / 1e6 : 0;
}

}  // namespace zvtest

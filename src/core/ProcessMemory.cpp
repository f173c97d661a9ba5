#include "ProcessMemory.h"

#include <malloc.h>

bool ZvKeepFreedMemory() {
  // A fixed threshold also ends the C library's own adjustment, which would return a
  // freed buffer larger than any before it to the kernel.
  const bool mapped = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
  const bool trimmed = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
  return mapped && trimmed;
}

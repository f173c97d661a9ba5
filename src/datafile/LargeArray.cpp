#include "LargeArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t n) { return (n + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* AllocateLarge(size_t n, bool* zeroed) {
  *zeroed = false;
  if (n < kHugePage) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Map one huge page more than needed and give back what lies outside the aligned part.
  const size_t size = RoundUp(n);
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* p = reinterpret_cast<void*>(aligned);
  // Only advice: where the system has no huge pages the memory works all the same.
  madvise(p, size, MADV_HUGEPAGE);
  *zeroed = true;
  return p;
}

void FreeLarge(void* p, size_t n) {
  if (!p) return;
  if (n < kHugePage)
    std::free(p);
  else
    munmap(p, RoundUp(n));
}

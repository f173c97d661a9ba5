// Freed buffers stay in the process for the next frame.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <memory>

#include "core/ProcessMemory.h"

namespace {

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// Takes a buffer of n bytes, writes every page of it and frees it.
void UseBuffer(size_t n) {
  std::unique_ptr<char[]> p(new char[n]);
  std::memset(p.get(), 1, n);
  volatile char last = p[n - 1];
  (void)last;
}

}  // namespace

// A buffer of a frame's size, freed and taken again, is served from pages the process
// already holds: a fresh one from the kernel would fault once per page (2,048 pages).
TEST(ProcessMemory, AFreedFrameBufferIsServedAgainWithoutFreshPages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's, which the setting is for";
#endif
  ASSERT_TRUE(ZvKeepFreedMemory());
  constexpr size_t kBytes = size_t(8) << 20;
  UseBuffer(kBytes);
  const long before = MinorFaults();
  UseBuffer(kBytes);
  EXPECT_LT(MinorFaults() - before, 64);
}

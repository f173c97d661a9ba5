// A timed read that ends at its deadline leaves its search to finish on a worker thread.
// The test program waits for such searches before it exits: one still running while the
// process tears down its libraries' static objects would crash the program after its
// tests passed.
#include <gtest/gtest.h>

#include <chrono>

#include "vision/ProBarcode.h"

namespace {

class AbandonedSearchesEnvironment : public testing::Environment {
 public:
  void TearDown() override { CProBarcode::WaitForAbandonedSearches(std::chrono::seconds(60)); }
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new AbandonedSearchesEnvironment);

}  // namespace

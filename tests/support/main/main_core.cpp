// GoogleTest entry for engine-side test programs: a QCoreApplication so that event
// loops, timers and sockets work, and the loopback-only network policy.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

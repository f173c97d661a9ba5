// GoogleTest entry for widget test programs: a QApplication on the offscreen platform
// (unless another is set), the loopback-only network policy and a private folder for the
// user settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("ZV_NETWORK", "loopback");
  // The user's settings of this test process live in a folder of its own: tests that run
  // side by side never share them, and no test writes the real user's settings.
  QTemporaryDir userConfig;
  if (userConfig.isValid()) qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

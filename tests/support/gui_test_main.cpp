// GoogleTest main for tests that draw text. Qt's fonts need a GUI application, and the binary
// is also run at build time to list its tests, where the test environment is not set: without a
// chosen platform it runs on "offscreen", which needs no display.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

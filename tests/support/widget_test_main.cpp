// GoogleTest main for tests of real widgets. The binary is also run at build time to list its
// tests, where no display is set: without a chosen platform it runs on "offscreen".
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

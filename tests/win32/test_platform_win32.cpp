// The Win32 platform backend without a window: registry settings, the
// application directory and the path rules, files and the counter.
#include <gtest/gtest.h>

#include "platform/appPath.h"

TEST(Win32AppPath, DirectoryOfTheRunningProgram) {
  const std::string dir = platform_app_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
}

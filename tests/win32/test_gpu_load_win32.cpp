// The GPU load from the vendor library found by its Windows name: a fake
// atiadlxx.dll lies beside this program (and only this one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gpuLoad.h"

namespace {

TEST(Win32GpuLoad, VendorLibraryByItsWindowsName) {
  GpuLoadOptions options;
  ASSERT_TRUE(gpu_load_open(options));
  EXPECT_EQ(gpu_load_source(), GPU_LOAD_VENDOR_LIBRARY);
  EXPECT_STREQ(gpu_load_source_text(), "atiadlxx.dll");
  int percent = -1;
  EXPECT_TRUE(gpu_load_query(&percent));
  EXPECT_EQ(percent, 42);
  gpu_load_close();
  EXPECT_EQ(gpu_load_source(), GPU_LOAD_NONE);
  EXPECT_FALSE(gpu_load_query(&percent));
}

TEST(Win32GpuLoad, AFailedStartIsLoggedAndLeavesNoSource) {
  _putenv_s("FAKE_ADL_CREATE", "fail");
  testing::internal::CaptureStdout();
  GpuLoadOptions options;
  const bool opened = gpu_load_open(options);
  const std::string out = testing::internal::GetCapturedStdout();
  _putenv_s("FAKE_ADL_CREATE", "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(out, "ADL_Main_Control_Create failed!\n");
  EXPECT_EQ(gpu_load_source(), GPU_LOAD_NONE);
  EXPECT_STREQ(gpu_load_source_text(), "none");
}

}  // namespace

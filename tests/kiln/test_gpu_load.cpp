// The GPU-load source over a fake DRM folder: which card's busy file is
// chosen, what its contents read as, and the state when nothing is there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/gpuLoad.h"

namespace {

class GpuLoadTest : public ::testing::Test {
 public:
  std::string root;
  void SetUp() override {
    gpu_load_close();
    char pattern[] = "/tmp/gpuload_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    gpu_load_close();
    std::string cmd = "rm -rf '" + root + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // Creates ROOT/entry/device/ and, unless contents is null, the busy file.
  std::string card(const char* entry, const char* contents) {
    const std::string dir = root + "/" + entry;
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/device").c_str(), 0755);
    const std::string file = dir + "/device/" + GPU_LOAD_BUSY_FILE;
    if (contents) write(file, contents);
    return file;
  }
  static void write(const std::string& file, const char* contents) {
    FILE* f = fopen(file.c_str(), "w");  // in place: an open source re-reads it
    ASSERT_NE(f, nullptr);
    fputs(contents, f);
    fclose(f);
  }
  // Only the kernel file, so that a library installed on the machine cannot
  // answer first.
  bool openFake() {
    GpuLoadOptions o;
    o.vendorLibrary = false;
    o.managementLibrary = false;
    o.drmRoot = root.c_str();
    return gpu_load_open(o);
  }
};

TEST_F(GpuLoadTest, ReadsTheLowestCardWithABusyFileAndFollowsItsChanges) {
  card("card0", nullptr);          // a card whose driver has no busy figure
  card("card0-DP-1", "99\n");      // a connector, not a card
  card("card3", "55\n");
  const std::string file = card("card2", "37\n");
  ASSERT_TRUE(openFake());
  EXPECT_EQ(gpu_load_source(), GPU_LOAD_AMDGPU_SYSFS);
  EXPECT_EQ(std::string(gpu_load_source_text()), file);
  int percent = -1;
  ASSERT_TRUE(gpu_load_query(&percent));
  EXPECT_EQ(percent, 37);
  write(file, "81\n");
  ASSERT_TRUE(gpu_load_query(&percent));
  EXPECT_EQ(percent, 81);
  // A second open keeps the source.
  EXPECT_TRUE(openFake());
  EXPECT_EQ(std::string(gpu_load_source_text()), file);

  gpu_load_close();
  EXPECT_EQ(gpu_load_source(), GPU_LOAD_NONE);
  EXPECT_STREQ(gpu_load_source_text(), "none");
  EXPECT_FALSE(gpu_load_query(&percent));
}

TEST_F(GpuLoadTest, FileContentsThatAreNoPercentFailTheQueryAndLeaveTheValue) {
  const std::string file = card("card0", "50\n");
  ASSERT_TRUE(openFake());
  struct Case {
    const char* contents;
    bool ok;
    int percent;
  } cases[] = {
      {"0\n", true, 0},    {"100\n", true, 100}, {"7", true, 7},   {"101\n", false, 0}, {"-1\n", false, 0},
      {"", false, 0},      {"12abc\n", false, 0}, {"x\n", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    write(file, c.contents);
    int percent = 1234;
    EXPECT_EQ(gpu_load_query(&percent), c.ok);
    EXPECT_EQ(percent, c.ok ? c.percent : 1234);
  }
}

TEST_F(GpuLoadTest, NoSourceIsNormal) {
  struct Case {
    const char* what;
    void (*prepare)(GpuLoadTest*);
  } cases[] = {
      {"empty folder", [](GpuLoadTest*) {}},
      {"only connectors and cards without the file",
       [](GpuLoadTest* t) {
         t->card("card0", nullptr);
         t->card("card1-HDMI-A-1", "20\n");
         t->card("renderD128", "20\n");
       }},
      {"a busy file that never reads as a percent", [](GpuLoadTest* t) { t->card("card0", "busy\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(this);
    EXPECT_FALSE(openFake());
    EXPECT_EQ(gpu_load_source(), GPU_LOAD_NONE);
    int percent = 5;
    EXPECT_FALSE(gpu_load_query(&percent));
    EXPECT_EQ(percent, 5);
  }
  GpuLoadOptions missing;
  missing.vendorLibrary = missing.managementLibrary = false;
  missing.drmRoot = "/nonexistent/drm";
  EXPECT_FALSE(gpu_load_open(missing));
  missing.drmRoot = nullptr;
  EXPECT_FALSE(gpu_load_open(missing));
}

}  // namespace

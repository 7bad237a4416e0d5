// The worldgen program: its output folder, determinism and argument errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "hmGen.h"
#include "worldExport.h"
#include "worldTestUtil.h"

namespace fs = std::filesystem;

namespace {

// code is -1 when the program did not exit normally, so a crash never matches an expected 0, 1 or
// 2.
struct RunResult {
  int code;
  std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class WorldgenCli : public ::testing::Test {
 protected:
  fs::path tmp;
  void SetUp() override {
    // The process id and test name keep folders apart between tests and between concurrent test
    // runs. Removing first clears leftovers of an earlier aborted run.
    tmp = fs::temp_directory_path() /
          ("worldgen_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
  }
  void TearDown() override { fs::remove_all(tmp); }

  // prefix: shell commands run before the program (limits, traps).
  RunResult run(const std::string& args, const std::string& prefix = "") {
    // args are pasted unquoted so callers can pass their own quoted paths. Output goes to files in
    // tmp instead of pipes, so any amount can be captured and then read back with slurp.
    std::string cmd = prefix + std::string("'") + WORLDGEN_PATH + "' " + args + " >'" + (tmp / "stdout.txt").string() + "' 2>'" +
                      (tmp / "stderr.txt").string() + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(tmp / "stdout.txt");
    r.err = slurp(tmp / "stderr.txt");
    return r;
  }
};

// Sizes are 65536 cells times bytes per cell in the same order: 4 per float, 16 per four-float
// water cell, 24 per layer column and 12 per surface cell.
const char* const RAW_FILES[] = {"height.f32", "target_height.f32", "water.f32x4", "layers.bin", "surface.bin"};
const uintmax_t RAW_SIZES[] = {65536 * 4, 65536 * 4, 65536 * 16, 65536 * 24, 65536 * 12};

TEST_F(WorldgenCli, WritesArraysPreviewsAndSummaryMatchingTheLibrary) {
  fs::path out = tmp / "w";
  RunResult r = run("--seed 12345 --out '" + out.string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("game_rnd_seed=12345;\n", 0), 0u) << r.out;
  for (const char* line : {"computed   92160 erosion droplets in", "generated hmap in", "ht range -",
                           "array size 0M (256x256)"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Each array file must be exactly the raw size of its 256x256 array.
  for (int k = 0; k < 5; k++) EXPECT_EQ(fs::file_size(out / RAW_FILES[k]), RAW_SIZES[k]) << RAW_FILES[k];

  // The same seed in the library gives the same bytes.
  make_world(12345);
  // The files are compared with the library's in-memory arrays byte for byte, so program and
  // library must produce the same layout from the same seed.
  EXPECT_EQ(slurp(out / "height.f32"), std::string((const char*)hm_height, sizeof(hm_height)));
  EXPECT_EQ(slurp(out / "surface.bin"), std::string((const char*)hm_surface, sizeof(hm_surface)));
  EXPECT_EQ(slurp(out / "layers.bin"), std::string((const char*)hm_layers, sizeof(hm_layers)));

  std::string summary = slurp(out / "world.txt");
  EXPECT_NE(summary.find("seed=12345\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("water_volume=0\n"), std::string::npos) << summary;
  // rnd_state is the generator's state after make_world here, so the summary must record it at the
  // same point. %.9g gives nine significant digits, enough to print a float's exact value back.
  EXPECT_NE(summary.find("rnd_state=" + std::to_string(rnd_state) + "\n"), std::string::npos) << summary;
  HeightRange hr = height_range();
  char range[100];
  snprintf(range, sizeof(range), "height_min=%.9g\nheight_max=%.9g\n", hr.lowest, hr.highest);
  EXPECT_NE(summary.find(range), std::string::npos) << summary;

  // PNG signature and header: 256 x 256, 16-bit grey and 8-bit RGB.
  struct Png {
    const char* name;
    int depth, type;
  } pngs[] = {{"height.png", 16, 0}, {"colour.png", 8, 2}};
  // An IHDR chunk follows the 8-byte signature and a 4-byte length. Width and height are
  // big-endian at bytes 16..23 (256 is 00 00 01 00), then bit depth at 24 and colour type at 25 (0
  // grey, 2 RGB). 33 bytes is signature plus the 25-byte chunk.
  for (const Png& p : pngs) {
    std::string png = slurp(out / p.name);
    ASSERT_GT(png.size(), 33u) << p.name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
    EXPECT_EQ((int)(uint8_t)png[24], p.depth) << p.name;
    EXPECT_EQ((int)(uint8_t)png[25], p.type) << p.name;
  }
}

TEST_F(WorldgenCli, SameSeedTwiceGivesIdenticalFilesWithWaterErosionAndSteps) {
  std::string args = " --seed 77 --water 1 --erode --steps 20";
  ASSERT_EQ(run("--out '" + (tmp / "a").string() + "'" + args).code, 0);
  RunResult r = run("--out '" + (tmp / "b").string() + "'" + args);
  ASSERT_EQ(r.code, 0) << r.err;
  // Differing first and last positions of the line prove it appears at least twice.
  EXPECT_NE(r.out.find("computed   92160 erosion droplets"), r.out.rfind("computed   92160 erosion droplets"))
      << "the developer erosion runs after the generator's";
  for (const char* f : {"height.f32", "target_height.f32", "water.f32x4", "layers.bin", "surface.bin", "world.txt",
                        "height.png", "colour.png"})
    EXPECT_EQ(slurp(tmp / "a" / f), slurp(tmp / "b" / f)) << f;
  std::string summary = slurp(tmp / "a" / "world.txt");
  size_t at = summary.find("water_volume=");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of "water_volume=". Depth 1 on 65536 cells gives a volume near 65536.
  EXPECT_NEAR(std::stod(summary.substr(at + 13)), 65536.0, 1.0);
  // After erosion the old land eases towards the eroded shape: they differ.
  EXPECT_NE(slurp(tmp / "a" / "height.f32"), slurp(tmp / "a" / "target_height.f32"));
}

TEST_F(WorldgenCli, LoggedSeedReproducesTheWorld) {
  // Without --seed the counter seeds the world; the logged value must give it back.
  RunResult first = run("--out '" + (tmp / "free").string() + "'");
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string key = "game_rnd_seed=";
  ASSERT_EQ(first.out.rfind(key, 0), 0u) << first.out;
  // The seed is the text between the key and the first ';'.
  std::string seed = first.out.substr(key.size(), first.out.find(';') - key.size());
  EXPECT_NE(slurp(tmp / "free" / "world.txt").find("seed=" + seed + "\n"), std::string::npos);
  RunResult again = run("--seed " + seed + " --out '" + (tmp / "again").string() + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  for (const char* f : RAW_FILES) EXPECT_EQ(slurp(tmp / "free" / f), slurp(tmp / "again" / f)) << f;
}

// Every stage folder must hold all five arrays at full size, even for stages that do nothing with
// this seed. The last stage must equal the final output.
TEST_F(WorldgenCli, StagesGetNumberedFoldersEvenWhenSkipped) {
  fs::path out = tmp / "s";
  RunResult r = run("--seed 12345 --stages --out '" + out.string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const char* stages[] = {"00-noise_init", "01-rock1",  "02-rock2",     "03-hills",    "04-plates",
                          "05-faults",     "06-erosion", "07-buildings", "08-recentred"};
  for (const char* s : stages)
    for (int k = 0; k < 5; k++) EXPECT_EQ(fs::file_size(out / s / RAW_FILES[k]), RAW_SIZES[k]) << s;
  EXPECT_EQ(slurp(out / "08-recentred" / "height.f32"), slurp(out / "height.f32"));
  EXPECT_NE(slurp(out / "01-rock1" / "height.f32"), slurp(out / "02-rock2" / "height.f32"));
  // The cleared world before any rock: all zero heights.
  EXPECT_EQ(slurp(out / "00-noise_init" / "height.f32"), std::string(65536 * 4, '\0'));
}

TEST_F(WorldgenCli, BadArgumentsShowUsageAndExitTwo) {
  const char* bad[] = {"--seed",        "--seed abc",   "--seed -5",       "--seed 12x",  "--seed 99999999999999999999",
                       "--water",       "--water -1",   "--water nan",     "--water 1e99", "--steps",
                       "--steps -3",    "--steps 1.5",  "--out",           "--out ''",    "--bogus",
                       "extra"};
  for (const char* args : bad) {
    RunResult r = run(std::string(args) + " --out '" + (tmp / "never").string() + "'");
    // A bare "--out" is rerun alone, since the appended --out and path would otherwise follow it.
    if (std::string(args) == "--out") r = run("--out");
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find("usage: worldgen"), std::string::npos) << args << "\n" << r.err;
  }
  // No rejected argument list may create the output folder.
  EXPECT_FALSE(fs::exists(tmp / "never"));
  RunResult help = run("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: worldgen"), std::string::npos);
}

TEST_F(WorldgenCli, UnwritableOutputExitsOneWithAMessage) {
  std::ofstream(tmp / "plainfile") << "x";
  // A plain file, and a path beneath one, must both fail with exit 1 and a message naming the
  // path.
  for (std::string dir : {(tmp / "plainfile").string(), (tmp / "plainfile" / "sub").string()}) {
    RunResult r = run("--seed 1 --out '" + dir + "'");
    EXPECT_EQ(r.code, 1) << dir;
    EXPECT_NE(r.err.find("worldgen: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir), std::string::npos) << r.err;
  }
  // A folder that exists but cannot be written (unless we are root, who can write anywhere).
  fs::path ro = tmp / "readonly";
  fs::create_directories(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  // The probe shows whether writes are really refused, since root can write anyway. The check is
  // skipped when they are not.
  std::ofstream probe(ro / "probe");
  bool writable = probe.good();
  probe.close();
  if (!writable) {
    RunResult r = run("--seed 1 --out '" + ro.string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("can't use output folder"), std::string::npos) << r.err;
  }
  // Owner rights return so TearDown can delete the folder.
  fs::permissions(ro, fs::perms::owner_all);
}

// A run that fails part way (here: a file size limit hit at the third array)
// leaves the previous world exactly as it was and no half-written folder; a
// later complete run replaces it.
TEST_F(WorldgenCli, FailedRunLeavesThePreviousWorldWhole) {
  fs::path out = tmp / "w";
  ASSERT_EQ(run("--seed 1 --out '" + out.string() + "'").code, 0);
  std::vector<std::pair<std::string, std::string>> before;
  // Name and content pairs, sorted, capture the whole previous world for comparison.
  for (const auto& e : fs::directory_iterator(out)) before.push_back({e.path().filename(), slurp(e.path())});
  std::sort(before.begin(), before.end());

  // The shell ignores the size-limit signal, so the write fails with EFBIG.
  RunResult r = run("--seed 2 --out '" + out.string() + "'", "trap '' XFSZ; ulimit -f 600; ");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& e : fs::directory_iterator(out)) after.push_back({e.path().filename(), slurp(e.path())});
  std::sort(after.begin(), after.end());
  EXPECT_TRUE(before == after) << "the previous world changed";
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(tmp)) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  // tmp must hold only the capture files and w, with no partial or temporary folder beside it.
  EXPECT_EQ(beside, (std::vector<std::string>{"stderr.txt", "stdout.txt", "w"}));

  ASSERT_EQ(run("--seed 2 --out '" + out.string() + "'").code, 0);
  EXPECT_EQ(slurp(out / "world.txt").rfind("seed=2\n", 0), 0u);
  // Files of other programs in the folder are not thrown away with the old world.
  std::ofstream(out / "notes.txt") << "mine";
  RunResult third = run("--seed 3 --out '" + out.string() + "'");
  ASSERT_EQ(third.code, 0) << third.err;
  EXPECT_NE(third.out.find("kept as"), std::string::npos) << third.out;
  EXPECT_EQ(slurp(out / "world.txt").rfind("seed=3\n", 0), 0u);
  int keptCopies = 0;
  // Exactly one folder directly under tmp holds notes.txt after the third run.
  for (const auto& e : fs::directory_iterator(tmp)) keptCopies += fs::exists(e.path() / "notes.txt");
  EXPECT_EQ(keptCopies, 1);
}

// A full disk is reported as such, also when the error shows only when the
// buffered file is closed.
TEST(WorldExport, FullDiskIsReportedAsNoSpace) {
  const fs::path dir = fs::temp_directory_path() / ("worldexport_full_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Writes to /dev/full fail with ENOSPC. The symlink makes the summary file land there, including
  // when the failure shows only on close.
  fs::create_symlink("/dev/full", dir / "world.txt");
  char err[4352] = "";
  EXPECT_FALSE(export_summary(dir.c_str(), 1, err, sizeof err));
  EXPECT_NE(std::string(err).find("No space left on device"), std::string::npos) << err;
  // The same err buffer is reused; the height preview now points at /dev/full.
  fs::create_symlink("/dev/full", dir / "height.png");
  EXPECT_FALSE(export_previews(dir.c_str(), err, sizeof err));
  EXPECT_NE(std::string(err).find("No space left on device"), std::string::npos) << err;
  fs::remove_all(dir);
}

}  // namespace

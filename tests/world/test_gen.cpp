// The world generator: determinism, stages, stamps, recentring and its log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "hmErosion.h"
#include "hmGen.h"
#include "worldTestUtil.h"

// Defined outside the anonymous namespace so the erosion tests can call it too; the generator's
// log is captured and discarded.
void make_world(uint64_t seed) {
  rnd_state = seed;
  ::testing::internal::CaptureStdout();
  create_world();
  ::testing::internal::GetCapturedStdout();
}

namespace {

// The final random state must match too, so both the number of draws and the map are fixed by the
// seed.
TEST(Generator, SameSeedGivesBitIdenticalWorlds) {
  make_world(12345);
  uint64_t a = world_hash();
  uint64_t after = rnd_state;
  make_world(12345);
  EXPECT_EQ(world_hash(), a);
  EXPECT_EQ(rnd_state, after);
  make_world(12346);
  EXPECT_NE(world_hash(), a);
}

// Known worlds: any change to a draw, a stage or the arithmetic of the
// pipeline shows here (seed 4 has plates and faults, 12345 hills are skipped).
TEST(Generator, KnownSeedsGiveKnownWorlds) {
  struct Case {
    uint64_t seed, hash, final_state;
  } cases[] = {
      {12345, 0x934b024d226102ccull, 12601722136218024094ull},
      {4, 0xd67b3baeec54f4e6ull, 9111709203647787830ull},
  };
  // Each case pins both the map hash and the random state after generation.
  for (const Case& c : cases) {
    make_world(c.seed);
    EXPECT_EQ(world_hash(), c.hash) << c.seed;
    EXPECT_EQ(rnd_state, c.final_state) << c.seed;
  }
}

TEST(Generator, EndsAtRestWithTargetsAndWaterCopied) {
  make_world(2024);
  // After generation the targets equal the heights and the water copy equals the water, byte for
  // byte.
  EXPECT_EQ(memcmp(hm_height, hm_target_height, sizeof(hm_height)), 0);
  EXPECT_EQ(memcmp(hm_water, hm_water_prev, sizeof(hm_water)), 0);
  HeightRange r = height_range();
  // Recentring leaves the lowest height equal to minus the highest; hm_height_range_const carries
  // the highest in y and 1 in w.
  EXPECT_FLOAT_EQ(r.lowest, -r.highest);
  EXPECT_GT(r.highest, 1.0f);
  EXPECT_FLOAT_EQ(hm_height_range_const.y, r.highest);
  EXPECT_EQ(hm_height_range_const.w, 1.0f);
}

TEST(Generator, LogsTimingRangeAndSize) {
  rnd_state = 12345;
  ::testing::internal::CaptureStdout();
  create_world();
  std::string log = ::testing::internal::GetCapturedStdout();
  std::smatch m;
  EXPECT_TRUE(std::regex_search(log, std::regex("computed   92160 erosion droplets in +[0-9]+ ms, [0-9]+ droplets/s\n")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("  [0-9]+\\.[0-9][0-9] average path length, [0-9]+ long paths cut, "
                                                "[0-9]+ random directions picked\n")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)generated hmap in [0-9]+ ms\n"))) << log;
  // The two captured numbers must match as printed text, apart from the minus sign.
  ASSERT_TRUE(std::regex_search(log, m, std::regex("\nht range (-[0-9.e+]+) \\.\\. ([0-9.e+]+)\n"))) << log;
  std::string low = m[1].str();
  EXPECT_EQ(low.substr(1), m[2].str());
  EXPECT_NE(log.find("\narray size 0M (256x256)\n"), std::string::npos) << log;
  // Erosion is logged before the generation time, which is before the range.
  EXPECT_LT(log.find("computed"), log.find("generated hmap"));
  EXPECT_LT(log.find("generated hmap"), log.find("ht range"));
}

std::vector<std::string> g_stages;
// Stages are recorded as "index:name" so both numbering and order are compared.
void record_stage(int stage, const char* name) { g_stages.push_back(std::to_string(stage) + ":" + name); }

std::vector<std::string> g_progress;
void record_progress(const char* text, float fraction) {
  char buf[300];
  // The fraction is printed to four places, so reports with fraction -1 read "-1.0000"; longer
  // texts are cut at the buffer size.
  snprintf(buf, sizeof(buf), "%s|%.4f", text, fraction);
  g_progress.push_back(buf);
}

TEST(Generator, ReportsEveryStageAndProgress) {
  g_stages.clear();
  g_progress.clear();
  set_stage_hook(record_stage);
  set_progress_hook(record_progress);
  make_world(12345);
  // Both hooks are removed before any check can fail, so later tests never see them.
  set_stage_hook(nullptr);
  set_progress_hook(nullptr);
  std::vector<std::string> expect = {"0:noise_init", "1:rock1",   "2:rock2",     "3:hills",    "4:plates",
                                     "5:faults",     "6:erosion", "7:buildings", "8:recentred"};
  EXPECT_EQ(g_stages, expect);
  ASSERT_GE(g_progress.size(), 6u);
  EXPECT_EQ(g_progress.front(), "Generating new world...|-1.0000");
  EXPECT_EQ(g_progress[1], "Adding basic rock|-1.0000");
  EXPECT_EQ(g_progress.back(), "Computing shadows...|-1.0000");
  EXPECT_EQ(g_progress[g_progress.size() - 2], "Recentering map|-1.0000");
  // 92160 droplets: progress at 16384, 32768, ..., 81920.
  int erosion = 0;
  for (const std::string& p : g_progress)
    if (p.rfind("Calculating erosion|", 0) == 0) erosion++;
  EXPECT_EQ(erosion, 5);
  // The first report comes at droplet 16384 of 92160: (16384 + 0.5) / 92160 is about 0.17778,
  // printed as 0.1778.
  EXPECT_NE(std::find(g_progress.begin(), g_progress.end(), "Calculating erosion|0.1778"), g_progress.end());
  // Without a hook nothing is reported and nothing breaks.
  hm_progress("nobody listens", 0.5f);
}

// Replays the generator's linear step s * RND_MULTIPLIER + RND_INCREMENT a given number of times,
// so a test can check exactly how many draws a call made.
uint64_t advance(uint64_t s, uint64_t steps) {
  while (steps--) s = s * RND_MULTIPLIER + RND_INCREMENT;
  return s;
}

TEST(Generator, FractalDrawsFixedCountAndWraps) {
  std::vector<float> buf(HMAP_CELLS, 0.0f);
  rnd_state = 5;
  fill_fractal(buf.data(), 1.0f, 0.5f);
  // The number of draws is fixed, whatever values come out.
  EXPECT_EQ(rnd_state, advance(5, 87376));
  float lo = buf[0], hi = buf[0];
  for (float v : buf) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GT(lo, -0.6f);
  EXPECT_LT(hi, 1.6f);
  std::vector<float> again(HMAP_CELLS, 0.0f);
  rnd_state = 5;
  fill_fractal(again.data(), 1.0f, 0.5f);
  EXPECT_EQ(again, buf);
}

TEST(Generator, RampLookupClampsAndInterpolates) {
  ColorRamp ramp;
  make_color_ramp(ramp, {0.0f, 1.0f, 0.5f, 1.0f}, {1.0f, 0.0f, 0.5f, 0.0f});
  EXPECT_FLOAT_EQ(ramp.entry[128].x, 0.5f);
  EXPECT_FLOAT_EQ(ramp.entry[256].y, 0.0f);
  struct Case {
    float p, x;
  } cases[] = {{-5.0f, 0.0f}, {0.0f, 0.0f}, {64.5f, 64.5f / 256.0f}, {256.0f, 1.0f}, {1e9f, 1.0f}, {NAN, 0.0f}};
  // Positions below 0 and NaN give the first entry, positions at or above 256 the last; 64.5 lands
  // a quarter of the way, at x = 64.5 / 256.
  for (const Case& c : cases) EXPECT_NEAR(ramp_lookup(ramp, c.p).x, c.x, 1e-6f) << c.p;
}

TEST(Generator, FaultNearTheEdgeContinuesAcrossIt) {
  // The same fault centred at (0, 128) and at (128, 0), with the same noise
  // offset, must give the same picture shifted by half the map both ways.
  rnd_state = 31;
  noise_init();
  ColorRamp ramp;
  make_color_ramp(ramp, unpack_color(0xC8967846u), unpack_color(0x64963C0Fu));
  std::vector<float> a(HMAP_CELLS, 0.0f), b(HMAP_CELLS, 0.0f);
  clear_world();
  uint64_t s = rnd_state;
  stamp_fault(&ramp, 1, 0.0f, 128.0f, 0.6f, 0.8f, 15.0f, 0.5f, 255, a.data());
  std::vector<SurfaceCell> sa(hm_surface, hm_surface + HMAP_CELLS);
  // One stamp_fault call makes exactly one draw, so restoring s gives the second stamp the same
  // noise.
  EXPECT_EQ(rnd_state, advance(s, 1));
  clear_world();
  rnd_state = s;
  stamp_fault(&ramp, 1, 128.0f, 0.0f, 0.6f, 0.8f, 15.0f, 0.5f, 255, b.data());
  int changed = 0, coloured = 0;
  for (int z = 0; z < HMAP_SIZE; z++) {
    for (int x = 0; x < HMAP_SIZE; x++) {
      // j is offset by half the map on both axes, so hm_index must wrap j back onto the map.
      int i = hm_index(x, z), j = hm_index(x + 128, z + 128);
      ASSERT_EQ(a[i], b[j]) << x << "," << z;
      ASSERT_EQ(sa[i].color, hm_surface[j].color);
      if (a[i] != 0.0f) changed++;
      if (sa[i].color != SURFACE_DEFAULT_COLOR) coloured++;
    }
  }
  // Cells on both sides of the edge x = 0 were changed.
  EXPECT_NE(a[hm_index(3, 128)], 0.0f);
  EXPECT_NE(a[hm_index(252, 128)], 0.0f);
  EXPECT_GT(changed, 10000);
  EXPECT_GT(coloured, 100);
  // A zero direction leaves the fault undirected but still well defined.
  std::vector<float> c(HMAP_CELLS, 0.0f);
  // A null ramp with a zero direction must still give finite heights everywhere.
  stamp_fault(nullptr, -1, 10.0f, 10.0f, 0.0f, 0.0f, 10.0f, 0.5f, 255, c.data());
  for (float v : c) ASSERT_TRUE(std::isfinite(v));
}

TEST(Generator, BuildingLevelsSlopeAndBooksMaterial) {
  clear_world();
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) hm_height[hm_index(x, z)] = (float)x * 0.5f;
  // Template 2 (4 x 3 cells, scale 6, a "99" in the middle row) at (10, 20):
  // footprint columns 9..12, rows 19..21.
  stamp_building(10, 20, 2 + 4 * 1000);
  // The footprint's old heights are 4.5 to 6.0, so the levelled height is 5.25.
  float avg = (4.5f + 5.0f + 5.5f + 6.0f) / 4.0f;
  for (int z = 19; z <= 21; z++) {
    for (int x = 9; x <= 12; x++) {
      bool body = z == 20 && (x == 10 || x == 11);
      // Body cells rise by 9 * 6 / 9 * 0.25 = 1.5 above the level.
      float b = body ? 9.0f * 6.0f / 9.0f * 0.25f : 0.0f;
      int i = hm_index(x, z);
      EXPECT_FLOAT_EQ(hm_height[i], avg + b) << x << "," << z;
      const LayerColumn& c = hm_layers[i];
      float old = (float)x * 0.5f;
      // Fill is booked in hundredths of a height unit, truncated; column 9 gets (5.25 - 4.5) * 100
      // = 75 and columns above the level get none.
      uint16_t fill = old < avg ? (uint16_t)((avg - old) * 100.0f) : 0;
      if (body) {
        EXPECT_EQ(c.types & 15u, 2u);
        EXPECT_EQ(c.thickness[0], 150);
        EXPECT_EQ(c.thickness[1], fill);
        if (fill) {
          EXPECT_EQ((c.types >> 4) & 15u, 4u);
        }
      } else {
        EXPECT_EQ(c.thickness[0], fill);
        if (fill) {
          EXPECT_EQ(c.types & 15u, 4u);
        }
      }
    }
  }
  EXPECT_FLOAT_EQ(hm_height[hm_index(13, 20)], 6.5f);  // outside untouched
  EXPECT_FLOAT_EQ(hm_height[hm_index(8, 20)], 4.0f);
  // A footprint over the corner of the map wraps.
  stamp_building(0, 0, 0);
  EXPECT_EQ(hm_height[hm_index(255, 255)], hm_height[hm_index(1, 1)]);  // both digit 8
  // The levels on both sides of the corner differ by 27 / 9 * 0.25 = 0.75.
  EXPECT_FLOAT_EQ(hm_height[hm_index(0, 0)] - hm_height[hm_index(255, 255)], 27.0f / 9.0f * 0.25f);
}

TEST(Generator, RecenterMakesRangeSymmetric) {
  clear_world();
  hm_height[0] = 3.0f;
  hm_height[100] = -1.0f;
  hm_height[200] = 11.0f;
  // The range -1..11 has midpoint 5, so heights shift by -5, giving -6..6 and a returned
  // half-range of 6; cell 0 goes from 3 to -2.
  EXPECT_FLOAT_EQ(recenter_heights(), 6.0f);
  HeightRange r = height_range();
  EXPECT_FLOAT_EQ(r.lowest, -6.0f);
  EXPECT_FLOAT_EQ(r.highest, 6.0f);
  EXPECT_FLOAT_EQ(hm_height[0], -2.0f);
}

TEST(Generator, HillsAndPlatesStayWithinTheirHeights) {
  rnd_state = 77;
  noise_init();
  clear_world();
  add_hills(8, 0.0f, 10.0f, 1.0f);
  HeightRange r = height_range();
  EXPECT_GE(r.lowest, 0.0f);
  EXPECT_LE(r.highest, 10.0f);
  EXPECT_GT(r.highest, 1.0f);
  clear_world();
  // Plates drawn between heights 0 and 20 must keep every cell in that range and still vary by
  // more than 1.
  add_plates(8, 1, 0.0f, 20.0f, 0.15f, 5, 4.0f);
  r = height_range();
  EXPECT_GE(r.lowest, 0.0f);
  EXPECT_LE(r.highest, 20.0f);
  EXPECT_GT(r.highest - r.lowest, 1.0f);
}

}  // namespace

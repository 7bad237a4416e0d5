// Droplet erosion: the documented special cases and agreement with the
// plain reference version.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "hmErosion.h"
#include "hmGen.h"
#include "reference.h"
#include "worldTestUtil.h"

namespace {

std::string run_erosion(uint32_t count, ErosionStats* stats = nullptr) {
  ::testing::internal::CaptureStdout();
  ErosionStats s = erode_droplets(count, DEFAULT_EROSION_PARAMS);
  if (stats) *stats = s;
  return ::testing::internal::GetCapturedStdout();
}

TEST(Erosion, FlatMapPicksRandomDirectionsAndOnlyClearsOverlays) {
  clear_world();
  for (int i = 0; i < HMAP_CELLS; i++) {
    hm_surface[i].overlay = 0x80102030u;
    hm_surface[i].classes = (i & 1) ? 0x111u : 0x121u;  // odd cells: overlay class 1 (kept)
  }
  rnd_state = 9;
  ErosionStats st;
  std::string log = run_erosion(500, &st);
  EXPECT_EQ(st.random_directions, 500u);
  EXPECT_EQ(st.total_steps, 0u);
  EXPECT_EQ(st.paths_cut, 0u);
  EXPECT_NE(log.find("  0.00 average path length, 0 long paths cut, 500 random directions picked\n"), std::string::npos)
      << log;
  int cleared = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_EQ(hm_height[i], 0.0f);
    ASSERT_EQ(hm_surface[i].color, SURFACE_DEFAULT_COLOR);
    if (i & 1) {
      ASSERT_EQ(hm_surface[i].overlay, 0x80102030u);
      ASSERT_EQ(hm_surface[i].classes, 0x111u);
    } else if (hm_surface[i].overlay == 0) {
      ASSERT_EQ(hm_surface[i].classes, 0x101u);  // overlay class cleared, other bits kept
      cleared++;
    }
  }
  // Each droplet deposits nothing on the four cells at its start, clearing their overlays.
  EXPECT_GT(cleared, 100);
  // The start cells are the first two byte draws of each droplet.
  rnd_state = 9;
  for (int k = 0; k < 500; k++) {
    int x = (int)rnd_byte(), z = (int)rnd_byte();
    rnd_next();  // the random direction
    if (!(x & 1)) {
      EXPECT_EQ(hm_surface[hm_index(x, z)].overlay, 0u);
    }
  }
}

TEST(Erosion, CountZeroChangesNothing) {
  make_world(3);
  uint64_t before = world_hash();
  uint64_t state = rnd_state;
  ErosionStats st;
  std::string log = run_erosion(0, &st);
  EXPECT_EQ(world_hash(), before);
  EXPECT_EQ(rnd_state, state);
  EXPECT_EQ(st.total_steps, 0u);
  EXPECT_TRUE(std::regex_search(log, std::regex("^computed       0 erosion droplets in +[0-9]+ ms, 0 droplets/s\n"))) << log;
}

TEST(Erosion, DropletRunningIntoAPitFillsIt) {
  // A cone falling towards a one-cell pit at (40, 40); the droplet starts at
  // (44, 40), where the first two byte draws put it.
  clear_world();
  rnd_state = 0;
  uint64_t seed = 0;
  for (;; seed++) {  // find a state whose first droplet starts at (44, 40)
    rnd_state = seed;
    if (rnd_byte() == 44 && rnd_byte() == 40) break;
  }
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float dx = (float)(x - 40), dz = (float)(z - 40);
      hm_height[hm_index(x, z)] = std::sqrt(dx * dx + dz * dz) * 0.5f;
    }
  hm_height[hm_index(40, 40)] = -1.0f;
  float pit_before = hm_height[hm_index(40, 40)];
  rnd_state = seed;
  ErosionStats st;
  run_erosion(1, &st);
  EXPECT_EQ(st.paths_cut, 0u);
  EXPECT_GT(st.total_steps, 2u);
  EXPECT_LT(st.total_steps, 20u);
  EXPECT_GT(hm_height[hm_index(40, 40)], pit_before);
  // The carried colour (eroded grey tinted towards yellow) shows in the pit.
  EXPECT_NE(hm_surface[hm_index(40, 40)].color, SURFACE_DEFAULT_COLOR);
  EXPECT_LT(hm_height[hm_index(44, 40)], 2.0f);  // the start was eroded
}

TEST(Erosion, GeneratorRunDepositsColourAndKeepsHeightsFinite) {
  make_world(12345);
  int tinted = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_TRUE(std::isfinite(hm_height[i]));
    Float4 c = unpack_color(hm_surface[i].color);
    if (c.x > c.z + 0.2f) tinted++;  // yellowish deposits
  }
  EXPECT_GT(tinted, 1000);
}

// The optimised erosion must give the same bits as the plain version, with
// the colours applied on the worker thread and in place.
TEST(Erosion, MatchesReferenceBitForBit) {
  struct Case {
    uint64_t seed;
    bool worker;
  };
  for (Case c : {Case{12345, true}, Case{7, true}, Case{99999, true}, Case{12345, false}, Case{7, false}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed << (c.worker ? ", worker" : ", in place"));
    set_erosion_color_worker(c.worker);
    const uint64_t seed = c.seed;
    make_world(seed);
    hm_surface[100].classes |= 0x10u;  // one kept overlay
    hm_surface[100].overlay = 0xFF000000u;
    auto start = snapshot_world();
    rnd_state = seed * 31 + 1;
    ErosionStats a;
    run_erosion(30000, &a);
    uint64_t fast = world_hash(), fast_rnd = rnd_state;
    start->restore();
    rnd_state = seed * 31 + 1;
    ::testing::internal::CaptureStdout();
    ErosionStats b = reference::reference_erode_droplets(30000, DEFAULT_EROSION_PARAMS);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(world_hash(), fast) << seed;
    EXPECT_EQ(rnd_state, fast_rnd);
    EXPECT_EQ(a.total_steps, b.total_steps);
    EXPECT_EQ(a.random_directions, b.random_directions);
    EXPECT_EQ(a.paths_cut, b.paths_cut);
  }
  set_erosion_color_worker(true);
}

}  // namespace

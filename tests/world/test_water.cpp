// Land easing, terrain interpolation and water flow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hmGen.h"
#include "hmWater.h"
#include "reference.h"
#include "worldTestUtil.h"

namespace {

constexpr float DT = 0.05f;

double water_total() {
  double s = 0.0;
  for (const WaterCell& w : hm_water) s += w.depth;
  return s;
}

float min_depth() {
  float m = hm_water[0].depth;
  for (const WaterCell& w : hm_water) m = std::min(m, w.depth);
  return m;
}

class Water : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_world();
    memset(hm_water_prev, 0, sizeof(hm_water_prev));
  }
};

TEST_F(Water, EasingRisesByRateAndStepAndNeverOvershoots) {
  hm_target_height[hm_index(5, 5)] = 10.0f;
  hm_target_height[hm_index(9, 9)] = -10.0f;
  ease_terrain(DT);
  EXPECT_FLOAT_EQ(hm_height[hm_index(5, 5)], 0.15f);
  EXPECT_FLOAT_EQ(hm_height[hm_index(9, 9)], -0.15f);
  for (int s = 0; s < 2000; s++) ease_terrain(DT);
  EXPECT_EQ(hm_height[hm_index(5, 5)], 10.0f);
  EXPECT_EQ(hm_height[hm_index(9, 9)], -10.0f);
  ease_terrain(0.0f);  // dt 0 moves nothing
  EXPECT_EQ(hm_height[hm_index(5, 5)], 10.0f);
}

TEST_F(Water, EasingSkipsRestingGroupsOfFourButMovesWholeGroups) {
  const float small[4] = {0.0005f, -0.0009f, 0.0002f, 0.0f};
  for (int k = 0; k < 4; k++) hm_target_height[8 + k] = small[k];  // group 8..11 at rest
  ease_terrain(DT);
  for (int k = 0; k < 4; k++) EXPECT_EQ(hm_height[8 + k], 0.0f);
  for (int k = 0; k < 4; k++) hm_target_height[16 + k] = small[k];
  hm_target_height[19] = 0.5f;  // one cell of group 16..19 is not
  ease_terrain(DT);
  for (int k = 0; k < 3; k++) EXPECT_EQ(hm_height[16 + k], small[k]) << k;  // land exactly on target
  EXPECT_FLOAT_EQ(hm_height[19], 0.5f * 0.01f + 0.05f);
  // Group boundaries follow the array: cells 12..15 were never touched.
  for (int k = 12; k < 16; k++) EXPECT_EQ(hm_height[k], 0.0f);
}

TEST_F(Water, InterpolationRunsFromHeightToTarget) {
  hm_height[0] = 1.0f;
  hm_target_height[0] = 3.0f;
  hm_height[1] = 2.0f;
  hm_target_height[1] = 2.0f;
  hm_target_height[2] = 0.0005f;  // no cell is skipped here
  std::vector<float> out(HMAP_CELLS);
  interpolate_terrain(out.data(), 0.0f);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 0.0f);
  interpolate_terrain(out.data(), 0.025f);
  EXPECT_FLOAT_EQ(out[0], 1.0f + 2.0f * 0.005f + 0.025f);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[2], 0.0005f);
  interpolate_terrain(out.data(), 100.0f);
  EXPECT_EQ(out[0], 3.0f);
}

TEST_F(Water, SingleWetCellSpreadsToItsNeighboursAndConservesWater) {
  hm_water[hm_index(100, 50)].depth = 4.0f;
  double total = water_total();
  for (int s = 0; s < 3; s++) update_water(DT);
  for (auto [x, z] : {std::pair{99, 50}, {101, 50}, {100, 49}, {100, 51}})
    EXPECT_GT(hm_water[hm_index(x, z)].depth, 0.0f) << x << "," << z;
  for (int s = 0; s < 400; s++) {
    update_water(DT);
    ASSERT_GE(min_depth(), 0.0f) << "step " << s;
  }
  EXPECT_NEAR(water_total(), total, 1e-4);
  EXPECT_LT(hm_water[hm_index(100, 50)].depth, 1.0f);
}

TEST_F(Water, WaterOnGeneratedLandStaysNonNegativeAndConserved) {
  make_world(4711);
  add_water_everywhere(1.0f);
  hm_water[hm_index(3, 3)].depth += 30.0f;
  double total = water_total();
  for (int s = 0; s < 300; s++) {
    update_water(DT);
    ASSERT_GE(min_depth(), 0.0f) << "step " << s;
  }
  EXPECT_NEAR(water_total() / total, 1.0, 1e-5);
  for (const WaterCell& w : hm_water) {
    ASSERT_TRUE(std::isfinite(w.flow_x) && std::isfinite(w.flow_z));
    ASSERT_TRUE(w.foam >= 0.0f && w.foam <= 1.0f);
  }
}

TEST_F(Water, FlowAgainstDryHigherLandStopsAndFoams) {
  // Water of depth 1 on land 0 at (10, 10); the cells towards x+1 and z+1 are
  // dry and a little higher than the water surface; both flows push towards them.
  int c = hm_index(10, 10);
  hm_water[c] = {1.0f, 1.0f, 1.0f, 0.0f};
  hm_height[hm_index(11, 10)] = 1.0001f;
  hm_height[hm_index(10, 11)] = 1.0001f;
  update_water(DT);
  // After smoothing the pushes were still positive; both are stopped, so the
  // flows are only this step's (tiny, backwards) acceleration.
  EXPECT_LE(hm_water[c].flow_x, 0.0f);
  EXPECT_LE(hm_water[c].flow_z, 0.0f);
  EXPECT_NEAR(hm_water[c].flow_x, (1.0f - 1.0001f) * 0.5f, 1e-6f);
  // foam: persistence 0.75 times (0 + 0.1 + 0.1), plus the tiny acceleration term.
  EXPECT_NEAR(hm_water[c].foam, 0.15f, 1e-5f);
  // No water climbed onto the dry land.
  EXPECT_EQ(hm_water[hm_index(11, 10)].depth, 0.0f);
  EXPECT_EQ(hm_water[hm_index(10, 11)].depth, 0.0f);
}

TEST_F(Water, WaterDepthCopyIsTakenBeforeMoving) {
  hm_water[hm_index(7, 7)] = {2.0f, 5.0f, 0.0f, 0.0f};
  update_water(DT);
  EXPECT_EQ(hm_water_depth[hm_index(7, 7)], 2.0f);
  EXPECT_LT(hm_water[hm_index(7, 7)].depth, 2.0f);
  EXPECT_EQ(hm_water_prev[hm_index(7, 7)].flow_x, 5.0f);
}

// The optimised easing, interpolation and water must give the same bits as
// the plain versions, with the AVX2 row kernels (where the CPU has them) and
// with the plain ones.
class WaterKernels : public Water, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override { set_water_avx2(true); }
};

TEST_P(WaterKernels, MatchesReferenceBitForBit) {
  if (set_water_avx2(GetParam()) != GetParam()) GTEST_SKIP() << "this CPU has no AVX2";
  make_world(555);
  add_water_everywhere(0.7f);
  hm_water[hm_index(30, 200)].depth = 25.0f;
  for (int i = 0; i < HMAP_CELLS; i += 3) hm_target_height[i] += (float)((i * 37) % 101) * 0.05f - 2.0f;
  auto start = snapshot_world();
  std::vector<float> out_fast(HMAP_CELLS), out_ref(HMAP_CELLS);
  uint64_t fast[60];
  for (int s = 0; s < 60; s++) {
    ease_terrain(DT);
    update_water(DT);
    fast[s] = world_hash();
  }
  interpolate_terrain(out_fast.data(), 0.03f);
  std::vector<float> depth_fast(hm_water_depth, hm_water_depth + HMAP_CELLS);
  start->restore();
  for (int s = 0; s < 60; s++) {
    reference::reference_ease_terrain(DT);
    reference::reference_update_water(DT);
    ASSERT_EQ(world_hash(), fast[s]) << "step " << s;
  }
  reference::reference_interpolate_terrain(out_ref.data(), 0.03f);
  EXPECT_EQ(out_fast, out_ref);
  EXPECT_EQ(std::vector<float>(hm_water_depth, hm_water_depth + HMAP_CELLS), depth_fast);
}
INSTANTIATE_TEST_SUITE_P(Water, WaterKernels, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Avx2" : "Plain"; });

}  // namespace

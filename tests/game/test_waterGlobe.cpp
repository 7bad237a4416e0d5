// A water globe on a generated world: the water it drops is kept by the
// flow, and the water mesh drawn over it never stands above the water that is
// really there, from the landing through the following steps, and likewise
// over a flooded world.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gameFixture.h"
#include "hmGen.h"
#include "hmRender.h"
#include "hmWater.h"

namespace {

constexpr float DT = 0.05f;
constexpr uint64_t SEED = 12345;

class WaterGlobeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releaseAllObjects();
    rnd_state = SEED;
    clear_world();
    create_world();
    memcpy(hm_water_prev, hm_water, sizeof(hm_water));
    hmrInitFlow();
  }
  void TearDown() override { releaseAllObjects(); }
};

double waterTotal() {
  double s = 0.0;
  for (const WaterCell& w : hm_water) s += w.depth;
  return s;
}

// The steepest spot of the map on a coarse grid: where the land falls most
// over ten cells.
void steepestSpot(int* bestX, int* bestZ) {
  float best = -1.0f;
  for (int z = 0; z < HMAP_SIZE; z += 8)
    for (int x = 0; x < HMAP_SIZE; x += 8) {
      const float dx = hm_height[hm_index(x + 5, z)] - hm_height[hm_index(x - 5, z)];
      const float dz = hm_height[hm_index(x, z + 5)] - hm_height[hm_index(x, z - 5)];
      const float g = dx * dx + dz * dz;
      if (g > best) best = g, *bestX = x, *bestZ = z;
    }
}

// One simulation step as the game runs it: the renderer's flow advance, the
// land easing and the water.
void step() {
  hmrAdvanceFlow(DT, 0.0f, 0.0f);
  ease_terrain(DT);
  update_water(DT);
}

// Builds the frame's water vertices and wet quads t seconds after the step
// for a camera at (cx, cz), and checks every wet quad: no vertex stands above
// the interpolated land plus water of its own cell, nor above the highest
// water level among the quad's corners. Returns the number of wet quads.
int checkWaterMesh(float t, float cx, float cz) {
  static PatchInstance instances[HMR_INSTANCE_COUNT];
  static LandVertex land[HMR_VERTEX_COUNT];
  static WaterVertex water[HMR_VERTEX_COUNT];
  static uint16_t indices[HMR_WATER_INDEX_COUNT];
  const int quads = hmrPrepareCpu(t, cx, cz, instances, land, water, indices);
  const float* H = hm_render_cpu.landHeight;
  const float* D = hm_render_cpu.waterDepth;
  auto cellOf = [](const WaterVertex& v) { return hm_index(v.x, v.z); };
  constexpr float EPS = 1e-4f;
  for (int q = 0; q < quads; q++) {
    const uint16_t* tri = indices + q * 6;
    const int corners[4] = {tri[0], tri[1], tri[2], tri[5]};
    float level = -1e30f, maxDepth = 0.0f;
    for (int v : corners) {
      const int c = cellOf(water[v]);
      maxDepth = std::max(maxDepth, D[c]);
      if (D[c] > HMR_WET_DEPTH) level = std::max(level, H[c] + D[c]);
    }
    for (int v : corners) {
      const int c = cellOf(water[v]);
      const float surface = water[v].surface;
      EXPECT_LE(surface, H[c] + D[c] + EPS) << "vertex above its own cell's land and water, cell " << water[v].x
                                           << "," << water[v].z;
      EXPECT_LE(surface - (H[c] + D[c]), maxDepth + EPS);
      if (level > -1e29f) {
        EXPECT_LE(surface, level + EPS) << "vertex above every wet corner's water";
      }
      if (::testing::Test::HasFailure()) return quads;
    }
  }
  return quads;
}

}  // namespace

TEST_F(WaterGlobeTest, GlobeOnASlopeKeepsItsWaterAndItsMeshStaysOnTheWater) {
  int x = 0, z = 0;
  steepestSpot(&x, &z);
  const float top = max_height_in_square(float(x), 0.0f, float(z), 0.5f, true);
  // Cast straight down from above the slope: it lands within a few steps.
  new Waterball(Vec4{float(x), top + 10.0f, float(z), 1.0f}, Vec4{0.0f, -1.0f, 0.0f, 0.0f}, nullptr);
  for (int i = 0; i < 20 && Waterball::instances.count() > 0; i++) {
    updateAllObjects(DT);
    collectReleased();
  }
  ASSERT_EQ(Waterball::instances.count(), 0) << "the globe did not land";

  // The dome holds sqrt(r^2 - d^2) over the cells inside the circle.
  const double dropped = waterTotal();
  EXPECT_GT(dropped, 200.0);
  int wetSeen = 0;
  for (int s = 0; s < 200; s++) {
    step();
    // The frame between steps (interpolated) and at the step itself.
    wetSeen = std::max(wetSeen, checkWaterMesh(s % 2 ? 0.025f : 0.0f, float(x), float(z)));
    ASSERT_FALSE(HasFailure()) << "step " << s;
  }
  EXPECT_GT(wetSeen, 20);
  // The flow moves water between cells and never makes or loses any.
  EXPECT_NEAR(waterTotal() / dropped, 1.0, 1e-5);
}

TEST_F(WaterGlobeTest, FloodedWorldMeshStaysOnTheWaterFor200Steps) {
  add_water_everywhere(1.0f);
  const double total = waterTotal();
  for (int s = 0; s < 200; s++) {
    step();
    if (s % 10 == 0 || s > 190) {
      EXPECT_GT(checkWaterMesh(0.03f, 40.0f, 70.0f), 0);
      ASSERT_FALSE(HasFailure()) << "step " << s;
    }
  }
  EXPECT_NEAR(waterTotal() / total, 1.0, 1e-5);
}

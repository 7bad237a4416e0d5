// CPU side of the terrain and water renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "hmRender.h"
#include "render/d3d_render.h"
#include "world/hmRandom.h"

namespace {

// A cleared world with land at rest, no water, and fresh flow coordinates.
class HmRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_world();
    memcpy(hm_water_prev, hm_water, sizeof(hm_water));
    hmrInitFlow();
  }
  // Land height that tells every cell apart.
  static float cellValue(int x, int z) { return float(x) + 1000.0f * float(z); }
  static void fillDistinctHeights() {
    for (int z = 0; z < HMAP_SIZE; z++)
      for (int x = 0; x < HMAP_SIZE; x++) hm_height[hm_index(x, z)] = hm_target_height[hm_index(x, z)] = cellValue(x, z);
  }
  static void setDepth(WaterCell* water, int x, int z, float depth) { water[hm_index(x, z)].depth = depth; }
  static int wetQuads(float camX, float camZ) {
    int ox, oz;
    hmrWindowOrigin(camX, camZ, &ox, &oz);
    static uint16_t indices[HMR_WATER_INDEX_COUNT];
    hmrInterpolate(0.0f);
    return hmrFillWaterIndices(ox, oz, indices);
  }
};

// Quad (row, col) of the window as its top-left vertex.
int quadKey(int row, int col) { return row * HMR_WINDOW + col; }

TEST(HmRenderStatic, LandIndexListSkipsTheCentreBlockAndCoversEverythingElseOnceInOrder) {
  std::vector<uint16_t> idx(HMR_LAND_INDEX_COUNT + 64, 0xBEEF);
  ASSERT_EQ(hmrFillLandIndices(idx.data()), 365574);
  EXPECT_EQ(idx[365574], 0xBEEF) << "wrote past the list";

  std::vector<int> order;
  for (int q = 0; q < 365574 / 6; q++) {
    const uint16_t* t = &idx[q * 6];
    const int v = t[0];
    // (v, v + 256, v + 1) and (v + 1, v + 256, v + 257)
    ASSERT_EQ(t[1], v + 256);
    ASSERT_EQ(t[2], v + 1);
    ASSERT_EQ(t[3], v + 1);
    ASSERT_EQ(t[4], v + 256);
    ASSERT_EQ(t[5], v + 257);
    order.push_back(v);
  }
  ASSERT_EQ(order.size(), 60929u);

  std::vector<int> expected;
  for (int r = 0; r <= 94; r++)
    for (int c = 0; c <= 254; c++) expected.push_back(quadKey(r, c));
  for (int r = 95; r <= 158; r++)
    for (int c = 0; c <= 94; c++) expected.push_back(quadKey(r, c));
  for (int r = 95; r <= 158; r++)
    for (int c = 159; c <= 254; c++) expected.push_back(quadKey(r, c));
  for (int r = 159; r <= 254; r++)
    for (int c = 0; c <= 254; c++) expected.push_back(quadKey(r, c));
  EXPECT_EQ(order, expected);

  // Every quad of the missing 64 x 64 block is absent, its neighbours present.
  std::set<int> present(order.begin(), order.end());
  EXPECT_EQ(present.size(), order.size());
  for (int r = 95; r <= 158; r++)
    for (int c = 95; c <= 158; c++) EXPECT_FALSE(present.count(quadKey(r, c))) << r << "," << c;
  EXPECT_TRUE(present.count(quadKey(94, 95)));
  EXPECT_TRUE(present.count(quadKey(159, 158)));
  EXPECT_TRUE(present.count(quadKey(95, 94)));
  EXPECT_TRUE(present.count(quadKey(158, 159)));
  EXPECT_FALSE(present.count(quadKey(0, 255))) << "no quad starts in the last column";
}

TEST(HmRenderStatic, PatchVerticesAndIndices) {
  PatchVertex v[HMR_PATCH_VERTEX_COUNT + 1];
  v[25] = PatchVertex{-7, -7};
  hmrFillPatchVertices(v);
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(v[j * 5 + i].u, 0.25f * i);
      EXPECT_EQ(v[j * 5 + i].v, 0.25f * j);
    }
  EXPECT_EQ(v[25].u, -7.0f);

  uint16_t idx[HMR_PATCH_INDEX_COUNT + 1];
  idx[96] = 0xBEEF;
  ASSERT_EQ(hmrFillPatchIndices(idx), 96);
  EXPECT_EQ(idx[96], 0xBEEF);
  const uint16_t first[12] = {0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7};
  for (int i = 0; i < 12; i++) EXPECT_EQ(idx[i], first[i]) << i;
  const uint16_t last[6] = {18, 23, 19, 19, 23, 24};
  for (int i = 0; i < 6; i++) EXPECT_EQ(idx[90 + i], last[i]) << i;
  // 32 triangles, each inside one small quad; all 25 vertices used.
  std::set<int> used(idx, idx + 96);
  EXPECT_EQ(used.size(), 25u);
}

TEST(HmRenderStatic, WindowOriginRoundsTheCameraToTheNearestCell) {
  struct Case {
    float x, z;
    int ox, oz;
  } cases[] = {
      {0.4f, 0.6f, -128, -127}, {0.0f, 0.0f, -128, -128},   {0.5f, 1.5f, -127, -126},
      {-0.4f, -0.6f, -128, -129}, {255.7f, 3.0f, 128, -125}, {-300.2f, 1000.49f, -428, 872},
      {NAN, INFINITY, -128, -128},  // a broken camera does not reach the integer conversion
  };
  for (const Case& c : cases) {
    int ox = 0, oz = 0;
    hmrWindowOrigin(c.x, c.z, &ox, &oz);
    EXPECT_EQ(ox, c.ox) << c.x;
    EXPECT_EQ(oz, c.oz) << c.z;
  }
}

TEST_F(HmRenderTest, WindowColumnZeroReadsWorldColumn128ForCameraAt04_06) {
  fillDistinctHeights();
  static LandVertex land[HMR_VERTEX_COUNT];
  static PatchInstance inst[HMR_INSTANCE_COUNT];
  int ox, oz;
  hmrWindowOrigin(0.4f, 0.6f, &ox, &oz);
  hmrInterpolate(0.0f);
  hmrFillLandVertices(ox, oz, land);
  hmrFillInstances(ox, oz, inst);

  // Vertices keep unwrapped positions; heights come from the wrapped cell.
  EXPECT_EQ(land[0].x, -128);
  EXPECT_EQ(land[0].z, -127);
  EXPECT_EQ(land[0].height, cellValue(128, 129));
  EXPECT_EQ(land[255].x, 127);
  EXPECT_EQ(land[255].height, cellValue(127, 129));
  const LandVertex& camCell = land[128 * 256 + 128];
  EXPECT_EQ(camCell.x, 0);
  EXPECT_EQ(camCell.z, 1);
  EXPECT_EQ(camCell.height, cellValue(0, 1));
  const LandVertex& lastV = land[HMR_VERTEX_COUNT - 1];
  EXPECT_EQ(lastV.x, 127);
  EXPECT_EQ(lastV.z, 128);
  EXPECT_EQ(lastV.height, cellValue(127, 128));

  // The instances go out ring by ring from the camera's window vertex
  // (128, 128): first the four cells around it, the block's corner cells
  // last; every cell once.
  const auto find = [&](int x, int z) -> const PatchInstance* {
    for (const PatchInstance& q : inst)
      if (q.x == x && q.z == z) return &q;
    return nullptr;
  };
  EXPECT_EQ(hmrPatchRing(inst[0].z - oz, inst[0].x - ox), 0);
  EXPECT_EQ(hmrPatchRing(inst[HMR_INSTANCE_COUNT - 1].z - oz, inst[HMR_INSTANCE_COUNT - 1].x - ox), 32);
  std::set<std::pair<int, int>> cells;
  for (int k = 0; k < HMR_INSTANCE_COUNT; k++) {
    cells.insert({inst[k].x, inst[k].z});
    if (k > 0) {
      ASSERT_LE(hmrPatchRing(inst[k - 1].z - oz, inst[k - 1].x - ox), hmrPatchRing(inst[k].z - oz, inst[k].x - ox));
    }
  }
  EXPECT_EQ(cells.size(), size_t(HMR_INSTANCE_COUNT));
  // Window cell (95, 95); corners wrap like cells.
  const PatchInstance* corner = find(-33, -32);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->height[0], cellValue(223, 224));
  EXPECT_EQ(corner->height[1], cellValue(224, 224));
  EXPECT_EQ(corner->height[2], cellValue(223, 225));
  EXPECT_EQ(corner->height[3], cellValue(224, 225));
  // Window cell (127, 128): world x -1 -> 255.
  ASSERT_NE(find(-1, 1), nullptr);
  const PatchInstance& p = *find(-1, 1);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.z, 1);
  EXPECT_EQ(p.height[0], cellValue(255, 1));
  EXPECT_EQ(p.height[1], cellValue(0, 1));
  EXPECT_EQ(p.height[3], cellValue(0, 2));
}

// The land shader leaves the finest detail octave (its weight is 0 from 14
// cells out) to the near patches and the sky fade (from 330 cells out) to
// the far land: for any camera, every other patch, the outer land and the
// whole window lie on the right side of those distances.
TEST_F(HmRenderTest, NearPatchesHoldEveryPointWithin14CellsOfTheCamera) {
  static PatchInstance inst[HMR_INSTANCE_COUNT];
  const float cameras[][2] = {{0.0f, 0.0f}, {0.49f, -0.49f}, {-0.5f, 0.5f}, {100.51f, -37.49f}, {-3.5f, 7.5f}};
  for (const auto& cam : cameras) {
    SCOPED_TRACE(testing::Message() << cam[0] << ", " << cam[1]);
    int ox, oz, nearCount = -1, unfoldedCount = -1;
    hmrWindowOrigin(cam[0], cam[1], &ox, &oz);
    const int n = hmrFillVisibleInstances(ox, oz, nullptr, inst, &nearCount, &unfoldedCount);
    ASSERT_EQ(n, HMR_INSTANCE_COUNT);
    EXPECT_EQ(nearCount, (2 * HMR_NEAR_RINGS) * (2 * HMR_NEAR_RINGS));
    EXPECT_EQ(unfoldedCount, (2 * HMR_UNFOLDED_RINGS) * (2 * HMR_UNFOLDED_RINGS));
    // Nearest distance from the camera to a cell's square, and farthest.
    const auto nearest = [&](int x, int z) {
      const float dx = std::max({float(x) - cam[0], cam[0] - float(x + 1), 0.0f});
      const float dz = std::max({float(z) - cam[1], cam[1] - float(z + 1), 0.0f});
      return std::sqrt(dx * dx + dz * dz);
    };
    for (int k = nearCount; k < n; k++) ASSERT_GT(nearest(inst[k].x, inst[k].z), 14.0f) << k;
    float outerNearest = 1e9f, windowFarthest = 0.0f;
    for (int r = 0; r < HMR_QUADS_PER_SIDE; r++)
      for (int c = 0; c < HMR_QUADS_PER_SIDE; c++) {
        const bool centre = r >= HMR_CENTER_FIRST && r < HMR_CENTER_END && c >= HMR_CENTER_FIRST && c < HMR_CENTER_END;
        if (!centre) outerNearest = std::min(outerNearest, nearest(ox + c, oz + r));
      }
    for (int r : {0, HMR_WINDOW - 1})
      for (int c : {0, HMR_WINDOW - 1})
        windowFarthest = std::max(windowFarthest, std::hypot(float(ox + c) - cam[0], float(oz + r) - cam[1]));
    EXPECT_GT(outerNearest, 14.0f);
    EXPECT_LT(windowFarthest, 330.0f);
  }
}

TEST_F(HmRenderTest, InterpolationEasesLandAndBlendsDepthAndFoam) {
  hm_height[5] = 0.0f;
  hm_target_height[5] = 10.0f;
  hm_water_prev[5].depth = 1.0f;
  hm_water[5].depth = 3.0f;
  hm_water_prev[5].foam = 0.2f;
  hm_water[5].foam = 0.6f;
  hmrInterpolate(0.025f);  // half a step
  // interpolate_terrain: 10 * min(0.025 * 0.2, 1) + 0.025
  EXPECT_NEAR(hm_render_cpu.landHeight[5], 0.075f, 1e-6f);
  EXPECT_FLOAT_EQ(hm_render_cpu.waterDepth[5], 2.0f);
  static WaterVertex water[HMR_VERTEX_COUNT];
  hmrFillWaterVertices(-128, -128, 0.5f, water);
  // Cell 5 of row 0 is window cell (133, 128).
  EXPECT_FLOAT_EQ(water[128 * 256 + 133].foam, 0.4f);
}

TEST_F(HmRenderTest, WetQuadsFollowThePreviousAndCurrentDepths) {
  struct Case {
    const char* what;
    float prevDepth, curDepth;
    int cellX, cellZ;  // world cell, camera at the origin: window = world + 128
    int quads;
  } cases[] = {
      {"dry map", 0.0f, 0.0f, 10, 20, 0},
      {"at the threshold is dry", 0.1f, 0.1f, 10, 20, 0},
      {"just got wet", 0.0f, 0.5f, 10, 20, 4},
      {"just dried, the previous state still counts", 0.5f, 0.0f, 10, 20, 4},
      {"wet in both", 0.5f, 0.7f, 10, 20, 4},
      {"window corner (0, 0): one quad", 0.0f, 0.5f, 128, 128, 1},
      {"window edge column 255: two quads", 0.0f, 0.5f, 127, 20, 2},
      {"window edge row 0: two quads", 0.0f, 0.5f, 10, 128, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    setDepth(hm_water_prev, c.cellX, c.cellZ, c.prevDepth);
    setDepth(hm_water, c.cellX, c.cellZ, c.curDepth);
    EXPECT_EQ(wetQuads(0.0f, 0.0f), c.quads) << c.what;
  }
}

TEST_F(HmRenderTest, WetQuadIndicesNameTheQuadsAroundTheCell) {
  setDepth(hm_water, 3, 4, 1.0f);
  int ox, oz;
  hmrWindowOrigin(0.0f, 0.0f, &ox, &oz);
  static uint16_t idx[HMR_WATER_INDEX_COUNT];
  hmrInterpolate(0.0f);
  ASSERT_EQ(hmrFillWaterIndices(ox, oz, idx), 4);
  // The cell is window vertex (131, 132); its quads start at rows 131..132, columns 130..131.
  const int tops[4] = {131 * 256 + 130, 131 * 256 + 131, 132 * 256 + 130, 132 * 256 + 131};
  for (int q = 0; q < 4; q++) {
    const int v = tops[q];
    const uint16_t want[6] = {uint16_t(v), uint16_t(v + 256), uint16_t(v + 1), uint16_t(v + 1), uint16_t(v + 256),
                              uint16_t(v + 257)};
    for (int k = 0; k < 6; k++) EXPECT_EQ(idx[q * 6 + k], want[k]) << q << "/" << k;
  }
}

TEST_F(HmRenderTest, WholeMapWetFillsTheIndexBuffer) {
  for (int i = 0; i < HMAP_CELLS; i++) hm_water[i].depth = 1.0f;
  EXPECT_EQ(wetQuads(17.3f, -5.0f), 255 * 255);
}

TEST_F(HmRenderTest, WaterSurfaceAtWetAndShoreVertices) {
  // Flat land at 2; one pool cell with depth 1 at (10, 10), its surface at 3;
  // around it a high cell at (11, 10), a diagonal high cell at (11, 11), a
  // cell exactly at the water level at (10, 9) and a low dry cell at (9, 10).
  for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = hm_target_height[i] = 2.0f;
  auto setLand = [](int x, int z, float h) { hm_height[hm_index(x, z)] = hm_target_height[hm_index(x, z)] = h; };
  setLand(11, 10, 5.0f);
  setLand(11, 11, 4.0f);
  setLand(10, 9, 3.0f);
  setLand(9, 10, 1.0f);
  setDepth(hm_water, 10, 10, 1.0f);
  setDepth(hm_water_prev, 10, 10, 1.0f);
  setDepth(hm_water, 10, 12, 0.05f);  // too shallow to count
  setDepth(hm_water_prev, 10, 12, 0.05f);
  hmrInterpolate(0.0f);
  static WaterVertex water[HMR_VERTEX_COUNT];
  const int ox = -128, oz = -128;  // camera at the origin
  hmrFillWaterVertices(ox, oz, 0.0f, water);
  auto surfaceAt = [&](int x, int z) { return water[(z - oz) * 256 + (x - ox)].surface; };

  EXPECT_FLOAT_EQ(surfaceAt(10, 10), 2.0f + 1.0f - 0.1f) << "wet: land + depth - 0.1";
  EXPECT_FLOAT_EQ(surfaceAt(11, 10), 3.0f - 0.1f) << "shore above the water: the water level, under the land";
  EXPECT_FLOAT_EQ(surfaceAt(11, 11), 3.0f - 0.1f) << "diagonal neighbours count";
  EXPECT_FLOAT_EQ(surfaceAt(9, 10), 1.0f - 0.1f) << "land below the water level: just under the land";
  EXPECT_FLOAT_EQ(surfaceAt(10, 9), 3.0f - 0.1f) << "land exactly at the level counts as above it";
  EXPECT_FLOAT_EQ(surfaceAt(9, 11), 2.0f - 0.1f) << "flat land below the level next to the pool";
  EXPECT_FLOAT_EQ(surfaceAt(10, 13), 2.0f - 0.1f) << "no wet neighbour";
  EXPECT_FLOAT_EQ(surfaceAt(10, 12), 2.0f - 0.1f) << "shallow water is dry";
  EXPECT_EQ(water[0].x, -128);
  EXPECT_EQ(water[0].z, -128);
}

TEST_F(HmRenderTest, ShoreTakesTheLowestOfSeveralWetNeighboursAcrossTheMapBorder) {
  for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = hm_target_height[i] = 10.0f;
  hm_height[hm_index(255, 0)] = hm_target_height[hm_index(255, 0)] = 0.0f;
  hm_height[hm_index(0, 255)] = hm_target_height[hm_index(0, 255)] = 0.0f;
  setDepth(hm_water, 255, 0, 2.0f);    // surface 2
  setDepth(hm_water, 0, 255, 4.0f);    // surface 4
  setDepth(hm_water_prev, 255, 0, 2.0f);
  setDepth(hm_water_prev, 0, 255, 4.0f);
  hmrInterpolate(0.0f);
  static WaterVertex water[HMR_VERTEX_COUNT];
  hmrFillWaterVertices(-128, -128, 0.0f, water);
  // Window vertex of world cell (0, 0) is (128, 128).
  // The lower level: the quad towards the surface-2 cell stays at or under
  // its water.
  EXPECT_FLOAT_EQ(water[128 * 256 + 128].surface, 2.0f - 0.1f);
}

TEST_F(HmRenderTest, LateFrameShowsTheCurrentWaterWithoutExtrapolating) {
  // A cell filling from 0.5 to 1.0 and one draining from 2.0 to 0.2, on
  // land at 3; frames at the step, a quarter step and one step after it, and
  // long after (a frame forced behind the steps).
  for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = hm_target_height[i] = 3.0f;
  setDepth(hm_water_prev, 10, 10, 0.5f);
  setDepth(hm_water, 10, 10, 1.0f);
  setDepth(hm_water_prev, 20, 10, 2.0f);
  setDepth(hm_water, 20, 10, 0.2f);
  struct Case {
    float t, filling, draining;
  } cases[] = {{0.0f, 0.5f, 2.0f}, {0.0125f, 0.625f, 1.55f}, {0.05f, 1.0f, 0.2f}, {0.3f, 1.0f, 0.2f}};
  static WaterVertex water[HMR_VERTEX_COUNT];
  for (const Case& c : cases) {
    hmrInterpolate(c.t);
    hmrFillWaterVertices(-128, -128, hmrStepFraction(c.t), water);
    EXPECT_FLOAT_EQ(hm_render_cpu.waterDepth[hm_index(10, 10)], c.filling) << "t " << c.t;
    EXPECT_FLOAT_EQ(hm_render_cpu.waterDepth[hm_index(20, 10)], c.draining) << "t " << c.t;
    EXPECT_FLOAT_EQ(water[(10 + 128) * 256 + 10 + 128].surface, 3.0f + c.filling - 0.1f) << "t " << c.t;
  }
}

TEST(HmRenderWeight, SecondPairWeight) {
  struct Case {
    int counter;
    float t, weight;
  } cases[] = {
      {20, 0.0f, 1.0f}, {0, 0.0f, 0.0f}, {10, 0.0f, 0.5f}, {30, 0.0f, 0.5f},
      {39, 0.05f, 0.0f}, {19, 0.025f, 0.975f}, {20, 0.025f, 0.975f},
  };
  for (const Case& c : cases) EXPECT_NEAR(hmrWaterWeight(c.counter, c.t), c.weight, 1e-6f) << c.counter << " " << c.t;
}

TEST_F(HmRenderTest, StillWaterKeepsTheCoordinatesUntilTheRenewalSteps) {
  const Float4 before = hm_render_cpu.flow[0][hm_index(7, 9)];
  EXPECT_EQ(before.x, 7.0f);
  EXPECT_EQ(before.y, 9.0f);
  EXPECT_EQ(before.z, 9.0f);
  EXPECT_EQ(before.w, 7.0f);
  for (int step = 1; step < 20; step++) {
    hmrAdvanceFlow(0.05f, 0.0f, 0.0f);
    EXPECT_EQ(hm_render_cpu.flowCurrent, step & 1);
    EXPECT_EQ(hm_render_cpu.flowCounter, step);
  }
  const Float4 after = hm_render_cpu.flow[hm_render_cpu.flowCurrent][hm_index(7, 9)];
  EXPECT_EQ(after.x, 7.0f);
  EXPECT_EQ(after.y, 9.0f);
  EXPECT_EQ(after.z, 9.0f);
  EXPECT_EQ(after.w, 7.0f);
}

// Expected renewed pair for cell (x, z) from three draws and the camera cell.
struct Renewal {
  float ca, sa, offX, offZ;
  int cx, cz;
  static Renewal fromDraws(int cx, int cz) {
    Renewal r;
    const float a = float(rnd_next()) * (1.0f / 4294967296.0f) * 6.2831853071795864f;
    r.offX = float(rnd_next()) * (1.0f / 4294967296.0f) * 256.0f;
    r.offZ = float(rnd_next()) * (1.0f / 4294967296.0f) * 256.0f;
    r.ca = std::cos(a);
    r.sa = std::sin(a);
    r.cx = cx;
    r.cz = cz;
    return r;
  }
  void expectAt(const Float4* arr, int pair, int x, int z) const {
    const float r = float((z - cz - 128) & 255), c = float((x - cx - 128) & 255);
    const Float4& e = arr[hm_index(x, z)];
    const float s = pair == 0 ? e.x : e.z, t = pair == 0 ? e.y : e.w;
    EXPECT_NEAR(s, c * ca + r * sa + offX, 1e-3f) << x << "," << z;
    EXPECT_NEAR(t, -c * sa + r * ca + offZ, 1e-3f) << x << "," << z;
  }
};

TEST_F(HmRenderTest, RenewalAtCounter20And40ReplacesOnePairEachAroundTheCamera) {
  const float camX = 30.6f, camZ = -4.2f;  // camera cell (31, -4)
  for (int step = 1; step < 20; step++) hmrAdvanceFlow(0.05f, camX, camZ);
  const uint64_t state = rnd_state;
  const Renewal first = Renewal::fromDraws(31, -4);
  rnd_state = state;
  hmrAdvanceFlow(0.05f, camX, camZ);  // step 20
  EXPECT_EQ(hm_render_cpu.flowCounter, 20);
  const uint64_t afterFirst = rnd_state;
  const Float4* cur = hm_render_cpu.flow[hm_render_cpu.flowCurrent];
  const int cells[][2] = {{0, 0}, {31, -4 & 255}, {159, 124}, {158, 124}, {255, 255}, {7, 200}};
  for (const auto& xz : cells) {
    first.expectAt(cur, 0, xz[0], xz[1]);
    // The second pair is untouched: still (z, x).
    EXPECT_EQ(cur[hm_index(xz[0], xz[1])].z, float(xz[1]));
    EXPECT_EQ(cur[hm_index(xz[0], xz[1])].w, float(xz[0]));
  }
  // The camera cell sits at window (128, 128) of the renewed grid.
  first.expectAt(cur, 0, 31, 252);

  for (int step = 21; step < 40; step++) hmrAdvanceFlow(0.05f, camX, camZ);
  EXPECT_EQ(rnd_state, afterFirst) << "no draws between renewals";
  const Renewal second = Renewal::fromDraws(31, -4);
  rnd_state = afterFirst;
  hmrAdvanceFlow(0.05f, camX, camZ);  // step 40
  EXPECT_EQ(hm_render_cpu.flowCounter, 0);
  cur = hm_render_cpu.flow[hm_render_cpu.flowCurrent];
  for (const auto& xz : cells) {
    second.expectAt(cur, 1, xz[0], xz[1]);
    first.expectAt(cur, 0, xz[0], xz[1]);  // carried along unchanged by still water
  }
}

TEST_F(HmRenderTest, FlowCarriesCoordinatesAndFoamDownstream) {
  // Uniform flow of 10 along +x: over dt = 0.05 the source lies half a cell
  // upstream, so each cell takes the mean of itself and its left neighbour.
  for (int i = 0; i < HMAP_CELLS; i++) hm_water[i].flow_x = 10.0f;
  hm_water_prev[hm_index(40, 7)].foam = 1.0f;
  hm_water[hm_index(41, 7)].foam = 0.4f;
  hmrAdvanceFlow(0.05f, 0.0f, 0.0f);
  const Float4* cur = hm_render_cpu.flow[hm_render_cpu.flowCurrent];
  const Float4& e = cur[hm_index(41, 7)];
  EXPECT_FLOAT_EQ(e.x, 40.5f);
  EXPECT_FLOAT_EQ(e.y, 7.0f);
  EXPECT_FLOAT_EQ(e.w, 40.5f);
  // Across the map border the bilinear sample wraps to column 255.
  EXPECT_FLOAT_EQ(cur[hm_index(0, 7)].x, 127.5f);
  // foam = (own 0.4 + sample of the previous foam (0.5)) / 2
  EXPECT_FLOAT_EQ(hm_water[hm_index(41, 7)].foam, 0.45f);
  EXPECT_FLOAT_EQ(hm_water[hm_index(40, 7)].foam, 0.25f);
  EXPECT_FLOAT_EQ(hm_water[hm_index(42, 7)].foam, 0.0f);

  // The previous array stays as it was, for the frame interpolation.
  const Float4& old = hm_render_cpu.flow[hm_render_cpu.flowCurrent ^ 1][hm_index(41, 7)];
  EXPECT_EQ(old.x, 41.0f);
  static WaterVertex water[HMR_VERTEX_COUNT];
  hmrInterpolate(0.0f);
  hmrFillWaterVertices(-128, -128, 0.5f, water);
  EXPECT_FLOAT_EQ(water[(7 + 128) * 256 + 41 + 128].flow[0], 40.75f);
}

TEST_F(HmRenderTest, CorruptFlowDoesNotBreakTheAdvance) {
  hm_water[hm_index(3, 3)].flow_x = INFINITY;
  hm_water[hm_index(5, 5)].flow_z = NAN;
  hm_water[hm_index(8, 8)].flow_x = -1e30f;
  hmrAdvanceFlow(0.05f, 0.0f, 0.0f);
  EXPECT_EQ(hm_render_cpu.flowCounter, 1);
  // Far cells are unaffected.
  EXPECT_EQ(hm_render_cpu.flow[hm_render_cpu.flowCurrent][hm_index(100, 100)].x, 100.0f);
}

TEST_F(HmRenderTest, FullUploadGathersEveryCellInBatches) {
  hm_height[hm_index(3, 1)] = 2.5f;
  hm_water[hm_index(3, 1)].depth = 0.25f;
  hm_surface[hm_index(3, 1)].color = 0xFF112233u;
  hm_surface[hm_index(3, 1)].overlay = 0x80445566u;
  static UploadPoint pts[HMR_UPLOAD_BATCH];
  for (HmUploadKind kind : {HMR_UPLOAD_HEIGHT, HMR_UPLOAD_COLOR, HMR_UPLOAD_OVERLAY}) {
    int cursor = 0, batches = 0;
    while (cursor < HMAP_CELLS) {
      const int first = cursor;
      ASSERT_EQ(hmrGatherUploadPoints(kind, true, &cursor, pts, HMR_UPLOAD_BATCH), HMR_UPLOAD_BATCH);
      EXPECT_EQ(cursor, first + HMR_UPLOAD_BATCH);
      EXPECT_EQ(pts[0].x, first & 255);
      EXPECT_EQ(pts[0].z, first >> 8);
      if (first == 0) {
        const UploadPoint& p = pts[256 + 3];
        EXPECT_EQ(p.x, 3);
        EXPECT_EQ(p.z, 1);
        if (kind == HMR_UPLOAD_HEIGHT) {
          float h;
          memcpy(&h, &p.value, 4);
          EXPECT_EQ(h, 2.75f) << "land plus water";
        } else {
          EXPECT_EQ(p.value, kind == HMR_UPLOAD_COLOR ? 0xFF112233u : 0x80445566u);
        }
      }
      batches++;
    }
    EXPECT_EQ(batches, 16);
    EXPECT_EQ(pts[HMR_UPLOAD_BATCH - 1].x, 255);
    EXPECT_EQ(pts[HMR_UPLOAD_BATCH - 1].z, 255);
  }
}

TEST_F(HmRenderTest, StepUploadGathersOnlyChangedCells) {
  static UploadPoint pts[HMR_UPLOAD_BATCH];
  // Changed cells of one pass (a handful: they fit one batch).
  auto gatherAll = [&](HmUploadKind kind, bool all) {
    int cursor = 0;
    const int n = hmrGatherUploadPoints(kind, all, &cursor, pts, HMR_UPLOAD_BATCH);
    EXPECT_EQ(cursor, HMAP_CELLS);
    return n;
  };
  for (HmUploadKind kind : {HMR_UPLOAD_HEIGHT, HMR_UPLOAD_COLOR, HMR_UPLOAD_OVERLAY}) {
    int cursor = 0;
    while (cursor < HMAP_CELLS) hmrGatherUploadPoints(kind, true, &cursor, pts, HMR_UPLOAD_BATCH);
    EXPECT_EQ(gatherAll(kind, false), 0) << "nothing changed";
  }

  hm_water[hm_index(200, 100)].depth = 1.0f;  // water moved
  hm_height[hm_index(5, 250)] = -3.0f;        // land eased
  hm_height[hm_index(6, 250)] = NAN;          // corrupt, drawn once
  hm_surface[hm_index(7, 7)].overlay = 0xFF1A1A1Au;  // a scorch mark
  ASSERT_EQ(gatherAll(HMR_UPLOAD_HEIGHT, false), 3);
  EXPECT_EQ(pts[0].x, 200);
  EXPECT_EQ(pts[0].z, 100);
  EXPECT_EQ(pts[1].x, 5);
  EXPECT_EQ(pts[2].x, 6);
  EXPECT_EQ(gatherAll(HMR_UPLOAD_HEIGHT, false), 0) << "recorded as uploaded, NaN included";
  EXPECT_EQ(gatherAll(HMR_UPLOAD_COLOR, false), 0);
  ASSERT_EQ(gatherAll(HMR_UPLOAD_OVERLAY, false), 1);
  EXPECT_EQ(pts[0].value, 0xFF1A1A1Au);
  int cursor = 0;
  EXPECT_EQ(hmrGatherUploadPoints(HMR_UPLOAD_OVERLAY, true, &cursor, pts, HMR_UPLOAD_BATCH), HMR_UPLOAD_BATCH)
      << "a full upload ignores the record";
}

TEST_F(HmRenderTest, GatherStopsAtTheBatchSizeAndResumes) {
  static UploadPoint pts[8];
  for (int i = 0; i < 20; i++) hm_surface[i * 1000].color = 0xFF000000u | uint32_t(i);
  int cursor = 0;
  while (cursor < HMAP_CELLS) hmrGatherUploadPoints(HMR_UPLOAD_COLOR, true, &cursor, pts, 8);
  for (int i = 0; i < 20; i++) hm_surface[i * 1000].color = 0xFF00FF00u | uint32_t(i);
  cursor = 0;
  ASSERT_EQ(hmrGatherUploadPoints(HMR_UPLOAD_COLOR, false, &cursor, pts, 8), 8);
  EXPECT_EQ(cursor, 7 * 1000 + 1);
  EXPECT_EQ(pts[7].value, 0xFF00FF07u);
  ASSERT_EQ(hmrGatherUploadPoints(HMR_UPLOAD_COLOR, false, &cursor, pts, 8), 8);
  EXPECT_EQ(pts[0].value, 0xFF00FF08u);
  EXPECT_EQ(hmrGatherUploadPoints(HMR_UPLOAD_COLOR, false, &cursor, pts, 8), 4);
  EXPECT_EQ(cursor, HMAP_CELLS);
}

TEST(HmRenderStatic, PassRangeCoversTheMarginOrTheWholeAxis) {
  struct Case {
    int minCell, maxCell, margin, first, count;
  } cases[] = {
      {40, 40, 3, 37, 7},       {40, 90, 3, 37, 57},   {3, 10, 3, 0, 14},
      {2, 10, 3, 0, 256},       {250, 252, 3, 247, 9}, {250, 253, 3, 0, 256},
      {100, 120, 42, 58, 105},  {10, 20, 42, 0, 256},  {0, 255, 0, 0, 256},
      {5, 4, 3, 0, 0},  // nothing changed
  };
  for (const Case& c : cases) {
    int first = -1, count = -1;
    hmrPassRange(c.minCell, c.maxCell, c.margin, &first, &count);
    EXPECT_EQ(first, c.first) << c.minCell << ".." << c.maxCell << " +-" << c.margin;
    EXPECT_EQ(count, c.count) << c.minCell << ".." << c.maxCell << " +-" << c.margin;
  }
}

TEST_F(HmRenderTest, WholeFramePreparationMatchesItsParts) {
  fillDistinctHeights();
  setDepth(hm_water, 1, 1, 2.0f);
  static PatchInstance inst[HMR_INSTANCE_COUNT];
  static LandVertex land[HMR_VERTEX_COUNT];
  static WaterVertex water[HMR_VERTEX_COUNT];
  static uint16_t idx[HMR_WATER_INDEX_COUNT];
  EXPECT_EQ(hmrPrepareCpu(0.0f, 0.4f, 0.6f, inst, land, water, idx), 4);
  EXPECT_EQ(land[0].height, cellValue(128, 129));
  EXPECT_EQ(water[0].x, -128);
  EXPECT_EQ(water[0].z, -127);
}

}  // namespace

// ---- the view test ---------------------------------------------------------------

namespace {

// The view-projection of a camera at (x, y, z) turned by yaw and pitch, as
// the frame sets it (74 degrees, 16:9, near 0.1, far 1500).
void viewProjection(float x, float y, float z, float yaw, float pitch, float out[4][4]) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const float r0[3] = {cy, 0, sy}, r1[3] = {sy * sp, cp, -cy * sp}, r2[3] = {-sy * cp, sp, cy * cp};
  const float p[3] = {x, y, z};
  auto dot = [&](const float* r) { return p[0] * r[0] + p[1] * r[1] + p[2] * r[2]; };
  D3DMatrix view = {{{r0[0], r1[0], r2[0], 0},
                     {r0[1], r1[1], r2[1], 0},
                     {r0[2], r1[2], r2[2], 0},
                     {-dot(r0), -dot(r1), -dot(r2), 1}}};
  set_view(view);
  set_projection(1.2915436f, 16.0f / 9.0f, 0.1f, 1500.0f);
  D3DMatrix vp;
  get_view_projection(&vp);
  memcpy(out, vp.m, sizeof vp.m);
}

bool cornerInView(const float m[4][4], float x, float y, float z) {
  float c[4];
  for (int j = 0; j < 4; j++) c[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
  return c[3] > 0 && std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3] && c[2] >= 0 && c[2] <= c[3];
}

}  // namespace

// Every quad with a corner of its box in view stays in its row's span, and
// a good share of the window is left out (what lies behind and beside).
TEST(HmRenderView, SpansKeepEveryQuadInViewAndLeaveOutTheRest) {
  struct Case {
    float x, y, z, yaw, pitch;
  } cases[] = {
      {0.4f, 5.0f, 0.6f, 0.0f, 0.0f},    {10.0f, 30.0f, -7.0f, 2.3f, -0.5f}, {-90.5f, 2.0f, 40.2f, -1.2f, 0.1f},
      {3.0f, 80.0f, 3.0f, 0.7f, -1.5f},  {0.0f, 10.0f, 0.0f, 3.9f, 0.6f},
  };
  float rowMin[HMR_WINDOW], rowMax[HMR_WINDOW];
  for (int r = 0; r < HMR_WINDOW; r++) {
    rowMin[r] = -3.0f + float(r % 7);
    rowMax[r] = rowMin[r] + float(r % 13);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "camera " << c.x << " " << c.z << " yaw " << c.yaw << " pitch " << c.pitch);
    float m[4][4], planes[HMR_FRUSTUM_PLANES][4];
    viewProjection(c.x, c.y, c.z, c.yaw, c.pitch, m);
    hmrFrustumPlanes(m, planes);
    int ox, oz;
    hmrWindowOrigin(c.x, c.z, &ox, &oz);
    HmrRowSpan spans[HMR_QUADS_PER_SIDE];
    hmrVisibleSpans(planes, ox, oz, rowMin, rowMax, spans);
    int kept = 0;
    for (int r = 0; r < HMR_QUADS_PER_SIDE; r++) {
      const float y0 = std::min(rowMin[r], rowMin[r + 1]), y1 = std::max(rowMax[r], rowMax[r + 1]);
      kept += std::max(0, spans[r].last - spans[r].first + 1);
      for (int col = 0; col < HMR_QUADS_PER_SIDE; col++) {
        bool seen = false;
        for (int k = 0; k < 8 && !seen; k++)
          seen = cornerInView(m, float(ox + col + (k & 1)), (k & 2) ? y1 : y0, float(oz + r + ((k >> 2) & 1)));
        if (seen) {
          ASSERT_TRUE(col >= spans[r].first && col <= spans[r].last) << "row " << r << " column " << col;
        }
      }
    }
    EXPECT_LT(kept, HMR_QUADS_PER_SIDE * HMR_QUADS_PER_SIDE * 3 / 4);
  }
}

// The three parts of the split cover every quad of the spans once, and the
// inside part holds exactly the quads of the rings asked for.
TEST(HmRenderView, SplitSpansPartitionTheSpansByRing) {
  HmrRowSpan spans[HMR_QUADS_PER_SIDE];
  for (int r = 0; r < HMR_QUADS_PER_SIDE; r++)
    spans[r] = r % 5 == 4 ? HmrRowSpan{1, 0} : HmrRowSpan{int16_t(r / 3), int16_t(std::min(254, 120 + r / 2))};
  for (int rings : {1, HMR_FINE_RINGS, HMR_WINDOW_HALF}) {
    SCOPED_TRACE(rings);
    HmrRowSpan inside[HMR_QUADS_PER_SIDE], left[HMR_QUADS_PER_SIDE], right[HMR_QUADS_PER_SIDE];
    hmrSplitSpans(spans, rings, inside, left, right);
    for (int r = 0; r < HMR_QUADS_PER_SIDE; r++)
      for (int c = 0; c < HMR_QUADS_PER_SIDE; c++) {
        const auto in = [&](const HmrRowSpan& s) { return c >= s.first && c <= s.last ? 1 : 0; };
        const int parts = in(inside[r]) + in(left[r]) + in(right[r]);
        ASSERT_EQ(parts, in(spans[r])) << r << ", " << c;
        if (in(spans[r])) {
          ASSERT_EQ(in(inside[r]), hmrPatchRing(r, c) < rings ? 1 : 0) << r << ", " << c;
          // Left and right of the rings in the rows that cross them.
          if (in(right[r])) {
            ASSERT_GE(c, HMR_WINDOW_HALF + rings);
          }
          if (in(left[r]) && hmrPatchRing(r, HMR_WINDOW_HALF) < rings) {
            ASSERT_LT(c, HMR_WINDOW_HALF - rings);
          }
        }
      }
  }
}

// The ranges cover exactly the quads of the spans, in the fixed list's order.
TEST(HmRenderView, LandRangesCoverTheSpannedQuadsOfTheFixedList) {
  static uint16_t list[HMR_LAND_INDEX_COUNT];
  hmrFillLandIndices(list);
  const auto spanSets = [](int kind, HmrRowSpan* spans) {
    for (int r = 0; r < HMR_QUADS_PER_SIDE; r++) {
      if (kind == 0) spans[r] = {0, HMR_QUADS_PER_SIDE - 1};           // everything
      if (kind == 1) spans[r] = {1, 0};                                // nothing
      if (kind == 2) spans[r] = {int16_t(r / 2), int16_t(60 + r / 3)};  // a wedge across the centre
      if (kind == 3) spans[r] = r % 3 ? HmrRowSpan{100, 200} : HmrRowSpan{1, 0};
    }
  };
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE(kind);
    HmrRowSpan spans[HMR_QUADS_PER_SIDE];
    spanSets(kind, spans);
    int start[HMR_MAX_LAND_RANGES], count[HMR_MAX_LAND_RANGES];
    const int n = hmrLandRanges(spans, start, count);
    std::set<int> drawn;
    int previousEnd = -1;
    for (int i = 0; i < n; i++) {
      ASSERT_GT(start[i], previousEnd) << "ranges out of order or touching";
      ASSERT_EQ(start[i] % 6, 0);
      ASSERT_EQ(count[i] % 6, 0);
      previousEnd = start[i] + count[i];
      ASSERT_LE(previousEnd, HMR_LAND_INDEX_COUNT);
      for (int q = start[i]; q < previousEnd; q += 6) drawn.insert(list[q]);
    }
    std::set<int> expected;
    for (int r = 0; r < HMR_QUADS_PER_SIDE; r++)
      for (int col = spans[r].first; col <= spans[r].last; col++) {
        const bool centre = r >= HMR_CENTER_FIRST && r < HMR_CENTER_END && col >= HMR_CENTER_FIRST && col < HMR_CENTER_END;
        if (!centre) expected.insert(quadKey(r, col));
      }
    EXPECT_EQ(drawn, expected);
    if (kind == 0) {
      EXPECT_EQ(n, 1);
    }
    // Near first: the same quads, each once, rows never farther from the
    // camera's row (127.5) than a later range's.
    const int m = hmrLandRangesNearFirst(spans, start, count);
    std::multiset<int> nearFirst;
    double lastDistance = 0.0;
    for (int i = 0; i < m; i++) {
      ASSERT_EQ(start[i] % 6, 0);
      ASSERT_EQ(count[i] % 6, 0);
      for (int q = start[i]; q < start[i] + count[i]; q += 6) {
        nearFirst.insert(list[q]);
        const double distance = std::fabs(double(list[q] / HMR_WINDOW) + 0.5 - HMR_WINDOW_HALF);
        ASSERT_GE(distance, lastDistance) << "range " << i;
        lastDistance = distance;
      }
    }
    EXPECT_EQ(nearFirst, std::multiset<int>(drawn.begin(), drawn.end()));
  }
}

// The coarse grid of the wrapped world beyond the terrain window: its index
// list and blocks, and which blocks a view keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "hmFarLand.h"
#include "world/hmMap.h"
#include "render/d3d_types.h"

namespace {

struct FarGrid {
  std::vector<FarVertex> vertices = std::vector<FarVertex>(HMF_VERTEX_COUNT);
  std::vector<uint16_t> indices = std::vector<uint16_t>(HMF_INDEX_COUNT);
  FarBlock blocks[HMF_BLOCK_COUNT];
  int count = 0;
  FarGrid() {
    hmfFillFarVertices(vertices.data());
    count = hmfFillFarIndices(indices.data(), blocks);
  }
};

// Row-vector view-projection of a camera at (x, y, z) looking along +z
// tilted down by pitch (radians), depth 0..w, 16:9, 74 degrees high.
D3DMatrix viewProjection(float x, float y, float z, float pitch) {
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  // Camera axes: side (1, 0, 0), up (0, cp, sp), view (0, -sp, cp) for a
  // downward pitch.
  const float side[3] = {1, 0, 0}, up[3] = {0, cp, sp}, view[3] = {0, -sp, cp};
  D3DMatrix v = {};
  const float p[3] = {x, y, z};
  for (int r = 0; r < 3; r++) {
    v.m[r][0] = side[r];
    v.m[r][1] = up[r];
    v.m[r][2] = view[r];
  }
  v.m[3][0] = -(p[0] * side[0] + p[1] * side[1] + p[2] * side[2]);
  v.m[3][1] = -(p[0] * up[0] + p[1] * up[1] + p[2] * up[2]);
  v.m[3][2] = -(p[0] * view[0] + p[1] * view[1] + p[2] * view[2]);
  v.m[3][3] = 1;
  const float ys = 1.0f / std::tan(1.2915436f / 2), xs = ys / (16.0f / 9.0f), zn = 0.1f, zf = 1500.0f;
  D3DMatrix proj = {};
  proj.m[0][0] = xs;
  proj.m[1][1] = ys;
  proj.m[2][2] = zf / (zf - zn);
  proj.m[2][3] = 1;
  proj.m[3][2] = -zn * zf / (zf - zn);
  D3DMatrix out = {};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      for (int k = 0; k < 4; k++) out.m[r][c] += v.m[r][k] * proj.m[k][c];
  return out;
}

}  // namespace

TEST(FarLand, GridCoversEverythingButTheWindowInteriorOnceWithBlocksInRuns) {
  FarGrid g;
  ASSERT_EQ(g.count, HMF_INDEX_COUNT);
  // Each quad of the grid (by its first vertex) appears at most once, and
  // exactly the quads outside the hole appear.
  std::vector<int> seen(HMF_VERTEX_COUNT, 0);
  for (int i = 0; i < g.count; i += 6) {
    const int v = g.indices[i];
    EXPECT_EQ(g.indices[i + 1], v + HMF_LINES);
    EXPECT_EQ(g.indices[i + 5], v + HMF_LINES + 1);
    seen[v]++;
  }
  for (int row = 0; row < HMF_LINES - 1; row++)
    for (int col = 0; col < HMF_LINES - 1; col++) {
      const FarVertex& f = g.vertices[row * HMF_LINES + col];
      const bool hole = f.k >= HMF_HOLE_FIRST && f.k < HMF_HOLE_END && f.l >= HMF_HOLE_FIRST && f.l < HMF_HOLE_END;
      ASSERT_EQ(seen[row * HMF_LINES + col], hole ? 0 : 1) << "grid step " << f.k << ", " << f.l;
    }
  // The grid overlaps the window's outermost cells: the hole starts one step
  // in and ends one step before the window's far side (cells 4 .. 252).
  EXPECT_EQ(HMF_HOLE_FIRST * HMF_STEP, 4);
  EXPECT_EQ(HMF_HOLE_END * HMF_STEP, 252);
  // The blocks' runs tile the list in order.
  int next = 0, quads = 0;
  for (const FarBlock& b : g.blocks) {
    EXPECT_EQ(b.firstIndex, next);
    next += b.quads * 6;
    int kMin = 1 << 20, kMax = -(1 << 20), lMin = 1 << 20, lMax = -(1 << 20);
    quads += b.quads;
    for (int i = b.firstIndex; i < b.firstIndex + b.quads * 6; i += 6) {
      const FarVertex& f = g.vertices[g.indices[i]];
      ASSERT_TRUE(f.k >= b.k0 && f.k < b.k1 && f.l >= b.l0 && f.l < b.l1);
      // The box is that of the block's own quads (tight along the hole).
      kMin = std::min(kMin, int(f.k)), kMax = std::max(kMax, f.k + 1);
      lMin = std::min(lMin, int(f.l)), lMax = std::max(lMax, f.l + 1);
    }
    if (b.quads > 0) {
      EXPECT_TRUE(kMin == b.k0 && kMax == b.k1 && lMin == b.l0 && lMax == b.l1);
    }
  }
  EXPECT_EQ(quads, HMF_QUADS);
}

TEST(FarLand, ViewKeepsTheBlocksAheadAndDropsThoseBehind) {
  FarGrid g;
  int visible[HMF_BLOCK_COUNT];
  // Window origin for a camera at (0, z 0): cells -128 .. 127.
  const int ox = -128, oz = -128;
  struct Case {
    const char* name;
    float height, pitch;
  } cases[] = {{"level", 10.0f, 0.0f}, {"high, looking down", 160.0f, 0.45f}};
  for (const Case& c : cases) {
    const D3DMatrix vp = viewProjection(0.0f, c.height, 0.0f, c.pitch);
    const int n = hmfVisibleBlocks(g.blocks, vp, ox, oz, -30.0f, 30.0f, visible);
    int ahead = 0, behind = 0;
    for (int i = 0; i < n; i++) {
      const FarBlock& b = g.blocks[visible[i]];
      const float zNear = float(oz + b.l0 * HMF_STEP), zFar = float(oz + b.l1 * HMF_STEP);
      if (zFar < -40.0f) behind++;
      if (zNear > 200.0f && std::fabs(float(ox + (b.k0 + b.k1) * HMF_STEP / 2)) < 100.0f) ahead++;
    }
    EXPECT_EQ(behind, 0) << c.name;
    EXPECT_GT(ahead, 0) << c.name;
    EXPECT_LT(n, HMF_BLOCK_COUNT / 2) << c.name;
  }
  // Straight down from above the land, nothing beyond the window is in view.
  const D3DMatrix down = viewProjection(0.0f, 30.0f, 0.0f, 1.5707f);
  EXPECT_EQ(hmfVisibleBlocks(g.blocks, down, ox, oz, -30.0f, 30.0f, visible), 0);
}

TEST(FarLand, SurfaceIsATentOfLandAndWaterAroundEachVertexAcrossTheWrap) {
  // Flat land at 1 with one peak of 17 at world cell (8, 8), and water 2
  // deep in cell (255, 0): the window origin (-128, -128) puts grid step
  // (34, 34) on the peak and step (95, 32) on world cell (252, 0).
  static float land[HMAP_CELLS], water[HMAP_CELLS];
  for (int i = 0; i < HMAP_CELLS; i++) land[i] = 1.0f, water[i] = 0.0f;
  land[hm_index(8, 8)] = 17.0f;
  water[hm_index(255, 0)] = 2.0f;
  static FarSurface out[HMF_VERTEX_COUNT];
  float minY = 0, maxY = 0;
  hmfFillFarSurface(-128, -128, land, water, out, &minY, &maxY);
  auto at = [](int k, int l) { return out[(l + HMF_REACH) * HMF_LINES + k + HMF_REACH]; };
  const struct {
    int k, l;
    float surface, water;
  } cases[] = {
      {34, 34, 1.0f + 16.0f * 4 / 16, 0.0f},  // the peak at the centre weight
      {33, 34, 1.0f, 0.0f},                   // four cells away: outside the tent
      {95, 32, 1.0f, 0.0f},                   // cell (252, 0): (255, 0) is 3 away
      {96, 32, 1.0f + 2.0f * 2 / 16, 2.0f * 2 / 16},  // cell (256, 0) = (0, 0): the water's cell beside it, wrapped
      {-95, -95, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(at(c.k, c.l).surface, c.surface - HMF_LOWERING) << c.k << "," << c.l;
    EXPECT_FLOAT_EQ(at(c.k, c.l).water, c.water) << c.k << "," << c.l;
  }
  EXPECT_FLOAT_EQ(minY, 1.0f - HMF_LOWERING);
  EXPECT_FLOAT_EQ(maxY, 5.0f - HMF_LOWERING);
}

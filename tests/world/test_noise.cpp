// The random generator and the noise functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hmNoise.h"
#include "hmRandom.h"

namespace {

// Replays the generator's linear step state * RND_MULTIPLIER + RND_INCREMENT, so a test can
// predict rnd_state after a known number of draws.
uint64_t advance(uint64_t s, uint64_t steps) {
  while (steps--) s = s * RND_MULTIPLIER + RND_INCREMENT;
  return s;
}

TEST(Random, FirstDrawFromInitialState) {
  rnd_state = 12345;
  EXPECT_EQ(rnd_next(), 470636529u);
  EXPECT_EQ(rnd_state, 12345ull * 6364136223846793005ull + 1442695040888963407ull);
}

// Each of the six draw functions must use exactly one step: 20000 rounds of six calls equal 120000
// steps. rnd_uniform must be the high 32 bits of the new state times 2^-32, so it stays below 1.
TEST(Random, DerivedDrawsUseOneStepEachAndStayInRange) {
  rnd_state = 99;
  for (int i = 0; i < 20000; i++) {
    uint32_t a = rnd_below(5) + 5;
    ASSERT_TRUE(a >= 5 && a <= 9);
    uint32_t b = rnd_below(30) + 10;
    ASSERT_TRUE(b >= 10 && b <= 39);
    double u = rnd_uniform();
    ASSERT_TRUE(u >= 0.0 && u < 1.0);
    double s = rnd_signed();
    ASSERT_TRUE(s >= -1.0 && s < 1.0);
    double t = rnd_angle();
    ASSERT_TRUE(t >= 0.0 && t < 6.283185307179586);
    ASSERT_LT(rnd_byte(), 256u);
  }
  EXPECT_EQ(rnd_state, advance(99, 20000 * 6));
  rnd_state = 7;
  uint32_t raw = (uint32_t)(advance(7, 1) >> 32);
  EXPECT_EQ(rnd_uniform(), raw * (1.0 / 4294967296.0));
}

// The three draws fill the vector backwards: the first draw lands in z and the third in x. The w
// component stays 0.
TEST(Random, VectorDrawsComeOutReversed) {
  rnd_state = 4242;
  double d1 = rnd_signed(), d2 = rnd_signed(), d3 = rnd_signed();
  rnd_state = 4242;
  Float4 v = rnd_vec_signed(0.5f);
  EXPECT_EQ(v.x, (float)(d3 * 0.5f));
  EXPECT_EQ(v.y, (float)(d2 * 0.5f));
  EXPECT_EQ(v.z, (float)(d1 * 0.5f));
  EXPECT_EQ(v.w, 0.0f);
  rnd_state = 4242;
  double u1 = rnd_uniform(), u2 = rnd_uniform(), u3 = rnd_uniform();
  rnd_state = 4242;
  v = rnd_vec_unsigned(2.0f);
  EXPECT_EQ(v.x, (float)(u3 * 2.0f));
  EXPECT_EQ(v.y, (float)(u2 * 2.0f));
  EXPECT_EQ(v.z, (float)(u1 * 2.0f));
}

class Noise : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed before noise_init gives every test the same permutation and feature points.
    rnd_state = 777;
    noise_init();
  }
};

// The first 1024 draws shuffle: four passes of 256 swaps, each swapping index i with the low byte
// of a draw. The later draws fill noise_points, each in [0, 1]. The second half of noise_perm
// repeats the first, so lookups such as perm[cx + perm[cy]] with indices up to 511 stay in the
// table.
TEST_F(Noise, InitBuildsRepeatedPermutationWithFixedDrawCount) {
  EXPECT_EQ(rnd_state, advance(777, 1024 + 512));
  bool seen[256] = {};
  for (int i = 0; i < 256; i++) {
    EXPECT_FALSE(seen[noise_perm[i]]);
    seen[noise_perm[i]] = true;
    EXPECT_EQ(noise_perm[256 + i], noise_perm[i]);
  }
  for (float p : noise_points) {
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
  }
  // The first shuffle swap uses the first draw's low byte.
  rnd_state = 777;
  // The first swap is written apart from the loop, but it is the same step as i = 0 of the first
  // pass.
  uint32_t r = rnd_byte();
  uint8_t perm[256];
  for (int i = 0; i < 256; i++) perm[i] = (uint8_t)i;
  std::swap(perm[0], perm[r]);
  for (int i = 1; i < 256; i++) std::swap(perm[i], perm[rnd_byte()]);
  for (int pass = 1; pass < 4; pass++)
    for (int i = 0; i < 256; i++) std::swap(perm[i], perm[rnd_byte()]);
  for (int i = 0; i < 256; i++) ASSERT_EQ(noise_perm[i], perm[i]);
  EXPECT_EQ(noise_points[0], (float)rnd_uniform());
}

// Noise must vanish at integer points for every tile size, also at negative coordinates and past
// 256.
TEST_F(Noise, ZeroAtLatticePoints) {
  for (int i = -300; i <= 300; i++) EXPECT_EQ(noise1((float)i), 0.0f) << i;
  for (int tile : {1, 8, 64, 256})
    for (int y = -3; y <= 260; y += 7)
      for (int x = -3; x <= 260; x += 5) ASSERT_EQ(noise2(tile, (float)x, (float)y), 0.0f) << tile << " " << x << "," << y;
}

// With tile 8 and 5 octaves the finest octave spans 8 * 2^4 = 128 cells, within 256, so the whole
// sum repeats every 8.
TEST_F(Noise, TwoDimensionalNoiseIsExactlyPeriodic) {
  // Sample points on a 1/64 grid, so that x + tile is exact in float too.
  for (int tile : {2, 8, 32}) {
    for (int j = 1; j < 600; j += 13) {
      for (int i = 3; i < 600; i += 11) {
        float x = (float)i / 64.0f, y = (float)j / 64.0f;
        float v = noise2(tile, x, y);
        ASSERT_EQ(noise2(tile, x + tile, y), v) << tile;
        ASSERT_EQ(noise2(tile, x, y + tile), v) << tile;
        ASSERT_EQ(noise2(tile, x - tile, y - tile), v) << tile;
      }
    }
  }
  // The fractal sum keeps the first octave's period while tile * 2^(octaves-1) <= 256.
  for (float y = 0.25f; y < 8.0f; y += 0.5f)
    for (float x = 0.125f; x < 8.0f; x += 0.5f) ASSERT_EQ(fractal2(8, 5, x + 8.0f, y, 0.5f), fractal2(8, 5, x, y, 0.5f));
  // Not just zero everywhere.
  EXPECT_NE(noise2(8, 0.3f, 0.6f), 0.0f);
}

TEST_F(Noise, FourPointFractalMatchesOnePointAtATime) {
  for (int tile : {1, 8, 64}) {
    for (int k = 0; k < 400; k++) {
      float x[4], y[4], out[4];
      for (int l = 0; l < 4; l++) {
        x[l] = (float)(k * 4 + l) * 0.0371f - 7.3f;
        y[l] = (float)((k * 7 + l * 13) % 97) * 0.113f - 2.0f;
      }
      // Putting x[2] on an integer every fifth round exercises the lattice case in the four-wide
      // path.
      if (k % 5 == 0) x[2] = (float)(k / 5);  // on lattice lines too
      fractal2_x4(tile, 5, x, y, 0.5f, out);
      for (int l = 0; l < 4; l++) ASSERT_EQ(out[l], fractal2(tile, 5, x[l], y[l], 0.5f)) << tile << " " << x[l] << "," << y[l];
    }
  }
}

// The gradient comes from a permutation byte: magnitude (b & 7) + 1 and sign from bit 3, so values
// ±1..±8. Each end falls off as (1 - d²)^4, and the sum is scaled by 0.4. The fractal check shows
// each octave doubling x and adding 0.5 (0.3, 1.1, 2.7) while the amplitude halves.
TEST_F(Noise, OneDimensionalNoiseMatchesItsFormula) {
  for (float x = -5.3f; x < 5.0f; x += 0.77f) {
    int i = (int)std::floor(x);
    float t = x - (float)i;
    auto g = [](int k) {
      int b = noise_perm[k & 255];
      return (b & 8) ? -((b & 7) + 1) : (b & 7) + 1;
    };
    float a = 1.0f - t * t, c = 1.0f - (t - 1.0f) * (t - 1.0f);
    float expect = 0.4f * (g(i) * t * a * a * a * a + g(i + 1) * (t - 1.0f) * c * c * c * c);
    EXPECT_NEAR(noise1(x), expect, 1e-5f) << x;
  }
  EXPECT_NEAR(fractal1(0.3f, 3, 0.5f), noise1(0.3f) + 0.5f * noise1(1.1f) + 0.25f * noise1(2.7f), 1e-6f);
}

TEST_F(Noise, CellNeighboursVisitRowsThenColumns) {
  CellPoint pts[9];
  // Tile 3 wraps cells with & 7, an 8-cell period. The sample (2.25, 5.5) lies in cell (2, 5) at
  // offset (0.25, 0.5).
  cell_neighbours(3, 2.25f, 5.5f, pts);
  int n = 0;
  for (int r = -1; r <= 1; r++) {
    for (int c = -1; c <= 1; c++, n++) {
      int cx = (2 + c) & 7, cy = (5 + r) & 7;
      int k = noise_perm[cx + noise_perm[cy]];
      // The id packs the cell row in the high 16 bits and the column in the low ones. The feature
      // point is the noise_points pair at perm[cx + perm[cy]], and the offsets are relative to the
      // sample.
      EXPECT_EQ(pts[n].id, (uint32_t)((cy << 16) | cx));
      EXPECT_FLOAT_EQ(pts[n].dx, noise_points[2 * k] + c - 0.25f);
      EXPECT_FLOAT_EQ(pts[n].dy, noise_points[2 * k + 1] + r - 0.5f);
    }
  }
  EXPECT_EQ(cell_hash(pts[4].id), noise_perm[noise_perm[5] + 2]);
}

TEST_F(Noise, CellNearestSortsAndKeepsVisitingOrderOnTies) {
  CellPoint pts[9];
  CellNearest near;
  for (float y = 0.1f; y < 8.0f; y += 1.3f) {
    for (float x = 0.2f; x < 8.0f; x += 1.1f) {
      cell_neighbours(3, x, y, pts);
      // The four nearest squared distances must equal the four smallest of the nine neighbours, in
      // ascending order.
      cell_nearest(3, x, y, near);
      float d[9];
      for (int k = 0; k < 9; k++) d[k] = pts[k].dx * pts[k].dx + pts[k].dy * pts[k].dy;
      std::sort(d, d + 9);
      for (int k = 0; k < 4; k++) EXPECT_EQ(near.dist2[k], d[k]);
      for (int k = 0; k < 3; k++) EXPECT_LE(near.dist2[k], near.dist2[k + 1]);
    }
  }
  // Every point at its cell centre: sampling a centre gives distance 0, then
  // four at 1 (visited as up, left, right, down), then four at 2.
  for (float& p : noise_points) p = 0.5f;
  // The distance-1 points tie, so visiting order decides. The row above (id 3<<16 | 4) comes
  // first, and the point below, visited last, is the fifth and is dropped.
  cell_nearest(3, 4.5f, 4.5f, near);
  EXPECT_EQ(near.dist2[0], 0.0f);
  EXPECT_EQ(near.point[0].id, (4u << 16) | 4u);
  EXPECT_EQ(near.dist2[1], 1.0f);
  EXPECT_EQ(near.point[1].id, (3u << 16) | 4u);  // row above
  EXPECT_EQ(near.point[2].id, (4u << 16) | 3u);  // left
  EXPECT_EQ(near.point[3].id, (4u << 16) | 5u);  // right; the one below is left out
}

}  // namespace

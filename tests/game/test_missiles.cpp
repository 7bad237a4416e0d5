#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gameFixture.h"
#include "hmGen.h"

using MissileTest = GameWorldTest;

constexpr float DT = 0.05f;

// Everything a missile may change, for before/after comparisons.
struct WorldSnapshot {
  std::vector<float> target;
  std::vector<WaterCell> water;
  std::vector<SurfaceCell> surface;
  uint64_t rnd;
  WorldSnapshot()
      : target(hm_target_height, hm_target_height + HMAP_CELLS),
        water(hm_water, hm_water + HMAP_CELLS),
        surface(hm_surface, hm_surface + HMAP_CELLS),
        rnd(rnd_state) {}
  bool sameAsNow() const {
    return memcmp(target.data(), hm_target_height, sizeof hm_target_height) == 0 &&
           memcmp(water.data(), hm_water, sizeof hm_water) == 0 &&
           memcmp(surface.data(), hm_surface, sizeof hm_surface) == 0 && rnd == rnd_state;
  }
  void restore() const {
    memcpy(hm_target_height, target.data(), sizeof hm_target_height);
    memcpy(hm_water, water.data(), sizeof hm_water);
    memcpy(hm_surface, surface.data(), sizeof hm_surface);
    rnd_state = rnd;
  }
};

// Steps the object passes until the missile is gone; returns the step count.
static int flyUntilGone(int maxSteps) {
  for (int step = 1; step <= maxSteps; step++) {
    updateAllObjects(DT);
    if (GameObj::instances.count() == 0) return step;
  }
  return -1;
}

TEST_F(MissileTest, ConstructionNormalisesDirection) {
  Fireball* f = new Fireball({1, 2, 3, 1}, {0, 3, 4, 0}, nullptr);
  EXPECT_EQ(f->velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(f->velocity.y, 30.0f);
  EXPECT_FLOAT_EQ(f->velocity.z, 40.0f);
  EXPECT_EQ(f->velocity.w, 0.0f);
  EXPECT_EQ(f->position, (Vec4{1, 2, 3, 1}));
  EXPECT_EQ(f->prevPosition, f->position);
  EXPECT_EQ(f->color, FIREBALL_COLOR);
  Waterball* w = new Waterball({0, 0, 0, 1}, {0, 0, 0, 0}, nullptr);
  EXPECT_EQ(w->velocity, (Vec4{0, 0, 0, 0}));  // a zero direction stays still
}

TEST_F(MissileTest, LevelFlightForItsLifetimeChangesNothing) {
  hm_water[hm_index(5, 5)].depth = 1;  // some state that a wrong effect would touch
  const WorldSnapshot before;
  Fireball* f = new Fireball({0, 20, 0, 1}, {1, 0, 0, 0}, nullptr);
  Vec4 lastPos{};
  for (int i = 0; i < 76; i++) {
    updateAllObjects(DT);
    ASSERT_EQ(Fireball::instances.count(), 1) << "gone after step " << i + 1;
    lastPos = f->position;
  }
  EXPECT_NEAR(lastPos.x, 76 * 2.5f, 1e-3f);
  // 3.84 s is 76.8 steps: the 77th ends the lifetime with no effect.
  updateAllObjects(DT);
  EXPECT_EQ(GameObj::instances.count(), 0);
  EXPECT_TRUE(before.sameAsNow());
}

TEST_F(MissileTest, FireballScorchesDryGround) {
  setFlatWorld(2.0f);
  hm_surface[hm_index(40, 40)].overlay = 0xFFFFFFFFu;  // an old overlay gets darkened too
  const WorldSnapshot before;
  new Fireball({40, 10, 40, 1}, {0, -1, 0, 0}, nullptr);
  ASSERT_GT(flyUntilGone(10), 0);
  // The scorch centre is where the fireball touched: (40, ~2.5, 40).
  for (int z = 34; z <= 46; z++)
    for (int x = 34; x <= 46; x++) {
      const SurfaceCell& s = hm_surface[hm_index(x, z)];
      const float d2 = (float)((x - 40) * (x - 40) + (z - 40) * (z - 40));
      EXPECT_EQ(s.color, SURFACE_DEFAULT_COLOR);
      if (d2 >= 4.0f) {
        EXPECT_EQ(s.overlay, 0u) << x << "," << z;
        EXPECT_EQ(overlay_class(s.classes), 0u) << x << "," << z;
        continue;
      }
      const float t = 1.0f - d2 / 4.0f;
      const Float4 old = unpack_color(before.surface[hm_index(x, z)].overlay);
      const Float4 dark{old.x + (0.1f - old.x) * t, old.y + (0.1f - old.y) * t, old.z + (0.1f - old.z) * t,
                        old.w + (1.0f - old.w) * t};
      EXPECT_EQ(s.overlay, pack_color(dark)) << x << "," << z;
      EXPECT_EQ(overlay_class(s.classes), t >= 0.5f ? 2u : 0u) << x << "," << z;
      EXPECT_EQ(s.classes & SURFACE_CLASS_MASK, 1u);
    }
  EXPECT_EQ(hm_surface[hm_index(40, 40)].overlay, 0xFF1A1A1Au);
  EXPECT_EQ(overlay_class(hm_surface[hm_index(41, 41)].classes), 2u);  // d = 1.41
  EXPECT_EQ(overlay_class(hm_surface[hm_index(40, 42)].classes), 0u);  // d = 2
}

TEST_F(MissileTest, FireballBoilsOffWaterWithoutColouring) {
  for (WaterCell& w : hm_water) w.depth = 2.0f;
  const WorldSnapshot before;
  new Fireball({40, 10, 40, 1}, {0, -1, 0, 0}, nullptr);
  ASSERT_GT(flyUntilGone(10), 0);
  EXPECT_EQ(hm_water[hm_index(40, 40)].depth, 0.0f);
  EXPECT_FLOAT_EQ(hm_water[hm_index(41, 40)].depth, 2.0f - std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(hm_water[hm_index(39, 39)].depth, 2.0f - std::sqrt(2.0f));
  EXPECT_EQ(hm_water[hm_index(42, 40)].depth, 2.0f);  // d = 2: outside
  EXPECT_EQ(memcmp(before.surface.data(), hm_surface, sizeof hm_surface), 0);
}

TEST_F(MissileTest, WaterGlobeAddsExactlyTheDome) {
  // Off-centre impact point so the cell distances are not symmetric.
  Waterball* w = new Waterball({100.25f, 10, 60.5f, 1}, {0, -1, 0, 0}, nullptr);
  (void)w;
  ASSERT_GT(flyUntilGone(10), 0);
  // The globe stopped at x = 100.25, z = 60.5 (straight down).
  double total = 0;
  for (int z = 50; z <= 71; z++)
    for (int x = 90; x <= 111; x++) {
      const float dx = (float)x - 100.25f, dz = (float)z - 60.5f;
      const float d2 = dx * dx + dz * dz;
      const float expect = d2 < 25.0f ? std::sqrt(25.0f - d2) : 0.0f;
      EXPECT_EQ(hm_water[hm_index(x, z)].depth, expect) << x << "," << z;
      total += expect;
    }
  EXPECT_GT(total, 200.0);
}

TEST_F(MissileTest, ImpactNearBorderWrapsAcrossIt) {
  new Waterball({0.5f, 10, 255.5f, 1}, {0, -1, 0, 0}, nullptr);
  ASSERT_GT(flyUntilGone(10), 0);
  EXPECT_GT(hm_water[hm_index(0, 255)].depth, 4.0f);
  EXPECT_GT(hm_water[hm_index(255, 255)].depth, 4.0f);  // across x = 0
  EXPECT_GT(hm_water[hm_index(0, 0)].depth, 4.0f);      // across z = 255
  EXPECT_GT(hm_water[hm_index(253, 2)].depth, 0.0f);    // both borders at once
  EXPECT_EQ(hm_water[hm_index(128, 128)].depth, 0.0f);

  for (WaterCell& w : hm_water) w.depth = 0;  // a dry spot for the scorch
  new Fireball({255.8f, 10, 0.2f, 1}, {0, -1, 0, 0}, nullptr);
  ASSERT_GT(flyUntilGone(10), 0);
  EXPECT_EQ(overlay_class(hm_surface[hm_index(0, 0)].classes), 2u);
  EXPECT_NE(hm_surface[hm_index(0, 255)].overlay, 0u);
}

TEST_F(MissileTest, MissileStartedUnderGroundHitsInFirstStep) {
  setFlatWorld(10.0f);
  Waterball* w = new Waterball({30, 5, 30, 1}, {0, 0, 1, 0}, nullptr);
  (void)w;
  updateAllObjects(DT);
  EXPECT_EQ(GameObj::instances.count(), 0);
  // It hit one step of flight (2.5 units along z) past its origin.
  EXPECT_FLOAT_EQ(hm_water[hm_index(30, 32)].depth, std::sqrt(25.0f - 0.25f));
  EXPECT_EQ(hm_water[hm_index(30, 32)].depth, hm_water[hm_index(30, 33)].depth);
}

// Flies a fault missile until it hits; returns where (the last step's end)
// and its horizontal flight direction.
static void flyFaultMissile(Vec4 origin, Vec4 dir, float* hitX, float* hitZ, float* dirX, float* dirZ) {
  FaultMissile* m = new FaultMissile(origin, dir, nullptr);
  const float len = std::sqrt(m->velocity.x * m->velocity.x + m->velocity.z * m->velocity.z);
  *dirX = len > 0 ? m->velocity.x / len : 0;
  *dirZ = len > 0 ? m->velocity.z / len : 0;
  for (int i = 0; i < 100 && GameObj::instances.count() > 0; i++) {
    *hitX = m->position.x + m->velocity.x * DT;
    *hitZ = m->position.z + m->velocity.z * DT;
    updateAllObjects(DT);
  }
  ASSERT_EQ(GameObj::instances.count(), 0);
}

// The cell at `along` units ahead of (x, z) in the direction and `across`
// units to its left.
static int cellAt(float x, float z, float dirX, float dirZ, float along, float across) {
  return hm_index((int)std::lround(x + dirX * along - dirZ * across), (int)std::lround(z + dirZ * along + dirX * across));
}

// On flat land a fault lifts the land ahead of the impact (along the flight)
// and sinks it behind; between them runs the scarp, coloured by the fault's
// ramp. The step is the fault's size (3 to 6), fading out towards the edge of
// its 128 x 256 ellipse; beyond it nothing changes. Only the target heights
// move: the visible land eases toward them later.
TEST_F(MissileTest, FaultMissileRaisesTheLandAheadAndSinksItBehind) {
  setFlatWorld(0.0f);
  const WorldSnapshot before;
  float x = 0, z = 0, dx = 0, dz = 0;
  flyFaultMissile({20, 3, 20, 1}, {1, -1, 0.5f, 0}, &x, &z, &dx, &dz);
  // 32 units from the centre along the flight the fade w is 0.84.
  const float ahead = hm_target_height[cellAt(x, z, dx, dz, 32, 0)];
  const float behind = hm_target_height[cellAt(x, z, dx, dz, -32, 0)];
  EXPECT_GT(ahead, 0.84f * 0.4f * 3.0f) << "land ahead of the fault";
  EXPECT_LT(behind, -0.84f * 0.4f * 3.0f) << "land behind the fault";
  EXPECT_GE(ahead - behind, 0.84f * 3.0f - 0.3f) << "height of the step";
  EXPECT_LE(ahead - behind, 0.84f * 6.0f + 0.3f) << "height of the step";
  // The same holds to either side of the flight line.
  for (float across : {-20.0f, 20.0f}) {
    EXPECT_GT(hm_target_height[cellAt(x, z, dx, dz, 32, across)], 0.0f) << across;
    EXPECT_LT(hm_target_height[cellAt(x, z, dx, dz, -32, across)], 0.0f) << across;
  }
  // From behind to ahead the land climbs across the scarp, whose cells (and
  // only those) take the ramp's colour.
  int scarpCells = 0;
  float previous = behind;
  for (int a = -32; a <= 32; a++) {
    const int cell = cellAt(x, z, dx, dz, (float)a, 0);
    scarpCells += memcmp(&hm_surface[cell], &before.surface[(size_t)cell], sizeof(SurfaceCell)) != 0;
    EXPECT_GE(hm_target_height[cell], previous - 0.5f) << "along " << a;
    previous = std::max(previous, hm_target_height[cell]);
  }
  EXPECT_GT(scarpCells, 0);
  EXPECT_LT(scarpCells, 65);
  for (float along : {-32.0f, 32.0f}) {
    const int cell = cellAt(x, z, dx, dz, along, 0);
    EXPECT_EQ(memcmp(&hm_surface[cell], &before.surface[(size_t)cell], sizeof(SurfaceCell)), 0) << along;
  }
  // Outside the ellipse (64 along, 128 across, a cell or two to spare for
  // rounding) the land is untouched.
  EXPECT_EQ(hm_target_height[cellAt(x, z, dx, dz, 0, 130)], 0.0f);
  EXPECT_EQ(hm_target_height[cellAt(x, z, dx, dz, 68, 0)], 0.0f);
  EXPECT_EQ(hm_target_height[cellAt(x, z, dx, dz, -68, 0)], 0.0f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(hm_height[i], 0.0f);
}

// Fired straight down the fault has no direction: every cell lies on its
// centre, so the whole map moves by one amount within the fault's range.
TEST_F(MissileTest, FaultMissileFiredStraightDown) {
  setFlatWorld(0.0f);
  float x = 0, z = 0, dx = 0, dz = 0;
  flyFaultMissile({100, 6, 100, 1}, {0, -1, 0, 0}, &x, &z, &dx, &dz);
  const float shift = hm_target_height[0];
  EXPECT_NE(shift, 0.0f);
  EXPECT_LE(std::fabs(shift), 0.75f * 6.0f);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(hm_target_height[i], shift) << i;
}

TEST_F(MissileTest, InterpolationAndSetPos) {
  Fireball* f = new Fireball({0, 50, 0, 1}, {0, 0, 1, 0}, nullptr);
  updateAllObjects(DT);
  EXPECT_EQ(f->interpPos(0), (Vec4{0, 50, 0, 1}));
  EXPECT_EQ(f->interpPos(1), (Vec4{0, 50, 2.5f, 1}));
  EXPECT_EQ(f->interpPos(2), (Vec4{0, 50, 5, 1}));  // extrapolates past the step
  f->setPos({1, 2, 3, 1});
  EXPECT_EQ(f->interpPos(0.5f), (Vec4{1, 2, 3, 1}));
  EXPECT_TRUE(f->testBallColl({1, 2, 4.5f, 1}, 1.0f));
  EXPECT_FALSE(f->testBallColl({1, 2, 4.6f, 1}, 1.0f));
  f->onHitObject();
  EXPECT_EQ(f->released, 1);
}

// Debug drawing: every missile once, at its interpolated position, in its colour.
struct DrawnCube {
  Vec4 centre;
  float halfSize;
  uint32_t argb;
};
static std::vector<DrawnCube> drawnCubes;
static int batches;

TEST_F(MissileTest, DrawAllObjectsDrawsMissilesOnly) {
  debugDrawHooks.beginBatch = [] { batches++; };
  debugDrawHooks.solidCube = [](Vec4 c, float h, uint32_t argb) { drawnCubes.push_back({c, h, argb}); };
  debugDrawHooks.endBatch = [] { batches++; };
  drawnCubes.clear();
  batches = 0;
  createPlayer({0, 0, 0, 1});
  new FaultMissile({0, 50, 0, 1}, {0, 0, 1, 0}, nullptr);
  new Fireball({0, 50, 0, 1}, {0, 0, 1, 0}, nullptr);
  updateAllObjects(DT);
  drawAllObjects(0.025f);
  debugDrawHooks = DebugDrawHooks{};
  ASSERT_EQ(drawnCubes.size(), 2u);
  EXPECT_EQ(batches, 2);
  EXPECT_EQ(drawnCubes[0].argb, FIREBALL_COLOR);
  EXPECT_EQ(drawnCubes[1].argb, FAULT_MISSILE_COLOR);
  EXPECT_EQ(drawnCubes[0].halfSize, 0.5f);
  EXPECT_FLOAT_EQ(drawnCubes[0].centre.z, 1.25f);
}

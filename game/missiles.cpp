/*
 * Flies spell missiles in straight lines at a fixed speed until their lifetime runs out or they
 * reach the ground, then applies each kind's ground effect: scorching the land or draining water,
 * raising a dome of water, or stamping a fault. Each concrete kind adds itself to its own registry
 * when constructed. The update keeps the previous position so that drawing can blend between two
 * steps. The ground effects visit the cells inside a circle and edit the world's water and surface
 * arrays directly.
 */
#include "missiles.h"
#include "testTrace.h"

#include <algorithm>
#include <cmath>

#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "gameState.h"
#include "misc/log.h"

ObjRegistry<Fireball> Fireball::instances;
ObjRegistry<Waterball> Waterball::instances;
ObjRegistry<FaultMissile> FaultMissile::instances;

// ---- flight -------------------------------------------------------------

Missile::Missile(uint32_t argb, Vec4 origin, Vec4 direction, GameObj* casterObj)
    : color(argb), caster(casterObj), prevPosition(origin), position(origin) {
  // Normalizing makes MISSILE_SPEED alone set the speed, whatever the length of the direction
  // given.
  velocity = normalize3(direction) * MISSILE_SPEED;
}

void Missile::update(float dt) {
  lifetime -= dt;
  // An expired missile is released before it moves, so its last step makes no ground test.
  if (lifetime <= 0) {
    release();
    return;
  }
  // Saved before the move so that interpPos blends the last two step positions: fraction 0 gives
  // the previous one, 1 the current one.
  prevPosition = position;
  collide(velocity * dt);
}

void Missile::collide(Vec4 move) {
  position += move;
  if (collidesWithGround()) onHitGround();
}

Vec4 Missile::getPos() { return position; }
// Both are set so that a frame drawn between steps does not show a sweep from the old place.
void Missile::setPos(Vec4 pos) { position = prevPosition = pos; }
Vec4 Missile::interpPos(float fraction) { return lerp4(prevPosition, position, fraction); }
float Missile::getRadius() { return MISSILE_RADIUS; }

bool Missile::testBallColl(Vec4 centre, float r) {
  const float reach = MISSILE_RADIUS + r;
  return distanceSq3(centre, position) <= reach * reach;
}

Vec4 Missile::calcLandDepth() {
  // The sample starts at the missile's lowest point, one radius below its centre;
  // collidesWithGround tests the y of the result against zero, and placeOnGround adds it to the
  // height.
  const float depth =
      max_height_in_square(position.x, position.y - MISSILE_RADIUS, position.z, MISSILE_RADIUS, true);
  return Vec4{0, depth, 0, 0};
}

bool Missile::collidesWithGround() { return calcLandDepth().y > 0; }
void Missile::placeOnGround() { position.y += calcLandDepth().y; }
void Missile::onHitObject() { release(); }

void Missile::renderDebug(float, float fraction) {
  if (debugDrawHooks.solidCube) debugDrawHooks.solidCube(interpPos(fraction), MISSILE_RADIUS, color);
}

Fireball::Fireball(Vec4 origin, Vec4 direction, GameObj* caster)
    : Missile(FIREBALL_COLOR, origin, direction, caster) {
  instances.add(this);
}
void Fireball::onHitGround() {
  scorchGround(position.x, position.z, SCORCH_RADIUS);
  testTrace("fireball hit %.1f %.1f", position.x, position.z);
  release();
}

Waterball::Waterball(Vec4 origin, Vec4 direction, GameObj* caster)
    : Missile(WATERBALL_COLOR, origin, direction, caster) {
  instances.add(this);
}
void Waterball::onHitGround() {
  addWaterDome(position.x, position.z, WATER_DOME_RADIUS);
  testTrace("water globe hit %.1f %.1f", position.x, position.z);
  release();
}

FaultMissile::FaultMissile(Vec4 origin, Vec4 direction, GameObj* caster)
    : Missile(FAULT_MISSILE_COLOR, origin, direction, caster) {
  instances.add(this);
  testTrace("fault missile launched");
}
void FaultMissile::onHitGround() {
  stampFaultLine(position.x, position.z, velocity.x, velocity.z);
  testTrace("fault missile hit %.1f %.1f", position.x, position.z);
  release();
}

// ---- ground effects -------------------------------------------------------

// Calls visit(index, d2) for every cell strictly inside the circle.
template <class Visit>
static void forCellsInCircle(float cx, float cz, float r, Visit visit) {
  const float r2 = r * r;
  // The +1 and the strict test below keep edge cells out: for cx = 10.5 and r = 2 the columns are
  // 9..12, and column 8 (dx = -2.5) is never visited.
  const int z0 = floor_to_int(cz - r) + 1, z1 = floor_to_int(cz + r);
  const int x0 = floor_to_int(cx - r) + 1, x1 = floor_to_int(cx + r);
  for (int z = z0; z <= z1; z++) {
    const float dz = (float)z - cz;
    for (int x = x0; x <= x1; x++) {
      const float dx = (float)x - cx;
      const float d2 = dx * dx + dz * dz;
      if (d2 < r2) visit(hm_index(x, z), d2);
    }
  }
}

constexpr Float4 SCORCH_COLOR = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr float SCORCH_CLASS_MIN_T = 0.5f;

void scorchGround(float cx, float cz, float r) {
  const float r2 = r * r;
  forCellsInCircle(cx, cz, r, [r2](int i, float d2) {
    WaterCell& water = hm_water[i];
    if (water.depth > 0) {
      // Wet cells lose the sphere's height over the cell, capped at their depth so that it never
      // goes negative; they keep their colour.
      water.depth -= std::min(std::sqrt(r2 - d2), water.depth);
      return;
    }
    SurfaceCell& surface = hm_surface[i];
    // t falls from 1 at the centre to 0 at the rim; the scorch class marks only cells with t >=
    // 0.5, those within r / sqrt(2) of the centre.
    const float t = 1.0f - d2 / r2;
    const Float4 old = unpack_color(surface.overlay);
    surface.overlay = pack_color(Float4{old.x + (SCORCH_COLOR.x - old.x) * t, old.y + (SCORCH_COLOR.y - old.y) * t,
                                        old.z + (SCORCH_COLOR.z - old.z) * t, old.w + (SCORCH_COLOR.w - old.w) * t});
    if (t >= SCORCH_CLASS_MIN_T) surface.classes = with_overlay_class(surface.classes, OVERLAY_CLASS_SCORCH);
  });
}

void addWaterDome(float cx, float cz, float r) {
  const float r2 = r * r;
  // Adds the height of a hemisphere over each cell: with r = 2, 2 at the centre and about 1.73 one
  // cell away.
  forCellsInCircle(cx, cz, r, [r2](int i, float d2) { hm_water[i].depth += std::sqrt(r2 - d2); });
}

// The fault's scarp colours: from dark rust at the foot to pale rock at the top.
constexpr uint32_t FAULT_RAMP_FROM = 0x64963C0Fu;
constexpr uint32_t FAULT_RAMP_TO = 0xC8967846u;
constexpr int FAULT_MATERIAL = LT_ROCK;
constexpr int FAULT_ALPHA = 255;
constexpr float FAULT_SIZE_SCALE = 3.0f;
constexpr float FAULT_SHIFT_RANGE = 0.20000002f;
constexpr float FAULT_SHIFT_BASE = 0.4f;

void stampFaultLine(float x, float z, float dirX, float dirZ) {
  const float u1 = (float)rnd_uniform();
  const float u2 = (float)rnd_uniform();
  static ColorRamp ramp;  // 4 KB: kept off the stack
  make_color_ramp(ramp, unpack_color(FAULT_RAMP_FROM), unpack_color(FAULT_RAMP_TO));
  // For u1 and u2 in 0..1, the size runs from 3 to 6 and the shift from 0.4 to 0.6.
  stamp_fault(&ramp, FAULT_MATERIAL, x, z, dirX, dirZ, (u2 + 1.0f) * FAULT_SIZE_SCALE,
              u1 * FAULT_SHIFT_RANGE + FAULT_SHIFT_BASE, FAULT_ALPHA, hm_target_height);
}

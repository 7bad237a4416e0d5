// Missiles: the game objects that spells launch. A missile flies in a
// straight line at constant speed, without gravity, until it touches the
// land-and-water surface (then it applies its one effect on the world and
// releases itself) or its lifetime runs out (then it vanishes).
#pragma once
#include "gameObj.h"

constexpr float MISSILE_LIFETIME = 3.84f;  // seconds
constexpr float MISSILE_SPEED = 50.0f;     // units per second
constexpr float MISSILE_RADIUS = 0.5f;
constexpr float MISSILE_RANGE = 192.0f;    // speed * lifetime

constexpr uint32_t FIREBALL_COLOR = 0xFFFF8800u;
constexpr uint32_t WATERBALL_COLOR = 0xFF1166FFu;
constexpr uint32_t FAULT_MISSILE_COLOR = 0xFF663311u;

constexpr float SCORCH_RADIUS = 2.0f;
constexpr float WATER_DOME_RADIUS = 5.0f;

// The flight shared by the three missile classes; each class supplies its
// colour and its ground-hit effect (onHitGround). It keeps no registry of its
// own: the concrete classes are the registered ones.
class Missile : public GameObj {
 public:
  uint32_t color;
  GameObj* caster;  // kept, not used
  float lifetime = MISSILE_LIFETIME;
  float speed = MISSILE_SPEED;
  float radius = MISSILE_RADIUS;
  float range = MISSILE_RANGE;
  Vec4 prevPosition;
  Vec4 velocity;  // units per second
  Vec4 position;

  void update(float dt) override;
  void collide(Vec4 move) override;
  Vec4 getPos() override;
  void setPos(Vec4 pos) override;
  Vec4 interpPos(float fraction) override;
  float getRadius() override;
  bool testBallColl(Vec4 centre, float r) override;
  Vec4 calcLandDepth() override;
  bool collidesWithGround() override;
  void placeOnGround() override;
  void onHitObject() override;
  void renderDebug(float frameSeconds, float fraction) override;

 protected:
  // velocity = MISSILE_SPEED * direction normalised by its x, y, z length.
  Missile(uint32_t argb, Vec4 origin, Vec4 direction, GameObj* casterObj);
};

class Fireball : public Missile {
 public:
  static ObjRegistry<Fireball> instances;
  Fireball(Vec4 origin, Vec4 direction, GameObj* caster);
  void onHitGround() override;  // scorch, then release
};

class Waterball : public Missile {
 public:
  static ObjRegistry<Waterball> instances;
  Waterball(Vec4 origin, Vec4 direction, GameObj* caster);
  void onHitGround() override;  // water dome, then release
};

class FaultMissile : public Missile {
 public:
  static ObjRegistry<FaultMissile> instances;
  FaultMissile(Vec4 origin, Vec4 direction, GameObj* caster);
  void onHitGround() override;  // fault line, then release
};

// The ground effects. Each visits the cells (x, z) with integer coordinates
// strictly inside the circle of radius r around (cx, cz); indices wrap.

// Boils off water (depth -= sqrt(r^2 - d^2), not below 0) where there is
// any; darkens the overlay of dry cells towards (0.1, 0.1, 0.1, 1) by
// t = 1 - d^2 / r^2 and marks the centre (t >= 0.5) with overlay class 2.
void scorchGround(float cx, float cz, float r);
// Adds a dome of water: depth += sqrt(r^2 - d^2).
void addWaterDome(float cx, float cz, float r);
// Tears a fault line through (x, z) along the horizontal direction
// (dirX, dirZ) into hm_target_height; draws two random numbers.
void stampFaultLine(float x, float z, float dirX, float dirZ);

/*
 * Tracks every game object in per-class registries and frees them only at safe points. GameObj's
 * constructor lists each new object in GameObj::instances, and release() queues an object once on
 * pendingReleases. updateAllObjects updates each object registry in turn and then runs
 * collectReleased, which unlists released objects from every registry before deleting any of them.
 * The abstract GameObj operations throw GameObjError, and drawAllObjects wraps the missiles' debug
 * drawing in the optional begin and end batch hooks.
 */
#include "gameObj.h"

#include "missiles.h"
#include "player.h"
#include "spells.h"

ObjRegistry<BaseObject> pendingReleases;
// Every GameObj is listed here from its constructor on, so it holds the subclasses' objects too.
ObjRegistry<GameObj> GameObj::instances;
DebugDrawHooks debugDrawHooks;

void BaseObject::release() {
  // The flag keeps an object from being queued twice, which would make collectReleased delete it
  // twice.
  if (released) return;
  released = 1;
  pendingReleases.add(this);
}

void collectReleased() {
  // With nothing released, the nine registry scans are skipped.
  if (pendingReleases.count() == 0) return;
  // All registries are purged before the first delete, so no registry is left holding a freed
  // pointer.
  GameObj::instances.removeReleased();
  Player::instances.removeReleased();
  Fireball::instances.removeReleased();
  Waterball::instances.removeReleased();
  FaultMissile::instances.removeReleased();
  Spell::instances.removeReleased();
  FireballSpell::instances.removeReleased();
  WaterballSpell::instances.removeReleased();
  FaultSpell::instances.removeReleased();
  for (int i = 0; i < pendingReleases.count(); i++) delete pendingReleases[i];
  // Clearing the list directly leaves the pending list empty for the next pass.
  pendingReleases.list.clear();
}

// Objects are listed in construction order until the collector removes them.
GameObj::GameObj() { instances.add(this); }

// The abstract operations: a class that does not provide one throws.
#define GAMEOBJ_ABSTRACT(name) throw GameObjError{"pure virtual call GameObj::" #name "()"}

void GameObj::updateControl(float, float, Vec4&, const Matrix4&, int32_t) { GAMEOBJ_ABSTRACT(updateControl); }
void GameObj::update(float) { GAMEOBJ_ABSTRACT(update); }
void GameObj::setSpell(int32_t, Spell*) { GAMEOBJ_ABSTRACT(setSpell); }
// Operations that return a value need no return statement, because the throw always leaves the
// function.
Vec4 GameObj::getPos() { GAMEOBJ_ABSTRACT(getPos); }
void GameObj::setPos(Vec4) { GAMEOBJ_ABSTRACT(setPos); }
float GameObj::healthRatio() { GAMEOBJ_ABSTRACT(healthRatio); }
void GameObj::addDamage(float) { GAMEOBJ_ABSTRACT(addDamage); }
bool GameObj::isDead() { GAMEOBJ_ABSTRACT(isDead); }
bool GameObj::isAlive() { GAMEOBJ_ABSTRACT(isAlive); }
Vec4 GameObj::interpPos(float) { GAMEOBJ_ABSTRACT(interpPos); }
float GameObj::getRadius() { GAMEOBJ_ABSTRACT(getRadius); }
bool GameObj::testBallColl(Vec4, float) { GAMEOBJ_ABSTRACT(testBallColl); }
Vec4 GameObj::calcLandDepth() { GAMEOBJ_ABSTRACT(calcLandDepth); }
bool GameObj::collidesWithGround() { GAMEOBJ_ABSTRACT(collidesWithGround); }
void GameObj::collide(Vec4) { GAMEOBJ_ABSTRACT(collide); }
void GameObj::placeOnGround() { GAMEOBJ_ABSTRACT(placeOnGround); }
void GameObj::onHitObject() { GAMEOBJ_ABSTRACT(onHitObject); }
void GameObj::onHitGround() { GAMEOBJ_ABSTRACT(onHitGround); }
void GameObj::renderDebug(float, float) { GAMEOBJ_ABSTRACT(renderDebug); }

// Index loops re-read the count: an update may release objects (they stay
// listed until the collector runs) but never unlists them.
template <class T>
static void updateRegistry(ObjRegistry<T>& registry, float dt) {
  for (int i = 0; i < registry.count(); i++) registry[i]->update(dt);
}

void updateAllObjects(float dt) {
  updateRegistry(Player::instances, dt);
  updateRegistry(Fireball::instances, dt);
  updateRegistry(Waterball::instances, dt);
  updateRegistry(FaultMissile::instances, dt);
  // Collection comes last, so an object released during any update stays valid for the rest of the
  // pass.
  collectReleased();
}

template <class T>
static void drawRegistry(ObjRegistry<T>& registry, float frameSeconds, float fraction) {
  for (int i = 0; i < registry.count(); i++) registry[i]->renderDebug(frameSeconds, fraction);
}

constexpr float STEPS_PER_SECOND = 20.0f;

void drawAllObjects(float frameSeconds) {
  if (debugDrawHooks.beginBatch) debugDrawHooks.beginBatch();
  // The fraction grows at 20 per second; for example, frameSeconds 0.025 gives 0.5.
  const float fraction = frameSeconds * STEPS_PER_SECOND;
  drawRegistry(Fireball::instances, frameSeconds, fraction);
  drawRegistry(Waterball::instances, frameSeconds, fraction);
  drawRegistry(FaultMissile::instances, frameSeconds, fraction);
  // Like beginBatch, endBatch is skipped when its hook is unset.
  if (debugDrawHooks.endBatch) debugDrawHooks.endBatch();
}

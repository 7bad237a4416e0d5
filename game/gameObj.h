// The object model shared by everything that moves in the world (the player
// and the missiles) and by the spells.
//
// Objects are created with new and never deleted directly during play:
// release() queues an object on the pending list, and collectReleased(),
// run at the end of every update pass, takes released objects out of the
// per-class registries and deletes them. So an object may release itself (or
// another) in the middle of a pass and stays listed until the pass ends.
#pragma once
#include <cstdint>
#include <new>

#include "cont/dynArray.h"
#include "gameMath.h"

// The exception of the object model: an abstract operation was reached on a
// class that does not provide it. Carries a constant text.
struct GameObjError {
  const char* message;
};

class BaseObject {
 public:
  int32_t released = 0;

  BaseObject() = default;
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;
  // Does not touch any registry: only the collector deletes, after unlisting.
  virtual ~BaseObject() = default;
  // Queues the object for deletion once; later calls do nothing.
  virtual void release();
};

// The live instances of one class, in construction order until the collector
// removes released entries (unordered: the last entry fills the gap).
//
// A registry is never destroyed: objects still listed at exit (missiles in
// flight, the spells) belong to the process until it ends.
template <class T>
struct ObjRegistry {
  union {
    dynArray<T*> list;
  };

  ObjRegistry() { new (&list) dynArray<T*>(); }
  ~ObjRegistry() {}
  ObjRegistry(const ObjRegistry&) = delete;
  ObjRegistry& operator=(const ObjRegistry&) = delete;

  int count() const { return list.num; }
  T* operator[](int i) const { return list[i]; }
  void add(T* obj) { list.push(obj); }
  bool contains(const T* obj) const {
    for (int i = 0; i < list.num; i++)
      if (list.data[i] == obj) return true;
    return false;
  }
  void removeReleased() {
    for (int i = 0; i < list.num;) {
      if (list.data[i]->released)
        list.removeUnordered(i);  // the moved-in last entry is checked next
      else
        i++;
    }
  }
};

// Released objects that await deletion, in release order.
extern ObjRegistry<BaseObject> pendingReleases;

// Takes every released object out of every registry, deletes the released
// objects in release order and empties the pending list.
void collectReleased();

class Spell;

// The interface of every game object, in its fixed slot order after the two
// operations of BaseObject. Every operation is abstract here: reaching one
// that a class does not provide throws GameObjError
// ("pure virtual call GameObj::<name>()").
class GameObj : public BaseObject {
 public:
  static ObjRegistry<GameObj> instances;

  GameObj();

  // move is in/out: the caller reads the actual displacement back.
  virtual void updateControl(float dt, float speed, Vec4& move, const Matrix4& camera, int32_t dash);
  virtual void update(float dt);
  virtual void setSpell(int32_t slot, Spell* spell);
  virtual Vec4 getPos();
  virtual void setPos(Vec4 pos);
  virtual float healthRatio();
  virtual void addDamage(float amount);
  virtual bool isDead();
  virtual bool isAlive();
  virtual Vec4 interpPos(float fraction);
  virtual float getRadius();
  virtual bool testBallColl(Vec4 centre, float radius);
  // y: how far the lowest point lies below the land-and-water surface.
  virtual Vec4 calcLandDepth();
  virtual bool collidesWithGround();
  virtual void collide(Vec4 move);
  virtual void placeOnGround();
  virtual void onHitObject();
  virtual void onHitGround();
  virtual void renderDebug(float frameSeconds, float fraction);
};

// One update pass: every Player, then every Fireball, Waterball and
// FaultMissile (registry by registry, in registry order), then the collector.
void updateAllObjects(float dt);

// Debug drawing of the missiles; set by the debug-drawing layer, each call
// does nothing while its hook is unset.
struct DebugDrawHooks {
  void (*beginBatch)() = nullptr;
  void (*solidCube)(Vec4 centre, float halfSize, uint32_t argb) = nullptr;
  void (*endBatch)() = nullptr;
};
extern DebugDrawHooks debugDrawHooks;

// Draws every missile as a cube at its position interpolated for the frame
// (fraction = frameSeconds * 20). The player is not drawn.
void drawAllObjects(float frameSeconds);

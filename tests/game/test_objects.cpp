/*
 * Tests of the game object model and the player on the shared world fixture. Creating an object
 * lists it in the GameObj registry and in the registry of each class level, in construction order.
 * release() queues an object once, and collectReleased() deletes it and moves the last registry
 * entry into the freed slot. updateAllObjects walks the registries class by class, in slot order.
 * Base operations throw errors that name themselves, and the player rests on, slides over and is
 * lifted by the height map.
 */
#include <cmath>
#include <string>

#include "gameFixture.h"

using ObjectModel = GameWorldTest;

// An object class of the tests' own, counting its deletions.
static int probeDeletions = 0;
// Derives from GameObj directly, so the destructor count shows exactly how many times the
// collector deletes the object.
class ProbeObj : public GameObj {
 public:
  ~ProbeObj() override { probeDeletions++; }
};

TEST_F(ObjectModel, ReleaseQueuesOnceAndCollectorDeletesOnce) {
  probeDeletions = 0;
  ProbeObj* probe = new ProbeObj();
  ASSERT_TRUE(GameObj::instances.contains(probe));
  probe->release();
  // A second release must not queue the object again: the queue stays at one entry and released
  // stays 1.
  probe->release();
  EXPECT_EQ(pendingReleases.count(), 1);
  EXPECT_EQ(probe->released, 1);
  // Still listed until the collector runs.
  EXPECT_TRUE(GameObj::instances.contains(probe));
  // Deletes every queued object; the GameObj registry is then empty because the probe was its only
  // entry.
  collectReleased();
  EXPECT_EQ(probeDeletions, 1);
  EXPECT_EQ(pendingReleases.count(), 0);
  EXPECT_EQ(GameObj::instances.count(), 0);
}

TEST_F(ObjectModel, ConstructionListsEveryClassLevelInOrder) {
  // The player is created first so that it holds slot 0 of GameObj::instances.
  Player* p = createPlayer({0, 0, 0, 1});
  Fireball* f = new Fireball({0, 10, 0, 1}, {0, 0, 1, 0}, p);
  Waterball* w = new Waterball({0, 10, 0, 1}, {0, 0, 1, 0}, p);
  ASSERT_EQ(GameObj::instances.count(), 3);
  EXPECT_EQ(GameObj::instances[0], p);
  EXPECT_EQ(GameObj::instances[1], f);
  EXPECT_EQ(GameObj::instances[2], w);
  EXPECT_EQ(Player::instances.count(), 1);
  EXPECT_EQ(Fireball::instances.count(), 1);
  EXPECT_EQ(Waterball::instances.count(), 1);
  EXPECT_EQ(FaultMissile::instances.count(), 0);
}

TEST_F(ObjectModel, CollectorFillsGapWithLastEntry) {
  Fireball* f[4];
  for (int i = 0; i < 4; i++) f[i] = new Fireball({(float)i, 10, 0, 1}, {0, 0, 1, 0}, nullptr);
  // With [f0, f1, f2, f3], releasing f1 moves the last entry f3 into slot 1, giving [f0, f3, f2]
  // rather than a shifted list.
  f[1]->release();
  collectReleased();
  ASSERT_EQ(Fireball::instances.count(), 3);
  EXPECT_EQ(Fireball::instances[0], f[0]);
  EXPECT_EQ(Fireball::instances[1], f[3]);
  EXPECT_EQ(Fireball::instances[2], f[2]);

  // Releasing the moved entry and the new last one together empties both slots.
  f[3]->release();
  // f3 now sits in slot 1 and f2 is last; both go in one collection, which leaves only [f0].
  f[2]->release();
  collectReleased();
  ASSERT_EQ(Fireball::instances.count(), 1);
  EXPECT_EQ(Fireball::instances[0], f[0]);
  EXPECT_FALSE(GameObj::instances.contains(f[3]));
}

// Records the order in which its objects are updated.
static std::string updateTrace;
// Wraps any object class so that each update appends the object's tag to updateTrace before the
// base update runs, making the update order readable as a string.
template <class Base>
class Traced : public Base {
 public:
  char tag;
  template <class... Args>
  Traced(char t, Args... args) : Base(args...), tag(t) {}
  void update(float dt) override {
    updateTrace += tag;
    Base::update(dt);
  }
};
using TracedFireball = Traced<Fireball>;
static TracedFireball* tracedFireball(char tag, float x) {
  // A missile with no caster at height 10, offset along x by its argument and heading along z.
  return new TracedFireball(tag, Vec4{x, 10, 0, 1}, Vec4{0, 0, 1, 0}, (GameObj*)nullptr);
}

TEST_F(ObjectModel, UpdateOrderFollowsRegistryAfterCollection) {
  tracedFireball('a', 0);
  TracedFireball* b = tracedFireball('b', 1);
  tracedFireball('c', 2);
  tracedFireball('d', 3);
  updateTrace.clear();
  updateAllObjects(0.05f);
  EXPECT_EQ(updateTrace, "abcd");
  // A missile released in the middle of a pass is still updated in that pass
  // and deleted by the collector at its end; the last one takes its place.
  b->release();
  updateTrace.clear();
  updateAllObjects(0.05f);
  // b is released during this pass but still updated, so the order is unchanged.
  EXPECT_EQ(updateTrace, "abcd");
  updateTrace.clear();
  updateAllObjects(0.05f);
  // The collector at the end of the previous pass moved d, the last entry, into b's slot, so the
  // order becomes a, d, c.
  EXPECT_EQ(updateTrace, "adc");
}

TEST_F(ObjectModel, UpdatePassGoesRegistryByRegistry) {
  const Vec4 pos{0, 50, 0, 1}, dir{0, 0, 1, 0};
  new Traced<FaultMissile>('m', pos, dir, (GameObj*)nullptr);
  new Traced<Waterball>('w', pos, dir, (GameObj*)nullptr);
  new Traced<Fireball>('f', pos, dir, (GameObj*)nullptr);
  new Traced<Player>('p', pos);
  new Traced<Fireball>('F', pos, dir, (GameObj*)nullptr);
  updateTrace.clear();
  updateAllObjects(0.05f);
  // Player goes first, then both fireballs in construction order, then Waterball and FaultMissile,
  // whatever the order in which they were constructed.
  EXPECT_EQ(updateTrace, "pfFwm");
}

TEST_F(ObjectModel, AbstractOperationsThrowTheirNames) {
  GameObj* bare = new GameObj();
  Vec4 vec{0, 0, 0, 0};
  Matrix4 mat{};
  struct Case {
    const char* text;
    void (*call)(GameObj*, Vec4&, Matrix4&);
  };
  // Each case calls one operation on a bare GameObj and expects a GameObjError whose message names
  // that operation.
  const Case cases[] = {
      {"pure virtual call GameObj::updateControl()", [](GameObj* o, Vec4& v, Matrix4& m) { o->updateControl(1, 1, v, m, 0); }},
      {"pure virtual call GameObj::update()", [](GameObj* o, Vec4&, Matrix4&) { o->update(1); }},
      {"pure virtual call GameObj::setSpell()", [](GameObj* o, Vec4&, Matrix4&) { o->setSpell(0, nullptr); }},
      {"pure virtual call GameObj::getPos()", [](GameObj* o, Vec4&, Matrix4&) { o->getPos(); }},
      {"pure virtual call GameObj::setPos()", [](GameObj* o, Vec4& v, Matrix4&) { o->setPos(v); }},
      {"pure virtual call GameObj::healthRatio()", [](GameObj* o, Vec4&, Matrix4&) { o->healthRatio(); }},
      {"pure virtual call GameObj::addDamage()", [](GameObj* o, Vec4&, Matrix4&) { o->addDamage(1); }},
      {"pure virtual call GameObj::isDead()", [](GameObj* o, Vec4&, Matrix4&) { o->isDead(); }},
      {"pure virtual call GameObj::isAlive()", [](GameObj* o, Vec4&, Matrix4&) { o->isAlive(); }},
      {"pure virtual call GameObj::interpPos()", [](GameObj* o, Vec4&, Matrix4&) { o->interpPos(0); }},
      {"pure virtual call GameObj::getRadius()", [](GameObj* o, Vec4&, Matrix4&) { o->getRadius(); }},
      {"pure virtual call GameObj::testBallColl()", [](GameObj* o, Vec4& v, Matrix4&) { o->testBallColl(v, 1); }},
      {"pure virtual call GameObj::calcLandDepth()", [](GameObj* o, Vec4&, Matrix4&) { o->calcLandDepth(); }},
      {"pure virtual call GameObj::collidesWithGround()", [](GameObj* o, Vec4&, Matrix4&) { o->collidesWithGround(); }},
      {"pure virtual call GameObj::collide()", [](GameObj* o, Vec4& v, Matrix4&) { o->collide(v); }},
      {"pure virtual call GameObj::placeOnGround()", [](GameObj* o, Vec4&, Matrix4&) { o->placeOnGround(); }},
      {"pure virtual call GameObj::onHitObject()", [](GameObj* o, Vec4&, Matrix4&) { o->onHitObject(); }},
      {"pure virtual call GameObj::onHitGround()", [](GameObj* o, Vec4&, Matrix4&) { o->onHitGround(); }},
      {"pure virtual call GameObj::renderDebug()", [](GameObj* o, Vec4&, Matrix4&) { o->renderDebug(0, 0); }},
  };
  for (const Case& c : cases) {
    try {
      c.call(bare, vec, mat);
      // Reached only when the operation returned without throwing.
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const GameObjError& e) {
      EXPECT_STREQ(e.message, c.text);
    }
  }
  // The missiles leave the player-only operations abstract, and the player
  // the hit operations.
  Fireball* f = new Fireball({0, 10, 0, 1}, {0, 0, 1, 0}, nullptr);
  // Fireball overrides the hit operations but not the player-only isDead and setSpell.
  EXPECT_THROW(f->isDead(), GameObjError);
  EXPECT_THROW(f->setSpell(0, nullptr), GameObjError);
  Player* p = createPlayer({0, 0, 0, 1});
  // Player, in turn, leaves onHitGround and renderDebug abstract.
  EXPECT_THROW(p->onHitGround(), GameObjError);
  EXPECT_THROW(p->renderDebug(0, 0), GameObjError);
}

// ---- the player ---------------------------------------------------------

using PlayerTest = GameWorldTest;

// A round hill: height 10 at (cx, cz), falling to 0 at distance 20.
static void makeHill(float cx, float cz) {
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const float d = std::hypot((float)x - cx, (float)z - cz);
      // Height 10 - d/2, clamped at 0: a cell 4 away gets 8 and one 20 or more away gets 0. The
      // target height is set too, so both maps agree.
      hm_height[hm_index(x, z)] = hm_target_height[hm_index(x, z)] = std::max(0.0f, 10.0f - d * 0.5f);
    }
}

TEST_F(PlayerTest, CreatedOnHillRestsOnSurface) {
  makeHill(40, 40);
  // The player must rest on the water-inclusive maximum, which is why the check below passes true.
  hm_water[hm_index(41, 40)].depth = 0.25f;  // water counts as surface
  Player* p = createPlayer({40.3f, 0, 40.6f, 1});
  EXPECT_EQ(currentPlayer, p);
  const float surface = max_height_in_square(p->position.x, 0, p->position.z, PLAYER_RADIUS, true);
  EXPECT_FLOAT_EQ(p->position.y - PLAYER_RADIUS, surface);
  // The centre sits PLAYER_RADIUS above the surface, so it is above the hill's top of 10.
  EXPECT_GT(p->position.y, 10.0f);
  EXPECT_FALSE(p->collidesWithGround());
  EXPECT_EQ(p->position.x, 40.3f);
  EXPECT_EQ(p->position.z, 40.6f);
}

TEST_F(PlayerTest, SlidingUpSlopeNeverExceedsRequestedLength) {
  // A slope rising 1 per cell along x.
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) hm_height[hm_index(x, z)] = (float)(x < 128 ? x : 0);
  // The ground rises 1 per cell up to x = 127, so a move along +x climbs.
  Player* p = createPlayer({50, 0, 50, 1});
  const float startY = p->position.y;
  for (float len : {0.2f, 0.4f, 1.0f}) {
    Vec4 move{len, 0, 0, 0};
    const Vec4 before = p->position;
    // updateControl writes the actual displacement back into move and sets velocity to that
    // displacement divided by dt.
    p->updateControl(0.05f, len, move, identityCamera(), 0);
    const Vec4 moved = p->position - before;
    EXPECT_EQ(move, moved);  // the actual displacement is handed back
    EXPECT_LE(length3(moved), len * 1.0001f) << len;
    EXPECT_GT(moved.y, 0.0f) << len;         // pushed up along the slope
    EXPECT_LT(moved.x, len) << len;          // less horizontal progress
    EXPECT_GT(moved.x, 0.0f) << len;
    EXPECT_EQ(p->velocity, moved / 0.05f);
  }
  EXPECT_GT(p->position.y, startY);
}

TEST_F(PlayerTest, FlyingDownStopsOnFlatGround) {
  setFlatWorld(3.0f);
  Player* p = createPlayer({10, 0, 10, 1});
  // Flat ground at 3 plus the radius gives a resting height of 3.5.
  EXPECT_FLOAT_EQ(p->position.y, 3.5f);
  p->setPos({10, 4.0f, 10, 1});
  Vec4 move{0, -2.0f, 0, 0};
  p->updateControl(0.05f, 2.0f, move, identityCamera(), 0);
  EXPECT_NEAR(p->position.y, 3.5f, 1e-5f);
  EXPECT_GT(move.y, -2.0f);
  // From y = 4, a move of -2 stops after 0.5 at the surface, and move reports the -0.5 actually
  // travelled.
  EXPECT_NEAR(move.y, -0.5f, 1e-5f);
}

TEST_F(PlayerTest, RisingLandLiftsByAtMostOneStepsSpeed) {
  Player* p = createPlayer({10, 0, 10, 1});
  setFlatWorld(5.0f);  // the land rose 5 under the player
  Vec4 move{1, 0, 0, 0};
  p->updateControl(0.05f, 0.4f, move, identityCamera(), 0);
  EXPECT_EQ(p->position.x, 10.0f);  // no sideways move in that step
  // The rest height jumps from 0.5 to 5.5, but one step lifts the player by only its speed of 0.4,
  // so y = 0.9 and it makes no sideways progress.
  EXPECT_FLOAT_EQ(p->position.y, 0.5f + 0.4f);
  // With a rise smaller than the speed it lands exactly on the surface.
  setFlatWorld(0.6f);
  move = {0, 0, 0, 0};
  p->updateControl(0.05f, 0.4f, move, identityCamera(), 0);
  // The rest height is 0.6 + 0.5 = 1.1, a rise of 0.2 that is below the speed, so the player lands
  // exactly on it.
  EXPECT_FLOAT_EQ(p->position.y, 1.1f);
}

TEST_F(PlayerTest, HealthIsNeverClamped) {
  Player* p = createPlayer({0, 0, 0, 1});
  EXPECT_FLOAT_EQ(p->healthRatio(), 1.0f);
  p->addDamage(150);
  // The ratio goes below zero instead of stopping at 0.
  EXPECT_FLOAT_EQ(p->healthRatio(), -0.5f);
  EXPECT_TRUE(p->isDead());
  EXPECT_FALSE(p->isAlive());
}

TEST_F(PlayerTest, ReleasePlayerForgetsAndDeletes) {
  createPlayer({0, 0, 0, 1});
  releasePlayer();
  EXPECT_EQ(currentPlayer, nullptr);
  EXPECT_EQ(Player::instances.count(), 0);
  EXPECT_EQ(GameObj::instances.count(), 0);
  // With currentPlayer already null, the second call must return without touching the registries.
  releasePlayer();  // no player: nothing happens
}

static void updateWithZeroStep() {
  setFlatWorld(0);
  Player* p = createPlayer({0, 0, 0, 1});
  Vec4 move{0, 0, 0, 0};
  p->updateControl(0.0f, 1, move, identityCamera(), 0);
}

TEST(PlayerDeathTest, ZeroStepLengthIsFatal) {
  // The threadsafe style re-runs the test binary for the child process, which inherits the
  // environment variable set below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VALDRUNE_NO_MESSAGEBOX", "1", 1);
  // A zero dt fails the dt > 0 assertion, which must end the process with exit code 100 and print
  // the failed condition.
  EXPECT_EXIT(updateWithZeroStep(), ::testing::ExitedWithCode(100), "failed ASSERT\\(dt > 0\\)");
}

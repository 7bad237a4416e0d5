#include <vector>

#include "gameFixture.h"

class SpellTest : public GameWorldTest {
 protected:
  Player* player = nullptr;
  void SetUp() override {
    GameWorldTest::SetUp();
    setFlatWorld(0.0f);
    player = createPlayer({0, 0, 0, 1});
    setupSpells(player);
    player->setPos({50, 20, 60, 1});
  }
  // One control step with the given mouse buttons pressed in that step and
  // held now; a camera turned so that its rows are not the unit axes.
  void step(bool leftPressed, bool rightPressed) {
    if (leftPressed) press(VK_LBUTTON);
    if (rightPressed) press(VK_RBUTTON);
    Vec4 move{0, 0, 0, 0};
    player->updateControl(0.05f, 0.4f, move, camera, 0);
    discardInputEvents();
  }
  Matrix4 camera{{{0.6f, 0, -0.8f, 0}, {0, 1, 0, 0}, {0.8f, 0, 0.6f, 0}, {50, 20, 60, 1}}};
};

TEST_F(SpellTest, GridAndSlotsAfterWorldStart) {
  ASSERT_NE(spellGrid[0], nullptr);
  EXPECT_STREQ(spellGrid[0]->name, "Fireball");
  EXPECT_STREQ(spellGrid[1]->name, "Water globe");
  EXPECT_STREQ(spellGrid[2]->name, "Fracture");
  for (int i = 3; i < SPELL_GRID_ROWS * SPELL_GRID_COLUMNS; i++) EXPECT_EQ(spellGrid[i], nullptr) << i;
  EXPECT_EQ(player->leftSpell, spellGrid[0]);
  EXPECT_EQ(player->rightSpell, spellGrid[1]);
  // Each spell is listed in the Spell registry and in its own class's.
  auto listed = [](const auto& registry, const Spell* spell) {
    for (int i = 0; i < registry.count(); i++)
      if (static_cast<const Spell*>(registry[i]) == spell) return true;
    return false;
  };
  EXPECT_TRUE(listed(Spell::instances, spellGrid[2]));
  EXPECT_TRUE(listed(FaultSpell::instances, spellGrid[2]));
  EXPECT_FALSE(listed(FireballSpell::instances, spellGrid[2]));
  EXPECT_TRUE(listed(FireballSpell::instances, spellGrid[0]));
}

TEST_F(SpellTest, ClicksCastFromAheadOfThePlayerToOppositeSides) {
  step(true, false);
  ASSERT_EQ(Fireball::instances.count(), 1);
  Fireball* f = Fireball::instances[0];
  // origin = -2 * row 0 + 2 * row 2 + position
  EXPECT_FLOAT_EQ(f->position.x, 50 - 1.2f + 1.6f);
  EXPECT_FLOAT_EQ(f->position.y, 20);
  EXPECT_FLOAT_EQ(f->position.z, 60 + 1.6f + 1.2f);
  EXPECT_EQ(f->position.w, 1.0f);
  EXPECT_FLOAT_EQ(f->velocity.x, 40);
  EXPECT_FLOAT_EQ(f->velocity.z, 30);
  EXPECT_EQ(f->caster, player);

  step(false, true);
  ASSERT_EQ(Waterball::instances.count(), 1);
  Waterball* w = Waterball::instances[0];
  EXPECT_FLOAT_EQ(w->position.x, 50 + 1.2f + 1.6f);
  EXPECT_FLOAT_EQ(w->position.z, 60 - 1.6f + 1.2f);
}

TEST_F(SpellTest, OneMissilePerPress) {
  step(true, false);
  // Held for many steps: the pressed bit is only set in the step of the press.
  fakeHeld[VK_LBUTTON] = true;
  for (int i = 0; i < 5; i++) step(false, false);
  EXPECT_EQ(Fireball::instances.count(), 1);
  step(true, false);
  EXPECT_EQ(Fireball::instances.count(), 2);
}

TEST_F(SpellTest, LeftThenRightInTheSameStep) {
  step(true, true);
  ASSERT_EQ(GameObj::instances.count(), 3);
  EXPECT_EQ(GameObj::instances[0], player);
  EXPECT_EQ(GameObj::instances[1], Fireball::instances[0]);
  EXPECT_EQ(GameObj::instances[2], Waterball::instances[0]);
}

TEST_F(SpellTest, NothingIsCastWhileCtrlIsHeld) {
  spellUiCtrlHeld = true;
  step(true, true);
  EXPECT_EQ(GameObj::instances.count(), 1);
}

TEST_F(SpellTest, RebindingAndEmptySlots) {
  player->setSpell(1, spellGrid[2]);
  player->setSpell(2, spellGrid[0]);   // no such slot: nothing changes
  player->setSpell(-1, spellGrid[2]);
  step(true, true);
  EXPECT_EQ(Fireball::instances.count(), 1);
  EXPECT_EQ(FaultMissile::instances.count(), 1);
  EXPECT_EQ(Waterball::instances.count(), 0);

  player->setSpell(0, nullptr);
  player->setSpell(1, nullptr);
  step(true, true);
  EXPECT_EQ(GameObj::instances.count(), 3);
}

TEST(SpellBase, AbstractCastThrows) {
  Spell* bare = new Spell();
  EXPECT_STREQ(bare->name, "Spell");
  try {
    bare->castSpell({0, 0, 0, 1}, {0, 0, 1, 0}, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const GameObjError& e) {
    EXPECT_STREQ(e.message, "pure virtual call Spell::castSpell()");
  }
  // Spells go through the same deferred deletion as game objects.
  bare->release();
  collectReleased();
  EXPECT_FALSE(Spell::instances.contains(bare));
}

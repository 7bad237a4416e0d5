/*
 * Spells are registered objects that each launch one missile type. The base Spell constructor adds
 * every spell to Spell::instances, and each subclass constructor then adds it to its own registry
 * as well. setupSpells fills the grid that the selection screen and the player's button slots
 * point into.
 */
#include "spells.h"

#include "missiles.h"

ObjRegistry<Spell> Spell::instances;
ObjRegistry<FireballSpell> FireballSpell::instances;
ObjRegistry<WaterballSpell> WaterballSpell::instances;
ObjRegistry<FaultSpell> FaultSpell::instances;

// As a global the grid starts all null, so every cell stays empty until setupSpells fills it.
Spell* spellGrid[SPELL_GRID_CELLS];
bool spellUiCtrlHeld = false;

Spell::Spell() { instances.add(this); }

// Only reached for a plain Spell, since each subclass overrides this method.
GameObj* Spell::castSpell(Vec4, Vec4, GameObj*) { throw GameObjError{"pure virtual call Spell::castSpell()"}; }

// Spell() has already run and registered this object, so every fireball spell is listed in both
// registries.
FireballSpell::FireballSpell() {
  name = "Fireball";
  instances.add(this);
}
GameObj* FireballSpell::castSpell(Vec4 origin, Vec4 direction, GameObj* caster) {
  return new Fireball(origin, direction, caster);
}

WaterballSpell::WaterballSpell() {
  name = "Water globe";
  instances.add(this);
}
GameObj* WaterballSpell::castSpell(Vec4 origin, Vec4 direction, GameObj* caster) {
  return new Waterball(origin, direction, caster);
}

FaultSpell::FaultSpell() {
  name = "Fracture";
  instances.add(this);
}
GameObj* FaultSpell::castSpell(Vec4 origin, Vec4 direction, GameObj* caster) {
  return new FaultMissile(origin, direction, caster);
}

void setupSpells(GameObj* player) {
  // Spells from a previous world are only dropped from the grid, not deleted, so they stay in
  // their registries.
  for (Spell*& cell : spellGrid) cell = nullptr;
  spellGrid[0] = new FireballSpell();
  spellGrid[1] = new WaterballSpell();
  spellGrid[2] = new FaultSpell();
  // With a null player the grid is still filled, but no slot is bound.
  if (player) {
    player->setSpell(0, spellGrid[0]);
    player->setSpell(1, spellGrid[1]);
  }
}

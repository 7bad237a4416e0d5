// The spell catalogue, the spell grid the player chooses from, and casting.
// A spell is a small stateless object with a display name that knows which
// missile it launches; casting creates one missile, owned from then on by
// the object registries.
#pragma once
#include "gameObj.h"

class Spell : public BaseObject {
 public:
  static ObjRegistry<Spell> instances;

  const char* name = "Spell";  // not owned

  Spell();
  // Creates the spell's missile at origin flying along direction and returns
  // it (the caller may ignore it). Abstract here: throws GameObjError.
  virtual GameObj* castSpell(Vec4 origin, Vec4 direction, GameObj* caster);
};

class FireballSpell : public Spell {
 public:
  static ObjRegistry<FireballSpell> instances;
  FireballSpell();
  GameObj* castSpell(Vec4 origin, Vec4 direction, GameObj* caster) override;
};

class WaterballSpell : public Spell {
 public:
  static ObjRegistry<WaterballSpell> instances;
  WaterballSpell();
  GameObj* castSpell(Vec4 origin, Vec4 direction, GameObj* caster) override;
};

class FaultSpell : public Spell {
 public:
  static ObjRegistry<FaultSpell> instances;
  FaultSpell();
  GameObj* castSpell(Vec4 origin, Vec4 direction, GameObj* caster) override;
};

constexpr int SPELL_GRID_ROWS = 2;
constexpr int SPELL_GRID_COLUMNS = 5;
constexpr int SPELL_GRID_CELLS = SPELL_GRID_ROWS * SPELL_GRID_COLUMNS;

// Row by row; cell index = row * SPELL_GRID_COLUMNS + column; null = empty.
// The grid does not own its spells: they live until the process ends.
extern Spell* spellGrid[SPELL_GRID_CELLS];

// Set while Ctrl is held over the game (kept by the spell selection screen):
// no spell is cast then.
extern bool spellUiCtrlHeld;

// World start: empties the grid, puts a new Fireball, Water globe and
// Fracture spell into cells 0, 1 and 2, and binds cells 0 and 1 to the
// player's left and right buttons (player may be null).
void setupSpells(GameObj* player);

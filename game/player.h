// The player: a ball of radius 0.5 that flies where the controls push it,
// slides along the terrain instead of entering it, and casts the spells
// bound to the two mouse buttons.
#pragma once
#include "gameObj.h"

constexpr float PLAYER_RADIUS = 0.5f;
constexpr float PLAYER_MAX_HEALTH = 100.0f;
constexpr int PLAYER_COLLIDE_TRIES = 10;

class Player : public GameObj {
 public:
  static ObjRegistry<Player> instances;

  float radius = PLAYER_RADIUS;
  Spell* leftSpell = nullptr;   // slot 0, cast with the left button
  Spell* rightSpell = nullptr;  // slot 1, cast with the right button
  Vec4 position;
  float health = PLAYER_MAX_HEALTH;
  float maxHealth = PLAYER_MAX_HEALTH;
  Vec4 prevPosition;            // before the last updateControl
  Vec4 velocity = {0, 0, 0, 0};  // the last step's displacement per second

  // Starts at pos raised by its land depth, so it rests on the surface.
  explicit Player(Vec4 pos);

  void updateControl(float dt, float speed, Vec4& move, const Matrix4& camera, int32_t dash) override;
  void update(float dt) override;
  void setSpell(int32_t slot, Spell* spell) override;
  Vec4 getPos() override;
  void setPos(Vec4 pos) override;
  float healthRatio() override;
  void addDamage(float amount) override;
  bool isDead() override;
  bool isAlive() override;
  Vec4 interpPos(float fraction) override;
  float getRadius() override;
  bool testBallColl(Vec4 centre, float r) override;
  Vec4 calcLandDepth() override;
  bool collidesWithGround() override;
  // Terrain sliding: tries start + move; while that lies below the surface,
  // pushes the move up out of the ground and keeps its length at most the
  // requested one (at most PLAYER_COLLIDE_TRIES tries).
  void collide(Vec4 move) override;
  void placeOnGround() override;
};

// The one current player, or null.
extern Player* currentPlayer;
// Constructs the player at pos and makes it the current player.
Player* createPlayer(Vec4 pos);
// Releases the current player, forgets it and collects released objects.
void releasePlayer();

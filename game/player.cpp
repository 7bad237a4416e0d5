/*
 * The player is a ball that rests on and slides along the terrain. The constructor lifts it onto
 * the surface and registers it. updateControl turns the requested move into a sliding step through
 * collide, stores the resulting velocity, then casts the spells bound to the mouse buttons. Every
 * ground test reads the land depth below the ball's lowest point. createPlayer and releasePlayer
 * keep the single global currentPlayer.
 */
#include "player.h"

#include <algorithm>

#include "gameInput.h"
#include "hmMap.h"
#include "misc/log.h"
#include "spells.h"

ObjRegistry<Player> Player::instances;
Player* currentPlayer = nullptr;

// Where casting puts a missile relative to the player, in camera axes.
constexpr float CAST_AHEAD = 2.0f;
constexpr float CAST_SIDE = 2.0f;

Player::Player(Vec4 pos) : position(pos), prevPosition(pos) {
  position.y += calcLandDepth().y;
  instances.add(this);
}

void Player::updateControl(float dt, float speed, Vec4& move, const Matrix4& camera, int32_t dash) {
  ASSERT(dt > 0);
  const float depth = calcLandDepth().y;
  // The land rose under the player: lift it by at most one step's speed and
  // make no other move in this step.
  if (depth > 0) move = Vec4{0, std::min(depth, speed), 0, 0};
  // The position is saved before collide so that the line below can measure the displacement
  // actually made.
  prevPosition = position;
  collide(move);
  // The caller gets back the real step through the reference, not the requested one.
  move = position - prevPosition;
  velocity = move / dt;

  // While that key is held, the player moves but casts nothing.
  if (spellUiCtrlHeld) return;
  const Vec4 ahead = camera.row[2] * CAST_AHEAD;
  // Missiles start CAST_AHEAD along camera row 2, shifted CAST_SIDE along row 0: minus for the
  // left button, plus for the right.
  if (leftSpell && keyPressed(VK_LBUTTON))
    leftSpell->castSpell(camera.row[0] * -CAST_SIDE + ahead + position, camera.row[2], this);
  if (rightSpell && keyPressed(VK_RBUTTON))
    rightSpell->castSpell(camera.row[0] * CAST_SIDE + ahead + position, camera.row[2], this);
}

void Player::update(float) {}

void Player::setSpell(int32_t slot, Spell* spell) {
  if (slot == 0)
    leftSpell = spell;
  else if (slot == 1)
    rightSpell = spell;
}

Vec4 Player::getPos() { return position; }
void Player::setPos(Vec4 pos) { position = pos; }
float Player::healthRatio() { return health / maxHealth; }
void Player::addDamage(float amount) { health -= amount; }
bool Player::isDead() { return health <= 0; }
bool Player::isAlive() { return !isDead(); }
Vec4 Player::interpPos(float fraction) { return lerp4(prevPosition, position, fraction); }
float Player::getRadius() { return radius; }

bool Player::testBallColl(Vec4 centre, float r) {
  const float reach = radius + r;
  return distanceSq3(centre, position) <= reach * reach;
}

Vec4 Player::calcLandDepth() {
  // The depth is sampled at the bottom of the ball, y - radius, not at its centre.
  const float depth = max_height_in_square(position.x, position.y - radius, position.z, radius, true);
  return Vec4{0, depth, 0, 0};
}

bool Player::collidesWithGround() { return calcLandDepth().y > 0; }

void Player::collide(Vec4 move) {
  const Vec4 start = position;
  const float maxLength = length3(move);
  // Each try restarts from start. For example, move (3, 0, 4) has length 5; a depth of 1 gives (3,
  // 1, 4), length about 5.10, which is scaled back to 5.
  for (int t = 0; t < PLAYER_COLLIDE_TRIES; t++) {
    position = start + move;
    const float depth = calcLandDepth().y;
    // Written as !(depth > 0) so a NaN depth also ends the loop.
    if (!(depth > 0)) break;
    move.y += depth;
    const float len = length3(move);
    if (len > maxLength) move = move * (maxLength / len);
  }
}

void Player::placeOnGround() { position.y += calcLandDepth().y; }

Player* createPlayer(Vec4 pos) {
  currentPlayer = new Player(pos);
  return currentPlayer;
}

void releasePlayer() {
  if (currentPlayer) currentPlayer->release();
  currentPlayer = nullptr;
  // Objects are only collected after release has marked them.
  collectReleased();
}

// Shared set-up for the simulation tests: a cleared world, no input, and no
// game objects left over from the previous test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "gameInput.h"
#include "gameObj.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "missiles.h"
#include "player.h"
#include "spells.h"

inline void releaseAllObjects() {
  for (int i = 0; i < GameObj::instances.count(); i++) GameObj::instances[i]->release();
  collectReleased();
  currentPlayer = nullptr;
}

inline void setFlatWorld(float height) {
  clear_world();
  for (int i = 0; i < HMAP_CELLS; i++) hm_height[i] = hm_target_height[i] = height;
  memcpy(hm_water_prev, hm_water, sizeof(hm_water));
}

class GameWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releaseAllObjects();
    setFlatWorld(0.0f);
    fakeInputClear();
    fakeInputSetActive(true);
    spellUiCtrlHeld = false;
    rnd_state = RND_INITIAL_STATE;
  }
  void TearDown() override { releaseAllObjects(); }
};

// Camera looking along +z (the state at start: yaw and pitch 0).
inline Matrix4 identityCamera(Vec4 pos = {0, 0, 0, 1}) {
  return Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, pos}};
}

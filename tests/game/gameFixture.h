// Shared set-up for the simulation tests: a cleared world, no input, and no
// game objects left over from the previous test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "gameInput.h"
#include "platform/windowMessage.h"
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

// ---- synthetic input --------------------------------------------------------
// Presses and releases go through the application frame's input records,
// as the window procedure posts them; key-down-now is a table of the tests.

inline bool fakeHeld[256];
inline bool fakeKeyDownNow(int code) { return code >= 0 && code < 256 && fakeHeld[code]; }
inline bool isMouseButton(int code) { return code == VK_LBUTTON || code == VK_RBUTTON || code == VK_MBUTTON; }

// Sets the pressed-this-step bit.
inline void press(int code) {
  WindowMessage msg;
  msg.key = code;
  postInputEvent(isMouseButton(code) ? EV_BUTTON_DOWN : EV_KEY_DOWN, msg);
}
// Sets the released-this-step bit.
inline void releaseKey(int code) {
  WindowMessage msg;
  msg.key = code;
  postInputEvent(isMouseButton(code) ? EV_BUTTON_UP : EV_KEY_UP, msg);
}
// Press and keep held (key-down-now) until up().
inline void down(int code) {
  press(code);
  fakeHeld[code] = true;
}
inline void up(int code) {
  releaseKey(code);
  fakeHeld[code] = false;
}
inline void resetFakeInput() {
  resetInputState();
  setWindowActive(true);
  for (bool& h : fakeHeld) h = false;
  gameKeyDownNow = fakeKeyDownNow;
}

class GameWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    releaseAllObjects();
    setFlatWorld(0.0f);
    resetFakeInput();
    spellUiCtrlHeld = false;
    rnd_state = RND_INITIAL_STATE;
  }
  void TearDown() override { releaseAllObjects(); }
};

// Camera looking along +z (the state at start: yaw and pitch 0).
inline Matrix4 identityCamera(Vec4 pos = {0, 0, 0, 1}) {
  return Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, pos}};
}

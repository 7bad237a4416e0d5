// The game's top level: brings the world up and down, holds the two modes
// (game mode: the player flies and casts spells; dev mode: a free camera
// with world-editing keys) and runs one fixed simulation step.
#pragma once
#include <cstdint>

#include "camera.h"

struct GameModeState {
  bool devMode = false;      // the game starts in game mode
  bool helpVisible = false;
};
extern GameModeState gameMode;

// Game-mode control: double-tap timers and the dash they trigger.
struct GameControlState {
  float forwardTapTimer = 0;   // seconds
  float backwardTapTimer = 0;
  int32_t dash = 0;            // -1, 0 or +1; kept until the next W/Up/S/Down press
};
extern GameControlState gameControl;

// Tuning.
constexpr int GAME_STEPS_PER_SECOND = 20;
constexpr int GAME_MAX_CATCH_UP = 5;
constexpr float DEV_CAMERA_SPEED = 5.55f;       // units per second
constexpr float DEV_CAMERA_SHIFT_FACTOR = 6.0f;
constexpr float ZOOM_RATE = 20.0f;              // per second
constexpr float GAME_SPEED = 8.0f;              // units per second
constexpr float DASH_FACTOR = 2.0f;
constexpr float DOUBLE_TAP_WINDOW = 0.2f;       // seconds
constexpr float ROLL_DECAY = 4.0f;              // roll *= max(0, 1 - 4 dt) per step
constexpr float ADD_WATER_AMOUNT = 1.0f;

// What the simulation calls in the renderer, sky, post-effects, debug
// drawing, GUI, spell selection screen and screenshots. Each unset entry
// does nothing (an unset createSceneImage counts as success).
struct GameHooks {
  bool (*createSceneImage)() = nullptr;  // false: fatal "can't create scene image texture"
  void (*releaseSceneImage)() = nullptr;
  void (*initSky)() = nullptr;
  void (*shutdownSky)() = nullptr;
  void (*updateSky)(float dt) = nullptr;
  // Sets the sun direction (unit x, y, z; w 0) and recomputes the sky colours.
  void (*setSunDirection)(Vec4 dir) = nullptr;
  void (*initTerrainRenderer)() = nullptr;
  void (*shutdownTerrainRenderer)() = nullptr;
  void (*advanceWaterSurface)(float dt) = nullptr;
  void (*uploadTerrain)() = nullptr;
  void (*initPostEffects)() = nullptr;
  void (*shutdownPostEffects)() = nullptr;
  void (*initDebugDraw)() = nullptr;
  void (*shutdownDebugDraw)() = nullptr;
  void (*registerGuiBehaviours)() = nullptr;
  void (*initSpellUi)() = nullptr;
  void (*shutdownSpellUi)() = nullptr;
  void (*updateSpellUiLabels)() = nullptr;
  void (*takeScreenshot)() = nullptr;
};
extern GameHooks gameHooks;

// World initialisation (once, at start-up): pacing, renderers, the seed log
// line "game_rnd_seed=%llu;", the first world, the cursor at the centre, the
// player at the origin with the spells, the GUI and the selection screen.
void initGameWorld();
// World shutdown, in reverse: selection screen, player, renderers.
void shutdownGameWorld();


// One fixed simulation step of dt seconds (0.05 at 20 steps per second).
void gameUpdate(float dt);

// The parts of the step, for tests and for the step itself.
void gameModeControl(float dt);
void devCameraControl(float dt);
void gameWorldKeys();

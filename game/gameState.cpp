/*
 * Starts and stops the game world and runs one fixed simulation step. initGameWorld sets the
 * pacing and creates the renderers through optional hooks, seeds and generates the world, and
 * makes the player and spells; shutdownGameWorld undoes this in reverse. Each gameUpdate step
 * keeps the camera's previous values, then runs either the dev-camera controls or the game-mode
 * controls on the shared camera and player. After that it handles the toggle and world keys while
 * the window is active, and advances water, terrain, sky and objects in a fixed order.
 */
#include "gameState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/appFrame.h"
#include "app/mainLoop.h"
#include "app/settings.h"
#include "app/timer.h"
#include "app/windowProc.h"
#include "gameInput.h"
#include "hmErosion.h"
#include "hmGen.h"
#include "hmMap.h"
#include "hmRandom.h"
#include "hmWater.h"
#include "misc/log.h"
#include "player.h"
#include "spells.h"
#include "testTrace.h"

GameModeState gameMode;
GameControlState gameControl;
GameHooks gameHooks;

// The do/while(0) makes the macro a single statement, so it works after an unbraced if, as in
// toggleKeys.
#define CALL_HOOK(name, ...) \
  do {                       \
    if (gameHooks.name) gameHooks.name(__VA_ARGS__); \
  } while (0)

static const Vec4 WORLD_UP = {0, 1, 0, 0};
// w is 1 here, marking a point; WORLD_UP has w 0, marking a direction.
static const Vec4 PLAYER_START = {0, 0, 0, 1};

// ---- lifecycle ------------------------------------------------------------

void initGameWorld() {
  // This sets 20 steps per second with a catch-up limit of 5.
  setPacing(GAME_STEPS_PER_SECOND, GAME_MAX_CATCH_UP);
  if (gameHooks.createSceneImage && !gameHooks.createSceneImage()) fatal("can't create scene image texture");
  CALL_HOOK(initSky);
  CALL_HOOK(initTerrainRenderer);
  CALL_HOOK(initPostEffects);
  CALL_HOOK(initDebugDraw);

  // Nothing draws between this line and the generation, so the logged value
  // reproduces the world.
  rnd_state = worldSeed();
  logLine("game_rnd_seed=%llu;", (unsigned long long)rnd_state);
  // A failed first generation ends the program.
  if (!create_world()) fatal("can't init heightmap");

  int width = 0, height = 0;
  backBufferSize(&width, &height);
  setMousePosition(width * 0.5f, height * 0.5f);

  // The player starts at the origin, and the spells are set up on it.
  setupSpells(createPlayer(PLAYER_START));
  CALL_HOOK(registerGuiBehaviours);
  CALL_HOOK(initSpellUi);
}

void shutdownGameWorld() {
  CALL_HOOK(shutdownSpellUi);
  releasePlayer();
  CALL_HOOK(shutdownDebugDraw);
  CALL_HOOK(shutdownPostEffects);
  CALL_HOOK(shutdownTerrainRenderer);
  CALL_HOOK(shutdownSky);
  CALL_HOOK(releaseSceneImage);
}

// ---- controls -------------------------------------------------------------

static bool held(int code) { return gameKeyDownNow(code); }
// Holding both keys cancels out: A and D together give 0.
static float axis(bool negative, bool positive) { return (negative ? -1.0f : 0.0f) + (positive ? 1.0f : 0.0f); }

void gameModeControl(float dt) {
  // The tap timers count down to zero and never go below it.
  gameControl.forwardTapTimer = std::max(0.0f, gameControl.forwardTapTimer - dt);
  gameControl.backwardTapTimer = std::max(0.0f, gameControl.backwardTapTimer - dt);
  // At dt 0.05 the roll keeps 0.8 of itself each step; the clamp at 0 stops a dt above 0.25 from
  // flipping its sign.
  camera.roll *= std::max(0.0f, 1.0f - ROLL_DECAY * dt);
  // With the window inactive, only the timers and roll decay run, and the cursor is shown again.
  if (!windowActive()) {
    camera.mouseLookActive = false;
    setCursorHidden(false);
    return;
  }
  const Matrix4 cam = cameraMatrix(0);

  // A press within the tap window of the previous one dashes; any press of
  // the four keys decides the dash anew. The presses are taken one by one in
  // the order they came, so two taps that arrive within one step still dash.
  for (int i = 0; i < stepPressCount(); i++) {
    const int key = stepPressAt(i);
    if (key == 'S' || key == VK_DOWN) {
      // For example, a second S press 0.15 s after the first finds the timer at 0.05 > 0, so dash
      // becomes -1; a press with the timer at 0 clears the dash.
      gameControl.dash = gameControl.backwardTapTimer > 0 ? -1 : 0;
      gameControl.backwardTapTimer = DOUBLE_TAP_WINDOW;
    } else if (key == 'W' || key == VK_UP) {
      gameControl.dash = gameControl.forwardTapTimer > 0 ? 1 : 0;
      gameControl.forwardTapTimer = DOUBLE_TAP_WINDOW;
    }
  }

  const float sideways = axis(held('A') || held(VK_LEFT), held('D') || held(VK_RIGHT));
  // The dash stays in forward after W is released, so with dash 1 and no key held, forward is 1
  // and the player keeps going until the next W/Up/S/Down press.
  const float forward = axis(held('S') || held(VK_DOWN), held('W') || held(VK_UP)) + (float)gameControl.dash;
  const float vertical = axis(held('X') || held('C') || held(VK_NEXT), held(VK_SPACE) || held(VK_PRIOR));

  // Speed is 8 * 0.05 = 0.4 units per step, or 0.8 while dashing.
  float speed = GAME_SPEED * dt;
  if (gameControl.dash != 0) speed *= DASH_FACTOR;
  // Row 0 of the camera gives sideways and row 2 gives forward; vertical always uses world up,
  // whatever the camera's pitch.
  const Vec4 direction = cam.row[0] * sideways + cam.row[2] * forward + WORLD_UP * vertical;
  Vec4 move = normalize3(direction) * speed;

  if (currentPlayer) {
    // updateControl may shorten move, and the camera then follows the player's resulting position.
    currentPlayer->updateControl(dt, speed, move, cam, gameControl.dash);
    camera.position = currentPlayer->getPos();
  }
  // moveLength is the horizontal length of the displacement read back from the player.
  camera.moveLength = std::sqrt(move.x * move.x + move.z * move.z);
}

void devCameraControl(float dt) {
  if (windowActive()) {
    const Matrix4 cam = cameraMatrix(0);
    const float sideways = axis(held('A') || held(VK_LEFT), held('D') || held(VK_RIGHT));
    const float forward = axis(held('S') || held(VK_DOWN), held('W') || held(VK_UP));
    const float cameraUp = axis(held('C') || held(VK_NEXT), held('E') || held(VK_PRIOR));
    const float worldUp = axis(held('Z') || held(VK_END), held('Q') || held(VK_HOME));
    // The dev camera moves 5.55 * 0.05, about 0.28 units per step, or six times that with Shift
    // held.
    float speed = DEV_CAMERA_SPEED * dt;
    if (held(VK_SHIFT)) speed *= DEV_CAMERA_SHIFT_FACTOR;
    camera.position += cam.row[0] * (speed * sideways);
    camera.position += cam.row[1] * (speed * cameraUp);
    camera.position += cam.row[2] * (speed * forward);
    camera.position += WORLD_UP * (speed * worldUp);
  }
  // Zooms in while the middle button is held, back out otherwise.
  if (windowActive() && held(VK_MBUTTON))
    camera.zoom = std::min(camera.zoom + ZOOM_RATE * dt, CAMERA_MAX_ZOOM);
  else
    camera.zoom = std::max(camera.zoom - ZOOM_RATE * dt, CAMERA_MIN_ZOOM);
}

// ---- keys -----------------------------------------------------------------

static void toggleKeys() {
  // The screenshot fires on release; the other toggles fire on press.
  if (keyReleased(VK_SNAPSHOT)) CALL_HOOK(takeScreenshot);
  if (keyPressed(VK_F1)) {
    gameMode.helpVisible = !gameMode.helpVisible;
    testTrace("help %s", gameMode.helpVisible ? "on" : "off");
  }
  if (keyPressed(VK_F5)) appSettings().postEffect = !appSettings().postEffect;
  if (keyPressed(VK_F6)) appSettings().antiAliasing = !appSettings().antiAliasing;
  if (keyPressed(VK_F9)) {
    gameMode.devMode = !gameMode.devMode;
    testTrace("dev mode %s", gameMode.devMode ? "on" : "off");
    if (!gameMode.devMode) {
      // Back in game mode: the player takes over where the dev camera is.
      camera.zoom = CAMERA_MIN_ZOOM;
      // Resetting the control state clears any dash and tap timers left over from before dev mode.
      gameControl = GameControlState{};
      // Both lengths are zeroed so the step does not start from a stale movement.
      camera.moveLength = camera.prevMoveLength = 0;
      if (currentPlayer) currentPlayer->setPos(camera.position);
    } else {
      camera.roll = 0;
    }
  }
}

// In game mode the world keys need Ctrl (Ctrl+G ...), in dev mode not. A
// chord counts when Ctrl was down at the key's own press, even if both keys
// are up again by the time the step runs.
static bool worldKeyPressed(int code) {
  if (gameMode.devMode) return keyPressed(code);
  return keyPressedWithCtrl(code) || (keyPressed(code) && held(VK_CONTROL));
}

void gameWorldKeys() {
  // In dev mode, holding the right button points the sun along the step camera's forward row, with
  // w forced to 0.
  if (gameMode.devMode && held(VK_RBUTTON) && gameHooks.setSunDirection) {
    const Vec4 view = camera.stepCamera.row[2];
    gameHooks.setSunDirection(normalize3(Vec4{view.x, view.y, view.z, 0}));
  }
  if (worldKeyPressed('G')) {
    hm_progress("Generating new world...", -1.0f);
    clear_world();
    create_world();
    CALL_HOOK(uploadTerrain);
    restartUpdateClock();
    testTrace("new world");
  }
  if (worldKeyPressed('H')) {
    // The water volume is measured only while tracing is on.
    const double before = testTraceOn() ? testTraceWaterVolume() : 0.0;
    add_water_everywhere(ADD_WATER_AMOUNT);
    if (testTraceOn()) testTrace("water everywhere: volume %.0f -> %.0f", before, testTraceWaterVolume());
  }
  if (worldKeyPressed('R')) {
    erode_droplets(EROSION_DROPLETS, DEFAULT_EROSION_PARAMS);
    // The land eases from its old shape into the eroded one.
    exchange_height_and_target();
    CALL_HOOK(uploadTerrain);
    restartUpdateClock();
  }
}

// ---- the step -------------------------------------------------------------

void gameUpdate(float dt) {
  // The step's starting camera values are saved before any control changes them.
  camera.prevPosition = camera.position;
  camera.prevRoll = camera.roll;
  camera.prevMoveLength = camera.moveLength;
  camera.prevZoom = camera.zoom;

  if (gameMode.devMode)
    devCameraControl(dt);
  else
    gameModeControl(dt);
  // Controls use cameraMatrix(0), while stepCamera passes dt * 20, which is 1 for a full 0.05 s
  // step.
  camera.stepCamera = cameraMatrix(dt * GAME_STEPS_PER_SECOND);

  if (windowActive()) {
    toggleKeys();
    gameWorldKeys();
  }

  CALL_HOOK(advanceWaterSurface, dt);
  ease_terrain(dt);
  update_water(dt);
  CALL_HOOK(updateSky, dt);
  // Objects update after this step's water, terrain and sky.
  updateAllObjects(dt);
  // The spell labels are refreshed only in game mode.
  if (!gameMode.devMode) CALL_HOOK(updateSpellUiLabels);
  markUpdateEnd();
}

// What one rendered frame does: projection with the interpolated zoom, the
// mouse look (at the frame rate, not the step rate), the camera published to
// the renderers, the scene passes, the post-effect chain into the back
// buffer and the overlays (help text or hint, sun angle). The render layer
// calls renderGameFrame between its begin and end of scene.
#pragma once
#include "gameMath.h"
#include "render/d3d_types.h"

constexpr float FRAME_FOV_Y = 1.2915436464758039f;  // radians at zoom 1
constexpr float FRAME_NEAR = 0.1f;
constexpr float FRAME_FAR = 1500.0f;
constexpr float MOUSE_SENSITIVITY = 0.002f;  // radians per pixel
constexpr float ROLL_GAIN = 0.2f;
constexpr uint32_t HINT_COLOR = 0x66FFFFFF;
constexpr uint32_t TEXT_WHITE = 0xFFFFFFFF;

extern const char* const GAME_HELP_TEXT;
extern const char* const DEV_HELP_TEXT;
constexpr const char* HELP_HINT_TEXT = "F1: help/stats";

// Parts drawn by other units; each unset entry is skipped.
struct FrameHooks {
  bool (*spellUiVisible)() = nullptr;  // the selection screen is up: no mouse look
  void (*drawSpellUi)() = nullptr;
  void (*layoutSpellUi)() = nullptr;   // after a device reset
  void (*drawStatsOverlay)() = nullptr;
};
extern FrameHooks frameHooks;

// Points the game state's renderer, scene-image, post-effect, debug-drawing
// and screenshot hooks, the generator's progress display and the render
// layer's frame and reset callbacks at this unit and the renderers.
void linkGameFrame();

// A machine that cannot draw 20 frames per second for several seconds in a
// row (after the first seconds, which include the start) is told once about
// the switch that draws the scene smaller.
constexpr int LOW_FRAME_RATE = 20;
constexpr int LOW_FRAME_RATE_SECONDS = 5;
constexpr int FRAME_RATE_GRACE_SECONDS = 3;
struct FrameRateWatch {
  int seconds = 0, lowSeconds = 0;
  bool told = false;
};
// One completed second with its frame rate: true when the hint is due now
// (once per run; never at the smallest render scale).
bool frameRateWatchSecond(FrameRateWatch* w, int fps, int renderScale);

// The render layer's frame callback: seconds since the last step.
void renderGameFrame(float seconds);
// The render layer's reset notification: font scale, terrain upload, GUI.
void gameDeviceReset();

// The scene image (a screen texture): the game state's scene-image hooks.
// The post-effect chain (postEffects) exchanges it with a work texture on
// every anti-aliased frame, so this names the current picture.
bool createSceneImage();
void releaseSceneImage();
TextureHandle sceneImage();

// The steps of the frame that need no device, for tests.
float frameZoom(float f);  // zoom interpolated at the step fraction f
// Mouse look for the current mode at fraction f on a back buffer of
// width x height pixels.
void frameMouseLook(float f, int width, int height);
// The view matrix of a camera matrix (rows side, up, view, position).
D3DMatrix viewMatrixOf(const Matrix4& camera);
// Between begin and end text: the spell screen (game mode), the help text
// and statistics or the hint, and the sun angle while the right button is
// held in dev mode.
void drawFrameOverlays(int backBufferHeight);
// The sun's zenith angle in whole degrees for the sun direction's y.
int sunZenithDegreesRounded(float sunY);

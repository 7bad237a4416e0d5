#include "gameFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/input.h"
#include "app/mainLoop.h"
#include "app/settings.h"
#include "app/timer.h"
#include "debugVis/debugVis.h"
#include "font/font.h"
#include "gameInput.h"
#include "gameObj.h"
#include "gameState.h"
#include "testTrace.h"
#include "hmGen.h"
#include "hmRender.h"
#include "misc/log.h"
#include "misc/utils.h"
#include "postEffects.h"
#include "platform/platform.h"
#include "platform/vkeys.h"
#include "render/d3d_render.h"
#include "screenshot.h"
#include "sky.h"
#include "statsOverlay.h"

const char* const GAME_HELP_TEXT =
    "F1: show/hide this\n"
    "F9: game/dev mode\n"
    "WASD/arrows: move\n"
    "double-tap forward or backward: dash\n"
    "Space/PgUp: move up\n"
    "X/C/PgDn: move down\n"
    "hold Ctrl: select spells\n"
    "LMB/RMB: fire assigned spell\n"
    "Ctrl-G: generate new world\n"
    "Ctrl-...: other dev-mode keys\n"
    "PrintScreen: screenshot\n"
    "Alt-Enter: toggle fullscreen\n"
    "Alt-F4: quit\n";

const char* const DEV_HELP_TEXT =
    "F1: show/hide this\n"
    "F9: game/dev mode\n"
    "WASD/arrows: move\n"
    "Shift: move faster\n"
    "F5: toggle post-effect\n"
    "F6: toggle anti-aliasing\n"
    "Right mouse: set sun position\n"
    "G: generate new world\n"
    "H: add water everywhere\n"
    "R: erode land\n"
    "PrintScreen: screenshot\n"
    "Alt-Enter: toggle fullscreen\n"
    "Alt-F4: quit\n";

FrameHooks frameHooks;

namespace {

constexpr float DEGREES_PER_RADIAN = 57.29577951308232f;
constexpr int CAMERA_POSITION_REGISTER = 4;
constexpr int CAMERA_EXTRA_REGISTER = 5;
constexpr int HINT_MARGIN = 2;

// Hidden measuring switch: with VALDRUNE_LOG_FPS set, the frames per second
// of every completed second are logged as "fps: %d".
constexpr const char* LOG_FPS_ENV = "VALDRUNE_LOG_FPS";
int64_t g_fpsLogTime = 0;

// With VALDRUNE_LOG_GPU_PASSES set, the mean time of each pass per frame over
// the same second follows, as "gpu ms: frames=N sky=... land=..." from the
// timer queries and "pass ms: ..." from the waits between passes.
constexpr const char* LOG_GPU_PASSES_ENV = "VALDRUNE_LOG_GPU_PASSES";
bool g_logGpuPasses = false;

void logGpuPasses() {
  GpuPassMean passes[MAX_GPU_PASSES];
  int frames = 0;
  const int n = gpu_pass_take(passes, MAX_GPU_PASSES, &frames);
  // Two lines: the timer queries, then the wall time between device waits
  // (the truthful split on a software rasteriser).
  for (int kind = 0; kind < 2; kind++) {
    char line[1024];
    int used = snprintf(line, sizeof line, "%s ms: frames=%d", kind == 0 ? "gpu" : "pass", frames);
    double total = 0;
    for (int i = 0; i < n && used < (int)sizeof line; i++) {
      const double ms = kind == 0 ? passes[i].ms : passes[i].wallMs;
      // One word per pass name ("far land" becomes far_land), so the line
      // splits into name=value fields.
      char name[32];
      int k = 0;
      for (const char* c = passes[i].name; *c && k < (int)sizeof name - 1; c++) name[k++] = *c == ' ' ? '_' : *c;
      name[k] = 0;
      used += snprintf(line + used, sizeof line - used, " %s=%.2f", name, ms);
      total += ms;
    }
    if (used < (int)sizeof line) snprintf(line + used, sizeof line - used, " total=%.2f", total);
    logLine("%s", line);
  }
}

void logFramesPerSecond() {
  static const bool enabled = getenv(LOG_FPS_ENV) != nullptr;
  if (!enabled && !g_logGpuPasses) return;
  const int64_t now = timerNow();
  if (g_fpsLogTime == 0) g_fpsLogTime = now;
  if (now - g_fpsLogTime < timerFrequency()) return;
  g_fpsLogTime = now;
  logLine("fps: %d", loopStats().fps);
  if (g_logGpuPasses) logGpuPasses();
}

int64_t g_frameRateCheckTime = 0;
FrameRateWatch g_frameRateWatch;

void checkFrameRate() {
  if (g_frameRateWatch.told) return;
  const int64_t now = timerNow();
  if (g_frameRateCheckTime == 0) g_frameRateCheckTime = now;
  if (now - g_frameRateCheckTime < timerFrequency()) return;
  g_frameRateCheckTime = now;
  const int fps = loopStats().fps;
  const int scale = appSettings().renderScale;
  if (!frameRateWatchSecond(&g_frameRateWatch, fps, scale)) return;
  logLine("the frame rate stays below %d fps (%d now) at render scale %d%%: start the game with -scale %d "
          "(25 to 100) to draw the scene at a smaller size",
          LOW_FRAME_RATE, fps, scale, std::max(RENDER_SCALE_MIN, scale / 2));
}

// Hidden test switch: with VALDRUNE_TEST_PROGRESS_HOLD_MS=N every progress
// frame stays on screen N milliseconds longer (at most a second), so that an
// end-to-end test can grab the progress screen however fast a world is built.
constexpr const char* PROGRESS_HOLD_ENV = "VALDRUNE_TEST_PROGRESS_HOLD_MS";
constexpr int MAX_PROGRESS_HOLD_MS = 1000;
int g_progressHoldMs = 0;

void showProgressHeld(const char* text, float fraction) {
  show_progress(text, fraction);
  platform_sleep_ms(g_progressHoldMs);
}

TextureHandle g_sceneImage = nullptr;

float lerp(float a, float b, float f) { return (1 - f) * a + f * b; }

void publishCamera(const Matrix4& cam) {
  set_view(viewMatrixOf(cam));
  D3DMatrix vp;
  get_view_projection(&vp);
  set_vs_constants(0, &vp.m[0][0], 4);
  const float position[4] = {cam.row[3].x, cam.row[3].y, cam.row[3].z, 1.0f};
  const float extra[4] = {1, 0, 0, 0};
  set_vs_constants(CAMERA_POSITION_REGISTER, position, 1);
  set_vs_constants(CAMERA_EXTRA_REGISTER, extra, 1);
  setHmRenderCamera(cam.row[3].x, cam.row[3].y, cam.row[3].z);
}

// Solid cubes of the game objects through the debug drawer.
void objectCube(Vec4 centre, float halfSize, uint32_t argb) {
  debugVisSolidCube(DebugVec{centre.x, centre.y, centre.z}, halfSize, argb);
}

}  // namespace

// ---- the device-free steps ------------------------------------------------------

bool frameRateWatchSecond(FrameRateWatch* w, int fps, int renderScale) {
  if (w->told) return false;
  if (++w->seconds <= FRAME_RATE_GRACE_SECONDS) return false;
  w->lowSeconds = fps < LOW_FRAME_RATE ? w->lowSeconds + 1 : 0;
  if (w->lowSeconds < LOW_FRAME_RATE_SECONDS || renderScale <= RENDER_SCALE_MIN) return false;
  w->told = true;
  return true;
}

void drawFrameOverlays(int height) {
  if (!gameMode.devMode && frameHooks.drawSpellUi) frameHooks.drawSpellUi();
  if (gameMode.helpVisible) {
    const int su = textStyle().scale * fontGlyphUnit();
    drawText(gameMode.devMode ? DEV_HELP_TEXT : GAME_HELP_TEXT, -1, su, height - su, -1, 1, TEXT_WHITE);
    if (frameHooks.drawStatsOverlay) frameHooks.drawStatsOverlay();
  } else {
    drawText(HELP_HINT_TEXT, -1, HINT_MARGIN, height - HINT_MARGIN, -1, 1, HINT_COLOR);
  }
  if (gameMode.devMode && gameKeyDownNow(VK_RBUTTON)) {
    ShortText angle;
    angle.format("%3d", sunZenithDegreesRounded(skyState().sunDir[1]));
    drawText(angle, -1, 0, height, -1, 1, TEXT_WHITE);
  }
}

float frameZoom(float f) { return lerp(camera.prevZoom, camera.zoom, f); }

void frameMouseLook(float f, int width, int height) {
  // The motion summed since the last frame: however many events and frames
  // it spans, each pixel the hand moved turns the camera once.
  float dx = 0, dy = 0;
  takeMouseMotion(&dx, &dy);
  if (!mouseInWindow() || !windowActive()) {
    camera.mouseLookActive = false;
    setCursorHidden(false);
    return;
  }
  if (!gameMode.devMode && frameHooks.spellUiVisible && frameHooks.spellUiVisible()) {
    camera.mouseLookActive = false;
    return;
  }
  const float cx = width * 0.5f, cy = height * 0.5f;
  if (camera.mouseLookActive) {
    if (gameMode.devMode) {
      const float z = frameZoom(f);
      turnCamera(-MOUSE_SENSITIVITY * dx / z, -MOUSE_SENSITIVITY * dy / z);
    } else {
      const float dyaw = -MOUSE_SENSITIVITY * dx;
      const float v = lerp(camera.prevMoveLength, camera.moveLength, f);
      turnCamera(dyaw, -MOUSE_SENSITIVITY * dy);
      camera.roll += dyaw * v * ROLL_GAIN;
    }
  }
  setMousePosition(cx, cy);
  camera.mouseLookActive = true;
  setCursorHidden(true);
}

D3DMatrix viewMatrixOf(const Matrix4& cam) {
  D3DMatrix v = {};
  const Vec4 axes[3] = {cam.row[0], cam.row[1], cam.row[2]};
  const Vec4 p = cam.row[3];
  for (int j = 0; j < 3; j++) {
    v.m[0][j] = axes[j].x;
    v.m[1][j] = axes[j].y;
    v.m[2][j] = axes[j].z;
    v.m[3][j] = -(p.x * axes[j].x + p.y * axes[j].y + p.z * axes[j].z);
  }
  v.m[3][3] = 1;
  return v;
}

int sunZenithDegreesRounded(float sunY) {
  const float y = sunY > 1 ? 1 : (sunY < -1 ? -1 : sunY);
  return (int)std::lround(std::acos(y) * DEGREES_PER_RADIAN);
}

// ---- scene image ------------------------------------------------------------------

// At the scene's size: the post-effects run there and scale up only into
// the back buffer.
bool createSceneImage() {
  g_sceneImage = create_scene_texture(1, TEX_KIND_A8R8G8B8);
  return g_sceneImage != nullptr;
}

void releaseSceneImage() {
  if (g_sceneImage) release_texture(g_sceneImage);
  g_sceneImage = nullptr;
}

TextureHandle sceneImage() { return g_sceneImage; }

// ---- the frame ----------------------------------------------------------------------

void renderGameFrame(float seconds) {
  const float f = seconds * GAME_STEPS_PER_SECOND;
  const int width = screen_width(), height = screen_height();
  // A minimised window has no back buffer to draw into (and no aspect ratio).
  if (width <= 0 || height <= 0) return;

  set_projection(FRAME_FOV_Y / frameZoom(f), (float)width / (float)height, FRAME_NEAR, FRAME_FAR);
  frameMouseLook(f, width, height);
  const Matrix4 cam = cameraMatrix(f);
  publishCamera(cam);

  prepareHmRender(seconds);
  set_scene_target();
  set_wireframe(false);
  clear_depth();
  // The land first, then the sky where no land is (it lies at the far end of
  // the depth range), then the water blended over both.
  drawHmRenderLand(seconds);
  gpu_pass("sky");
  drawSky(cam);
  drawHmRenderWater(seconds);
  gpu_pass("cubes");
  drawAllObjects(seconds);
  gpu_pass("copy");
  resolve_scene(g_sceneImage);
  // The chain may exchange the scene image with one of its work textures.
  applyPostEffects(&g_sceneImage, appSettings().antiAliasing, appSettings().postEffect);

  gpu_pass("text");
  set_back_buffer_target();
  beginText();
  drawFrameOverlays(height);
  endText();
  gpu_pass_end();
  logFramesPerSecond();
  checkFrameRate();
  testTrace("frame drawn");
}

void gameDeviceReset() {
  rescaleFont();
  markHmRenderUpload();
  if (frameHooks.layoutSpellUi) frameHooks.layoutSpellUi();
}

void linkGameFrame() {
  gameHooks.createSceneImage = createSceneImage;
  gameHooks.releaseSceneImage = releaseSceneImage;
  gameHooks.initPostEffects = initPostEffects;
  gameHooks.shutdownPostEffects = shutdownPostEffects;
  gameHooks.initTerrainRenderer = initHmRender;
  gameHooks.shutdownTerrainRenderer = shutdownHmRender;
  gameHooks.advanceWaterSurface = advanceHmRender;
  gameHooks.uploadTerrain = markHmRenderUpload;
  gameHooks.initDebugDraw = initDebugVis;
  gameHooks.shutdownDebugDraw = releaseDebugVis;
  gameHooks.takeScreenshot = takeScreenshot;
  frameHooks.drawStatsOverlay = drawStatsOverlay;
  debugDrawHooks.beginBatch = debugVisBegin;
  debugDrawHooks.solidCube = objectCube;
  debugDrawHooks.endBatch = debugVisEnd;
  const char* hold = getenv(PROGRESS_HOLD_ENV);
  g_progressHoldMs = hold ? std::clamp(atoi(hold), 0, MAX_PROGRESS_HOLD_MS) : 0;
  set_progress_hook(g_progressHoldMs > 0 ? showProgressHeld : show_progress);
  g_logGpuPasses = getenv(LOG_GPU_PASSES_ENV) != nullptr;
  gpu_timing_enable(g_logGpuPasses);
  set_frame_draw_callback(renderGameFrame);
  set_device_reset_callback(gameDeviceReset);
}

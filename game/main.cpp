// The game program's entry: brings the systems up in a fixed order, runs the
// main loop until the window is gone, and shuts everything down in reverse.
// The fatal routine runs the same shutdown sequence before it exits.
#include <cstdlib>

#include "app/appFrame.h"
#include "app/input.h"
#include "app/mainLoop.h"
#include "app/mainWindow.h"
#include "app/settings.h"
#include "app/timer.h"
#include "app/windowProc.h"
#include "font/font.h"
#include "gameFrame.h"
#include "gameState.h"
#include "hmRender.h"
#include "misc/log.h"
#include "platform/appPath.h"
#include "platform/gpuLoad.h"
#include "platform/platform.h"
#include "render/d3d_render.h"
#include "sky.h"
#include "spellUi.h"

namespace {

constexpr int STEPS_PER_SECOND = 20;
constexpr int MAX_CATCH_UP_STEPS = 5;

// Hidden test switch: with VALDRUNE_TEST_FATAL set in the environment (any
// value) the game ends through the fatal path right after start-up, so that
// tests can check that path (message on standard error, exit code 100) on the
// real program.
constexpr const char* TEST_FATAL_ENV = "VALDRUNE_TEST_FATAL";

// The shutdown sequence, in reverse order of start-up. It must cope with
// systems that never came up: the fatal path may run it at any point.
void shutdownSystems() {
  logLine("closing...");
  shutdownGameWorld();
  // Font: released while the device is still open.
  releaseFont();
  // GPU-load source.
  gpu_load_close();
  // Render device (render layer).
  close_d3d();
  discardInputEvents();
  logLine("closed all systems");
}

// Once the window is destroyed (Alt+F4, close) the loop may still ask for a
// frame in the same turn; its GL surface is gone, so nothing is drawn.
bool renderGame(float secondsSinceStep) {
  if (!platform_sdl_window()) return false;
  return render_frame(secondsSinceStep);
}

void presentGame() { present_frame(); }

// The GPU-load ring's entry for a presented frame: percent, or -1.
int queryGpuLoad() {
  int percent = -1;
  return gpu_load_query(&percent) ? percent : -1;
}

// Render layer: a plain clear of the back buffer until the game's frame
// composition draws (replace with it through set_frame_draw_callback).
void drawPlainFrame(float secondsSinceStep) {
  (void)secondsSinceStep;
  set_back_buffer_target();
  clear_all(0xFF000000);
}

// Render layer: the settings the device reads and writes, and the window
// procedure's resize hooks.
void linkRenderDevice() {
  D3DSettingsLink link;
  link.vsync = [] { return appSettings().vsync; };
  link.isFullscreen = isFullscreen;
  link.setFullscreen = setFullscreenState;
  d3d_link_settings(link);
  DisplayHooks hooks;
  hooks.resize = resize_d3d;
  hooks.backBufferSize = [](int* w, int* h) {
    *w = screen_width();
    *h = screen_height();
  };
  setDisplayHooks(hooks);
  set_frame_draw_callback(drawPlainFrame);
}

// The scripted sky: its world hooks, the land's lighting constants and the
// once-a-second check for edited scripts (in main, see step 18).
void linkSky() {
  gameHooks.initSky = initSky;
  gameHooks.shutdownSky = shutdownSky;
  gameHooks.updateSky = updateSky;
  gameHooks.setSunDirection = setSunDirection;
  setHmRenderLightingSource(skyLightingVectors);
}

}  // namespace

int main(int argc, char** argv) {
  installErrorBox();
  setShutdownHandler(shutdownSystems);

  // 1. Application directory.
  platform_install_path_resolver();
  logLine("app path: '%s'", platform_app_dir());
  // 2. Timer and world seed.
  timerInit();
  setWorldSeed((uint64_t)timerNow());
  // 3. Pacing.
  setPacing(STEPS_PER_SECOND, MAX_CATCH_UP_STEPS);
  // 4. Start-up time stamp.
  const int64_t startTime = timerNow();
  // 5. The window system. Without a display nothing can run: a fatal error
  // (exit code 100 with the reason) rather than a silent exit.
  if (!platform_init_video()) fatal("can't open a window: %s", platform_last_error());
  // 6. Settings: defaults, stored value, command line.
  readSettings(argc, (const char* const*)argv);
  if (appSettings().seedGiven) setWorldSeed(appSettings().seed);  // "-seed N": a reproducible first world
  // 7.
  setFullscreenState(appSettings().fullscreenRequested);
  // 8.-10. Window placement, creation, client size.
  if (!createMainWindow()) fatal("can't create window: %s", platform_last_error());
  // 11. Input.
  inputInit();
  // 12. Render device at the client size (render layer).
  linkRenderDevice();
  if (!init_d3d(platform_sdl_window(), appSettings().width, appSettings().height))
    fatal("can't create the render device");
  if (appSettings().renderScale != RENDER_SCALE_FULL) {
    if (!set_scene_scale(appSettings().renderScale)) fatal("can't create the render device");
    logLine("render scale %d%%: the scene is drawn at %dx%d", appSettings().renderScale, scene_width(),
            scene_height());
  }
  // 13. GPU-load source; none is normal (the overlay then shows no GPU block).
  if (gpu_load_open()) logLine("gpu load: %s", gpu_load_source_text());
  // 14. Font (and with it the progress screen).
  loadFont();
  // 15.
  show_progress("Loading...", -1.0f);
  // Frame composition: the renderers' world hooks, the frame and reset
  // callbacks, the generator's progress display and the screenshot key.
  linkGameFrame();
  // 16. Game world: logs the seed and builds the first world.
  linkSky();
  linkSpellUi();
  initGameWorld();
  // 17.
  logLine("total start-up time: %d ms", (int)ticksToMs(timerNow() - startTime));
  logLine("free video memory: %u MB", available_texture_memory() >> 20);

  if (getenv(TEST_FATAL_ENV)) fatal("test fatal error requested by %s", TEST_FATAL_ENV);

  // 18. Main loop.
  LoopCallbacks loop;
  loop.update = gameUpdate;  // measures its own duration for the statistics
  loop.render = renderGame;
  loop.present = presentGame;
  loop.secondTick = checkSkyReload;
  loop.gpuLoad = queryGpuLoad;
  setLoopCallbacks(loop);
  runMainLoop();

  // 19. Shutdown: the render device with its GL context first, then the
  // window and the display (platform_shutdown_video).
  shutdownSystems();
  platform_shutdown_video();
  return 0;
}

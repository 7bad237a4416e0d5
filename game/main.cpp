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
#include "gameState.h"
#include "misc/log.h"
#include "platform/appPath.h"
#include "platform/platform.h"

namespace {

constexpr int STEPS_PER_SECOND = 20;
constexpr int MAX_CATCH_UP_STEPS = 5;

// Hidden test switch: with VALDRUNE_TEST_FATAL set in the environment (any
// value) the game ends through the fatal path right after start-up, so that
// tests can check that path (message on standard error, exit code 100) on the
// real program.
constexpr const char* TEST_FATAL_ENV = "VALDRUNE_TEST_FATAL";

// Until the render layer draws frames, a turn without a frame waits this long
// so that the loop does not spin a core at full speed.
constexpr int PLACEHOLDER_FRAME_WAIT_MS = 4;

// The shutdown sequence, in reverse order of start-up. It must cope with
// systems that never came up: the fatal path may run it at any point.
void shutdownSystems() {
  logLine("closing...");
  shutdownGameWorld();
  // SHUTDOWN: font
  // SHUTDOWN: GPU-load library
  // SHUTDOWN: device (close_d3d)
  discardInputEvents();
  logLine("closed all systems");
}

// The game's update step stores its own duration for the statistics.
void updateGame(float stepSeconds) { gameUpdate(stepSeconds); }

bool renderGame(float secondsSinceStep) {
  (void)secondsSinceStep;
  // CALL SITE: render_frame (draws the game's frame); until then no frame.
  platform_sleep_ms(PLACEHOLDER_FRAME_WAIT_MS);
  return false;
}

void presentGame() {
  // CALL SITE: present_frame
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
  // 12. CALL SITE: device (init_d3d at appSettings().width x height)
  // 13. CALL SITE: GPU-load library
  // 14. CALL SITE: font
  // 15. CALL SITE: "Loading..." frame
  // 16. Game world: logs the seed and builds the first world.
  initGameWorld();
  // 17.
  logLine("total start-up time: %d ms", (int)ticksToMs(timerNow() - startTime));
  // CALL SITE: "free video memory: %u MB" (render layer)

  if (getenv(TEST_FATAL_ENV)) fatal("test fatal error requested by %s", TEST_FATAL_ENV);

  // 18. Main loop.
  LoopCallbacks loop;
  loop.update = updateGame;
  loop.render = renderGame;
  loop.present = presentGame;
  // CALL SITE: loop.gpuLoad (GPU-load query), loop.secondTick (sky script check)
  setLoopCallbacks(loop);
  runMainLoop();

  // 19. Shutdown.
  shutdownSystems();
  platform_shutdown_video();
  return 0;
}

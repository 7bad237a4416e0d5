// The launcher program: a small window, drawn in software, where the player
// sets fullscreen, anti-aliasing and vertical sync, and starts the game.
// Start-up, the loop and the window procedure live here; the screen itself
// is launcherScreen, its drawing swrender.
#include <cstdlib>
#include <cstring>

#include "app/appFrame.h"
#include "app/input.h"
#include "app/mainLoop.h"
#include "app/mainWindow.h"
#include "app/settings.h"
#include "app/timer.h"
#include "app/windowProc.h"
#include "cont/dynArray.h"
#include "gui/gui.h"
#include "launcherScreen.h"
#include "misc/log.h"
#include "misc/utils.h"
#include "platform/appPath.h"
#include "platform/platform.h"
#include "platform/settingsStore.h"
#include "swrender.h"

namespace {

// The GUI is brought up to date and repainted after every input message and
// at least this often.
constexpr int REPAINTS_PER_SECOND = 30;

SoftwareGuiRenderer g_renderer;
GuiScreen* g_screen = nullptr;
// The screen buffer: 0xAARRGGBB pixels, rows top-down; 0 x 0 until the first paint.
dynArray<uint32_t> g_buffer;
int g_bufferW = 0, g_bufferH = 0;
// What the window shows: the loop's repaints copy the buffer to the window
// only when it differs (most repaints of an idle screen draw the same picture).
dynArray<uint32_t> g_shown;
// Set by the window procedure for every message but paint.
bool g_inputArrived = false;

void shutdownLauncher() {
  logLine("closing...");
  delete g_screen;
  g_screen = nullptr;
  g_buffer = dynArray<uint32_t>();
  g_shown = dynArray<uint32_t>();
  g_bufferW = g_bufferH = 0;
  discardInputEvents();
  logLine("closed all systems");
}

// Ends the program after Start or Quit.
[[noreturn]] void shutdownAndExit() {
  shutdownLauncher();
  platform_shutdown_video();
  exit(0);
}

void writeSettings() {
  if (!writeSettingsFlags(settingsFlags(appSettings()))) logLine("can't write the settings");
}

void startGame() {
  writeSettings();
  // The game beside the launcher, with its own path as the only argument; the
  // launcher does not wait for it, nor look at whether it started.
  PathText game;
  if (platform_resolve_path(LAUNCHER_GAME_PROGRAM, game.text, PathText::capacity())) platform_spawn(game);
  shutdownAndExit();
}

void quitLauncher() {
  writeSettings();
  shutdownAndExit();
}

void visitSite() { platform_open_url(LAUNCHER_SITE_URL); }

// Draws the whole screen into the buffer and copies it to the window (when
// forced, as the window asks after it was uncovered, or when the picture
// changed). A new client size resizes the buffer and lays the screen out again.
void paint(bool force) {
  if (!platform_sdl_window()) return;  // closed: nothing to paint on
  int w = 0, h = 0;
  platform_client_size(&w, &h);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w != g_bufferW || h != g_bufferH) {
    g_buffer.resize(w * h);
    g_bufferW = w, g_bufferH = h;
    logLine("resized screen buffer to %dx%d", w, h);
    g_renderer.setTarget(g_buffer.begin(), w * 4, w, h);
    if (g_screen) g_screen->relayout();
  }
  g_renderer.setTarget(g_buffer.begin(), w * 4, w, h);
  g_renderer.clear(0);
  if (g_screen) g_screen->draw();
  const size_t bytes = (size_t)w * h * 4;
  if (!force && g_shown.count() == w * h && memcmp(g_shown.begin(), g_buffer.begin(), bytes) == 0) return;
  g_shown.resize(w * h);
  memcpy(g_shown.begin(), g_buffer.begin(), bytes);
  platform_present_pixels(g_buffer.begin(), w, h);
}

// The game's window procedure, except: painting is ours, size changes only
// show at the next paint, and Alt+Enter is an ordinary key.
long launcherWindowProc(const WindowMessage& msg) {
  if (msg.type != MSG_PAINT) g_inputArrived = true;
  switch (msg.type) {
    case MSG_PAINT:
      paint(true);
      return 0;
    case MSG_SIZE:
    case MSG_CREATE:
    case MSG_ERASE_BACKGROUND:
      return 0;
    case MSG_SYS_KEY_DOWN:
      if (msg.key == VK_RETURN) {
        postInputEvent(EV_KEY_DOWN, msg);
        return 0;
      }
      return windowProc(msg);
    default:
      return windowProc(msg);
  }
}

// Runs until the window is closed (Start and Quit end the program from
// inside the GUI). Between turns it sleeps until the next message or the
// next repaint is due, instead of polling.
void runLauncherLoop() {
  const int64_t interval = timerFrequency() / REPAINTS_PER_SECOND;
  int64_t lastUpdate = timerNow();
  while (!quitRequested()) {
    g_inputArrived = false;
    pumpMessages();
    if (quitRequested()) break;
    if (g_inputArrived || timerNow() - lastUpdate >= interval) {
      g_screen->processInput();
      paint(false);
      lastUpdate = timerNow();
    }
    discardInputEvents();
    const int64_t untilRepaint = lastUpdate + interval - timerNow();
    if (untilRepaint > 0) platform_wait_messages((int)ticksToMs(untilRepaint) + 1);
  }
}

}  // namespace

int main() {
  setAppTitle(LAUNCHER_TITLE);
  installErrorBox();
  setShutdownHandler(shutdownLauncher);

  // 1. Application directory, timer, start-up time stamp.
  platform_install_path_resolver();
  logLine("app path: '%s'", platform_app_dir());
  timerInit();
  const int64_t startTime = timerNow();

  // 2.-4. The window: 640 x 480 client pixels centred in the usable desktop.
  if (!platform_init_video()) fatal("can't open a window: %s", platform_last_error());
  PlatformRect area;
  if (!platform_work_area(&area)) {
    area = PlatformRect{};
    platform_desktop_size(&area.width, &area.height);
  }
  WindowDesc desc;
  desc.title = LAUNCHER_TITLE;
  desc.software = true;
  desc.rect = centredRect(area, LAUNCHER_CLIENT_WIDTH, LAUNCHER_CLIENT_HEIGHT);
  logLine("wr: %d %d %d %d", desc.rect.x, desc.rect.y, desc.rect.x + desc.rect.width,
          desc.rect.y + desc.rect.height);
  if (!platform_create_window(desc, launcherWindowProc)) fatal("can't create window: %s", platform_last_error());
  setWindowIconFromFile(WINDOW_ICON_FILE);
  inputInit();

  // 5. The stored settings; a missing or unreadable value keeps the defaults.
  resetSettings();
  uint32_t flags = 0;
  if (platform_settings_read_dword(SETTINGS_KEY, SETTINGS_VALUE_NAME, &flags)) applySettingsFlags(flags);

  // 6. The font (fatal when missing or malformed).
  g_renderer.setFont(g_renderer.loadFont(LAUNCHER_FONT_FILE));

  // 7.-8. Behaviours, the tree, the screen and the command handler.
  registerStandardBehaviours();
  GuiElement* root = buildLauncherTree(g_renderer.unit());
  g_screen = new GuiScreen(&g_renderer, root, LAUNCHER_REF_WIDTH, LAUNCHER_REF_HEIGHT);
  LauncherActions actions;
  actions.start = startGame;
  actions.quit = quitLauncher;
  actions.visitSite = visitSite;
  static LauncherHandler handler(actions);
  root->addHandler(&handler);

  // 9.
  logLine("total start-up time: %d ms", (int)ticksToMs(timerNow() - startTime));

  // 10.-11.
  runLauncherLoop();
  shutdownLauncher();
  platform_shutdown_video();
  return 0;
}

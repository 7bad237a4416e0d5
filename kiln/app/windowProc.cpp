/*
 * Turns window messages into input events, display resizes and quit requests, and switches between
 * windowed and fullscreen on Alt+Enter. Three pieces of file-local state are shared: the render
 * layer's hooks, the windowed placement saved on the way into fullscreen, and a quit flag set when
 * the window is destroyed and cleared by whoever takes it. Every resize goes through
 * resizeDisplay, which without a resize hook only records the fullscreen state.
 */
#include "app/windowProc.h"

#include "app/input.h"
#include "app/settings.h"
#include "platform/platform.h"

namespace {

DisplayHooks g_hooks;
SavedPlacement g_saved{};
bool g_quitPosted = false;

// Closing destroys the window; its destruction ends the main loop.
void destroyMainWindow() {
  platform_destroy_window();
  WindowMessage destroy;
  destroy.type = MSG_DESTROY;
  // The message is delivered by a direct call, so input is deactivated and the quit flag is set
  // before this returns.
  windowProc(destroy);
}

}  // namespace

void setDisplayHooks(const DisplayHooks& hooks) { g_hooks = hooks; }

bool resizeDisplay(int w, int h, bool fullscreen) {
  if (g_hooks.resize) return g_hooks.resize(w, h, fullscreen);
  setFullscreenState(fullscreen);
  return true;
}

void backBufferSize(int* w, int* h) {
  if (g_hooks.backBufferSize)
    g_hooks.backBufferSize(w, h);
  else
    platform_client_size(w, h);
}

void postQuitMessage() { g_quitPosted = true; }
bool takeQuitMessage() {
  // Reading clears the flag, so each posted quit is reported once.
  const bool posted = g_quitPosted;
  g_quitPosted = false;
  return posted;
}

const SavedPlacement& savedPlacement() { return g_saved; }
void resetWindowProcState() {
  g_hooks = DisplayHooks{};
  g_saved = SavedPlacement{};
  g_quitPosted = false;
}

void toggleFullscreen() {
  int targetW = 0, targetH = 0;
  if (isFullscreen()) {
    targetW = g_saved.clientWidth;
    targetH = g_saved.clientHeight;
    // Nothing was saved (fullscreen since start-up), so half the back buffer is used: 1920 x 1080
    // gives 960 x 540.
    if (targetW == 0 || targetH == 0) {
      int bw, bh;
      backBufferSize(&bw, &bh);
      targetW = bw / 2;
      targetH = bh / 2;
    }
  } else {
    // Client size and outer rectangle are recorded before leaving windowed mode so the way back
    // can restore them.
    platform_client_size(&g_saved.clientWidth, &g_saved.clientHeight);
    const PlatformRect r = platform_window_rect();
    g_saved.x = r.x;
    g_saved.y = r.y;
    g_saved.width = r.width;
    g_saved.height = r.height;
    // The window covers the display before the display is reset, so the new
    // back buffer and the window agree even without a window manager.
    platform_cover_display();
  }
  // Asks for the opposite of the current state; going to fullscreen the target stays 0 x 0.
  resizeDisplay(targetW, targetH, !isFullscreen());

  // Place the window for the state that holds now (the resize may have failed).
  int bw, bh;
  backBufferSize(&bw, &bh);
  if (isFullscreen()) {
    platform_set_window_fullscreen(true);
  } else {
    platform_set_window_fullscreen(false);
    PlatformRect r{g_saved.x, g_saved.y, g_saved.width, g_saved.height};
    // A saved width of zero means no placement was ever recorded, so the window takes the back
    // buffer's size at the origin.
    if (r.width == 0) r = PlatformRect{0, 0, bw, bh};
    platform_set_window_rect(r);
  }
}

long windowProc(const WindowMessage& msg) {
  switch (msg.type) {
    case MSG_DESTROY:
      setWindowActive(false);
      postQuitMessage();
      return 0;
    case MSG_CLOSE:
      destroyMainWindow();
      return 0;
    case MSG_SIZE:
      // Size messages while minimised or in fullscreen leave the display as it is.
      if (!msg.minimised && !isFullscreen()) resizeDisplay(msg.width, msg.height, false);
      return 0;
    case MSG_ACTIVATE:
      setWindowActive(msg.activated && !msg.minimised);
      return 0;
    case MSG_CREATE:
    case MSG_PAINT:
      return 0;
    // The only message answered with 1.
    case MSG_ERASE_BACKGROUND:
      return 1;
    case MSG_KEY_UP:
    case MSG_SYS_KEY_UP:
      postInputEvent(EV_KEY_UP, msg);
      return 0;
    case MSG_SYS_KEY_DOWN:
      if (msg.key == VK_F4) {  // Alt+F4 closes the window as the system would
        destroyMainWindow();
        return 0;
      }
      if (msg.key == VK_RETURN) {  // Alt+Enter: no event
        // Key repeats while Enter is held do not toggle again.
        if (!msg.repeat) toggleFullscreen();
        return 0;
      }
      postInputEvent(EV_KEY_DOWN, msg);
      return 0;
    case MSG_KEY_DOWN:
      postInputEvent(EV_KEY_DOWN, msg);
      return 0;
    case MSG_MOUSE_MOVE:
      postInputEvent(EV_MOUSE_MOVE, msg);
      return 0;
    case MSG_BUTTON_DOWN:
      // A click focuses the window before its button event is posted.
      platform_focus_window();
      postInputEvent(EV_BUTTON_DOWN, msg);
      return 0;
    case MSG_BUTTON_UP:
      postInputEvent(EV_BUTTON_UP, msg);
      return 0;
    case MSG_MOUSE_WHEEL:
      postInputEvent(EV_WHEEL, msg);
      return 0;
    default:
      return 0;
  }
}

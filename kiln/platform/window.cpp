// The main window: video start-up, creation and placement, cursor and capture.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "misc/log.h"
#include "platform/platform.h"
#include "platform/platformInternal.h"

namespace {

// Connecting to a named display: 6 tries, 0.1 s apart at first and doubling
// (about 3 s in all).
constexpr int DISPLAY_ATTEMPTS = 6;
constexpr Uint32 DISPLAY_FIRST_RETRY_MS = 100;

SDL_Window* g_window = nullptr;
// A window the program has closed but whose GL context may still live: it
// is only hidden until the video shutdown. Destroying the drawable under a
// live context leaves the driver to tear the context down inside the
// display's close, where it can wait forever on its own worker threads.
SDL_Window* g_closedWindow = nullptr;
WindowProc g_proc = nullptr;
int g_cursorShown = -1;  // -1 unknown, else the last state set
char g_lastError[256] = "";

void (*g_displayLostHandler)() = nullptr;

// The X library calls this when the connection is gone and ends the process
// if it returns, so it never returns. exit() (not _exit) keeps the end
// normal: the log is flushed and static destructors run, as after main.
int onDisplayIoError(void*) {
  static bool once = false;
  if (!once) {
    once = true;
    logLine("display connection lost");
    if (g_displayLostHandler) g_displayLostHandler();
  }
  fflush(stdout);
  exit(0);
}

// SDL loads the X library at run time, so its handler hook is looked up in
// the library already loaded (nothing when the display is not X11).
void installDisplayIoErrorHandler() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using IoErrorHandler = int (*)(void*);
  using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
  if (auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(onDisplayIoError);
  dlclose(x11);  // RTLD_NOLOAD took a reference of its own
}

void rememberError(const char* what) {
  snprintf(g_lastError, sizeof g_lastError, "%s: %s", what, SDL_GetError());
}

}  // namespace

SDL_Window* platformWindow() { return g_window; }
WindowProc platformWindowProc() { return g_proc; }

void* platform_sdl_window() { return g_window; }

const char* platform_last_error() { return g_lastError; }

bool platform_init_video() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
#if defined(__SANITIZE_ADDRESS__)
  // SDL loads D-Bus at run time and unloads it in SDL_Quit; what D-Bus keeps
  // for the process lifetime then shows up in the leak checker without a
  // library name. Keeping it mapped lets the suppression name it.
  dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NODELETE);
#endif
  // A click that activates the window also counts as a click.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Without a display SDL falls back to drivers that show nothing; the
  // program would then run unseen forever. Only an explicit choice of such a
  // driver (SDL_VIDEODRIVER) is honoured. A display that is named but does
  // not answer is tried again for a few seconds: a busy X server can refuse
  // a connection now and take it a moment later.
  const bool displayNamed = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  Uint32 retryDelayMs = DISPLAY_FIRST_RETRY_MS;
  for (int attempt = 1;; attempt++) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      rememberError("SDL_Init");
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
    if (!invisible || getenv("SDL_VIDEODRIVER")) break;
    snprintf(g_lastError, sizeof g_lastError, "no display available (video driver '%s')", driver);
    SDL_Quit();
    if (!displayNamed || attempt == DISPLAY_ATTEMPTS) return false;
    SDL_Delay(retryDelayMs);
    retryDelayMs *= 2;
  }
  installDisplayIoErrorHandler();
  // Characters come from our own key translation, not from text input.
  SDL_StopTextInput();
  return true;
}

void platform_set_display_lost_handler(void (*handler)()) { g_displayLostHandler = handler; }

void platform_shutdown_video() {
  platform_destroy_window();
  // The render device (and with it the GL context) is closed by now: the
  // windows go next, the display last.
  if (g_closedWindow) SDL_DestroyWindow(g_closedWindow);
  g_closedWindow = nullptr;
  if (SDL_WasInit(0)) SDL_Quit();
  g_cursorShown = -1;
}

bool platform_work_area(PlatformRect* area) {
  SDL_Rect r;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0)
    return false;
  *area = {r.x, r.y, r.w, r.h};
  return true;
}

bool platform_desktop_size(int* width, int* height) {
  SDL_DisplayMode mode;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

bool platform_create_window(const WindowDesc& desc, WindowProc proc) {
  if (g_window || !platform_init_video()) return false;
  if (g_closedWindow) SDL_DestroyWindow(g_closedWindow);
  g_closedWindow = nullptr;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (!desc.software) {
    // The render layer creates its context on this window: the attributes
    // must be set before the window picks its visual.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    flags |= SDL_WINDOW_OPENGL;
  } else {
    // The window surface is plain shared memory: no GL texture behind it
    // (SDL would otherwise bring up a software GL driver just to copy pixels).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  int x = desc.rect.x, y = desc.rect.y, w = desc.rect.width, h = desc.rect.height;
  if (desc.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    x = y = 0;
    if (!platform_desktop_size(&w, &h)) w = h = 0;
  } else if (desc.maximised) {
    flags |= SDL_WINDOW_MAXIMIZED;
  }
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  g_proc = proc;
  g_window = SDL_CreateWindow(desc.title ? desc.title : "", x, y, w, h, flags);
  if (!g_window) {
    rememberError("SDL_CreateWindow");
    g_proc = nullptr;
    return false;
  }
  if (g_proc) {
    WindowMessage create;
    create.type = MSG_CREATE;
    g_proc(create);
  }
  return true;
}

void platform_destroy_window() {
  if (!g_window) return;
  // A software window has no GL context to outlive: it goes at once.
  if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_OPENGL)) {
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    return;
  }
  // Gone for the program at once; the window system's window goes in
  // platform_shutdown_video, after the GL context on it.
  SDL_HideWindow(g_window);
  if (g_closedWindow) SDL_DestroyWindow(g_closedWindow);
  g_closedWindow = g_window;
  g_window = nullptr;
}

void platform_client_size(int* width, int* height) {
  *width = *height = 0;
  if (g_window) SDL_GetWindowSize(g_window, width, height);
}

PlatformRect platform_window_rect() {
  PlatformRect r;
  if (g_window) {
    SDL_GetWindowPosition(g_window, &r.x, &r.y);
    SDL_GetWindowSize(g_window, &r.width, &r.height);
  }
  return r;
}

void platform_set_window_rect(const PlatformRect& r) {
  if (!g_window || r.width <= 0 || r.height <= 0) return;
  SDL_SetWindowSize(g_window, r.width, r.height);
  SDL_SetWindowPosition(g_window, r.x, r.y);
}

void platform_cover_display() {
  if (!g_window) return;
  SDL_Rect bounds;
  const int display = SDL_GetWindowDisplayIndex(g_window);
  if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return;
  SDL_SetWindowPosition(g_window, bounds.x, bounds.y);
  SDL_SetWindowSize(g_window, bounds.w, bounds.h);
}

void platform_set_window_fullscreen(bool fullscreen) {
  if (!g_window) return;
  const bool now = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (fullscreen == now) return;
  if (fullscreen) platform_cover_display();
  SDL_SetWindowFullscreen(g_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool platform_window_minimised() {
  return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void platform_focus_window() {
  if (g_window) SDL_SetWindowInputFocus(g_window);
}

void platform_cursor_position(int* x, int* y) {
  *x = *y = 0;
  if (!g_window) return;
  int gx, gy, wx, wy;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(g_window, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
}

bool platform_cursor_over_client() {
  if (!g_window || SDL_GetMouseFocus() != g_window) return false;
  int x, y, w, h;
  platform_cursor_position(&x, &y);
  SDL_GetWindowSize(g_window, &w, &h);
  return x >= 0 && y >= 0 && x < w && y < h;
}

void platform_set_cursor_position(int x, int y) {
  if (g_window) SDL_WarpMouseInWindow(g_window, x, y);
}

void platform_show_cursor(bool show) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) || g_cursorShown == (int)show) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  g_cursorShown = show;
}

void platform_capture_mouse(bool capture) {
  if (g_window) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

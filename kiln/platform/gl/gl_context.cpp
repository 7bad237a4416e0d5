// OpenGL context creation and presentation on SDL windows.
#include "platform/gl/gl_context.h"

#include <SDL.h>

#include "misc/log.h"
#include "misc/utils.h"

namespace {

// Holds the single context and its window, set only after creation fully succeeds.
SDL_Window* g_window = nullptr;
SDL_GLContext g_context = nullptr;
// Cached by gl_app_dir on first use; it stays empty when SDL gives no base path.
char g_appDir[PATH_TEXT_SIZE * 4] = {};
bool g_appDirKnown = false;

// The attributes every window used for rendering is created with: GL 4.5
// core, double buffered, no depth on the default framebuffer needed (the
// scene has its own), but 24/8 requested as the main window does.
void setWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

}  // namespace

bool gl_context_create(void* window, bool software) {
  // Any earlier context is destroyed first, so a failed call leaves no context.
  gl_context_destroy();
  if (!window) {
    logLine("no window for the GL context");
    return false;
  }
  SDL_Window* w = static_cast<SDL_Window*>(window);
  setWindowAttributes();
  // A value of 0 requires a software renderer, while -1 accepts either.
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, software ? 0 : -1);
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  // Reset afterwards so that later contexts, such as those on test windows, are not forced to
  // software.
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);
  if (!ctx) {
    logLine("failed to create GL 4.5 core context: %s", SDL_GetError());
    return false;
  }
  if (SDL_GL_MakeCurrent(w, ctx) != 0) {
    logLine("failed to make GL context current: %s", SDL_GetError());
    // A context that cannot be made current is deleted, so the globals never hold it.
    SDL_GL_DeleteContext(ctx);
    return false;
  }
  g_window = w;
  g_context = ctx;
  return true;
}

void gl_context_destroy() {
  if (g_context) {
    // The context is released from this thread before it is deleted.
    SDL_GL_MakeCurrent(g_window, nullptr);
    SDL_GL_DeleteContext(g_context);
  }
  g_context = nullptr;
  g_window = nullptr;
}

void gl_context_abandon() {
  g_context = nullptr;
  g_window = nullptr;
}

bool gl_context_exists() { return g_context != nullptr; }
// False when another context is current, even if this one exists.
bool gl_context_current() { return g_context && SDL_GL_GetCurrentContext() == g_context; }
void* gl_context_window() { return g_window; }

GlProc gl_proc_address(const char* name) { return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name)); }

void gl_swap() {
  if (g_window) SDL_GL_SwapWindow(g_window);
}

bool gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void gl_drawable_size(int* w, int* h) {
  *w = *h = 0;
  if (g_window) SDL_GL_GetDrawableSize(g_window, w, h);
}

void gl_display_size(int* w, int* h) {
  int display = g_window ? SDL_GetWindowDisplayIndex(g_window) : 0;
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) {
    *w = *h = 0;
    return;
  }
  *w = mode.w;
  *h = mode.h;
}

void gl_window_origin(int* x, int* y) {
  *x = *y = 0;
  if (g_window) SDL_GetWindowPosition(g_window, x, y);
}

bool gl_set_fullscreen(bool fullscreen, int w, int h) {
  if (!g_window) return false;
  // Only the full desktop-fullscreen flag counts as fullscreen; exclusive fullscreen alone reads
  // as windowed.
  bool isFullscreen = (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  // When the window is already in the requested state, its size is left untouched.
  if (fullscreen == isFullscreen) return true;
  if (SDL_SetWindowFullscreen(g_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    logLine("fullscreen switch failed: %s", SDL_GetError());
    return false;
  }
  // The size is applied only when leaving fullscreen and both dimensions are positive.
  if (!fullscreen && w > 0 && h > 0) SDL_SetWindowSize(g_window, w, h);
  return true;
}

const char* gl_app_dir() {
  if (!g_appDirKnown) {
    g_appDirKnown = true;
    // SDL allocates the path, which is freed once it has been copied.
    if (char* base = SDL_GetBasePath()) {
      formatText(g_appDir, sizeof g_appDir, "%s", base);
      SDL_free(base);
    }
  }
  return g_appDir;
}

void* gl_test_window_create(int w, int h) {
  // Video is initialised here if needed, so test windows work without the main window setup.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    logLine("SDL video init failed: %s", SDL_GetError());
    return nullptr;
  }
  setWindowAttributes();
  SDL_Window* win = SDL_CreateWindow("render test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!win) logLine("test window failed: %s", SDL_GetError());
  return win;
}

void gl_test_window_move(void* window, int x, int y) {
  if (!window) return;
  SDL_SetWindowPosition(static_cast<SDL_Window*>(window), x, y);
  // Pumping events lets the window system process the move before the test continues.
  SDL_PumpEvents();
}

void gl_test_window_destroy(void* window) {
  if (!window) return;
  // The context on this window is destroyed first, so the globals never point at a destroyed
  // window.
  if (window == g_window) gl_context_destroy();
  SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}
